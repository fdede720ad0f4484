// The engine's own log ("enableDebug"): secrets hidden, the owner's only, in
// the data folder, one run's lines.
#include "TestRegistry.h"
#include "TestSupport.h"

#include "RtcEngineControl.h"
#include "app/AppPaths.h"
#include "platform/rtc/EngineLog.h"
#include "rtc/CAgoraObject.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace control = RtcEngineControl;

namespace {

int Mode(const QString& path)
{
    // Zero-initialised so that a failed stat leaves no stale bits; that case returns -1 anyway.
    struct stat info {
    };
    // Masks off the file-type bits and keeps only the permission, set-id and sticky bits, so a
    // regular file with owner read and write gives 0600 rather than 0100600, and a path that
    // cannot be stat'ed gives -1.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestEngineLog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test starts from a fresh engine control state with a join delay of 10, so
        // JoinChannel completes soon enough for the QTRY checks below to see its log line.
        control::Reset();
        control::SetJoinDelay(10);
    }
    // Releasing the engine after every test makes the next GetAgoraObject build a new one, so no
    // log path or channel carries over between tests.
    void cleanup() { CAgoraObject::ReleaseEngine(); }

    // Each row pairs a raw log line with the form Hidden must produce. Secrets appear as key=value
    // pairs, as everything after a setter whose name holds a secret word, inside parsed JSON,
    // inside JSON that does not parse, and as a URL query value. The last row must pass through
    // unchanged.
    void SecretValuesAreHidden_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("channel key") << "joinChannel key=K-1 channel=R100 info= uid=57"
                                     << "joinChannel key=*** channel=R100 info= uid=57";
        QTest::newRow("setter named a secret") << "setString rtc.channel_token abc def"
                                               << "setString rtc.channel_token ***";
        // The expected JSON puts "Token" before "a" because the argument is parsed and written out
        // again with sorted keys, and uppercase letters sort before lowercase.
        QTest::newRow("JSON argument") << "setObject che.x {\"a\":1,\"Token\":\"t-1\"}"
                                       << "setObject che.x {\"Token\":\"***\",\"a\":1}";
        QTest::newRow("JSON that does not parse") << "setParameters {\"password\":\"p-1\",\"b\":"
                                                  << "setParameters {\"password\":\"***\",\"b\":";
        QTest::newRow("address with a key") << "initialize appId=ws://h:1/?appkey=s-1&x=2"
                                            << "initialize appId=ws://h:1/?appkey=***&x=2";
        QTest::newRow("nothing secret") << "setVideoProfile 40 swap=false"
                                        << "setVideoProfile 40 swap=false";
    }
    void SecretValuesAreHidden()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(rtcengine::Hidden(line), shown);
    }

    void TheLogLivesInTheDataFolderReadableByItsOwnerOnly()
    {
        CAgoraObject* agora = CAgoraObject::GetAgoraObject(QStringLiteral("app-1"));
        // An empty path selects the default file, AgoraSDK.log in AppPaths::LogFolder().
        QVERIFY(agora->SetLogFilePath(QString()));
        QVERIFY(agora->JoinChannel(QStringLiteral("room-9"), 57, QStringLiteral("CHANNEL-KEY-SECRET")));
        const QString path = AppPaths::LogFolder() + QStringLiteral("/AgoraSDK.log");
        // QTRY is needed because the join line is written only once the delayed join runs.
        QTRY_VERIFY(TestSupport::ReadFile(path).contains("joinChannel key=*** channel=room-9"));
        QVERIFY(!TestSupport::ReadFile(path).contains("CHANNEL-KEY-SECRET"));
        QCOMPARE(Mode(path), 0600);
        // The log must not fall back to the application's own folder.
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/AgoraSDK.log")));
    }

    void AnEarlierRunsLogIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("engine.log"));
        QVERIFY(TestSupport::WriteFile(path, "earlier run joinChannel key=OLD-SECRET\n"));
        // These flags give mode 0604. The 0600 check after SetLogFilePath therefore shows that the
        // file's permissions are tightened as well as its content replaced.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        CAgoraObject* agora = CAgoraObject::GetAgoraObject(QStringLiteral("app-1"));
        QVERIFY(agora->SetLogFilePath(path));
        QVERIFY(!TestSupport::ReadFile(path).contains("earlier run"));
        QCOMPARE(Mode(path), 0600);
        QVERIFY(agora->JoinChannel(QStringLiteral("room-9"), 57, QStringLiteral("K")));
        QTRY_VERIFY(TestSupport::ReadFile(path).contains("joinChannel key=***"));
        // The same run naming the file again keeps what it wrote.
        CAgoraObject::ReleaseEngine();
        agora = CAgoraObject::GetAgoraObject(QStringLiteral("app-1"));
        QVERIFY(agora->SetLogFilePath(path));
        QVERIFY(TestSupport::ReadFile(path).contains("joinChannel key=***"));
    }
};

PLOVIX_TEST(TestEngineLog)
#include "tst_EngineLog.moc"
