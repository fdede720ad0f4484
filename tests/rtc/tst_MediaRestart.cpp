// A media server that restarts under a lesson: a class of thirty does not
// come back in one stampede, and a server that lost its rooms and keys is
// joined again with a fresh key from the key road. This process is a
// student's client (room entry on the local service, video panel and
// engine) or only the test's; the others are rtc_peer processes. Runs in
// the media namespace.
#include "../session/RoomSetup.h"
#include "Participant.h"
#include "RemotePeer.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "platform/rtc/Media.h"
#include "rtc/AgoraVideoFrameObserver.h"
#include "rtc/Player.h"
#include "session/MsgType.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kTeacher = 57;
// Thirty engines of the sanitizers' build need more than the machine's
// CPUs: there the same road is taken by a class of twenty.
constexpr int kClass = TestSupport::kSlowdown > 1 ? 20 : 30;
// Everyone has the teacher's picture again within 15 s of the server's
// return (some 12 s measured).
constexpr qint64 kBackWithinMs = 15000 * TestSupport::kSlowdown;
// Long enough away that every client waits out the longest pause (30 s)
// when the server returns: the pauses before it (1 to 16 s, drawn up to a
// quarter longer) end by 39 s, and each failed join adds its own time to
// them, much more in the sanitizers' build on a loaded machine. A client
// still in its 16 s pause spreads its join over 4 s only.
constexpr int kAwayMs = TestSupport::kSlowdown > 1 ? 60000 : 40000;
// No stampede on the returned server: at most this many joins reach it in
// any one second, whatever the size of the class.
constexpr int kMostJoinsInASecond = 8;

// The teacher's pictures peer has drawn so far, -1 without an answer.
qint64 TeachersFrames(RemotePeer& peer)
{
    peer.ClearEvents();
    if (!peer.Send(QStringLiteral("stats")))
        return -1;
    const QJsonObject stats = peer.WaitFor(QStringLiteral("stats"), {}, 10000);
    return stats.isEmpty() ? -1
                           : qint64(stats.value("rendered").toObject().value(QString::number(kTeacher)).toDouble());
}

} // namespace

class TestMediaRestart : public QObject
{
    Q_OBJECT

    RoomSetup m_setup;

    // The media server started again (with options), at the same address.
    bool StartMediaServer(const QJsonObject& options, const char* how = "start")
    {
        const QByteArray answer
            = m_setup.service.ControlCall("POST", QStringLiteral("/_control/media/") + how, options);
        return QJsonDocument::fromJson(answer).object().value("url").toString() == m_setup.service.MediaUrl();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        rtcmedia::Init();
        QVERIFY(m_setup.Start("1", { "--media-server" }));
        QVERIFY(m_setup.service.MediaUrl().startsWith("ws://"));
    }
    void cleanupTestCase() { Nexus::Teardown(); }

    void aClassOfThirtyComesBackSpreadOut()
    {
        // The teacher's camera is on; the students' cameras are off and
        // their microphones muted, as in most of a lesson.
        RemotePeer::Options options;
        options.muted = true;
        options.show = QStringLiteral("none");
        RemotePeer teacher(m_setup.service, "R101", kTeacher, options);
        QVERIFY2(teacher.Start(), qPrintable(teacher.ErrorText()));
        options.cameraOff = true;
        options.show = QString::number(kTeacher);
        std::vector<std::unique_ptr<RemotePeer>> students;
        // Asked to end side by side: one after the other, a class of the
        // sanitizers' build takes minutes to end.
        const auto ending = qScopeGuard([&students] {
            for (auto& student : students)
                student->Quit();
        });
        for (unsigned uid = kTeacher + 1; uid < kTeacher + kClass; ++uid) {
            students.push_back(std::make_unique<RemotePeer>(m_setup.service, "R101", uid, options));
            QVERIFY2(students.back()->Start(), qPrintable(students.back()->ErrorText()));
        }
        for (auto& student : students)
            QVERIFY(!student->WaitFor("frame", kTeacher, 60000).isEmpty());

        // Away until every client's pause before its next join is the
        // longest.
        QVERIFY(m_setup.service.StopMediaServer());
        QTest::qWait(kAwayMs);
        std::vector<qint64> before;
        for (auto& student : students)
            before.push_back(TeachersFrames(*student));
        QVERIFY(StartMediaServer({ { "record", true } }));
        QElapsedTimer clock;
        clock.start();
        // Each in turn: the teacher's pictures move again.
        size_t back = 0;
        while (back < students.size() && clock.elapsed() < kBackWithinMs) {
            if (TeachersFrames(*students[back]) > before[back] + 5)
                ++back;
            else
                QTest::qWait(100);
        }
        qInfo() << "the whole class sees the teacher again" << clock.elapsed() << "ms after the return";
        QVERIFY2(back == students.size(),
            qPrintable(QStringLiteral("%1 of %2 back, not %3")
                           .arg(back)
                           .arg(students.size())
                           .arg(students[std::min(back, students.size() - 1)]->Uid())));

        // The joins reached the server spread out: no second, wherever it
        // starts, holds more than a few of them.
        QMap<QString, double> joined;
        const QByteArray record = m_setup.service.ControlCall("GET", "/_control/media/joins");
        for (const QJsonValue& join : QJsonDocument::fromJson(record).object().value("joins").toArray()) {
            if (!joined.contains(join.toObject().value("id").toString()))
                joined.insert(join.toObject().value("id").toString(), join.toObject().value("at").toDouble());
        }
        QCOMPARE(joined.size(), kClass);
        std::vector<double> times(joined.cbegin(), joined.cend());
        std::sort(times.begin(), times.end());
        int densest = 0;
        double densestAt = times.front();
        for (size_t first = 0, last = 0; last < times.size(); ++last) {
            while (times[last] - times[first] >= 1)
                ++first;
            if (int(last - first + 1) > densest) {
                densest = int(last - first + 1);
                densestAt = times[first];
            }
        }
        qInfo() << "the class's joins spread over" << times.back() - times.front() << "s, at most" << densest
                << "in one second";
        QVERIFY2(densest <= kMostJoinsInASecond,
            qPrintable(QStringLiteral("%1 joins in the second from %2 s after the first")
                           .arg(densest)
                           .arg(densestAt - times.front(), 0, 'f', 1)));
    }

    void aServerRestartedEmptyIsJoinedWithAFreshKey()
    {
        m_setup.AddSession("S102", "R102", "102102");
        Player player;
        player.resize(320, 240);
        player.show();
        Nexus::SetPlayer(&player);
        const auto unset = qScopeGuard([] { Nexus::SetPlayer(nullptr); });
        Participant teacher(m_setup.service, "57", "R102", QStringLiteral("王老师"));
        QVERIFY(teacher.Join());
        RemotePeer camera(m_setup.service, "R102", kTeacher);
        QVERIFY2(camera.Start(), qPrintable(camera.ErrorText()));
        QVERIFY(teacher.Send(MsgCameraStatus, { { "name", "camera" }, { "value", "open" }, { "operatorId", "57" } }));
        m_setup.data->OnRoomEntry("S102");
        emit m_setup.data->EnterRoom();
        QVERIFY(QTest::qWaitFor([] { return Nexus::GetDataPrepPhase() == 3; }, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(AgoraVideoFrameObserver::FrameTime(kTeacher, nullptr), 20000);

        // Back without the room and its keys: the service makes the room
        // again at the next key request, and both ask for a fresh key.
        const QString key = m_setup.data->GetChannelKey();
        QVERIFY(StartMediaServer({ { "empty", true } }, "restart"));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_setup.data->GetChannelKey() != key, 10000);
        AgoraVideoFrameObserver::RemoveFrameTime(kTeacher);
        QTRY_VERIFY_WITH_TIMEOUT(AgoraVideoFrameObserver::FrameTime(kTeacher, nullptr), 10000);
        qInfo() << "the teacher's picture again" << back.elapsed() << "ms after the restart";
        QVERIFY2(back.elapsed() <= 5000 * TestSupport::kSlowdown, qPrintable(QString::number(back.elapsed())));
        QVERIFY(!camera.Events("onRequestChannelKey").isEmpty());
        emit player.CleanUp();
    }
};

PLOVIX_TEST(TestMediaRestart)
#include "tst_MediaRestart.moc"
