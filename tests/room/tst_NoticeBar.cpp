/*
 * Drives the room's notice strip and dialog by emitting the middle area's ShowMsgNotifyWidget
 * signal, then checks what appears. For each notice type it checks the text, colour, close-button
 * style and layout, and which types open the dialog or show nothing. It also checks how a newer
 * notice restarts the hide timer, how the lost-network notice is held and restored around the
 * media engine's callbacks, and what the dialog buttons do. All slots share one main window built
 * once in initTestCase. init resets the room role and hides both strip and dialog so each case
 * starts from nothing shown. URLs the shell is asked to open are kept in a list, so the trial-over
 * link can be inspected.
 */
#include "RoomScreens.h"
#include "TestRegistry.h"

#include "../app/MainWindowFixture.h"
#include "app/TitleBar.h"
#include "platform/Shell.h"
#include "room/MiddleArea.h"
#include "room/MsgNotifyWindow.h"
#include "room/NotifyType.h"
#include "room/NotifyUIV2.h"
#include "room/RightArea.h"
#include "rtc/CAGEngineEventHandler.h"
#include "rtc/Player.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <thread>

// Every notice of the class room on the main window: strip texts, colours
// and geometry, the dialogs with their buttons, and the one hide timer.
class TestNoticeBar : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;
    // The panel whose signal raises notices; the strip is reached through it.
    MiddleArea* m_middle = nullptr;
    // The strip under test; its dialog is reached through GetDialog.
    MsgNotifyWindow* m_bar = nullptr;
    // Every URL the shell was asked to open since initTestCase; DialogButtonsDoWhatTheySay expects
    // exactly one entry after its click.
    QList<QUrl> m_opened;

    // Emits the signal the room itself uses, so the strip's own slot chooses strip, dialog or
    // nothing; the checks that follow each call expect the result to be visible at once.
    void Raise(int type) { emit m_middle->ShowMsgNotifyWidget(type); }

private slots:
    void initTestCase()
    {
        // One window for all cases; the fixed 1280 x 720 size gives the strip geometry checks
        // below known numbers.
        m_window = MainWindowFixture::Build();
        m_window->resize(1280, 720);
        m_window->show();
        m_middle = m_window->GetMiddleArea();
        m_bar = m_middle->GetMsgNotifyWindow();
        // The replacement opener records the URL and reports success, so a dialog link can be
        // checked without leaving the test.
        Shell::SetUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }
    void cleanupTestCase()
    {
        // An opener that captures nothing is put back before the window goes, since the lambda
        // above captures this test object.
        Shell::SetUrlOpener([](const QUrl&) { return false; });
        delete m_window;
    }
    void init()
    {
        // Role 5 is the starting role of every case; DialogButtonsDoWhatTheySay switches to 7 and
        // Screenshots cycles roles, so this reset keeps cases independent of their order.
        Nexus::GetDataManager()->SetRoomRole(5);
        // The dialog is hidden both directly and through the strip, so a dialog from an earlier
        // row cannot satisfy or spoil the next row's visibility checks.
        m_bar->GetDialog()->hide();
        m_bar->HideDialog();
    }

    void EveryNoticeShowsAsSpecified_data()
    {
        // Each row gives a notice type, the expected kind (blue or yellow strip, nothing, or
        // dialog followed by its mode number) and the expected text.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QList<QPair<int, const char*>> bars {
            { 0x1, "老师打开了您的麦克风权限,您可以按键说话" },
            { 0x2, "老师关闭了您的麦克风权限" },
            { 0x4, "老师打开了您的摄像头权限,您可以开启视频" },
            { 0x8, "老师关闭了您的视频权限" },
            { 0x10, "老师打开了您的文字聊天权限" },
            { 0x20, "老师关闭了您的说话权限" },
            { 0x40, "老师打开了您的白板权限,您可以写写画画" },
            { 0x80, "老师收回了您的白板权限" },
            { 0x200, "网络连接断了,请刷新或者退出重进" },
            { 0x8000, "恭喜您设备恢复正常" },
            { 0x100000, "课件上传中,请稍侯..." },
            { 0x200000, "您有课件上传失败,请检查重传..." },
            { 0x400000, "课件上传成功" },
            { 0x800000, "目前每个学生每节课只能送一个赞哦~" },
            { 0x1000000, "目前只有学生才可以点赞哦~" },
            { 0x2000000, "您的本节课标记已达上限50个哦~" },
            { 0x4000000, "不要过度频繁地标记哦~" },
            { 0x8000000, "标记成功,可在右侧标记栏查看" },
            { 0x10000000, "已达下课时间，课堂将于1小时后关闭~" },
            { 0x20000000, "警报警报，课堂将于半小时后销毁~" },
        };
        // Types listed here expect the blue strip; every other type in the table above expects
        // yellow.
        const QList<int> blue { 0x1, 0x4, 0x10, 0x40, 0x8000, 0x100000, 0x400000, 0x8000000 };
        for (const auto& bar : bars) {
            QTest::addRow("0x%x", bar.first)
                << bar.first << (blue.contains(bar.first) ? "blue" : "yellow") << QString::fromUtf8(bar.second);
        }
        // These three types must leave no strip and no dialog; their text column stays empty.
        for (int silent : { 0x1000, 0x2000, 0x4000 })
            QTest::addRow("0x%x", silent) << silent << "nothing" << QString();
        // Dialog rows carry the mode after the word dialog, so kind.mid(7) turns "dialog 1" into
        // "1" for the mode check.
        QTest::newRow("0x100") << 0x100 << "dialog 1" << QString::fromUtf8("您已被请出教室,请保持课堂秩序哦~");
        // The <br> is part of the expected text, so the dialog text keeps its markup.
        QTest::newRow("0x10000") << 0x10000 << "dialog 4"
                                 << QString::fromUtf8("终于等到您,为了保证上课正常<br>咱们一起做个设备检测呗~");
    }
    void EveryNoticeShowsAsSpecified()
    {
        QFETCH(int, type);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // A strip is already showing, so the dialog and nothing rows prove that the new type hides
        // it, not merely that it shows nothing.
        Raise(NotifyNetworkLost); // something on screen first
        Raise(type);
        NotifyUIV2* dialog = m_bar->GetDialog();
        if (kind.startsWith("dialog")) {
            // Only the dialog: no strip left over the room.
            QVERIFY(!m_bar->isVisible());
            QVERIFY(!m_bar->IsTimerRunning());
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->parentWidget(), m_window);
            QCOMPARE(QString::number(dialog->GetMode()), kind.mid(7));
            QCOMPARE(dialog->GetText(), text);
            // The dialog must be centred on the main window, its parent.
            QCOMPARE(dialog->geometry().center(), m_window->rect().center());
            return;
        }
        // No strip type may open the dialog.
        QVERIFY(!dialog->isVisible());
        if (kind == "nothing") {
            QVERIFY(!m_bar->isVisible());
            return;
        }
        QVERIFY(m_bar->isVisible());
        QCOMPARE(m_bar->parentWidget(), m_window);
        // The strip spans the whole window width at y 40, 40 pixels tall: at width 1280 that is
        // QRect(0, 40, 1280, 40).
        QCOMPARE(m_bar->geometry(), QRect(0, 40, m_window->width(), 40));
        QCOMPARE(m_bar->GetText(), text);
        QCOMPARE(m_bar->IsBlue(), kind == "blue");
        // The close button's style sheet names a different image per colour.
        QVERIFY(m_bar->GetCloseButton()->styleSheet().contains(kind == "blue" ? "close_2_normal" : "close_1_normal"));
        QVERIFY(m_bar->IsTimerRunning());
        const QLabel* label = m_bar->GetTextLabel();
        // The label is its text's advance plus 20: a text 300 pixels wide gives a 320-pixel label.
        QCOMPARE(label->width(), QFontMetrics(label->font()).horizontalAdvance(text) + 20);
        // The label is centred: at width 1280 with a 320 label, x is (1280 - 320) / 2 = 480.
        QCOMPARE(label->x(), (m_window->width() - label->width()) / 2);
        // The icon button ends exactly where the label begins, so icon and text stay together
        // around the centre.
        QCOMPARE(m_bar->GetIconButton()->geometry().right() + 1, label->x());
        // The close button sits 40 pixels from the right edge, x 1240 at width 1280.
        QCOMPARE(m_bar->GetCloseButton()->x(), m_window->width() - 20 - 20);
    }

    void LatestNoticeKeepsTheStripForItsFullTime()
    {
        Raise(NotifyMicrophoneGranted);
        // Part of the first notice's time passes, so a timer that was not restarted would have
        // less than its full period left.
        QTest::qWait(800);
        Raise(NotifyMarkTooSoon);
        // The first notice's time does not cut the second one short.
        QVERIFY2(m_bar->GetRemainingMs() > 2500, qPrintable(QString::number(m_bar->GetRemainingMs())));
        QVERIFY(!m_bar->IsBlue());
        // The strip must hide by itself within 6 s once the timer runs out.
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->isVisible(), 6000);
        // A value outside the table shows the last text until closed.
        Raise(0x40000);
        QVERIFY(m_bar->isVisible());
        QCOMPARE(m_bar->GetText(), QString::fromUtf8("不要过度频繁地标记哦~"));
        // No timer is armed for an unknown type, so only the close click below hides the strip.
        QVERIFY(!m_bar->IsTimerRunning());
        QTest::mouseClick(m_bar->GetCloseButton(), Qt::LeftButton);
        QVERIFY(!m_bar->isVisible());
    }

    void ALessonWithoutMediaShowsTheNetworkNoticeUntilItIsBack()
    {
        const QString lost = QString::fromUtf8("网络连接断了,请刷新或者退出重进");
        Player* player = Nexus::GetPlayer();
        QVERIFY(player);
        // User id 58 matches the uid passed to onRejoinChannelSuccess below.
        Nexus::GetDataManager()->SetUserId(58);
        // No application id nor key: the media never comes, and is told.
        player->InitPlayer();
        // Allows up to 15 s for the failed media start to arrive and raise the network notice.
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->isVisible() && m_bar->GetText() == lost, 15000);
        // The notice is held: its type is recorded and no hide timer runs, so it stays until the
        // connection returns.
        QCOMPARE(m_bar->GetHeldNotice(), int(NotifyNetworkLost));
        QVERIFY(!m_bar->IsTimerRunning());
        // Another notice shows for its time; the held one comes back.
        Raise(NotifyMarkSaved);
        QCOMPARE(m_bar->GetText(), QString::fromUtf8("标记成功,可在右侧标记栏查看"));
        // Once the other notice's timer expires, the held text must come back with the strip still
        // shown.
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->GetText() == lost && m_bar->isVisible(), 6000);
        // Joined again: the notice goes.
        CAGEngineEventHandler::Instance()->onRejoinChannelSuccess("R1", 58, 0);
        QTRY_VERIFY(!m_bar->isVisible());
        // Zero means no notice is held any more.
        QCOMPARE(m_bar->GetHeldNotice(), 0);
        // Lost mid-lesson, the engine says so after its own wait.
        CAGEngineEventHandler::Instance()->onConnectionLost();
        QTRY_VERIFY(m_bar->isVisible() && m_bar->GetText() == lost);
        // Leaving or refreshing the room takes it away with the media.
        emit player->CleanUp();
        QTRY_VERIFY(!m_bar->isVisible());
        QCOMPARE(m_bar->GetHeldNotice(), 0);
        // Releases the engine started by InitPlayer, so the player holds none after this case.
        player->ReleaseEngine();
    }

    void TheEnginesDeviceNewsShowTheDeviceNotices_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("notice");
        // Every stop row uses the disabled state; only the recovery row uses the active one.
        const int stopped = rtc::MEDIA_DEVICE_STATE_DISABLED;
        QTest::newRow("a speaker that does not play")
            << false << int(rtc::AUDIO_PLAYOUT_DEVICE) << stopped << int(NotifyDeviceCheck);
        QTest::newRow("a microphone given up")
            << false << int(rtc::AUDIO_RECORDING_DEVICE) << stopped << int(NotifyDeviceCheck);
        QTest::newRow("a camera given up")
            << true << int(rtc::VIDEO_CAPTURE_DEVICE) << stopped << int(NotifyDeviceCheck);
        QTest::newRow("a speaker that plays again")
            << false << int(rtc::AUDIO_PLAYOUT_DEVICE) << int(rtc::MEDIA_DEVICE_STATE_ACTIVE)
            << int(NotifyDeviceRecovered);
    }

    // A device that stopped, told by the engine on its own thread, offers
    // the device check; one that came back shows the recovery notice.
    void TheEnginesDeviceNewsShowTheDeviceNotices()
    {
        QFETCH(bool, video);
        QFETCH(int, type);
        QFETCH(int, state);
        QFETCH(int, notice);
        QSignalSpy notices(m_middle, &MiddleArea::ShowMsgNotifyWidget);
        // The handler is called from a separate std::thread, so the notice must be passed over to
        // the GUI thread before it can show.
        std::thread engine([video, type, state] {
            CAGEngineEventHandler* handler = CAGEngineEventHandler::Instance();
            if (video)
                handler->onVideoDeviceStateChanged("device 1", type, state);
            else
                handler->onAudioDeviceStateChanged("device 1", type, state);
        });
        // After the join the callback has run, but the notice may still be waiting in the event
        // loop, hence QTRY_COMPARE below.
        engine.join();
        QTRY_COMPARE(notices.size(), 1);
        // The first argument of the first emission is the notice type.
        QCOMPARE(notices.first().first().toInt(), notice);
        if (notice == NotifyDeviceCheck)
            QVERIFY(m_bar->GetDialog()->isVisible());
        else
            QCOMPARE(m_bar->GetText(), QString::fromUtf8("恭喜您设备恢复正常"));
        // Hides the device-check dialog so the next row starts without it.
        m_bar->GetDialog()->hide();
    }

    void DialogButtonsDoWhatTheySay()
    {
        NotifyUIV2* dialog = m_bar->GetDialog();
        // Counts requests for the title bar's device test dialog; the device check's right button
        // must raise exactly one.
        QSignalSpy deviceTest(m_window->GetTitleBar(), &TitleBar::ShowAVTestDialog);
        Raise(NotifyDeviceCheck);
        // The left button's caption follows the dialog mode; this is the device-check one.
        QCOMPARE(dialog->GetLeftButton()->text(), QString::fromUtf8("不需要"));
        QTest::mouseClick(dialog->GetRightButton(), Qt::LeftButton);
        QCOMPARE(deviceTest.size(), 1);
        QVERIFY(!dialog->isVisible());
        // A listener's removal is the end of the trial time; the buttons of
        // the earlier mode are gone.
        Nexus::GetDataManager()->SetRoomRole(7);
        Raise(NotifyKickedOut);
        // With role 7 the kicked-out type opens the trial-over mode, at a fixed 360 x 172.
        QCOMPARE(dialog->GetMode(), int(NotifyUIV2::ModeTrialOver));
        QCOMPARE(dialog->size(), QSize(360, 172));
        QTest::mouseClick(dialog->GetLeftButton(), Qt::LeftButton);
        // The left button opens one URL through the opener installed in initTestCase.
        QCOMPARE(m_opened.size(), 1);
        const QUrlQuery query(m_opened.first());
        // Only the presence of these query keys is checked, not their values.
        for (const char* key : { "v", "uin", "site", "menu" })
            QVERIFY2(query.hasQueryItem(key), key);
        // Opening the link leaves the dialog up.
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->GetRightButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // The count is still one: the trial-over right button closes the dialog without asking for
        // the device test.
        QCOMPARE(deviceTest.size(), 1);
    }

    void ReTestArmsTheDeviceWatcher()
    {
        Profile* profile = Nexus::GetProfile();
        // Starts from a completed first check, so the re-test visibly clears it.
        profile->SetDeviceFirstCheckDone(true);
        Raise(NotifyDeviceRecovered);
        // Called directly; it must hide the strip, mark the first check as not done and request a
        // re-test.
        m_bar->OnDeviceReTest();
        QVERIFY(!m_bar->isVisible());
        QVERIFY(!profile->GetDeviceFirstCheckDone());
        QVERIFY(profile->GetDeviceReTestRequested());
    }

    // In the room the strip lies over the centre panel only, below the tiles
    // above it, after a new layout too: the user list and the video column
    // stay in view.
    void InTheRoomTheStripCoversNeitherTheUsersNorTheVideo()
    {
        // Leaves and re-enters the room so the strip is laid out for the room.
        MainWindowFixture::BackToCourseHome(m_window);
        MainWindowFixture::EnterRoom(m_window);
        Raise(NotifyCameraGranted);
        for (const QSize& size : { QSize(1280, 720), QSize(1500, 800) }) {
            m_window->resize(size);
            // Each resize is followed by SetupLayout; the strip must then match the middle area's
            // top-left and width, 40 pixels tall.
            m_window->SetupLayout();
            QCOMPARE(m_bar->geometry(), QRect(m_middle->x(), m_middle->y(), m_middle->width(), 40));
            QVERIFY(!m_bar->geometry().intersects(m_window->GetRightArea()->geometry()));
        }
        RoomScreens::SaveScaled(m_window, "notice-in-room", 1.0, "x1");
        // Returns to the course home at 1280 x 720, so later cases start from the same layout as
        // initTestCase.
        MainWindowFixture::BackToCourseHome(m_window);
        m_window->resize(1280, 720);
    }

    // One row per scale, taken from RoomScreens.
    void Screenshots_data() { RoomScreens::ScaleRows(); }
    void Screenshots()
    {
        double factor = 1;
        QString folder;
        // Reads the current row's scale into factor and folder.
        RoomScreens::UseRowScale(factor, folder);
        const QList<QPair<int, QString>> shots { { NotifyMicrophoneGranted, "notice-blue" },
            { NotifyNetworkLost, "notice-yellow" }, { NotifyRoomClosing, "notice-yellow-long" } };
        for (const auto& shot : shots) {
            Raise(shot.first);
            RoomScreens::SaveScaled(m_bar, shot.second, factor, folder);
        }
        // Role 5 with the kicked-out type gives the removal dialog and role 7 gives the trial-over
        // one; the third entry is the device check.
        const QList<QPair<int, QString>> dialogs { { 5, "notice-dialog-removed" }, { 7, "notice-dialog-trial-over" },
            { 5, "notice-dialog-device-check" } };
        for (const auto& dialog : dialogs) {
            Nexus::GetDataManager()->SetRoomRole(dialog.first);
            // The type is chosen by the shot name's ending, so only a name ending in check raises
            // the device check.
            Raise(dialog.second.endsWith("check") ? NotifyDeviceCheck : NotifyKickedOut);
            RoomScreens::SaveScaled(m_bar->GetDialog(), dialog.second, factor, folder);
        }
    }
};

PLOVIX_TEST(TestNoticeBar)
#include "tst_NoticeBar.moc"
