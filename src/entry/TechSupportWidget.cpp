/*
 * Builds and fills the technical-support pop-up. Build creates the child widgets once. InitUI
 * sizes the widget, applies the scale-dependent images and refreshes the connection and version
 * lines. The three slots open web pages through WebLink, logging each with a caller name. Controls
 * are placed absolutely, centred in a content column of kContentWidth inside the ShadowedFrame
 * margin, and paintEvent draws only that frame. Escape and the close button both hide the widget,
 * keeping its children for the next InitUI.
 */
#include "TechSupportWidget.h"

#include "CourseCards.h"
#include "NewLoginWidget.h"
#include "WebLink.h"
#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/SharedFunctions.h"
#include "room/NotifyUIV2.h"
#include "widgets/EscapeCloses.h"
#include "widgets/ShadowedFrame.h"

#include <QDebug>
#include <QPushButton>

namespace {

// Width of the column the controls are centred in, not counting the frame's margin.
const int kContentWidth = 334;

int CentredX(int width)
{
    // Example: a 94-pixel icon gets x = kMargin + 120, since (334 - 94) / 2 = 120.
    return ShadowedFrame::kMargin + (kContentWidth - width) / 2;
}

void Open(const char* what, const QUrl& url, QWidget* over)
{
    // The whole URL is logged before it is opened, tagged with the caller's name.
    qDebug() << "into TechSupportWidget," << what << "url:" << url.toString();
    WebLink::Open(url, over);
}

} // namespace

TechSupportWidget::TechSupportWidget(QWidget* parent)
    : QLabel(parent)
{
    // A child of the main window, so its shadowed margin shows the window
    // through it as it is. A see-through background would give it a window
    // of its own with an alpha channel once the room's video tiles make the
    // window's children native, and the X server would show nothing of it.
    setObjectName(QStringLiteral("_HELP_WIDGET_"));
    // Hiding rather than closing keeps the built children alive for the next InitUI.
    EscapeCloses::Install(this, [this] { hide(); });
}

void TechSupportWidget::Build()
{
    // The object-name selector keeps this rule off the child labels and buttons.
    setStyleSheet(
        QStringLiteral("#_HELP_WIDGET_{background:rgba(255,255,255,0);border: 0px solid  rgb(220,220,220);}"));
    m_icon = new QPushButton(this);
    // The icon's image is set in InitUI, because it depends on the scale folder.
    m_icon->setGeometry(CentredX(94), 44, 94, 103);
    m_icon->setFocusPolicy(Qt::NoFocus);

    m_title = new QLabel(QStringLiteral("联系技术支持"), this);
    m_title->setGeometry(CentredX(200), 160, 200, 32);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("font:24px;color:rgb(58,58,58);"));

    m_btnQQ = new QPushButton(QStringLiteral("QQ 在线客服"), this);
    m_btnQQ->setGeometry(CentredX(227), 212, 227, 40);
    m_btnQQ->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid #f74945;background-color: #f74945;color:#ffffff;font:16px  Microsoft "
        "YaHei;border-radius:4px;}QPushButton::hover{border:1px solid #ff9999;background-color: "
        "#ff9999;color:#ffffff;font:16px  Microsoft YaHei;border-radius:4px;}"));
    m_btnHelp = new QPushButton(QStringLiteral("普罗维课堂在线帮助"), this);
    // Sits 16 pixels below the 40-pixel button above it: 212 + 40 + 16 = 268.
    m_btnHelp->setGeometry(CentredX(227), 212 + 40 + 16, 227, 40);
    m_btnHelp->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid #f74945;background-color: #ffffff;color:#f74945;font:16px  Microsoft "
        "YaHei;border-radius:4px;}QPushButton::hover{border:1px solid #f74945;background-color: "
        "#f74945;color:#ffffff;font:16px  Microsoft YaHei;border-radius:4px;}"));
    m_btnFeedback = new QPushButton(QStringLiteral("意见反馈"), this);
    // bottom() is top + height - 1, so 268 + 40 - 1 + 1 + 20 puts the link at y = 328.
    m_btnFeedback->setGeometry(CentredX(64), m_btnHelp->geometry().bottom() + 1 + 20, 64, 22);
    m_btnFeedback->setStyleSheet(
        QStringLiteral("QPushButton{border:0px solid #dddddd;color:#4092ff;font:14px Microsoft "
                       "YaHei;}QPushButton::hover{border:0px solid #dddddd;color:#006eff;font:14px Microsoft YaHei;}"));

    // Geometry and image come in InitUI, since both depend on the widget's width and scale folder.
    m_btnClose = new QPushButton(this);
    m_btnClose->setToolTip(QStringLiteral("关闭"));

    m_panel = new QLabel(this);
    m_panel->setStyleSheet(QStringLiteral("background:#f2f3f5;border:0px;color:#333333;font:13px Microsoft YaHei;"));
    m_details = new QLabel(m_panel);
    // Plain text, so details that arrive over the network are never read as rich text.
    m_details->setTextFormat(Qt::PlainText);
    m_details->setAlignment(Qt::AlignCenter);
    m_details->setStyleSheet(
        QStringLiteral("background:#f2f3f5;border:0px;color:#999999;font:13px Microsoft YaHei;border:0px;"));
    m_version = new QLabel(m_panel);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setStyleSheet(
        QStringLiteral("background:#f2f3f5;border:0px;color:#666666;font:14px Microsoft YaHei;border:0px;"));

    for (QPushButton* button : { m_btnQQ, m_btnHelp, m_btnFeedback, m_btnClose }) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_btnQQ, &QPushButton::clicked, this, &TechSupportWidget::OnQQTalk);
    connect(m_btnHelp, &QPushButton::clicked, this, &TechSupportWidget::OnLinkJump);
    connect(m_btnFeedback, &QPushButton::clicked, this, &TechSupportWidget::OnFeedbackLinkJump);
    // Connected straight to hide; no slot of this class runs.
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::hide);
}

void TechSupportWidget::InitUI()
{
    // The size is fixed before anything reads width() or height() below.
    resize(359, 451);
    // m_icon doubles as the built flag: Build runs on the first call only, later calls only
    // refresh.
    if (!m_icon)
        Build();
    const QString folder = Nexus::GetScaleFolder();
    m_icon->setStyleSheet(
        QStringLiteral("QPushButton{image: url(:resource/titlebar/%1/nav_support.png);border:0px;}").arg(folder));
    m_btnClose->setGeometry(width() - 33, 17, 20, 20);
    m_btnClose->setStyleSheet(
        QStringLiteral("QPushButton{image: url(:resource/menubar/%1/close.png);border:0px;background:transparent;}")
            .arg(folder));
    // With the 359 by 451 size the panel is 334 wide, equal to kContentWidth, and starts at y =
    // 451 - 13 - 54 = 384.
    m_panel->setGeometry(13, height() - 13 - 54, width() - 25, 54);
    m_details->setGeometry(6, 4, m_panel->width() - 12, 20);
    m_version->setGeometry(6, 4 + 20 + 3, m_panel->width() - 12, 20);
    // The details come from the network: whatever they hold stays inside
    // its line.
    m_details->setText(m_details->fontMetrics().elidedText(ConnectionLine(), Qt::ElideRight, m_details->width()));
    m_version->setText(QStringLiteral(PLOVIX_VERSION) + QLatin1Char(' ') + BuildDate());
}

QString TechSupportWidget::ConnectionLine()
{
    Profile* profile = Nexus::GetProfile();
    // Without a profile neither the location nor the server is known, so the line is empty.
    if (!profile)
        return QString();
    QStringList where;
    for (const QString& part : { profile->GetUserLocation(), profile->GetUserSupplier(), profile->GetUserIp() }) {
        if (!part.trimmed().isEmpty())
            where << part.trimmed();
    }
    // The node the user chose (or that the server choice measured) by its
    // name; an address that belongs to no node is shown as it is.
    const QString chosen = profile->GetChosenServer();
    QString server = chosen;
    const QMap<QString, QString> nodes = profile->GetNodeServers();
    // Skipped when no server is chosen; each node value is a '|'-separated host list. The loop
    // never breaks, so with two matching nodes the later key in map order wins.
    for (auto node = nodes.cbegin(); node != nodes.cend() && !chosen.isEmpty(); ++node) {
        const QStringList hosts = node.value().split(QLatin1Char('|'), Qt::SkipEmptyParts);
        for (const QString& host : hosts) {
            // Only the host is trimmed before the comparison; the chosen address is compared as
            // stored.
            if (host.trimmed() == chosen)
                server = node.key();
        }
    }
    QString line = where.join(QLatin1Char(' '));
    if (!server.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(" ,")) + QStringLiteral("服务器:") + server;
    return line;
}

QUrl TechSupportWidget::FeedbackPage()
{
    return QUrl(CourseCards::SiteHost() + QStringLiteral("/feedback"));
}

void TechSupportWidget::OpenHelpPage(const char* what)
{
    // Opened over the main window, since this static method also serves callers that have no
    // pop-up.
    Open(what, QUrl(NewLoginWidget::HelpPage()), Nexus::GetMainWindow());
}

void TechSupportWidget::OnLinkJump()
{
    OpenHelpPage("OnLinkJump");
}

void TechSupportWidget::OnQQTalk()
{
    Open("OnQQTalk", NotifyUIV2::SupportChatUrl(), this);
}

void TechSupportWidget::OnFeedbackLinkJump()
{
    Open("OnFeedbackLinkJump", FeedbackPage(), this);
}

void TechSupportWidget::paintEvent(QPaintEvent*)
{
    // QLabel::paintEvent is not called, so the label itself draws only the shadowed frame;
    // children paint as usual.
    ShadowedFrame::Paint(this);
}
