// Leaving a lesson whose network has gone dead: the client's own road (the
// login, the classroom password, the room with its media server and the
// key road's relays), then every packet to and from the media server's
// address is dropped, and the user leaves the class room by the title
// bar's exit. The room's connections end in the engine's own thread (the
// relays, which no longer answer, are waited for there): the window's
// thread never stalls, and the course list shows at once. Runs in a
// network namespace of its own (tools/netns.sh --fresh).
#include "RtcEngineControl.h"
#include "SchoolFixture.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "app/ClientApp.h"
#include "app/ExitFeedback.h"
#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/TitleBar.h"
#include "entry/NewLoginWidget.h"
#include "entry/RoomEntryWidget.h"
#include "entry/SchoolEntryWidget.h"
#include "session/DataManager.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {

const char kRoomPassword[] = "Rm-5a90c3";
// The bounds the leaving asks for; the sanitizers' build runs the window's
// own clean-up several times slower.
constexpr qint64 kLongestStallMs = 100 * TestSupport::kSlowdown;
constexpr qint64 kCourseListWithinMs = 500 * TestSupport::kSlowdown;

bool Nft(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("nft"), arguments) == 0;
}

// Drops every packet to the media server's address, its answers to this
// process included (they all go to that address); the classroom service
// (on 127.0.0.1) still answers.
bool KillMediaNetwork(const QString& address)
{
    return Nft({ "add", "table", "ip", "plxdead" })
        && Nft({ "add", "chain", "ip", "plxdead", "out", "{ type filter hook output priority 0; policy accept; }" })
        && Nft({ "add", "rule", "ip", "plxdead", "out", "ip", "daddr", address, "drop" });
}

// The longest time the GUI thread's event loop went without running a
// 10 ms timer, measured from its start.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_sinceTick.restart();
            if (gap > m_longest) {
                m_longest = gap;
                m_at = m_since.elapsed();
            }
        });
    }
    void Start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_since.start();
        m_timer.start();
    }
    qint64 Longest() const { return qMax(m_longest, m_sinceTick.elapsed()); }
    // When the longest ended, in ms from the start.
    qint64 LongestAt() const { return m_at; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    qint64 m_at = 0;
};

} // namespace

class TestLeavingADeadLesson : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR") || qEnvironmentVariableIsEmpty("PLOVIX_OWN_NETNS"))
            QSKIP("needs a network namespace of its own: run through tools/netns.sh --fresh");
        // The media server, its signalling and its relays on the media
        // address, all of which the network's death takes away.
        QVERIFY2(m_service.Start(
                     true, { "--media-server", "--relay", "--media-host", qEnvironmentVariable("PLOVIX_MEDIA_ADDR") }),
            qPrintable(m_service.ErrorText()));
        QJsonObject school = SchoolFixture::Demo();
        QJsonArray sessions = school["sessions"].toArray();
        QJsonObject session = sessions.at(0).toObject();
        session["roomPwd"] = kRoomPassword;
        sessions.replace(0, session);
        school["sessions"] = sessions;
        QVERIFY(m_service.LoadSchool(school));
        qputenv("PLOVIX_CONFIG_HOST", m_service.HttpsUrl("/").toString(QUrl::StripTrailingSlash).toUtf8());
        qputenv("PLOVIX_EXTRA_CA_FILE", m_service.CaPath().toUtf8());
        qputenv("PLOVIX_CLASSROOM_HOST", QByteArray("127.0.0.1:") + QByteArray::number(m_service.HttpsPort()));
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        // No end-of-class dialog: the exit leaves at once.
        ExitFeedback::SetGate([](DataManager&) { return false; });
    }
    void cleanupTestCase()
    {
        Nft({ "delete", "table", "ip", "plxdead" });
        m_service.Stop();
    }

    void LeavingNeverStallsTheWindow()
    {
        ClientApp client;
        client.Start(QStringLiteral("1.0"));
        MainWindow* window = client.GetMainWindow();
        NewLoginWidget* login = window->GetLoginWidget();
        QTRY_VERIFY_WITH_TIMEOUT(
            login->isVisible() && !Nexus::GetProfile()->GetUrl(ClassServerProperty::UserLogin).isEmpty(), 20000);
        QTest::keyClicks(login->findChild<QLineEdit*>("usrNameEdit"), "student1");
        QTest::keyClicks(login->findChild<QLineEdit*>("pwdEdit"), "123456");
        QTest::mouseClick(login->findChild<QPushButton*>("btnLogin"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && !login->isVisible(), 20000);

        RtcEngineControl::ClearJournal();
        RoomEntryWidget* entry = window->GetRoomEntryWidget();
        entry->ShowRoomEntry();
        QTest::keyClicks(entry->findChild<QLineEdit*>("roomPwdEdit"), kRoomPassword);
        QTest::keyClick(entry->findChild<QLineEdit*>("roomPwdEdit"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!RtcEngineControl::JournalOf("callback onJoinChannelSuccess").isEmpty(), 30000);
        // The lesson went through the key road's relays.
        QVERIFY(!Nexus::GetDataManager()->GetRoomFields().m_relays.isEmpty());
        QVERIFY(!RtcEngineControl::JournalOf("setObject rtc.ice_servers").isEmpty());
        // Both ways carry the lesson before the network goes.
        QTest::qWait(2000);

        QVERIFY(KillMediaNetwork(qEnvironmentVariable("PLOVIX_MEDIA_ADDR")));
        const auto open = qScopeGuard([] { Nft({ "delete", "table", "ip", "plxdead" }); });
        QTest::qWait(1000);

        StallMeter stalls;
        stalls.Start();
        QTest::qWait(100);
        QElapsedTimer leaving;
        leaving.start();
        QTest::mouseClick(window->GetTitleBar()->GetExitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->GetSchoolEntryWidget()->isVisible(), 5000);
        const qint64 shownAfter = leaving.elapsed();
        // The room's teardown runs meanwhile, the dead relays waited for.
        QTest::qWait(4000);
        const qint64 longest = stalls.Longest();
        qInfo() << "the course list showed" << shownAfter << "ms after the exit; the longest stall:" << longest
                << "ms, ending" << stalls.LongestAt() << "ms after the measure began";
        QVERIFY2(shownAfter <= kCourseListWithinMs, qPrintable(QString::number(shownAfter)));
        QVERIFY2(longest <= kLongestStallMs, qPrintable(QString::number(longest)));
        QVERIFY(!RtcEngineControl::IsInChannel());
        QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
        // Nothing of the lesson left is told after it.
        QVERIFY(RtcEngineControl::JournalOf("callback onConnectionLost").isEmpty());

        client.Stop();
    }
};

PLOVIX_TEST(TestLeavingADeadLesson)
#include "tst_LeavingADeadLesson.moc"
