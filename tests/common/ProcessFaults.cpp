// GLib before Qt: GLib names a member "signals".
#include <glib.h>

#include "ProcessFaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define PLOVIX_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLOVIX_LEAK_CHECK 1
#endif
#endif
#ifdef PLOVIX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace ProcessFaults {

namespace {
QMutex s_lock;
bool s_noted = false;
} // namespace

// The leak checker stops every thread to scan them; a thread that ends
// meanwhile (the media library's, GLib's, during the teardown at exit) can
// make it fail with "LeakSanitizer has encountered a fatal error". So the
// check runs while the program still stands, once no thread has come or
// gone for a moment; the check at exit is then skipped. A leak is
// unreachable at any time, so none escapes it. GLib's idle pool threads,
// which would end 15 s after their last task, are ended first.
void CheckLeaksWhileCalm()
{
#ifdef PLOVIX_LEAK_CHECK
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer steady;
    steady.start();
    int threads = -1;
    while (waited.elapsed() < 3000) {
        g_thread_pool_stop_unused_threads();
        const int now = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        if (now != threads) {
            threads = now;
            steady.restart();
        } else if (steady.elapsed() >= 300) {
            break;
        }
        QThread::msleep(20);
    }
    __lsan_do_leak_check();
#endif
}

void Note(const QString& text)
{
    std::fprintf(stderr, "FAULT  : %s\n", text.toLocal8Bit().constData());
    QMutexLocker lock(&s_lock);
    s_noted = true;
}

bool AnyNoted()
{
    QMutexLocker lock(&s_lock);
    return s_noted;
}

} // namespace ProcessFaults
