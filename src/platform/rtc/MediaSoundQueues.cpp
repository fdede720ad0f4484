// Sound of several sources mixed on demand, each queued at its own pace
// (the class recording's mix), and the mixing down of a buffer to mono.
#include "MediaInner.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace rtcmedia {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kForgetAfter = std::chrono::seconds(10);
constexpr size_t kMostOwed = kSampleRate / 4;

} // namespace

struct SoundQueues::Queue {
    std::vector<qint16> samples;
    bool priming = true;
    // Samples that came too late and went by as silence: dropped when
    // more than the margin waits, so that a late buffer followed by the
    // next does not shift the source for good. A source that is simply
    // later from then on keeps them owed and plays on.
    size_t owed = 0;
    Clock::time_point lastHeard;
};

SoundQueues::SoundQueues(size_t prime, size_t most, size_t keep)
    : m_prime(prime)
    , m_most(most)
    , m_keep(keep)
    , m_queues(std::make_unique<std::map<qint64, Queue>>())
{ }

SoundQueues::~SoundQueues() = default;

bool MixDown(GstBuffer* buffer, int channels, std::vector<qint16>& mono)
{
    if (channels < 1 || channels > 8)
        return false;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const auto* samples = reinterpret_cast<const gint16*>(map.data);
    const size_t frames = map.size / sizeof(gint16) / size_t(channels);
    mono.resize(frames);
    for (size_t frame = 0; frame < frames; ++frame) {
        int sum = 0;
        for (int channel = 0; channel < channels; ++channel)
            sum += samples[frame * size_t(channels) + size_t(channel)];
        mono[frame] = qint16(sum / channels);
    }
    gst_buffer_unmap(buffer, &map);
    return true;
}

bool SoundQueues::Add(qint64 source, GstBuffer* buffer, int channels)
{
    std::vector<qint16> mono;
    if (!MixDown(buffer, channels, mono))
        return false;
    Add(source, mono.data(), mono.size());
    return true;
}

void SoundQueues::Add(qint64 source, const qint16* mono, size_t count)
{
    Queue& queue = (*m_queues)[source];
    queue.lastHeard = Clock::now();
    queue.samples.insert(queue.samples.end(), mono, mono + count);
    Settle(queue);
}

void SoundQueues::AddQuiet(qint64 source, size_t count)
{
    const auto found = m_queues->find(source);
    if (found == m_queues->end())
        return;
    Queue& queue = found->second;
    if (queue.priming && !queue.owed && queue.samples.empty())
        return;
    queue.lastHeard = Clock::now();
    // Silence owed goes by without being missed.
    const size_t forgiven = std::min(queue.owed, count);
    queue.owed -= forgiven;
    queue.samples.insert(queue.samples.end(), std::min(count - forgiven, m_most), qint16(0));
    Settle(queue);
}

void SoundQueues::Settle(Queue& queue) const
{
    if (queue.owed && queue.samples.size() > m_prime) {
        const size_t dropped = std::min(queue.owed, queue.samples.size() - m_prime);
        queue.owed -= dropped;
        queue.samples.erase(queue.samples.begin(), queue.samples.begin() + std::ptrdiff_t(dropped));
    }
    if (queue.samples.size() > m_most)
        queue.samples.erase(queue.samples.begin(), queue.samples.end() - std::ptrdiff_t(m_keep));
}

void SoundQueues::MixInto(int* sum, size_t count)
{
    const Clock::time_point now = Clock::now();
    for (auto it = m_queues->begin(); it != m_queues->end();) {
        Queue& queue = it->second;
        if (queue.priming && queue.samples.size() >= m_prime)
            queue.priming = false;
        if (!queue.priming) {
            const size_t taken = std::min(count, queue.samples.size());
            for (size_t i = 0; i < taken; ++i)
                sum[i] += queue.samples[i];
            queue.samples.erase(queue.samples.begin(), queue.samples.begin() + std::ptrdiff_t(taken));
            queue.owed += count - taken;
            // Ran dry: it waits for its margin again, owing what went by.
            if (taken < count)
                queue.priming = true;
        } else if (queue.owed) {
            queue.owed += count;
        }
        // Gone quiet rather than late: it starts afresh when it is back.
        if (queue.owed > kMostOwed) {
            queue.priming = true;
            queue.owed = 0;
        }
        if (queue.samples.empty() && now - queue.lastHeard > kForgetAfter)
            it = m_queues->erase(it);
        else
            ++it;
    }
}

void SoundQueues::Clear()
{
    m_queues->clear();
}

} // namespace rtcmedia
