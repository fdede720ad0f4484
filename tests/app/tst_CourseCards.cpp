/*
 * Drives the course card fillers with one session and a chosen "now", then compares what they put
 * on the cards. The shared session is reset before every test and every data row; the rows then
 * vary its start time, leave, room type and recording status. Upcoming and history cards are
 * checked for their time-line text and style, button text and style, and link template. LinkPath
 * is checked for its address path by role, course type and teacher history. Two more tests click
 * card buttons to bring up the shared address dialog, and send Enter events to an enter button to
 * watch its style.
 */
#include "TestRegistry.h"
#include "TestSupport.h"

#include "entry/CourseCards.h"
#include "entry/HisSchoolItem.h"
#include "entry/SchoolItem.h"
#include "entry/WebLink.h"
#include "session/SchoolInfo.h"

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Seconds since the epoch for a local wall-clock time, so that rows can name their moments as
// calendar times.
qint64 At(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

// The grey enter-button sheet. The fillers' output is compared with it character for character, so
// every space in it counts.
const char kGrey[] = "QPushButton{ background-color: #d7d7d7;border: 1px solid #d7d7d7;border-radius: 2px;color: "
                     "#979697;font:18px Microsoft YaHei;}";

} // namespace

// What a course card shows for a session: time line, styles, enter rule and
// link, for a chosen "now".
class TestCourseCards : public QObject
{
    Q_OBJECT

    SchoolInfo m_session;

    // The fillers' context: the chosen now, a role (5 by default, which the LinkPath rows treat as
    // a student), and a site host that becomes the prefix of every link template.
    CourseCards::Context Now(qint64 now, int role = 5)
    {
        CourseCards::Context context;
        context.now = now;
        context.role = role;
        context.siteHost = "https://site.test";
        return context;
    }

private slots:
    // QtTest runs this before each test function and before each data row, so no row's start time,
    // leave or room type carries into the next.
    void init()
    {
        m_session.SetSessionId("s1");
        m_session.SetSessionName("第6讲");
        m_session.SetTeacherName("王老师");
        m_session.SetCourseTypeDesc("小班课");
        m_session.SetRoomType(128);
        m_session.SetLeaveStatus(false);
        m_session.SetRecordStatus(true);
        m_session.SetHeadPath("/data/p.png");
    }

    void UpcomingCard_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<int>("roomType");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("timeStyle");
        QTest::addColumn<QString>("enter");
        QTest::addColumn<QString>("enterStyle");
        // Every row but the last shares a now at 08:00. Starts are offsets in seconds from it:
        // 1800 is 08:30 the same day, and 86400 is 08:00 the next day.
        const qint64 today = At(2024, 3, 7, 8, 0);
        const QString todayText = "<font color = #f74945> 3月7日(周四)08:30-09:15</font><font color = #1C985A >   "
                                  "(今天上课)</font>";
        const QString todayStyle = "color: #333333;font:14px Microsoft YaHei;";
        // Start half an hour away on the same day. The time line takes the highlighted today form,
        // and the end lies 2700 s later, giving 08:30-09:15.
        QTest::newRow("today, in 30 minutes")
            << today << today + 1800 << false << false << 128 << todayText << todayStyle << "进入教室"
            << "";
        // A next-day start on the first card takes the larger first-card style, not the today
        // style.
        QTest::newRow("tomorrow, first card")
            << today << today + 86400 << true << false << 128 << " 3月8日(周五)08:00-08:45"
            << "color: #f74945;font:16px Microsoft YaHei;"
            << "进入教室"
            << "";
        // Neither today nor first: the label keeps the card's own style.
        const QString plainStyle = "color: #666666;font:16px Microsoft YaHei;";
        QTest::newRow("on leave") << today << today + 86400 << false << true << 128 << " 3月8日(周五)08:00-08:45"
                                  << plainStyle << "已请假"
                                  << "";
        // Room type 1 gets no enter text at all, where 128 gets one.
        QTest::newRow("not a class room")
            << today << today + 86400 << false << false << 1 << " 3月8日(周五)08:00-08:45" << plainStyle << ""
            << "";
        // Grey only before 2020 and more than an hour ahead.
        const qint64 old = At(2019, 12, 30, 8, 0);
        // Here the start is two hours after now on the same day. The today form of the time line
        // is kept, while the enter button takes the grey sheet.
        QTest::newRow("2019, in 2 hours") << old << old + 7200 << false << false << 128
                                          << "<font color = #f74945> 12月30日(周一)10:00-10:45</font><font color = "
                                             "#1C985A >   (今天上课)</font>"
                                          << todayStyle << "进入教室" << kGrey;
    }
    void UpcomingCard()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, start);
        QFETCH(bool, first);
        QFETCH(bool, leave);
        QFETCH(int, roomType);
        QFETCH(QString, time);
        QFETCH(QString, timeStyle);
        QFETCH(QString, enter);
        QFETCH(QString, enterStyle);
        m_session.SetStartTm(int(start));
        // Every upcoming session lasts 2700 s, the 45 minutes seen in each expected time range.
        m_session.SetEndTm(int(start + 2700));
        m_session.SetLeaveStatus(leave);
        m_session.SetRoomType(roomType);
        SchoolItem card;
        CourseCards::FillUpcoming(&card, m_session, first, Now(now));
        QCOMPARE(card.GetTimeText(), time);
        QCOMPARE(card.GetTimeStyle(), timeStyle);
        QCOMPARE(card.GetEnterText(), enter);
        QCOMPARE(card.GetEnterStyle(), enterStyle);
        QCOMPARE(card.IsOnLeave(), leave);
        // The fields below are the same in every row. The template keeps its {session_id}
        // placeholder unfilled and follows the student path, because Now passes role 5.
        QCOMPARE(card.GetTeacherText(), QString("老师: 王老师"));
        QCOMPARE(card.GetDetailsText(), QString("更多课程操作"));
        QCOMPARE(card.GetDetailsTemplate(), QString("https://site.test/student/session/{session_id}/help"));
    }

    void CourseLinks_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("courseType");
        QTest::addColumn<bool>("teacherHistory");
        QTest::addColumn<QString>("path");
        // Role 4 is taken as teacher and role 5 as student; role 7 stands outside both and gets
        // the bare path. For a student, course type 3 always leads to the vip path, while course
        // type 1 does so only with teacher history.
        QTest::newRow("teacher, vip") << 4 << 3 << false << "/teacher/vip/session/{session_id}";
        QTest::newRow("teacher") << 4 << 0 << true << "/teacher/session/{session_id}";
        QTest::newRow("student, vip 1 with teacher history") << 5 << 1 << true << "/vip/session/{session_id}";
        QTest::newRow("student, vip 3") << 5 << 3 << false << "/vip/session/{session_id}";
        QTest::newRow("student, 1") << 5 << 1 << false << "/student/session/{session_id}/help";
        QTest::newRow("anyone else") << 7 << 3 << true << "/session/{session_id}";
    }
    void CourseLinks()
    {
        QFETCH(int, role);
        QFETCH(int, courseType);
        QFETCH(bool, teacherHistory);
        QFETCH(QString, path);
        QCOMPARE(CourseCards::LinkPath(role, courseType, teacherHistory), path);
    }

    void HistoryCard_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("replayStyle");
        // One session from 08:00 to 08:45, judged from two hours later on the same day or from a
        // week later.
        const qint64 start = At(2024, 3, 7, 8, 0);
        // The replay button's sheet for a session without a recording; a recorded session leaves
        // the style empty.
        const QString red = "QPushButton{ background-color: #ff9290;border: 1px solid #ff9290;border-radius: "
                            "2px;color: rgb(255, 255, 255);font:18px Microsoft YaHei;}QPushButton::hover{ "
                            "background-color: #ff9999;border: 1px solid #ff9999;border-radius: 2px;color: rgb(255, "
                            "255, 255);font:18px Microsoft YaHei;}";
        // Same day: the time line takes the today form, but in grey rather than the upcoming
        // card's colors.
        QTest::newRow("earlier today, recorded")
            << start + 7200 << true
            << "<font color = #666666>  3月7日(周四)08:00-08:45</font><font color = #666666 >   (今天上课)</font>"
            << "";
        QTest::newRow("last week, no recording") << start + 7 * 86400 << false << "  3月7日(周四)08:00-08:45" << red;
    }
    void HistoryCard()
    {
        QFETCH(qint64, now);
        QFETCH(bool, recorded);
        QFETCH(QString, time);
        QFETCH(QString, replayStyle);
        m_session.SetStartTm(int(At(2024, 3, 7, 8, 0)));
        m_session.SetEndTm(int(At(2024, 3, 7, 8, 45)));
        m_session.SetRecordStatus(recorded);
        HisSchoolItem card;
        // FillHistory takes the plain now in seconds rather than a Context.
        CourseCards::FillHistory(&card, m_session, now);
        QCOMPARE(card.GetTimeText(), time);
        // The time style, with its green left stripe, does not depend on the row.
        QCOMPARE(card.GetTimeStyle(),
            QString("border:5px;border-left-width: 6px;border-left-color: #6DD4A0; border-left-style: solid; color: "
                    "#333333;font:14px Microsoft YaHei;"));
        QCOMPARE(card.GetReplayText(), QString("查看回放"));
        QCOMPARE(card.GetReplayStyle(), replayStyle);
        QCOMPARE(card.HasRecord(), recorded);
    }

    // Where no browser opens a card's page, its address shows, selected.
    void WithoutABrowserTheCardsShowTheirAddress()
    {
        // The address counts as shown only when the dialog is visible and its whole text is
        // selected. Anything else yields an empty string, so the comparison prints what was
        // expected.
        auto shown = [] {
            auto* address = WebLink::AddressDialog()->findChild<QLineEdit*>("address");
            return WebLink::AddressDialog()->isVisible() && address->selectedText() == address->text() ? address->text()
                                                                                                       : QString();
        };
        SchoolItem card;
        CourseCards::FillUpcoming(&card, m_session, true, Now(At(2024, 3, 7, 8, 0)));
        card.GetDetailsButton()->click();
        // Clicking fills the template's placeholder with the session id.
        QCOMPARE(shown(), QString("https://site.test/student/session/s1/help"));
        // The replay button opens the session's record address exactly as it is stored.
        m_session.SetRecordUrl("https://replay.test/r/s1");
        HisSchoolItem history;
        CourseCards::FillHistory(&history, m_session, At(2024, 3, 8, 8, 0));
        history.GetActionButton()->click();
        QCOMPARE(shown(), QString("https://replay.test/r/s1"));
        // Taken while the dialog still shows the last address.
        TestSupport::SaveScreenshot(WebLink::AddressDialog(), "web-link-address");
        // The dialog is shared across tests; if left open, a later look would find it already
        // visible.
        WebLink::AddressDialog()->close();
    }

    void APointerOnAnOpenEnterButtonTurnsItRedForGood()
    {
        // More than an hour ahead, but after 2020: no hint, and the first
        // hover ends the card's checks.
        SchoolItem card;
        // Two hours after the real current time, since the card is given no chosen now.
        card.SetStartTime(QDateTime::currentSecsSinceEpoch() + 7200);
        card.SetEnterText("进入教室");
        card.SetEnterStyle(kGrey);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(card.GetActionButton(), &enter);
        QVERIFY(card.GetHint()->isHidden());
        QCOMPARE(card.GetEnterStyle(), QString());
        card.SetEnterStyle(kGrey);
        QCoreApplication::sendEvent(card.GetActionButton(), &enter);
        // The second Enter left the restored grey sheet untouched.
        QCOMPARE(card.GetEnterStyle(), QString(kGrey));
    }
};

PLOVIX_TEST(TestCourseCards)
#include "tst_CourseCards.moc"
