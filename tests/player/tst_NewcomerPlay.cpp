#include "../session/RoomSetup.h"
#include "Participant.h"
#include "PlayerFixture.h"
#include "RoomCentre.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "session/MediaInfo.h"
#include "session/MsgType.h"

#include <QDateTime>

// A student (58) who enters room R100, or comes back to it, while the
// teacher (57, a participant of the service) plays its three-minute video
// M2001: the student's player starts where the teacher's is, from the
// room's word of when its position held. The teacher's messages are dated
// back instead of the test waiting that long.
class TestNewcomerPlay : public QObject
{
    Q_OBJECT

    RoomSetup m_setup;
    RoomCentre m_room;
    std::unique_ptr<Participant> m_teacher;

    static qint64 WholeSecondAgo(int seconds) { return (QDateTime::currentMSecsSinceEpoch() / 1000 - seconds) * 1000; }

    // The teacher's play or pause at seek seconds, dated as its client
    // dates it (whole seconds); no date when timestamp is undefined.
    bool TeacherSays(int seek, const QString& state, const QJsonValue& timestamp)
    {
        QJsonObject data { { "mediaId", "M2001" }, { "seek", seek }, { "state", state }, { "roomId", "R100" } };
        if (!timestamp.isUndefined())
            data.insert("timestamp", timestamp);
        return m_teacher->Send(MsgVideoSeek, data);
    }

    bool Enter()
    {
        m_setup.data->OnRoomEntry("S100");
        emit m_setup.data->EnterRoom();
        if (!QTest::qWaitFor([] { return Nexus::GetDataPrepPhase() == 3; }, 15000))
            return false;
        m_room.LayOut();
        return QTest::qWaitFor([this] { return m_room.PlayerOf("M2001"); }, 15000)
            && PlayerFixture::WaitStarted(m_room.Player());
    }

    // Leaves as the main window leaves: the panels, the hub, the session.
    bool Leave()
    {
        m_room.middle.OnCleanUp();
        Nexus::Instance()->CleanUp();
        emit m_setup.data->CleanUp();
        return m_setup.InWorker([] {});
    }

    // The student plays on within a second of the teacher, who played from
    // seek at heldAtMs (wall clock), now and two seconds later. Under the
    // sanitizers, opening and seeking the file take several times longer.
    void FollowsTheTeacher(int seek, qint64 heldAtMs)
    {
        const int mostApartMs = 1000 * TestSupport::kSlowdown;
        plxav::AVPlayer* player = m_room.Player()->GetLibPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPaused() && player->position() > seek * 1000, 10000);
        for (int look = 0; look < 2; ++look) {
            if (look > 0)
                QTest::qWait(2000);
            const qint64 teacher = seek * 1000 + QDateTime::currentMSecsSinceEpoch() - heldAtMs;
            QVERIFY2(qAbs(player->position() - teacher) <= mostApartMs,
                qPrintable(QStringLiteral("student at %1 ms, teacher at %2 ms").arg(player->position()).arg(teacher)));
        }
    }

private slots:
    void initTestCase()
    {
        m_room.Register();
        QVERIFY(m_setup.Start("1"));
        m_teacher = std::make_unique<Participant>(m_setup.service, "57", "R100");
        QVERIFY(m_teacher->Join());
        m_setup.AddSession("S100", "R100", "100100");
    }
    void cleanupTestCase() { Nexus::Teardown(); }

    void entersThirtySecondsIntoThePlay()
    {
        const qint64 played = WholeSecondAgo(30);
        QVERIFY(TeacherSays(0, "play", played / 1000));
        QVERIFY(Enter());
        FollowsTheTeacher(0, played);
    }

    void comesBackAfterAPauseAndResume()
    {
        QVERIFY(Leave());
        QVERIFY(TeacherSays(12, "pause", WholeSecondAgo(25) / 1000));
        const qint64 resumed = WholeSecondAgo(20);
        QVERIFY(TeacherSays(12, "play", resumed / 1000));
        QVERIFY(Enter());
        FollowsTheTeacher(12, resumed);
    }

    // However long ago it was paused, it shows where it was paused.
    void entersWhilePaused()
    {
        QVERIFY(Leave());
        QVERIFY(TeacherSays(42, "pause", WholeSecondAgo(30) / 1000));
        QVERIFY(Enter());
        plxav::AVPlayer* player = m_room.Player()->GetLibPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && qAbs(player->position() - 42000) <= 100, 10000);
        QTest::qWait(1500);
        QVERIFY(player->isPaused() && qAbs(player->position() - 42000) <= 100);
    }

    void untrustedTimestamps_data()
    {
        QTest::addColumn<QJsonValue>("timestamp");
        QTest::addColumn<int>("seek");
        QTest::addColumn<int>("expectedMs");
        QTest::addColumn<QString>("logged");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QTest::newRow("in milliseconds") << QJsonValue(double(now - 10000)) << 50 << 60000 << QString();
        QTest::newRow("ahead of the clock")
            << QJsonValue(double(now / 1000 + 3600)) << 51 << 51000 << "ms ahead of our clock";
        QTest::newRow("past the end") << QJsonValue(double(now / 1000 - 3600)) << 52 << 180000
                                      << "past the media's end";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 53 << 53000 << "has no timestamp";
        QTest::newRow("text") << QJsonValue(QString::number(now)) << 54 << 54000 << "has an unusable timestamp";
        QTest::newRow("absurd") << QJsonValue(1e300) << 55 << 55000 << "has an unusable timestamp";
        QTest::newRow("negative") << QJsonValue(-5) << 56 << 56000 << "has an unusable timestamp";
    }
    // The list a newcomer gets: never before the start nor past the end.
    void untrustedTimestamps()
    {
        QFETCH(QJsonValue, timestamp);
        QFETCH(int, seek);
        QFETCH(int, expectedMs);
        QFETCH(QString, logged);
        TestSupport::MessageCapture log;
        QVERIFY(TeacherSays(seek, "play", timestamp));
        emit m_setup.data->Request4GetMediaList();
        const MediaInfo* media = m_setup.data->GetMediaInfoById("M2001");
        QTRY_COMPARE_WITH_TIMEOUT(media->GetSeekPos(), seek, 10000);
        QVERIFY(qAbs(media->GetPosition().Now() - expectedMs) <= 1000);
        QCOMPARE(log.Count("[media] the room's position"), logged.isEmpty() ? 0 : 1);
        QVERIFY(logged.isEmpty() || log.Count(logged) == 1);
    }
};

PLOVIX_TEST(TestNewcomerPlay)
#include "tst_NewcomerPlay.moc"
