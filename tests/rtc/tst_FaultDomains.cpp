// A stream that fails is rebuilt alone: the decoder of a stream the
// listener receives, or the camera of a publisher, fails in a lesson of the
// local service's media server; the failed stream is back within 3 s, and
// every other stream goes on without a gap the ear takes for a break. No
// connection fails meanwhile. A camera or microphone that keeps failing is
// given up, and the engine tells its device stopped. The other participants are rtc_peer
// processes; the failures are forced in this process's engine.
#include "LocalPeer.h"
#include "LogCapture.h"
#include "MediaFaults.h"
#include "MediaGaps.h"
#include "MediaProbes.h"
#include "RemotePeer.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "platform/rtc/Media.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

namespace {

constexpr unsigned kTeacher = 57;
constexpr unsigned kStudent = 58;
constexpr unsigned kListener = 100;
// A gap the ear takes for a break, the time a failed stream may take to
// come back, and a picture that stands still.
constexpr int kSoundGapMs = 200 * TestSupport::kSlowdown;
constexpr int kBackMs = 3000 * TestSupport::kSlowdown;
constexpr int kFreezeMs = 500 * TestSupport::kSlowdown;
// What no part's failure may bring: the connection's own (the room's
// reaction to it comes with it).
const char* const kConnectionFailed = "RTC peer connection:";

// A participant that talks (a steady tone: a voice's pauses are not sent)
// with its camera on or off.
RemotePeer::Options Talking(int toneHz, bool camera)
{
    RemotePeer::Options options;
    options.raw = true;
    options.toneHz = toneHz;
    options.cameraOff = !camera;
    return options;
}

QByteArray Text(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The teacher talking with the camera on, a student talking with it off,
// both rtc_peer processes, and the listener of this process receiving both.
struct Lesson {
    RemotePeer teacher;
    RemotePeer student;
    MediaGaps gaps;
    LocalPeer listener;

    Lesson(const ServiceFixture& service, const QString& room)
        : teacher(service, room, kTeacher, Talking(440, true))
        , student(service, room, kStudent, Talking(660, false))
        , listener(room, kListener)
    { }
    ~Lesson()
    {
        listener.Stop();
        teacher.Stop();
        student.Stop();
    }
    // Empty once the listener sees the teacher and hears both.
    QString Start(const ServiceFixture& service)
    {
        if (!teacher.Start())
            return teacher.ErrorText();
        if (!student.Start())
            return student.ErrorText();
        listener.ShowOnly({ kTeacher });
        listener.StartWithCameraOff();
        if (!listener.Start(service, true))
            return listener.ErrorText();
        if (listener.WaitFor("frame", kTeacher).isEmpty())
            return QStringLiteral("no picture of the teacher");
        QElapsedTimer waited;
        waited.start();
        while (MediaProbes::HeardBuffers(kTeacher) <= 50 || MediaProbes::HeardBuffers(kStudent) <= 50) {
            if (waited.elapsed() > 20000)
                return QStringLiteral("the teacher or the student is not heard");
            QTest::qWait(50);
        }
        return QString();
    }
};

class TestFaultDomains : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    int m_nextRoom = 100;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        // This process's tone is sent as it is, without pauses.
        MediaProbes::SetVoiceProcessing(false);
        QVERIFY2(m_service.Start(false, { QStringLiteral("--media-server") }), qPrintable(m_service.ErrorText()));
    }

    void aFailedDecoderIsRebuiltAlone_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("pictures") << false;
        QTest::newRow("sound") << true;
    }

    // The teacher's pictures or sound fail at the listener; the student's
    // sound (and the teacher's other stream) go on.
    void aFailedDecoderIsRebuiltAlone()
    {
        QFETCH(bool, sound);
        MediaFaults faults;
        Lesson lesson(m_service, QStringLiteral("R%1").arg(m_nextRoom++));
        const QString problem = lesson.Start(m_service);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        MediaGaps& gaps = lesson.gaps;
        LogCapture log;
        gaps.Take(kTeacher);
        gaps.Take(kStudent);
        QTest::qWait(500);

        const int branches = faults.Branches(kTeacher, sound);
        QVERIFY(faults.FailDecoder(kTeacher, sound));
        QTRY_VERIFY_WITH_TIMEOUT(faults.Branches(kTeacher, sound) > branches, kBackMs);
        QTest::qWait(kBackMs);
        const QJsonObject failed = gaps.Take(kTeacher);
        const QJsonObject other = gaps.Take(kStudent);
        qInfo() << "the teacher's, whose" << (sound ? "sound" : "pictures") << "failed:" << failed;
        qInfo() << "the student's:" << other;
        QVERIFY2(other.value("heardMs").toInt() <= kSoundGapMs, Text(other));
        if (sound) {
            QVERIFY2(failed.value("heardMs").toInt() <= kBackMs, Text(failed));
            QVERIFY2(failed.value("frozenMs").toInt() <= kFreezeMs, Text(failed));
        } else {
            QVERIFY2(failed.value("frozenMs").toInt() <= kBackMs, Text(failed));
            QVERIFY2(failed.value("heardMs").toInt() <= kSoundGapMs, Text(failed));
        }
        // Back for good: both streams go on.
        QTest::qWait(1000);
        const QJsonObject after = gaps.Take(kTeacher);
        QVERIFY2(after.value("heardMs").toInt() <= kSoundGapMs && after.value("frozenMs").toInt() <= kFreezeMs
                && after.value("frames").toInt() > 0,
            Text(after));
        QVERIFY2(log.Count(kConnectionFailed) == 0, qPrintable(log.Lines().join('\n')));
    }

    // The teacher's sound keeps failing at the listener: after its third
    // failure in a row it is dropped undecoded, which the log says, and
    // the student's sound goes on.
    void aStreamThatKeepsFailingIsGivenUp()
    {
        MediaFaults faults;
        Lesson lesson(m_service, QStringLiteral("R%1").arg(m_nextRoom++));
        const QString problem = lesson.Start(m_service);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        LogCapture log;
        lesson.gaps.Take(kStudent);
        const QString givenUp
            = QStringLiteral("the sound of %1 failed 3 times in a row and is dropped undecoded").arg(kTeacher);
        for (int failure = 1; failure <= 3; ++failure) {
            const int branches = faults.Branches(kTeacher, true);
            QVERIFY(faults.FailDecoder(kTeacher, true));
            if (failure < 3)
                QTRY_VERIFY_WITH_TIMEOUT(faults.Branches(kTeacher, true) > branches, kBackMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(log.Count(givenUp), 1, kBackMs);
        const int heard = MediaProbes::HeardBuffers(kTeacher);
        QTest::qWait(1000);
        QCOMPARE(MediaProbes::HeardBuffers(kTeacher), heard);
        const QJsonObject other = lesson.gaps.Take(kStudent);
        QVERIFY2(other.value("heardMs").toInt() <= kSoundGapMs, Text(other));
        QVERIFY2(log.Count(kConnectionFailed) == 0, qPrintable(log.Lines().join('\n')));
    }

    void aCameraOrMicrophoneThatKeepsFailingIsGivenUpAndTold_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera") << true;
        QTest::newRow("microphone") << false;
    }

    // The teacher's camera (or microphone) fails again soon after each
    // rebuild: the third failure in a row gives it up, and the engine's
    // handler is told, once, that the device stopped.
    void aCameraOrMicrophoneThatKeepsFailingIsGivenUpAndTold()
    {
        QFETCH(bool, camera);
        MediaFaults faults;
        LocalPeer teacher(QStringLiteral("R%1").arg(m_nextRoom++), kTeacher);
        QVERIFY2(teacher.Start(m_service, false), qPrintable(teacher.ErrorText()));
        QVERIFY(!teacher.WaitFor("onJoinChannelSuccess", kTeacher).isEmpty());
        LogCapture log;
        const QString rebuilt = QStringLiteral("the %1 was built anew").arg(camera ? "camera" : "microphone");
        constexpr int kGivenUpAt = 3;
        for (int failure = 1; failure <= kGivenUpAt; ++failure) {
            // Once the source is there (the publisher starts after the join).
            QTRY_VERIFY_WITH_TIMEOUT(camera ? faults.FailCamera(kTeacher) : faults.FailMicrophone(kTeacher), kBackMs);
            if (failure < kGivenUpAt)
                QTRY_COMPARE_WITH_TIMEOUT(log.Count(rebuilt), failure, kBackMs);
        }
        const QString told
            = camera ? QStringLiteral("onVideoDeviceStateChanged") : QStringLiteral("onAudioDeviceStateChanged");
        const QJsonObject event = teacher.WaitFor(told, {}, kBackMs);
        QVERIFY2(!event.isEmpty(), qPrintable(told));
        QCOMPARE(event.value("type").toInt(), int(camera ? rtc::VIDEO_CAPTURE_DEVICE : rtc::AUDIO_RECORDING_DEVICE));
        QCOMPARE(event.value("state").toInt(), int(rtc::MEDIA_DEVICE_STATE_DISABLED));
        const auto kind = camera ? rtcmedia::DeviceKind::Camera : rtcmedia::DeviceKind::Recording;
        QCOMPARE(event.value("device").toString(), rtcmedia::ChosenDevice(kind));
        QTest::qWait(1000);
        QCOMPARE(teacher.Events(told).size(), 1);
        QCOMPARE(log.Count(rebuilt), kGivenUpAt - 1);
        QVERIFY2(log.Count(kConnectionFailed) == 0, qPrintable(log.Lines().join('\n')));
    }

    // The teacher's camera fails: its pictures are back at the listener
    // within 3 s, and its sound goes on.
    void aFailedCameraIsRebuiltAloneAndTheSoundGoesOn()
    {
        const QString room = QStringLiteral("R%1").arg(m_nextRoom++);
        MediaFaults faults;
        // A steady tone, not the uid's own pitch in syllables.
        MediaProbes::SetGeneratedTone(440);
        const auto ownTone = qScopeGuard([] { MediaProbes::SetGeneratedTone(0); });
        LocalPeer teacher(room, kTeacher);
        QVERIFY2(teacher.Start(m_service, false), qPrintable(teacher.ErrorText()));
        RemotePeer::Options listening;
        listening.cameraOff = true;
        listening.muted = true;
        listening.show = QString::number(kTeacher);
        RemotePeer listener(m_service, room, kListener, listening);
        QVERIFY2(listener.Start(), qPrintable(listener.ErrorText()));
        QVERIFY(!listener.WaitFor("frame", kTeacher).isEmpty());
        const auto gaps = [&listener] {
            listener.ClearEvents();
            listener.Send(QStringLiteral("gaps %1").arg(kTeacher));
            return listener.WaitFor(QStringLiteral("gaps"), kTeacher, 5000);
        };
        const auto heard = [&listener] {
            listener.ClearEvents();
            listener.Send(QStringLiteral("stats %1").arg(kTeacher));
            return listener.WaitFor("stats").value("heard").toObject().value(QString::number(kTeacher)).toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(heard() > 50, 20000);
        LogCapture log;
        gaps();
        QTest::qWait(1000);
        qInfo() << "the teacher's before:" << gaps();

        QVERIFY(faults.FailCamera(kTeacher));
        QTest::qWait(kBackMs);
        const QJsonObject window = gaps();
        qInfo() << "the teacher's, whose camera failed:" << window;
        QVERIFY2(window.value("heardMs").toInt() <= kSoundGapMs, Text(window));
        QVERIFY2(window.value("frozenMs").toInt() <= kBackMs, Text(window));
        QTest::qWait(1000);
        const QJsonObject after = gaps();
        QVERIFY2(after.value("frozenMs").toInt() <= kFreezeMs && after.value("frames").toInt() > 0, Text(after));
        QCOMPARE(log.Count(QStringLiteral("the camera was built anew")), 1);
        QVERIFY2(log.Count(kConnectionFailed) == 0, qPrintable(log.Lines().join('\n')));
        listener.Stop();
        teacher.Stop();
    }
};

PLOVIX_TEST(TestFaultDomains)
#include "tst_FaultDomains.moc"
