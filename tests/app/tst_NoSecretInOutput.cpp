// One lesson by the program's own road, with the debug log on and without
// it: start-up, login with a password, the classroom password, the room
// with its media server and relays. Afterwards no file the client wrote
// under its home and nothing it printed holds a password, the channel key
// or a relay's user name or password.
#include "SchoolFixture.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "app/AppPaths.h"
#include "app/ClientApp.h"
#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/UserSettings.h"
#include "entry/NewLoginWidget.h"
#include "entry/RoomEntryWidget.h"
#include "session/DataManager.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char kPassword[] = "Pw-7e1c4d92";
const char kRoomPassword[] = "Rm-5a90c3";

// Standard output and error go into path until Restore.
struct OutputCapture {
    const int out = ::dup(STDOUT_FILENO);
    const int err = ::dup(STDERR_FILENO);
    explicit OutputCapture(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~OutputCapture()
    {
        std::fflush(nullptr);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
    }
};

// The forms a secret takes in text besides its own: in JSON, with or
// without `/` escaped, and in Base64 of either alphabet, whichever of the
// three places in a group of three bytes it starts at within a longer text
// (the characters that hold its bits alone). Its percent-encoded forms
// are found by reading each line decoded too.
QList<QByteArray> Forms(const QByteArray& secret)
{
    QList<QByteArray> forms { secret };
    const auto add = [&forms](const QByteArray& form) {
        if (!form.isEmpty() && !forms.contains(form))
            forms << form;
    };
    for (const bool slash : { false, true }) {
        QByteArray json;
        for (const char c : secret) {
            if (c == '"' || c == '\\' || (slash && c == '/'))
                json += '\\';
            json += c;
        }
        add(json);
    }
    for (const auto alphabet : { QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding }) {
        for (int shift = 0; shift < 3; ++shift) {
            const QByteArray encoded = (QByteArray(shift, '\0') + secret).toBase64(alphabet);
            const int from = (8 * shift + 5) / 6;
            const int to = 8 * (shift + secret.size()) / 6;
            add(encoded.mid(from, to - from));
        }
    }
    return forms;
}

// "file: line" for every line of the files below folder that holds one of
// the secrets, in any of its forms: as it is, percent-encoded (as in a
// relay's URI, whatever characters the encoder chose and in either case),
// JSON-escaped or in Base64.
QStringList Holding(const QString& folder, const QMap<QString, QByteArray>& secrets)
{
    QMap<QString, QList<QByteArray>> forms;
    for (auto secret = secrets.begin(); secret != secrets.end(); ++secret)
        forms.insert(secret.key(), Forms(secret.value()));
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        for (const QByteArray& line : TestSupport::ReadFile(path).split('\n')) {
            const QByteArray decoded = QByteArray::fromPercentEncoding(line);
            for (auto secret = forms.begin(); secret != forms.end(); ++secret) {
                const bool holds = std::any_of(secret->cbegin(), secret->cend(),
                    [&](const QByteArray& form) { return line.contains(form) || decoded.contains(form); });
                if (holds)
                    found << QStringLiteral("%1 in %2: %3").arg(secret.key(), path, QString::fromUtf8(line.left(300)));
            }
        }
    }
    return found;
}

// Without the debug log the program prints its messages as Qt does, on
// standard error: every one of them, which the test's own log would cut
// short.
void PrintAll(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

bool InMediaNamespace()
{
    return !qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR");
}

} // namespace

// The lesson, with the debug log on or off.
class LessonWithSecrets : public QObject
{
    Q_OBJECT

public:
    explicit LessonWithSecrets(bool debugLog)
        : m_debugLog(debugLog)
    { }

private slots:
    void initTestCase()
    {
        if (!InMediaNamespace())
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        QVERIFY2(Prepare(), qPrintable(m_service.ErrorText()));
    }
    void cleanupTestCase() { m_service.Stop(); }

    void ALessonLeavesNoSecretBehind() { Run(m_debugLog); }

private:
    bool Prepare()
    {
        if (!m_service.Start(true, { "--media-server", "--relay" }))
            return false;
        QJsonObject school = SchoolFixture::Demo();
        const auto change = [&school](const char* list, int at, const char* key, const char* value) {
            QJsonArray items = school[list].toArray();
            QJsonObject item = items.at(at).toObject();
            item[key] = value;
            items.replace(at, item);
            school[list] = items;
        };
        change("users", 1, "password", kPassword); // student1's
        change("sessions", 0, "roomPwd", kRoomPassword); // of the lesson under way
        if (!m_service.LoadSchool(school))
            return false;
        qputenv("PLOVIX_CONFIG_HOST", m_service.HttpsUrl("/").toString(QUrl::StripTrailingSlash).toUtf8());
        qputenv("PLOVIX_EXTRA_CA_FILE", m_service.CaPath().toUtf8());
        qputenv("PLOVIX_CLASSROOM_HOST", QByteArray("127.0.0.1:") + QByteArray::number(m_service.HttpsPort()));
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        return true;
    }
    void Run(bool debugLog)
    {
        UserSettings::SetValue(UserSettings::EnableDebug, debugLog ? "1" : "0");
        const QString printed = m_outside.filePath("printed.txt");
        const QString log = AppPaths::LogFolder() + QStringLiteral("/PlovixDebug.log");
        // What the program wrote so far, where it writes.
        const auto written = [&] { return TestSupport::ReadFile(debugLog ? log : printed); };
        QMap<QString, QByteArray> secrets { { "password", kPassword }, { "classroom password", kRoomPassword } };
        // A check that fails while the output is taken writes there.
        auto tell = qScopeGuard([&printed] {
            if (QTest::currentTestFailed())
                std::fputs(TestSupport::ReadFile(printed).right(8000).constData(), stdout);
        });
        {
            OutputCapture capture(printed);
            const QtMessageHandler before = debugLog ? nullptr : qInstallMessageHandler(PrintAll);
            const auto restore = qScopeGuard([before, debugLog] {
                if (!debugLog)
                    qInstallMessageHandler(before);
            });
            ClientApp client;
            client.Start(QStringLiteral("1.0"));
            MainWindow* window = client.GetMainWindow();
            NewLoginWidget* login = window->GetLoginWidget();
            // Shown, with the server properties read.
            QTRY_VERIFY_WITH_TIMEOUT(
                login->isVisible() && !Nexus::GetProfile()->GetUrl(ClassServerProperty::UserLogin).isEmpty(), 20000);
            QTest::keyClicks(login->findChild<QLineEdit*>("usrNameEdit"), "student1");
            QTest::keyClicks(login->findChild<QLineEdit*>("pwdEdit"), kPassword);
            QTest::mouseClick(login->findChild<QPushButton*>("btnLogin"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && !login->isVisible(), 20000);

            RoomEntryWidget* entry = window->GetRoomEntryWidget();
            entry->ShowRoomEntry();
            QTest::keyClicks(entry->findChild<QLineEdit*>("roomPwdEdit"), kRoomPassword);
            QTest::keyClick(entry->findChild<QLineEdit*>("roomPwdEdit"), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(written().contains("onJoinChannelSuccess"), 30000);
            const RoomFields room = Nexus::GetDataManager()->GetRoomFields();
            const QJsonObject relay = room.m_relays.at(0).toObject();
            secrets.insert("channel key", room.m_strChannelKey.toUtf8());
            secrets.insert("relay user", relay["username"].toString().toUtf8());
            secrets.insert("relay password", relay["credential"].toString().toUtf8());
            // The lesson's first link report.
            QTRY_VERIFY_WITH_TIMEOUT(written().contains("into onLastmileQuality"), 20000);
            emit window->Exit();
            QTRY_COMPARE_WITH_TIMEOUT(Nexus::GetProfile()->GetLoginPhase(), 128, 10000);
            client.Stop();
        }
        QVERIFY(!secrets.values().contains(QByteArray()));
        const QStringList printedSecrets = Holding(m_outside.path(), secrets);
        QVERIFY2(printedSecrets.isEmpty(), qPrintable(printedSecrets.join('\n')));
        // The remembered passwords are kept in the settings that only their
        // owner reads: the classroom password as typed, the login password
        // in Base64.
        const QString settings = QDir::homePath() + QStringLiteral("/config/Dravona/plovix.conf");
        const QStringList found = Holding(QDir::homePath(), secrets);
        const QStringList remembered {
            QStringLiteral("classroom password in %1: RoomPwd=%2").arg(settings, kRoomPassword),
            QStringLiteral("password in %1: UserPwd=\"%2\"").arg(settings, QByteArray(kPassword).toBase64()),
        };
        QVERIFY2(found == remembered, qPrintable(found.join('\n')));
        if (!debugLog)
            return;
        for (const char* name : { "PlovixDebug.log", "AgoraSDK.log" })
            QCOMPARE(QFile::permissions(AppPaths::LogFolder() + '/' + name),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    const bool m_debugLog;
    ServiceFixture m_service;
    QTemporaryDir m_outside;
};

class TestNoSecretInOutput : public LessonWithSecrets
{
    Q_OBJECT

public:
    TestNoSecretInOutput()
        : LessonWithSecrets(true)
    { }
};

// The same lesson printing its messages instead, in a process of its own:
// a client is started once in a process.
class TestNoSecretPrinted : public LessonWithSecrets
{
    Q_OBJECT

public:
    TestNoSecretPrinted()
        : LessonWithSecrets(false)
    { }
};

PLOVIX_TEST(TestNoSecretInOutput)
PLOVIX_TEST(TestNoSecretPrinted)
#include "tst_NoSecretInOutput.moc"
