// A class room entered and left again and again by one client, through the
// main window's own road: logged in through the login window, the first
// course card's enter button, a short stay in the room, then the title
// bar's way back to the course list. Run through tools/netns.sh, the room
// has its media: the service's media server and, for a student, the teacher
// in the room with the camera on (an rtc_peer process); else the room's
// media is a local channel that carries nothing. After every entry, back in
// the course list, it prints the process's threads, open descriptors,
// widgets, resident and anonymous resident memory and the allocator's bytes
// in use (resident memory above them is what freed blocks keep). With
// media, a student's first entry is a lesson with both cameras: the
// teacher's received, the student's own sent; a student's second is one in
// which the teacher plays the class video; and after the last, with media,
// a lesson through an outage of the media server (its process halted for
// 40 s), measured in the room before the outage and 30 s after the media
// is back. Targets: after the first entry, and after the lesson with the
// class video, the threads at most 4 and the anonymous memory at most
// 15 MB above the figures before the first entry, beside the data of the
// libraries the lessons loaded (the media's and the player's, kept loaded
// for the next lesson on purpose; the threads that stay are named); from
// then on resident memory grows at most 0.5 MB an entry; after the outage
// the threads as before it and the anonymous memory at most 8 MB above.
// Under an X server (xvfb-run -a) the class video is drawn as on a desktop
// without a graphics processor.
//
//   [xvfb-run -a] [tools/netns.sh] build/bench/bench_room_entries [student|teacher] [entries]
#include "../tests/session/RoomSetup.h"
#include "BenchSupport.h"
#include "MediaServerControl.h"
#include "Participant.h"
#include "RemotePeer.h"
#include "RtcEngineControl.h"

#include "app/MainWindow.h"
#include "app/TitleBar.h"
#include "entry/NewLoginWidget.h"
#include "entry/SchoolItem.h"
#include "entry/SchoolList.h"
#include "player/AvPlayer.h"
#include "player/av/AVPlayer.h"
#include "room/BottomArea.h"
#include "room/MenuBar.h"
#include "room/MiddleArea.h"
#include "rtc/Player.h"
#include "rtc/PlayerItem.h"
#include "session/DataManager.h"
#include "session/MsgType.h"
#include "session/UserInfo.h"
#include "session/UserRole.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

constexpr int kEntries = 20;
constexpr double kMostGrowthPerEntryMb = 0.5;
// What the room may leave once left, against the course list before the
// first entry.
constexpr int kMostThreadsLeft = 4;
constexpr double kMostAnonLeftMb = 15;
constexpr double kMostAnonAfterOutageMb = 8;
constexpr int kOutageMs = 40000;
constexpr int kAfterOutageMs = 30000;
// How long the class video plays.
constexpr int kVideoMs = 4000;
// The room of the demo school's first course card, and its teacher.
const char* const kRoom = "R104";
constexpr unsigned kTeacher = 57;
constexpr int kLessonMs = 1500;
// What a room leaves to end on its own (the lesson's threads, pool threads
// idling out after a second, late replies): the figures are read once the
// thread count has held for two seconds, after at most 10 s.
constexpr int kSteadyMs = 2000;
constexpr int kMostSettleMs = 10000;

struct Figures {
    int threads = 0;
    int fds = 0;
    int widgets = 0;
    double rssMb = 0;
    double anonMb = 0;
    // Of it, in the libraries' data.
    double libraryAnonMb = 0;
    double inUseMb = 0;
    QStringList threadNames;
};

Figures Measure()
{
    Figures figures;
    figures.threads = bench::Threads();
    figures.fds = bench::Descriptors();
    figures.widgets = QApplication::allWidgets().size();
    figures.rssMb = double(TestSupport::ResidentKb()) / 1024;
    figures.anonMb = double(TestSupport::StatusKb("RssAnon")) / 1024;
    figures.libraryAnonMb = double(bench::LibraryAnonymousKb()) / 1024;
    figures.threadNames = TestSupport::ThreadNames();
    const struct mallinfo2 heap = mallinfo2();
    figures.inUseMb = double(heap.uordblks + heap.hblkhd) / (1024 * 1024);
    return figures;
}

void Settle()
{
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer steady;
    steady.start();
    int threads = bench::Threads();
    while (waited.elapsed() < kMostSettleMs && steady.elapsed() < kSteadyMs) {
        bench::Pump(50);
        if (const int now = bench::Threads(); now != threads) {
            threads = now;
            steady.restart();
        }
    }
}

bool LogIn(MainWindow* window, const QString& user)
{
    QWidget* login = window->GetLoginWidget();
    auto* name = login->findChild<QLineEdit*>(QStringLiteral("usrNameEdit"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("pwdEdit"));
    auto* button = login->findChild<QPushButton*>(QStringLiteral("btnLogin"));
    if (!name || !password || !button)
        return false;
    QTest::keyClicks(name, user);
    QTest::keyClicks(password, QStringLiteral("123456"));
    button->click();
    return QTest::qWaitFor([] { return Nexus::GetSchoolList() && Nexus::GetSchoolList()->count() > 0; }, 20000);
}

// The teacher's camera on in the room the teacher joined; false with a
// line on stderr.
bool TeacherCamera(const ServiceFixture& service, const Participant& member, std::unique_ptr<RemotePeer>& camera)
{
    camera = std::make_unique<RemotePeer>(service, kRoom, kTeacher);
    const bool ok = camera->Start() && !camera->WaitFor("onJoinChannelSuccess", kTeacher).isEmpty()
        && member.Send(MsgCameraStatus, { { "name", "camera" }, { "value", "open" }, { "operatorId", "57" } });
    if (!ok)
        std::fprintf(stderr, "bench_room_entries: the teacher did not come: %s\n", qPrintable(camera->ErrorText()));
    return ok;
}

// One entry and the way back, the lesson in between (a short stay when
// none is given); empty, or what went wrong.
QString Entry(MainWindow* window, const std::function<QString()>& lesson = {})
{
    const QList<SchoolItem*> cards = Nexus::GetSchoolList()->GetItems();
    if (cards.isEmpty())
        return QStringLiteral("no course card");
    cards.first()->GetActionButton()->click();
    if (!QTest::qWaitFor([window] { return window->HasRoomScreens() && window->GetMiddleArea()->isVisible(); }, 20000))
        return QStringLiteral("the room did not show");
    // A short lesson: the room's members, pages and pictures arrive.
    bench::Pump(kLessonMs);
    if (lesson) {
        if (const QString problem = lesson(); !problem.isEmpty())
            return problem;
    }
    window->GetTitleBar()->GetExitButton()->click();
    if (!QTest::qWaitFor([window] { return !window->GetMiddleArea()->isVisible(); }, 10000))
        return QStringLiteral("the room stayed");
    if (!QTest::qWaitFor([] { return Nexus::GetSchoolList()->count() > 0; }, 20000))
        return QStringLiteral("the course list did not come back");
    return QString();
}

// The teacher plays the room's class video; the student's player shows it
// for a while.
QString ClassVideo(MainWindow* window, const Participant& teacher)
{
    const QJsonObject media { { "mediaId", "M2001" }, { "roomId", kRoom } };
    if (!teacher.Send(MsgSwitchMedia, media)
        || !teacher.Send(
            MsgVideoSeek, { { "mediaId", "M2001" }, { "seek", 0 }, { "state", "play" }, { "roomId", kRoom } }))
        return QStringLiteral("the teacher's video did not go out");
    const auto playing = [window] {
        const AvPlayer* player = window->GetMiddleArea()->GetAvPlayer();
        return player && player->GetLibPlayer() && player->GetLibPlayer()->isLoaded()
            && player->GetLibPlayer()->position() > 0;
    };
    if (!QTest::qWaitFor(playing, 20000))
        return QStringLiteral("the class video did not play");
    bench::Pump(kVideoMs);
    return QString();
}

// The student's own camera on beside the teacher's: the teacher grants it,
// the student switches it on with the tool bar's button.
QString BothCameras(MainWindow* window, const Participant& teacher)
{
    if (!teacher.Send(MsgUserPrivilege, { { "privilege", "camera" }, { "enabled", true }, { "userId", "58" } }))
        return QStringLiteral("the teacher's grant did not go out");
    const auto granted = [] {
        const UserInfo* student = Nexus::GetDataManager()->GetUserInfoByUid(QStringLiteral("58"));
        return student && (student->GetPermission() & PermCamera);
    };
    if (!QTest::qWaitFor(granted, 10000))
        return QStringLiteral("the camera was not granted");
    window->GetBottomArea()->GetMenuBar()->GetCameraButton()->click();
    const auto sending = [] {
        const PlayerItem* own = Nexus::GetPlayer()->GetTiles().value(58);
        return own && !own->isHidden();
    };
    if (!QTest::qWaitFor(sending, 10000))
        return QStringLiteral("the student's own picture did not show");
    bench::Pump(kLessonMs);
    return QString();
}

// The media server's process halted for 40 s in the lesson, then resumed;
// the figures in the room before the halt and 30 s after the media is back.
QString Outage(const ServiceFixture& service, Figures& before, Figures& after)
{
    QObject watch;
    int link = Player::MediaUp;
    QObject::connect(Nexus::GetPlayer(), &Player::MediaLinkChanged, &watch, [&link](int now) { link = now; });
    Settle();
    before = Measure();
    MediaServerControl server(service);
    QElapsedTimer halted;
    halted.start();
    if (!server.Halt())
        return QStringLiteral("the media server did not halt");
    if (!QTest::qWaitFor([&link] { return link != Player::MediaUp; }, kOutageMs))
        return QStringLiteral("the outage was not told");
    bench::Pump(int(qMax<qint64>(0, kOutageMs - halted.elapsed())));
    if (!server.Resume())
        return QStringLiteral("the media server did not resume");
    if (!QTest::qWaitFor([&link] { return link == Player::MediaUp; }, 30000))
        return QStringLiteral("the media did not come back");
    bench::Pump(kAfterOutageMs);
    Settle();
    after = Measure();
    return QString();
}

// A row of what the room left against the figures before the first entry,
// with the threads it left by name; whether it meets the targets.
bool PrintLeft(const char* row, const Figures& before, const Figures& after, int mostThreads = kMostThreadsLeft,
    double mostAnonMb = kMostAnonLeftMb)
{
    QStringList left = after.threadNames;
    for (const QString& name : before.threadNames)
        left.removeOne(name);
    left.sort();
    const int threads = after.threads - before.threads;
    const double anon = after.anonMb - before.anonMb;
    const double libraries = after.libraryAnonMb - before.libraryAnonMb;
    std::printf("%s: %+d threads (target: at most %d; left: %s), %+.1f MB anonymous: %+.1f MB in the data of "
                "libraries, %+.1f MB beside them (target: at most %.0f MB); %+.1f MB resident, %+.1f MB in use\n",
        row, threads, mostThreads, left.isEmpty() ? "none" : qPrintable(left.join(QStringLiteral(", "))), anon,
        libraries, anon - libraries, mostAnonMb, after.rssMb - before.rssMb, after.inUseMb - before.inUseMb);
    std::fflush(stdout);
    return threads <= mostThreads && anon - libraries <= mostAnonMb;
}

} // namespace

int main(int argc, char* argv[])
{
    const auto home = bench::PrepareMediaRun();
    const bool media = !qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR");
    // Without a media server the lesson's channel is joined locally.
    if (!media)
        RtcEngineControl::Install();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool teacher = args.value(1) == QLatin1String("teacher");
    const int entries = args.size() > 2 ? qMax(teacher ? 2 : 4, args.at(2).toInt()) : kEntries;
    // The client writes no log unless asked to.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    RoomSetup setup;
    setup.localUid = teacher ? int(kTeacher) : 58;
    if (!setup.Start("1", media ? QStringList { QStringLiteral("--media-server") } : QStringList())) {
        std::fprintf(stderr, "bench_room_entries: the service or its properties did not come\n");
        return 1;
    }
    std::unique_ptr<Participant> teacherMember;
    std::unique_ptr<RemotePeer> teacherCamera;
    // A student's teacher is in the room, with the camera on where there is media.
    if (!teacher) {
        teacherMember = std::make_unique<Participant>(setup.service, "57", kRoom, QStringLiteral("王老师"));
        if (!teacherMember->Join()) {
            std::fprintf(stderr, "bench_room_entries: the teacher did not join the room\n");
            return 1;
        }
        if (media && !TeacherCamera(setup.service, *teacherMember, teacherCamera))
            return 1;
    }
    qputenv("PLOVIX_COURSE_SITE_HOST", setup.service.HttpBase().toUtf8());
    auto* window = new MainWindow();
    window->RegisterToNexus();
    window->SecondSetup();
    if (!LogIn(window, teacher ? QStringLiteral("teacher") : QStringLiteral("student1"))) {
        std::fprintf(stderr, "bench_room_entries: the login did not reach the course list\n");
        return 1;
    }
    const Figures start = Measure();
    std::printf(
        "%s, %s; logged in: %d threads, %d fds, %d widgets, %.1f MB resident, %.1f MB anonymous, %.1f MB in use\n",
        teacher ? "teacher" : "student", media ? "with media" : "without media", start.threads, start.fds,
        start.widgets, start.rssMb, start.anonMb, start.inUseMb);
    // A student's second entry is the lesson with the class video (the
    // teacher plays it); growth an entry is counted from the entry after
    // the lessons that load libraries for good.
    const int videoEntry = teacher ? 0 : 2;
    const int growthFrom = teacher ? 1 : 3;
    Figures first;
    Figures video;
    Figures growthStart;
    for (int entry = 1; entry <= entries; ++entry) {
        const bool cameras = entry == 1 && media && !teacher;
        const QString problem = Entry(window, [window, cameras, entry, videoEntry, &teacherMember]() -> QString {
            if (cameras)
                return BothCameras(window, *teacherMember);
            return entry == videoEntry ? ClassVideo(window, *teacherMember) : QString();
        });
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "bench_room_entries: entry %d: %s\n", entry, qPrintable(problem));
            return 1;
        }
        Settle();
        const Figures now = Measure();
        if (entry == 1)
            first = now;
        if (entry == videoEntry)
            video = now;
        if (entry == growthFrom)
            growthStart = now;
        std::printf("entry %2d: %d threads, %d fds, %d widgets, %.1f MB resident, %.1f MB anonymous, %.1f MB in use\n",
            entry, now.threads, now.fds, now.widgets, now.rssMb, now.anonMb, now.inUseMb);
        std::fflush(stdout);
    }
    bool met = PrintLeft("after the first entry", start, first);
    if (videoEntry != 0)
        met = PrintLeft("after a lesson with the class video", start, video) && met;
    const Figures last = Measure();
    const int grown = entries - growthFrom;
    const double perEntry = (last.rssMb - growthStart.rssMb) / grown;
    std::printf("from entry %d on: resident memory grew %.2f MB an entry (target: at most %.1f MB), in use %.2f MB an "
                "entry\n",
        growthFrom, perEntry, kMostGrowthPerEntryMb, (last.inUseMb - growthStart.inUseMb) / grown);
    met = met && perEntry <= kMostGrowthPerEntryMb;
    if (!teacher && media) {
        Figures before;
        Figures after;
        const QString problem
            = Entry(window, [&setup, &before, &after] { return Outage(setup.service, before, after); });
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "bench_room_entries: the lesson through an outage: %s\n", qPrintable(problem));
            return 1;
        }
        met = PrintLeft("after an outage of the media server", before, after, 0, kMostAnonAfterOutageMb) && met;
    }
    delete window;
    teacherCamera.reset();
    Nexus::Teardown();
    return met ? 0 : 1;
}
