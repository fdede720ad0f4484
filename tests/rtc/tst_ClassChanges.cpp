// A class that changes while the teacher talks with the camera on: students
// leave and enter through the local service's media server, and another
// student (this process's engine) goes on hearing and seeing the teacher
// without a gap; a student who leaves just as the listener asks for the
// streams of several costs it none of the others. The teacher and the
// other students are rtc_peer processes.
#include "LocalPeer.h"
#include "LogCapture.h"
#include "MediaGaps.h"
#include "MediaProbes.h"
#include "MediaServerControl.h"
#include "RemotePeer.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"
#include "VideoProbes.h"

#include "platform/rtc/Media.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>

namespace {

constexpr unsigned kTeacher = 57;
constexpr unsigned kListener = 100;
constexpr unsigned kStaying = 101;
constexpr unsigned kReturning = 102;
constexpr unsigned kEntering = 103;
constexpr unsigned kLeaving = 104;
constexpr int kSteadyToneHz = 440;
// What the listener may miss of the teacher, whoever comes and goes: less
// than a sound gap the ear takes for a break and a picture that stands
// still (bench_class measures them).
constexpr int kSoundGapMs = 200 * TestSupport::kSlowdown;
constexpr int kFreezeMs = 500 * TestSupport::kSlowdown;

bool MutedVideo(const QJsonObject& event, unsigned uid)
{
    return event.value("uid").toInt() == int(uid) && event.value("muted").toBool();
}

} // namespace

class TestClassChanges : public QObject
{
    Q_OBJECT

private:
    ServiceFixture m_service;

    // A student as the lesson has one: camera off, microphone muted unless
    // speaking (a steady tone).
    std::unique_ptr<RemotePeer> Student(const QString& room, unsigned uid, bool speaking = false) const
    {
        RemotePeer::Options student;
        student.cameraOff = true;
        student.muted = !speaking;
        student.raw = speaking;
        student.toneHz = speaking ? kSteadyToneHz : 0;
        student.show = QString::number(kTeacher);
        return std::make_unique<RemotePeer>(m_service, room, uid, student);
    }

    // Starts a student and waits until the listener receives its streams
    // (the camera it describes off follows once they are up).
    static bool Enters(RemotePeer& student, LocalPeer& listener)
    {
        listener.ClearEvents();
        if (!student.Start())
            return false;
        return !listener
                    .WaitFor(
                        "onUserMuteVideo", [&student](const QJsonObject& e) { return MutedVideo(e, student.Uid()); })
                    .isEmpty();
    }

    static bool Leaves(RemotePeer& student, LocalPeer& listener)
    {
        listener.ClearEvents();
        student.Stop();
        return !listener.WaitFor("onUserOffline", student.Uid()).isEmpty();
    }

    // What the listener's subscription has received so far, from a report
    // made from now on: it only grows while the subscription is kept.
    static qint64 Received(LocalPeer& listener)
    {
        listener.ClearEvents();
        return listener.WaitFor("onRtcStats").value("rxBytes").toVariant().toLongLong();
    }

    // The listener joins through the road on which the test holds its
    // requests back, camera off and microphone muted.
    bool JoinHeld(LocalPeer& listener, const MediaServerControl& server, const QString& room) const
    {
        const QString key = RemotePeer::FetchKey(m_service, room, kListener).first;
        listener.StartWithCameraOff();
        return !key.isEmpty() && listener.Join(server.HoldingUrl(), key, false, true);
    }

    static void VerifyWhole(const QJsonObject& window)
    {
        QVERIFY2(window.value("heardMs").toInt() <= kSoundGapMs && window.value("frozenMs").toInt() <= kFreezeMs,
            qPrintable(QJsonDocument(window).toJson(QJsonDocument::Compact)));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        QVERIFY2(m_service.Start(false, { QStringLiteral("--media-server") }), qPrintable(m_service.ErrorText()));
    }

    void joinsAndLeavesInterruptNobody()
    {
        const QString room = QStringLiteral("R105");
        // A steady tone: a voice's pauses are not sent at all.
        RemotePeer::Options talking;
        talking.raw = true;
        talking.toneHz = kSteadyToneHz;
        RemotePeer teacher(m_service, room, kTeacher, talking);
        QVERIFY2(teacher.Start(), qPrintable(teacher.ErrorText()));
        MediaGaps gaps;
        LocalPeer listener(room, kListener);
        listener.ShowOnly({ kTeacher });
        listener.StartWithCameraOff();
        QVERIFY2(listener.Start(m_service, true), qPrintable(listener.ErrorText()));
        QVERIFY(!listener.WaitFor("frame", kTeacher).isEmpty());
        gaps.Watch(kTeacher);
        const auto staying = Student(room, kStaying);
        auto returning = Student(room, kReturning);
        QVERIFY(Enters(*staying, listener));
        QVERIFY(Enters(*returning, listener));

        // The same measure while nobody comes or goes.
        gaps.Take(kTeacher);
        QTest::qWait(5000);
        const QJsonObject steady = gaps.Take(kTeacher);
        qInfo() << "without changes:" << steady;
        VerifyWhole(steady);
        qint64 received = Received(listener);

        for (int round = 0; round < 5; ++round) {
            QVERIFY(Leaves(*returning, listener));
            // On the streams the server kept of the one who left.
            const auto entering = Student(room, kEntering, true);
            const int heard = MediaProbes::HeardBuffers(kEntering);
            QVERIFY(Enters(*entering, listener));
            QTRY_VERIFY_WITH_TIMEOUT(MediaProbes::HeardBuffers(kEntering) > heard + 25, 5000 * TestSupport::kSlowdown);
            returning = Student(room, kReturning);
            QVERIFY(Enters(*returning, listener));
            QVERIFY(Leaves(*entering, listener));
            const QJsonObject window = gaps.Take(kTeacher);
            qInfo() << "round" << round << window;
            VerifyWhole(window);
            // A report may still carry the figures of the one before it
            // (a busy machine's stats come late): a few reports to grow.
            const qint64 before = received;
            for (int report = 0; report < 5 && received <= before; ++report)
                received = Received(listener);
            QVERIFY2(received > before, qPrintable(QStringLiteral("%1 after %2 bytes").arg(received).arg(before)));
        }
        // What the last leave does reaches the listener after it is told.
        const int heard = MediaProbes::HeardBuffers(kTeacher);
        QTRY_VERIFY_WITH_TIMEOUT(MediaProbes::HeardBuffers(kTeacher) > heard + 100, 10000);
        VerifyWhole(gaps.Take(kTeacher));
    }
    void aFeedGoneBeforeItsSubscriptionLosesNobody_data()
    {
        // The request the server refuses: the first join of the listener's
        // subscription, or a later update asking for two students at once.
        QTest::addColumn<bool>("firstJoin");
        QTest::newRow("join") << true;
        QTest::newRow("update") << false;
    }
    void aFeedGoneBeforeItsSubscriptionLosesNobody()
    {
        QFETCH(bool, firstJoin);
        const QString room = firstJoin ? QStringLiteral("R108") : QStringLiteral("R109");
        MediaServerControl server(m_service);
        LocalPeer listener(room, kListener);
        const auto staying = Student(room, kStaying, true);
        const auto leaving = Student(room, kLeaving);
        const auto first = Student(room, kReturning, true);
        const auto entering = Student(room, kEntering);
        if (firstJoin) {
            // Both are in the room; the listener's subscription to the
            // two of them waits until one has left.
            QVERIFY2(staying->Start(), qPrintable(staying->ErrorText()));
            QVERIFY2(leaving->Start(), qPrintable(leaving->ErrorText()));
            QVERIFY(!staying->WaitFor("onUserJoined", kLeaving).isEmpty());
            QVERIFY(!leaving->WaitFor("onUserJoined", kStaying).isEmpty());
            QVERIFY(server.Hold({ { "request", "join" }, { "ptype", "subscriber" } }));
            QVERIFY(JoinHeld(listener, server, room));
        } else {
            // The listener receives somebody already; its request for one
            // more waits while two others enter, whom it then asks for in
            // one request.
            QVERIFY2(first->Start(), qPrintable(first->ErrorText()));
            QVERIFY(JoinHeld(listener, server, room));
            const int heard = MediaProbes::HeardBuffers(kReturning);
            QTRY_VERIFY_WITH_TIMEOUT(MediaProbes::HeardBuffers(kReturning) > heard + 25, 20000);
            QVERIFY(server.Hold({ { "request", "update" } }));
            QVERIFY2(entering->Start(), qPrintable(entering->ErrorText()));
            QTRY_COMPARE_WITH_TIMEOUT(server.Held(), 1, 20000);
            QVERIFY2(staying->Start(), qPrintable(staying->ErrorText()));
            QVERIFY2(leaving->Start(), qPrintable(leaving->ErrorText()));
            QVERIFY(!listener.WaitFor("onUserJoined", kStaying).isEmpty());
            QVERIFY(!listener.WaitFor("onUserJoined", kLeaving).isEmpty());
            QCOMPARE(server.Release(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.Held(), 1, 20000);
        // One of those asked for leaves before the server reads the
        // request: the listener is told, and the server refuses it.
        leaving->Stop();
        QVERIFY(!listener.WaitFor("onUserOffline", kLeaving).isEmpty());
        const int heard = MediaProbes::HeardBuffers(kStaying);
        QVERIFY(server.Hold({}));
        QCOMPARE(server.Release(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(MediaProbes::HeardBuffers(kStaying) > heard + 25, 2000 * TestSupport::kSlowdown);
    }
    void aQuietSpeakerIsDecodedAgainAtItsNextWord()
    {
        // A student unmutes, speaks and mutes again, twice: between the
        // two the listener decodes nothing of it.
        const QString room = QStringLiteral("R106");
        RemotePeer::Options speaking;
        speaking.raw = true;
        speaking.toneHz = kSteadyToneHz;
        speaking.cameraOff = true;
        RemotePeer student(m_service, room, kStaying, speaking);
        LocalPeer listener(room, kListener);
        listener.StartWithCameraOff();
        QVERIFY2(listener.Start(m_service, true), qPrintable(listener.ErrorText()));
        LogCapture log;
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        const QString dropped = QStringLiteral("the sound of %1 has gone quiet").arg(kStaying);
        for (int turn = 0; turn < 2; ++turn) {
            const int heard = MediaProbes::HeardBuffers(kStaying);
            QVERIFY(student.Send("mute-audio 0"));
            QTRY_VERIFY_WITH_TIMEOUT(MediaProbes::HeardBuffers(kStaying) > heard + 50, 10000);
            QCOMPARE(log.Count(dropped), turn);
            QVERIFY(student.Send("mute-audio 1"));
            QTRY_COMPARE_WITH_TIMEOUT(log.Count(dropped), turn + 1, 10000);
        }
    }
    void theOnlyOneReceivedComesBack()
    {
        // The listener's only other participant leaves, so nothing is
        // received for a while, and comes back: seen and heard again, twice.
        const QString room = QStringLiteral("R107");
        RemotePeer::Options talking;
        talking.raw = true;
        talking.toneHz = kSteadyToneHz;
        LocalPeer listener(room, kListener);
        listener.ShowOnly({ kTeacher });
        listener.StartWithCameraOff();
        QVERIFY2(listener.Start(m_service, true), qPrintable(listener.ErrorText()));
        for (int visit = 0; visit < 3; ++visit) {
            RemotePeer teacher(m_service, room, kTeacher, talking);
            listener.ClearEvents();
            const int heard = MediaProbes::HeardBuffers(kTeacher);
            const int seen = VideoProbes::RenderedFrames(kTeacher);
            QVERIFY2(teacher.Start(), qPrintable(teacher.ErrorText()));
            QTRY_VERIFY2_WITH_TIMEOUT(VideoProbes::RenderedFrames(kTeacher) > seen + 25,
                qPrintable(QString::number(visit)), 10000 * TestSupport::kSlowdown);
            QTRY_VERIFY_WITH_TIMEOUT(MediaProbes::HeardBuffers(kTeacher) > heard + 25, 10000 * TestSupport::kSlowdown);
            QVERIFY(Leaves(teacher, listener));
        }
    }
};

PLOVIX_TEST(TestClassChanges)
#include "tst_ClassChanges.moc"
