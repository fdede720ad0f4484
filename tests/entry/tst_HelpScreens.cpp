/*
 * Drives the first-use guide laid over a logged-in main window, and the title bar's support
 * pop-up. It checks page stepping, geometry, the choice of picture rendering, links, Esc handling,
 * the connection line and the failure screen's help pointer, then saves screenshots at each scale.
 * One window serves every test. initTestCase builds it and makes clicked links land in m_opened.
 * init restores its size and position and empties m_opened, so each test must leave the guide and
 * the pop-up closed and the scale back at 1.0.
 */
#include "EntryScreens.h"
#include "TestRegistry.h"

#include "app/SharedFunctions.h"
#include "app/TitleBar.h"
#include "entry/CourseCards.h"
#include "entry/HelpWidget.h"
#include "entry/NewLoginWidget.h"
#include "entry/TechSupportWidget.h"
#include "entry/UserGuideWidget.h"
#include "entry/WebLink.h"
#include "room/LoadingFailUI.h"
#include "room/NotifyUIV2.h"
#include "widgets/DPIWidget4RectPixmap.h"

#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

// The first-use guide over the main window and the title bar's support
// pop-up.
class TestHelpScreens : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;
    UserGuideWidget* m_guide = nullptr;
    QList<QUrl> m_opened;

    // The guide marks its last page by giving the exit button this red background.
    bool ExitIsRed() const { return m_guide->GetExitButton()->styleSheet().contains("background:#ff4845"); }

private slots:
    void initTestCase()
    {
        // Built once; every test below shares this window and its guide.
        m_window = MainWindowFixture::BuildLoggedIn();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_guide = m_window->GetUserGuideWidget();
        // From here on, opened pages are appended to m_opened rather than shown.
        EntryScreens::RecordOpenedPages(&m_opened);
    }
    void cleanupTestCase()
    {
        // Recording stops before the window it watched is deleted.
        EntryScreens::RecordOpenedPages(nullptr);
        delete m_window;
    }
    void init()
    {
        // Geometry checks below assume this size. For example, the exit button's expected x, 1000
        // - 36 - 88 = 876, puts its 88-wide box 36 px from the right of a 1000-wide guide.
        m_window->resize(MainWindow::kNormalWidth, MainWindow::kNormalHeight);
        m_window->move(120, 90);
        m_opened.clear();
    }

    void GuideStepsThroughItsPages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("folder");
        // Kind 2 gets the teacher's 8 pages and kind 1 the student's 7; kind 5 shows that an
        // unknown kind falls back to the student's pages.
        QTest::newRow("teacher") << 2 << 8 << "teacher";
        QTest::newRow("student") << 1 << 7 << "student";
        QTest::newRow("any other kind: student") << 5 << 7 << "student";
    }
    void GuideStepsThroughItsPages()
    {
        QFETCH(int, kind);
        QFETCH(int, pages);
        QFETCH(QString, folder);
        m_guide->SetGuideRole(kind);
        m_guide->SetupLayout(m_window);
        // Over the window itself, wherever the window stands.
        QCOMPARE(m_guide->parentWidget(), m_window);
        QVERIFY(!m_guide->isWindow());
        QVERIFY(m_guide->isVisible());
        QCOMPARE(m_guide->geometry(), m_window->rect());
        QCOMPARE(m_guide->GetPicture()->geometry(), m_window->rect());
        QCOMPARE(m_guide->GetPageCount(), pages);
        QVERIFY(m_guide->GetLastButton()->isHidden());
        QCOMPARE(m_guide->GetExitButton()->geometry(), QRect(1000 - 36 - 88, 61, 88, 36));
        // The loop's last click lands on the hidden next button of the final page; the direct call
        // after it then shows that the slot itself refuses to step past the end.
        for (int page = 0; page < pages; ++page) {
            QCOMPARE(m_guide->GetCurrentPage(), page);
            const QString path = m_guide->GetPicture()->GetPixmapPath();
            // File names count pages from 1, and the normal size picks the x1 rendering.
            QCOMPARE(path, QString(":resource/userGuide/%1/x1/%2.png").arg(folder).arg(page + 1));
            QVERIFY2(m_guide->GetPicture()->HasPicture(), qPrintable(path));
            QCOMPARE(m_guide->GetLastButton()->isVisible(), page > 0);
            QCOMPARE(m_guide->GetNextButton()->isVisible(), page < pages - 1);
            QCOMPARE(ExitIsRed(), page == pages - 1);
            QTest::mouseClick(m_guide->GetNextButton(), Qt::LeftButton);
        }
        // Past the end nothing moves; one step back restores both buttons.
        m_guide->OnClickedNextPage();
        QCOMPARE(m_guide->GetCurrentPage(), pages - 1);
        QTest::mouseClick(m_guide->GetLastButton(), Qt::LeftButton);
        QCOMPARE(m_guide->GetCurrentPage(), pages - 2);
        QVERIFY(m_guide->GetNextButton()->isVisible());
        QVERIFY(!ExitIsRed());
        QTest::mouseClick(m_guide->GetExitButton(), Qt::LeftButton);
        QVERIFY(!m_guide->isVisible());
    }

    void GuideFollowsTheWindowAndTheKeys()
    {
        m_guide->SetGuideRole(2);
        m_guide->SetupLayout(m_window);
        // The window grows after SetupLayout, so the guide must follow resizes and not only its
        // first layout.
        m_window->resize(1500, 800);
        QCOMPARE(m_guide->geometry(), QRect(0, 0, 1500, 800));
        // The page keeps its shape, centred; a sharper rendering is used.
        QCOMPARE(m_guide->GetPicture()->geometry(), QRect(125, 0, 1250, 800));
        QVERIFY(m_guide->GetPicture()->GetPixmapPath().contains("/x1.25/"));
        // QRect::right() is left + width - 1, hence the - 1: the button ends 48 px in from the
        // right edge.
        QCOMPARE(m_guide->GetNextButton()->geometry().right(), 1500 - 48 - 1);
        // A panel laid into the window later stays below the guide.
        auto* panel = new QWidget(m_window);
        panel->show();
        QTRY_COMPARE(m_window->childAt(700, 400), static_cast<QWidget*>(m_guide->GetPicture()));
        delete panel;
        // Right, Right, Left leaves the guide on page 1.
        QTest::keyClick(m_guide, Qt::Key_Right);
        QTest::keyClick(m_guide, Qt::Key_Right);
        QTest::keyClick(m_guide, Qt::Key_Left);
        QCOMPARE(m_guide->GetCurrentPage(), 1);
        QVERIFY(m_guide->GetPicture()->HasPicture());
        QTest::keyClick(m_guide, Qt::Key_Escape);
        QVERIFY(!m_guide->isVisible());
        // Closed, it keeps no page decoded; opened again, the first shows.
        QVERIFY(!m_guide->GetPicture()->HasPicture());
        m_guide->SetupLayout(m_window);
        QVERIFY(m_guide->GetPicture()->HasPicture());
        QVERIFY(m_guide->GetPicture()->GetPixmapPath().endsWith("/1.png"));
        // Leaves the guide closed for the tests after this one.
        QTest::keyClick(m_guide, Qt::Key_Escape);
    }

    void PictureScale_data()
    {
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("folder");
        // The shown size times the device ratio picks the rendering. Per these rows, 1000 wide at
        // 1.0 is x1, 1020 wide (1.02) already moves up to x1.25, 1625 wide (1.625) gives x1.75,
        // and 1625 at 2.0 (3.25) stays at x1.75, the largest.
        QTest::newRow("normal window") << QSize(1000, 640) << 1.0 << "x1";
        QTest::newRow("smaller") << QSize(800, 512) << 1.0 << "x1";
        QTest::newRow("normal window at 1.5") << QSize(1000, 640) << 1.5 << "x1.5";
        QTest::newRow("a little larger") << QSize(1020, 653) << 1.0 << "x1.25";
        QTest::newRow("maximised") << QSize(1625, 1040) << 1.0 << "x1.75";
        QTest::newRow("beyond every rendering") << QSize(1625, 1040) << 2.0 << "x1.75";
    }
    void PictureScale()
    {
        QFETCH(QSize, shown);
        QFETCH(qreal, ratio);
        QFETCH(QString, folder);
        QCOMPARE(UserGuideWidget::PictureScaleFolder(shown, ratio), folder);
    }

    void SupportPopUpLinksAndDetails()
    {
        TitleBar* bar = m_window->GetTitleBar();
        // The support button opens the pop-up; the three link buttons below each add one entry to
        // m_opened, in click order.
        QTest::mouseClick(bar->GetSupportButton(), Qt::LeftButton);
        TechSupportWidget* support = bar->GetTechSupportWidget();
        QVERIFY(support && support->isVisible());
        QTest::mouseClick(support->GetQQButton(), Qt::LeftButton);
        QTest::mouseClick(support->GetHelpButton(), Qt::LeftButton);
        QTest::mouseClick(support->GetFeedbackButton(), Qt::LeftButton);
        QCOMPARE(m_opened,
            QList<QUrl>({ NotifyUIV2::SupportChatUrl(), QUrl(NewLoginWidget::HelpPage()),
                QUrl(CourseCards::SiteHost() + "/feedback") }));
        // Following a link leaves the pop-up open.
        QVERIFY(support->isVisible());
        QVERIFY(QRegularExpression("^v1\\.5\\.0\\.2 20\\d{6}$").match(support->GetVersionLabel()->text()).hasMatch());
        QTest::mouseClick(support->GetCloseButton(), Qt::LeftButton);
        QVERIFY(!support->isVisible());
        // The compiler's date, a one-digit day padded with a blank.
        QCOMPARE(BuildDate("Oct 22 2018"), QString("20181022"));
        QCOMPARE(BuildDate("Jan  5 2024"), QString("20240105"));
        // A date string that cannot be read gives an empty result.
        QCOMPARE(BuildDate("??? ?? ????"), QString());
    }

    // Without a browser a link shows its address in a dialog of its own;
    // Esc closes that dialog and then, with the keys back in the window,
    // the pop-up, each time.
    void EscClosesTheAddressDialogThenThePopUp()
    {
        // Recording is off for this test, so the clicks take the normal opening path; the test
        // turns it back on at its end for the tests after it.
        EntryScreens::RecordOpenedPages(nullptr);
        // The window must be active first, so that keys return to it once the dialog closes.
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        TitleBar* bar = m_window->GetTitleBar();
        for (int link = 0; link < 2; ++link) {
            bar->ShowTechSupWidget();
            TechSupportWidget* support = bar->GetTechSupportWidget();
            QVERIFY(support && support->isVisible());
            QTest::mouseClick(link == 0 ? support->GetHelpButton() : support->GetFeedbackButton(), Qt::LeftButton);
            QDialog* dialog = WebLink::AddressDialog();
            QVERIFY(dialog && dialog->isVisible());
            // Activation happens asynchronously, hence QTRY_ rather than a direct compare.
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!dialog->isVisible() && support->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(m_window));
            QWidget* keys = QApplication::focusWidget();
            // When no widget has focus, the key goes to the window itself.
            QTest::keyClick(keys ? keys : m_window, Qt::Key_Escape);
            QVERIFY(!support->isVisible());
        }
        EntryScreens::RecordOpenedPages(&m_opened);
    }

    void SupportDetails_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("line");
        QTest::newRow("a node's server") << "10.0.0.2"
                                         << "北京 电信 1.2.3.4 ,服务器:电信";
        QTest::newRow("a measured address") << "10.9.9.9:443"
                                            << "北京 电信 1.2.3.4 ,服务器:10.9.9.9:443";
        QTest::newRow("no server yet") << ""
                                       << "北京 电信 1.2.3.4";
    }
    void SupportDetails()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, line);
        Profile* profile = Nexus::GetProfile();
        profile->SetUserLocation("北京");
        profile->SetUserSupplier("电信");
        profile->SetUserIp("1.2.3.4");
        // Each node maps to its servers, several of them joined by "|".
        profile->SetNodeServers({ { "联通", "10.0.0.1" }, { "电信", "10.0.0.2|10.0.0.3" } });
        profile->SetChosenServer(chosen);
        QCOMPARE(TechSupportWidget::ConnectionLine(), line);
    }

    // Where a room entry failed the help page is one click away, by the
    // support pop-up's own link; the pointer goes with the failure screen.
    void FailureScreenPointsToTheHelp_data() { EntryScreens::ScaleRows(); }
    void FailureScreenPointsToTheHelp()
    {
        QFETCH(double, factor);
        QFETCH(QString, folder);
        Nexus::GetProfile()->SetScale(factor, folder);
        // The re-entry would run a real entry, which these tests keep away.
        Nexus::GetProfile()->SetReEntryFlag(false);
        emit m_window->UpdateLoginProgress(8);
        // This failure text brings up the failure screen, which carries the help pointer as its
        // child.
        Nexus::Instance()->UpdateLoadingFailValue(QStringLiteral("房间不存在"));
        LoadingFailUI* failure = m_window->GetLoadingFailUI();
        HelpWidget* help = m_window->GetHelpWidget();
        QVERIFY(help->isVisible());
        QCOMPARE(help->parentWidget(), failure);
        m_window->resize(1200, 760);
        // After a resize the pointer stays 36 px above the failure screen's bottom and centred
        // across it, so it follows the screen's size.
        QCOMPARE(help->geometry().bottom(), failure->height() - 36 - 1);
        QCOMPARE(help->x(), (failure->width() - help->width()) / 2);
        m_window->resize(MainWindow::kNormalWidth, MainWindow::kNormalHeight);
        QVERIFY(!EntryScreens::SaveScaled(m_window, "failure-help", factor, folder).isEmpty());

        // Both the failure screen's link and the pop-up's help button must open the same help
        // page.
        QTest::mouseClick(help->GetLinkButton(), Qt::LeftButton);
        m_window->GetTitleBar()->ShowTechSupWidget();
        QTest::mouseClick(m_window->GetTitleBar()->GetTechSupportWidget()->GetHelpButton(), Qt::LeftButton);
        // A second call after the first, as in Screenshots, is expected to put the pop-up away
        // again.
        m_window->GetTitleBar()->ShowTechSupWidget();
        QCOMPARE(m_opened, QList<QUrl>({ QUrl(NewLoginWidget::HelpPage()), QUrl(NewLoginWidget::HelpPage()) }));
        QVERIFY(m_opened.first().path().endsWith("/help/meeting/help.html"));

        emit m_window->UpdateLoginProgress(256);
        QVERIFY(!help->isVisible());
        // Returns to the home page and resets the scale to 1.0, so the window is as init expects
        // for the next test.
        MainWindowFixture::BackToCourseHome(m_window);
        Nexus::GetProfile()->SetScale(1.0, "x1");
    }

    void Screenshots_data() { EntryScreens::ScaleRows(); }
    void Screenshots()
    {
        QFETCH(double, factor);
        QFETCH(QString, folder);
        Nexus::GetProfile()->SetScale(factor, folder);
        for (const auto& role : { qMakePair(2, QString("teacher")), qMakePair(1, QString("student")) }) {
            m_guide->SetGuideRole(role.first);
            m_guide->SetupLayout(m_window);
            // Each page is saved and then stepped past. The path check shows that the scale set
            // above chose the rendering folder.
            for (int page = 1; page <= m_guide->GetPageCount(); ++page) {
                QVERIFY(m_guide->GetPicture()->GetPixmapPath().contains("/" + folder + "/"));
                const QString name = QString("guide-%1-%2").arg(role.second).arg(page);
                QVERIFY(!EntryScreens::SaveScaled(m_guide, name, factor, folder).isEmpty());
                m_guide->OnClickedNextPage();
            }
            // Hidden so the next role starts afresh with SetupLayout.
            m_guide->hide();
        }
        TitleBar* bar = m_window->GetTitleBar();
        bar->ShowTechSupWidget();
        QVERIFY(!EntryScreens::SaveScaled(m_window, "support-popup", factor, folder).isEmpty());
        bar->ShowTechSupWidget();
        Nexus::GetProfile()->SetScale(1.0, "x1");
    }
};

PLOVIX_TEST(TestHelpScreens)
#include "tst_HelpScreens.moc"
