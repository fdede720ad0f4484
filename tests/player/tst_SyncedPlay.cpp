/*
 * Two test classes check that media playback stays in step across room R100 on the local service.
 * TestStudentFollows enters as student 58 through JoinedRoom and has the teacher participant send
 * switch, seek and close messages, or pushes messages straight from the room. It then reads the
 * student's player position, pause state, row status and time label, and counts any seek the
 * student sends back. TestTeacherAnnounces enters as teacher 57, clicks rows, the play and close
 * buttons and moves the time slider, then reads the student participant's inbox. QtTest runs the
 * slots of each class in declaration order on one shared room and window, so each slot starts from
 * the media the previous one left open or closed.
 */
#include "../session/JoinedRoom.h"
#include "PlayerFixture.h"
#include "RoomCentre.h"
#include "TestRegistry.h"

#include "player/Slider.h"
#include "session/MediaInfo.h"
#include "session/MsgType.h"
#include "whiteboard/QtAvPlayerItem.h"
#include "whiteboard/QtAvPlayerList.h"

#include <QJsonArray>
#include <QPushButton>

namespace {

// Builds the data of a video or audio seek for room R100; SeekData("M2001", 30, "play") asks the
// receiver to play M2001 from 30 s.
QJsonObject SeekData(const QString& mediaId, int seconds, const QString& state)
{
    return { { "mediaId", mediaId }, { "seek", seconds }, { "state", state }, { "roomId", "R100" } };
}

} // namespace

// A student (58) whose player follows the teacher's (57) switch, play,
// pause and seek on the local service; nothing of it goes back.
class TestStudentFollows : public QObject
{
    Q_OBJECT

    JoinedRoom m_setup;
    RoomCentre m_room;
    // Not owned: it points into m_setup.teacher and is set in initTestCase.
    Participant* m_teacher = nullptr;

    // The student only follows, so any video or audio seek the room recorded from 58 counts as an
    // echo, and the tests expect zero.
    int Echoes() const
    {
        return m_setup.room->Sent(QStringLiteral("58"), MsgVideoSeek).size()
            + m_setup.room->Sent(QStringLiteral("58"), MsgAudioSeek).size();
    }

    // The room's list, as a participant entering now gets it: media alone,
    // shared in status at seconds.
    bool ListShares(const QJsonObject& media, const QString& status, int seconds) const
    {
        // Pushed to 58 as the room itself would send it, with mediaShare set to the media's own id
        // so that this one entry is the shared one.
        return m_setup.Push(MsgGetMediaList,
            QJsonObject { { "mediaShare", media.value("mediaId") }, { "mediaStatus", status }, { "seek", seconds },
                { "medias", QJsonArray { media } } },
            "58");
    }

private slots:
    void initTestCase()
    {
        m_room.Register();
        // Entering must come before the teacher pointer is read, since Enter is what fills
        // m_setup.teacher.
        QVERIFY(m_setup.Enter());
        m_teacher = m_setup.teacher.get();
        m_room.LayOut();
        // The room shares its paused video: the window is there, not playing.
        QTRY_VERIFY_WITH_TIMEOUT(m_room.PlayerOf(QStringLiteral("M2001")), 15000);
        // A student's window is expected to carry no play button of its own.
        QVERIFY(!m_room.Player()->GetPlayButton());
    }
    void cleanupTestCase() { Nexus::Teardown(); }

    void followsTheTeacher_data()
    {
        QTest::addColumn<QString>("mediaId");
        QTest::addColumn<int>("type");
        // Sound reports its position behind the output's buffer while paused.
        QTest::addColumn<int>("toleranceMs");
        QTest::newRow("sound") << QStringLiteral("M2002") << int(MsgAudioSeek) << 250;
        QTest::newRow("video") << QStringLiteral("M2001") << int(MsgVideoSeek) << 100;
    }
    void followsTheTeacher()
    {
        QFETCH(QString, mediaId);
        QFETCH(int, type);
        QFETCH(int, toleranceMs);
        QVERIFY(m_teacher->Send(MsgSwitchMedia, { { "mediaId", mediaId }, { "roomId", "R100" } }));
        QTRY_VERIFY_WITH_TIMEOUT(m_room.PlayerOf(mediaId), 10000);
        // The switch alone opens the window; this seek is what starts it, from 30 s.
        QVERIFY(m_teacher->Send(type, SeekData(mediaId, 30, "play")));
        QVERIFY(PlayerFixture::WaitStarted(m_room.Player()));
        plxav::AVPlayer* player = m_room.Player()->GetLibPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 30000 && !player->isPaused(), 10000);
        QCOMPARE(m_room.Row()->GetPlayStatus(), int(QtAvPlayerItem::StatusPlaying));
        QVERIFY(m_teacher->Send(type, SeekData(mediaId, 40, "pause")));
        // 40 s paused, so the position must settle within toleranceMs of 40000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && qAbs(player->position() - 40000) <= toleranceMs, 10000);
        QTRY_COMPARE(m_room.Row()->GetPlayStatus(), int(QtAvPlayerItem::StatusPaused));
        // At 40 s the label's minutes are still 00.
        QTRY_VERIFY(m_room.Player()->GetTimeLabel()->text().startsWith(QStringLiteral("00:")));
        // The student's class room: the lists beside the paused media.
        QVERIFY(
            SaveScaledScreenshots(&m_room.window, QStringLiteral("player-lists-student-") + QTest::currentDataTag()));
        // Nothing leaves, not even after the announcement delay.
        QTest::qWait(700);
        // The 700 ms wait above outlasts the announcement delay, so a late echo would show up
        // here.
        QCOMPARE(Echoes(), 0);
    }

    void strayMessagesChangeNothing_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::newRow("unknown media") << SeekData(QStringLiteral("M9999"), 5, "play");
        // After followsTheTeacher ends on its video row, M2001 is the open media and M2002 is not.
        QTest::newRow("another media") << SeekData(QStringLiteral("M2002"), 5, "play");
        QTest::newRow("no media") << QJsonObject { { "seek", 5 }, { "state", "play" } };
        QTest::newRow("own message") << SeekData(QStringLiteral("M2001"), 5, "play");
    }
    void strayMessagesChangeNothing()
    {
        QFETCH(QJsonObject, data);
        QTRY_VERIFY(m_room.PlayerOf(QStringLiteral("M2001")));
        plxav::AVPlayer* player = m_room.Player()->GetLibPlayer();
        // A known paused position at 12 s, so any move the stray message causes shows against it.
        QVERIFY(m_teacher->Send(MsgVideoSeek, SeekData(QStringLiteral("M2001"), 12, "pause")));
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && qAbs(player->position() - 12000) <= 100, 10000);
        const QString source
            = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("own message") ? "58" : "57";
        QVERIFY(m_setup.Push(MsgVideoSeek, data, source));
        // A marker the student does follow, sent after the stray one.
        QVERIFY(m_teacher->Send(MsgVideoSeek, SeekData(QStringLiteral("M2001"), 14, "pause")));
        // The marker was sent after the stray message, so reaching 14 s means the stray one has
        // had its turn; still being paused shows its play was not followed.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->position() - 14000) <= 100, 10000);
        QVERIFY(player->isPaused());
    }

    void hostileNumbersAndTheEnd()
    {
        QTRY_VERIFY(m_room.PlayerOf(QStringLiteral("M2001")));
        AvPlayer* window = m_room.Player();
        // Negative, far too large, text and fractional seeks, each with a pause.
        for (const QJsonValue& seek : { QJsonValue(-30), QJsonValue(1e12), QJsonValue("ten"), QJsonValue(2.5) }) {
            const QJsonObject data { { "mediaId", "M2001" }, { "seek", seek }, { "state", "pause" } };
            QVERIFY(m_setup.Push(MsgVideoSeek, data));
        }
        // After all four the video must be loaded and at 0 ms.
        QTRY_VERIFY_WITH_TIMEOUT(window->GetLibPlayer()->isLoaded() && window->GetLibPlayer()->position() == 0, 10000);
        // A seek past the end ends the media; the next play starts it again.
        QVERIFY(m_teacher->Send(MsgVideoSeek, SeekData(QStringLiteral("M2001"), 100000, "play")));
        QTRY_VERIFY_WITH_TIMEOUT(!window->GetLibPlayer()->isPlaying(), 10000);
        // The label shows the position back at 00:00 of the 03:00 duration.
        QTRY_COMPARE(window->GetTimeLabel()->text(), QStringLiteral("00:00/03:00"));
        QVERIFY(m_teacher->Send(MsgVideoSeek, SeekData(QStringLiteral("M2001"), 20, "play")));
        // A later play starts the media again from 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            window->GetLibPlayer()->isLoaded() && window->GetLibPlayer()->position() >= 20000, 10000);
    }

    void theTeachersCloseTakesTheWindowAway()
    {
        QTRY_VERIFY(m_room.PlayerOf(QStringLiteral("M2001")));
        QVERIFY(m_teacher->Send(MsgCloseMedia, { { "mediaId", "M2001" }, { "mediaType", "video" } }));
        QTRY_VERIFY_WITH_TIMEOUT(m_room.Player() == nullptr, 10000);
        // The close removes the media's row as well as its window.
        QVERIFY(m_room.Row() == nullptr);
    }

    void aLateComerStartsWhereTheRoomIs()
    {
        // A sound playing at 20 s.
        const QJsonObject sound { { "type", "audio" }, { "mediaId", "M3003" }, { "duration", 60 },
            { "url", m_setup.service.HttpsUrl("/media/late.wav").toString() + "?seconds=60" } };
        // A newcomer's list sharing the 60 s sound M3003, playing at 20 s.
        QVERIFY(ListShares(sound, "play", 20));
        QTRY_VERIFY_WITH_TIMEOUT(m_room.PlayerOf(QStringLiteral("M3003")), 10000);
        QVERIFY(PlayerFixture::WaitStarted(m_room.Player()));
        plxav::AVPlayer* player = m_room.Player()->GetLibPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 20000 && !player->isPaused(), 10000);
    }

    // A newcomer's window opens the media where the room paused it only
    // after a delay; the teacher's play and seek arriving meanwhile are
    // newer, and the opening must not take the player back after them.
    void theTeachersWordOutlivesTheNewcomersOpening()
    {
        // Closes the sound first so that the next list opens a fresh window.
        QVERIFY(m_teacher->Send(MsgCloseMedia, { { "mediaId", "M3003" }, { "mediaType", "audio" } }));
        QTRY_VERIFY_WITH_TIMEOUT(m_room.Player() == nullptr, 10000);
        const QJsonObject video { { "type", "video" }, { "mediaId", "M3004" }, { "duration", 180 },
            { "url", m_setup.service.HttpUrl("/media/m2001.y4m").toString() + "?seconds=180&fps=5" } };
        // The list says paused at 42 s, and right after it the room says play from 1 s, before the
        // window has opened.
        QVERIFY(ListShares(video, "pause", 42));
        QVERIFY(m_setup.Push(MsgVideoSeek, SeekData(QStringLiteral("M3004"), 1, "play")));
        QTRY_VERIFY_WITH_TIMEOUT(m_room.PlayerOf(QStringLiteral("M3004")), 10000);
        QVERIFY(PlayerFixture::WaitStarted(m_room.Player()));
        plxav::AVPlayer* player = m_room.Player()->GetLibPlayer();
        // Played on from the teacher's second, well past the delay.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPaused() && player->position() >= 2500, 10000);
        // Playing on from 1 s and not taken back to the list's 42 s.
        QVERIFY(player->position() < 42000);
        QVERIFY(m_setup.Push(MsgVideoSeek, SeekData(QStringLiteral("M3004"), 73, "pause")));
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && qAbs(player->position() - 73000) <= 100, 10000);
        // 73 s reads as 01:13 of the 03:00 duration.
        QTRY_COMPARE(m_room.Player()->GetTimeLabel()->text(), QStringLiteral("01:13/03:00"));
    }
};

// The teacher (57, the local user) opens the room's media and plays,
// pauses and drags; the student (58) receives each announcement once, and
// a seek from the room is followed without one.
class TestTeacherAnnounces : public QObject
{
    Q_OBJECT

    RoomSetup m_setup;
    RoomCentre m_room;
    std::unique_ptr<Participant> m_student;

    // The messages of that type that the student participant received.
    QList<QJsonObject> Received(int type) const { return m_student->Inbox(type); }
    // How many messages of that type the room recorded as sent by the teacher.
    int Announced(int type) const { return m_setup.room->Sent(QStringLiteral("57"), type).size(); }

private slots:
    void initTestCase()
    {
        m_room.Register();
        QVERIFY(m_setup.Start("1"));
        // The local user becomes the teacher before the room is entered.
        m_setup.data->SetUserId(57);
        m_student = std::make_unique<Participant>(m_setup.service, "58", "R100");
        QVERIFY(m_student->Join());
        m_setup.AddSession("S100", "R100", "100100");
        m_setup.data->OnRoomEntry("S100");
        emit m_setup.data->EnterRoom();
        QVERIFY(QTest::qWaitFor([] { return Nexus::GetDataPrepPhase() == 3; }, 15000));
        // The layout waits until the local user may control media.
        QTRY_VERIFY_WITH_TIMEOUT(AvPlayer::CanControlMedia(), 10000);
        m_room.LayOut();
        QTRY_VERIFY_WITH_TIMEOUT(m_room.PlayerOf(QStringLiteral("M2001")), 15000);
    }
    void cleanupTestCase() { Nexus::Teardown(); }

    void playPauseAndDragReachTheStudentOnce()
    {
        // The teacher clicks the media rows: the one playing stays as it
        // is; another one switches the room and opens in the window.
        QtAvPlayerList* list = m_room.middle.GetQtAvPlayerList();
        QCOMPARE(m_room.Row(), list->FindItem(QStringLiteral("M2001")));
        const AvPlayer* shared = m_room.Player();
        QTest::mousePress(m_room.Row()->GetThumbnail(), Qt::LeftButton, {}, QPoint(5, 5));
        // Clicking the row already playing keeps the same window.
        QCOMPARE(m_room.Player(), shared);
        QtAvPlayerItem* soundRow = list->FindItem(QStringLiteral("M2002"));
        QVERIFY(soundRow != nullptr);
        QTest::mousePress(soundRow->GetThumbnail(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(m_room.PlayerOf(QStringLiteral("M2002")));
        QCOMPARE(m_room.Row(), soundRow);
        AvPlayer* window = m_room.Player();
        QCOMPARE(window->GetMediaType(), int(MediaInfo::Audio));
        QTRY_VERIFY(window->IsReady());
        // The click on the sound row switches the room: exactly one switch reaches the student.
        QTRY_COMPARE_WITH_TIMEOUT(Received(MsgSwitchMedia).size(), 1, 10000);
        QCOMPARE(Received(MsgSwitchMedia).last().value("data").toObject().value("mediaId").toString(),
            QStringLiteral("M2002"));

        QTest::mouseClick(window->GetPlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Received(MsgAudioSeek).size(), 1, 10000);
        QJsonObject data = Received(MsgAudioSeek).last().value("data").toObject();
        QCOMPARE(data.value("state").toString(), QStringLiteral("play"));
        // The first play is announced from the start, 0 s.
        QCOMPARE(data.value("seek").toInt(), 0);
        QCOMPARE(data.value("mediaId").toString(), QStringLiteral("M2002"));
        QVERIFY(PlayerFixture::WaitStarted(window));
        // Played at least 2 s, so the pause below must report a seek of at least 2.
        QTRY_VERIFY(window->GetLibPlayer()->position() >= 2000);
        QVERIFY(SaveScaledScreenshots(&m_room.window, QStringLiteral("player-lists-teacher-sound")));

        QTest::mouseClick(window->GetPlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Received(MsgAudioSeek).size(), 2, 10000);
        data = Received(MsgAudioSeek).last().value("data").toObject();
        QCOMPARE(data.value("state").toString(), QStringLiteral("pause"));
        QVERIFY(data.value("seek").toInt() >= 2);

        // Three drags in a row are announced as one, carrying the last position, 30 s, and the
        // paused state.
        for (int ms : { 10000, 20000, 30000 })
            emit window->GetTimeSlider()->sliderMoved(ms);
        QTRY_COMPARE_WITH_TIMEOUT(Received(MsgAudioSeek).size(), 3, 10000);
        data = Received(MsgAudioSeek).last().value("data").toObject();
        QCOMPARE(data.value("seek").toInt(), 30);
        QCOMPARE(data.value("state").toString(), QStringLiteral("pause"));
        QTest::qWait(700);
        // No further announcement follows after the delay.
        QCOMPARE(Received(MsgAudioSeek).size(), 3);
    }

    void aSeekFromTheRoomIsFollowedNotAnnounced()
    {
        QTRY_VERIFY(m_room.PlayerOf(QStringLiteral("M2002")));
        plxav::AVPlayer* player = m_room.Player()->GetLibPlayer();
        const int before = Announced(MsgAudioSeek);
        QVERIFY(m_student->Send(MsgAudioSeek, SeekData(QStringLiteral("M2002"), 50, "play")));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 50000 && !player->isPaused(), 10000);
        QTest::qWait(700);
        // The player followed the student's seek to 50 s, but the teacher announced nothing new.
        QCOMPARE(Announced(MsgAudioSeek), before);
    }

    void theCloseButtonClosesForTheRoom()
    {
        QTRY_VERIFY(m_room.PlayerOf(QStringLiteral("M2002")));
        QTest::mouseClick(m_room.Player()->GetCloseButton(), Qt::LeftButton);
        // The window goes at once, within the click.
        QVERIFY(m_room.Player() == nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(Received(MsgCloseMedia).size(), 1, 10000);
        // The student receives a single close naming the sound's media type.
        QCOMPARE(Received(MsgCloseMedia).last().value("data").toObject().value("mediaType").toString(),
            QStringLiteral("audio"));
    }
};

// Both classes are registered so that each runs as its own test.
PLOVIX_TEST(TestStudentFollows)
PLOVIX_TEST(TestTeacherAnnounces)
#include "tst_SyncedPlay.moc"
