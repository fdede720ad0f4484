/*
 * Drives the login window against the local service's demo school. It types credentials as a user
 * would, then checks what reached the service, what was remembered and with which file
 * permissions, what each failure shows, and how the node choice rewrites server addresses. It also
 * covers links and screenshots. One main window is built for all tests. init empties the service's
 * recorded requests and rules, removes remembered credentials, ticks the remember box and returns
 * to the login window. Each test that logs in goes back to the login window with BackToLogin, so
 * the next one starts from there.
 */
#include "EntryScreens.h"
#include "LogCapture.h"
#include "TestRegistry.h"

#include "app/UserSettings.h"
#include "entry/NewLoginWidget.h"
#include "entry/WebLink.h"
#include "platform/Shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

namespace {

// The path whose requests the service records, and whose replies the tests replace with rules.
const char kLogin[] = "/api/login";

} // namespace

// The login window against the local service's demo school.
class TestLoginWindow : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    MainWindow* m_window = nullptr;
    NewLoginWidget* m_login = nullptr;

    // Finds a widget by object name; the result is null when no child has that name.
    template <typename T> T* Child(const char* name) const { return m_login->findChild<T*>(QLatin1String(name)); }
    QLineEdit* User() const { return Child<QLineEdit>("usrNameEdit"); }
    QLineEdit* Password() const { return Child<QLineEdit>("pwdEdit"); }
    QString Error() const { return TestSupport::ShownText(Child<QLabel>("labelErrorMsg")); }

    // Fresh fields with the given texts typed in, as a user would.
    void Type(const QString& user, const QString& password)
    {
        // Clearing both fields and running both judges first puts the widget's state in line with
        // empty fields. keyClicks then fires the edit handlers keystroke by keystroke, as typing
        // does.
        User()->clear();
        Password()->clear();
        m_login->JudgeUsrInfo();
        m_login->JudgePwdInfo();
        if (!user.isEmpty())
            QTest::keyClicks(User(), user);
        if (!password.isEmpty())
            QTest::keyClicks(Password(), password);
    }
    void ClickLogin() { QTest::mouseClick(Child<QPushButton>("btnLogin"), Qt::LeftButton); }
    // Back in the login window, once it has read the remembered password.
    void BackToLogin()
    {
        // Phase 0 moves the flow back to login. The wait of up to 15 s is for the login button,
        // which is enabled only once the remembered password has been read.
        m_window->hide();
        Nexus::GetProfile()->SetLoginPhase(0);
        m_login->ShowLogin();
        QTRY_VERIFY_WITH_TIMEOUT(Child<QPushButton>("btnLogin")->isEnabled(), 15000);
    }
    // A next start: a new login window, once it has read the password.
    static void ShowRestored(NewLoginWidget& next)
    {
        next.ShowLogin();
        QTRY_VERIFY_WITH_TIMEOUT(next.findChild<QPushButton*>("btnLogin")->isEnabled(), 15000);
    }

private slots:
    void initTestCase()
    {
        // Build returns null on failure; the service's error text says why.
        m_window = EntryScreens::Build(m_service);
        QVERIFY2(m_window, qPrintable(m_service.ErrorText()));
        m_login = m_window->GetLoginWidget();
        QCOMPARE(m_login->findChild<QComboBox*>("comboBox")->count(), 3);
    }
    void cleanupTestCase() { delete m_window; }
    void init()
    {
        // Reset empties the recorded requests and rules, so the counts and indices below start at
        // zero.
        m_service.Reset();
        UserSettings::Remove(UserSettings::UserPwd);
        UserSettings::Remove(UserSettings::UserName);
        Child<QCheckBox>("checkBox")->setChecked(true);
        m_login->SetRequestTimeOut(0);
        if (!m_login->isVisible())
            BackToLogin();
        QTRY_VERIFY_WITH_TIMEOUT(Child<QPushButton>("btnLogin")->isEnabled(), 15000);
    }

    void NewcomerLogsInAndReachesTheHomePage()
    {
        // A successful login emits the progress exactly once, with 2, and sets the login phase to
        // 2.
        QSignalSpy phases(m_window, &MainWindow::UpdateLoginProgress);
        Type("student1", "123456");
        ClickLogin();
        QCOMPARE(phases.count(), 1);
        QCOMPARE(phases.at(0).at(0).toInt(), 2);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_login->isVisible());
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 2);
        const RoomFields record = Nexus::GetDataManager()->GetRoomFields();
        // The demo school's student1 has user id 58 in school "1".
        QCOMPARE(record.m_dwUserId, 58);
        QCOMPARE(record.m_strSchoolId, QString("1"));
        QCOMPARE(Nexus::GetDataManager()->GetLoginName(), QString("student1"));
        BackToLogin();

        // On the wire: exactly the two parts, in order.
        const QJsonArray requests = m_service.Requests(kLogin);
        QCOMPARE(requests.size(), 1);
        const QJsonArray parts = requests.at(0)["parts"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0)["name"].toString(), QString("username"));
        QCOMPARE(parts.at(0)["text"].toString(), QString("student1"));
        QCOMPARE(parts.at(1)["name"].toString(), QString("password"));
        QCOMPARE(parts.at(1)["text"].toString(), QString("123456"));

        // Remembered, without a secret store in a file only its owner can
        // read.
        QCOMPARE(UserSettings::Text(UserSettings::UserName), QString("student1"));
        // The password is stored as Base64 of its clear text.
        QCOMPARE(QByteArray::fromBase64(UserSettings::Text(UserSettings::UserPwd).toLatin1()), QByteArray("123456"));
        const QString file = UserSettings::Open()->fileName();
        // 0x7077 takes the owner (0x7000), group (0x0070) and other (0x0007) bits and leaves out
        // the 0x0700 bits, which Qt fills for the current user. Only rw for the owner may remain
        // on the file, and only rwx for the owner on its folder.
        const QFile::Permissions modeBits(0x7077);
        QCOMPARE(QFileInfo(file).permissions() & modeBits, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions() & modeBits,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void RememberedCredentialsFollowTheBox()
    {
        // Blanks inside the password are not sent, but remembered.
        Type("teacher", "12 3456");
        ClickLogin();
        // The service received "123456"; the remembered text below keeps the blank.
        QCOMPARE(m_service.Requests(kLogin).at(0)["parts"].toArray().at(1)["text"].toString(), QString("123456"));
        BackToLogin();
        {
            // The next start.
            NewLoginWidget next;
            ShowRestored(next);
            QCOMPARE(next.findChild<QLineEdit*>("usrNameEdit")->text(), QString("teacher"));
            auto* password = next.findChild<QLineEdit*>("pwdEdit");
            QCOMPARE(password->text(), QString("12 3456"));
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            // With a remembered password the flag is 2; without one, as at the end of this test,
            // it is 1.
            QCOMPARE(next.GetPwdInfoInitFlag(), 2);
        }

        // Unchecked: this login removes the password remembered before.
        Child<QCheckBox>("checkBox")->setChecked(false);
        Type("teacher", "123456");
        ClickLogin();
        // The login still succeeds with the box unticked, and only the password is dropped; the
        // user name stays.
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 2);
        QVERIFY(!UserSettings::Contains(UserSettings::UserPwd));
        BackToLogin();
        NewLoginWidget next;
        ShowRestored(next);
        QCOMPARE(next.findChild<QLineEdit*>("usrNameEdit")->text(), QString("teacher"));
        QCOMPARE(next.findChild<QLineEdit*>("pwdEdit")->text(), QString());
        QCOMPARE(next.GetPwdInfoInitFlag(), 1);
    }

    void FailuresKeepTheWindowUsable_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("shown");
        const QJsonObject none;
        // A body rule replaces the service's reply with this content, so malformed or unusual
        // replies can be tested. An empty object adds no rule.
        auto body = [](const char* content) { return QJsonObject { { "action", "body" }, { "content", content } }; };
        QTest::newRow("wrong password") << "student1"
                                        << "654321" << none << "用户名或密码错误";
        QTest::newRow("unknown user") << "nobody"
                                      << "123456" << none << "用户名或密码错误";
        QTest::newRow("empty user") << ""
                                    << "123456" << none << "用户名为空";
        QTest::newRow("empty password") << "student1"
                                        << "" << none << "密码为空";
        // A user of only blanks gets the wrong-credentials text rather than the empty-user one.
        QTest::newRow("only blanks as user") << "   "
                                             << "123456" << none << "用户名或密码错误";
        // An empty expected text means no message and no error icon.
        QTest::newRow("not JSON") << "student1"
                                  << "123456" << body("<html>busy</html>") << "";
        QTest::newRow("JSON array") << "student1"
                                    << "123456" << body("[1,2]") << "";
        QTest::newRow("numeric code") << "student1"
                                      << "123456" << body(R"({"returncode":0,"message":"x"})") << "";
        QTest::newRow("success without user id")
            << "student1"
            << "123456" << body(R"({"returncode":"SUCCESS","data":{"userId":58}})") << "";
        QTest::newRow("code with a message")
            << "student1"
            << "123456" << body(R"({"returncode":"LOCKED","message":"账号已锁定"})") << "账号已锁定";
        QTest::newRow("message with markup")
            << "student1"
            << "123456" << body(R"({"returncode":"LOCKED","message":"<b>账号</b>已锁定"})") << "<b>账号</b>已锁定";
        // A 3000 ms delay against the 500 ms timeout set in the test makes the request time out.
        QTest::newRow("slow service") << "student1"
                                      << "123456" << QJsonObject { { "action", "delay" }, { "ms", 3000 } } << "";
    }
    void FailuresKeepTheWindowUsable()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, shown);
        if (!rule.isEmpty())
            QVERIFY(m_service.SetRule(kLogin, rule));
        m_login->SetRequestTimeOut(500);
        QSignalSpy phases(m_window, &MainWindow::UpdateLoginProgress);
        Type(user, password);
        ClickLogin();
        QCOMPARE(Error(), shown);
        QCOMPARE(Child<QPushButton>("btnErrorIcon")->isVisibleTo(m_login), !shown.isEmpty());
        // No row may advance the login or remember the user name.
        QCOMPARE(phases.count(), 0);
        QVERIFY(m_login->isVisible());
        QVERIFY(!UserSettings::Contains(UserSettings::UserName));
        // Usable again: the next click sends again.
        QCOMPARE(Child<QPushButton>("btnLogin")->text(), QString("登录"));
        // Reset removes the row's rule; one more login must then get through, which proves the
        // button was usable again.
        m_service.Reset();
        Type("student2", "123456");
        ClickLogin();
        QCOMPARE(phases.count(), 1);
        BackToLogin();
    }

    void ServiceDownShowsANetworkError()
    {
        Profile* profile = Nexus::GetProfile();
        const QString login = profile->GetUrl(ClassServerProperty::UserLogin);
        // A port nobody listens on: the service's own port after a stop
        // would race other tests, so take a fresh one and close it.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString dead = QString("http://127.0.0.1:%1/api/login").arg(closed.serverPort());
        closed.close();
        // Every error on a connection to a closed port shows as a network error.
        profile->SetUrl(ClassServerProperty::UserLogin, dead);
        Type("student1", "123456");
        ClickLogin();
        // The address is restored before any check, so a failing compare cannot leave the dead
        // address for later tests.
        profile->SetUrl(ClassServerProperty::UserLogin, login);
        QCOMPARE(Error(), QString("网络连接异常"));
        QCOMPARE(Child<QPushButton>("btnLogin")->text(), QString("登录"));
    }

    // A password typed before the user name is never shown in clear.
    void PasswordFirstStaysMasked()
    {
        Type("", "");
        QTest::keyClicks(Password(), "s");
        // The mode is checked after the first character and again after the rest: neither step may
        // show the text in clear.
        QCOMPARE(Password()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(Password(), "ecret1");
        QCOMPARE(Password()->echoMode(), QLineEdit::Password);
        QCOMPARE(m_login->GetPwdInfoInitFlag(), 2);
        // The eye button is already shown, though the text stays masked until OnShowPwd.
        QVERIFY(Child<QPushButton>("btnPwdSeeNot")->isVisibleTo(m_login));
        // Only the eye shows it, and hides it again.
        m_login->OnShowPwd();
        QCOMPARE(Password()->echoMode(), QLineEdit::Normal);
        m_login->OnShowPwd();
        QCOMPARE(Password()->echoMode(), QLineEdit::Password);
        // Return with a password but no user name does nothing.
        QTest::keyClick(Password(), Qt::Key_Return);
        // Return from the password field sends nothing while the user name is empty; the button's
        // click shows why.
        QCOMPARE(m_service.RequestCount(kLogin), 0);
        ClickLogin();
        QCOMPARE(Error(), QString("用户名为空"));
    }

    void NodeChoiceUsesThatNodesOwnServer()
    {
        Profile* profile = Nexus::GetProfile();
        const QString classroom = Profile::ClassroomHost(profile->GetTestServerFlag() != 0);
        const QString socket = "wss://" + classroom + "/ws";
        const QString join = "https://" + classroom + "/join";
        const QString key = "https://" + classroom + "/key";
        // Configured addresses on the classroom host; a node's server replaces only the host and
        // port and keeps each scheme and path.
        profile->SetUrls(
            { { ClassServerProperty::AppServerConfigured, socket }, { ClassServerProperty::RegServerConfigured, join },
                { ClassServerProperty::AgoraDynamicKeyConfigured, key } });
        profile->SetNodeList("tel||uni");
        // The first node lists two servers: the second node's must still be
        // its own.
        profile->SetNodeServers({ { "tel", "10.0.0.1:443|10.0.0.2:443" }, { "uni", "10.0.0.3:443" } });
        // Rebuilds the combo box from the node list: index 0 keeps the configured servers, and 1
        // and 2 are the nodes in order.
        m_login->OnDownloadCfgFinished();
        auto* combo = Child<QComboBox>("comboBox");
        QCOMPARE(combo->count(), 3);
        DataManager* data = Nexus::GetDataManager();

        // The room password and the RTC key stay encrypted on the way to a
        // node, as to a probed server.
        combo->setCurrentIndex(2);
        QCOMPARE(profile->GetUrl(ClassServerProperty::AppServer), QString("wss://10.0.0.3:443/ws"));
        QCOMPARE(profile->GetUrl(ClassServerProperty::RegServer), QString("https://10.0.0.3:443/join"));
        QCOMPARE(profile->GetUrl(ClassServerProperty::AgoraDynamicKey), QString("https://10.0.0.3:443/key"));
        QCOMPARE(profile->GetChosenServer(), QString("10.0.0.3:443"));
        QVERIFY(data->IsProbeDone());
        // A second node replaces the first; the plain opt-in of the server
        // choice governs the node too.
        UserSettings::SetValue(UserSettings::WssPlainRewrite, "1");
        combo->setCurrentIndex(1);
        UserSettings::SetValue(UserSettings::WssPlainRewrite, "0");
        QCOMPARE(profile->GetUrl(ClassServerProperty::AppServer), QString("ws://10.0.0.1:443/ws"));
        QCOMPARE(profile->GetUrl(ClassServerProperty::RegServer), QString("http://10.0.0.1:443/join"));
        QCOMPARE(profile->GetUrl(ClassServerProperty::AgoraDynamicKey), QString("http://10.0.0.1:443/key"));
        // Showing the window again keeps the entries and the choice.
        m_login->ShowLogin();
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentIndex(), 1);
        combo->setCurrentIndex(0);
        QCOMPARE(profile->GetUrl(ClassServerProperty::AppServer), socket);
        QCOMPARE(profile->GetUrl(ClassServerProperty::RegServer), join);
        // Back on index 0 the configured addresses return and the probe state is cleared.
        QVERIFY(!data->IsProbeDone());
    }

    void LinksOpenTheSitesPages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("help") << "btnHelp"
                              << "/help/meeting/help.html";
        QTest::newRow("forgotten password") << "btnPwdForget"
                                            << "/password/forget";
        // The referrer is the service's base with a trailing "/", percent-encoded.
        QTest::newRow("register") << "btnRegister"
                                  << "/register/fp?referrer="
                + QString::fromLatin1(QUrl::toPercentEncoding(m_service.HttpBase() + "/"));
    }
    void LinksOpenTheSitesPages()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        QList<QUrl> opened;
        // The opener records each page and reports success, so nothing leaves the test.
        Shell::SetUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        QTest::mouseClick(Child<QPushButton>(qPrintable(button)), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).toString(QUrl::FullyEncoded), m_service.HttpBase() + page);
        // No browser at all: the address shows, to be copied.
        Shell::SetUrlOpener([](const QUrl&) { return false; });
        QTest::mouseClick(Child<QPushButton>(qPrintable(button)), Qt::LeftButton);
        // The dialog may appear only after the click returns, hence QTRY_.
        QTRY_VERIFY(WebLink::AddressDialog() && WebLink::AddressDialog()->isVisible());
        QCOMPARE(WebLink::AddressDialog()->findChild<QLineEdit*>("address")->text(), m_service.HttpBase() + page);
        // Closed so the next row finds no dialog left over.
        WebLink::AddressDialog()->close();
    }

    void Screenshots_data() { EntryScreens::ScaleRows(); }
    void Screenshots()
    {
        QFETCH(double, factor);
        QFETCH(QString, folder);
        Nexus::GetProfile()->SetScale(factor, folder);
        m_login->ShowLogin();
        // A password this short gets an error shown, which the first screenshot captures.
        Type("student1", "12");
        ClickLogin();
        for (const char* picture : { "background", "error_icon", "pwd_disable_see", "pwd_able_see" })
            QVERIFY(!QPixmap(QString(":resource/login/%1/%2.png").arg(folder, picture)).isNull());
        QVERIFY(!EntryScreens::SaveScaled(m_login, "login-error", factor, folder).isEmpty());
        Type("", "");
        // An empty message clears the error for the empty-window screenshot.
        m_login->OnLoginFailMsg(QString());
        QVERIFY(!EntryScreens::SaveScaled(m_login, "login-empty", factor, folder).isEmpty());
        Nexus::GetProfile()->SetScale(1.0, "x1");
    }
};

PLOVIX_TEST(TestLoginWindow)
#include "tst_LoginWindow.moc"
