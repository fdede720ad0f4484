/*
 * Measures, for each watched uid, how long the count of heard sound buffers and the count of
 * rendered frames stay unchanged, using a background thread that samples both every 5 ms. Run
 * reads the MediaProbes and VideoProbes counts under m_lock and passes each to that uid's two
 * Stretch objects through Look. Take reports the longest stretches and the frames rendered since
 * the last baseline, then resets the stretches so the next report covers only the time after it.
 * Watch and Take lock the same mutex, so any thread may call them while Run polls.
 */
#include "MediaGaps.h"
#include "MediaProbes.h"
#include "VideoProbes.h"

#include <QElapsedTimer>
#include <chrono>

namespace {

// One monotonic clock, started on the first call, so that Run and Take stamp times on the same
// scale; initializing a static local is thread-safe in C++.
qint64 NowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

// While the count is unchanged nothing happens. The first sample only records the count, and the
// first change after it sets sinceMs, so gaps are measured from there. Example: counts 5 at 0 ms,
// 6 at 10 ms and 7 at 250 ms give sinceMs 10, then a stretch of 240 ms, so longestMs becomes 240
// and longCount becomes 1 (240 >= kLongMs).
void MediaGaps::Stretch::Look(int now, qint64 atMs)
{
    if (now == count)
        return;
    const bool first = count < 0;
    count = now;
    if (first)
        return;
    if (sinceMs >= 0) {
        longestMs = qMax(longestMs, atMs - sinceMs);
        longCount += atMs - sinceMs >= kLongMs;
    }
    sinceMs = atMs;
}

// Includes the stretch still open at atMs, so a feed that stopped counts as a gap up to now; gives
// 0 until a first change is seen.
qint64 MediaGaps::Stretch::Longest(qint64 atMs) const
{
    return sinceMs < 0 ? 0 : qMax(longestMs, atMs - sinceMs);
}

MediaGaps::MediaGaps()
{
    // The counts of the parts made from now on.
    MediaProbes::Install();
    VideoProbes::Install();
    // The thread starts last, after the probes are installed and every member is built.
    m_thread = std::thread([this] { Run(); });
}

MediaGaps::~MediaGaps()
{
    // Run sees m_stop within one 5 ms sleep; the join must finish before m_watched is destroyed.
    m_stop = true;
    m_thread.join();
}

void MediaGaps::Watch(unsigned uid)
{
    Watched watched;
    watched.firstFrames = VideoProbes::RenderedFrames(uid);
    std::lock_guard<std::mutex> lock(m_lock);
    // insert replaces an earlier entry, so watching again starts with fresh stretches and a new
    // frame baseline.
    m_watched.insert(uid, watched);
}

QJsonObject MediaGaps::Take(unsigned uid)
{
    const qint64 now = NowMs();
    const int frames = VideoProbes::RenderedFrames(uid);
    std::lock_guard<std::mutex> lock(m_lock);
    // For a uid never watched, operator[] adds an entry with a zero baseline, and Run polls it
    // from its next pass.
    Watched& watched = m_watched[uid];
    const QJsonObject gaps { { "event", "gaps" }, { "uid", qint64(uid) }, { "heardMs", watched.heard.Longest(now) },
        { "frozenMs", watched.shown.Longest(now) }, { "frames", frames - watched.firstFrames },
        { "heardLong", watched.heard.longCount } };
    // Afresh, from what is there now.
    for (Stretch* stretch : { &watched.heard, &watched.shown }) {
        stretch->longestMs = 0;
        stretch->longCount = 0;
        // A stretch already started is reopened at now so the next Longest counts from this Take;
        // one not yet started stays at -1.
        if (stretch->sinceMs >= 0)
            stretch->sinceMs = now;
    }
    watched.firstFrames = frames;
    return gaps;
}

void MediaGaps::Run()
{
    while (!m_stop) {
        // The sleep happens outside the lock so that Watch and Take are not held up during the
        // wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> lock(m_lock);
        const qint64 now = NowMs();
        for (auto watched = m_watched.begin(); watched != m_watched.end(); ++watched) {
            watched->heard.Look(MediaProbes::HeardBuffers(watched.key()), now);
            watched->shown.Look(VideoProbes::RenderedFrames(watched.key()), now);
        }
    }
}
