// A student who enters the class room after the teacher switched the camera
// on: the teacher's picture is in the student's tile at once, at a first
// entry and again after leaving and entering again (a room of the demo
// school, whose members all enter with the camera off). This process is the
// student's client (room entry on the local service, video panel and
// engine); the teacher is a participant of the service's room and an
// rtc_peer process sending the generated camera through the media server.
#include "../session/RoomSetup.h"
#include "Participant.h"
#include "RemotePeer.h"
#include "RtcEngineControl.h"
#include "TestRegistry.h"
#include "TestSupport.h"
#include "TilePicture.h"
#include "VideoProbes.h"

#include "platform/rtc/Media.h"
#include "rtc/AgoraVideoFrameObserver.h"
#include "rtc/Player.h"
#include "rtc/PlayerItem.h"
#include "session/MsgType.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr unsigned kTeacher = 57;
// The bound the lesson asks for, from the room showing to the picture.
// The sanitizers' allocator slows every library of the process (4-5 s
// alone, 8 s beside other tests): there the picture only has to come, and
// the bound is judged by the plain build.
constexpr qint64 kSeenWithinMs = TestSupport::kSlowdown > 1 ? 20000 : 2000;

} // namespace

class TestLateJoiner : public QObject
{
    Q_OBJECT

    RoomSetup m_setup;
    std::unique_ptr<Participant> m_teacher;
    std::unique_ptr<RemotePeer> m_camera;
    Player* m_player = nullptr;
    bool m_pixels = false;

    // Enters the room; the time from the room showing to the teacher's
    // picture in the tile (drawn on the screen under X; offscreen, with no
    // pixels to read, the first picture reached the tile's view and more
    // came after the room showed), -1 when it did not come within 20 s.
    qint64 EnterAndSee(const QString& shot)
    {
        RtcEngineControl::ClearJournal();
        emit m_setup.data->EnterRoom();
        if (!QTest::qWaitFor([] { return Nexus::GetDataPrepPhase() == 3; }, 20000))
            return -1;
        QElapsedTimer showing;
        showing.start();
        const int framesAtShowing = VideoProbes::RenderedFrames(kTeacher);
        const QString drawnLine = QStringLiteral("callback onFirstRemoteVideoFrame uid=%1").arg(kTeacher);
        QImage pixels;
        // Where the time went, told with the result.
        qint64 tileAt = -1;
        qint64 frameAt = -1;
        for (;;) {
            PlayerItem* tile = m_player->GetTiles().value(kTeacher);
            if (tile && tileAt < 0)
                tileAt = showing.elapsed();
            if (frameAt < 0 && AgoraVideoFrameObserver::FrameTime(kTeacher, nullptr))
                frameAt = showing.elapsed();
            const bool shown = tile && !tile->isHidden() && m_player->GetCurStreamPlayerNum() == 1;
            if (shown && !m_pixels && VideoProbes::RenderedFrames(kTeacher) > framesAtShowing
                && !RtcEngineControl::JournalOf(drawnLine).isEmpty())
                break;
            if (shown && TilePicture::ShowsPicture(pixels = TilePicture::Pixels(tile)))
                break;
            if (showing.elapsed() > 20000)
                return -1;
            QTest::qWait(20);
        }
        const qint64 seen = showing.elapsed();
        qInfo() << shot << "picture" << seen << "ms after the room showed; tile made at" << tileAt
                << "ms, first frame at" << frameAt << "ms";
        if (m_pixels) {
            QDir().mkpath(TestSupport::ScreenshotFolder());
            pixels.save(TestSupport::ScreenshotFolder() + "/" + shot + ".png", "PNG");
        }
        return seen;
    }

    void Leave()
    {
        // As the class room's exit does: the panel leaves the channel and
        // says the camera is off, the room is told the user went.
        emit m_player->CleanUp();
        emit m_setup.data->SendUserLogoutMsg(1);
        Nexus::Instance()->CleanUp();
        emit Nexus::Instance()->LocalRefresh();
        emit m_setup.data->CleanUp();
        QVERIFY(QTest::qWaitFor([this] { return m_player->GetTiles().isEmpty(); }, 5000));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        m_pixels = QGuiApplication::platformName() == QLatin1String("xcb");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        // GStreamer reads its plugins once per home; a user's home keeps
        // what it read, the test's fresh one does not: read before the
        // clock runs.
        rtcmedia::Init();
        QVERIFY(m_setup.Start("1", { "--media-server" }));
        QVERIFY(m_setup.service.MediaUrl().startsWith("ws://"));
        m_setup.AddSession("S102", "R102", "102102");
        m_player = new Player();
        m_player->resize(320, 240);
        m_player->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_player));
        Nexus::SetPlayer(m_player);

        // The teacher is in the room with the camera on well before.
        m_teacher = std::make_unique<Participant>(m_setup.service, "57", "R102", QStringLiteral("王老师"));
        QVERIFY(m_teacher->Join());
        m_camera = std::make_unique<RemotePeer>(m_setup.service, "R102", kTeacher);
        QVERIFY2(m_camera->Start(), qPrintable(m_camera->ErrorText()));
        QVERIFY(!m_camera->WaitFor("onJoinChannelSuccess", kTeacher).isEmpty());
        QVERIFY(
            m_teacher->Send(MsgCameraStatus, { { "name", "camera" }, { "value", "open" }, { "operatorId", "57" } }));
        // Well before: the media server reports on what it receives of the
        // teacher (a link quality of 1 to 4; 0 before its reports, 5 and 6
        // when they do not come), from its second report on, some 4 s after
        // the connection.
        QVERIFY(!m_camera
                     ->WaitFor("onNetworkQuality",
                         [](const QJsonObject& event) {
                             const int tx = event.value("tx").toInt();
                             return event.value("uid").toInt() == 0 && tx >= 1 && tx <= 4;
                         })
                     .isEmpty());
    }
    void cleanupTestCase()
    {
        if (m_player) {
            Nexus::SetPlayer(nullptr);
            delete m_player;
        }
        m_camera.reset();
        Nexus::Teardown();
    }

    void TheTeachersPictureIsInTheTileAtOnce()
    {
        m_setup.data->OnRoomEntry("S102");
        const qint64 first = EnterAndSee("late-joiner-first-entry");
        QVERIFY2(first >= 0 && first <= kSeenWithinMs, qPrintable(QString::number(first)));
        Leave();
        const qint64 again = EnterAndSee("late-joiner-entered-again");
        QVERIFY2(again >= 0 && again <= kSeenWithinMs, qPrintable(QString::number(again)));

        // The teacher switches the camera off: the tile goes and the
        // teacher's card covers the panel again.
        QVERIFY(m_camera->Send("mute-video 1"));
        QVERIFY(
            m_teacher->Send(MsgCameraStatus, { { "name", "camera" }, { "value", "close" }, { "operatorId", "57" } }));
        QVERIFY(QTest::qWaitFor([this] { return m_player->GetTiles().isEmpty(); }, 10000));
        QCOMPARE(m_player->GetCurStreamPlayerNum(), 0);
        QTRY_VERIFY(m_player->GetTeacherInfo()->isVisible());
        QCOMPARE(m_player->GetTeacherInfo()->geometry(), m_player->rect());
        if (m_pixels) {
            QTest::qWait(200);
            QImage card = QGuiApplication::primaryScreen()->grabWindow(m_player->winId()).toImage();
            card.save(TestSupport::ScreenshotFolder() + "/late-joiner-camera-off.png", "PNG");
            QVERIFY(!TilePicture::ShowsPicture(card));
        }
    }
};

PLOVIX_TEST(TestLateJoiner)
#include "tst_LateJoiner.moc"
