/*
 * Drives the classroom-password panel of one main window against a local service fixture, and
 * checks the outcome of each entry. Each test types into the panel's edit and then presses Return,
 * clicks, or calls OnUsrLogin. It then checks the requests the service recorded, the
 * login-progress signal, the stored room record and the remembered setting. initTestCase builds
 * the window and starts the session threads once, and init resets the service, the request timeout
 * and the remembered password before every test. Every test shares one window and panel, so each
 * successful entry ends with BackToCourseHome.
 */
#include "EntryScreens.h"
#include "LogCapture.h"
#include "TestRegistry.h"

#include "app/UserSettings.h"
#include "entry/RoomEntryWidget.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

namespace {

// Prefix that RoomPaths filters on and that FailedRequests joins with a password to aim a service
// rule at one room request.
const char kRooms[] = "/api/rooms/by-password/";

} // namespace

// The classroom-password panel over the logged-in main window, against the
// local service's demo school.
class TestPasswordEntry : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    MainWindow* m_window = nullptr;
    RoomEntryWidget* m_entry = nullptr;

    // Looks the child up by object name on every call, returning null when the panel has no child
    // of that name; all helpers below depend on these names.
    template <typename T> T* Child(const char* name) const { return m_entry->findChild<T*>(QLatin1String(name)); }
    QLineEdit* Edit() const { return Child<QLineEdit>("roomPwdEdit"); }
    QLineEdit* Error() const { return Child<QLineEdit>("errMsgNotify"); }
    QPushButton* Button() const { return Child<QPushButton>("btnLogin"); }

    void Open()
    {
        // ShowRoomEntry toggles (a second call hides the panel, as PasswordEntersTheRoom shows),
        // so it is called only while hidden.
        if (m_entry->isHidden())
            m_entry->ShowRoomEntry();
    }
    void Type(const QString& text)
    {
        Open();
        // Cleared first so a filled-in remembered password or earlier text does not prefix the
        // typed one.
        Edit()->clear();
        QTest::keyClicks(Edit(), text);
    }
    QStringList RoomPaths() const
    {
        QStringList paths;
        // Keeps raw_path rather than path so callers see the request exactly as encoded on the
        // wire.
        for (const QJsonValue& request : m_service.Requests())
            if (request["path"].toString().startsWith(kRooms))
                paths << request["raw_path"].toString();
        return paths;
    }

private slots:
    void initTestCase()
    {
        m_window = EntryScreens::Build(m_service);
        QVERIFY2(m_window, qPrintable(m_service.ErrorText()));
        emit m_window->UpdateLoginProgress(2);
        m_entry = m_window->GetRoomEntryWidget();
        // The room is handed over through the session's own thread.
        Nexus::GetProfile()->StartThreads();
    }
    void cleanupTestCase() { delete m_window; }
    void init()
    {
        m_service.Reset();
        // Reset every test because FailedRequests raises it to 500 ms.
        m_entry->SetRequestTimeOut(0);
        // Without a remembered password the panel opens on its hint, and FailedRequests can check
        // that nothing was saved.
        UserSettings::Remove(UserSettings::RoomPwd);
    }

    void HintAloneIsAnEmptyPassword()
    {
        Open();
        QCOMPARE(Edit()->text(), QString("请输入教室密码"));
        // The flag reads 1 while only the hint is in the edit and 2 once real text is there.
        QCOMPARE(m_entry->GetPwdInfoInitFlag(), 1);
        QCOMPARE(Button()->text(), QString("进入教室"));
        QTest::mouseClick(Button(), Qt::LeftButton);
        QCOMPARE(Error()->text(), QString("密码为空"));
        QVERIFY(Error()->isVisible());
        // Once tried, the button offers the next attempt.
        QCOMPARE(Button()->text(), QString("登录"));
        // An empty password is rejected before any request reaches the service.
        QCOMPARE(RoomPaths().size(), 0);
        // The first key clears the hint.
        QTest::keyClicks(Edit(), "1");
        QCOMPARE(Edit()->text(), QString("1"));
        QCOMPARE(m_entry->GetPwdInfoInitFlag(), 2);
    }

    void PasswordEntersTheRoom()
    {
        QSignalSpy phases(m_window, &MainWindow::UpdateLoginProgress);
        // The blank is dropped before sending ("104 104" requests 104104), while the setting keeps
        // the text as typed.
        Type("104 104");
        QTest::keyClick(Edit(), Qt::Key_Return);
        QCOMPARE(RoomPaths(), QStringList({ "/api/rooms/by-password/104104" }));
        // Polled because the room is stored and entered on the session's thread; exactly one
        // signal, with value 16, is expected.
        QTRY_COMPARE(phases.count(), 1);
        QCOMPARE(phases.at(0).at(0).toInt(), 16);
        QVERIFY(!m_entry->isVisible());
        const RoomFields record = Nexus::GetDataManager()->GetRoomFields();
        QCOMPARE(record.m_strRoomId, QString("R104"));
        QCOMPARE(record.m_strSessionId, QString("1005"));
        QCOMPARE(record.m_strTeacherId, QString("57"));
        QCOMPARE(record.m_strRoomPwd, QString("104104"));
        QVERIFY(record.m_endTime - record.m_startTime == 3600);
        // The room lasts 3600 s and starts about 600 s before now, with 120 s allowed for slow
        // runs.
        QVERIFY(qAbs(record.m_startTime + 600 - QDateTime::currentSecsSinceEpoch()) < 120);
        // Remembered as typed, and filled in next time.
        QCOMPARE(UserSettings::Text(UserSettings::RoomPwd), QString("104 104"));
        MainWindowFixture::BackToCourseHome(m_window);
        m_entry->ShowRoomEntry();
        QCOMPARE(Edit()->text(), QString("104 104"));
        QCOMPARE(m_entry->GetPwdInfoInitFlag(), 2);
        QCOMPARE(m_entry->parentWidget(), m_window);
        // Centred in the window: a 1000x700 window and a 400x300 panel give (300, 200).
        QCOMPARE(m_entry->pos(),
            QPoint((m_window->width() - m_entry->width()) / 2, (m_window->height() - m_entry->height()) / 2));
        // Shown twice hides it.
        m_entry->ShowRoomEntry();
        QVERIFY(m_entry->isHidden());
    }

    // While the session's thread runs a course-list road, which writes the
    // same record, the panel writes nothing itself: the room is stored in
    // that thread after the road, and only then entered.
    void TheRoomIsStoredInTheSessionThread()
    {
        DataManager* data = Nexus::GetDataManager();
        // The queued lambda blocks DataManager's thread until two permits are released, so any
        // work the panel posts there waits behind it.
        auto road = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            data, [road] { road->acquire(2); }, Qt::QueuedConnection);
        // Releases the thread if a check below returns early, so later tests do not find it
        // blocked.
        auto endTheRoad = qScopeGuard([road] { road->release(2); });
        QSignalSpy phases(m_window, &MainWindow::UpdateLoginProgress);
        Type("106106");
        // OnUsrLogin returns 0 although the record is unchanged and no phase was emitted, since
        // storing waits on the blocked thread.
        QCOMPARE(m_entry->OnUsrLogin(), 0);
        QVERIFY(data->GetRoomFields().m_strRoomId != "R106");
        QCOMPARE(phases.count(), 0);
        // Dismissed before the manual release so the permits are not released twice.
        endTheRoad.dismiss();
        road->release(2);
        QTRY_COMPARE(phases.count(), 1);
        QCOMPARE(data->GetRoomFields().m_strRoomId, QString("R106"));
        MainWindowFixture::BackToCourseHome(m_window);
    }

    // A password with URL characters reaches the service as one path
    // section, and the room behind it is found.
    void PasswordIsPercentEncoded()
    {
        QJsonObject school = SchoolFixture::Demo();
        QJsonArray sessions = school["sessions"].toArray();
        QJsonObject session = sessions.at(0).toObject();
        // Each of & # ? % + / must be percent-encoded; '/' becoming %2F keeps the password a
        // single path section.
        session["roomPwd"] = "a&b#c?d%e+f/g";
        sessions[0] = session;
        school["sessions"] = sessions;
        QVERIFY(m_service.LoadSchool(school));
        QSignalSpy phases(m_window, &MainWindow::UpdateLoginProgress);
        LogCapture log;
        Type("a&b#c?d%e+f/g");
        QCOMPARE(m_entry->OnUsrLogin(), 0);
        QCOMPARE(RoomPaths(), QStringList({ "/api/rooms/by-password/a%26b%23c%3Fd%25e%2Bf%2Fg" }));
        QTRY_COMPARE(phases.count(), 1);
        // The password as typed must never reach the log.
        QCOMPARE(log.Count("a&b#c?d%e+f/g"), 0);
        // Restores the demo school so later tests find their rooms.
        QVERIFY(m_service.LoadSchool(SchoolFixture::Demo()));
        MainWindowFixture::BackToCourseHome(m_window);
    }

    void FailedRequests_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shown");
        // Builds a rule under which the service answers with the given text as the body.
        auto body = [](const char* content) { return QJsonObject { { "action", "body" }, { "content", content } }; };
        // With no rule the service has no room for this password, so the result is 0 and an error
        // is shown; every other row expects kRequestFailed and an empty error.
        QTest::newRow("wrong password") << "999999" << QJsonObject() << 0 << "教室密码错误";
        QTest::newRow("not JSON") << "104104" << body("oops") << RoomEntryWidget::kRequestFailed << "";
        QTest::newRow("not an object") << "104104" << body("[]") << RoomEntryWidget::kRequestFailed << "";
        QTest::newRow("server error") << "104104" << QJsonObject { { "action", "status" }, { "status", 500 } }
                                      << RoomEntryWidget::kRequestFailed << "";
        // The 3000 ms delay outlasts the 500 ms timeout set in FailedRequests.
        QTest::newRow("slow service") << "104104" << QJsonObject { { "action", "delay" }, { "ms", 3000 } }
                                      << RoomEntryWidget::kRequestFailed << "";
        // Accepted, but with nothing to read.
        QTest::newRow("success, data not an object")
            << "104104" << body(R"({"returncode":"SUCCESS","data":["R"]})") << RoomEntryWidget::kRequestFailed << "";
    }
    void FailedRequests()
    {
        QFETCH(QString, password);
        QFETCH(QJsonObject, rule);
        QFETCH(int, result);
        QFETCH(QString, shown);
        // An empty rule leaves the service answering normally.
        if (!rule.isEmpty())
            QVERIFY(m_service.SetRule(QString(kRooms) + password, rule));
        m_entry->SetRequestTimeOut(500);
        QSignalSpy phases(m_window, &MainWindow::UpdateLoginProgress);
        Type(password);
        QCOMPARE(m_entry->OnUsrLogin(), result);
        QCOMPARE(Error()->text(), shown);
        // Nothing was handed to the session that could still move the window.
        QVERIFY(TestSupport::RunIn(Nexus::GetDataManager(), [] {}));
        QCoreApplication::processEvents();
        QCOMPARE(phases.count(), 0);
        QVERIFY(m_entry->isVisible());
        QCOMPARE(Button()->text(), QString("登录"));
        QVERIFY(!UserSettings::Contains(UserSettings::RoomPwd));
        m_entry->hide();
    }

    // Times in milliseconds become whole seconds; a time that is no number,
    // a room without a password and a reply without a room give 0 and empty
    // texts, and the session is entered all the same.
    void ReplyTimesAndMissingFields_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("roomNo");
        // The fragment is spliced into data after endTime; the empty row gives a reply with no
        // room at all.
        QTest::newRow("room without a password") << R"(,"room":{"roomNo":"R9"})"
                                                 << "R9";
        QTest::newRow("no room") << ""
                                 << "";
    }
    void ReplyTimesAndMissingFields()
    {
        QFETCH(QString, room);
        QFETCH(QString, roomNo);
        QVERIFY(m_service.SetRule(QString(kRooms) + "777",
            { { "action", "body" },
                { "content",
                    R"({"returncode":"SUCCESS","data":{"sessionId":"s9","startTime":1700000000999,"endTime":"x")" + room
                        + "}}" } }));
        QSignalSpy phases(m_window, &MainWindow::UpdateLoginProgress);
        // The blank is dropped, so the request is for 777 and matches the rule.
        Type("7 77");
        QCOMPARE(m_entry->OnUsrLogin(), 0);
        QTRY_COMPARE(phases.count(), 1);
        QCOMPARE(phases.at(0).at(0).toInt(), 16);
        const RoomFields record = Nexus::GetDataManager()->GetRoomFields();
        QCOMPARE(record.m_strSessionId, QString("s9"));
        QCOMPARE(record.m_startTime, Q_INT64_C(1700000000));
        QCOMPARE(record.m_endTime, Q_INT64_C(0));
        QCOMPARE(record.m_strRoomId, roomNo);
        QCOMPARE(record.m_strRoomPwd, QString());
        QCOMPARE(UserSettings::Text(UserSettings::RoomPwd), QString("7 77"));
        QCOMPARE(Error()->text(), QString());
        MainWindowFixture::BackToCourseHome(m_window);
    }

    void Screenshots_data() { EntryScreens::ScaleRows(); }
    void Screenshots()
    {
        QFETCH(double, factor);
        QFETCH(QString, folder);
        Nexus::GetProfile()->SetScale(factor, folder);
        // Checks that a scaled resource can be loaded before any screenshot is taken.
        QVERIFY(!QPixmap(":resource/menubar/x1.75/close.png").isNull());
        m_entry->hide();
        m_entry->ShowRoomEntry();
        QVERIFY(!EntryScreens::SaveScaled(m_entry, "password-entry", factor, folder).isEmpty());
        // A wrong password leaves the error shown, for the second screenshot over the home screen.
        Type("999999");
        m_entry->OnUsrLogin();
        QVERIFY(!EntryScreens::SaveScaled(m_window, "password-entry-error-over-home", factor, folder).isEmpty());
        m_entry->hide();
        // Restores the unscaled setting so tests run after this one see size 1.0.
        Nexus::GetProfile()->SetScale(1.0, "x1");
    }
};

PLOVIX_TEST(TestPasswordEntry)
#include "tst_PasswordEntry.moc"
