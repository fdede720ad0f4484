// A part of a lesson's media that fails stops only itself and comes back
// alone: in a lesson of three, a received stream's decoder, the connection
// that receives, the camera's branch and the connection that sends fail in
// turn (forced through MediaFaults). Each time the sound of the side not
// affected has no gap a listener hears (200 ms), the failed part is back
// within 3 s, and nobody is told of a broken link. This process is a
// student; the teacher and another student are rtc_peer processes; all
// three talk (a steady tone) with their cameras on. Runs in the media
// namespace.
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

#include <QJsonDocument>
#include <QTest>
#include <memory>

namespace {

constexpr unsigned kTeacher = 57;
constexpr unsigned kStudent = 58;
constexpr unsigned kLocal = 100;
const QString kRoom = QStringLiteral("R110");
constexpr int kSoundGapMs = 200 * TestSupport::kSlowdown;
constexpr int kBackWithinMs = 3000 * TestSupport::kSlowdown;
// After a failure: long enough for the part to be back, and for the gaps
// it made to be measured whole.
constexpr int kWatchMs = 5000 * TestSupport::kSlowdown;

RemotePeer::Options Talking(int toneHz)
{
    RemotePeer::Options talking;
    talking.raw = true;
    talking.toneHz = toneHz;
    return talking;
}

QString Text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestFaultsInTurn : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    std::unique_ptr<MediaFaults> m_faults;
    std::unique_ptr<MediaGaps> m_gaps;
    std::unique_ptr<RemotePeer> m_teacher;
    std::unique_ptr<RemotePeer> m_student;
    std::unique_ptr<LocalPeer> m_local;

    // What the other student received of uid since its previous ask.
    QJsonObject StudentGaps(unsigned uid)
    {
        m_student->ClearEvents();
        if (!m_student->Send(QStringLiteral("gaps %1").arg(uid)))
            return {};
        return m_student->WaitFor(QStringLiteral("gaps"), uid, 5000);
    }

    // The windows of every measure start now; the events so far are
    // forgotten.
    void Afresh()
    {
        m_gaps->Take(kTeacher);
        m_gaps->Take(kStudent);
        StudentGaps(kLocal);
        m_local->ClearEvents();
        m_student->ClearEvents();
    }

    static void VerifyHeard(const QJsonObject& gaps, int mostMs)
    {
        QVERIFY2(!gaps.isEmpty(), "no measure");
        QVERIFY2(gaps.value("heardMs").toInt() <= mostMs, qPrintable(Text(gaps)));
    }

    static void VerifyShown(const QJsonObject& gaps, int mostMs)
    {
        QVERIFY2(!gaps.isEmpty(), "no measure");
        QVERIFY2(gaps.value("frames").toInt() > 0 && gaps.value("frozenMs").toInt() <= mostMs, qPrintable(Text(gaps)));
    }

    // Nobody here was told of a broken link.
    void VerifyUntold()
    {
        for (const char* told : { "onConnectionInterrupted", "onConnectionLost", "onRejoinChannelSuccess" })
            QVERIFY2(m_local->Events(told).isEmpty(), told);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        // A steady tone, sent whole: a voice's pauses are not sent at all.
        MediaProbes::SetVoiceProcessing(false);
        MediaProbes::SetGeneratedTone(550);
        QVERIFY2(m_service.Start(false, { QStringLiteral("--media-server") }), qPrintable(m_service.ErrorText()));
        // The parts are watched from their making on.
        m_faults = std::make_unique<MediaFaults>();
        m_gaps = std::make_unique<MediaGaps>();
        m_teacher = std::make_unique<RemotePeer>(m_service, kRoom, kTeacher, Talking(440));
        QVERIFY2(m_teacher->Start(), qPrintable(m_teacher->ErrorText()));
        m_student = std::make_unique<RemotePeer>(m_service, kRoom, kStudent, Talking(660));
        QVERIFY2(m_student->Start(), qPrintable(m_student->ErrorText()));
        m_local = std::make_unique<LocalPeer>(kRoom, kLocal);
        QVERIFY2(m_local->Start(m_service, false), qPrintable(m_local->ErrorText()));
        for (unsigned uid : { kTeacher, kStudent }) {
            QVERIFY(!m_local->WaitFor("frame", uid).isEmpty());
            const int heard = MediaProbes::HeardBuffers(uid);
            QTRY_VERIFY_WITH_TIMEOUT(MediaProbes::HeardBuffers(uid) > heard + 25, 20000);
            m_gaps->Watch(uid);
        }
        QVERIFY(!m_student->WaitFor("frame", kLocal).isEmpty());
        QVERIFY(!StudentGaps(kLocal).isEmpty());
        // Joins settle: the first pictures' burst, the first key frames.
        QTest::qWait(2000);
    }
    void cleanupTestCase()
    {
        m_local.reset();
        if (m_student)
            m_student->Quit();
        if (m_teacher)
            m_teacher->Quit();
        m_student.reset();
        m_teacher.reset();
        m_gaps.reset();
        m_faults.reset();
    }

    void aReceivedStreamsDecoderFails()
    {
        // The decoder of the teacher's pictures here: the teacher's sound
        // and the other student go on, the pictures are back soon.
        Afresh();
        const int branches = m_faults->Branches(kTeacher, false);
        QVERIFY(m_faults->FailDecoder(kTeacher, false));
        QTRY_VERIFY_WITH_TIMEOUT(m_faults->Branches(kTeacher, false) > branches, kBackWithinMs);
        QTest::qWait(kWatchMs);
        const QJsonObject teacher = m_gaps->Take(kTeacher);
        qInfo() << "the teacher's pictures' decoder failed:" << teacher;
        VerifyHeard(teacher, kSoundGapMs);
        VerifyShown(teacher, kBackWithinMs);
        VerifyHeard(m_gaps->Take(kStudent), kSoundGapMs);
        VerifyUntold();
    }

    void theReceivingConnectionFails()
    {
        // What this student sends goes on without a gap for the other
        // one; what it receives is back soon.
        Afresh();
        LogCapture log;
        QVERIFY(m_faults->FailConnection(rtcmedia::Part::Subscriber, kLocal));
        QTRY_COMPARE_WITH_TIMEOUT(log.Count(QStringLiteral("the receiving connection failed")), 1, kBackWithinMs);
        QTest::qWait(kWatchMs);
        // What is sent was not touched: the local user never left.
        QVERIFY(m_student->Events("onUserOffline").isEmpty());
        const QJsonObject sent = StudentGaps(kLocal);
        qInfo() << "the receiving connection failed; the other student received" << sent;
        VerifyHeard(sent, kSoundGapMs);
        for (unsigned uid : { kTeacher, kStudent }) {
            const QJsonObject received = m_gaps->Take(uid);
            qInfo() << "received of" << uid << received;
            VerifyHeard(received, kBackWithinMs);
            VerifyShown(received, kBackWithinMs);
        }
        VerifyUntold();
    }

    void theCamerasBranchFails()
    {
        // The sound sent beside it, and everything received, go on.
        Afresh();
        LogCapture log;
        QVERIFY(m_faults->FailCamera(kLocal));
        QTRY_COMPARE_WITH_TIMEOUT(log.Count(QStringLiteral("the camera was built anew")), 1, kBackWithinMs);
        QTest::qWait(kWatchMs);
        QVERIFY(m_student->Events("onUserOffline").isEmpty());
        const QJsonObject sent = StudentGaps(kLocal);
        qInfo() << "the camera's branch failed; the other student received" << sent;
        VerifyHeard(sent, kSoundGapMs);
        VerifyShown(sent, kBackWithinMs);
        VerifyHeard(m_gaps->Take(kTeacher), kSoundGapMs);
        VerifyHeard(m_gaps->Take(kStudent), kSoundGapMs);
        VerifyUntold();
    }

    void theSendingConnectionFails()
    {
        // Everything received goes on; what is sent is back soon, as the
        // others see the local user's streams go and come back.
        Afresh();
        LogCapture log;
        QVERIFY(m_faults->FailConnection(rtcmedia::Part::Publisher, kLocal));
        QTRY_COMPARE_WITH_TIMEOUT(log.Count(QStringLiteral("the sending connection failed")), 1, kBackWithinMs);
        QTest::qWait(kWatchMs);
        const QJsonObject sent = StudentGaps(kLocal);
        qInfo() << "the sending connection failed; the other student received" << sent;
        VerifyHeard(sent, kBackWithinMs);
        VerifyShown(sent, kBackWithinMs);
        VerifyHeard(m_gaps->Take(kTeacher), kSoundGapMs);
        VerifyHeard(m_gaps->Take(kStudent), kSoundGapMs);
        VerifyUntold();
    }
};

PLOVIX_TEST(TestFaultsInTurn)
#include "tst_FaultsInTurn.moc"
