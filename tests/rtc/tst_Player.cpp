/*
 * Drives the video panel (Player) and its tiles (PlayerItem) through a lesson's events, checking
 * layout, visibility, engine calls and link alarms. Before each test, init resets the engine
 * control, builds a 1400×700 window holding the strip and the panel, and registers both with
 * Nexus. It then joins R100 as the local user and waits for the join signal before clearing the
 * journal. Tests add members through Member and show tiles with Tick under an overridden clock.
 * cleanup unregisters the widgets and deletes the window, after which no engine object may remain.
 */
#include "LogCapture.h"
#include "Members.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "RtcEngineControl.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/UserSettings.h"
#include "room/RightMiddleArea.h"
#include "rtc/AgoraVideoFrameObserver.h"
#include "rtc/CAGEngineEventHandler.h"
#include "rtc/CAgoraObject.h"
#include "rtc/Player.h"
#include "rtc/PlayerItem.h"
#include "rtc/RtcClock.h"
#include "session/DataManager.h"
#include "session/UserInfo.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace control = RtcEngineControl;

// The video panel with its tiles, over the stand-in engine, in a room whose
// members the test makes. The local user is 58.
class TestPlayer : public QObject
{
    Q_OBJECT

private:
    // Made once by TestSupport::StartHub for the whole run; its data manager holds the room's
    // members and the local user id.
    Profile* m_profile = nullptr;
    DataManager* m_data = nullptr;
    QWidget* m_room = nullptr; // the window the panel and the strip sit in
    // The strip the tiles move into once four are shown, 1100×165 at the window's left.
    RightMiddleArea* m_strip = nullptr;
    // The panel under test, 300×450 at the window's right; deleted together with m_room.
    Player* m_player = nullptr;

    // The member is added to the room's data so the panel can find it when CameraStatusChanged is
    // emitted for it.
    UserInfo* Member(int uid, int role, int permission, int action, const QString& name)
    {
        UserInfo* user = NewMember(uid, role, permission, action, name);
        m_data->AddMember(user);
        return user;
    }
    // Null when the panel holds no tile for uid, since value() on the tile map gives a null
    // pointer for a missing key.
    PlayerItem* Tile(int uid) const { return m_player->GetTiles().value(uid); }
    // Shows the tiles whose frames arrived, as the panel's timer does.
    void Tick(qint64 now)
    {
        // The override comes first so that OnAgoraObserverCalc measures each frame's age from now.
        RtcClock::SetOverride(now);
        m_player->OnAgoraObserverCalc();
    }

    // The panel at both display scales, as a person will look at it.
    void Shoot(QWidget* widget, const QString& name)
    {
        for (const auto& scale : { qMakePair(1.0, QString("x1")), qMakePair(1.5, QString("x1.5")) }) {
            // Each scale is set and the panel re-laid out before its screenshot, named with the
            // scale's suffix, e.g. video-panel-1-x1.5.
            m_profile->SetScale(scale.first, scale.second);
            m_player->OnPlayerSizeAdjust();
            QTest::qWait(300); // the tiles settle at the new scale
            TestSupport::SaveScreenshot(widget, name + scale.second);
        }
        // Back to scale 1 so later geometry checks see unscaled sizes.
        m_profile->SetScale(1.0, "x1");
    }

private slots:
    void initTestCase()
    {
        m_profile = TestSupport::StartHub("http://127.0.0.1:9");
        m_data = m_profile->GetDataManager();
        // 58 is the local user throughout: its tile drives the local preview and shows no video
        // switch.
        m_data->SetUserId(58);
        // The data phase is raised through Nexus's signal and read back before any panel is built.
        emit Nexus::Instance()->UpdateDataPrepPhase(3);
        QCOMPARE(Nexus::GetDataPrepPhase(), 3);
    }
    void cleanupTestCase() { Nexus::Teardown(); }
    void init()
    {
        // Reset drops the previous test's engine-control state; the join delay is why the join
        // answer is awaited below instead of assumed.
        control::Reset();
        control::SetJoinDelay(10);
        m_room = new QWidget();
        m_room->resize(1400, 700);
        m_strip = new RightMiddleArea(m_room);
        m_strip->setGeometry(0, 0, 1100, 165);
        m_player = new Player(m_room);
        m_player->setGeometry(1100, 0, 300, 450);
        // Nexus is how the rest of the application reaches the panel and strip; cleanup unsets
        // both before the window is deleted.
        Nexus::SetRightMiddleArea(m_strip);
        Nexus::SetPlayer(m_player);
        m_room->show();
        // The media player gets the engine object before the join, and the spy exists before the
        // join so its asynchronous answer is not missed.
        CAgoraObject* agora = CAgoraObject::GetAgoraObject("app");
        m_player->GetMediaPlayer()->SetAgoraObject(agora);
        QSignalSpy joined(m_player, &Player::JoinChannelSuccess);
        QVERIFY(agora->JoinChannel("R100", 58, "K"));
        QVERIFY(agora->EnableVideo(true));
        // Room data is reset after the join so each test starts with only the members it adds.
        m_data->ResetRoomData();
        // The engine's own answer lands before a test counts joins of its own.
        QTRY_COMPARE(joined.size(), 1);
        // Cleared only after the join has answered, so journal counts in a test hold just the
        // calls that test causes.
        control::ClearJournal();
    }
    void cleanup()
    {
        // Resets the clock override that Tick and the tests set.
        RtcClock::SetOverride(0);
        // Nexus is cleared before the window goes so it never holds pointers to deleted widgets.
        Nexus::SetPlayer(nullptr);
        Nexus::SetRightMiddleArea(nullptr);
        delete m_room; // the panel releases the engine
        // Deleting the panel must release the engine; a surviving instance would carry into the
        // next test's init.
        QVERIFY(!CAgoraObject::Instance());
    }

    void CameraCountsOnlyWithRightAndCameraOn_data()
    {
        // permission and action are set on the local user after its camera first came on; tile
        // says whether its tile must remain.
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("tile");
        QTest::newRow("right and camera on") << 4 << 4 << true;
        QTest::newRow("camera off, right kept") << 4 << 8 << false;
        QTest::newRow("right withdrawn") << 0 << 4 << false;
    }
    void CameraCountsOnlyWithRightAndCameraOn()
    {
        QFETCH(int, permission);
        QFETCH(int, action);
        QFETCH(bool, tile);
        // The local user's tile turns the local preview on; the row then changes that user's
        // state.
        UserInfo* self = Member(58, 5, 4, 4, "我");
        emit m_player->CameraStatusChanged(self);
        QVERIFY(Tile(58));
        QCOMPARE(m_player->GetCurStreamPlayerNum(), 1);
        QVERIFY(control::IsLocalPreviewActive());
        // The camera-off notice (or the right withdrawn) reaches the panel.
        self->SetPermission(permission);
        self->SetActionStatus(action);
        emit m_player->CameraStatusChanged(self);
        QCOMPARE(Tile(58) != nullptr, tile);
        QCOMPARE(m_player->GetCurStreamPlayerNum(), tile ? 1 : 0);
        QCOMPARE(control::IsLocalPreviewActive(), tile);
        if (!tile) {
            // A removed tile switches capture off in the engine, and exactly once.
            QCOMPARE(control::JournalOf("setParameters {\"rtc.video.capture\":false").size(), 1);
        }
    }

    void TilesFollowTheAgeOfFrames()
    {
        // Both members get tiles at once, but only 61 sends a frame.
        emit m_player->CameraStatusChanged(Member(61, 5, 4, 4, "李四"));
        emit m_player->CameraStatusChanged(Member(62, 5, 4, 4, "王五")); // sends nothing
        QVERIFY(Tile(61) && Tile(62));
        // A tile shows once its frame has arrived and Tick runs; 62, without a frame, stays hidden
        // and is not counted.
        RenderedFrame(61);
        const qint64 now = RtcClock::NowSeconds();
        Tick(now);
        QVERIFY(!Tile(61)->isHidden());
        QVERIFY(Tile(62)->isHidden());
        QCOMPARE(m_player->GetCurStreamPlayerNum(), 1);
        // A single shown tile fills the whole 300×450 panel.
        QCOMPARE(Tile(61)->geometry(), QRect(0, 0, 300, 450));
        // The frames stop: hidden only once they are more than 10 s old.
        qint64 stamp = 0;
        // stamp is 61's last frame time in the seconds Tick moves: at stamp + 10 the frame is
        // exactly 10 s old and still shown, at stamp + 11 it is past the limit.
        QVERIFY(AgoraVideoFrameObserver::FrameTime(61, &stamp));
        Tick(stamp + 10);
        QVERIFY(!Tile(61)->isHidden());
        Tick(stamp + 11);
        QVERIFY(Tile(61)->isHidden());
        QCOMPARE(m_player->GetCurStreamPlayerNum(), 0);
        // They come back: shown within a second.
        const qint64 back = stamp + 20;
        // The clock is set before the frame arrives, so the frame is stamped with back, as
        // FrameTimes confirms.
        RtcClock::SetOverride(back);
        RenderedFrame(61);
        QCOMPARE(AgoraVideoFrameObserver::FrameTimes().value(61), back);
        Tick(back + 1);
        QVERIFY(!Tile(61)->isHidden());
        // Switched off by the local user, and on again: no longer shown or
        // hidden by age.
        m_player->OnCamaraHide(61);
        // The first OnCamaraHide mutes the peer's video in the engine and the second unmutes it,
        // each leaving one journal entry.
        QCOMPARE(control::JournalOf("setObject rtc.video.mute_peer {\"uid\":61,\"mute\":true}").size(), 1);
        m_player->OnCamaraHide(61);
        QCOMPARE(control::JournalOf("setObject rtc.video.mute_peer {\"uid\":61,\"mute\":false}").size(), 1);
        // After the second call the status reads on, and even 30 s after the last frame the tile
        // stays shown.
        QVERIFY(m_player->GetAgoraVideoStatusById(61));
        Tick(back + 30);
        QVERIFY(!Tile(61)->isHidden());
    }

    void LayoutsForOneTwoAndMoreTiles()
    {
        emit m_player->CameraStatusChanged(Member(57, 4, 4, 4, "张老师"));
        RenderedFrame(57);
        Tick(RtcClock::NowSeconds());
        // A teacher alone fills the panel, and the engine draws 57's video on that tile's surface.
        QCOMPARE(Tile(57)->geometry(), QRect(0, 0, 300, 450));
        QVERIFY(Tile(57)->IsTeacher());
        QCOMPARE(control::BoundView(57), Tile(57)->GetVideoSurface());
        Shoot(m_player, "video-panel-1-");
        // A student below the teacher.
        emit m_player->CameraStatusChanged(Member(61, 5, 4, 4, "一个名字很长很长很长的学生"));
        RenderedFrame(61);
        Tick(RtcClock::NowSeconds());
        // Two tiles split the 450-high panel into halves, the teacher on top.
        QCOMPARE(Tile(57)->geometry(), QRect(0, 0, 300, 225));
        QCOMPARE(Tile(61)->geometry(), QRect(0, 225, 300, 225));
        // The video switch shows on the student's tile; the like button shows only on the
        // teacher's.
        QVERIFY(Tile(61)->findChild<QPushButton*>("videoSwitch")->isVisible());
        QVERIFY(!Tile(61)->findChild<QPushButton*>("likeButton")->isVisible());
        QVERIFY(Tile(57)->findChild<QPushButton*>("likeButton")->isVisible());
        Shoot(m_player, "video-panel-2-");
        // Four: all move into the strip, teacher first.
        emit m_player->CameraStatusChanged(Member(62, 5, 4, 4, "王五"));
        emit m_player->CameraStatusChanged(Member(63, 6, 4, 4, "赵六"));
        for (unsigned uid : { 57, 61, 62, 63 })
            RenderedFrame(uid);
        Tick(RtcClock::NowSeconds());
        QCOMPARE(m_player->GetCurStreamPlayerNum(), 4);
        // Strip tiles are 4:3 with an 8 margin and a 4 gap: in the 165-high strip h = 149 and w =
        // int(149 / 0.75) = 198, so 61 starts at x = 210 and 63, the fourth, at 3 × 202 + 8 = 614.
        const int h = m_strip->height() - 16;
        const int w = int(h / 0.75);
        QCOMPARE(Tile(57)->parentWidget(), m_strip);
        QCOMPARE(Tile(57)->geometry(), QRect(8, 8, w, h));
        QCOMPARE(Tile(61)->geometry(), QRect(w + 4 + 8, 8, w, h));
        QCOMPARE(Tile(63)->geometry(), QRect(3 * (w + 4) + 8, 8, w, h));
        Shoot(m_room, "video-panel-4-");
    }

    void TileSwitchAndName_data()
    {
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("elided");
        QTest::addColumn<bool>("switchShown");
        QTest::newRow("another user, short name") << 61 << "李四" << false << true;
        QTest::newRow("another user, long name") << 61 << "一个名字很长很长的学生" << true << true;
        QTest::newRow("the local user") << 58 << "我" << false << false;
        QTest::newRow("a name with markup") << 62 << "<b>李" << false << true;
    }
    void TileSwitchAndName()
    {
        QFETCH(int, uid);
        QFETCH(QString, name);
        QFETCH(bool, elided);
        QFETCH(bool, switchShown);
        emit m_player->CameraStatusChanged(Member(uid, 5, 4, 4, name));
        PlayerItem* tile = Tile(uid);
        // Reparented and sized by hand, so the name's elision is judged in a known 300-wide tile
        // whatever layout CameraStatusChanged chose.
        tile->setParent(m_player);
        tile->setGeometry(0, 0, 300, 225);
        tile->Arrange();
        QStringList texts;
        // Only the tile's own labels are read, through ShownText, so elision and markup are seen
        // as displayed.
        for (QLabel* child : tile->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            texts << TestSupport::ShownText(child);
            if (!child->toolTip().isEmpty())
                QCOMPARE(TestSupport::ShownAsText(child->toolTip()), name);
        }
        // An elided name is absent from the texts while exactly one text holds the ellipsis; the
        // markup row expects "<b>李" among the texts as written, neither rendered nor shortened.
        QVERIFY2(texts.contains(name) == !elided, qPrintable(texts.join("|")));
        QCOMPARE(texts.filter(QString::fromUtf8("…")).size(), elided ? 1 : 0);
        auto* button = tile->findChild<QPushButton*>("videoSwitch");
        // The local user's tile has no switch, so that row ends here.
        QCOMPARE(button->isVisible(), switchShown);
        if (!switchShown)
            return;
        // Twice: off, then back to the open icon and the grey surface.
        const QString surface = tile->GetVideoSurface()->styleSheet();
        // The first click switches the video off: new tooltip, the close icon, which must exist in
        // the resources, and a changed surface style; the second click restores the open icon and
        // the very same surface style.
        button->click();
        QCOMPARE(button->toolTip(), QString("恢复该视频"));
        QVERIFY(button->styleSheet().contains(":/resource/like/x1/video_close.png"));
        QVERIFY(QFile::exists(":/resource/like/x1/video_close.png"));
        QVERIFY(tile->GetVideoSurface()->styleSheet() != surface);
        button->click();
        QCOMPARE(button->toolTip(), QString("关闭该视频"));
        QVERIFY(button->styleSheet().contains(":/resource/like/x1/video_open.png"));
        QCOMPARE(tile->GetVideoSurface()->styleSheet(), surface);
    }

    void LeavingStopsTheRecordingFirst()
    {
        const QString path = QDir::tempPath() + "/plovix-player-recording.aac";
        CAgoraObject* agora = CAgoraObject::Instance();
        // A running recording, with the class-recording flag and room set, is what CleanUp must
        // end.
        QVERIFY(agora->StartAudioRecording(path, 2));
        m_profile->SetClassRecordingFlag(true);
        m_profile->SetRecordingRoomId("R100");
        emit m_player->CameraStatusChanged(Member(58, 5, 4, 4, "我"));
        QSignalSpy camera(m_data, &DataManager::LocalCameraStatusNofity);
        // In the journal the recording stop must come before leaveChannel; CleanUp also clears the
        // flag but keeps the room id, notifies the local camera status once and drops every tile.
        emit m_player->CleanUp();
        const QStringList calls = control::Journal();
        const int stop = calls.indexOf("setBool che.audio.stop_recording true");
        QVERIFY(stop >= 0 && stop < calls.indexOf("leaveChannel"));
        QVERIFY(!control::IsRecording());
        QVERIFY(!m_profile->GetClassRecordingFlag());
        QCOMPARE(m_profile->GetRecordingRoomId(), QString("R100")); // restarted on re-entry
        QCOMPARE(camera.size(), 1);
        QVERIFY(m_player->GetTiles().isEmpty());
        QFile::remove(path);
    }

    void LinkQualityAlarm_data()
    {
        // Each row reports the local link every 2 s of overridden time for seconds; reports lists
        // the rx, tx pair of each expected alarm.
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("rx");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QList<int>>("reports"); // rx, tx of each alarm
        QTest::newRow("best link: the first evaluation only") << 1 << 1 << 60 << QList<int> { 1, 1 };
        QTest::newRow("poor link: every 21 s") << 3 << 4 << 60 << QList<int> { 4, 3, 4, 3 };
        QTest::newRow("not 21 s yet") << 3 << 4 << 20 << QList<int> {};
        QTest::newRow("unknown quality") << 0 << 4 << 60 << QList<int> {};
    }
    void LinkQualityAlarm()
    {
        QFETCH(int, tx);
        QFETCH(int, rx);
        QFETCH(int, seconds);
        QFETCH(QList<int>, reports);
        CAGEngineEventHandler* handler = CAGEngineEventHandler::Instance();
        // The quality ring and the reported flag are reset so no row inherits state from the one
        // before.
        handler->ResetQualityRing();
        m_profile->SetQosReported(false);
        QSignalSpy alarms(m_data, &DataManager::AgeroQosReport);
        const qint64 start = 1700000000;
        // s = 0, 2, …, seconds gives 31 reports in 60 s; a 60-s run spans two whole 21-s periods,
        // so a poor link alarms twice, while 20 s spans none.
        for (int s = 0; s <= seconds; s += 2) {
            RtcClock::SetOverride(start + s);
            handler->onNetworkQuality(0, tx, rx);
            handler->onNetworkQuality(7, 6, 6); // another user's link: ignored
        }
        QList<int> seen;
        for (const QList<QVariant>& alarm : alarms)
            seen << alarm.at(0).toInt() << alarm.at(1).toInt();
        QCOMPARE(seen, reports);
    }

    void LinkQualityAlarmTellsAnOutage()
    {
        CAGEngineEventHandler* handler = CAGEngineEventHandler::Instance();
        handler->ResetQualityRing();
        m_profile->SetQosReported(false);
        QSignalSpy alarms(m_data, &DataManager::AgeroQosReport);
        // Clean for 30 s, down for 40 s, then clean for two minutes: the
        // report whose period was all down reads down, and none is poor
        // after the return.
        const qint64 start = 1700000000;
        // Quality is 6 for s = 30 to 68 and 1 otherwise; the alarms expected read 1, then 4, then
        // 6, and none follows once the link is clean again.
        for (int s = 0; s <= 190; s += 2) {
            RtcClock::SetOverride(start + s);
            const int quality = s >= 30 && s < 70 ? 6 : 1;
            handler->onNetworkQuality(0, quality, quality);
        }
        QList<int> seen;
        for (const QList<QVariant>& alarm : alarms)
            seen << alarm.at(0).toInt() << alarm.at(1).toInt();
        QCOMPARE(seen, (QList<int> { 1, 1, 4, 4, 6, 6 }));
    }

    void JoinOfTheLocalUserReachesThePanel()
    {
        QSignalSpy joined(m_player, &Player::JoinChannelSuccess);
        // A join reported for another uid emits nothing on the panel.
        CAGEngineEventHandler::Instance()->onJoinChannelSuccess("R100", 61, 0);
        QCOMPARE(joined.size(), 0);
        CAGEngineEventHandler::Instance()->onJoinChannelSuccess("R100", 58, 0);
        QCOMPARE(joined.size(), 1);
    }
};

PLOVIX_TEST(TestPlayer)
#include "tst_Player.moc"
