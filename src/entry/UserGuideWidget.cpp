/*
 * Shows a page-by-page user guide as an overlay that covers a given window. SetGuideRole picks the
 * student or teacher page list and returns to the first page. SetupLayout attaches the guide to a
 * window and shows it, and Relayout fits the page picture, centred at the page's aspect ratio, and
 * places the buttons whenever the window resizes. A page path is built from the role, a scale
 * folder chosen from the shown size and pixel ratio, and the page name, and ShowPage reloads only
 * when that path changes. Hiding the guide drops the loaded picture and emits Closed. Arrow keys
 * and Escape act like the buttons.
 */
#include "UserGuideWidget.h"

#include "app/Nexus.h"
#include "app/Profile.h"
#include "widgets/DPIWidget4RectPixmap.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// The size the pages are drawn at (the window's normal size); larger
// renderings come from the scale folders.
const QSize kPageSize(1000, 640);
// The pages' own backdrop, around a page when the window's shape differs.
const QColor kBackdrop(0x1d, 0x21, 0x2a);

// Exit style on every page except the last.
const char kExitOutline[] = "QPushButton{border:1px solid #ffffff;font: 16px Microsoft "
                            "YaHei;background:rgba(0,0,0,0);color:#ffffff;border-radius: "
                            "4px;}QPushButton::hover{border:1px solid #ffffff;font: 16px Microsoft "
                            "YaHei;background:rgba(0,0,0,50);color:#ffffff;border-radius: 4px;}";
// Exit style on the last page, where the Next arrow is hidden.
const char kExitRed[]
    = "QPushButton{border:1px solid #ff4845;font: 16px Microsoft "
      "YaHei;background:#ff4845;color:#ffffff;border-radius: 4px;}QPushButton::hover{background-color: "
      "#ff9999;border: 1px solid #ff9999;border-radius: 2px;color: rgb(255,255,255);font:16px "
      "Microsoft YaHei;}";

QString ArrowSheet(const char* name)
{
    // The hover image is the same name with "_hover": folder F and "next_page" give
    // ":resource/userGuide/F/next_page_hover.png".
    return QStringLiteral("QPushButton{image: url(:resource/userGuide/%1/%2.png);border:0px;}"
                          "QPushButton::hover{image: url(:resource/userGuide/%1/%2_hover.png);border:0px;}")
        .arg(Nexus::GetScaleFolder(), QLatin1String(name));
}

} // namespace

UserGuideWidget::UserGuideWidget(QWidget* parent)
    : QWidget(parent)
    , m_folder(QStringLiteral(":resource/userGuide/"))
    , m_studentPages(QStringLiteral("1|2|3|4|5|6|7"))
    , m_teacherPages(QStringLiteral("1|2|3|4|5|6|7|8"))
{
    setObjectName(QStringLiteral("UserGuideWidget"));
    // setParent in SetupLayout keeps only the hint flags from these and drops the Popup type, so
    // the guide becomes a child widget.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Strong focus lets keyPressEvent take the arrows and Escape after SetupLayout focuses the
    // guide; the buttons take no focus, so they cannot steal it.
    setFocusPolicy(Qt::StrongFocus);
    m_picture = new DPIWidget4RectPixmap(this);
    m_btnLast = new QPushButton(this);
    m_btnLast->setObjectName(QStringLiteral("btnLastPage"));
    m_btnLast->setFixedSize(48, 48);
    m_btnLast->setToolTip(QStringLiteral("上一步"));
    m_btnNext = new QPushButton(this);
    m_btnNext->setObjectName(QStringLiteral("btnNextPage"));
    m_btnNext->setFixedSize(48, 48);
    m_btnNext->setToolTip(QStringLiteral("下一步"));
    m_btnExit = new QPushButton(QStringLiteral("退出引导"), this);
    m_btnExit->setObjectName(QStringLiteral("btnExitGuide"));
    m_btnExit->setFixedSize(88, 36);
    for (QPushButton* button : { m_btnLast, m_btnNext, m_btnExit }) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The guide always starts on its first page, where the exit button uses the outline style.
    SetExitStyle(false);
    connect(m_btnNext, &QPushButton::clicked, this, &UserGuideWidget::OnClickedNextPage);
    connect(m_btnLast, &QPushButton::clicked, this, &UserGuideWidget::OnClickedLastPage);
    connect(m_btnExit, &QPushButton::clicked, this, &QWidget::hide);
    // Until a window is set, ShowPage loads nothing here.
    SetGuideRole(1);
}

void UserGuideWidget::SetGuideRole(int kind)
{
    // Any kind other than 2 counts as 1, the student list.
    m_role = kind == 2 ? 2 : 1;
    m_page = 0;
    // The teacher list splits into eight names, "1" to "8".
    m_pageNames = (m_role == 2 ? m_teacherPages : m_studentPages).split(QLatin1Char('|'));
    if (m_role == 2) {
        for (int page = 0; page < m_pageNames.size(); ++page)
            qDebug() << "guide path for teacher:" << PagePath(page);
    }
    ShowPage();
}

QString UserGuideWidget::PagePath(int page) const
{
    const QString roleFolder = m_role == 2 ? QStringLiteral("teacher/") : QStringLiteral("student/");
    Profile* profile = Nexus::GetProfile();
    // The larger of the widget's pixel ratio and the profile's scale factor is used, with 1.0 as
    // the factor when there is no profile.
    const qreal ratio = qMax(m_picture->devicePixelRatioF(), profile ? profile->GetScaleFactor() : 1.0);
    const QString scale = PictureScaleFolder(m_picture->size(), ratio);
    // An out-of-range page gets an empty name, giving a path ending in "/.png".
    return m_folder + roleFolder + scale + QLatin1Char('/') + m_pageNames.value(page) + QStringLiteral(".png");
}

QStringList UserGuideWidget::GetPagePaths() const
{
    QStringList paths;
    for (int page = 0; page < m_pageNames.size(); ++page)
        paths << PagePath(page);
    return paths;
}

QString UserGuideWidget::PictureScaleFolder(const QSize& shown, qreal ratio)
{
    // Example: a picture shown at 1250 by 800 with ratio 1 needs max(1.25, 1.25) = 1.25, so
    // "x1.25"; at 1000 by 640 with ratio 1.5 it needs 1.5.
    const qreal needed
        = ratio * qMax(qreal(shown.width()) / kPageSize.width(), qreal(shown.height()) / kPageSize.height());
    static const QList<QPair<qreal, QString>> scales { { 1.0, QStringLiteral("x1") }, { 1.25, QStringLiteral("x1.25") },
        { 1.5, QStringLiteral("x1.5") }, { 1.75, QStringLiteral("x1.75") } };
    for (const auto& scale : scales) {
        // The 0.01 tolerance lets 1.255 still pick x1.25; anything needing more than 1.76 falls
        // back to x1.75.
        if (scale.first >= needed - 0.01)
            return scale.second;
    }
    return scales.last().second;
}

void UserGuideWidget::SetupLayout(QWidget* window)
{
    if (window == nullptr) {
        qDebug() << "[Error], in UserGuideWidget::SetupLayout, _widget is NULL";
        return;
    }
    // Only the page index resets; the role's page list stays as it was.
    m_page = 0;
    // A child of the window, not a window of its own: it stays over the
    // window wherever the window is moved.
    if (parentWidget() != window)
        setParent(window);
    // Only one window is watched at a time; the filter moves off the previous one.
    if (m_window != window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        m_window->installEventFilter(this);
    }
    m_btnLast->setStyleSheet(ArrowSheet("last_page"));
    m_btnNext->setStyleSheet(ArrowSheet("next_page"));
    // First-page state: no Last arrow, Next shown, outline exit.
    m_btnLast->hide();
    m_btnNext->show();
    m_btnExit->show();
    SetExitStyle(false);
    Relayout();
    // Shown before raise and setFocus, since a hidden widget cannot take focus.
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void UserGuideWidget::Relayout()
{
    if (!m_window)
        return;
    setGeometry(0, 0, m_window->width(), m_window->height());
    // The page keeps its shape; at the window's normal size it fills the
    // guide.
    const QSize pageSize = kPageSize.scaled(size(), Qt::KeepAspectRatio);
    m_picture->setGeometry(
        QRect(QPoint((width() - pageSize.width()) / 2, (height() - pageSize.height()) / 2), pageSize));
    m_btnLast->move(35, (height() - m_btnLast->height()) / 2);
    m_btnNext->move(width() - 48 - m_btnNext->width(), (height() - m_btnNext->height()) / 2);
    m_btnExit->move(width() - 36 - m_btnExit->width(), 61);
    // The new size may choose another scale folder, so the page is reloaded through ShowPage.
    ShowPage();
}

void UserGuideWidget::ShowPage()
{
    // Nothing is decoded before the guide is laid out over a window.
    if (!m_window || m_page < 0 || m_page >= m_pageNames.size())
        return;
    const QString path = PagePath(m_page);
    // Skips the reload when a relayout keeps the same scale folder.
    if (path != m_picture->GetPixmapPath())
        m_picture->SetPixmapPath(path);
}

void UserGuideWidget::SetExitStyle(bool lastPage)
{
    m_btnExit->setStyleSheet(QString::fromLatin1(lastPage ? kExitRed : kExitOutline));
}

void UserGuideWidget::OnClickedNextPage()
{
    qDebug() << "into OnClickedNextPage, and dwCurrentPage:" << m_page;
    // Already on the last page: further Right presses do nothing.
    if (m_page >= m_pageNames.size() - 1)
        return;
    ++m_page;
    qDebug() << "into OnClickedNextPage, and curr url:" << PagePath(m_page);
    ShowPage();
    if (m_btnLast->isHidden())
        m_btnLast->show();
    // Reaching the last page hides Next and turns the exit button red.
    if (m_page == m_pageNames.size() - 1) {
        m_btnNext->hide();
        SetExitStyle(true);
    }
}

void UserGuideWidget::OnClickedLastPage()
{
    qDebug() << "into OnClickedLastPage, and dwCurrentPage:" << m_page;
    if (m_page <= 0)
        return;
    --m_page;
    qDebug() << "into OnClickedLastPage, and curr url:" << PagePath(m_page);
    ShowPage();
    if (m_page == 0)
        m_btnLast->hide();
    // Leaving the last page brings Next back and restores the outline exit.
    if (m_btnNext->isHidden()) {
        m_btnNext->show();
        SetExitStyle(false);
    }
}

bool UserGuideWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden guide ignores the window's events but keeps its filter installed.
    if (watched == m_window && isVisible()) {
        if (event->type() == QEvent::Resize) {
            Relayout();
        } else if (event->type() == QEvent::ChildAdded) {
            // A panel laid into the window later would cover the guide.
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    raise();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UserGuideWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // isHidden holds only when the guide itself was hidden, not when an ancestor hid, so Closed
    // fires only in that case.
    if (isHidden()) {
        // A closed guide keeps no page: each is decoded at the window's
        // size, and the guide may not show again for the whole run.
        m_picture->SetPixmapPath(QString());
        emit Closed();
    }
}

void UserGuideWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        hide();
        break;
    case Qt::Key_Left:
        OnClickedLastPage();
        break;
    case Qt::Key_Right:
        OnClickedNextPage();
        break;
    default:
        // Other keys go to the base, which passes them up to the parent.
        QWidget::keyPressEvent(event);
    }
}

void UserGuideWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole guide, so the bands around the aspect-fitted picture show this colour.
    painter.fillRect(rect(), kBackdrop);
}
