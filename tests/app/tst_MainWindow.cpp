/*
 * Qt Test cases drive a MainWindow built by MainWindowFixture through its login phases, its
 * class-room layout, the roads out of a room and out of the program, the Alt push-to-talk key hook
 * and the first-use guide. Each test class keeps one window for all its slots, and those slots run
 * in declaration order, so several of them rely on the state an earlier slot left behind.
 * Singletons reached through Nexus (data manager, profile, transfer and device managers) also
 * carry state from one slot to the next. Phases are driven by emitting UpdateLoginProgress or by
 * calling the fixture, and results are read back through the window's getters, the profile,
 * captured log messages and recorded signals. Screenshots of phases and layouts are saved along
 * the way.
 */
#include "MainWindowFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "../room/RoomScreens.h"
#include "app/AppPaths.h"
#include "app/DownldManager.h"
#include "app/ExitFeedback.h"
#include "app/TitleBar.h"
#include "app/TopArea.h"
#include "entry/RoomEntryWidget.h"
#include "entry/SchoolEntryWidget.h"
#include "entry/TeacherFeedBack.h"
#include "entry/UserFeedBack.h"
#include "entry/UserGuideWidget.h"
#include "room/BottomArea.h"
#include "room/LeftArea.h"
#include "room/MenuBar.h"
#include "room/MiddleArea.h"
#include "room/RightArea.h"
#include "room/RightMiddleArea.h"
#include "rtc/DeamonThreadMgr.h"
#include "session/DataManager.h"
#include "ui/chatArea/ChatWidget.h"
#include "whiteboard/PresentationList.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

namespace {

// The screens of the window that are on screen now, by short name.
QStringList VisibleScreens(MainWindow* window)
{
    // Only these nine widgets are checked. The title bar is left out of the table because the
    // tests check it on its own.
    const QList<QPair<QString, QWidget*>> screens {
        { "login", window->GetLoginWidget() },
        { "school", window->GetSchoolEntryWidget() },
        { "loading", window->GetLoadingUI() },
        { "failed", window->GetLoadingFailUI() },
        { "roomEntry", window->GetRoomEntryWidget() },
        { "left", window->GetLeftArea() },
        { "middle", window->GetMiddleArea() },
        { "right", window->GetRightArea() },
        { "menuBar", window->GetBottomArea()->GetMenuBar() },
    };
    QStringList names;
    // The result keeps the table's order, so comparing it with a full list such as left, middle,
    // right, menuBar also proves that no other tracked screen is showing.
    for (const auto& screen : screens) {
        // isVisible is false when the widget or any ancestor is hidden. Qt also hides a widget
        // whose parent is changed, so a screen taken out of the window does not count.
        if (screen.second->isVisible())
            names << screen.first;
    }
    return names;
}

// Records, in order, what the roads out of a class room emit.
class RoadRecorder : public QObject
{
public:
    // Names in emission order. "logout N" carries the logout type, and every other signal adds the
    // fixed name given to note below.
    QStringList events;

    // Must be built before the road runs. It is the context object of every connection, so all of
    // them end when it is destroyed at the end of a test.
    explicit RoadRecorder(MainWindow* window)
    {
        DataManager* data = Nexus::GetDataManager();
        // note builds a slot that appends one fixed name, so each connection below only has to
        // state which name its signal records.
        auto note = [this](const QString& name) { return [this, name] { events << name; }; };
        // Direct connections record each signal at the moment it is emitted, even when it is
        // raised off the GUI thread. The list therefore shows emission order rather than the order
        // in which queued deliveries would arrive.
        connect(
            data, &DataManager::SendUserLogoutMsg, this,
            [this](int type) { events << QStringLiteral("logout %1").arg(type); }, Qt::DirectConnection);
        connect(data, &DataManager::CleanUp, this, note("session clean-up"), Qt::DirectConnection);
        connect(data, &DataManager::EnterRoom, this, note("enter room"), Qt::DirectConnection);
        connect(
            Nexus::GetDownldManager(), &DownldManager::CleanUp, this, note("transfer clean-up"), Qt::DirectConnection);
        connect(Nexus::GetDeamonThreadMgr(), &DeamonThreadMgr::Cleanup, this, note("device clean-up"),
            Qt::DirectConnection);
        connect(Nexus::Instance(), &Nexus::LocalRefresh, this, note("local refresh"), Qt::DirectConnection);
        // The centre panel and tool bar signals are taken from this window's own widgets, so a
        // recorder only sees the window it was given.
        connect(window->GetMiddleArea()->GetPresentationList(), &PresentationList::CleanUp, this, note("centre panel"),
            Qt::DirectConnection);
        connect(window->GetBottomArea()->GetMenuBar(), &MenuBar::CleanUp, this, note("tool bar"), Qt::DirectConnection);
    }
};

// Notes each widget inside the given ones that is styled afresh.
class StyleChanges : public QObject
{
public:
    // One entry per restyled widget and per listed outer widget that contains it, written as the
    // class name and then the object name.
    QStringList names;

    // Each given widget is watched together with everything beneath it.
    explicit StyleChanges(QList<QWidget*> within)
        : m_within(std::move(within))
    { }

protected:
    // Installed on qApp, so it sees the events of every object. It only watches: it returns false
    // every time, and events go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Non-widget objects are skipped before the static_cast, which needs a QWidget.
        if (event->type() != QEvent::StyleChange || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        for (QWidget* outer : qAsConst(m_within)) {
            // A widget nested inside two listed outers is noted twice, once for each outer.
            if (outer == widget || outer->isAncestorOf(widget))
                names << QString::fromLatin1(widget->metaObject()->className()) + ' ' + widget->objectName();
        }
        return false;
    }

private:
    QList<QWidget*> m_within;
};

} // namespace

// Every login phase shows its own screens; a picture of each goes to the
// screenshot folder.
class TestMainWindowPhases : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;

private slots:
    void initTestCase()
    {
        m_window = MainWindowFixture::Build();
        // The school id is set before any phase, so the school request sent at phase 2 carries
        // "s-42".
        Nexus::GetDataManager()->SetSchoolId(QStringLiteral("s-42"));
    }
    void cleanupTestCase() { delete m_window; }

    // Before phase 2 only the login widget shows and the main window stays hidden. Phase 2 shows
    // the window at 1000 x 640 with the course list under the 40-pixel title bar, which makes the
    // list 640 - 40 = 600 high.
    void HiddenUntilTheLogin()
    {
        QVERIFY(!m_window->isVisible());
        QCOMPARE(VisibleScreens(m_window), QStringList({ "login" }));
        QCOMPARE(m_window->GetLoginWidget()->GetMainWindow(), m_window);
        QVERIFY(TestSupport::SaveScreenshot(m_window->GetLoginWidget(), "phase-0-login").endsWith(".png"));

        // The spy exists before the emit, so the request sent during phase 2 is counted.
        QSignalSpy schools(Nexus::GetDataManager(), &DataManager::ParallelShoolInfoRequest);
        // Phase 2 is emitted on the Nexus instance here, while later tests emit it on the window.
        emit Nexus::Instance()->UpdateLoginProgress(2);
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->size(), QSize(1000, 640));
        QCOMPARE(VisibleScreens(m_window), QStringList({ "school" }));
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 2);
        QCOMPARE(m_window->GetSchoolEntryWidget()->geometry(), QRect(0, 40, 1000, 600));
        QVERIFY(m_window->GetTitleBar()->isVisible());
        QCOMPARE(schools.count(), 1);
        // The first argument of the first emission, which is the school id.
        QCOMPARE(schools.at(0).at(0).toString(), QString("s-42"));
        TestSupport::SaveScreenshot(m_window, "phase-2-logged-in");
    }

    // before lists phases stepped through first. enterSignals counts room-entry requests made on
    // the GUI thread. reEntryAfter is the re-entry flag expected afterwards.
    void EachPhase_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<bool>("reEntry");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<int>("enterSignals");
        QTest::addColumn<bool>("reEntryAfter");

        // From the course home, 4 only changes the stored phase and the course list stays in
        // sight.
        QTest::newRow("4 is only stored") << QList<int>() << false << 4 << QStringList({ "school" }) << 0 << false;
        QTest::newRow("8 from a course card") << QList<int>() << false << 8 << QStringList({ "loading" }) << 1 << false;
        // With the re-entry flag set, 8 still shows loading but requests no entry, and the flag
        // ends up cleared.
        QTest::newRow("8 again after leaving a room")
            << QList<int>() << true << 8 << QStringList({ "loading" }) << 0 << false;
        QTest::newRow("16 by classroom password")
            << QList<int>() << false << 16 << QStringList({ "loading" }) << 1 << false;
        // The single request counted for 32 comes from the 8 stepped through before it.
        QTest::newRow("32 room data ready")
            << QList<int>({ 8 }) << false << 32 << QStringList({ "left", "middle", "right", "menuBar" }) << 1 << false;
        QTest::newRow("64 loading failed")
            << QList<int>({ 8 }) << false << 64 << QStringList({ "failed" }) << 1 << false;
        // 128 and 256 also count the request of their earlier 8. Only 256 leaves the re-entry flag
        // set.
        QTest::newRow("128 back to the course list")
            << QList<int>({ 8, 32 }) << false << 128 << QStringList({ "school" }) << 1 << false;
        QTest::newRow("256 back from the failure screen")
            << QList<int>({ 8, 64 }) << false << 256 << QStringList({ "school" }) << 1 << true;
    }
    void EachPhase()
    {
        QFETCH(QList<int>, before);
        QFETCH(bool, reEntry);
        QFETCH(int, phase);
        QFETCH(QStringList, screens);
        QFETCH(int, enterSignals);
        QFETCH(bool, reEntryAfter);

        // Every row starts from the course home, so rows do not depend on each other's end state.
        MainWindowFixture::BackToCourseHome(m_window);
        Nexus::GetProfile()->SetReEntryFlag(reEntry);
        // Entry by password starts on the room-entry widget, so that widget is shown before phase
        // 16 is sent.
        if (phase == 16)
            m_window->GetRoomEntryWidget()->ShowRoomEntry();
        // Only the main window's requests count: the session itself asks
        // for the entry again once its server choice is over.
        int entered = 0;
        QMetaObject::Connection counting = connect(
            Nexus::GetDataManager(), &DataManager::EnterRoom, this,
            [&entered] {
                if (QThread::currentThread() == qApp->thread())
                    ++entered;
            },
            Qt::DirectConnection);
        // 32 is never emitted directly: completing the room data is what moves the window into the
        // class room.
        auto step = [this](int p) {
            if (p == 32)
                MainWindowFixture::CompleteRoomData();
            else
                emit m_window->UpdateLoginProgress(p);
        };
        for (int p : before)
            step(p);
        step(phase);

        // The stored phase is the last one stepped, whatever the before list held.
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), phase);
        QCOMPARE(VisibleScreens(m_window), screens);
        // Detached before the counter is read, so emissions after this slot cannot reach the local
        // variable.
        disconnect(counting);
        QCOMPARE(entered, enterSignals);
        QCOMPARE(Nexus::GetProfile()->GetReEntryFlag(), reEntryAfter);
        QVERIFY(m_window->GetTitleBar()->isVisible());
        // A screen that was left is out of the window, not just hidden.
        if (!screens.contains("school"))
            QVERIFY(!m_window->GetSchoolEntryWidget()->parentWidget());
        // After 32 or 64 the loading screen is out of the window and reset to value 0 with an
        // empty hint, ready for the next entry.
        if (phase == 32 || phase == 64) {
            QVERIFY(!m_window->GetLoadingUI()->parentWidget());
            QCOMPARE(m_window->GetLoadingUI()->GetValue(), 0);
            QCOMPARE(m_window->GetLoadingUI()->GetHintText(), QString());
        }
        if (phase == 256)
            QVERIFY(!m_window->GetLoadingFailUI()->parentWidget());
        // Named after the phase, for example phase-32.
        TestSupport::SaveScreenshot(m_window, QStringLiteral("phase-%1").arg(phase));
    }

    // A failure value sent while loading moves the phase to 64 by itself. The screen shows a fixed
    // label prefix followed by the given reason.
    void FailureScreenGetsItsReason()
    {
        MainWindowFixture::BackToCourseHome(m_window);
        emit m_window->UpdateLoginProgress(8);
        Nexus::Instance()->UpdateLoadingFailValue(QStringLiteral("房间不存在"));
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 64);
        QCOMPARE(VisibleScreens(m_window), QStringList({ "failed" }));
        QCOMPARE(m_window->GetLoadingFailUI()->GetReasonText(), QString("错误原因:房间不存在"));
        TestSupport::SaveScreenshot(m_window, "phase-64-with-reason");
    }

    // The value 50 given to UpdateLoadingValue is read back unchanged from the loading screen.
    void LoadingScreenShowsProgress()
    {
        MainWindowFixture::BackToCourseHome(m_window);
        emit m_window->UpdateLoginProgress(8);
        Nexus::Instance()->UpdateLoadingValue(50);
        QCOMPARE(m_window->GetLoadingUI()->GetValue(), 50);
        TestSupport::SaveScreenshot(m_window, "phase-8-progress");
    }

    // Leaving a room that is still loading or that failed: the title bar's
    // button says that it leaves, the course list alone shows and follows
    // the window, a late word of the room left changes nothing, and the
    // next course card reaches the class room.
    void LeavingBeforeTheRoomIsReady_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("failed");
        QTest::newRow("x1 while loading") << 1.0 << "x1" << false;
        QTest::newRow("x1.5 after a failure") << 1.5 << "x1.5" << true;
    }
    void LeavingBeforeTheRoomIsReady()
    {
        QFETCH(bool, failed);
        // factor and folder start at 1 and empty and are handed to RoomScreens::UseRowScale. The
        // scaled screenshot below then uses them; the row's own columns are not fetched here.
        double factor = 1;
        QString folder;
        RoomScreens::UseRowScale(factor, folder);
        // A gate that returns false means leaving asks for no feedback. The gate is reset to
        // nullptr at the end.
        ExitFeedback::SetGate([](DataManager&) { return false; });
        MainWindowFixture::BackToCourseHome(m_window);
        emit m_window->UpdateLoginProgress(8);
        if (failed)
            Nexus::Instance()->UpdateLoadingFailValue(QStringLiteral("房间不存在"));
        QPushButton* exit = m_window->GetTitleBar()->GetExitButton();
        // While a room is loading or has failed, the exit button carries its leave-room label.
        // After leaving, it carries the password-login label checked below.
        QCOMPARE(exit->text(), QString("返回课表"));
        RoomScreens::SaveScaled(m_window, failed ? "leave-from-failure" : "leave-from-loading", factor, folder);
        QTest::mouseClick(exit, Qt::LeftButton);

        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
        QCOMPARE(VisibleScreens(m_window), QStringList({ "school" }));
        // Both room screens are out of the window, and loading progress is back to 0.
        QVERIFY(!m_window->GetLoadingUI()->parentWidget() && !m_window->GetLoadingFailUI()->parentWidget());
        QCOMPARE(m_window->GetLoadingUI()->GetValue(), 0);
        QCOMPARE(exit->text(), QString("密码登录"));
        // The course list follows a resize: 1200 x 700 gives (0, 40, 1200, 660), since 700 - 40 =
        // 660.
        m_window->resize(1200, 700);
        QCOMPARE(m_window->GetSchoolEntryWidget()->geometry(), QRect(0, 40, 1200, 660));
        QVERIFY(Nexus::GetProfile()->GetReEntryFlag());
        // A failure value that arrives after leaving leaves phase 128, the course list and the
        // re-entry flag as they were.
        Nexus::Instance()->UpdateLoadingFailValue(QStringLiteral("连接超时"));
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
        QCOMPARE(VisibleScreens(m_window), QStringList({ "school" }));
        QVERIFY(Nexus::GetProfile()->GetReEntryFlag());

        // The re-entry would run a real entry, which these tests keep away.
        Nexus::GetProfile()->SetReEntryFlag(false);
        // With the flag cleared, 8 shows loading and completing the data reaches the class room.
        // This proves the earlier leave left nothing behind.
        emit m_window->UpdateLoginProgress(8);
        QCOMPARE(VisibleScreens(m_window), QStringList({ "loading" }));
        MainWindowFixture::CompleteRoomData();
        QCOMPARE(VisibleScreens(m_window), QStringList({ "left", "middle", "right", "menuBar" }));
        // Size, gate and scale are put back, so later slots start from the defaults.
        m_window->resize(MainWindow::kNormalWidth, MainWindow::kNormalHeight);
        ExitFeedback::SetGate(nullptr);
        Nexus::GetProfile()->SetScale(1.0, "x1");
    }

    // The offscreen screen (800 x 600) is smaller than the window's least
    // size, as small laptop screens are: the title bar stays on it, and a
    // maximised window fits it.
    void SmallScreenKeepsTheTitleBarOnIt()
    {
        // Relies on the offscreen platform's small screen. The test stops early if the available
        // height is 640 or more.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(area.height() < 640);
        // A minimum size of 1000 x 640 is forced for this test only and cleared at its end.
        m_window->setMinimumSize(1000, 640);
        MainWindowFixture::BackToCourseHome(m_window);
        emit Nexus::Instance()->UpdateLoginProgress(2);
        // Centring 1000 x 640 on an 800 x 600 area gives offsets of -100 and -20, which are
        // clamped to 0, so the window sits at the area's top-left.
        QCOMPARE(m_window->pos(), area.topLeft());
        // maxRestoreSlot toggles between maximised and restored. A restored window keeps 1000 x
        // 640 at the same top-left.
        m_window->maxRestoreSlot();
        QCOMPARE(m_window->geometry(), area);
        m_window->maxRestoreSlot();
        QCOMPARE(m_window->geometry(), QRect(area.topLeft(), QSize(1000, 640)));
        m_window->setMinimumSize(0, 0);
    }
};

// The class room fills the window at any size and scale.
class TestMainWindowLayout : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;

private slots:
    void initTestCase()
    {
        m_window = MainWindowFixture::BuildLoggedIn();
        MainWindowFixture::EnterRoom(m_window);
        // Prep phase 3 is taken as complete room data. LocalRefresh sets it to 0 in a later slot.
        QCOMPARE(Nexus::GetDataPrepPhase(), 3);
    }
    void cleanupTestCase() { delete m_window; }

    // Four sizes, each with a scale factor and the picture folder named after it.
    void PanelsTileTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("folder");
        QTest::newRow("1000 x 640 at 1") << QSize(1000, 640) << 1.0 << "x1";
        QTest::newRow("1366 x 768 at 1.25") << QSize(1366, 768) << 1.25 << "x1.25";
        QTest::newRow("1367 x 800 at 1.5") << QSize(1367, 800) << 1.5 << "x1.5";
        QTest::newRow("1920 x 1080 at 1.75") << QSize(1920, 1080) << 1.75 << "x1.75";
    }
    void PanelsTileTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(double, factor);
        QFETCH(QString, folder);
        // The scale is set before the resize, so the layout and pictures use it.
        Nexus::GetProfile()->SetScale(factor, folder);
        m_window->resize(size);
        const int w = size.width();
        const int h = size.height();
        // The window remembers the size it last laid out in m_dwMainWinWidth and
        // m_dwMainWinHeight.
        QCOMPARE(m_window->m_dwMainWinWidth, w);
        QCOMPARE(m_window->m_dwMainWinHeight, h);

        // The top area and the title bar both take the full width and the top 40 rows.
        QCOMPARE(m_window->GetTopArea()->geometry(), QRect(0, 0, w, 40));
        QCOMPARE(m_window->GetTitleBar()->geometry(), QRect(0, 0, w, 40));
        const QRect left = m_window->GetLeftArea()->geometry();
        const QRect middle = m_window->GetMiddleArea()->geometry();
        const QRect right = m_window->GetRightArea()->geometry();
        const QRect bar = m_window->GetBottomArea()->GetMenuBar()->geometry();
        QCOMPARE(left.topLeft(), QPoint(0, 40));
        // Side panels run from y 40 to the last row, h - 1. The middle starts right after the left
        // panel, and a gap may lie between the middle and the right panel.
        QCOMPARE(left.bottom(), h - 1);
        QCOMPARE(middle.left(), left.right() + 1);
        QCOMPARE(middle.top(), 40);
        QVERIFY(middle.right() < right.left());
        QCOMPARE(right.right(), w - 1);
        QCOMPARE(right.top(), 40);
        QCOMPARE(right.bottom(), h - 1);
        // The bar takes the bottom 40 rows between the side panels. For 1000 x 640 its top is 600,
        // and its width is 1000 minus both panel widths.
        QCOMPARE(bar, QRect(left.width(), h - 40, w - left.width() - right.width(), 40));
        QVERIFY(!middle.intersects(bar));
        // The right-middle area stays hidden in this layout at every tested size.
        QVERIFY(!m_window->GetRightMiddleArea()->isVisible());

        // The title bar's pictures exist at the chosen scale.
        const QString close = TitleBar::PicturePath("normal_nav_close");
        QVERIFY(close.contains("/" + folder + "/"));
        // The close icon is 20 pixels at scale 1, scaled and rounded: 1.25 gives 25, 1.5 gives 30
        // and 1.75 gives 35.
        QCOMPARE(QPixmap(close).width(), qRound(20 * factor));
        QCOMPARE(QPixmap(TitleBar::PicturePath("normal_nav_close_hover")).width(), qRound(20 * factor));
        TestSupport::SaveScreenshot(m_window, QStringLiteral("layout-%1x%2-%3").arg(w).arg(h).arg(folder));
    }

    // After the resize records 1200 x 700, calling SetupLayout again at the same size only logs
    // and returns. The left panel keeping its hand-set 1, 2, 3, 4 geometry proves that nothing was
    // laid out.
    void SameSizeLaysNothingOut()
    {
        m_window->resize(1200, 700);
        TestSupport::MessageCapture log;
        m_window->GetLeftArea()->setGeometry(1, 2, 3, 4);
        m_window->SetupLayout();
        QCOMPARE(log.Count("into MainWindow::SetupLayout width and height is same and no change"), 1);
        QCOMPARE(m_window->GetLeftArea()->geometry(), QRect(1, 2, 3, 4));
        // A forced layout does it again.
        m_window->m_dwMainWinWidth = 0;
        m_window->SetupLayout();
        QCOMPARE(m_window->GetLeftArea()->pos(), QPoint(0, 40));
    }

    void IncompleteRoomDataIsNotRemembered()
    {
        // LocalRefresh drops the room data to prep phase 0. While it is incomplete, a resize to
        // 1100 lays nothing out, and the width stays at the 1200 left by the previous slot.
        emit Nexus::Instance()->LocalRefresh();
        QCOMPARE(Nexus::GetDataPrepPhase(), 0);
        m_window->resize(1100, 700);
        QCOMPARE(m_window->m_dwMainWinWidth, 1200);
        // Complete again: the next request lays the room out.
        MainWindowFixture::EnterRoom(m_window);
        QCOMPARE(m_window->m_dwMainWinWidth, 1100);
        QCOMPARE(m_window->GetMiddleArea()->geometry().top(), 40);
    }

    void HiddenWindowIgnoresLayout()
    {
        // A resize while hidden is not recorded. After show, a forced layout picks up the 1300
        // width.
        m_window->hide();
        m_window->resize(1300, 700);
        QVERIFY(m_window->m_dwMainWinWidth != 1300);
        m_window->show();
        m_window->m_dwMainWinWidth = 0;
        m_window->SetupLayout();
        QCOMPARE(m_window->m_dwMainWinWidth, 1300);
    }

    // The max button's tooltip switches between the maximise and restore labels with each toggle.
    void MaximiseAndRestore()
    {
        const QRect area = m_window->GetAvailableArea();
        QVERIFY(area.isValid());
        QPushButton* max = m_window->GetTitleBar()->GetMaxButton();
        QCOMPARE(max->toolTip(), QString("最大化"));
        m_window->maxRestoreSlot();
        QVERIFY(m_window->GetMaxFlag());
        QCOMPARE(m_window->geometry(), area);
        QCOMPARE(max->toolTip(), QString("还原"));
        m_window->maxRestoreSlot();
        QVERIFY(!m_window->GetMaxFlag());
        QCOMPARE(m_window->size(), QSize(1000, 640));
        // Centred, but never off the top or left of a smaller screen.
        QCOMPARE(m_window->pos(),
            QPoint(area.x() + qMax(0, (area.width() - 1000) / 2), area.y() + qMax(0, (area.height() - 640) / 2)));
        QCOMPARE(max->toolTip(), QString("最大化"));
        QCOMPARE(m_window->GetTitleBar()->width(), 1000);
    }

    // The loading screen follows the window: 1280 x 720 gives (0, 40, 1280, 680).
    void LoadingScreenFollowsTheWindow()
    {
        MainWindowFixture::BackToCourseHome(m_window);
        emit m_window->UpdateLoginProgress(8);
        m_window->resize(1280, 720);
        QCOMPARE(m_window->GetLoadingUI()->geometry(), QRect(0, 40, 1280, 680));
        QCOMPARE(m_window->GetTitleBar()->width(), 1280);
    }

    // Phase 4 inside a room hides every tracked screen, and only the title bar remains. This
    // differs from phase 4 sent from the course home, which keeps the course list.
    void PhaseFourHidesTheRoomOnly()
    {
        MainWindowFixture::EnterRoom(m_window);
        QVERIFY(m_window->GetLeftArea()->isVisible());
        m_window->OnLoginProgress(4);
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 4);
        QCOMPARE(VisibleScreens(m_window), QStringList());
        QVERIFY(m_window->GetTitleBar()->isVisible());
    }
};

// The roads out of a class room and out of the program.
class TestMainWindowRoads : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;
    // The profile's data folder, checked to end in '/', so paths are built by plain concatenation.
    QString m_data;

    // The three property files and the avatar are expected to survive a room exit. courlist and
    // chatImage are the caches expected to go. Each file holds one byte.
    void FillDataFolder()
    {
        QDir().mkpath(m_data + "courlist/p1");
        QDir().mkpath(m_data + "chatImage");
        QDir().mkpath(m_data + "avatar");
        for (const QString& file : { QString("vesk-servers.properties"), QString("vesk-servers.properties.backup"),
                 QString("vesk-win.properties"), QString("courlist/p1/1.png"), QString("chatImage/a.png"),
                 QString("avatar/me.png") }) {
            QFile out(m_data + file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("x");
        }
    }
    // Only the two cache folders are checked. The avatar folder belongs with the kept files.
    bool CachesGone() const { return !QDir(m_data + "courlist").exists() && !QDir(m_data + "chatImage").exists(); }
    void KeptFilesStay()
    {
        QVERIFY(QFile::exists(m_data + "vesk-servers.properties"));
        QVERIFY(QFile::exists(m_data + "vesk-servers.properties.backup"));
        QVERIFY(QFile::exists(m_data + "vesk-win.properties"));
        QVERIFY(QFile::exists(m_data + "avatar/me.png"));
    }
    // Everything queued to the transfer worker so far has run.
    void DrainTransferWorker()
    {
        // The functor is queued to the transfer manager's thread, which handles its queued calls
        // in order. When it releases the semaphore, everything queued before it has run. The wait
        // gives up after 5 seconds.
        QSemaphore done;
        QMetaObject::invokeMethod(
            Nexus::GetDownldManager(), [&done] { done.release(); }, Qt::QueuedConnection);
        QVERIFY(done.tryAcquire(1, 5000));
    }

private slots:
    void initTestCase()
    {
        m_window = MainWindowFixture::Build();
        // Worker threads are started here, since DrainTransferWorker needs the transfer thread
        // running.
        Nexus::GetProfile()->StartThreads();
        m_data = Nexus::GetProfile()->GetDataFolder();
        QVERIFY(m_data.endsWith('/'));
        QVERIFY(QDir().mkpath(m_data));
        // Phase 2 brings the window to the course home, which init returns to before each slot.
        emit m_window->UpdateLoginProgress(2);
    }
    void cleanupTestCase() { delete m_window; }
    void init()
    {
        // Every slot starts in a room at phase 32, with a freshly filled data folder and no
        // feedback gate.
        ExitFeedback::SetGate(nullptr);
        m_window->show();
        MainWindowFixture::BackToCourseHome(m_window);
        MainWindowFixture::EnterRoom(m_window);
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 32);
        FillDataFolder();
    }

    void ExitRoad()
    {
        // The room's pictures (its style sheets' icons among them) do not
        // outlive it in the shared pixmap cache.
        QPixmap picture(8, 8);
        picture.fill(Qt::red);
        QPixmapCache::insert(QStringLiteral("room picture"), picture);
        RoadRecorder road(m_window);
        m_window->OnExit();
        QVERIFY(!QPixmapCache::find(QStringLiteral("room picture"), &picture));
        // The exit road's order: the panels clean up first, then the logout of type 1, the
        // transfer and device managers, the local refresh, and finally the session.
        QCOMPARE(road.events,
            QStringList({ "centre panel", "tool bar", "logout 1", "transfer clean-up", "device clean-up",
                "local refresh", "session clean-up" }));
        // After an exit the room data is incomplete, the re-entry flag is set and the phase is
        // 128. The title bar shows the course-home layout.
        QCOMPARE(Nexus::GetDataPrepPhase(), 0);
        QVERIFY(Nexus::GetProfile()->GetReEntryFlag());
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
        QCOMPARE(VisibleScreens(m_window), QStringList({ "school" }));
        QVERIFY(m_window->GetTitleBar()->isVisible());
        QVERIFY(!m_window->GetTitleBar()->IsClassRoomLayout());

        // Cache removal runs on the transfer worker, so the worker is drained before the folders
        // are checked.
        DrainTransferWorker();
        QVERIFY(CachesGone());
        KeptFilesStay();
    }

    // The course list leaves the window as a room is entered and comes back
    // as it is left: neither move styles any of its widgets afresh (with
    // its cards that would be hundreds of them), nor does leaving restyle
    // the chat panel of a student's room, or the course list laid out again.
    void LeavingRestylesNeitherTheCourseListNorTheChat()
    {
        // Taken before the first exit, so the same widget objects are watched through both moves.
        QWidget* courses = m_window->GetSchoolEntryWidget();
        ChatWidget* chat = m_window->GetRightArea()->GetChatWidget();
        m_window->OnExit();
        // An empty call run for the data manager and a pass of the event loop let the exit settle
        // before the room is entered again, as after the second exit below.
        TestSupport::RunIn(Nexus::GetDataManager(), [] {});
        QCoreApplication::processEvents();
        // Role 5 gives a room whose chat panel has a tab widget, checked after entering.
        Nexus::GetDataManager()->SetRoomRole(5);
        StyleChanges entering({ courses });
        qApp->installEventFilter(&entering);
        MainWindowFixture::EnterRoom(m_window);
        qApp->removeEventFilter(&entering);
        // While a room is open, the course list is out of the window rather than hidden.
        QVERIFY(!courses->parentWidget());
        QVERIFY(chat->GetTabWidget());

        StyleChanges leaving({ courses, chat });
        qApp->installEventFilter(&leaving);
        m_window->OnExit();
        // The session's clean-up and what it tells the window.
        TestSupport::RunIn(Nexus::GetDataManager(), [] {});
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&leaving);
        // After leaving, the course list is a child of the window again.
        QCOMPARE(courses->parentWidget(), m_window);
        QCOMPARE(VisibleScreens(m_window), QStringList({ "school" }));
        QCOMPARE(entering.names, QStringList());
        QCOMPARE(leaving.names, QStringList());
    }

    // The window's Exit signal takes the same road: the centre panel cleans up first, the transfer
    // manager cleans up, and no room entry is requested.
    void RemovalTakesTheExitRoad()
    {
        RoadRecorder road(m_window);
        emit m_window->Exit();
        QCOMPARE(road.events.first(), QString("centre panel"));
        QVERIFY(road.events.contains("transfer clean-up"));
        QVERIFY(!road.events.contains("enter room"));
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
        DrainTransferWorker();
        QVERIFY(CachesGone());
        KeptFilesStay();
    }

    void CachesGoOnlyAfterTheTransferWorkerCleanedUp()
    {
        DownldManager* downloads = Nexus::GetDownldManager();
        // Hold the transfer worker's thread.
        QSemaphore entered;
        QSemaphore release;
        // The queued functor signals entered and then waits on release, which holds the worker
        // thread busy until the test lets it go.
        QMetaObject::invokeMethod(
            downloads,
            [&] {
                entered.release();
                release.acquire();
            },
            Qt::QueuedConnection);
        QVERIFY(entered.tryAcquire(1, 5000));
        bool cachesAtCleanUp = false;
        // With downloads as context, the lambda runs in the worker thread when CleanUp is emitted
        // there. It records whether the cache folders still existed at that moment.
        const QMetaObject::Connection watch
            = connect(downloads, &DownldManager::CleanUp, downloads, [&] { cachesAtCleanUp = !CachesGone(); });

        // OnExit returns while the worker is still held.
        m_window->OnExit();
        // The GUI thread went on; nothing was removed behind the worker's back.
        QVERIFY(!CachesGone());
        release.release();
        DrainTransferWorker();
        // The caches were still present at clean-up and are gone only once the worker has run.
        QVERIFY(cachesAtCleanUp);
        QVERIFY(CachesGone());
        KeptFilesStay();
        disconnect(watch);
    }

    // The caches are always those of the program's own data folder,
    // whatever folder value the properties reading left behind.
    void StrayDataFolderValueRemovesOnlyTheOwnCaches()
    {
        // A temporary working folder holds its own courlist. An empty or relative data-folder
        // value would point into it.
        QTemporaryDir work;
        QDir().mkpath(work.path() + "/courlist");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        // Both stray values are tried. The room is re-entered after each exit for the next pass.
        for (const QString& folder : { QString(), QString("relative/") }) {
            Nexus::GetProfile()->SetDataFolder(folder);
            m_window->OnExit();
            DrainTransferWorker();
            QVERIFY(QDir(work.path() + "/courlist").exists());
            MainWindowFixture::EnterRoom(m_window);
        }
        QDir::setCurrent(previous);
        // Once the real folder is back, its caches are found removed by the exits, and the folder
        // under the temporary directory survived both.
        Nexus::GetProfile()->SetDataFolder(m_data);
        QVERIFY(CachesGone());
        KeptFilesStay();
    }

    void RefreshRoad()
    {
        RoadRecorder road(m_window);
        // The main window is unset first. The refresh road sets it back, as checked below.
        Nexus::SetMainWindow(nullptr);
        emit m_window->CleanUp();
        // The refresh order differs from the exit: device clean-up comes after session clean-up,
        // and the road ends by entering the room again. The re-entry flag stays false.
        QCOMPARE(road.events,
            QStringList({ "centre panel", "tool bar", "logout 1", "transfer clean-up", "local refresh",
                "session clean-up", "device clean-up", "enter room" }));
        QCOMPARE(Nexus::GetDataPrepPhase(), 0);
        QVERIFY(!Nexus::GetProfile()->GetReEntryFlag());
        QCOMPARE(Nexus::GetMainWindow(), m_window);
        // The room is entered again in sight: title bar and loading screen,
        // with a button that still leaves the room.
        QVERIFY(m_window->GetTopArea()->isVisible());
        QCOMPARE(m_window->GetTitleBar()->GetExitButton()->text(), QString("返回课表"));
        QCOMPARE(VisibleScreens(m_window), QStringList({ "loading" }));
        QCOMPARE(m_window->GetLoadingUI()->geometry(), QRect(0, 40, m_window->width(), m_window->height() - 40));
        QCOMPARE(m_window->GetLoadingUI()->GetValue(), 0);
        // Screenshots of the refreshed loading screen at scales 1 and 1.5. The scale returns to 1
        // afterwards.
        for (const auto& scale : { qMakePair(1.0, QString("x1")), qMakePair(1.5, QString("x1.5")) }) {
            Nexus::GetProfile()->SetScale(scale.first, scale.second);
            m_window->GetLoadingUI()->SetupLayout(m_window, 40);
            RoomScreens::SaveScaled(m_window, "refresh-loading", scale.first, scale.second);
        }
        Nexus::GetProfile()->SetScale(1.0, "x1");
        MainWindowFixture::CompleteRoomData();
        QCOMPARE(VisibleScreens(m_window), QStringList({ "left", "middle", "right", "menuBar" }));
        DrainTransferWorker();
        // A refresh keeps the caches, unlike an exit.
        QVERIFY(!CachesGone());
    }

    void TitleBarRefreshTakesTheRefreshRoad()
    {
        QSignalSpy cleanUp(m_window, &MainWindow::CleanUp);
        QTest::mouseClick(m_window->GetTitleBar()->GetRefreshButton(), Qt::LeftButton);
        // One click on the refresh button emits CleanUp exactly once.
        QCOMPARE(cleanUp.count(), 1);
    }

    void CloseWhileAFeedbackDialogShowsIsRefused()
    {
        RoadRecorder road(m_window);
        m_window->GetUserFeedBack()->show();
        // close() returns false while the feedback dialog shows, and no road signal fires. The
        // dialog is hidden again afterwards.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
        QVERIFY(road.events.isEmpty());
        m_window->GetUserFeedBack()->hide();
    }

    void CloseLogsOutAndQuits()
    {
        // Another visible top-level window means Qt's last-window-closed quit cannot be what ends
        // the loop.
        QWidget other;
        other.show();
        RoadRecorder road(m_window);
        QVERIFY(MainWindowFixture::QuitsTheEventLoop([this] { m_window->close(); }));
        QVERIFY(!m_window->isVisible());
        // Closing logs out with type 1 and nothing else, and the tray icon goes away.
        QCOMPARE(road.events, QStringList({ "logout 1" }));
        QVERIFY(!m_window->GetTrayIcon()->isVisible());
    }

    // Submitting sends one feedback request, and leaving directly sends none.
    void CloseAsksTheStudentForFeedback_data()
    {
        QTest::addColumn<bool>("submit");
        QTest::addColumn<int>("sent");
        QTest::newRow("submit and leave") << true << 1;
        QTest::newRow("leave directly") << false << 0;
    }
    void CloseAsksTheStudentForFeedback()
    {
        QFETCH(bool, submit);
        QFETCH(int, sent);
        QWidget other;
        other.show();
        // A gate returning true makes the close ask for feedback. Role 5 is the student.
        ExitFeedback::SetGate([](DataManager&) { return true; });
        Nexus::GetDataManager()->SetRoomRole(5);
        UserFeedBack* dialog = m_window->GetUserFeedBack();
        // The dialog is handled once it shows, either scored 4 and submitted or accepted straight
        // away.
        MainWindowFixture::WhenShown(dialog, [dialog, submit] {
            if (submit) {
                dialog->OnScoreBtnPressed(4);
                QTest::mouseClick(dialog->GetSubmitButton(), Qt::LeftButton);
            } else {
                dialog->accept();
            }
        });
        TestSupport::MessageCapture log;
        QVERIFY(MainWindowFixture::QuitsTheEventLoop([this] { m_window->close(); }));
        QCOMPARE(log.Count("into UserFeedBack::OnFeedbackAndDirectExt url:"), sent);
        QVERIFY(!dialog->isVisible());
        // Neither path logs the zero-score message.
        QVERIFY(log.Count("into OnFeedbackAndDirectExt score is 0") == 0);
    }

    void CloseAsksTheTeacherWhenTheRoomWantsIt()
    {
        QWidget other;
        other.show();
        ExitFeedback::SetGate([](DataManager&) { return true; });
        // Role 4 is the teacher, and the room's teacher-feedback flag makes the close show the
        // teacher dialog instead of the student one.
        Nexus::GetDataManager()->SetRoomRole(4);
        Nexus::GetDataManager()->SetTeacherFeedbackFlag(true);
        TeacherFeedBack* teacher = m_window->GetTeacherFeedBack();
        bool shown = false;
        MainWindowFixture::WhenShown(teacher, [teacher, &shown] {
            shown = true;
            teacher->accept();
        });
        TestSupport::MessageCapture log;
        QVERIFY(MainWindowFixture::QuitsTheEventLoop([this] { m_window->close(); }));
        QVERIFY(shown);
        QCOMPARE(log.Count("OnFeedbackAndDirectExt"), 0);

        // Without the room's wish the teacher just leaves.
        m_window->show();
        Nexus::GetDataManager()->SetTeacherFeedbackFlag(false);
        QVERIFY(MainWindowFixture::QuitsTheEventLoop([this] { m_window->close(); }));
        QVERIFY(!teacher->isVisible());
    }

    void TrayIconAndMenu()
    {
        QSystemTrayIcon* tray = m_window->GetTrayIcon();
        QVERIFY(tray);
        // The tray tooltip and icon are set, and the tray menu holds open, a separator and quit,
        // read with a dash standing for the separator.
        QCOMPARE(tray->toolTip(), QString("普罗维客户端"));
        QVERIFY(!tray->icon().availableSizes().isEmpty());
        QStringList texts;
        for (QAction* action : m_window->GetTrayMenu()->actions())
            texts << (action->isSeparator() ? QString("-") : action->text());
        QCOMPARE(texts, QStringList({ "打开主界面", "-", "退出" }));
        // No tray here: the icon stays hidden and the window is still
        // brought back from the menu.
        QCOMPARE(tray->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
        // A single click on the tray icon brings a minimised window back and shows it.
        m_window->setWindowState(Qt::WindowMinimized);
        m_window->onSystemTrayIconClicked(QSystemTrayIcon::Trigger);
        QVERIFY(!(m_window->windowState() & Qt::WindowMinimized));
        QVERIFY(m_window->isVisible());
    }

    void TrayBeforeLoginKeepsTheMainWindowHidden()
    {
        // Before login the login widget shows. Neither the tray double-click nor the open action
        // may show the main window.
        m_window->hide();
        m_window->GetLoginWidget()->show();
        m_window->onSystemTrayIconClicked(QSystemTrayIcon::DoubleClick);
        m_window->OnActionOpenTriggered();
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_window->GetLoginWidget()->isVisible());
        m_window->GetLoginWidget()->hide();
        m_window->show();
    }

    // Last: the window is quitting afterwards.
    void TrayQuitEndsTheProgramEvenBeforeLogin()
    {
        // Runs last because it quits. Even with the login widget up, quitting logs out first,
        // cleans up transfers, sets phase 128 and hides the window and tray icon.
        m_window->GetLoginWidget()->show();
        RoadRecorder road(m_window);
        QVERIFY(MainWindowFixture::QuitsTheEventLoop([this] { m_window->OnActionQuitTriggered(); }));
        QCOMPARE(road.events.first(), QString("logout 1"));
        QVERIFY(road.events.contains("transfer clean-up"));
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_window->GetTrayIcon()->isVisible());
        m_window->GetLoginWidget()->hide();
    }
};

// Hold Alt to talk, through the main window's keyboard hook.
class TestMainWindowKeyHook : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;
    // Taken from Nexus once the window is logged in.
    MenuBar* m_bar = nullptr;

    QWindow* Handle() const { return m_window->windowHandle(); }
    // Sends an Alt event with the Alt modifier and no text synchronously to the window handle.
    // autoRepeat marks repeats of a held key.
    void Key(QEvent::Type type, bool autoRepeat = false)
    {
        QKeyEvent event(type, Qt::Key_Alt, Qt::AltModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(Handle(), &event);
    }

private slots:
    void initTestCase()
    {
        m_window = MainWindowFixture::BuildLoggedIn();
        // The window must be exposed so that a window handle exists for the key events.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_bar = Nexus::GetMenuBar();
        QVERIFY(m_bar);
    }
    void cleanupTestCase() { delete m_window; }
    void init()
    {
        // Before each slot the hook is removed, Alt is not held, and the speak mode is hold-Alt.
        m_window->OnUnRegisterKeyHook();
        Nexus::GetProfile()->SetAltHeld(false);
        m_bar->SetSpeakMode(MenuBar::SpeakHoldAlt);
    }

    // Initialising the menu bar installs the hook. A second registration adds no duplicate, since
    // one press and one release each log once.
    void MenuBarRegistersTheHookOnce()
    {
        QVERIFY(!m_window->IsKeyHookInstalled());
        m_bar->InitUI();
        QVERIFY(m_window->IsKeyHookInstalled());
        m_window->OnRegisterKeyHook();
        TestSupport::MessageCapture log;
        Key(QEvent::KeyPress);
        Key(QEvent::KeyRelease);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyPress"), 1);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyRelease"), 1);
        // The UnRegisterKeyHook signal removes the hook, after which a press is ignored and Alt is
        // not marked held.
        emit m_window->UnRegisterKeyHook();
        QVERIFY(!m_window->IsKeyHookInstalled());
        Key(QEvent::KeyPress);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyPress"), 1);
        QVERIFY(!Nexus::GetProfile()->GetAltHeld());
    }

    // Auto-repeated release and press pairs while Alt is held, and a plain repeated press, all
    // count as one press. Only the final real release ends the talk.
    void HoldingAltTalksOnce()
    {
        m_window->OnRegisterKeyHook();
        TestSupport::MessageCapture log;
        Key(QEvent::KeyPress);
        QVERIFY(Nexus::GetProfile()->GetAltHeld());
        for (int i = 0; i < 4; ++i) {
            Key(QEvent::KeyRelease, true);
            Key(QEvent::KeyPress, true);
        }
        // A key-down without the repeat mark (some systems send those).
        Key(QEvent::KeyPress);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyPress"), 1);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyRelease"), 0);
        Key(QEvent::KeyRelease);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyRelease"), 1);
        QVERIFY(!Nexus::GetProfile()->GetAltHeld());
    }

    // In free-speech mode the hook does not react to Alt at all.
    void FreeSpeechIgnoresAlt()
    {
        m_window->OnRegisterKeyHook();
        m_bar->SetSpeakMode(MenuBar::SpeakFree);
        TestSupport::MessageCapture log;
        Key(QEvent::KeyPress);
        Key(QEvent::KeyRelease);
        QCOMPARE(log.Count("into MenuBar::OnAltKey"), 0);
        QVERIFY(!Nexus::GetProfile()->GetAltHeld());
    }

    // The application turning inactive while Alt is held releases it once. A later real release
    // adds nothing.
    void LosingActivationReleasesAlt()
    {
        m_window->OnRegisterKeyHook();
        TestSupport::MessageCapture log;
        Key(QEvent::KeyPress);
        QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
        QCoreApplication::sendEvent(qApp, &inactive);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyRelease"), 1);
        QVERIFY(!Nexus::GetProfile()->GetAltHeld());
        // The real release comes later, or never: nothing more happens.
        Key(QEvent::KeyRelease);
        QCOMPARE(log.Count("into MenuBar::OnAltKeyRelease"), 1);
    }

    // Removing the hook while Alt is held releases it.
    void RemovingTheHookReleasesAlt()
    {
        m_window->OnRegisterKeyHook();
        TestSupport::MessageCapture log;
        Key(QEvent::KeyPress);
        m_window->OnUnRegisterKeyHook();
        QCOMPARE(log.Count("into MenuBar::OnAltKeyRelease"), 1);
        QVERIFY(!Nexus::GetProfile()->GetAltHeld());
    }

    // With the hook installed, typed letters and Alt still reach a focused line edit, which holds
    // "abc" afterwards.
    void KeysStillReachTheWindow()
    {
        m_window->OnRegisterKeyHook();
        auto* edit = new QLineEdit(m_window);
        edit->setGeometry(300, 300, 200, 30);
        edit->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        edit->setFocus();
        for (char key : { 'a', 'b', 'c' })
            QTest::keyClick(Handle(), key);
        QTest::keyPress(Handle(), Qt::Key_Alt);
        QTest::keyRelease(Handle(), Qt::Key_Alt);
        QCOMPARE(edit->text(), QString("abc"));
        delete edit;
    }
};

// The first-use guide, once per guide version and user kind.
class TestMainWindowGuide : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;

private slots:
    void initTestCase() { m_window = MainWindowFixture::BuildLoggedIn(); }
    void cleanupTestCase() { delete m_window; }

    // Rows run in order on one window, so later rows see the guide codes that earlier rows stored.
    void GuideByRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("guideRole");
        QTest::newRow("listener sees none") << 0 << 0;
        QTest::newRow("student pages") << 5 << 1;
        // Role 6 gets no guide once role 5's guide was shown. Role 4 gets its own guide only once.
        QTest::newRow("student pages again: no") << 6 << 0;
        QTest::newRow("teacher pages") << 4 << 2;
        QTest::newRow("teacher pages again: no") << 4 << 0;
    }
    void GuideByRole()
    {
        QFETCH(int, role);
        QFETCH(int, guideRole);
        UserGuideWidget* guide = m_window->GetUserGuideWidget();
        guide->hide();
        Nexus::GetDataManager()->SetRoomRole(role);
        TestSupport::MessageCapture log;
        emit m_window->RenderUserGuide();
        // Each request logs once, whether or not a guide shows.
        QCOMPARE(log.Count("into OnRenderUserGuide, _userGuideCode:"), 1);
        QCOMPARE(guide->isVisible(), guideRole != 0);
        if (guideRole != 0) {
            QCOMPARE(guide->GetGuideRole(), guideRole);
            QCOMPARE(guide->GetCurrentPage(), 0);
            // Showing a guide stores code 1 for that role and starts on page 0.
            QCOMPARE(Nexus::GetProfile()->GetUserGuideCode(role), 1);
        }
        guide->hide();
    }
};

// The test classes declare Q_OBJECT inside this .cpp, so the moc output included at the end
// supplies their meta-object code. Each class is handed to PLOVIX_TEST.
PLOVIX_TEST(TestMainWindowPhases)
PLOVIX_TEST(TestMainWindowLayout)
PLOVIX_TEST(TestMainWindowRoads)
PLOVIX_TEST(TestMainWindowKeyHook)
PLOVIX_TEST(TestMainWindowGuide)
#include "tst_MainWindow.moc"
