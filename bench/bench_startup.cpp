// Start-up cost of the login window: the client, started against an
// unreachable configuration host, beside a bare Qt widgets program that
// shows one window in the same font; five interleaved starts each on an X
// server of the benchmark's own. Medians of the time from process start to
// the first window that stays mapped, and of resident and own anonymous
// memory three seconds later, with their ratios and the targets (first
// window at most 1.4 times the bare program's, resident memory at most 1.25
// times, own anonymous memory at most 20 MB). Then the same figures in a
// class room: a process of this benchmark builds the main window, enters a
// room, makes the engine and a player core drawing into an OpenGL picture,
// as a room with media does; those are figures to hold later changes
// against.
//
//   build/bench/bench_startup [--client PATH]
#include "../tests/app/MainWindowFixture.h"

#include "app/AppFonts.h"
#include "platform/OpenGLBackend.h"
#include "player/av/AVPlayer.h"
#include "player/av/OpenGLRenderer.h"
#include "rtc/CAgoraObject.h"
#include "rtc/MediaPlayer.h"
#include "rtc/Player.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

constexpr int kStarts = 5;
// Delay between a window staying up (or the ready line) and reading the process's memory, so the
// figures are taken once start-up work has settled.
constexpr int kSettleMs = 3000;
constexpr int kWindowTimeoutMs = 30000;
// How long a mapped window must stay mapped before it counts as the first window; the recorded
// time is still when it was mapped.
constexpr int kStaysUpMs = 200;

struct Sample {
    // Milliseconds from start to the first lasting window; -1 when none appeared before
    // kWindowTimeoutMs or the program would not start.
    double windowMs = -1;
    double rssMb = 0;
    double anonMb = 0;
    int threads = 0;
    int libraries = 0;
};

// Takes a copy so sorting leaves the caller's vector alone; with five values it returns index 2,
// and with an even count the upper of the two middle values. A failed start's -1 windowMs is
// sorted in like any other value.
double Median(QVector<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Fields the files cannot supply keep their defaults, so a process gone before reading leaves 0
// MB, 0 libraries and 0 threads.
void ReadProcess(qint64 pid, Sample* sample)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QFile rollup(proc + QStringLiteral("smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            // smaps_rollup gives kB, so a line "Rss: 51200 kB" becomes 50 MB.
            if (fields.at(0) == "Rss:")
                sample->rssMb = fields.at(1).toDouble() / 1024;
            else if (fields.at(0) == "Anonymous:")
                sample->anonMb = fields.at(1).toDouble() / 1024;
        }
    }
    QFile maps(proc + QStringLiteral("maps"));
    QSet<QByteArray> libraries;
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            // A library maps several segments; keying the set on the path from the first '/'
            // counts each file once.
            const int path = line.indexOf('/');
            if (path >= 0 && line.indexOf(".so", path) > 0)
                libraries.insert(line.mid(path));
        }
    }
    sample->libraries = libraries.size();
    // Each thread of the process is one entry under /proc/PID/task.
    sample->threads = QDir(proc + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Watches the X server for the first top-level window a program maps.
class MapWatch
{
public:
    explicit MapWatch(const QByteArray& display)
    {
        int screenNumber = 0;
        // On a failed connection m_ok stays false and the constructor returns before touching the
        // screen.
        m_connection = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // Substructure notification on the root window reports maps and unmaps of its direct
        // children, which are the top-level windows.
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatch() { xcb_disconnect(m_connection); }
    bool Ok() const { return m_ok; }

    // Reads the pending events; true while a top-level window is mapped.
    bool AnyMapped()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // Clearing the high bit folds events sent by other clients in with those the server
            // generated.
            const int type = event->response_type & ~0x80;
            if (type == XCB_MAP_NOTIFY)
                m_mapped.insert(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            else if (type == XCB_UNMAP_NOTIFY)
                m_mapped.remove(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
            // xcb hands each polled event over to the caller, which releases it with free.
            std::free(event);
        }
        return !m_mapped.isEmpty();
    }
    // Forgets the windows of earlier programs.
    void Reset()
    {
        // Drains events still queued from the previous program before clearing, so its late unmaps
        // cannot be mistaken for the next program's windows.
        AnyMapped();
        m_mapped.clear();
    }

private:
    xcb_connection_t* m_connection = nullptr;
    QSet<xcb_window_t> m_mapped;
    bool m_ok = false;
};

QProcessEnvironment Environment(const QString& home, const QByteArray& display, quint16 closedPort)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fresh home and XDG directories per start keep settings and caches from one run out of the
    // next.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Every service host points at a local port that was closed just before, so the client starts
    // as it would against an unreachable configuration host.
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    for (const char* name :
        { "PLOVIX_CONFIG_HOST", "PLOVIX_IPINFO_HOST", "PLOVIX_COURSE_SITE_HOST", "PLOVIX_PICTURE_HOST" })
        env.insert(QLatin1String(name), nowhere);
    // This host is given as host:port without a scheme, unlike the four above.
    env.insert(QStringLiteral("PLOVIX_CLASSROOM_HOST"), QStringLiteral("127.0.0.1:%1").arg(closedPort));
    env.insert(QStringLiteral("PLOVIX_MEDIA_DEMO"), QStringLiteral("1"));
    return env;
}

// Starts program, waits for its first window (or for readyLine on its
// output), lets it settle and reads its figures.
Sample Measure(const QString& program, const QStringList& args, const QProcessEnvironment& env, MapWatch* watch,
    const QByteArray& readyLine = QByteArray())
{
    Sample sample;
    watch->Reset();
    QProcess process;
    process.setProcessEnvironment(env);
    // Without a ready line the output is thrown away; with one, stdout and stderr are merged so
    // the line is found on either.
    if (readyLine.isEmpty()) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        std::printf("cannot start %s\n", qPrintable(program));
        return sample;
    }
    QByteArray output;
    qint64 shownAt = -1;
    // The loop ends on success, after kWindowTimeoutMs, or when the program exits early; the last
    // two leave windowMs at -1.
    while (clock.elapsed() < kWindowTimeoutMs && process.state() == QProcess::Running) {
        if (!readyLine.isEmpty() && output.contains(readyLine)) {
            sample.windowMs = clock.nsecsElapsed() / 1e6;
            break;
        }
        // A window mapped and taken down again at once is not one the user
        // sees: the first window counts from when it stays up.
        if (readyLine.isEmpty()) {
            // Any moment with nothing mapped restarts the stay-up wait, so a window that blinks
            // away is never the one recorded.
            if (!watch->AnyMapped()) {
                shownAt = -1;
            } else if (shownAt < 0) {
                shownAt = clock.nsecsElapsed();
            } else if (clock.nsecsElapsed() - shownAt >= kStaysUpMs * 1000000LL) {
                sample.windowMs = shownAt / 1e6;
                break;
            }
        }
        // Each pass waits up to 5 ms for output in ready-line mode, otherwise sleeps 1 ms between
        // polls of the X events.
        if (!readyLine.isEmpty() && process.waitForReadyRead(5))
            output += process.readAll();
        else
            QThread::msleep(1);
    }
    // Figures are read only for a program that showed its window, and are read while it still
    // runs, since killing it removes /proc/PID.
    if (sample.windowMs >= 0) {
        QThread::msleep(kSettleMs);
        ReadProcess(process.processId(), &sample);
    } else {
        std::printf("%s showed no window in time\n", qPrintable(program));
    }
    process.kill();
    process.waitForFinished(10000);
    return sample;
}

// target 0 means no ratio column; with both a bare figure and a target, e.g. 700 ms against 500 ms
// gives 1.40, which passes at most 1.4.
void PrintRow(const char* what, double client, double bare, const char* format, double target = 0)
{
    std::printf("  %-22s", what);
    std::printf(format, client);
    std::printf(format, bare);
    if (bare > 0 && target > 0) {
        const double ratio = client / bare;
        std::printf("  %6.2f  at most %.2f: %s", ratio, target, ratio <= target ? "pass" : "miss");
    }
    std::printf("\n");
}

int RunRoom(int argc, char* argv[])
{
    // Called before the QApplication is built.
    OpenGLBackend::ReserveSharedContext();
    QApplication app(argc, argv);
    AppFonts::Install();
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei UI")));
    MainWindow* window = MainWindowFixture::BuildLoggedIn();
    MainWindowFixture::EnterRoom(window);
    window->show();
    CAgoraObject* engine = CAgoraObject::GetAgoraObject(QStringLiteral("startup"));
    // Without an engine the player core and OpenGL picture are still made; only the media player's
    // link to the engine is skipped.
    if (engine != nullptr)
        Nexus::GetPlayer()->GetMediaPlayer()->SetAgoraObject(engine);
    plxav::AVPlayer player;
    plxav::OpenGLRenderer picture(plxav::VideoRendererId_OpenGLWidget);
    player.setRenderer(&picture);
    picture.resize(320, 240);
    picture.show();
    // Printed half a second into the event loop; the parent's Measure waits for this line instead
    // of a window, so the room's first-window figure is the time to this line.
    QTimer::singleShot(500, [] {
        std::printf("ROOM READY\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // The benchmark reruns itself with --room to build the class room in a process of its own.
    if (argc > 1 && qstrcmp(argv[1], "--room") == 0)
        return RunRoom(argc, argv);

    QCoreApplication app(argc, argv);
    // "--client PATH" measures another build of the client, e.g. an older one.
    const int named = QCoreApplication::arguments().indexOf(QStringLiteral("--client"));
    // The path must follow --client; without one the client beside the build is measured.
    const QString client = named > 0 && named + 1 < argc ? QCoreApplication::arguments().at(named + 1)
                                                         : QStringLiteral(PLOVIX_BINARY_DIR "/plovix");
    const QString bare = QStringLiteral(PLOVIX_BINARY_DIR "/bench/bench_bare_window");
    QProcess xvfb;
    // -displayfd 1 makes Xvfb choose a free display and write its number and a newline on stdout;
    // -nolisten tcp keeps it off the network.
    xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    QByteArray number;
    // Reads until the newline arrives or Xvfb is silent for 10 s; an empty number means it did not
    // start.
    while (!number.endsWith('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        std::printf("cannot start Xvfb\n");
        return 1;
    }
    const QByteArray display = ':' + number.trimmed();
    quint16 closedPort = 0;
    {
        // The probe takes a free local port and closes it when this block ends, leaving a port
        // with no listener for the service hosts.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = probe.serverPort();
    }
    MapWatch watch(display);
    if (!watch.Ok()) {
        std::printf("cannot watch the X server %s\n", display.constData());
        return 1;
    }

    QVector<Sample> clientSamples;
    QVector<Sample> bareSamples;
    // Client and bare program alternate within each start, so a slow phase of the machine weighs
    // on both alike.
    for (int i = 0; i < kStarts; ++i) {
        // Both homes are removed at the end of each iteration, so every start begins with empty
        // settings.
        QTemporaryDir clientHome;
        QTemporaryDir bareHome;
        clientSamples << Measure(client, {}, Environment(clientHome.path(), display, closedPort), &watch);
        bareSamples << Measure(bare, {}, Environment(bareHome.path(), display, closedPort), &watch);
        std::printf("start %d: client %.0f ms %.1f MB (own anonymous %.1f MB), bare %.0f ms %.1f MB (%.1f MB)\n", i + 1,
            clientSamples.last().windowMs, clientSamples.last().rssMb, clientSamples.last().anonMb,
            bareSamples.last().windowMs, bareSamples.last().rssMb, bareSamples.last().anonMb);
        std::fflush(stdout);
    }
    // Pointer-to-member selects the field; medianCount below does the same for the int fields,
    // widened to double for Median.
    auto median = [](const QVector<Sample>& samples, double Sample::*field) {
        QVector<double> values;
        for (const Sample& sample : samples)
            values << sample.*field;
        return Median(values);
    };
    auto medianCount = [](const QVector<Sample>& samples, int Sample::*field) {
        QVector<double> values;
        for (const Sample& sample : samples)
            values << sample.*field;
        return Median(values);
    };
    std::printf("\nlogin window, medians of %d interleaved starts:\n", kStarts);
    std::printf("  %-22s%10s%10s   ratio\n", "", "client", "bare");
    PrintRow("first window (ms)", median(clientSamples, &Sample::windowMs), median(bareSamples, &Sample::windowMs),
        "%10.0f", 1.4);
    PrintRow(
        "resident (MB)", median(clientSamples, &Sample::rssMb), median(bareSamples, &Sample::rssMb), "%10.1f", 1.25);
    PrintRow(
        "own anonymous (MB)", median(clientSamples, &Sample::anonMb), median(bareSamples, &Sample::anonMb), "%10.1f");
    PrintRow("shared libraries", medianCount(clientSamples, &Sample::libraries),
        medianCount(bareSamples, &Sample::libraries), "%10.0f");
    PrintRow(
        "threads", medianCount(clientSamples, &Sample::threads), medianCount(bareSamples, &Sample::threads), "%10.0f");
    // Own anonymous memory has no ratio target, only the absolute bound of 20 MB checked here on
    // the client's median.
    const double anon = median(clientSamples, &Sample::anonMb);
    std::printf("  own anonymous memory %.1f MB, at most 20 MB: %s\n", anon, anon <= 20 ? "pass" : "miss");

    QTemporaryDir roomHome;
    // /proc/self/exe resolves to this benchmark's own executable, started with --room and measured
    // until its ready line.
    const Sample room = Measure(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), { QStringLiteral("--room") },
        Environment(roomHome.path(), display, closedPort), &watch, "ROOM READY");
    std::printf("\nin a class room (engine, player core, OpenGL picture): resident %.1f MB, own anonymous %.1f MB, "
                "threads %d, shared libraries %d\n",
        room.rssMb, room.anonMb, room.threads, room.libraries);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
