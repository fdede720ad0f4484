// The link quality the engine reports, measured on the real connections of
// a lesson through the local service's media server: clean, and with the
// media's packets delayed and dropped on the way. Runs in a network
// namespace of its own (tools/netns.sh --fresh), whose loopback it shapes.
#include "LocalPeer.h"
#include "LogCapture.h"
#include "RemotePeer.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"

#include "rtc/CAGEngineEventHandler.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <utility>

namespace {

constexpr unsigned kTeacher = 57;
constexpr unsigned kStudent = 58;

// The link-quality alarm's log lines, from whichever thread writes them.
QMutex g_alarmLock;
QStringList g_alarms;
QtMessageHandler g_previous = nullptr;

void CatchAlarms(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("make alarm at there"))) {
        QMutexLocker lock(&g_alarmLock);
        g_alarms << message;
    }
    g_previous(type, context, message);
}

QStringList Alarms()
{
    QMutexLocker lock(&g_alarmLock);
    return g_alarms;
}

bool Tc(const QString& arguments)
{
    return QProcess::execute(QStringLiteral("/usr/sbin/tc"), arguments.split(QLatin1Char(' '))) == 0;
}

// Delays and drops the UDP packets (the media; the control channel is TCP)
// on the loopback: with netem where the kernel has it, else through a
// narrow, short queue that delays and overflows.
QString ShapeMedia()
{
    if (!Tc("qdisc add dev lo root handle 1: htb default 10")
        || !Tc("class add dev lo parent 1: classid 1:10 htb rate 10gbit")
        || !Tc("filter add dev lo parent 1: protocol ip u32 match ip protocol 17 0xff flowid 1:20"))
        return QStringLiteral("no htb and u32 on this kernel");
    if (Tc("class add dev lo parent 1: classid 1:20 htb rate 10gbit")
        && Tc("qdisc add dev lo parent 1:20 netem loss 10% delay 200ms"))
        return QString();
    if (Tc("class change dev lo parent 1: classid 1:20 htb rate 400kbit ceil 400kbit")
        && Tc("qdisc add dev lo parent 1:20 pfifo limit 30"))
        return QString();
    return QStringLiteral("neither netem nor a narrow htb class on this kernel");
}

} // namespace

class TestLinkQuality : public QObject
{
    Q_OBJECT

private:
    ServiceFixture m_service;
    bool m_shaped = false;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_OWN_NETNS") || qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs a network namespace of its own: run through tools/netns.sh --fresh");
        if (!QFile::exists(QStringLiteral("/usr/sbin/tc")))
            QSKIP("no tc to shape the traffic with");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        QVERIFY2(m_service.Start(false, { QStringLiteral("--media-server") }), qPrintable(m_service.ErrorText()));
        if (m_service.MediaUrl().isEmpty())
            QSKIP("no media server on this machine");
        g_previous = qInstallMessageHandler(CatchAlarms);
    }

    void cleanup()
    {
        if (std::exchange(m_shaped, false))
            Tc("qdisc del dev lo root");
    }

    void cleanupTestCase()
    {
        if (g_previous)
            qInstallMessageHandler(g_previous);
        m_service.Stop();
    }

    void aCleanLinkIsExcellentAndABadOneRaisesTheAlarm()
    {
        CAGEngineEventHandler* alarm = CAGEngineEventHandler::Instance();
        alarm->ResetQualityRing();
        // The engine's reports go to the alarm as the client's handler
        // takes them, on the engine's thread.
        LocalPeer local(QStringLiteral("R100"), kTeacher, [alarm](const QJsonObject& event) {
            if (event.value("event") == QLatin1String("onNetworkQuality"))
                alarm->onNetworkQuality(
                    rtc::uid_t(event.value("uid").toInt()), event.value("tx").toInt(), event.value("rx").toInt());
        });
        RemotePeer remote(m_service, QStringLiteral("R100"), kStudent);
        QVERIFY2(local.Start(m_service, false), qPrintable(local.ErrorText()));
        QVERIFY2(remote.Start(), qPrintable(remote.ErrorText()));
        QVERIFY(!local.WaitFor("frame", kStudent).isEmpty());
        QVERIFY(!remote.WaitFor("frame", kTeacher).isEmpty());
        const auto own = [](const QJsonObject& e) { return !e.contains("uid"); };
        const auto student = [](const QJsonObject& e) { return e.value("uid").toInt() == int(kStudent); };

        // Clean: past the alarm's 20 s, the measured reports are excellent
        // (a machine busy with other tests may make one merely good), and
        // the alarm stays quiet.
        QTest::qWait(2500);
        local.ClearEvents();
        QTest::qWait(22000);
        const QList<QJsonObject> clean = local.Events("onNetworkQuality");
        int measured = 0;
        for (const QJsonObject& report : clean) {
            const int tx = report.value("tx").toInt();
            const int rx = report.value("rx").toInt();
            QVERIFY2(tx <= 2 && rx <= 2, qPrintable(QJsonDocument(report).toJson()));
            measured += own(report) && tx == 1 && rx == 1 ? 1 : 0;
        }
        QVERIFY(measured >= 6);
        QVERIFY2(Alarms().isEmpty(), qPrintable(Alarms().join('\n')));
        for (const QJsonObject& sound : local.Events("onAudioQuality"))
            QVERIFY(student(sound) && sound.value("quality").toInt() <= 2);
        const QList<QJsonObject> stats = local.Events("onRtcStats");
        QVERIFY(stats.size() >= 8);
        QCOMPARE(stats.last().value("users").toInt(), 2);
        QVERIFY(stats.last().value("txBytes").toInt() > stats.first().value("txBytes").toInt());
        QVERIFY(stats.last().value("rxBytes").toInt() > stats.first().value("rxBytes").toInt());

        // Shaped: the reports fall and the alarm goes off.
        m_shaped = true;
        const QString shaped = ShapeMedia();
        if (!shaped.isEmpty())
            QSKIP(qPrintable(shaped));
        local.ClearEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!Alarms().isEmpty(), 30000);
        qInfo() << "alarm:" << Alarms();
        const QJsonObject bad = local.WaitFor("onNetworkQuality", [&own](const QJsonObject& e) {
            return own(e) && e.value("tx").toInt() >= 3 && e.value("rx").toInt() >= 3;
        });
        qInfo() << "first bad report:" << bad;
        QVERIFY(!bad.isEmpty());
        const QJsonObject poorSound = local.WaitFor("onAudioQuality",
            [&student](const QJsonObject& e) { return student(e) && e.value("quality").toInt() >= 3; });
        QVERIFY(!poorSound.isEmpty());
    }

    void theLastOtherUserLeavingIsNoBrokenLink()
    {
        LocalPeer local(QStringLiteral("R101"), kTeacher);
        RemotePeer remote(m_service, QStringLiteral("R101"), kStudent);
        QVERIFY2(local.Start(m_service, false), qPrintable(local.ErrorText()));
        LogCapture log;
        QVERIFY2(remote.Start(), qPrintable(remote.ErrorText()));
        // Seen first: a student whose media is not up yet is nobody here,
        // and its going is no user's going (a busy machine may take seconds).
        QVERIFY(!local.WaitFor("frame", kStudent).isEmpty());
        // Until the server has reported on what the teacher sends, the way
        // up is taken to be as good as the way down, and with nobody left
        // to receive both are unknown: the sending is measured first.
        QTRY_VERIFY_WITH_TIMEOUT(log.Count(QStringLiteral("RTC engine: the video is sent at")) > 0, 20000);
        QVERIFY(!local
                     .WaitFor("onNetworkQuality",
                         [](const QJsonObject& e) { return e.value("tx").toInt() == 1 && e.value("rx").toInt() == 1; })
                     .isEmpty());
        remote.Stop();
        QVERIFY(!local.WaitFor("onUserOffline", kStudent).isEmpty());
        local.ClearEvents();
        QTest::qWait(7000);
        const QList<QJsonObject> reports = local.Events("onNetworkQuality");
        QVERIFY(reports.size() >= 3);
        // Nothing arrives any more, and nobody is there to send it: the
        // link is as good as before, and the one gone is not reported.
        for (const QJsonObject& report : reports)
            QVERIFY2(!report.contains("uid") && report.value("tx").toInt() == 1 && report.value("rx").toInt() == 1,
                qPrintable(QJsonDocument(report).toJson()));
    }
};

PLOVIX_TEST(TestLinkQuality)
#include "tst_LinkQuality.moc"
