#include "EntryScreens.h"
#include "LogCapture.h"
#include "PrivateKeyring.h"
#include "TestRegistry.h"

#include "app/RememberedPassword.h"
#include "app/UserSettings.h"
#include "entry/NewLoginWidget.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const char kLogin[] = "/api/login";
const char kNoStore[] = "the desktop offers no secret store";
// The demo school's password, with blanks the login does not send.
const char kTyped[] = "12 34 56";
const char kOld[] = "old pw 123";

QString InFile()
{
    return QString::fromLocal8Bit(QByteArray::fromBase64(UserSettings::Text(UserSettings::UserPwd).toLocal8Bit()));
}

// A settings file as the client wrote it before it used the secret store.
void PutInFile(const QString& user, const QString& password)
{
    UserSettings::SetValue(UserSettings::UserName, user);
    UserSettings::SetValue(UserSettings::UserPwd, QString::fromLatin1(password.toLocal8Bit().toBase64()));
}

bool OwnerOnly()
{
    const QFile::Permissions modeBits(0x7077);
    return (QFileInfo(UserSettings::Open()->fileName()).permissions() & modeBits)
        == (QFile::ReadOwner | QFile::WriteOwner);
}

bool Ready(const NewLoginWidget& login)
{
    return login.findChild<QPushButton*>("btnLogin")->isEnabled();
}

// What the client does once the login window is there, and the calls on
// the store made before it are carried out (they are, in order).
void WaitForTheStore()
{
    bool answered = false;
    QObject receiver;
    RememberedPassword::Fetch(QStringLiteral("nobody"), &receiver, [&answered](const QString&) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
}

} // namespace

// The login's remembered password as a user meets it in the login window,
// against the local service's demo school; the desktop's secret store is
// whatever the test's process runs beside.
class RememberedLogin : public QObject
{
    Q_OBJECT

protected:
    ServiceFixture m_service;
    MainWindow* m_window = nullptr;
    NewLoginWidget* m_login = nullptr;
    // Made once QtTest's own log is in place, from the first window on.
    std::unique_ptr<LogCapture> m_log;

    template <typename T> T* Child(const char* name) const { return m_login->findChild<T*>(QLatin1String(name)); }

    void BuildWindow()
    {
        m_log = std::make_unique<LogCapture>();
        m_window = EntryScreens::Build(m_service);
        QVERIFY2(m_window, qPrintable(m_service.ErrorText()));
        m_login = m_window->GetLoginWidget();
        m_login->ShowLogin();
        QTRY_VERIFY_WITH_TIMEOUT(Ready(*m_login), 15000);
    }

    // A login in the window as a user makes it; the window is back once
    // what the login remembered is in place.
    void LogIn(const QString& user, const QString& password, bool remember)
    {
        Child<QCheckBox>("checkBox")->setChecked(remember);
        Child<QLineEdit>("usrNameEdit")->clear();
        Child<QLineEdit>("pwdEdit")->clear();
        QTest::keyClicks(Child<QLineEdit>("usrNameEdit"), user);
        QTest::keyClicks(Child<QLineEdit>("pwdEdit"), password);
        QTest::mouseClick(Child<QPushButton>("btnLogin"), Qt::LeftButton);
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 2);
        m_window->hide();
        Nexus::GetProfile()->SetLoginPhase(0);
        m_login->ShowLogin();
        WaitForTheStore();
    }

    // The password a next start of the client fills in: "" for none.
    static QString NextStart()
    {
        NewLoginWidget next;
        next.ShowLogin();
        if (!QTest::qWaitFor([&next] { return Ready(next); }, 15000))
            return QStringLiteral("(never read)");
        const QString shown = next.findChild<QLineEdit*>("pwdEdit")->text();
        if (next.GetPwdInfoInitFlag() != (shown.isEmpty() ? 1 : 2))
            return QStringLiteral("(flag %1)").arg(next.GetPwdInfoInitFlag());
        return shown;
    }

    void CleanSlate()
    {
        m_service.Reset();
        RememberedPassword::Forget(UserSettings::Text(UserSettings::UserName));
        UserSettings::Remove(UserSettings::UserName);
        WaitForTheStore();
    }

    void CheckNoPasswordLogged()
    {
        for (const QString& line : m_log->Lines()) {
            for (const char* password : { kTyped, kOld })
                QVERIFY2(!line.contains(QLatin1String(password)), qPrintable(line));
        }
    }
};

// A GNOME keyring on the test's own session bus.
class TestPasswordInSecretStore : public RememberedLogin
{
    Q_OBJECT

    PrivateKeyring m_keyring;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_keyring.Start(), qPrintable(m_keyring.ErrorText()));
        BuildWindow();
    }
    void cleanupTestCase() { delete m_window; }
    void init() { CleanSlate(); }
    void cleanup()
    {
        CheckNoPasswordLogged();
        QCOMPARE(m_log->Count(kNoStore), 0);
    }

    void KeptInTheStoreAndFilledInNextTime()
    {
        LogIn("teacher", kTyped, true);
        QCOMPARE(UserSettings::Text(UserSettings::UserName), QString("teacher"));
        QVERIFY(!UserSettings::Contains(UserSettings::UserPwd));
        QCOMPARE(m_keyring.Lookup("teacher"), QString(kTyped));
        QCOMPARE(NextStart(), QString(kTyped));
    }

    void AFilePasswordMovesIntoTheStore()
    {
        PutInFile("student1", kOld);
        QCOMPARE(NextStart(), QString(kOld));
        QVERIFY(!UserSettings::Contains(UserSettings::UserPwd));
        QCOMPARE(m_keyring.Lookup("student1"), QString(kOld));
        // And it is the store's from then on.
        QCOMPARE(NextStart(), QString(kOld));

        // One written to the file while the store was away is newer than
        // the store's.
        PutInFile("student1", kTyped);
        QCOMPARE(NextStart(), QString(kTyped));
        QVERIFY(!UserSettings::Contains(UserSettings::UserPwd));
        QCOMPARE(m_keyring.Lookup("student1"), QString(kTyped));
    }

    void AnotherLoginOrTheBoxLetsItGo()
    {
        LogIn("student1", kTyped, true);
        LogIn("teacher", kTyped, true);
        QVERIFY(m_keyring.Lookup("student1").isNull());
        QCOMPARE(m_keyring.Lookup("teacher"), QString(kTyped));
        LogIn("teacher", kTyped, false);
        QVERIFY(m_keyring.Lookup("teacher").isNull());
        QVERIFY(!UserSettings::Contains(UserSettings::UserPwd));
        QCOMPARE(NextStart(), QString());
    }

    void TheLoginWaitsForThePassword()
    {
        LogIn("teacher", kTyped, true);
        m_service.Reset();
        NewLoginWidget next;
        next.ShowLogin();
        // Asked at once, before the store could answer: nothing is sent,
        // no empty password and no complaint about one.
        QVERIFY(!Ready(next));
        next.OnUsrLogin();
        QCOMPARE(m_service.Requests(kLogin).size(), 0);
        QCOMPARE(TestSupport::ShownText(next.findChild<QLabel*>("labelErrorMsg")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(Ready(next), 15000);
        // Filled in, the button shows the login can go.
        QVERIFY(
            next.findChild<QPushButton*>("btnLogin")->styleSheet().startsWith("QPushButton{background-color: #f74945"));
        next.OnUsrLogin();
        const QJsonArray requests = m_service.Requests(kLogin);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0)["parts"].toArray().at(1)["text"].toString(), QString("123456"));

        // A password typed while the store is asked is the one kept.
        NewLoginWidget typing;
        typing.ShowLogin();
        QTest::keyClicks(typing.findChild<QLineEdit*>("pwdEdit"), "654321");
        QVERIFY(Ready(typing));
        WaitForTheStore();
        QCOMPARE(typing.findChild<QLineEdit*>("pwdEdit")->text(), QString("654321"));
    }
};

// Where the desktop offers no store: the settings file keeps the password as
// before, and the log says so once.
class RememberedWithoutStore : public RememberedLogin
{
    Q_OBJECT

private slots:
    void initTestCase() { BuildWindow(); }
    void cleanupTestCase() { delete m_window; }
    void init() { CleanSlate(); }

    void TheFileKeepsIt()
    {
        PutInFile("student1", kOld);
        QCOMPARE(NextStart(), QString(kOld));
        QCOMPARE(InFile(), QString(kOld));

        LogIn("teacher", kTyped, true);
        QCOMPARE(m_service.Requests(kLogin).last()["parts"].toArray().at(1)["text"].toString(), QString("123456"));
        QCOMPARE(UserSettings::Text(UserSettings::UserName), QString("teacher"));
        QCOMPARE(InFile(), QString(kTyped));
        QVERIFY(OwnerOnly());
        QCOMPARE(NextStart(), QString(kTyped));

        LogIn("teacher", kTyped, false);
        QVERIFY(!UserSettings::Contains(UserSettings::UserPwd));
        QCOMPARE(NextStart(), QString());
        QCOMPARE(m_log->Count(kNoStore), 1);
        CheckNoPasswordLogged();
    }
};

// No session bus at all.
class TestPasswordWithoutSessionBus : public RememberedWithoutStore
{
    Q_OBJECT
};

// A session bus on which no secret store answers.
class TestPasswordBesideNoKeyring : public RememberedWithoutStore
{
    Q_OBJECT
};

PLOVIX_TEST(TestPasswordInSecretStore)
PLOVIX_TEST(TestPasswordWithoutSessionBus)
PLOVIX_TEST(TestPasswordBesideNoKeyring)
#include "tst_RememberedPassword.moc"
