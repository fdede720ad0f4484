// The accompaniment: one pipeline decodes the file and plays it locally;
// unless it is heard only here, it also hands its sound to every
// microphone source, which mixes it into what it sends. The microphone's
// pace rules the mix: each of its buffers takes as much of the waiting
// accompaniment as it is long.
#include "MediaInner.h"

#include <gst/app/gstappsink.h>

#include <QDebug>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace rtcmedia {

namespace {

constexpr int kBytesPerMs = kSampleRate / 1000 * 2; // mono S16LE
// Mixing starts once this much waits, so that the two paces' jitter does
// not chop the sound; more than the most waiting is dropped (a stalled
// sender, or the two clocks drifting apart).
constexpr int kPrimeBytes = 40 * kBytesPerMs;
constexpr int kMostBytes = 300 * kBytesPerMs;
constexpr GstClockTime kSettleTime = 5 * GST_SECOND;

// What one microphone source has yet to mix of the accompaniment.
struct Feed {
    std::mutex mutex;
    QByteArray pending;
    bool primed = false;
};

QMutex s_feedsLock;
std::vector<std::weak_ptr<Feed>> s_feeds;
// Accompaniments that keep the microphones' own sound out.
std::atomic<int> s_replacing { 0 };

void Deliver(const char* data, int size)
{
    std::vector<std::shared_ptr<Feed>> feeds;
    {
        QMutexLocker lock(&s_feedsLock);
        for (const std::weak_ptr<Feed>& weak : s_feeds) {
            if (std::shared_ptr<Feed> feed = weak.lock())
                feeds.push_back(std::move(feed));
        }
    }
    for (const std::shared_ptr<Feed>& feed : feeds) {
        std::lock_guard<std::mutex> guard(feed->mutex);
        feed->pending.append(data, size);
        if (feed->pending.size() > kMostBytes)
            feed->pending.remove(0, feed->pending.size() - kMostBytes);
    }
}

QByteArray Take(Feed& feed, int bytes)
{
    std::lock_guard<std::mutex> guard(feed.mutex);
    if (!feed.primed && feed.pending.size() >= kPrimeBytes)
        feed.primed = true;
    if (!feed.primed)
        return QByteArray();
    const QByteArray taken = feed.pending.left(bytes);
    feed.pending.remove(0, taken.size());
    feed.primed = !feed.pending.isEmpty();
    return taken;
}

GstPadProbeReturn OnMicrophoneBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    Feed& feed = **static_cast<std::shared_ptr<Feed>*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const bool replace = s_replacing.load() > 0;
    const QByteArray mix = Take(feed, int(gst_buffer_get_size(buffer)) & ~1);

    if (mix.isEmpty() && !replace)
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    // A missing microphone's silence is marked as a gap, which converters
    // after it play as silence whatever it holds: with music it is none.
    if (!mix.isEmpty())
        GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_GAP);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    auto* samples = reinterpret_cast<gint16*>(map.data);
    if (replace)
        std::fill(samples, samples + map.size / 2, gint16(0));
    // The class mutes the microphone while nobody holds the talk key; the
    // accompaniment the user chose to play is still sent, so the class
    // hears the music between the teacher's words.
    const auto* added = reinterpret_cast<const gint16*>(mix.constData());
    for (int i = 0; i < mix.size() / 2; ++i)
        samples[i] = gint16(std::clamp(int(samples[i]) + int(added[i]), -32768, 32767));
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

GstFlowReturn OnPublished(GstAppSink* sink, gpointer)
{
    const Ref<GstSample> sample = Adopt(gst_app_sink_pull_sample(sink));
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        Deliver(reinterpret_cast<const char*>(map.data), int(map.size) & ~1);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_FLOW_OK;
}

} // namespace

void MixAccompaniment(GstPad* pad)
{
    auto feed = std::make_shared<Feed>();
    {
        QMutexLocker lock(&s_feedsLock);
        s_feeds.erase(std::remove_if(s_feeds.begin(), s_feeds.end(),
                          [](const std::weak_ptr<Feed>& weak) { return weak.expired(); }),
            s_feeds.end());
        s_feeds.push_back(feed);
    }
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnMicrophoneBuffer, new std::shared_ptr<Feed>(feed),
        [](gpointer data) { delete static_cast<std::shared_ptr<Feed>*>(data); });
}

struct Accompaniment::Inner {
    Ref<GstElement> pipeline;
    GstElement* volume = nullptr; // the mixing volume, the pipeline's
    GstElement* convert = nullptr; // where the decoded sound goes in, the pipeline's
    std::mutex mutex;
    int playsLeft = 1; // below 0: without end
    std::atomic<bool> failed { false }; // set by a streaming thread
    bool replacing = false;
    bool replaceOnPlay = false; // started paused: the microphones are kept until it plays
    bool ended = false;
    bool stopped = false;

    // Under mutex.
    void EndLocked()
    {
        ended = true;
        if (replacing)
            s_replacing.fetch_sub(1);
        replacing = false;
    }
};

namespace {

using Shared = std::shared_ptr<Accompaniment::Inner>;

// Links the first sound stream decoded to the converter's sink pad, which
// the handler holds.
void OnDecodedPad(GstElement*, GstPad* pad, gpointer data)
{
    GstPad* sink = static_cast<Ref<GstPad>*>(data)->get();
    Ref<GstCaps> caps = Adopt(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = Adopt(gst_pad_query_caps(pad, nullptr));
    const bool audio = caps && gst_caps_get_size(caps.get()) > 0
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "audio/");
    if (audio && !gst_pad_is_linked(sink))
        gst_pad_link(pad, sink);
}

// Runs off the streaming threads: another play from the start, or the end.
void OnFinished(GstElement* pipeline, gpointer data)
{
    Shared& inner = *static_cast<Shared*>(data);
    bool again = false;
    {
        std::lock_guard<std::mutex> guard(inner->mutex);
        if (inner->stopped || inner->ended)
            return;
        again = !inner->failed && inner->playsLeft != 1;
        if (again && inner->playsLeft > 1)
            --inner->playsLeft;
        if (!again)
            inner->EndLocked();
    }
    // The seek waits for the streaming threads: not under the lock.
    if (again && gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0))
        return;
    if (again) {
        qWarning() << "RTC media: the accompaniment does not start over";
        std::lock_guard<std::mutex> guard(inner->mutex);
        inner->EndLocked();
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
}

GstBusSyncReply OnMessage(GstBus*, GstMessage* received, gpointer data)
{
    const Shared& inner = *static_cast<Shared*>(data);
    // Dropped, the message is ours to free: it holds its source alive.
    const Ref<GstMessage> message = Adopt(received);
    OwnStreamingThread(received);
    switch (GST_MESSAGE_TYPE(received)) {
    case GST_MESSAGE_ERROR: {
        GError* parsed = nullptr;
        gst_message_parse_error(received, &parsed, nullptr);
        const Ref<GError> error = Adopt(parsed);
        qWarning() << "RTC media: the accompaniment stops:" << GST_OBJECT_NAME(received->src)
                   << (error ? error->message : "");
        inner->failed = true;
        [[fallthrough]];
    }
    case GST_MESSAGE_EOS:
        gst_element_call_async(inner->pipeline.get(), OnFinished, new Shared(inner),
            [](gpointer shared) { delete static_cast<Shared*>(shared); });
        break;
    default:
        break;
    }
    return GST_BUS_DROP;
}

// Adds the elements to the pipeline, each linked to the one before.
bool Chain(GstElement* pipeline, std::initializer_list<GstElement*> elements)
{
    GstElement* from = nullptr;
    for (GstElement* element : elements) {
        gst_bin_add(GST_BIN(pipeline), element);
        if (from && !gst_element_link(from, element))
            return false;
        from = element;
    }
    return true;
}

// A branch's queue: short, so that the mixing volume is soon heard.
Ref<GstElement> Queue()
{
    Ref<GstElement> queue = Make("queue");
    if (queue)
        g_object_set(queue.get(), "max-size-time", guint64(100 * GST_MSECOND), "max-size-buffers", 0u, "max-size-bytes",
            0u, nullptr);
    return queue;
}

Ref<GstElement> Filter(GstCaps* caps)
{
    Ref<GstElement> filter = Make("capsfilter");
    if (filter)
        SetCaps(filter.get(), caps);
    else
        gst_caps_unref(caps);
    return filter;
}

// filesrc ! decodebin ! audioconvert ! audioresample ! S16LE 48 kHz stereo
// ! volume ! tee, the tee feeding the local output and, unless loopback, the
// microphones in mono.
bool Build(Accompaniment::Inner& inner, const QString& path, bool loopback)
{
    GstElement* pipeline = inner.pipeline.get();
    const Ref<GstElement> source = Make("filesrc");
    const Ref<GstElement> decode = Make("decodebin");
    const Ref<GstElement> convert = Make("audioconvert");
    const Ref<GstElement> resample = Make("audioresample");
    const Ref<GstElement> format = Filter(PcmCaps(2));
    const Ref<GstElement> volume = Make("volume");
    const Ref<GstElement> tee = Make("tee");
    const Ref<GstElement> toOutput = Queue();
    const Ref<GstElement> output = MakeAccompanimentOutput();
    if (!source || !decode || !convert || !resample || !format || !volume || !tee || !toOutput || !output)
        return false;
    g_object_set(source.get(), "location", QFile::encodeName(path).constData(), nullptr);
    inner.convert = convert.get();
    inner.volume = volume.get();
    if (!Chain(pipeline, { source.get(), decode.get() })
        || !Chain(pipeline, { convert.get(), resample.get(), format.get(), volume.get(), tee.get() })
        || !Chain(pipeline, { toOutput.get(), output.get() }) || !gst_element_link(tee.get(), toOutput.get()))
        return false;
    g_signal_connect_data(
        decode.get(), "pad-added", G_CALLBACK(OnDecodedPad),
        new Ref<GstPad>(Adopt(gst_element_get_static_pad(convert.get(), "sink"))),
        [](gpointer pad, GClosure*) { delete static_cast<Ref<GstPad>*>(pad); }, GConnectFlags(0));
    if (loopback)
        return true;
    const Ref<GstElement> toMicrophones = Queue();
    const Ref<GstElement> mono = Make("audioconvert");
    const Ref<GstElement> monoFormat = Filter(PcmCaps(1));
    const Ref<GstElement> sink = Make("appsink");
    if (!toMicrophones || !mono || !monoFormat || !sink
        || !Chain(pipeline, { toMicrophones.get(), mono.get(), monoFormat.get(), sink.get() })
        || !gst_element_link(tee.get(), toMicrophones.get()))
        return false;
    // In time, as the local output plays it.
    g_object_set(sink.get(), "sync", TRUE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = OnPublished;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, nullptr, nullptr);
    return true;
}

bool Settle(GstElement* pipeline)
{
    return gst_element_get_state(pipeline, nullptr, nullptr, kSettleTime) != GST_STATE_CHANGE_FAILURE;
}

} // namespace

std::unique_ptr<Accompaniment> Accompaniment::Start(
    const QString& path, bool loopback, bool replace, int cycle, bool paused)
{
    Init();
    auto inner = std::make_shared<Inner>();
    inner->pipeline = Sink(gst_pipeline_new("accompaniment"));
    inner->playsLeft = cycle < 0 ? -1 : std::max(cycle, 1);
    std::unique_ptr<Accompaniment> accompaniment(new Accompaniment);
    accompaniment->m_inner = inner;
    if (!Build(*inner, path, loopback)) {
        qWarning() << "RTC media: the accompaniment's pipeline cannot be built";
        return nullptr;
    }
    // The handler holds the inner part until the accompaniment ends.
    const Ref<GstBus> bus = Adopt(gst_pipeline_get_bus(GST_PIPELINE(inner->pipeline.get())));
    gst_bus_set_sync_handler(
        bus.get(), OnMessage, new Shared(inner), [](gpointer data) { delete static_cast<Shared*>(data); });
    // Prerolled, the file proved to hold sound the output takes. A
    // prerolled buffer waits in the sinks: neither the output nor the
    // microphones get it before the pipeline plays.
    GstElement* pipeline = inner->pipeline.get();
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    const Ref<GstPad> decoded = Adopt(gst_element_get_static_pad(inner->convert, "sink"));
    const bool linked = Settle(pipeline) && gst_pad_is_linked(decoded.get());
    if (!linked || (!paused && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)) {
        qWarning() << "RTC media: the accompaniment does not play" << path;
        return nullptr;
    }
    if (replace) {
        std::lock_guard<std::mutex> guard(inner->mutex);
        if (paused) {
            inner->replaceOnPlay = true;
        } else if (!inner->ended) {
            inner->replacing = true;
            s_replacing.fetch_add(1);
        }
    }
    return accompaniment;
}

Accompaniment::~Accompaniment()
{
    {
        std::lock_guard<std::mutex> guard(m_inner->mutex);
        m_inner->stopped = true;
        m_inner->EndLocked();
    }
    gst_element_set_state(m_inner->pipeline.get(), GST_STATE_NULL);
    // The pipeline goes with the inner part, once nothing of its handlers
    // runs any more.
    const Ref<GstBus> bus = Adopt(gst_pipeline_get_bus(GST_PIPELINE(m_inner->pipeline.get())));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

bool Accompaniment::Pause(bool paused)
{
    if (Ended())
        return false;
    if (!paused) {
        std::lock_guard<std::mutex> guard(m_inner->mutex);
        if (m_inner->replaceOnPlay && !m_inner->ended) {
            m_inner->replaceOnPlay = false;
            m_inner->replacing = true;
            s_replacing.fetch_add(1);
        }
    }
    return gst_element_set_state(m_inner->pipeline.get(), paused ? GST_STATE_PAUSED : GST_STATE_PLAYING)
        != GST_STATE_CHANGE_FAILURE;
}

void Accompaniment::SetVolume(int volume)
{
    g_object_set(m_inner->volume, "volume", std::clamp(volume, 0, 100) / 100.0, nullptr);
}

bool Accompaniment::Seek(qint64 ms)
{
    if (Ended())
        return false;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    GstElement* pipeline = m_inner->pipeline.get();
    return gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, std::max<qint64>(ms, 0) * GST_MSECOND)
        && Settle(pipeline);
}

qint64 Accompaniment::Position() const
{
    gint64 position = 0;
    if (!gst_element_query_position(m_inner->pipeline.get(), GST_FORMAT_TIME, &position) || position < 0)
        return -1;
    return position / GST_MSECOND;
}

bool Accompaniment::Ended() const
{
    std::lock_guard<std::mutex> guard(m_inner->mutex);
    return m_inner->ended;
}

} // namespace rtcmedia
