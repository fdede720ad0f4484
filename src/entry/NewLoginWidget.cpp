/*
 * Runs the login window, a frameless top-level frame whose controls come from NewLoginForm inside
 * an inner frame. Each edit has a state flag (1 means empty with the hint shown, 2 means filled)
 * that styles it through the flag signals. ShowLogin restores the last user name and fetches the
 * remembered password, and the login waits a bounded time for that password. The node list
 * rewrites the profile's server URLs. OnUsrLogin blocks on SchoolWebService::Login and, on
 * success, AcceptLogin stores the identity and the remembered password, then tells the main
 * window.
 */
#include "NewLoginWidget.h"

#include "CourseCards.h"
#include "NewLoginForm.h"
#include "SchoolWebService.h"
#include "WebLink.h"
#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/RememberedPassword.h"
#include "app/UserSettings.h"
#include "platform/FramelessWindow.h"
#include "session/DataManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

// Style for an edit in state 2. kHintEditStyle below is for state 1, where the placeholder text
// shows.
const char kFilledEditStyle[] = "border:0px;color:#333333;font:15px Microsoft YaHei;";
const char kHintEditStyle[] = "border:0px;color:#aaaaaa;font:15px Microsoft YaHei;";
// Used by UpdateCSS4LoginBtn once both fields are in state 2 and the password has at least
// kMinPasswordLength characters; kPaleLoginStyle is used otherwise.
const char kActiveLoginStyle[]
    = "QPushButton{background-color: #f74945;border: 1px solid #f74945;border-radius: 2px;color: "
      "rgb(255,255,255);font:16px Microsoft YaHei;}QPushButton::hover{background-color: #ff9999;border: 1px solid "
      "#ff9999;border-radius: 2px;color: rgb(255,255,255);font:16px Microsoft YaHei;}";
const char kPaleLoginStyle[] = "QPushButton{background-color: #ff9999;border: 1px solid #ff9999;border-radius: "
                               "2px;color: rgb(255,255,255);font:16px Microsoft YaHei;}";
// %1 takes a resource path built by Picture or ScaledPicture.
const char kImageButtonStyle[] = "QPushButton{border:0px;background:transparent;image:url(%1);}";
const char kWindowButtonStyle[] = "QPushButton{border:0px;background:transparent;image:url(%1);}"
                                  "QPushButton:hover{background:#efefef;}";
// The three placeholders are the unchecked, unchecked-hover and checked images, which ApplySkin
// passes in that order.
const char kCheckBoxStyle[] = "QCheckBox{color:#999999;font:16px Microsoft YaHei;spacing:6px;}"
                              "QCheckBox::indicator{width:18px;height:18px;}"
                              "QCheckBox::indicator:unchecked{image:url(%1);}"
                              "QCheckBox::indicator:unchecked:hover{image:url(%2);}"
                              "QCheckBox::indicator:checked{image:url(%3);}";
const char kComboStyle[]
    = "QComboBox{background:#ffffff;border:1px solid #dddddd;border-radius:2px;padding-left:6px;color:#333333;"
      "font:14px Microsoft YaHei;}"
      "QComboBox::drop-down{border:0px;width:22px;}"
      "QComboBox::down-arrow{image:url(:resource/login/x1.75/arrow.png);width:10px;height:6px;}"
      "QComboBox QAbstractItemView{background:#ffffff;border:1px solid #dddddd;color:#333333;"
      "selection-background-color:#fde4e3;selection-color:#333333;outline:0px;}";
// Only decides the login button's colour; OnUsrLogin does not check the length.
const int kMinPasswordLength = 6;
// The longest the login waits for the remembered password: a secret store
// that asks the user to unlock it may take longer, and a late password is
// still filled into an empty edit.
const int kPasswordWaitMs = 5000;

// The user id of the reply: a positive decimal text, else 0.
int UserIdOf(const QJsonObject& data)
{
    // QJsonValue::toString gives an empty string for a JSON number, so only a string works: "42"
    // gives 42, while "-3", "abc" or the number 42 give 0.
    bool ok = false;
    const int uid = data.value(QLatin1String("userId")).toString().toInt(&ok, 10);
    return ok && uid > 0 ? uid : 0;
}

} // namespace

// m_form is a plain pointer deleted in the destructor; m_inner is a child of this frame and goes
// with it.
NewLoginWidget::NewLoginWidget(QWidget* parent)
    : QFrame(parent)
    , m_form(new NewLoginForm)
    , m_inner(new QFrame(this))
{
    setWindowFlags(Qt::FramelessWindowHint);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The outer frame takes the designed size of the inner one, which sits at its top left.
    m_form->setupUi(m_inner);
    m_inner->move(0, 0);
    resize(m_inner->size());
    setObjectName(QStringLiteral("NewLoginWidget"));
    setStyleSheet(QStringLiteral("#NewLoginWidget{background:rgb(255,255,255);}"));
    FramelessWindow::extendFrameIntoClientArea(this);

    NewLoginForm& ui = *m_form;
    // Refilling the list fires this too: clear() sets the index to -1 and the first addItem sets
    // it to 0. A refill therefore applies the Auto choice and resets the profile to the configured
    // URLs.
    connect(ui.comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &NewLoginWidget::OnIspNodeChanged);
    // The setters emit even when the flag does not change, so a style is applied again on each
    // call.
    connect(this, &NewLoginWidget::UsrInfoInitFlagChanged, this, &NewLoginWidget::UpdateCSS4UsrEdit);
    connect(this, &NewLoginWidget::PwdInfoInitFlagChanged, this, &NewLoginWidget::UpdateCSS4PwdEdit);
    // A field left empty when editing ends goes back to state 1 and its hint.
    connect(ui.usrNameEdit, &QLineEdit::editingFinished, this, &NewLoginWidget::JudgeUsrInfo);
    connect(ui.pwdEdit, &QLineEdit::editingFinished, this, &NewLoginWidget::JudgePwdInfo);
    connect(ui.usrNameEdit, &QLineEdit::textChanged, this, &NewLoginWidget::UpdateCSS4LoginBtn);
    connect(ui.pwdEdit, &QLineEdit::textChanged, this, &NewLoginWidget::UpdateCSS4LoginBtn);
    // Whatever put the text there (a key, a paste, a drop), a field that
    // holds text is a filled field: a password is never shown in clear
    // unless the eye button asks for it.
    connect(ui.usrNameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Moving to state 2 also switches the password edit to Password echo through
        // UpdateCSS4PwdEdit.
        if (!text.isEmpty() && m_dwUsrInfoInitFlag != 2)
            SetUsrInfoInitFlag(2);
    });
    connect(ui.pwdEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && m_dwPwdInfoInitFlag != 2)
            SetPwdInfoInitFlag(2);
    });
    // A password the user types is the one to send: a remembered one that
    // is still being read no longer replaces it.
    connect(ui.pwdEdit, &QLineEdit::textEdited, this, [this] {
        // The increment makes the captured fetch number stale, so both the pending callback and
        // the timeout lambda drop out.
        if (m_passwordPending) {
            ++m_passwordFetch;
            SetPasswordPending(false);
        }
    });
    connect(ui.btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.btnMin, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui.btnPwdSeeNot, &QPushButton::clicked, this, &NewLoginWidget::OnShowPwd);
    connect(ui.btnLogin, &QPushButton::clicked, this, &NewLoginWidget::OnUsrLogin);
    connect(ui.btnPwdForget, &QPushButton::clicked, this, &NewLoginWidget::OnPwdForgetLinkJump);
    connect(ui.btnRegister, &QPushButton::clicked, this, &NewLoginWidget::OnRegisterLinkJump);
    connect(ui.btnHelp, &QPushButton::clicked, this, &NewLoginWidget::OnHelpLinkJump);
    connect(this, &NewLoginWidget::DownloadCfgFinished, this, &NewLoginWidget::OnDownloadCfgFinished);
    ui.usrNameEdit->installEventFilter(this);
    ui.pwdEdit->installEventFilter(this);
}

NewLoginWidget::~NewLoginWidget()
{
    // The controls outlive this object's own part: closing the window while
    // it is destroyed takes their focus, and their signals must not reach
    // it any more.
    for (QObject* control : m_inner->findChildren<QObject*>()) {
        // Drops every signal connection and the two key filters installed in the constructor.
        disconnect(control, nullptr, this, nullptr);
        control->removeEventFilter(this);
    }
    delete m_form;
}

void NewLoginWidget::SetUsrInfoInitFlag(int flag)
{
    m_dwUsrInfoInitFlag = flag;
    emit UsrInfoInitFlagChanged(flag);
}

void NewLoginWidget::SetPwdInfoInitFlag(int flag)
{
    m_dwPwdInfoInitFlag = flag;
    emit PwdInfoInitFlagChanged(flag);
}

// For example, Picture("close.png", "x1.5") gives ":resource/login/x1.5/close.png".
QString NewLoginWidget::Picture(const char* name, const QString& folder)
{
    return QStringLiteral(":resource/login/%1/").arg(folder) + QLatin1String(name);
}

QString NewLoginWidget::ScaledPicture(const char* name) const
{
    return Picture(name, Nexus::GetScaleFolder());
}

// Detaches the window from any parent, keeping its flags, so it shows as a top-level window.
void NewLoginWidget::ShowLogin()
{
    if (parentWidget() != nullptr)
        setParent(nullptr, windowFlags());
    ApplySkin();
    // The list is filled only on the first showing. Later refreshes come from DownloadCfgFinished.
    if (m_form->comboBox->count() == 0)
        FillNodes();
    RestoreCredentials();
    NewLoginForm& ui = *m_form;
    // With a restored user name, focus goes to the password with the cursor at its end, and the
    // eye button shows.
    if (m_dwUsrInfoInitFlag == 2 && !ui.usrNameEdit->text().isEmpty()) {
        ui.pwdEdit->setFocus(Qt::OtherFocusReason);
        ui.pwdEdit->end(false);
        ui.btnPwdSeeNot->show();
    } else {
        ui.usrNameEdit->setFocus(Qt::OtherFocusReason);
        ui.usrNameEdit->end(false);
    }
    // The argument is ignored; this colours the button for the restored fields.
    UpdateCSS4LoginBtn(QString());
    // Centred once on the screen; later showings keep where the user
    // dragged it.
    if (!m_placed) {
        m_placed = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // For example, an available area of 1920x1040 at (0,0) and an 800x500 window give the
            // position (560,270).
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }
    show();
    raise();
    activateWindow();
}

void NewLoginWidget::ApplySkin()
{
    NewLoginForm& ui = *m_form;
    // The window buttons and the check box always use the x1.5 images; the rest follow the scale
    // folder from Nexus.
    const QString fixed = QStringLiteral("x1.5");
    ui.leftFrame->setObjectName(QStringLiteral("LeftFrame"));
    ui.leftFrame->setStyleSheet(
        QStringLiteral("QFrame#LeftFrame{border-image:url(%1)}").arg(ScaledPicture("background.png")));
    ui.btnClose->setStyleSheet(QString::fromLatin1(kWindowButtonStyle).arg(Picture("close.png", fixed)));
    ui.btnMin->setStyleSheet(QString::fromLatin1(kWindowButtonStyle).arg(Picture("min.png", fixed)));
    ui.checkBox->setStyleSheet(
        QString::fromLatin1(kCheckBoxStyle)
            .arg(Picture("uncheck.png", fixed), Picture("uncheck-hover.png", fixed), Picture("checked.png", fixed)));
    ui.comboBox->setStyleSheet(QString::fromLatin1(kComboStyle));
    ui.btnErrorIcon->setStyleSheet(QString::fromLatin1(kImageButtonStyle).arg(ScaledPicture("error_icon.png")));
    // The error icon stays hidden until OnLoginFailMsg gets a non-empty text.
    ui.btnErrorIcon->hide();
    ui.btnPwdSeeNot->setStyleSheet(QString::fromLatin1(kImageButtonStyle).arg(ScaledPicture("pwd_disable_see.png")));
}

void NewLoginWidget::FillNodes()
{
    QComboBox* combo = m_form->comboBox;
    const Profile* profile = Nexus::GetProfile();
    combo->clear();
    const QIcon icon(Picture("best_network_icon.png", QStringLiteral("x1")));
    // "Auto" takes index 0, so combo index i names m_nodeNames[i - 1], the list that
    // OnIspNodeChanged reads.
    combo->addItem(icon, QStringLiteral("Auto"));
    const QString list = profile ? profile->GetNodeList() : QString();
    // A blank name names no node; it would only show as an empty row.
    m_nodeNames = list.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& name : qAsConst(m_nodeNames))
        combo->addItem(icon, name);
    qDebug() << "into NewLoginWidget::OnDownloadCfgFinished, and update isp list:" << list;
}

void NewLoginWidget::OnDownloadCfgFinished()
{
    // Without a profile the current list stays as it is.
    if (Nexus::GetProfile() == nullptr)
        return;
    FillNodes();
}

void NewLoginWidget::RestoreCredentials()
{
    NewLoginForm& ui = *m_form;
    const QString userName = UserSettings::Text(UserSettings::UserName);
    // The password flag comes from whatever the edit holds now. A stored user name replaces the
    // edit's text only when it is not empty.
    SetPwdInfoInitFlag(ui.pwdEdit->text().isEmpty() ? 1 : 2);
    if (!userName.isEmpty())
        ui.usrNameEdit->setText(userName);
    SetUsrInfoInitFlag(ui.usrNameEdit->text().isEmpty() ? 1 : 2);
    // The password comes from the secret store over D-Bus: the login waits
    // for it, for a bounded time, so that it never sends an empty one
    // because the store had not answered yet.
    const int fetch = ++m_passwordFetch;
    SetPasswordPending(true);
    RememberedPassword::Fetch(
        userName, this, [this, fetch](const QString& password) { OnRememberedPassword(fetch, password); });
    // After 5000 ms the login no longer waits, but OnRememberedPassword can still fill an empty
    // edit later.
    QTimer::singleShot(kPasswordWaitMs, this, [this, fetch] {
        if (fetch == m_passwordFetch && m_passwordPending) {
            qDebug() << "NewLoginWidget: the remembered password is late, the login does not wait for it";
            SetPasswordPending(false);
        }
    });
}

void NewLoginWidget::OnRememberedPassword(int fetch, const QString& password)
{
    // Answers from an earlier fetch, or from one the user overrode by typing, are dropped.
    if (fetch != m_passwordFetch)
        return;
    QLineEdit* edit = m_form->pwdEdit;
    // After the wait, only into an edit the user left empty.
    if (!password.isEmpty() && (m_passwordPending || edit->text().isEmpty())) {
        edit->setText(password);
        SetPwdInfoInitFlag(2);
        UpdateCSS4LoginBtn(QString());
    }
    SetPasswordPending(false);
}

// The button is disabled, and OnUsrLogin also checks the flag, because Return in the password edit
// calls it directly.
void NewLoginWidget::SetPasswordPending(bool pending)
{
    m_passwordPending = pending;
    m_form->btnLogin->setEnabled(!pending);
}

void NewLoginWidget::OnIspNodeChanged(int index)
{
    // The index is recorded even when the choice below goes no further, so picking the same row
    // again does nothing.
    if (index == m_currentNodeIndex)
        return;
    m_currentNodeIndex = index;
    Profile* profile = Nexus::GetProfile();
    if (!profile || index < 0)
        return;
    DataManager* data = Nexus::GetDataManager();
    // Auto restores the three URLs from their configured values and marks the server choice as not
    // done.
    if (index == 0) {
        profile->SetUrls(
            { { ClassServerProperty::RegServer, profile->GetUrl(ClassServerProperty::RegServerConfigured) },
                { ClassServerProperty::AppServer, profile->GetUrl(ClassServerProperty::AppServerConfigured) },
                { ClassServerProperty::AgoraDynamicKey,
                    profile->GetUrl(ClassServerProperty::AgoraDynamicKeyConfigured) } });
        if (data)
            data->SetServerChoiceDone(false);
        qDebug() << "into NewLoginWidget::OnIspNodeChanged, index:" << 0 << ", and change to default host";
        return;
    }
    // Each node's own servers, by its name: the first one stands for it.
    const QString name = m_nodeNames.value(index - 1);
    const QString node
        = profile->GetNodeServers().value(name).split(QLatin1Char('|'), Qt::SkipEmptyParts).value(0).trimmed();
    if (name.isEmpty() || node.isEmpty())
        return;
    qDebug() << "into NewLoginWidget::OnIspNodeChanged, index:" << index << ", ispNode:" << node;
    // Always from the configured addresses, so a second choice replaces
    // the first instead of finding nothing left to rewrite. The secure
    // schemes stay unless plain text was asked for, as for the server choice:
    // the room password and the RTC key never travel in clear by default.
    profile->SetUrls(profile->UrlsPointedAt(node, true));
    profile->SetChosenServer(node);
    if (data)
        data->SetServerChoiceDone(true);
}

// Runs when editing ends, through editingFinished.
void NewLoginWidget::JudgeUsrInfo()
{
    if (m_form->usrNameEdit->text().isEmpty())
        SetUsrInfoInitFlag(1);
}

void NewLoginWidget::JudgePwdInfo()
{
    if (m_form->pwdEdit->text().isEmpty())
        SetPwdInfoInitFlag(1);
}

void NewLoginWidget::UpdateCSS4UsrEdit(int value)
{
    QLineEdit* edit = m_form->usrNameEdit;
    // Values other than 1 and 2 leave the edit unchanged.
    if (value == 1) {
        edit->setStyleSheet(QString::fromLatin1(kHintEditStyle));
        edit->setPlaceholderText(QStringLiteral("请输入您的手机号或者邮箱"));
    } else if (value == 2) {
        edit->setStyleSheet(QString::fromLatin1(kFilledEditStyle));
    }
}

void NewLoginWidget::UpdateCSS4PwdEdit(int value)
{
    NewLoginForm& ui = *m_form;
    if (value == 1) {
        ui.btnPwdSeeNot->hide();
        ui.pwdEdit->setStyleSheet(QString::fromLatin1(kHintEditStyle));
        ui.pwdEdit->setPlaceholderText(QStringLiteral("请输入密码"));
        // Normal echo only shows the hint; the edit is empty in this state.
        if (ui.pwdEdit->text().isEmpty())
            ui.pwdEdit->setEchoMode(QLineEdit::Normal);
        ui.btnPwdSeeNot->setStyleSheet(QString::fromLatin1(kImageButtonStyle).arg(ScaledPicture("pwd_able_see.png")));
    } else if (value == 2) {
        ui.pwdEdit->setStyleSheet(QString::fromLatin1(kFilledEditStyle));
        ui.pwdEdit->setEchoMode(QLineEdit::Password);
        ui.btnPwdSeeNot->setStyleSheet(
            QString::fromLatin1(kImageButtonStyle).arg(ScaledPicture("pwd_disable_see.png")));
    }
}

void NewLoginWidget::UpdateCSS4LoginBtn(QString)
{
    NewLoginForm& ui = *m_form;
    const QString password = ui.pwdEdit->text();
    // The eye button shows only while there is a password to reveal.
    ui.btnPwdSeeNot->setVisible(!password.isEmpty());
    // For example, with both flags at 2 and a user name given, "abc12" (5 characters) gives the
    // pale style and "abc123" the active one.
    const bool ready = m_dwPwdInfoInitFlag == 2 && password.size() >= kMinPasswordLength && m_dwUsrInfoInitFlag == 2
        && !ui.usrNameEdit->text().isEmpty();
    // Only the look changes: a pale button still logs in.
    ui.btnLogin->setStyleSheet(QString::fromLatin1(ready ? kActiveLoginStyle : kPaleLoginStyle));
}

void NewLoginWidget::OnShowPwd()
{
    QLineEdit* edit = m_form->pwdEdit;
    // Toggles between hidden and clear text; the icon shows the state it just switched to.
    const bool hidden = edit->echoMode() == QLineEdit::Password;
    edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    m_form->btnPwdSeeNot->setStyleSheet(
        QString::fromLatin1(kImageButtonStyle).arg(ScaledPicture(hidden ? "pwd_able_see.png" : "pwd_disable_see.png")));
}

bool NewLoginWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are looked at, and the event always goes on to the edit, so the key still
    // types. The text checks below see the text before this key takes effect.
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    NewLoginForm& ui = *m_form;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool hasUser = !ui.usrNameEdit->text().isEmpty();
    if (watched == ui.usrNameEdit) {
        // A key in an empty-state user field moves it to state 2 only if it already holds text.
        if (m_dwUsrInfoInitFlag == 1)
            SetUsrInfoInitFlag(hasUser ? 2 : 1);
        if (enter && hasUser && m_dwUsrInfoInitFlag == 2) {
            ui.pwdEdit->setFocus(Qt::OtherFocusReason);
            ui.pwdEdit->end(false);
        }
    } else if (watched == ui.pwdEdit) {
        if (m_dwPwdInfoInitFlag == 1) {
            if (hasUser)
                ui.btnPwdSeeNot->show();
            // A user name alone puts the password field in state 2, which switches it to Password
            // echo even while it is empty.
            SetPwdInfoInitFlag(hasUser || !ui.pwdEdit->text().isEmpty() ? 2 : 1);
        }
        // Return in the password field logs in once both fields hold text; OnUsrLogin's own checks
        // still apply.
        if (enter && hasUser && !ui.pwdEdit->text().isEmpty())
            OnUsrLogin();
    }
    return QFrame::eventFilter(watched, event);
}

void NewLoginWidget::SetLoginBusy(bool busy)
{
    QPushButton* button = m_form->btnLogin;
    m_loginBusy = busy;
    if (busy) {
        button->setText(QStringLiteral("正在登录"));
        // Disconnecting the click blocks a second login while busy. UniqueConnection keeps the
        // reconnect from doubling the constructor's connection.
        disconnect(button, &QPushButton::clicked, this, &NewLoginWidget::OnUsrLogin);
    } else {
        button->setText(QStringLiteral("登录"));
        connect(button, &QPushButton::clicked, this, &NewLoginWidget::OnUsrLogin, Qt::UniqueConnection);
    }
}

void NewLoginWidget::OnUsrLogin()
{
    // The request waits in a nested loop; Return must not start another.
    // Nor does it start before the remembered password is known.
    if (m_loginBusy || m_passwordPending)
        return;
    NewLoginForm& ui = *m_form;
    if (ui.usrNameEdit->text().isEmpty() || m_dwUsrInfoInitFlag == 1) {
        OnLoginFailMsg(QStringLiteral("用户名为空"));
        return;
    }
    if (ui.pwdEdit->text().isEmpty() || m_dwPwdInfoInitFlag == 1) {
        OnLoginFailMsg(QStringLiteral("密码为空"));
        return;
    }
    Profile* profile = Nexus::GetProfile();
    // With no login URL, the backup server configuration is read once and the URL is looked up
    // again.
    QString url = profile ? profile->GetUrl(ClassServerProperty::UserLogin) : QString();
    SetLoginBusy(true);
    // Clears the previous error before the request.
    OnLoginFailMsg(QString());
    if (url.isEmpty()) {
        if (DataManager* data = Nexus::GetDataManager())
            data->ReadServConfigBackup();
        url = profile ? profile->GetUrl(ClassServerProperty::UserLogin) : QString();
    }
    if (url.isEmpty()) {
        // The button stays busy: without the properties nothing can work
        // until the program starts again, as the message says.
        OnLoginFailMsg(QStringLiteral("获取配置异常,关闭后重试"));
        return;
    }
    // Blocks for up to m_timeOutMs while the request runs.
    const SchoolWebService::Reply reply
        = SchoolWebService::Login(url, ui.usrNameEdit->text(), ui.pwdEdit->text(), m_timeOutMs);
    switch (reply.outcome) {
    case SchoolWebService::Reply::NoReply:
        OnLoginFailMsg(QStringLiteral("网络连接异常"));
        break;
    case SchoolWebService::Reply::Refused:
        // A refusal without a message and an Unusable reply show nothing; the error line stays
        // empty after the clear above.
        if (!reply.message.isEmpty())
            OnLoginFailMsg(reply.message);
        break;
    case SchoolWebService::Reply::Accepted:
        AcceptLogin(reply.data);
        break;
    case SchoolWebService::Reply::Unusable:
        break;
    }
    // Every outcome except a missing URL frees the button again.
    SetLoginBusy(false);
}

void NewLoginWidget::AcceptLogin(const QJsonValue& data)
{
    const QJsonObject object = data.toObject();
    const int uid = UserIdOf(object);
    // Without a user id nothing after the login could work.
    if (uid == 0) {
        qDebug() << "OnUserLogin error, the reply names no user id:" << data;
        return;
    }
    // If m_mainWindow is not a MainWindow, nothing is stored and no progress is reported.
    auto* window = qobject_cast<MainWindow*>(m_mainWindow);
    if (!window)
        return;
    NewLoginForm& ui = *m_form;
    if (DataManager* manager = Nexus::GetDataManager())
        manager->SetLoginIdentity(ui.usrNameEdit->text(), uid, object.value(QLatin1String("schoolId")).toString());
    const QString userName = ui.usrNameEdit->text();
    // The previous name is read before it is overwritten, so a change of user forgets the old
    // user's password.
    const QString previous = UserSettings::Text(UserSettings::UserName);
    UserSettings::SetValue(UserSettings::UserName, userName);
    // One password is remembered, the last user's; unchecked means it must
    // not be filled in next time.
    if (previous != userName)
        RememberedPassword::Forget(previous);
    if (ui.checkBox->isChecked())
        RememberedPassword::Keep(userName, ui.pwdEdit->text());
    else
        RememberedPassword::Forget(userName);
    // Step 2 tells the main window that the login succeeded.
    emit window->UpdateLoginProgress(2);
}

void NewLoginWidget::OnLoginFailMsg(QString text)
{
    // An empty text hides the icon and clears the message line.
    m_form->btnErrorIcon->setVisible(!text.isEmpty());
    m_form->labelErrorMsg->setText(text);
}

QString NewLoginWidget::HelpPage()
{
    return CourseCards::SiteHost() + QStringLiteral("/help/meeting/help.html");
}

QString NewLoginWidget::PasswordForgetPage()
{
    return CourseCards::SiteHost() + QStringLiteral("/password/forget");
}

QString NewLoginWidget::RegisterPage()
{
    const QString root = CourseCards::SiteHost() + QLatin1Char('/');
    // The referrer is the site root with a trailing slash, percent-encoded so its ':' and '/'
    // become %3A and %2F and it stays inside a single query value.
    return CourseCards::SiteHost() + QStringLiteral("/register/fp?referrer=")
        + QString::fromLatin1(QUrl::toPercentEncoding(root));
}

void NewLoginWidget::OnPwdForgetLinkJump()
{
    WebLink::Open(QUrl(PasswordForgetPage()), this);
}

void NewLoginWidget::OnRegisterLinkJump()
{
    WebLink::Open(QUrl(RegisterPage()), this);
}

void NewLoginWidget::OnHelpLinkJump()
{
    WebLink::Open(QUrl(HelpPage()), this);
}

void NewLoginWidget::mousePressEvent(QMouseEvent* event)
{
    // A left press anywhere in the window starts a drag, and the press is ignored so it still
    // reaches the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        m_dragging = true;
        m_dragOrigin = event->globalPos();
    }
    event->ignore();
}

void NewLoginWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Moves by the change in global position: a press at (100,100) followed by a move to
        // (110,95) shifts the window by (10,-5).
        move(pos() + event->globalPos() - m_dragOrigin);
        m_dragOrigin = event->globalPos();
    }
    event->ignore();
}

void NewLoginWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void NewLoginWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    // Paints the white background under the inner frame; fillRect does not use the pen.
    painter.fillRect(rect(), Qt::white);
}
