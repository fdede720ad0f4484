/*
 * Shows a small panel over the main window where the user types a room password, then asks the
 * school web service for that room and, on an accepted reply, hands the result to the data manager
 * as a password room. The edit's state flag (1 while it holds the hint, 2 once it holds a value)
 * drives its style through PwdInfoInitFlagChanged, and the event filter clears the hint on the
 * first key or mouse press. ShowRoomEntry toggles the panel: a visible panel is hidden, and a
 * hidden one is moved into the main window, centred, refilled with the remembered password and
 * shown. SetBusy disconnects the button for the length of a request, and OnUsrLogin returns early
 * while busy.
 */
#include "RoomEntryWidget.h"

#include "SchoolWebService.h"
#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/UserSettings.h"
#include "session/DataManager.h"
#include "widgets/EscapeCloses.h"

#include <QDebug>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

namespace {

// Used as the title and as the edit's starting text. While the flag is 1 the edit's text is this
// hint, not user input, so OnUsrLogin treats it as empty.
const char kHint[] = "请输入教室密码";
const char kEnterText[] = "进入教室";
// The button's text once an attempt has ended.
const char kRetryText[] = "登录";
const int kShadow = 12; // the panel's margin around the form, for its shadow

// A time of the reply, in milliseconds, as whole seconds; 0 for anything
// that is not a plausible number.
qint64 SecondsOf(const QJsonValue& value)
{
    const double ms = value.toDouble(0);
    if (!std::isfinite(ms) || std::fabs(ms) > 1e15)
        return 0;
    return qint64(ms) / 1000;
}

// The object name is what the style sheets' "#name" selectors match. The parent owns the new
// widget.
template <typename T> T* Make(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

RoomEntryWidget::RoomEntryWidget(QWidget* parent)
    : QFrame(parent)
    , m_inner(new QFrame(this))
{
    // A child of the main window: its shadowed margin shows the window as
    // it is (a see-through background would draw nothing once the window's
    // children are native, see TechSupportWidget).
    setObjectName(QStringLiteral("RoomEntryWidget"));
    // Shares the outer object name so that the "#RoomEntryWidget" selector in its own style sheet
    // matches it.
    m_inner->setObjectName(QStringLiteral("RoomEntryWidget"));
    m_inner->setFixedSize(377, 326);
    m_inner->setStyleSheet(QStringLiteral("#RoomEntryWidget\n{\nbackground-color: rgb(255, 255, 255);\nborder: 3px "
                                          "solid #ffffff;\nborder-radius:0px;\n}"));
    m_inner->move(kShadow, kShadow);
    // The panel is 402 by 351 pixels. With the form at (12, 12), that leaves 12 pixels on the left
    // and top and 13 on the right and bottom for the shadow that paintEvent draws.
    setFixedSize(m_inner->width() + 25, m_inner->height() + 25);

    m_title = Make<QPushButton>(m_inner, "btnTitle", QRect(98, 46, 195, 30));
    m_title->setText(QString::fromUtf8(kHint));
    m_title->setFocusPolicy(Qt::NoFocus);
    m_title->setStyleSheet(
        QStringLiteral("QPushButton{border:0px;background:transparent;color:#333333;font:26px Microsoft YaHei;}"));
    m_editFrame = Make<QFrame>(m_inner, "usrNameFrame", QRect(25, 137, 327, 55));
    m_editFrame->setStyleSheet(QStringLiteral("#usrNameFrame{border:1px solid #dddddd;border-radius:2px;}"));
    m_edit = Make<QLineEdit>(m_editFrame, "roomPwdEdit", QRect(12, 18, 261, 16));
    m_edit->setText(QString::fromUtf8(kHint));
    m_edit->setFocusPolicy(Qt::StrongFocus);
    m_edit->setFrame(false);
    m_error = Make<QLineEdit>(m_inner, "errMsgNotify", QRect(36, 200, 261, 15));
    m_error->setReadOnly(true);
    m_error->setFrame(false);
    m_error->setFocusPolicy(Qt::NoFocus);
    m_error->setStyleSheet(
        QStringLiteral("border:0px;background:transparent;color:rgb(255, 0, 0);font:15px Microsoft YaHei;"));
    m_error->hide();
    m_login = Make<QPushButton>(m_inner, "btnLogin", QRect(25, 223, 327, 55));
    m_login->setText(QString::fromUtf8(kEnterText));
    m_login->setFocusPolicy(Qt::NoFocus);
    m_login->setCursor(Qt::PointingHandCursor);
    m_login->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:#f74945;border:1px solid #f74945;border-radius:2px;color:#ffffff;"
        "font:20px Microsoft YaHei;}QPushButton:hover{background-color:#ff9999;border:1px solid #ff9999;}"));
    m_close = Make<QPushButton>(m_inner, "btnClose", QRect(336, 24, 17, 17));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton{image: url(:resource/menubar/x1.75/close.png);border:0px;}"));

    // SetBusy later removes and restores this same connection. It reconnects with
    // UniqueConnection, so the slot never runs twice per click.
    connect(m_login, &QPushButton::clicked, this, &RoomEntryWidget::OnUsrLogin);
    connect(this, &RoomEntryWidget::PwdInfoInitFlagChanged, this, &RoomEntryWidget::OnPwdInfoInitFlagChanged);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    EscapeCloses::Install(this, [this] { hide(); });
    // Lets eventFilter see the edit's key and mouse presses before the edit handles them.
    m_edit->installEventFilter(this);
    // Called directly because the flag already holds 1 and nothing has been emitted yet, so the
    // hint style would otherwise never be applied.
    OnPwdInfoInitFlagChanged(m_dwPwdInfoInitFlag);
    hide();
}

RoomEntryWidget::~RoomEntryWidget()
{
    // The edit outlives this object's own part and may still get events.
    m_edit->removeEventFilter(this);
}

void RoomEntryWidget::SetPwdInfoInitFlag(int flag)
{
    m_dwPwdInfoInitFlag = flag;
    emit PwdInfoInitFlagChanged(flag);
}

void RoomEntryWidget::ShowRoomEntry()
{
    // A second call while the panel is shown closes it, so the same action both opens and closes
    // the panel.
    if (!isHidden()) {
        lower();
        hide();
        return;
    }
    if (QWidget* window = Nexus::GetMainWindow()) {
        if (parentWidget() != window)
            setParent(window);
        // Centres the panel in the window. For example, a 1000 by 600 window gives (299, 124) for
        // the 402 by 351 panel.
        move((window->width() - width()) / 2, (window->height() - height()) / 2);
    }
    const QString remembered = UserSettings::Text(UserSettings::RoomPwd);
    // With no remembered password, the edit keeps whatever it held before, and so does the flag.
    if (!remembered.isEmpty()) {
        m_edit->setText(remembered);
        m_edit->setFocus(Qt::OtherFocusReason);
        SetPwdInfoInitFlag(2);
    }
    raise();
    show();
}

void RoomEntryWidget::OnPwdInfoInitFlagChanged(int value)
{
    if (value == 1) {
        m_edit->setStyleSheet(QStringLiteral("border:0px;color:#aaaaaa;font:15px Microsoft YaHei;"));
        m_edit->setPlaceholderText(QString::fromUtf8(kHint));
    } else if (value == 2) {
        m_edit->setStyleSheet(QStringLiteral("border:0px;color:#333333;font:15px Microsoft YaHei;"));
    }
}

bool RoomEntryWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return QFrame::eventFilter(watched, event);
    const bool press = event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress;
    // Returning the base result lets the event through afterwards, so a typed key lands in the
    // emptied edit.
    if (press && m_dwPwdInfoInitFlag == 1) {
        // The hint is the edit's own text; the first touch clears it.
        SetPwdInfoInitFlag(2);
        m_edit->clear();
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // An empty or hint-only edit is still checked again inside OnUsrLogin.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_edit->text().isEmpty())
            OnUsrLogin();
    }
    return QFrame::eventFilter(watched, event);
}

void RoomEntryWidget::SetBusy(bool busy)
{
    m_busy = busy;
    if (busy) {
        m_login->setText(QStringLiteral("登录中"));
        // While busy, clicks on the button reach no slot.
        disconnect(m_login, &QPushButton::clicked, this, &RoomEntryWidget::OnUsrLogin);
    } else {
        m_login->setText(QString::fromUtf8(kRetryText));
        connect(m_login, &QPushButton::clicked, this, &RoomEntryWidget::OnUsrLogin, Qt::UniqueConnection);
    }
}

void RoomEntryWidget::ShowError(const QString& text)
{
    m_error->setText(text);
    m_error->show();
}

int RoomEntryWidget::OnUsrLogin()
{
    // The request waits in a nested loop; Return must not start another.
    if (m_busy)
        return 0;
    SetBusy(true);
    m_error->clear();
    // A flag of 1 means the text is the hint, so it counts as no password.
    if (m_edit->text().isEmpty() || m_dwPwdInfoInitFlag == 1) {
        ShowError(QStringLiteral("密码为空"));
        SetBusy(false);
        return 0;
    }
    const Profile* profile = Nexus::GetProfile();
    // Without a profile, an empty template is passed on to the URL builders.
    const QString urlTemplate = profile ? profile->GetUrl(ClassServerProperty::RoomInfo) : QString();
    // The password stays out of the log.
    qDebug() << "in RoomEntryWidget::OnUsrLogin, and pwd:" << QString(m_edit->text().size(), QLatin1Char('*'));
    const SchoolWebService::Reply reply
        = SchoolWebService::RoomInfo(SchoolWebService::RoomInfoUrl(urlTemplate, m_edit->text()),
            SchoolWebService::RoomInfoLogUrl(urlTemplate), m_timeOutMs);
    // The result is 0 for a refusal or an accepted room. kRequestFailed covers no reply, an
    // unusable reply or non-object data, and none of these shows a message in the panel.
    int result = 0;
    switch (reply.outcome) {
    case SchoolWebService::Reply::NoReply:
    case SchoolWebService::Reply::Unusable:
        result = kRequestFailed;
        break;
    case SchoolWebService::Reply::Refused:
        ShowError(reply.message);
        break;
    case SchoolWebService::Reply::Accepted: {
        if (!reply.data.isObject()) {
            qDebug() << "RoomEntryWidget::OnUsrLogin error, data is not an object";
            result = kRequestFailed;
            break;
        }
        const QJsonObject data = reply.data.toObject();
        // Without "room" the session is entered all the same, with an empty
        // room number and password.
        const QJsonObject room = data.value(QLatin1String("room")).toObject();
        DataManager::PasswordRoom chosen;
        chosen.teacherId = data.value(QLatin1String("teacherId")).toString();
        chosen.sessionId = data.value(QLatin1String("sessionId")).toString();
        chosen.sessionName = data.value(QLatin1String("sessionName")).toString();
        chosen.startTime = SecondsOf(data.value(QLatin1String("startTime")));
        chosen.endTime = SecondsOf(data.value(QLatin1String("endTime")));
        chosen.roomNo = room.value(QLatin1String("roomNo")).toString();
        chosen.roomPwd = room.value(QLatin1String("password")).toString();
        // Saved only after an accepted reply whose data is an object. ShowRoomEntry fills it back
        // in next time, and it is saved even when no data manager is present.
        UserSettings::SetValue(UserSettings::RoomPwd, m_edit->text());
        if (DataManager* manager = Nexus::GetDataManager())
            manager->EnterPasswordRoom(chosen);
        break;
    }
    }
    // Every path past the empty-password check ends here, so the button always comes back
    // connected.
    SetBusy(false);
    return result;
}

void RoomEntryWidget::paintEvent(QPaintEvent*)
{
    // A soft shadow in the margin around the form, so the panel stands out
    // from the course list below it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF form(m_inner->geometry());
    // Rings are drawn from 12 pixels out down to 1. Their alpha rises from 3 to 14 and the fills
    // overlap, so the shade deepens toward the form. The +2 moves each ring down, so the shadow
    // falls below the form.
    for (int i = kShadow; i > 0; --i) {
        QPainterPath path;
        path.addRoundedRect(form.adjusted(-i, -i + 2, i, i + 2), i, i);
        painter.fillPath(path, QColor(0, 0, 0, 3 + (kShadow - i)));
    }
}
