// A lesson over the roads of real networks (tools/netroads.sh): a student
// behind a home router that masquerades, with every road open, over a
// narrow lossy uplink and over a downlink too narrow for pictures, then with a router that lets no UDP through (the
// school's relay over TCP carries the media) and one that lets only TCP 443
// through (the relay over TLS), also over a narrow uplink.
#include "LocalPeer.h"
#include "MediaGaps.h"
#include "MediaProbes.h"
#include "RemotePeer.h"
#include "RoadControl.h"
#include "ServiceFixture.h"
#include "SoundLag.h"
#include "TestRegistry.h"
#include "TunnelBacklog.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>

namespace {

constexpr unsigned kTeacher = 57;
constexpr unsigned kStudent = 58;
constexpr int kHeard = 20;
constexpr int kSteadyToneHz = 440;

} // namespace

using roads::Counted;
using roads::RouterRule;

class TestNetworkRoads : public QObject
{
    Q_OBJECT

private:
    ServiceFixture m_service;

    // The student behind the router, with the key road's relays or without.
    RemotePeer::Options BehindRouter(bool relays) const
    {
        RemotePeer::Options options;
        options.netns = qEnvironmentVariable("PLOVIX_CLIENT_NETNS");
        options.relays = relays;
        // Its steady tone is what the teacher listens for; the voice
        // processing would take it for noise.
        options.raw = true;
        return options;
    }

    // The student behind the router joins; both see and hear each other.
    void LessonCarries(const QString& room, bool relays)
    {
        LocalPeer teacher(room, kTeacher);
        RemotePeer student(m_service, room, kStudent, BehindRouter(relays));
        // The teacher's microphone is muted, so what the teacher hears is
        // the student's tone.
        QVERIFY2(teacher.Start(m_service, true), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!student.WaitFor("onJoinChannelSuccess").isEmpty());
        QVERIFY(!teacher.WaitFor("frame", kStudent).isEmpty());
        QVERIFY(!student.WaitFor("frame", kTeacher).isEmpty());
        const auto heard = [](const QJsonObject& e) { return e.value(QLatin1String("volume")).toInt() > kHeard; };
        QVERIFY(!teacher.WaitFor("onAudioVolumeIndication", heard).isEmpty());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_CLIENT_NETNS") || qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the namespaces of a router and a client: run through tools/netroads.sh");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        QVERIFY2(m_service.Start(false,
                     { QStringLiteral("--media-server"), QStringLiteral("--relay"), QStringLiteral("--media-host"),
                         qEnvironmentVariable("PLOVIX_MEDIA_ADDR") }),
            qPrintable(m_service.ErrorText()));
        if (m_service.MediaUrl().isEmpty())
            QSKIP("no media server on this machine");
    }

    // Each case starts from the router as it was made, whatever the case
    // before it left, and behind it the participants trust the relay's
    // certificate.
    void init()
    {
        roads::Reset();
        qputenv("PLOVIX_EXTRA_CA_FILE", m_service.CaPath().toUtf8());
    }

    void cleanupTestCase()
    {
        roads::Reset();
        m_service.Stop();
    }

    void aStudentBehindARouterSeesAndIsSeen()
    {
        QVERIFY(RouterRule(QStringLiteral("meta l4proto udp"), QStringLiteral("udp"), QString()));
        LessonCarries(QStringLiteral("R100"), false);
        // The media went through the router's translation, over UDP.
        QVERIFY(Counted(QStringLiteral("udp")) > 0);
    }

    void aNarrowLossyUplinkStillCarriesPictureAndSound()
    {
        // The student's uplink: 400 kbit/s through a short queue, and 5 %
        // of the media lost on top.
        const auto unshape = qScopeGuard([] { roads::Unshape(); });
        QVERIFY(roads::ShapeUplink(QStringLiteral("400kbit"), 5));

        LocalPeer teacher(QStringLiteral("R104"), kTeacher);
        RemotePeer student(m_service, QStringLiteral("R104"), kStudent, BehindRouter(false));
        QVERIFY2(teacher.Start(m_service, true), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!teacher.WaitFor("frame", kStudent).isEmpty());
        // A sender that kept its full rate would fill the queue and lose
        // most of its pictures, frozen for seconds; once it settled, the
        // picture moves at 10 frames a second at least (half of that on a
        // machine loaded by other tests; bench_links measures the rate) and
        // the sound is heard.
        QTest::qWait(15000);
        const qint64 before = teacher.Recorder().RenderedFrames(kStudent);
        teacher.ClearEvents();
        QTest::qWait(10000);
        const qint64 moved = teacher.Recorder().RenderedFrames(kStudent) - before;
        qInfo() << "frames in 10 s over the narrow uplink:" << moved;
        QVERIFY2(moved >= 50, qPrintable(QString::number(moved)));
        const auto heard = [](const QJsonObject& e) { return e.value(QLatin1String("volume")).toInt() > kHeard; };
        QVERIFY(!teacher.WaitFor("onAudioVolumeIndication", heard).isEmpty());
        QVERIFY(Counted(QStringLiteral("uplink loss")) > 0);
    }

    void aLostSoundPacketIsConcealedNotWaitedOut()
    {
        // A wide uplink that loses a tenth of the packets: each lost sound
        // packet is waited for within the sound's latency and then
        // concealed, on time for the speaker, instead of leaving it
        // silent while the jitter buffer waits.
        const auto unshape = qScopeGuard([] { roads::Unshape(); });
        QVERIFY(roads::ShapeUplink(QStringLiteral("20mbit"), 10));
        MediaGaps gaps;
        LocalPeer teacher(QStringLiteral("R107"), kTeacher);
        // A steady tone: a voice's pauses are not sent at all.
        RemotePeer::Options behind = BehindRouter(false);
        behind.toneHz = kSteadyToneHz;
        RemotePeer student(m_service, QStringLiteral("R107"), kStudent, behind);
        QVERIFY2(teacher.Start(m_service, true), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!teacher.WaitFor("frame", kStudent).isEmpty());
        QTest::qWait(3000);
        gaps.Take(kStudent);
        QTest::qWait(10000);
        const QJsonObject window = gaps.Take(kStudent);
        qInfo() << "the sound over a link losing 10 %:" << window;
        // Some 50 packets were lost; a busy machine may stall the speaker
        // once or twice.
        QVERIFY2(window.value("heardLong").toInt() <= 2, qPrintable(QJsonDocument(window).toJson()));
        QVERIFY(Counted(QStringLiteral("uplink loss")) > 0);
    }

    void aSlowHandshakeSendsNothingStale()
    {
        // The student's first tries at the connections' handshakes are
        // lost on the way up, and they come up seconds late. What was
        // encoded meanwhile is not sent in one burst once they are up:
        // seconds of sound and pictures at once would overfill the narrow
        // uplink's queue and lose what follows.
        const auto unshape = qScopeGuard([] { roads::Unshape(); });
        QVERIFY(roads::ShapeUplink(QStringLiteral("400kbit"), 0));
        QVERIFY(RouterRule(QStringLiteral("iifname \"plxlan0\" meta l4proto udp @th,64,8 22 quota 5000 bytes"),
            QStringLiteral("lost handshake"), QStringLiteral("drop"), QStringLiteral("uplink")));
        LocalPeer teacher(QStringLiteral("R109"), kTeacher);
        RemotePeer student(m_service, QStringLiteral("R109"), kStudent, BehindRouter(false));
        QVERIFY2(teacher.Start(m_service, true), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!teacher.WaitFor("frame", kStudent, 30000).isEmpty());
        // The sender starts below the link's rate, and rises only on the
        // server's reports: whatever the queue drops this soon is a burst.
        QTest::qWait(1000);
        const qint64 dropped = roads::UplinkDropped();
        qInfo() << "packets the uplink's queue dropped by the first second of pictures:" << dropped;
        QCOMPARE(dropped, 0);
        QVERIFY(Counted(QStringLiteral("lost handshake")) > 0);
    }

    void aLossyDownlinkAsksForKeyFramesAndTellsTheSoundsOwnLoss()
    {
        // The student's downlink loses a tenth of the pictures' packets
        // (only they fill packets this large): where a packet sent again
        // is lost too, the student's picture stands still until a key
        // frame. The student asks for one, and the media server passes the
        // request on to the teacher, who makes it. The sound, which loses
        // nothing, is told as whole, not with the pictures' loss.
        const auto unshape = qScopeGuard([] { roads::Unshape(); });
        QVERIFY(roads::ShapeUplink(QStringLiteral("20mbit"), 0));
        QVERIFY(RouterRule(
            QStringLiteral("oifname \"plxlan0\" meta l4proto udp meta length > 600 numgen random mod 100 < 10"),
            QStringLiteral("downlink loss"), QStringLiteral("drop"), QStringLiteral("uplink")));
        LocalPeer teacher(QStringLiteral("R108"), kTeacher);
        RemotePeer student(m_service, QStringLiteral("R108"), kStudent, BehindRouter(false));
        QVERIFY2(teacher.Start(m_service, false), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!student.WaitFor("frame", kTeacher).isEmpty());
        // The server's own requests for a new subscriber are behind us.
        QTest::qWait(2000);
        const int before = MediaProbes::KeyFramesAsked();
        student.ClearEvents();
        constexpr int kWindowS = 10;
        QTest::qWait(kWindowS * 1000);
        const int asked = MediaProbes::KeyFramesAsked() - before;
        qInfo() << "key frames asked for over a downlink losing 10 % of the pictures in" << kWindowS << "s:" << asked;
        QVERIFY(asked >= 1);
        QList<int> lost;
        for (const QJsonObject& sound : student.Events(QStringLiteral("onAudioQuality"))) {
            if (sound.value(QLatin1String("uid")).toInt() == int(kTeacher))
                lost << sound.value(QLatin1String("lost")).toInt();
        }
        std::sort(lost.begin(), lost.end());
        qInfo() << "the teacher's sound lost, in %:" << lost;
        QVERIFY(lost.size() >= 3);
        QVERIFY2(lost.at(lost.size() / 2) <= 1, qPrintable(QString::number(lost.at(lost.size() / 2))));
        QVERIFY(Counted(QStringLiteral("downlink loss")) > 0);
    }

    void aNarrowDownlinkKeepsTheSoundAndHoldsThePicturesBack()
    {
        // Only the pictures fill packets this large.
        QVERIFY(RouterRule(QStringLiteral("oifname \"plxlan0\" meta l4proto udp meta length > 600"),
            QStringLiteral("pictures down"), QString()));
        const auto unshape = qScopeGuard([] { roads::Unshape(); });
        // Too narrow for the generated camera's pictures with the sound
        // (some 350 kbit/s together), wide enough for the sound.
        QVERIFY(roads::ShapeDownlink(QStringLiteral("300kbit")));
        // The teacher on the school's side speaks a steady tone (a voice's
        // pauses are not sent at all, and would be counted as gaps) and
        // sends pictures at the full rate its own clean link allows.
        RemotePeer::Options school;
        school.raw = true;
        school.toneHz = kSteadyToneHz;
        RemotePeer teacher(m_service, QStringLiteral("R106"), kTeacher, school);
        RemotePeer student(m_service, QStringLiteral("R106"), kStudent, BehindRouter(false));
        QVERIFY2(teacher.Start(), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!student.WaitFor("frame", kTeacher, 30000).isEmpty());
        const auto gaps = [&student] {
            student.ClearEvents();
            student.Send(QStringLiteral("gaps %1").arg(kTeacher));
            return student.WaitFor("gaps");
        };
        const auto shown = [&student] {
            student.ClearEvents();
            student.Send(QStringLiteral("stats"));
            return student.WaitFor("stats").value("rendered").toObject().value(QString::number(kTeacher)).toInt();
        };

        // The server holds the pictures back: none of them crosses the
        // router for a while.
        bool held = false;
        for (int i = 0; i < 20 && !held; ++i) {
            const qint64 before = Counted(QStringLiteral("pictures down"));
            QTest::qWait(4000);
            held = Counted(QStringLiteral("pictures down")) - before <= 3;
        }
        QVERIFY(held);
        // Held back, the sound arrives whole (gaps of 200 ms at most; twice
        // that on a busy machine, which may stall the speaker once;
        // bench_links measures the gaps)
        // and the tile keeps the last picture: it is handed on again while
        // no new one comes. A probe (the pictures asked for again) costs
        // the sound while it lasts: a window with one is measured again.
        // Probes come every 8 s at first: short windows find the stretches
        // between them.
        bool measured = false;
        for (int i = 0; i < 25 && !measured; ++i) {
            gaps();
            const int shownBefore = shown();
            const qint64 before = Counted(QStringLiteral("pictures down"));
            QTest::qWait(3000);
            const QJsonObject window = gaps();
            const int handedOn = shown() - shownBefore;
            if (Counted(QStringLiteral("pictures down")) - before > 3)
                continue;
            measured = true;
            qInfo() << "while held back:" << window << "pictures handed on:" << handedOn;
            QVERIFY2(window.value("heardMs").toInt() <= 400 && window.value("heardLong").toInt() <= 1,
                qPrintable(QJsonDocument(window).toJson()));
            QVERIFY(handedOn > window.value("frames").toInt());
        }
        QVERIFY(measured);

        // The link widens: the pictures are asked for again, and move.
        roads::Unshape();
        // (Two windows in a row: a probe held back again brings a few.)
        int moving = 0;
        for (int i = 0; i < 50 && moving < 2; ++i) {
            QTest::qWait(2000);
            moving = gaps().value("frames").toInt() >= 10 ? moving + 1 : 0;
        }
        QCOMPARE(moving, 2);
    }

    // A router that lets no UDP through; where tls443Only, it lets only TLS
    // to 443 out (the relay over TCP on 3478 is dropped too).
    static bool NoUdp(bool tls443Only)
    {
        return RouterRule(QStringLiteral("meta l4proto udp"), QStringLiteral("dropped"), QStringLiteral("drop"))
            && (!tls443Only
                || RouterRule(QStringLiteral("tcp dport 3478"), QStringLiteral("plain relay"), QStringLiteral("drop")));
    }

    void aRouterThatLetsNoUdpThroughLeavesTheRelay()
    {
        QVERIFY(NoUdp(false));
        LessonCarries(QStringLiteral("R101"), true);
        // The direct road was tried, and failed.
        QVERIFY(Counted(QStringLiteral("dropped")) > 0);
    }

    void whereOnlyTls443IsOpenTheRelayIsReachedOverTls()
    {
        QVERIFY(NoUdp(true));
        LessonCarries(QStringLiteral("R102"), true);
        QVERIFY(Counted(QStringLiteral("plain relay")) > 0);
    }

    // Where only TLS to 443 leaves the router, a relay whose certificate
    // does not hold is not used: one from an issuer the student does not
    // trust, or one the student's CA issued to another host. Nothing
    // arrives, and the lesson is told lost.
    void aRelayWhoseCertificateDoesNotHoldIsNotUsed_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("trusted"); // the issuer
        QTest::newRow("untrusted issuer") << QStringLiteral("R103") << false;
        QTest::newRow("issued to another host") << QStringLiteral("R110") << true;
    }
    void aRelayWhoseCertificateDoesNotHoldIsNotUsed()
    {
        QFETCH(QString, room);
        QFETCH(bool, trusted);
        QVERIFY(NoUdp(true));
        QVERIFY(RouterRule(QStringLiteral("tcp dport 443"), QStringLiteral("tls relay"), QString()));
        if (!trusted)
            qputenv("PLOVIX_EXTRA_CA_FILE", "");
        const auto relay = [this](const QJsonObject& body) {
            return QJsonDocument::fromJson(m_service.ControlCall("POST", QStringLiteral("/_control/media/relay"), body))
                .object();
        };
        const auto ownCertificate = qScopeGuard([&relay] { relay({ { "certifiedAs", QString() } }); });
        // An address of the school's network that is not the relay's.
        if (trusted)
            QCOMPARE(relay({ { "certifiedAs", "10.47.2.99" } }).value("certifiedAs").toString(), "10.47.2.99");
        LocalPeer teacher(room, kTeacher);
        RemotePeer student(m_service, room, kStudent, BehindRouter(true));
        QVERIFY2(teacher.Start(m_service, true), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!student.WaitFor("onConnectionLost", {}, 15000).isEmpty());
        QVERIFY(student.Events("frame").isEmpty());
        QVERIFY(student.Events("onJoinChannelSuccess").isEmpty());
        // The tunnel reached the relay and turned it down.
        QVERIFY(Counted(QStringLiteral("tls relay")) > 0);
    }

    void theLinkFiguresStayTrueThroughTheRelay()
    {
        // A clean road through the relay is measured, and measured clean;
        // one that carries nothing is down.
        LocalPeer teacher(QStringLiteral("R105"), kTeacher);
        RemotePeer student(m_service, QStringLiteral("R105"), kStudent, BehindRouter(true));
        QVERIFY(NoUdp(true));
        QVERIFY2(teacher.Start(m_service, true), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!student.WaitFor("frame", kTeacher).isEmpty());
        const auto clean = [](const QJsonObject& e) {
            const int tx = e.value(QLatin1String("tx")).toInt();
            const int rx = e.value(QLatin1String("rx")).toInt();
            return !e.contains(QLatin1String("uid")) && tx >= 1 && tx <= 2 && rx >= 1 && rx <= 2;
        };
        QVERIFY(!student.WaitFor("onNetworkQuality", clean).isEmpty());
        QVERIFY(RouterRule(QStringLiteral("tcp dport 443"), QStringLiteral("tls relay"), QStringLiteral("drop")));
        const auto down = [](const QJsonObject& e) {
            return !e.contains(QLatin1String("uid")) && e.value(QLatin1String("tx")).toInt() == 6;
        };
        QVERIFY(!student.WaitFor("onNetworkQuality", down, 30000).isEmpty());
    }

    // Where only TLS to 443 leaves the router, the student hears two others
    // talk through the relay's tunnel, and a fourth participant entering
    // (the student's engine building pipelines for it) holds no sound up.
    void aNewcomerHoldsNoSoundUpThroughTheRelayOverTls()
    {
        constexpr unsigned kTalker = 59;
        constexpr unsigned kNewcomer = 60;
        QVERIFY(NoUdp(true));
        const QString room = QStringLiteral("R202");
        // Steady tones: a voice's pauses are not sent at all.
        RemotePeer::Options talking;
        talking.raw = true;
        talking.toneHz = kSteadyToneHz;
        RemotePeer teacher(m_service, room, kTeacher, talking);
        talking.toneHz = kSteadyToneHz * 3 / 2;
        RemotePeer talker(m_service, room, kTalker, talking);
        RemotePeer::Options listening = BehindRouter(true);
        listening.muted = true;
        RemotePeer student(m_service, room, kStudent, listening);
        for (RemotePeer* peer : { &teacher, &talker, &student })
            QVERIFY2(peer->Start(), qPrintable(peer->ErrorText()));
        const auto gaps = [&student](unsigned uid) {
            student.ClearEvents();
            student.Send(QStringLiteral("gaps %1").arg(uid));
            return student.WaitFor(QStringLiteral("gaps"), uid, 5000);
        };
        const auto bothHeard = [&] {
            student.ClearEvents();
            student.Send(QStringLiteral("stats %1 %2").arg(kTeacher).arg(kTalker));
            const QJsonObject heard = student.WaitFor("stats").value("heard").toObject();
            return heard.value(QString::number(kTeacher)).toInt() > 50
                && heard.value(QString::number(kTalker)).toInt() > 50;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothHeard(), 30000);
        // The measure: the same road while nobody comes.
        gaps(kTeacher);
        QTest::qWait(3000);
        qInfo() << "the sound through the relay over TLS, nobody entering:" << gaps(kTeacher);
        gaps(kTeacher);
        gaps(kTalker);
        LocalPeer newcomer(room, kNewcomer);
        QVERIFY2(newcomer.Start(m_service, true), qPrintable(newcomer.ErrorText()));
        QVERIFY(!student.WaitFor("frame", kNewcomer, 30000).isEmpty());
        QTest::qWait(2000);
        for (unsigned uid : { kTeacher, kTalker }) {
            const QJsonObject window = gaps(uid);
            qInfo() << "the sound through the relay over TLS while one enters:" << window;
            QVERIFY2(window.value("heardMs").toInt() <= 200, qPrintable(QJsonDocument(window).toJson()));
        }
        QVERIFY(Counted(QStringLiteral("plain relay")) > 0);
    }

    // Where only TLS to 443 leaves a router whose uplink carries 300
    // kbit/s, the student's camera sends at the full rate the engine allows
    // and overfills it (at the start, and at each rise). The relay's tunnel
    // keeps what waits to go either way within its bound and lets the late
    // media go: the teacher hears the student at most 400 ms late.
    void aNarrowUplinkThroughTheRelayOverTlsKeepsTheSoundOnTime()
    {
        QVERIFY(NoUdp(true));
        const auto unshape = qScopeGuard([] { roads::Unshape(); });
        QVERIFY(roads::ShapeUplink(QStringLiteral("300kbit"), 0));
        LocalPeer teacher(QStringLiteral("R203"), kTeacher);
        RemotePeer::Options behind = BehindRouter(true);
        behind.toneHz = kSteadyToneHz;
        RemotePeer student(m_service, QStringLiteral("R203"), kStudent, behind);
        QVERIFY2(teacher.Start(m_service, true), qPrintable(teacher.ErrorText()));
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        QVERIFY(!teacher.WaitFor("frame", kStudent, 30000).isEmpty());
        // From the first picture on, while the sender's rate finds the link.
        SoundLag lag(student, kStudent);
        const QList<qint64> lags = lag.Over(20000);
        qInfo() << "the student's sound through the relay over TLS on a 300 kbit/s uplink, ms late:" << lags;
        QVERIFY(lags.size() >= 10);
        QVERIFY2(!lags.contains(-1), "a switch of the student's sound was not heard");
        QVERIFY2(*std::max_element(lags.cbegin(), lags.cend()) <= 400, "the sound came late");

        // The tunnel tells its largest backlog as it lets late media go and
        // as its connections close: the lesson's two, once the student leaves.
        const TunnelBacklog backlog = TunnelBacklog::AfterLeaving(student, 10, 2);
        qInfo() << "the tunnel's largest backlog up" << backlog.up << "bytes, down" << backlog.down << "bytes, bound"
                << backlog.bound << "; media let go up:" << backlog.lateUp;
        QVERIFY(backlog.longestS >= 10);
        QVERIFY(backlog.withinBound);
        // The uplink was overfilled, and the bound held.
        QVERIFY(backlog.lateUp > 0);
        QVERIFY(Counted(QStringLiteral("plain relay")) > 0);
    }
};

PLOVIX_TEST(TestNetworkRoads)
#include "tst_NetworkRoads.moc"
