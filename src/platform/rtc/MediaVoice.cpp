// The lesson's voice: the microphone goes through WebRTC's audio
// processing (webrtcdsp: echo canceller, noise suppression, high-pass
// filter, automatic gain) before anything of the class hears it.
//
// The echo canceller's far end is the speaker's echo probe, which sees the
// class's mix right before the device (MediaSpeaker.cpp). The two go
// through pipelines of their own, so the canceller finds the delay itself
// (delay-agnostic). What the speaker plays is also read here, for the
// demo's echo path, and metered per output for the tests.
#include "MediaInner.h"

#include <QDebug>
#include <QVector>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace rtcmedia {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kForgetAfter = std::chrono::seconds(10);
constexpr int kFrame = kSampleRate / 100; // 10 ms, the processor's frame
constexpr size_t kMostOwed = kSampleRate / 4;
// What the speaker played is kept this long.
constexpr gint64 kPlayedSlots = kSampleRate * 2;

// Per output, the mean square of each 10 ms played, while metering.
struct Meter {
    double sum = 0;
    int count = 0;
    QVector<float> frames;
};

struct Playback {
    std::mutex mutex;
    std::atomic<bool> metering { false };
    std::map<qint64, Meter> meters;
    // What the speaker played, by slots of the clock's time at the sample
    // rate, while anybody reads it.
    std::atomic<int> readers { 0 };
    std::vector<qint16> played = std::vector<qint16>(size_t(kPlayedSlots), 0);
    gint64 newest = -1; // the slot of the newest sample played
};

Playback& ThePlayback()
{
    static Playback playback;
    return playback;
}

void AddToMeter(qint64 source, const std::vector<qint16>& mono)
{
    Playback& playback = ThePlayback();
    std::lock_guard<std::mutex> lock(playback.mutex);
    auto& meter = playback.meters[source];
    for (qint16 sample : mono) {
        const double value = sample / 32768.0;
        meter.sum += value * value;
        if (++meter.count == kFrame) {
            meter.frames.append(float(meter.sum / kFrame));
            meter.sum = 0;
            meter.count = 0;
        }
    }
}

} // namespace

bool ProcessingWanted()
{
    return qgetenv("PLOVIX_VOICE_PROCESSING") != "0";
}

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
    , m_queues(new std::map<qint64, Queue>)
{ }

SoundQueues::~SoundQueues()
{
    delete m_queues;
}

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

void Played(qint64 source, GstBuffer* buffer, int channels)
{
    std::vector<qint16> mono;
    if (ThePlayback().metering.load(std::memory_order_relaxed) && MixDown(buffer, channels, mono))
        AddToMeter(source, mono);
}

void PlayedQuiet(qint64 source, size_t samples)
{
    Playback& playback = ThePlayback();
    std::lock_guard<std::mutex> lock(playback.mutex);
    if (playback.metering) {
        const size_t frames = std::min<size_t>(samples, kSampleRate * 10) / kFrame;
        playback.meters[source].frames.append(QVector<float>(int(frames), 0.0f));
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

GstElement* MakeVoiceProcessor()
{
    if (!ProcessingWanted())
        return nullptr;
    GstElement* dsp = Make("webrtcdsp");
    if (!dsp) {
        qWarning() << "RTC media: no voice processing, the microphone is sent as captured";
        return nullptr;
    }
    // The processor looks its probe up by name as it starts: the speaker
    // that holds it lives as long as the processor.
    auto* probe = new EchoProbe(TakeEchoProbe());
    if (probe->name.isEmpty())
        qWarning() << "RTC media: no echo probe for the voice processing; the echo is not cancelled";
    else
        g_object_set(dsp, "probe", probe->name.constData(), nullptr);
    g_object_set_data_full(G_OBJECT(dsp), "plovix-echo-probe", probe, [](gpointer data) {
        auto* probe = static_cast<EchoProbe*>(data);
        GiveEchoProbe(*probe);
        delete probe;
    });
    g_object_set(dsp, "echo-cancel", gboolean(!probe->name.isEmpty()), "delay-agnostic", TRUE, "extended-filter", TRUE,
        "echo-suppression-level", 2 /* high */, "noise-suppression", TRUE, "noise-suppression-level", 3 /* very high */,
        "high-pass-filter", TRUE, "gain-control", TRUE, "compression-gain-db", 5, nullptr);
    return dsp;
}

bool VoiceProcessingEnabled()
{
    return ProcessingWanted();
}

void MeterPlayed(bool on)
{
    Playback& playback = ThePlayback();
    std::lock_guard<std::mutex> lock(playback.mutex);
    playback.metering = on;
    playback.meters.clear();
}

QMap<qint64, QVector<float>> TakePlayedPowers()
{
    QMap<qint64, QVector<float>> powers;
    Playback& playback = ThePlayback();
    std::lock_guard<std::mutex> lock(playback.mutex);
    for (auto& [source, meter] : playback.meters) {
        powers.insert(source, meter.frames);
        meter.frames.clear();
    }
    return powers;
}

} // namespace rtcmedia
