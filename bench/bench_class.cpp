// A class through the local service's media server, as a lesson holds it: a
// teacher with the camera on and N - 1 students with their cameras off and
// microphones muted, for N = 2, 10 and 30, each an rtc_peer process; a
// student receives the teacher's pictures only, as its one tile shows. For
// one student: CPU share of a core, threads and received kbit/s over 10 s,
// with the media server's CPU share; then the ratios of that student's CPU
// and threads at 30 to 2 (targets: at most 1.3 each), the time from a muted
// participant's unmute to the sound arriving at that student (target
// 300 ms), and from a camera switched on, its tile set up at once, to the
// first picture (target 1 s). In the class of 30 every other student then
// unmutes in turn for 2 s and mutes again ("everyone spoke"): the same
// student's CPU and threads after, against the class of 2 (targets at most
// 1.3). Last a class of 10 whose teacher talks (a steady tone) with the
// camera on while a student leaves and another enters every 10 s for 60 s
// ("churn"): the staying students' longest gap in the teacher's sound and
// freeze of the teacher's picture (targets 200 ms and 500 ms), beside the
// same over 20 s without changes. Then another such class in which the
// decoder of the teacher's pictures fails at one student every 10 s for
// 60 s ("one stream fails"): the longest gap in the teacher's sound at that
// student and at the others (target 200 ms), and the longest the failed
// pictures took to show again there (target 3 s).
//
//   tools/netns.sh build/bench/bench_class [churn|fails]
#include "BenchSupport.h"
#include "RemotePeer.h"
#include "ServiceFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kTeacher = 1;
constexpr unsigned kFirstStudent = 100;
constexpr int kWindowMs = 10000;
constexpr int kTurnMs = 2000;
constexpr int kChurnEveryMs = 10000;
constexpr int kChurnMs = 60000;
constexpr int kSteadyMs = 20000;
constexpr int kFailEveryMs = 10000;
constexpr int kFailingMs = 60000;

struct Figures {
    bool valid = false;
    double cpu = 0; // % of a core
    int threads = 0;
    double kbits = 0;
    double mediaServer = 0; // % of a core
    double unmuteMs = -1;
    double cameraMs = -1;
    // After everyone spoke (class of 30).
    double spokeCpu = -1;
    int spokeThreads = -1;
};

int Threads(qint64 pid)
{
    const QByteArray status = TestSupport::ReadFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The received bytes of the latest statistics the peer reports (every 2 s),
// and when it came.
QPair<qint64, double> Received(RemotePeer& peer, const QElapsedTimer& clock)
{
    peer.ClearEvents();
    const QJsonObject stats = peer.WaitFor(QStringLiteral("onRtcStats"), {}, 5000);
    return { stats.value(QLatin1String("rxBytes")).toVariant().toLongLong(), clock.nsecsElapsed() / 1e6 };
}

qint64 Heard(RemotePeer& peer, unsigned uid)
{
    peer.ClearEvents();
    if (!peer.Send(QStringLiteral("stats %1").arg(uid)))
        return -1;
    const QJsonObject stats = peer.WaitFor(QStringLiteral("stats"), {}, 5000);
    return stats.value(QLatin1String("heard")).toObject().value(QString::number(uid)).toVariant().toLongLong();
}

// A student as a lesson has one, who sees the teacher only.
RemotePeer::Options QuietStudent()
{
    RemotePeer::Options student;
    student.show = QString::number(kTeacher);
    student.cameraOff = true;
    student.muted = true;
    return student;
}

// The CPU share (% of a core) of pid over ms.
double CpuShare(qint64 pid, int ms)
{
    QElapsedTimer clock;
    clock.start();
    const double before = bench::CpuSeconds(pid);
    bench::Pump(ms);
    return (bench::CpuSeconds(pid) - before) / (clock.nsecsElapsed() / 1e9) * 100;
}

// Every student but the measured one (and the one kept for the unmute row)
// unmutes for kTurnMs in turn and mutes again; then the measured one's
// threads and CPU, once all have gone quiet.
void EveryoneSpeaks(const std::vector<std::unique_ptr<RemotePeer>>& students, const QSet<unsigned>& silent,
    qint64 measured, Figures& figures)
{
    for (const auto& student : students) {
        if (silent.contains(student->Uid()))
            continue;
        student->Send(QStringLiteral("mute-audio 0"));
        bench::Pump(kTurnMs);
        student->Send(QStringLiteral("mute-audio 1"));
    }
    bench::Pump(5000);
    figures.spokeCpu = CpuShare(measured, kWindowMs);
    figures.spokeThreads = Threads(measured);
}

Figures Class(const ServiceFixture& service, int size, const QString& room)
{
    Figures figures;
    RemotePeer teacher(service, room, kTeacher);
    if (!teacher.Start() || teacher.WaitFor(QStringLiteral("onJoinChannelSuccess"), kTeacher).isEmpty()) {
        std::fprintf(stderr, "bench_class: the teacher did not join: %s\n", qPrintable(teacher.ErrorText()));
        return figures;
    }
    const RemotePeer::Options student = QuietStudent();
    std::vector<std::unique_ptr<RemotePeer>> students;
    for (int index = 0; index + 1 < size; ++index) {
        students.push_back(std::make_unique<RemotePeer>(service, room, kFirstStudent + unsigned(index), student));
        if (!students.back()->Start()) {
            std::fprintf(
                stderr, "bench_class: student %d did not start: %s\n", index, qPrintable(students.back()->ErrorText()));
            return figures;
        }
    }
    RemotePeer& measured = *students.front();
    if (measured.WaitFor(QStringLiteral("frame"), kTeacher, 30000).isEmpty()) {
        std::fprintf(stderr, "bench_class: the student sees no picture of the teacher\n");
        return figures;
    }
    for (const auto& other : students) {
        if (other.get() != &measured
            && measured.WaitFor(QStringLiteral("onUserJoined"), other->Uid(), 30000).isEmpty()) {
            std::fprintf(stderr, "bench_class: the student did not see %u join\n", other->Uid());
            return figures;
        }
    }
    // Joins and subscriptions settle.
    bench::Pump(3000);
    const qint64 janus = bench::MediaServerPid(service);
    const qint64 pid = measured.ProcessId();
    QElapsedTimer clock;
    clock.start();
    const auto before = Received(measured, clock);
    const double cpuBefore = bench::CpuSeconds(pid);
    const double janusBefore = bench::CpuSeconds(janus);
    const qint64 cpuStart = clock.nsecsElapsed();
    bench::Pump(kWindowMs);
    const double seconds = (clock.nsecsElapsed() - cpuStart) / 1e9;
    figures.cpu = (bench::CpuSeconds(pid) - cpuBefore) / seconds * 100;
    figures.mediaServer = (bench::CpuSeconds(janus) - janusBefore) / seconds * 100;
    figures.threads = Threads(pid);
    const auto after = Received(measured, clock);
    figures.kbits = after.second > before.second
        ? double(after.first - before.first) * 8 / (after.second - before.second)
        : -1; // bytes per ms * 8 = kbit/s
    figures.valid = true;

    // A participant muted so far speaks: the teacher in a class of two
    // (muted for a while first), else a student never heard before.
    RemotePeer& talker = size > 2 ? *students.at(1) : teacher;
    if (size == 30)
        EveryoneSpeaks(students, { measured.Uid(), talker.Uid() }, pid, figures);
    if (size == 2) {
        talker.Send(QStringLiteral("mute-audio 1"));
        bench::Pump(3000);
    }
    const qint64 heardBefore = Heard(measured, talker.Uid());
    QElapsedTimer unmute;
    unmute.start();
    talker.Send(QStringLiteral("mute-audio 0"));
    while (unmute.elapsed() < 5000) {
        if (Heard(measured, talker.Uid()) > heardBefore) {
            figures.unmuteMs = unmute.nsecsElapsed() / 1e6;
            break;
        }
        bench::Pump(5);
    }

    // A camera comes on: the teacher's again in a class of two, else a
    // student's, whose tile the measured one sets up at once.
    RemotePeer& shown = size > 2 ? *students.at(1) : teacher;
    if (size == 2) {
        teacher.Send(QStringLiteral("mute-video 1"));
        bench::Pump(3000);
    }
    const auto frames = [&measured, &shown] {
        measured.ClearEvents();
        measured.Send(QStringLiteral("stats"));
        return measured.WaitFor(QStringLiteral("stats"), {}, 5000)
            .value(QLatin1String("rendered"))
            .toObject()
            .value(QString::number(shown.Uid()))
            .toVariant()
            .toLongLong();
    };
    const qint64 framesBefore = frames();
    QElapsedTimer camera;
    camera.start();
    if (size > 2)
        measured.Send(QStringLiteral("show %1").arg(shown.Uid()));
    shown.Send(QStringLiteral("mute-video 0"));
    while (camera.elapsed() < 5000) {
        if (frames() > framesBefore) {
            figures.cameraMs = camera.nsecsElapsed() / 1e6;
            break;
        }
        bench::Pump(5);
    }
    return figures;
}

struct Gaps {
    qint64 heardMs = -1;
    qint64 frozenMs = -1;
};

// The longest gap in the teacher's sound and freeze of the teacher's
// picture at a student since its previous ask.
Gaps TakeGaps(RemotePeer& student)
{
    student.ClearEvents();
    student.Send(QStringLiteral("gaps %1").arg(kTeacher));
    const QJsonObject taken = student.WaitFor(QStringLiteral("gaps"), kTeacher, 5000);
    Gaps gaps;
    gaps.heardMs = taken.value(QLatin1String("heardMs")).toVariant().toLongLong();
    gaps.frozenMs = taken.value(QLatin1String("frozenMs")).toVariant().toLongLong();
    return gaps;
}

// The same, the longest at any of the students.
Gaps TakeGaps(const std::vector<std::unique_ptr<RemotePeer>>& students)
{
    Gaps gaps;
    for (const auto& student : students) {
        const Gaps taken = TakeGaps(*student);
        gaps.heardMs = qMax(gaps.heardMs, taken.heardMs);
        gaps.frozenMs = qMax(gaps.frozenMs, taken.frozenMs);
    }
    return gaps;
}

// A talking teacher with the camera on and students who see the teacher
// only, all seeing the teacher's picture; false otherwise.
bool TalkingClass(const ServiceFixture& service, const QString& room, int students,
    std::unique_ptr<RemotePeer>& teacher, std::vector<std::unique_ptr<RemotePeer>>& class_)
{
    RemotePeer::Options talking;
    talking.raw = true;
    talking.toneHz = 440;
    teacher = std::make_unique<RemotePeer>(service, room, kTeacher, talking);
    if (!teacher->Start())
        return false;
    const RemotePeer::Options student = QuietStudent();
    for (unsigned index = 0; index < unsigned(students); ++index) {
        class_.push_back(std::make_unique<RemotePeer>(service, room, kFirstStudent + index, student));
        if (!class_.back()->Start())
            return false;
    }
    for (const auto& one : class_) {
        if (one->WaitFor(QStringLiteral("frame"), kTeacher, 30000).isEmpty())
            return false;
    }
    return true;
}

// A class of 10 whose last student's place changes hands every
// kChurnEveryMs: the other students' gaps while it does and without.
bool Churn(const ServiceFixture& service, const QString& room, Gaps& steady, Gaps& churned)
{
    std::unique_ptr<RemotePeer> teacher;
    std::vector<std::unique_ptr<RemotePeer>> staying;
    if (!TalkingClass(service, room, 8, teacher, staying))
        return false;
    const RemotePeer::Options student = QuietStudent();
    unsigned next = kFirstStudent + 8;
    auto changing = std::make_unique<RemotePeer>(service, room, next++, student);
    if (!changing->Start())
        return false;
    bench::Pump(3000);
    TakeGaps(staying);
    bench::Pump(kSteadyMs);
    steady = TakeGaps(staying);
    QElapsedTimer clock;
    clock.start();
    for (int change = 0; change * kChurnEveryMs < kChurnMs; ++change) {
        while (clock.elapsed() < change * kChurnEveryMs)
            bench::Pump(10);
        changing->Stop();
        changing = std::make_unique<RemotePeer>(service, room, next++, student);
        if (!changing->Start())
            return false;
    }
    while (clock.elapsed() < kChurnMs)
        bench::Pump(10);
    churned = TakeGaps(staying);
    return true;
}

struct Failures {
    int forced = 0;
    int back = 0; // failures after which the pictures showed again within the period
    qint64 heardAtFailedMs = -1; // the teacher's sound at the student whose stream failed
    qint64 heardElsewhereMs = -1; // at the other students
    qint64 backMs = -1; // the longest the failed pictures took to show again
};

// A class of 10 in which, at one student, the decoder of the teacher's
// pictures fails every kFailEveryMs for kFailingMs; each period's gaps are
// taken once the pictures had the rest of it to come back.
bool OneStreamFails(const ServiceFixture& service, const QString& room, Failures& failures)
{
    std::unique_ptr<RemotePeer> teacher;
    std::vector<std::unique_ptr<RemotePeer>> students;
    if (!TalkingClass(service, room, 9, teacher, students))
        return false;
    RemotePeer& failing = *students.front();
    const std::vector<std::unique_ptr<RemotePeer>> others(
        std::make_move_iterator(students.begin() + 1), std::make_move_iterator(students.end()));
    bench::Pump(3000);
    TakeGaps(failing);
    TakeGaps(others);
    for (int period = 0; period * kFailEveryMs < kFailingMs; ++period) {
        QElapsedTimer clock;
        clock.start();
        failing.ClearEvents();
        failing.Send(QStringLiteral("fail-decoder %1").arg(kTeacher));
        const QJsonObject result = failing.WaitFor(
            QStringLiteral("result"), [](const QJsonObject& e) { return e.value("command") == "fail-decoder"; }, 5000);
        failures.forced += result.value(QLatin1String("code")).toInt(-1) == 0;
        while (clock.elapsed() < kFailEveryMs)
            bench::Pump(10);
        const Gaps there = TakeGaps(failing);
        const Gaps elsewhere = TakeGaps(others);
        failures.heardAtFailedMs = qMax(failures.heardAtFailedMs, there.heardMs);
        failures.backMs = qMax(failures.backMs, there.frozenMs);
        failures.back += there.frozenMs >= 0 && there.frozenMs < kFailEveryMs;
        failures.heardElsewhereMs = qMax(failures.heardElsewhereMs, elsewhere.heardMs);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    const auto home = bench::PrepareMediaRun();
    QApplication app(argc, argv);
    ServiceFixture service;
    if (!bench::StartMediaService(service, "bench_class"))
        return 1;
    std::printf("bench_class: one teacher (camera on), the students' cameras off and microphones muted; "
                "figures of one student over %d s\n",
        kWindowMs / 1000);
    // "churn" or "fails" alone runs only that row.
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QMap<int, Figures> classes;
    int room = 104;
    for (int size : { 2, 10, 30 }) {
        if (!only.isEmpty())
            break;
        const Figures figures = Class(service, size, QStringLiteral("R%1").arg(room++));
        classes.insert(size, figures);
        if (!figures.valid) {
            std::printf("  class of %2d: no figures\n", size);
            continue;
        }
        std::printf("  class of %2d: student CPU %.1f %% of a core, %d threads, %.0f kbit/s received; "
                    "media server CPU %.1f %%; unmute to sound %.0f ms, camera on to picture %.0f ms\n",
            size, figures.cpu, figures.threads, figures.kbits, figures.mediaServer, figures.unmuteMs, figures.cameraMs);
        std::fflush(stdout);
        bench::Pump(1000);
    }
    const Figures& small = classes.value(2);
    const Figures& large = classes.value(30);
    if (small.valid && large.valid && small.cpu > 0 && small.threads > 0) {
        std::printf("  student at 30 / at 2: CPU %.2f (target at most 1.3), threads %.2f (target at most 1.3)\n",
            large.cpu / small.cpu, double(large.threads) / small.threads);
    }
    std::printf("  targets: unmute to sound at most 300 ms, camera on to picture at most 1000 ms\n");
    if (small.valid && large.valid && large.spokeThreads > 0 && small.cpu > 0) {
        std::printf("  everyone spoke (class of 30, 28 others unmuted %d s each in turn, then muted): student CPU "
                    "%.1f %% of a core, %d threads; at 30 / at 2: CPU %.2f (target at most 1.3), threads %.2f "
                    "(target at most 1.3)\n",
            kTurnMs / 1000, large.spokeCpu, large.spokeThreads, large.spokeCpu / small.cpu,
            double(large.spokeThreads) / small.threads);
    }
    std::fflush(stdout);
    Gaps steady;
    Gaps churned;
    if (only == "fails") {
        // The rows before are not run.
    } else if (!Churn(service, QStringLiteral("R%1").arg(room++), steady, churned)) {
        std::printf("  churn: no figures\n");
    } else {
        std::printf("  churn (class of 10, a student leaves and another enters every %d s for %d s): the other "
                    "students' longest sound gap %lld ms (target at most 200), picture freeze %lld ms (target at "
                    "most 500); without changes (%d s): %lld ms, %lld ms\n",
            kChurnEveryMs / 1000, kChurnMs / 1000, churned.heardMs, churned.frozenMs, kSteadyMs / 1000, steady.heardMs,
            steady.frozenMs);
    }
    std::fflush(stdout);
    Failures failures;
    if (only == "churn") {
        // Only the row before.
    } else if (!OneStreamFails(service, QStringLiteral("R%1").arg(room), failures)) {
        std::printf("  one stream fails: no figures\n");
    } else {
        std::printf("  one stream fails (class of 10, the decoder of the teacher's pictures fails at one student every "
                    "%d s for %d s, %d times): the teacher's longest sound gap at that student %lld ms, at the other "
                    "students %lld ms (target at most 200); the failed pictures showed again %d times, after %lld ms "
                    "at the longest (target at most 3000)\n",
            kFailEveryMs / 1000, kFailingMs / 1000, failures.forced, failures.heardAtFailedMs,
            failures.heardElsewhereMs, failures.back, failures.backMs);
    }
    return 0;
}
