// A student whose camera the teacher allowed and who switched it on stays in
// the teacher's tile when the teacher enters again, when the teacher's
// connection comes back after the student switched the camera on meanwhile,
// and when the teacher takes the right and gives it again. This process is
// the teacher's client (room R102 of the demo school, where students enter
// without the camera right); the student is a participant of the service's
// room and an rtc_peer process sending the generated camera.
#include "../session/RoomSetup.h"
#include "LogCapture.h"
#include "Participant.h"
#include "RemotePeer.h"
#include "TestRegistry.h"
#include "TestSupport.h"
#include "TilePicture.h"

#include "platform/rtc/Media.h"
#include "rtc/Player.h"
#include "session/MsgType.h"
#include "session/UserInfo.h"

#include <QElapsedTimer>

namespace {

constexpr unsigned kStudent = 58;
// From the room showing (or the member list coming back) to the picture.
// The sanitizers' allocator slows every library of the process (4-5 s
// alone, 8 s beside other tests): there the picture only has to come, and
// the bound is judged by the plain build.
constexpr qint64 kSeenWithinMs = TestSupport::kSlowdown > 1 ? 20000 : 2000;

} // namespace

class TestCameraAfterReEntry : public QObject
{
    Q_OBJECT

    RoomSetup m_setup;
    std::unique_ptr<Participant> m_student;
    std::unique_ptr<RemotePeer> m_camera;
    Player* m_player = nullptr;
    bool m_pixels = false;

    int StudentRights() const { return m_setup.data->GetUserInfoByUid(QString::number(kStudent))->GetPermission(); }
    bool SwitchCamera(bool on)
    {
        return m_camera->Send(on ? "mute-video 0" : "mute-video 1")
            && m_student->Send(
                MsgCameraStatus, { { "name", "camera" }, { "value", on ? "open" : "close" }, { "operatorId", "58" } });
    }
    void Allow(bool allowed)
    {
        emit m_setup.data->LocalUsrPermChange(MsgUserPrivilege, allowed ? 10002 : 10001, 4, int(kStudent));
        QTRY_COMPARE(bool(StudentRights() & 4), allowed);
    }

    // The time until the student's picture is in the tile (drawn on the
    // screen under X), -1 when it did not come within 20 s.
    qint64 SeeStudent(const QString& shot)
    {
        QElapsedTimer waiting;
        waiting.start();
        QImage pixels;
        const bool seen = QTest::qWaitFor(
            [&] {
                PlayerItem* tile = m_player->GetTiles().value(kStudent);
                return tile && !tile->isHidden()
                    && (!m_pixels || TilePicture::ShowsPicture(pixels = TilePicture::Pixels(tile)));
            },
            20000);
        const qint64 at = seen ? waiting.elapsed() : -1;
        qInfo() << shot << "picture after" << at << "ms";
        if (QDir().mkpath(TestSupport::ScreenshotFolder()) && m_pixels)
            pixels.save(TestSupport::ScreenshotFolder() + "/" + shot + ".png", "PNG");
        return at;
    }
    bool Enter()
    {
        emit m_setup.data->EnterRoom();
        return QTest::qWaitFor([] { return Nexus::GetDataPrepPhase() == 3; }, 20000);
    }
    // In the room with the student's camera allowed, on and in the tile.
    void EnterWithTheStudentsPicture()
    {
        QVERIFY(Nexus::GetDataPrepPhase() == 3 || Enter());
        Allow(true);
        QVERIFY(SwitchCamera(true));
        QVERIFY(SeeStudent("camera-after-reentry-first") >= 0);
    }
    void Leave()
    {
        // As the class room's exit does.
        emit m_player->CleanUp();
        emit m_setup.data->SendUserLogoutMsg(1);
        Nexus::Instance()->CleanUp();
        emit Nexus::Instance()->LocalRefresh();
        emit m_setup.data->CleanUp();
        QTRY_VERIFY(m_player->GetTiles().isEmpty());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        m_pixels = QGuiApplication::platformName() == QLatin1String("xcb");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        rtcmedia::Init();
        m_setup.localUid = 57;
        QVERIFY(m_setup.Start("1", { "--media-server" }));
        m_setup.AddSession("S102", "R102", "102102");
        m_setup.data->OnRoomEntry("S102");
        m_player = new Player();
        m_player->resize(320, 240);
        m_player->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_player));
        Nexus::SetPlayer(m_player);
        m_student = std::make_unique<Participant>(m_setup.service, "58", "R102", QStringLiteral("张同学"));
        QVERIFY(m_student->Join());
        m_camera = std::make_unique<RemotePeer>(m_setup.service, "R102", kStudent);
        QVERIFY2(m_camera->Start(), qPrintable(m_camera->ErrorText()));
        QVERIFY(!m_camera->WaitFor("onJoinChannelSuccess", kStudent).isEmpty());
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

    void TheTeacherEntersAgain()
    {
        EnterWithTheStudentsPicture();
        Leave();
        QVERIFY(Enter());
        const qint64 again = SeeStudent("camera-after-reentry-again");
        QVERIFY2(again >= 0 && again <= kSeenWithinMs, qPrintable(QString::number(again)));
        QVERIFY(StudentRights() & 4);
    }

    void TheTeachersConnectionComesBack()
    {
        EnterWithTheStudentsPicture();
        QVERIFY(SwitchCamera(false));
        QTRY_VERIFY(m_player->GetTiles().isEmpty());
        // The student switches the camera on while the teacher is away.
        QVERIFY(m_setup.room->Refuse(1500));
        QCOMPARE(m_setup.room->Drop("57"), 1);
        QTRY_COMPARE(m_setup.room->OpenCount("57"), 0);
        QVERIFY(SwitchCamera(true));
        LogCapture log;
        QTRY_VERIFY_WITH_TIMEOUT(log.Count("exit DataManager::GetUserListV2") >= 1, 15000);
        const qint64 back = SeeStudent("camera-after-reconnection");
        QVERIFY2(back >= 0 && back <= kSeenWithinMs, qPrintable(QString::number(back)));
    }

    // Without the right the camera is not shown; given again, it is.
    void TheRightTakenAndGivenAgain()
    {
        EnterWithTheStudentsPicture();
        Allow(false);
        QTRY_VERIFY(m_player->GetTiles().isEmpty());
        Allow(true);
        const qint64 again = SeeStudent("camera-right-given-again");
        QVERIFY2(again >= 0 && again <= kSeenWithinMs, qPrintable(QString::number(again)));
    }
};

PLOVIX_TEST(TestCameraAfterReEntry)
#include "tst_CameraAfterReEntry.moc"
