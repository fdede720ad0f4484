/*
 * Drives the course home page of a built main window against a local service fixture, checking
 * what a logged-in user sees and what the page does when its controls are used. TestSchoolEntry's
 * slots run in declaration order and share one window, one data manager and one service, and
 * several slots replace the service's school with LoadSchool, so each slot starts from the state
 * the previous ones left. Road wraps every action that makes the page ask the service again and
 * waits for its RequestFinished. UrlRecorder receives each link handed to the desktop or to the
 * shell layer, so links are recorded rather than opened. TestSchoolEntryNames builds its own
 * window and service in one slot to check that markup in names is shown as plain text.
 */
#include "LogCapture.h"
#include "MainWindowFixture.h"
#include "SchoolFixture.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "entry/CourseCards.h"
#include "entry/HisSchoolItem.h"
#include "entry/PageButton.h"
#include "entry/SchoolEntryForm.h"
#include "entry/SchoolEntryWidget.h"
#include "entry/SchoolItem.h"
#include "entry/SchoolList.h"
#include "entry/WebLink.h"
#include "platform/Shell.h"
#include "widgets/DPIWidget4RoundPixmap.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

// Records the addresses the page hands to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Every address passed to Open, in arrival order; it is never trimmed, so a slot that counts
    // entries clears it first.
    QList<QUrl> opened;

public slots:
    // Must stay a slot: QDesktopServices::setUrlHandler calls it by the name "Open" with the URL
    // as its argument.
    void Open(const QUrl& url) { opened << url; }
};

// The course home page after a login, against the local service: user,
// schools, cards, history pager, school change, refresh, links.
class TestSchoolEntry : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    // Built in initTestCase and deleted in cleanupTestCase; m_page, m_form and m_data below are
    // taken from it or from Nexus and are not deleted here.
    MainWindow* m_window = nullptr;
    SchoolEntryWidget* m_page = nullptr;
    SchoolEntryForm* m_form = nullptr;
    DataManager* m_data = nullptr;
    // Receiver for the desktop URL handlers, so the handlers are unset in cleanupTestCase before
    // anything else is torn down.
    UrlRecorder m_urls;

    // Runs a school road for the current school and waits for its end.
    void Road(const std::function<void()>& start)
    {
        // The spy exists before start() runs, so a finish signalled during start itself is still
        // counted; the wait then needs exactly one finish within 20 s.
        TestSupport::QueuedSpy finished(m_page, &SchoolEntryWidget::RequestFinished);
        start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // The lists' announcements were queued before the road's end.
        QCoreApplication::processEvents();
    }
    // Texts of the pager buttons in their order, such as "<", "1" … "9", ">".
    QStringList Pager() const
    {
        QStringList texts;
        for (PageButton* button : m_page->GetPageButtons())
            texts << button->GetPageText();
        return texts;
    }
    // First button carrying that text, or null when the pager has none; callers check for null
    // themselves.
    PageButton* PagerButton(const QString& text) const
    {
        for (PageButton* button : m_page->GetPageButtons()) {
            if (button->GetPageText() == text)
                return button;
        }
        return nullptr;
    }
    // Press and release are sent as two events, and processEvents lets queued reactions to the
    // release run before the caller inspects the pager.
    void Press(const QString& text)
    {
        PageButton* button = PagerButton(text);
        QVERIFY2(button, qPrintable(text));
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Session id of the first history card, or an empty string when the history list holds no
    // card.
    QString FirstHistoryCard() const
    {
        const QList<HisSchoolItem*> cards = Nexus::GetHisSchoolList()->GetItems();
        return cards.isEmpty() ? QString() : cards.first()->GetSessionId();
    }
    // The page as a person sees it at a display scale.
    void Screenshot(const QString& name)
    {
        // Renders at scales 1.0 and 1.5; for "home-cards" the files are "home-cards-x1.png" and
        // "home-cards-x1.5.png". The pixmap is the window size times the factor, with that device
        // pixel ratio, so its logical size equals the window's.
        for (const auto& [factor, folder] :
            { std::make_pair(1.0, QString("x1")), std::make_pair(1.5, QString("x1.5")) }) {
            Nexus::GetProfile()->SetScale(factor, folder);
            m_page->SetupLayout(m_window, 40);
            QCoreApplication::processEvents();
            QPixmap picture(m_window->size() * factor);
            picture.setDevicePixelRatio(factor);
            picture.fill(Qt::white);
            m_window->render(&picture);
            const QString path = TestSupport::ScreenshotFolder() + "/" + name + "-" + folder + ".png";
            QVERIFY(picture.save(path));
        }
        // Scale and layout go back to 1.0 so later slots measure the page at its normal size.
        Nexus::GetProfile()->SetScale(1.0, "x1");
        m_page->SetupLayout(m_window, 40);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.Start(), qPrintable(m_service.ErrorText()));
        // Picture and course-site hosts point at the service before the window is built.
        qputenv("PLOVIX_PICTURE_HOST", m_service.HttpBase().toUtf8());
        qputenv("PLOVIX_COURSE_SITE_HOST", m_service.HttpBase().toUtf8());
        // Links of labels reach the desktop's handlers; buttons go
        // through the shell layer.
        for (const char* scheme : { "http", "https", "file" })
            QDesktopServices::setUrlHandler(scheme, &m_urls, "Open");
        // Returning true reports the URL as opened; WithoutABrowserTheLinksShowTheirAddress swaps
        // in an opener that returns false.
        Shell::SetUrlOpener([this](const QUrl& url) {
            m_urls.Open(url);
            return true;
        });
        m_window = MainWindowFixture::Build();
        m_page = m_window->GetSchoolEntryWidget();
        m_form = m_page->GetForm();
        Profile* profile = Nexus::GetProfile();
        // Threads start before the service's properties are loaded into the profile.
        profile->StartThreads();
        QVERIFY(SchoolFixture::UseServiceProperties(profile, m_service));
        m_data = Nexus::GetDataManager();
        m_data->SetWebTimeOut(3000);
        // User 57 and school "1" match the service paths asked for, such as
        // "/api/schools/1/users/57" delayed in RefreshWhileARoadRunsIsIgnored.
        m_data->SetUserId(57);
        m_data->SetSchoolId("1");
        // The login: the window shows the page and asks for its school.
        Road([this] { emit m_window->UpdateLoginProgress(2); });
    }
    void cleanupTestCase()
    {
        // Handlers are removed so QDesktopServices does not keep pointing at m_urls, and the
        // opener capturing this is replaced with one that opens nothing.
        for (const char* scheme : { "http", "https", "file" })
            QDesktopServices::unsetUrlHandler(scheme);
        Shell::SetUrlOpener([](const QUrl&) { return false; });
        // The window is deleted before Nexus::Teardown.
        delete m_window;
        Nexus::Teardown();
    }

    void AfterLoginThePageShowsTheUserAndTheUpcomingCards()
    {
        QCOMPARE(m_form->usrName->text(), QString("王老师"));
        // The default avatar until the user's own has arrived.
        QTRY_VERIFY(!m_form->avatar->GetPixmapPath().startsWith(':') && m_form->avatar->HasPicture());
        // The demo school data offers three schools; the first is chosen.
        QCOMPARE(m_form->schoolChoose->count(), 3);
        QCOMPARE(m_form->schoolChoose->currentText(), QString("普罗维示范学校"));
        QVERIFY(m_form->groupBox4School->isVisible());
        QVERIFY(!m_form->groupBox4Loading->isVisible());
        QVERIFY(!m_form->groupBox4NoBook->isVisible());
        const QList<SchoolItem*> cards = Nexus::GetSchoolList()->GetItems();
        QStringList shown;
        for (SchoolItem* card : cards) {
            QVERIFY(card->isVisible());
            shown << card->GetSessionId() + ":" + card->GetEnterText();
        }
        // Five upcoming cards in the order the page shows them; 1004 has an empty enter text, and
        // its action button is hidden on the next line.
        QCOMPARE(shown, QStringList({ "1005:进入教室", "1001:进入教室", "1002:进入教室", "1003:进入教室", "1004:" }));
        QVERIFY(cards.last()->GetActionButton()->isHidden());
        // The "today" mark is only required while the local clock is before 23:29.
        QVERIFY(cards.at(1)->GetTimeText().contains(" (今天上课)") || QTime::currentTime() > QTime(23, 29));
        for (SchoolItem* card : cards)
            QTRY_VERIFY(card->HasPicture() || card->GetSessionId() == "1004");
        Screenshot("home-cards");
    }

    void TheEnterButtonStartsTheRoomEntry()
    {
        // Index 1 is session 1001, following the card order checked above.
        SchoolItem* card = Nexus::GetSchoolList()->GetItems().at(1);
        QSignalSpy phases(Nexus::Instance(), &Nexus::UpdateLoginProgress);
        QTest::mouseClick(card->GetActionButton(), Qt::LeftButton);
        // The session thread takes the session over, then the window moves.
        QTRY_COMPARE(phases.count(), 1);
        // One click gives exactly one progress signal, and its phase is 8.
        QCOMPARE(phases.first().first().toInt(), 8);
        QCOMPARE(m_data->GetRoomFields().m_strSessionId, QString("1001"));
        QTRY_VERIFY(!m_page->isVisible());
        // Back on the page, which asks for its school again.
        Road([this] { MainWindowFixture::BackToCourseHome(m_window); });
        QVERIFY(m_page->isVisible());
    }

    void LinksOpenOnlyWebPages()
    {
        // Cleared so only this slot's links are counted.
        m_urls.opened.clear();
        QTest::mouseClick(m_form->btnBookCourse, Qt::LeftButton);
        Nexus::GetSchoolList()->GetItems().at(1)->GetDetailsButton()->click();
        // The book-course button gives "/home"; the details button of card 1001 gives
        // "/teacher/session/1001".
        QCOMPARE(
            m_urls.opened, QList<QUrl>({ m_service.HttpUrl("/home"), m_service.HttpUrl("/teacher/session/1001") }));
        HisSchoolItem local;
        local.SetHasRecord(true);
        // None of these four addresses may reach the recorder; only the https address after the
        // loop does, taking the count from 2 to 3.
        for (const char* address : { "file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "" }) {
            local.SetRecordUrl(address);
            local.OnRoomEntry();
        }
        local.SetRecordUrl("https://cdn.test/rec/xx1.mp4");
        local.OnRoomEntry();
        QCOMPARE(m_urls.opened.size(), 3);
        // A server's address is opened as it came: "xx" is only our label.
        QCOMPARE(m_urls.opened.last(), QUrl("https://cdn.test/rec/xx1.mp4"));
    }

    // With no browser, every link of the page shows its address, selected.
    void WithoutABrowserTheLinksShowTheirAddress()
    {
        // An opener that returns false stands for a desktop without a browser.
        Shell::SetUrlOpener([](const QUrl&) { return false; });
        const QList<QPair<QPushButton*, QString>> links
            = { { m_form->btnBookCourse, "/home" }, { m_form->btnBookCourse2, "/home" },
                  { m_form->btnJob, "/student/exercises" }, { m_form->btnCourseCard, "/studycards" },
                  { m_form->btnQACommunity, "/questions" }, { m_form->btnBuyCourse, "/price/1" } };
        for (const auto& [button, path] : links) {
            // Closes the dialog left by the previous link, so the visibility check sees it shown
            // again by this click.
            if (WebLink::AddressDialog() != nullptr)
                WebLink::AddressDialog()->close();
            button->click();
            QTRY_VERIFY2(WebLink::AddressDialog() && WebLink::AddressDialog()->isVisible(), qPrintable(path));
            auto* address = WebLink::AddressDialog()->findChild<QLineEdit*>("address");
            // Service base plus the path of the row, for example HttpBase() + "/price/1".
            QCOMPARE(address->text(), m_service.HttpBase() + path);
            QCOMPARE(address->selectedText(), address->text());
            QCOMPARE(WebLink::AddressDialog()->parentWidget(), m_window);
        }
        WebLink::AddressDialog()->close();
        // Restores the recording opener for the slots that follow.
        Shell::SetUrlOpener([this](const QUrl& url) {
            m_urls.Open(url);
            return true;
        });
    }

    // The label takes the place of "xx" in the host and the session fills "{session_id}". A label
    // with a path or an empty label gives an empty URL; a session with slashes stays one segment,
    // so "../../admin?x=1" becomes "..%2F..%2Fadmin%3Fx%3D1".
    void SiteLinksTakeOnlyAHostLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("url");
        QTest::newRow("label") << "school-7"
                               << "42"
                               << "https://school-7.site.test/vip/session/42";
        QTest::newRow("label with a path") << "evil.test/#"
                                           << "42"
                                           << "";
        QTest::newRow("empty label") << ""
                                     << "42"
                                     << "";
        QTest::newRow("session with a path") << "s"
                                             << "../../admin?x=1"
                                             << "https://s.site.test/vip/session/..%2F..%2Fadmin%3Fx%3D1";
    }
    void SiteLinksTakeOnlyAHostLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, session);
        QFETCH(QString, url);
        const QUrl link = CourseCards::SiteUrl("https://xx.site.test/vip/session/{session_id}", label, session);
        // FullyEncoded keeps percent escapes as written; an empty QUrl compares as "".
        QCOMPARE(link.toString(QUrl::FullyEncoded), url);
    }

    void HistoryPagerSlidesByWindowsAndTurnsPages()
    {
        // School 1 gets 26 × 15 = 390 "H" sessions, 26 pages of 15; school 2 gets 16 "T" sessions,
        // two pages of 15 and 1.
        QJsonArray sessions = SchoolFixture::Series("H", 26 * 15, -1);
        for (QJsonValue session : SchoolFixture::Series("T", 16, -1)) {
            QJsonObject other = session.toObject();
            other.insert("schoolId", "2");
            sessions.append(other);
        }
        QVERIFY(m_service.LoadSchool(SchoolFixture::WithSessions(SchoolFixture::Demo(), sessions)));
        Road([this] { m_form->btn4Refresh->click(); });
        QVERIFY(m_form->groupBox4NoBook->isVisible()); // nothing upcoming
        m_form->btn4HistoryClass->click();
        QCOMPARE(m_page->GetSchoolListType(), 2);
        QVERIFY(!m_form->groupBox4NoBook->isVisible());
        // Nine page numbers between the two arrows.
        QCOMPARE(Pager(), QStringList({ "<", "1", "2", "3", "4", "5", "6", "7", "8", "9", ">" }));
        QCOMPARE(FirstHistoryCard(), QString("H1"));
        // The pager shows once the list is scrolled to its end.
        HisSchoolList* list = Nexus::GetHisSchoolList();
        // The pager stays out of sight until the list is scrolled to its end.
        QVERIFY(!PagerButton(">")->isVisible());
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QVERIFY(PagerButton(">")->isVisible());
        Screenshot("home-history-pager");

        Press(">");
        // ">" moves the window by nine, to start at page 10, whose first card is H136 = (10 − 1) ×
        // 15 + 1.
        QCOMPARE(Nexus::GetHistoryCoursePage(), 10);
        QCOMPARE(Pager().mid(1, 9).first(), QString("10"));
        QCOMPARE(FirstHistoryCard(), QString("H136"));
        // A window from 19 would run to 27, past page 26, so it is clamped to 18–26 and ">" gets
        // the disabled style.
        Press(">"); // clamped to end at page 26
        QCOMPARE(Pager().mid(1, 9), QStringList({ "18", "19", "20", "21", "22", "23", "24", "25", "26" }));
        QCOMPARE(PagerButton(">")->styleSheet(), QString(SchoolEntryWidget::kPagerDisabledStyle));
        LogCapture log;
        // Pressing ">" at the end changes nothing but logs once; the current page stays 18.
        Press(">");
        QCOMPARE(log.Count("press '>' and has gone to the end"), 1);
        QCOMPARE(Nexus::GetHistoryCoursePage(), 18);
        // Two "<" presses bring the window back to start at 1, with "<" disabled.
        Press("<");
        Press("<");
        QCOMPARE(Pager().mid(1, 2), QStringList({ "1", "2" }));
        QCOMPARE(PagerButton("<")->styleSheet(), QString(SchoolEntryWidget::kPagerDisabledStyle));
        QCOMPARE(PagerButton(">")->styleSheet(), QString(SchoolEntryWidget::kPagerNormalStyle));
        // Page 3 starts with H31 = 2 × 15 + 1, and the service must have been asked for that
        // card's picture.
        Press("3");
        QCOMPARE(FirstHistoryCard(), QString("H31"));
        QCOMPARE(PagerButton("3")->styleSheet(), QString(SchoolEntryWidget::kPagerCurrentStyle));
        QTRY_VERIFY(!m_service.Requests("/static/list/list-H31.png").isEmpty());

        // Another school with its own page count: a pager of its own.
        Road([this] { m_form->schoolChoose->setCurrentIndex(1); });
        QCOMPARE(m_page->GetSchoolListType(), 1);
        QVERIFY(m_page->GetPageButtons().isEmpty());
        m_form->btn4HistoryClass->click();
        QCOMPARE(Pager(), QStringList({ "<", "1", "2", ">" }));
        QCOMPARE(FirstHistoryCard(), QString("T1"));
        // 16 sessions make two pages; page 2 holds only T16.
        Press("2"); // a short last page shows its pager at once
        QCOMPARE(FirstHistoryCard(), QString("T16"));
        QTRY_VERIFY(PagerButton("1") && PagerButton("1")->isVisible());
        Road([this] { m_form->schoolChoose->setCurrentIndex(0); });
    }

    void RefreshWhileARoadRunsIsIgnored()
    {
        QVERIFY(m_service.LoadSchool(SchoolFixture::Demo()));
        // The service holds the user request back 600 ms, so the second refresh arrives while the
        // road is still running.
        QVERIFY(m_service.Delay("/api/schools/1/users/57", 600, 1));
        TestSupport::QueuedSpy begun(m_page, &SchoolEntryWidget::RequestBegin);
        LogCapture log;
        Road([&] {
            m_form->btn4Refresh->click();
            QTRY_COMPARE(begun.count(), 1);
            QVERIFY(m_form->groupBox4Loading->isVisible());
            m_form->btn4Refresh->click();
        });
        // The ignored refresh is logged exactly once.
        QCOMPARE(log.Count("into SchoolEntryWidget OnRefresh, and refresh status is true"), 1);
        QCOMPARE(Nexus::GetSchoolList()->GetItems().size(), 5);
    }

    void CardsAreRebuiltWhileRoadsRefillTheLists()
    {
        // The session thread empties and refills its lists while this
        // thread builds cards from them, as often as it can; the sanitizer
        // build fails on any session read after it was released.
        QVERIFY(m_service.LoadSchool(SchoolFixture::Demo()));
        // Four info requests are queued into m_data's thread while this thread keeps switching
        // between the list types until two roads have finished or 30 s pass.
        TestSupport::QueuedSpy finished(m_page, &SchoolEntryWidget::RequestFinished);
        for (int i = 0; i < 4; ++i)
            QVERIFY(QMetaObject::invokeMethod(
                m_data, "OnParallelShoolInfoRequest", Qt::QueuedConnection, Q_ARG(QString, QString("1"))));
        QElapsedTimer clock;
        clock.start();
        // Roads asked for while one waits are held back: the latest runs.
        while (finished.count() < 2 && clock.elapsed() < 30000) {
            m_form->btn4HistoryClass->click();
            m_form->btn4GoingClass->click();
            QCoreApplication::processEvents();
        }
        // Runs nothing in m_data's thread, only to wait for that thread before the final counts.
        QVERIFY(TestSupport::RunIn(m_data, [] {}));
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 2);
        QCOMPARE(m_page->GetSchoolListType(), 1);
        QTRY_COMPARE(Nexus::GetSchoolList()->GetItems().size(), 5);
    }

    void CardsMadeAheadStayHiddenAndFew()
    {
        // Each road makes a page of cards ahead for the list shown; the
        // ones left over stay out of sight and are not made again.
        for (int i = 0; i < 3; ++i)
            Road([this] { m_form->btn4Refresh->click(); });
        SchoolList* list = Nexus::GetSchoolList();
        const QList<SchoolItem*> shown = list->GetItems();
        QCOMPARE(shown.size(), 5);
        int ahead = 0;
        // Direct children of the viewport are all cards made so far: a card is visible exactly
        // when it is in the shown list, and the rest count as made ahead, between 1 and 15.
        for (SchoolItem* card : list->viewport()->findChildren<SchoolItem*>(QString(), Qt::FindDirectChildrenOnly)) {
            QCOMPARE(card->isVisible(), shown.contains(card));
            ahead += shown.contains(card) ? 0 : 1;
        }
        QVERIFY(ahead > 0 && ahead <= 15);
    }

    void AnEmptySchoolShowsTheNoCourseBox()
    {
        // The school keeps its users and schools but gets an empty session array.
        QVERIFY(m_service.LoadSchool(SchoolFixture::WithSessions(SchoolFixture::Demo(), QJsonArray())));
        Road([this] { m_form->btn4Refresh->click(); });
        QVERIFY(Nexus::GetSchoolList()->GetItems().isEmpty());
        QVERIFY(m_form->groupBox4NoBook->isVisible());
        QVERIFY(!m_form->groupBox4Loading->isVisible());
        Screenshot("home-empty");
        // The app-download button swaps the school box for the download box; "my course" swaps
        // them back.
        m_form->btnAppDownload->click();
        QVERIFY(m_form->groupBox4AppDown->isVisible());
        QVERIFY(!m_form->groupBox4School->isVisible());
        Screenshot("home-app-download");
        m_form->btnMyCourse->click();
        QVERIFY(m_form->groupBox4School->isVisible());
    }
};

// A school whose names carry markup and run long: the page shows them as
// they stand, cut with an ellipsis where they do not fit, every button whole.
class TestSchoolEntryNames : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    // Built inside the slot and deleted at its end, with Nexus torn down after it.
    MainWindow* m_window = nullptr;

private slots:
    void NamesStayTextAndFit()
    {
        QVERIFY2(m_service.Start(), qPrintable(m_service.ErrorText()));
        QJsonObject school = SchoolFixture::Demo();
        // Puts markup into the first entry of the users, schools, teachers and sessions lists.
        for (const auto& [list, key, value] : { std::make_tuple("users", "nickName", "<font size=7>Big</font> Wang"),
                 std::make_tuple("schools", "schoolName", "Plovix <i>Demo</i> School"),
                 std::make_tuple("teachers", "teacherName", "<img src=x>Wang"),
                 std::make_tuple("sessions", "sessionName", "<h1>Lesson</h1> 5") }) {
            QJsonArray entries = school[list].toArray();
            QJsonObject first = entries.at(0).toObject();
            first[key] = value;
            entries[0] = first;
            school[list] = entries;
        }
        QVERIFY(m_service.LoadSchool(school));
        m_window = MainWindowFixture::Build();
        Nexus::GetProfile()->StartThreads();
        QVERIFY(SchoolFixture::UseServiceProperties(Nexus::GetProfile(), m_service));
        Nexus::GetDataManager()->SetUserId(57);
        Nexus::GetDataManager()->SetSchoolId("1");
        emit m_window->UpdateLoginProgress(2);
        SchoolEntryForm* form = m_window->GetSchoolEntryWidget()->GetForm();
        QTRY_VERIFY_WITH_TIMEOUT(!Nexus::GetSchoolList()->GetItems().isEmpty(), 20000);
        // The user name does not fit and is cut with an ellipsis, U+2026.
        QTRY_VERIFY(TestSupport::ShownText(form->usrName).endsWith(QChar(0x2026)));
        // The shown text without its ellipsis is a prefix of the raw markup, so the tags are shown
        // as text, not rendered.
        QVERIFY(QString("<font size=7>Big</font> Wang").startsWith(TestSupport::ShownText(form->usrName).chopped(1)));
        QVERIFY(QString("Plovix <i>Demo</i> School").startsWith(form->schoolChoose->GetShownText().chopped(1)));
        SchoolItem* card = Nexus::GetSchoolList()->GetItems().first();
        QCOMPARE(TestSupport::ShownText(card->findChild<QLabel*>("courseTitle")), QString("<h1>Lesson</h1> 5"));
        // The teacher label puts "老师: " before the name, with the markup kept as text.
        QCOMPARE(TestSupport::ShownText(card->findChild<QLabel*>("courseTeacher")), QString("老师: <img src=x>Wang"));
        // An empty result means no button on the window had its text cut.
        QCOMPARE(TestSupport::CutButton(m_window), QString());
        QVERIFY(!TestSupport::SaveScreenshot(m_window, "home-names-as-text-1000x640").isEmpty());
        delete m_window;
        Nexus::Teardown();
    }
};

PLOVIX_TEST(TestSchoolEntry)
PLOVIX_TEST(TestSchoolEntryNames)
#include "tst_SchoolEntry.moc"
