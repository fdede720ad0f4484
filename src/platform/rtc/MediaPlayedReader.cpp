// What the speaker played over the last two seconds, by the clock's time,
// for the demo's echo path; kept while a reader lives.
#include "MediaInner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace rtcmedia {

namespace {

// What the speaker played is kept this long.
constexpr gint64 kPlayedSlots = kSampleRate * 2;

// What the speaker played, by slots of the clock's time at the sample
// rate, while anybody reads it.
struct Playback {
    std::mutex mutex;
    std::atomic<int> readers { 0 };
    std::vector<qint16> played = std::vector<qint16>(size_t(kPlayedSlots), 0);
    gint64 newest = -1; // the slot of the newest sample played
};

Playback& ThePlayback()
{
    static Playback playback;
    return playback;
}

} // namespace

PlayedReader::PlayedReader()
{
    ++ThePlayback().readers;
}

PlayedReader::~PlayedReader()
{
    --ThePlayback().readers;
}

void PlayedReader::Read(GstClockTime from, double step, qint16* out, size_t count) const
{
    Playback& playback = ThePlayback();
    const double first = double(gst_util_uint64_scale(from, kSampleRate, GST_SECOND));
    std::lock_guard<std::mutex> lock(playback.mutex);
    for (size_t i = 0; i < count; ++i) {
        const double at = first + double(i) * step;
        const auto slot = gint64(at);
        if (slot + 1 > playback.newest || slot <= playback.newest - kPlayedSlots) {
            out[i] = 0;
            continue;
        }
        const double a = playback.played[size_t(slot % kPlayedSlots)];
        const double b = playback.played[size_t((slot + 1) % kPlayedSlots)];
        out[i] = qint16(std::lround(a + (b - a) * (at - double(slot))));
    }
}

void SpeakerPlayed(GstBuffer* buffer, int channels, GstClockTime at)
{
    Playback& playback = ThePlayback();
    std::vector<qint16> mono;
    if (playback.readers == 0 || !GST_CLOCK_TIME_IS_VALID(at) || !MixDown(buffer, channels, mono))
        return;
    const auto first = gint64(gst_util_uint64_scale_round(at, kSampleRate, GST_SECOND));
    std::lock_guard<std::mutex> lock(playback.mutex);
    // Nothing was played between the newest and these: silence.
    for (gint64 slot = std::max(playback.newest + 1, first - kPlayedSlots); slot < first; ++slot)
        playback.played[size_t(slot % kPlayedSlots)] = 0;
    for (size_t i = 0; i < mono.size(); ++i)
        playback.played[size_t((first + gint64(i)) % kPlayedSlots)] = mono[i];
    playback.newest = std::max(playback.newest, first + gint64(mono.size()) - 1);
}

} // namespace rtcmedia
