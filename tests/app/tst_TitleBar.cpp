/*
 * Drives the main window's title bar inside one logged-in window, built once by MainWindowFixture.
 * It covers the course-list and classroom layouts, the size and position of the bar's parts, the
 * exit, device-test and support commands, pop-ups that replace each other and close on Esc,
 * dragging and double-click maximising, and the TopArea that holds the bar. Before every slot,
 * init clears the exit feedback gate, shows the window and goes back to the course home. Each slot
 * therefore starts in the list layout, and any slot that needs a room enters one itself. A second
 * class tests WindowDragger and DoubleClickLabel on their own in plain widgets.
 */
#include "MainWindowFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "app/DoubleClickLabel.h"
#include "app/ExitFeedback.h"
#include "app/TitleBar.h"
#include "app/TopArea.h"
#include "app/WindowDragger.h"
#include "entry/RoomEntryWidget.h"
#include "entry/TechSupportWidget.h"
#include "entry/UserFeedBack.h"
#include "room/BottomArea.h"
#include "room/MenuBar.h"
#include "rtc/DeviceManager.h"
#include "rtc/DeviceTest.h"
#include "session/DataManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

namespace {

// Collects the bar's ten parts that are visible now, in the order listed, so layout checks cover
// only what the current layout shows. Each getter is dereferenced, so none may return null. The
// casts give the initializer list a single element type.
QList<QWidget*> ShownParts(TitleBar* bar)
{
    QList<QWidget*> parts;
    for (QWidget* part : { static_cast<QWidget*>(bar->GetCloseButton()), static_cast<QWidget*>(bar->GetMaxButton()),
             static_cast<QWidget*>(bar->GetMinButton()), static_cast<QWidget*>(bar->GetLineLabel()),
             static_cast<QWidget*>(bar->GetSupportButton()), static_cast<QWidget*>(bar->GetRefreshButton()),
             static_cast<QWidget*>(bar->GetDeviceTestButton()), static_cast<QWidget*>(bar->GetExitButton()),
             static_cast<QWidget*>(bar->GetLogoLabel()), static_cast<QWidget*>(bar->GetTitleLabel()) }) {
        if (part->isVisible())
            parts << part;
    }
    return parts;
}

} // namespace

// The title bar in both of its layouts and with its commands.
class TestTitleBar : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;
    // Owned by m_window and taken once in initTestCase. Every slot relies on it staying the same
    // object, which TopAreaHoldsTheBar checks.
    TitleBar* m_bar = nullptr;

    // QTest mouse calls made on this handle use window coordinates. These equal bar coordinates
    // because the bar sits at (0,0).
    QWindow* Handle() const { return m_window->windowHandle(); }

private slots:
    void initTestCase()
    {
        // Waits until the window is exposed so that geometry and visibility checks see the real
        // layout.
        m_window = MainWindowFixture::BuildLoggedIn();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_bar = m_window->GetTitleBar();
        QVERIFY(m_bar);
    }
    // Deleting the window also deletes the bar and every pop-up parented to it.
    void cleanupTestCase() { delete m_window; }
    void init()
    {
        // Undoes any gate a slot installed, such as the one in ExitAsksTheStudentFirst, so it
        // cannot affect a later exit.
        ExitFeedback::SetGate(nullptr);
        m_window->show();
        MainWindowFixture::BackToCourseHome(m_window);
    }

    // In the list layout the bar runs across the top of the 1000-wide window, 40 pixels high and
    // white, with the logo shown and the room-only buttons hidden.
    void CourseListLayout()
    {
        QVERIFY(!m_bar->IsClassRoomLayout());
        QCOMPARE(m_bar->objectName(), QString("_TOOL_BAR_"));
        QCOMPARE(m_bar->parentWidget(), m_window);
        QCOMPARE(m_bar->geometry(), QRect(0, 0, 1000, 40));
        QCOMPARE(m_bar->styleSheet(), QString("background:rgb(255, 255, 255);"));
        QCOMPARE(m_bar->GetExitButton()->text(), QString("密码登录"));
        QCOMPARE(m_bar->GetSupportButton()->text(), QString("技术支持"));
        QCOMPARE(m_bar->GetTitleLabel()->text(), QString("普罗维课堂"));
        QVERIFY(m_bar->GetLogoLabel()->isVisible());
        QVERIFY(!m_bar->GetRefreshButton()->isVisible());
        QVERIFY(!m_bar->GetDeviceTestButton()->isVisible());
        QCOMPARE(m_bar->GetCloseButton()->toolTip(), QString("关闭"));
        QCOMPARE(m_bar->GetMaxButton()->toolTip(), QString("最大化"));
        TestSupport::SaveScreenshot(m_bar, "titlebar-course-list");
    }

    void ClassRoomLayout_data()
    {
        // The phase is written to the profile after entering the room, and the layout is then
        // rebuilt from it.
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("roomCommands");
        QTest::addColumn<QString>("exitText");
        QTest::newRow("in the room") << 32 << true << "返回课表";
        QTest::newRow("stored 4") << 4 << true << "返回课表";
        // The button opens the password window there, and says so.
        QTest::newRow("back to the list") << 128 << false << "密码登录";
    }
    void ClassRoomLayout()
    {
        QFETCH(int, phase);
        QFETCH(bool, roomCommands);
        QFETCH(QString, exitText);
        // The room is entered first, then the phase is overwritten and SetupLayout is run again.
        // The exit text and the room commands therefore follow the stored phase, not the way the
        // room was entered.
        MainWindowFixture::EnterRoom(m_window);
        Nexus::GetProfile()->SetLoginPhase(phase);
        m_window->GetTopArea()->SetupLayout(m_window);
        QVERIFY(m_bar->IsClassRoomLayout());
        // The room layout switches to a style sheet containing #FAFBFC.
        QVERIFY(m_bar->styleSheet().contains("#FAFBFC"));
        QCOMPARE(m_bar->GetExitButton()->text(), exitText);
        QVERIFY(!m_bar->GetLogoLabel()->isVisible());
        QCOMPARE(m_bar->GetRefreshButton()->isVisible(), roomCommands);
        QCOMPARE(m_bar->GetDeviceTestButton()->isVisible(), roomCommands);
        QCOMPARE(m_bar->GetDeviceTestButton()->text(), QString("设备检测"));
        // Only the phase-32 row saves a screenshot.
        if (phase == 32)
            TestSupport::SaveScreenshot(m_bar, "titlebar-class-room");
    }

    // Runs twice: first in the list layout, then after entering a room. Every shown part must lie
    // inside the bar and take no focus. It must also overlap no other shown part and be centred
    // vertically, meaning top + bottom + 1 == 40. For example, a part 36 high at y 2 gives 2 + 37
    // + 1, and a part 20 high at y 10 gives 10 + 29 + 1.
    void PartsAreSizedCentredAndApart()
    {
        for (int layout = 0; layout < 2; ++layout) {
            if (layout == 1)
                MainWindowFixture::EnterRoom(m_window);
            const QList<QWidget*> parts = ShownParts(m_bar);
            for (QWidget* part : parts) {
                const QRect r = part->geometry();
                QVERIFY2(m_bar->rect().contains(r), qPrintable(part->objectName()));
                QCOMPARE(r.top() + r.bottom() + 1, 40);
                QCOMPARE(part->focusPolicy(), Qt::NoFocus);
                for (QWidget* other : parts)
                    QVERIFY(other == part || !other->geometry().intersects(r));
            }
            for (QPushButton* icon : { m_bar->GetCloseButton(), m_bar->GetMaxButton(), m_bar->GetMinButton() })
                QCOMPARE(icon->size(), QSize(20, 20));
            QCOMPARE(m_bar->GetLineLabel()->size(), QSize(28, 36));
            QCOMPARE(m_bar->GetSupportButton()->size(), QSize(73, 36));
            // Close at the right end, then maximise and minimise.
            QVERIFY(m_bar->GetCloseButton()->x() > m_bar->GetMaxButton()->x());
            QVERIFY(m_bar->GetMaxButton()->x() > m_bar->GetMinButton()->x());
        }
        // Checked in the room layout left by the loop's second pass, where the device-test button
        // is shown.
        QCOMPARE(m_bar->GetDeviceTestButton()->size(), QSize(56, 36));
        QCOMPARE(m_bar->GetExitButton()->size(), QSize(73, 36));
    }

    void ExitOutsideARoomOpensThePasswordWindow()
    {
        // The spies are attached before the click so that any emission is counted.
        QSignalSpy exit(m_window, &MainWindow::Exit);
        QSignalSpy logout(Nexus::GetDataManager(), &DataManager::SendUserLogoutMsg);
        QSignalSpy cleanUp(Nexus::GetDataManager(), &DataManager::CleanUp);
        RoomEntryWidget* entry = m_window->GetRoomEntryWidget();
        // Outside a room, exit opens the room entry and sends nothing: no Exit, no logout and no
        // clean-up, and the phase becomes 2.
        QVERIFY(!entry->isVisible());
        QTest::mouseClick(m_bar->GetExitButton(), Qt::LeftButton);
        QVERIFY(entry->isVisible());
        QCOMPARE(exit.count(), 0);
        QCOMPARE(logout.count(), 0);
        QCOMPARE(cleanUp.count(), 0);
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 2);
        // Hidden again so that the next slot starts without it.
        entry->hide();
    }

    void ExitInARoomLeavesIt()
    {
        // In a room, the click emits Exit and the logout message once each and stores phase 128,
        // the value that ClassRoomLayout shows with the list's exit text.
        MainWindowFixture::EnterRoom(m_window);
        QSignalSpy exit(m_window, &MainWindow::Exit);
        QSignalSpy logout(Nexus::GetDataManager(), &DataManager::SendUserLogoutMsg);
        QTest::mouseClick(m_bar->GetExitButton(), Qt::LeftButton);
        QCOMPARE(exit.count(), 1);
        QCOMPARE(logout.count(), 1);
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
        QVERIFY(!m_window->GetRoomEntryWidget()->isVisible());
    }

    void ExitAsksTheStudentFirst()
    {
        MainWindowFixture::EnterRoom(m_window);
        // A gate that always returns true, together with room role 6, makes the exit show the
        // feedback dialog first. WhenShown runs the lambda once the dialog is up: it checks that
        // Exit has not fired yet, gives score 5 and submits.
        ExitFeedback::SetGate([](DataManager&) { return true; });
        Nexus::GetDataManager()->SetRoomRole(6);
        UserFeedBack* dialog = m_window->GetUserFeedBack();
        QSignalSpy exit(m_window, &MainWindow::Exit);
        MainWindowFixture::WhenShown(dialog, [dialog, &exit] {
            // The room is left only after the dialog.
            QCOMPARE(exit.count(), 0);
            dialog->OnScoreBtnPressed(5);
            QTest::mouseClick(dialog->GetSubmitButton(), Qt::LeftButton);
        });
        // Capture starts before the exit so that the feedback request's log lines are caught. The
        // request must be logged once, with teacherScore 5 in its body, before Exit fires once and
        // the dialog closes.
        TestSupport::MessageCapture log;
        m_bar->Exit();
        QCOMPARE(log.Count("into UserFeedBack::OnFeedbackAndDirectExt url:"), 1);
        QVERIFY(log.Lines().join('\n').contains("\"teacherScore\":5"));
        QCOMPARE(exit.count(), 1);
        QVERIFY(!dialog->isVisible());
    }

    void DeviceTestTogglesOneWindow()
    {
        MainWindowFixture::EnterRoom(m_window);
        // The device test window does not exist until the first click.
        QVERIFY(!m_bar->GetDeviceTest());
        QTest::mouseClick(m_bar->GetDeviceTestButton(), Qt::LeftButton);
        DeviceTest* test = m_bar->GetDeviceTest();
        QVERIFY(test);
        // It is created as a child of the main window and kept. The button toggles it, and the
        // ShowAVTestDialog signal shows it again. Each showing raises the prepare count by one,
        // and only one DeviceTest ever exists.
        QCOMPARE(test->parentWidget(), m_window);
        QVERIFY(test->isVisible());
        QCOMPARE(test->GetPrepareCount(), 1);
        TestSupport::SaveScreenshot(m_window, "titlebar-device-test");
        QTest::mouseClick(m_bar->GetDeviceTestButton(), Qt::LeftButton);
        QVERIFY(!test->isVisible());
        emit m_bar->ShowAVTestDialog();
        QVERIFY(test->isVisible());
        QCOMPARE(m_bar->GetDeviceTest(), test);
        QCOMPARE(test->GetPrepareCount(), 2);
        QCOMPARE(m_window->findChildren<DeviceTest*>().size(), 1);
        // Hidden so that the next slot finds no dialog open.
        test->HideDialog();
    }

    void SupportTogglesAndGivesWayToTheDeviceTest()
    {
        QTest::mouseClick(m_bar->GetSupportButton(), Qt::LeftButton);
        // The support pop-up is created on the first click.
        TechSupportWidget* support = m_bar->GetTechSupportWidget();
        QVERIFY(support);
        QVERIFY(support->isVisible());
        QCOMPARE(support->parentWidget(), m_window);
        // Centred in the window below the title bar.
        QCOMPARE(support->x(), (m_window->width() - support->width()) / 2);
        QCOMPARE(support->y(), 40 + (m_window->height() - 40 - support->height()) / 2);
        QTest::mouseClick(m_bar->GetSupportButton(), Qt::LeftButton);
        QVERIFY(!support->isVisible());
        m_bar->ShowTechSupWidget();
        QVERIFY(support->isVisible());
        // Opening the device test hides the support pop-up.
        m_bar->ShowDeviceTestWidget();
        QVERIFY(!support->isVisible());
        QVERIFY(m_bar->GetDeviceTest()->isVisible());
        m_bar->GetDeviceTest()->HideDialog();
        // Support is reused across toggles, never created a second time.
        QCOMPARE(m_window->findChildren<TechSupportWidget*>().size(), 1);
    }

    // The classroom password and the support pop-up never stack; Esc closes
    // what shows, the device settings in the room too.
    void OnePopUpAtATimeAndEscClosesIt()
    {
        // Key clicks go to the active window, so the window is made active before Esc is sent.
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        RoomEntryWidget* entry = m_window->GetRoomEntryWidget();
        m_bar->ShowTechSupWidget();
        // Opening the room entry from the exit button hides support, and showing support hides the
        // entry.
        QTest::mouseClick(m_bar->GetExitButton(), Qt::LeftButton);
        QVERIFY(entry->isVisible() && !m_bar->GetTechSupportWidget()->isVisible());
        m_bar->ShowTechSupWidget();
        QVERIFY(!entry->isVisible() && m_bar->GetTechSupportWidget()->isVisible());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!m_bar->GetTechSupportWidget()->isVisible());
        QTest::mouseClick(m_bar->GetExitButton(), Qt::LeftButton);
        // Esc pressed in the entry's password field closes the entry.
        QTest::keyClick(entry->findChild<QLineEdit*>(QStringLiteral("roomPwdEdit")), Qt::Key_Escape);
        QVERIFY(!entry->isVisible());

        MainWindowFixture::EnterRoom(m_window);
        MenuBar* menu = m_window->GetBottomArea()->GetMenuBar();
        // The bottom menu's request opens the device settings, a DeviceManager child of the main
        // window, which Esc also closes.
        emit menu->DeviceDialogRequested();
        auto* settings = m_window->findChild<DeviceManager*>();
        QVERIFY(settings && settings->isVisible());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!settings->isVisible());
        // The settings and the support pop-up give way to each other.
        emit menu->DeviceDialogRequested();
        m_bar->ShowTechSupWidget();
        QVERIFY(!settings->isVisible() && m_bar->GetTechSupportWidget()->isVisible());
        emit menu->DeviceDialogRequested();
        QVERIFY(settings->isVisible() && !m_bar->GetTechSupportWidget()->isVisible());
    }

    void DraggingMovesTheMainWindow()
    {
        // Moves the window to a known spot. Each press point, one on an empty part of the bar and
        // one on the title label, must move the window by the pointer's offset (40,25). Two rounds
        // add up to (80,50).
        m_window->move(100, 80);
        const QPoint start = m_window->pos();
        // Presses on the bar, on its title and on its picture labels drag.
        for (const QPoint at : { QPoint(500, 20), m_bar->GetTitleLabel()->geometry().center() }) {
            const QPoint before = m_window->pos();
            QTest::mousePress(Handle(), Qt::LeftButton, {}, at);
            QTest::mouseMove(Handle(), at + QPoint(40, 25));
            QCOMPARE(m_window->pos(), before + QPoint(40, 25));
            // The window went along with the pointer: the release is where
            // the press was, inside the window.
            QTest::mouseRelease(Handle(), Qt::LeftButton, {}, at);
            QCOMPARE(m_window->pos(), before + QPoint(40, 25));
        }
        QCOMPARE(m_window->pos(), start + QPoint(80, 50));
        // Only the top-level window moved; the TopArea and the bar stay at (0,0) inside it.
        QCOMPARE(m_window->GetTopArea()->pos(), QPoint(0, 0));
        QCOMPARE(m_bar->pos(), QPoint(0, 0));
        // A button does not drag.
        const QPoint before = m_window->pos();
        // A press on the exit button, dragged by (30,10), must leave the window where it was.
        const QPoint exit = m_bar->GetExitButton()->geometry().center();
        QTest::mousePress(Handle(), Qt::LeftButton, {}, exit);
        QTest::mouseMove(Handle(), exit + QPoint(30, 10));
        QTest::mouseRelease(Handle(), Qt::LeftButton, {}, exit + QPoint(30, 10));
        QCOMPARE(m_window->pos(), before);
        // Leaves no room entry open for the next slot.
        m_window->GetRoomEntryWidget()->hide();
    }

    void DoubleClickMaximisesAndRestores()
    {
        // A double click on the bar and one on the title both toggle maximising. While maximised,
        // the window fills the available area and the tooltip reads 还原; afterwards it is back at
        // 1000x640.
        QVERIFY(!m_window->GetMaxFlag());
        QTest::mouseDClick(Handle(), Qt::LeftButton, {}, QPoint(500, 20));
        QVERIFY(m_window->GetMaxFlag());
        QCOMPARE(m_window->size(), m_window->GetAvailableArea().size());
        QCOMPARE(m_bar->GetMaxButton()->toolTip(), QString("还原"));
        QTest::mouseDClick(Handle(), Qt::LeftButton, {}, m_bar->GetTitleLabel()->geometry().center());
        QVERIFY(!m_window->GetMaxFlag());
        QCOMPARE(m_window->size(), QSize(1000, 640));
        // The max button maximises too, and maxRestoreSlot restores the window before the next
        // slot.
        QTest::mouseClick(m_bar->GetMaxButton(), Qt::LeftButton);
        QVERIFY(m_window->GetMaxFlag());
        m_window->maxRestoreSlot();
    }

    void MinimiseButton()
    {
        QTest::mouseClick(m_bar->GetMinButton(), Qt::LeftButton);
        // Minimising goes through the window system, so the state is polled until it shows.
        QTRY_VERIFY(m_window->windowState() & Qt::WindowMinimized);
        m_window->setWindowState(Qt::WindowNoState);
    }

    void TopAreaHoldsTheBar()
    {
        TopArea* top = m_window->GetTopArea();
        TestSupport::MessageCapture log;
        // A null widget is logged once as an error, and the area keeps its 1000x40 rectangle.
        top->SetupLayout(nullptr);
        QCOMPARE(log.Count("[Error], in LeftArea::TopArea, _widget is NULL"), 1);
        QCOMPARE(top->geometry(), QRect(0, 0, 1000, 40));
        // CleanUp hides both the area and the bar. SetupLayout with the window shows them again,
        // with no focus policy, the same bar, and three non-drag widgets listed by the window.
        emit top->CleanUp();
        QVERIFY(!top->isVisible());
        QVERIFY(!m_bar->isVisible());
        top->SetupLayout(m_window);
        QVERIFY(top->isVisible());
        QVERIFY(m_bar->isVisible());
        QCOMPARE(top->focusPolicy(), Qt::NoFocus);
        QCOMPARE(m_window->GetTitleBar(), m_bar);
        QCOMPARE(m_window->GetNonDragWidgets().size(), 3);
    }
};

// The drag bar on its own: it moves the window it sits in.
class TestWindowDragger : public QObject
{
    Q_OBJECT

private slots:
    void MovesTheGrandParentOrTheParent()
    {
        // A frameless top-level window holds two draggers: one nested under a child widget, and
        // one sitting directly on the window.
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setGeometry(50, 60, 400, 300);
        auto* holder = new QWidget(&window);
        holder->setGeometry(0, 0, 400, 100);
        auto* nested = new WindowDragger(holder);
        nested->setGeometry(0, 0, 400, 40);
        auto* direct = new WindowDragger(&window);
        direct->setGeometry(0, 200, 400, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow* handle = window.windowHandle();

        // The nested dragger moves the top-level window, not its parent. Moving from (100,20) to
        // (110,35) shifts the window from (50,60) by (10,15) to (60,75), while the holder stays at
        // (0,0).
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseMove(handle, QPoint(110, 35));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(100, 20));
        QCOMPARE(window.pos(), QPoint(60, 75));
        QCOMPARE(holder->pos(), QPoint(0, 0));

        // The direct dragger moves its parent by (-10,-5), from (60,75) to (50,70).
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(100, 220));
        QTest::mouseMove(handle, QPoint(90, 215));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(100, 220));
        QCOMPARE(window.pos(), QPoint(50, 70));

        // Moves without a press move nothing; a right-button drag neither.
        QTest::mouseMove(handle, QPoint(200, 20));
        QTest::mousePress(handle, Qt::RightButton, {}, QPoint(100, 220));
        QTest::mouseMove(handle, QPoint(150, 230));
        QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(150, 230));
        QCOMPARE(window.pos(), QPoint(50, 70));

        // A double click on a dragger emits doubleClicked once and moves nothing.
        QSignalSpy doubled(direct, &WindowDragger::doubleClicked);
        QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(100, 220));
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(window.pos(), QPoint(50, 70));
    }

    void LabelDoubleClickIsItsOwn()
    {
        // The label sits inside the bar, so a double click on it could reach both.
        QWidget window;
        auto* bar = new WindowDragger(&window);
        bar->setGeometry(0, 0, 300, 40);
        auto* label = new DoubleClickLabel(bar);
        label->setText(QStringLiteral("普罗维课堂"));
        label->setGeometry(10, 0, 100, 40);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy barDoubled(bar, &WindowDragger::doubleClicked);
        QSignalSpy labelDoubled(label, &DoubleClickLabel::doubleClicked);
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 20));
        QCOMPARE(labelDoubled.count(), 1);
        // Reported once, or the window would maximise and restore at once.
        QCOMPARE(barDoubled.count(), 0);
    }
};

PLOVIX_TEST(TestTitleBar)
PLOVIX_TEST(TestWindowDragger)
#include "tst_TitleBar.moc"
