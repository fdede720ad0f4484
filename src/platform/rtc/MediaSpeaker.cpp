// The class's sound through one output: every output of the process plays
// into one live mix, and the mix into the playback device, the echo
// canceller's probe right before it.
#include "MediaInner.h"

#include "EngineCore.h"

#include <gst/app/gstappsrc.h>
#include <gst/base/gstaggregator.h>

#include <QDebug>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace rtcmedia {

namespace {

constexpr GstClockTime kMargin = kSpeakerMarginMs * GST_MSECOND;
// How far an input keeping its pace may run ahead of the margin, by the
// unevenness of its own pipeline's pace, before what is beyond is dropped.
constexpr GstClockTime kPaceTolerance = 30 * GST_MSECOND;
constexpr GstClockTime kBlock = 10 * GST_MSECOND;
// How late an input may come and still play in its place: the mix waits
// the margin for it, less a block for its own work. A stall of its
// pipeline shorter than that (a busy machine's) leaves no hole; setting it
// back onto the margin would.
constexpr GstClockTime kMostLate = kMargin - kBlock;
// The most an input holds for the mix, over any device's latency.
constexpr GstClockTime kMostWaiting = GST_SECOND;
constexpr int kChannels = 2;

// Tells the engine's event handler whether the playback device plays.
void Tell(const QString& id, bool plays)
{
    auto engine = rtcengine::EngineCore::Live();
    if (!engine)
        return;
    const QByteArray device = id.toUtf8();
    engine->Post([device, plays](rtc::IRtcEngineEventHandler* handler) {
        handler->onAudioDeviceStateChanged(device.constData(), rtc::AUDIO_PLAYOUT_DEVICE,
            plays ? rtc::MEDIA_DEVICE_STATE_ACTIVE : rtc::MEDIA_DEVICE_STATE_DISABLED);
    });
}

// A sink that plays in time, to nobody, as a device with the generated
// speaker's latency: the mix goes on without a device.
GstElement* NoDevice()
{
    GstElement* sink = Make("fakesink");
    if (sink)
        g_object_set(
            sink, "sync", TRUE, "enable-last-sample", FALSE, "render-delay", GeneratedSpeakerLatency(), nullptr);
    return sink;
}

} // namespace

class Speaker : public std::enable_shared_from_this<Speaker>
{
public:
    ~Speaker();
    // Builds and starts the mix on the chosen device; false when it cannot
    // run at all.
    bool Start();

    // An input of the mix, linked and playing (one an input gave back, or
    // a new one); null when it cannot be made. Close gives it back.
    GstElement* Open();
    void Close(GstElement* source);
    // The mix's running time now.
    GstClockTime Now() const;
    // Whether the device plays at its latency by running time now.
    bool Started(GstClockTime now) const
    {
        const GstClockTime startsAt = m_startsAt;
        return GST_CLOCK_TIME_IS_VALID(startsAt) && now >= startsAt;
    }
    // Bumped by every restart, which starts the mix's time afresh.
    unsigned Epoch() const { return m_epoch; }

    void UseDevice(const QString& id);
    QByteArray TakeProbe();
    void GiveProbe();

private:
    // The device's sink, or one that plays to nobody (told) when the
    // device does not open.
    Ref<GstElement> DeviceSink(const QString& id);
    // Stops the mix, puts a sink for id in, and starts it again.
    void Restart(const QString& id);
    void Told(const QString& id, bool plays);
    void CloseLocked(GstElement* source);
    // The mix's own silence, a live source: the mix keeps the pace of the
    // clock (never running ahead of it), and its latency is the pipeline's
    // as any live source's is, so that the device plays in time.
    void AddQuiet();
    // The echo canceller's far end: the mix right before the device, held
    // back until the device plays it.
    void AddEchoProbe(GstElement* tee);
    // Learns from the pipeline's latency how long after its running time
    // the mix is heard.
    static GstPadProbeReturn OnLatency(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstBusSyncReply OnMessage(GstBus* bus, GstMessage* message, gpointer data);
    // Has the pipeline's latency found and handed out again, off the
    // streaming threads.
    static void Recalculate(GstElement* pipeline);
    static GstPadProbeReturn OnPlaying(GstPad* pad, GstPadProbeInfo* info, gpointer data);

    GstElement* m_pipeline = nullptr;
    GstElement* m_mixer = nullptr; // owned by the pipeline, and so are these
    GstElement* m_before = nullptr; // the element the device's sink follows
    GstElement* m_sink = nullptr;
    GstElement* m_probeQueue = nullptr; // holds the canceller's far end back; null without a probe
    GstElement* m_probeSink = nullptr;
    GstPad* m_played = nullptr; // where the mix goes to the device and the probe
    std::atomic<GstClockTime> m_heardAfter { kMargin + kBlock };
    // The running time from which the device plays at its latency; none
    // before it is known (the mix's own silence negotiated).
    std::atomic<GstClockTime> m_startsAt { GST_CLOCK_TIME_NONE };
    QByteArray m_probeName; // empty without an echo probe
    std::atomic<unsigned> m_epoch { 1 };
    std::mutex m_mutex; // guards what follows, and restarts
    QString m_device;
    bool m_failed = false; // the device did not open, and was told so
    bool m_probeTaken = false;
    std::vector<GstElement*> m_free; // inputs given back, each with a reference
};

namespace {

std::mutex s_speakerLock;
std::weak_ptr<Speaker> s_speaker;
std::atomic<int> s_speakers { 0 };

} // namespace

std::shared_ptr<Speaker> HoldSpeaker()
{
    Init();
    std::unique_lock<std::mutex> lock(s_speakerLock);
    if (std::shared_ptr<Speaker> held = s_speaker.lock())
        return held;
    // The last holder of the one before closes its device under the same
    // lock: a device that admits one opener is free again for the next.
    std::shared_ptr<Speaker> speaker(new Speaker, [](Speaker* gone) {
        std::lock_guard<std::mutex> closing(s_speakerLock);
        delete gone;
    });
    if (speaker->Start()) {
        s_speaker = speaker;
        return speaker;
    }
    lock.unlock();
    return nullptr;
}

Speaker::~Speaker()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    for (GstElement* source : m_free)
        gst_object_unref(source);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
}

bool Speaker::Start()
{
    m_pipeline = gst_pipeline_new("speaker");
    // The system's clock, as every other pipeline of the engine: the
    // device's sink follows it, and inputs are timed by it.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
    gst_object_unref(clock);
    // Live on its own, whether anybody plays into it or not (set as it is
    // made).
    m_mixer = gst_element_factory_make_full("audiomixer", "force-live", TRUE, nullptr);
    if (!m_mixer)
        qWarning() << "RTC media: the GStreamer element audiomixer is missing";
    GstElement* caps = Make("capsfilter");
    GstElement* tee = Make("tee");
    GstElement* convert = Make("audioconvert");
    m_before = Make("audioresample");
    if (!m_mixer || !caps || !tee || !convert || !m_before) {
        qWarning() << "RTC media: no speaker; nothing of the class is played";
        for (GstElement* element : { m_mixer, caps, tee, convert, m_before })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return false;
    }
    // The mix starts at its own silence's first buffer, which is timed by
    // the clock as the inputs are; it mixes as its silence comes, and waits
    // for nothing longer than a block: the inputs come the margin early.
    g_object_set(m_mixer, "latency", kMargin, "output-buffer-duration", kBlock, "alignment-threshold",
        guint64(GST_MSECOND), "discont-wait", guint64(0), "start-time-selection", 1 /* first */, nullptr);
    SetCaps(caps, PcmCaps(kChannels));
    gst_bin_add_many(GST_BIN(m_pipeline), m_mixer, caps, tee, convert, m_before, nullptr);
    gst_element_link_many(m_mixer, caps, tee, convert, m_before, nullptr);
    AddQuiet();
    GstPad* toDevice = gst_element_get_static_pad(m_before, "src");
    gst_pad_add_probe(toDevice, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, OnLatency, this, nullptr);
    gst_object_unref(toDevice);
    m_played = gst_element_get_static_pad(tee, "sink");
    gst_object_unref(m_played); // the tee keeps it
    gst_pad_add_probe(m_played, GST_PAD_PROBE_TYPE_BUFFER, OnPlaying, this, nullptr);
    AddEchoProbe(tee);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    gst_bus_set_sync_handler(bus, OnMessage, this, nullptr);
    gst_object_unref(bus);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_device = ChosenDevice(DeviceKind::Playback);
    const Ref<GstElement> sink = DeviceSink(m_device);
    m_sink = sink.get();
    gst_bin_add(GST_BIN(m_pipeline), m_sink);
    gst_element_link(m_before, m_sink);
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The device passed its trial but does not open now (taken meanwhile).
        Told(m_device, false);
        Restart(QString());
    }
    return true;
}

void Speaker::AddQuiet()
{
    GstElement* quiet = Make("audiotestsrc");
    if (!quiet)
        return;
    g_object_set(quiet, "is-live", TRUE, "wave", 4 /* silence */, "samplesperbuffer", int(kSampleRate / 100), nullptr);
    gst_bin_add(GST_BIN(m_pipeline), quiet);
    GstPad* out = gst_element_get_static_pad(quiet, "src");
    // It tells no latency before it knows its format, which the pipeline
    // asks for as it starts: asked again at its first buffer.
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer pipeline) {
            Recalculate(static_cast<GstElement*>(pipeline));
            return GST_PAD_PROBE_REMOVE;
        },
        m_pipeline, nullptr);
    GstPad* in = gst_element_request_pad_simple(m_mixer, "sink_%u");
    if (gst_pad_link(out, in) != GST_PAD_LINK_OK)
        qWarning() << "RTC media: the speaker's own silence does not reach the mix";
    gst_object_unref(in);
    gst_object_unref(out);
}

void Speaker::AddEchoProbe(GstElement* tee)
{
    const QByteArray name = "plovix-echo-probe-" + QByteArray::number(s_speakers++);
    GstElement* queue = Make("queue");
    GstElement* probe = Make("webrtcechoprobe", name.constData());
    GstElement* sink = Make("fakesink");
    if (!queue || !probe || !sink) {
        for (GstElement* element : { queue, probe, sink })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return;
    }
    g_object_set(queue, "max-size-time", GST_SECOND, "max-size-buffers", 0u, "max-size-bytes", 0u, "leaky",
        2 /* the oldest */, nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), queue, probe, sink, nullptr);
    gst_element_link_many(tee, queue, probe, sink, nullptr);
    m_probeQueue = queue;
    m_probeSink = sink;
    m_probeName = name;
}

GstPadProbeReturn Speaker::OnLatency(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_LATENCY)
        return GST_PAD_PROBE_OK;
    auto* speaker = static_cast<Speaker*>(data);
    // The pipeline's latency, the device's own (its buffer) included: the
    // mix is heard that long after its running time.
    GstClockTime heard = 0;
    gst_event_parse_latency(event, &heard);
    const GstClockTime mixed = gst_aggregator_get_latency(GST_AGGREGATOR(speaker->m_mixer));
    const GstClockTime before = GST_CLOCK_TIME_IS_VALID(mixed) ? std::min(mixed, heard) : heard;
    speaker->m_heardAfter = heard;
    // The device holds the mix back by its latency once it knows it: the
    // inputs start when it plays again.
    if (heard > before && !GST_CLOCK_TIME_IS_VALID(speaker->m_startsAt)) {
        const GstClockTime now = speaker->Now();
        if (GST_CLOCK_TIME_IS_VALID(now))
            speaker->m_startsAt = now + heard;
    }
    // The canceller gets the mix as it is heard: the device takes it a
    // block before it plays it, and plays it after its own latency.
    if (speaker->m_probeQueue) {
        const GstClockTime device = heard - before;
        g_object_set(speaker->m_probeQueue, "min-threshold-time", device > kBlock ? device - kBlock : 0, nullptr);
        // The probe hands the processor nothing before it knows a latency,
        // which a sink that does not keep the clock is never told.
        gst_element_send_event(speaker->m_probeSink, gst_event_new_latency(heard));
    }
    return GST_PAD_PROBE_OK;
}

Ref<GstElement> Speaker::DeviceSink(const QString& id)
{
    bool failed = false;
    Ref<GstElement> sink = MakeDeviceElement(DeviceKind::Playback, id, &failed);
    // A device of the machine's that is not to be found does not play
    // either; a generated one plays to nobody on purpose.
    if (!sink && !id.isEmpty() && !rtcengine::IsGenerated(DeviceKind::Playback, id))
        failed = true;
    if (!sink)
        sink = Sink(NoDevice());
    g_object_set(sink.get(), "async", FALSE, nullptr);
    Told(id, !failed);
    return sink;
}

void Speaker::Told(const QString& id, bool plays)
{
    if (plays == !m_failed)
        return;
    m_failed = !plays;
    if (m_failed)
        qWarning() << "RTC media: the speaker" << id << "does not play; the class goes on without it";
    Tell(id, plays);
}

void Speaker::Restart(const QString& id)
{
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    ++m_epoch;
    m_startsAt = GST_CLOCK_TIME_NONE;
    gst_element_set_state(m_sink, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline), m_sink);
    m_device = id;
    const Ref<GstElement> sink = id.isEmpty() ? Sink(NoDevice()) : DeviceSink(id);
    m_sink = sink.get();
    gst_bin_add(GST_BIN(m_pipeline), m_sink);
    gst_element_link(m_before, m_sink);
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE || id.isEmpty())
        return;
    Told(id, false);
    Restart(QString());
}

void Speaker::UseDevice(const QString& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (id == m_device && !m_failed)
        return;
    Restart(id);
}

void Speaker::Recalculate(GstElement* pipeline)
{
    gst_element_call_async(
        pipeline, [](GstElement* bin, gpointer) { gst_bin_recalculate_latency(GST_BIN(bin)); }, nullptr, nullptr);
}

GstBusSyncReply Speaker::OnMessage(GstBus*, GstMessage* message, gpointer data)
{
    OwnStreamingThread(message);
    auto* speaker = static_cast<Speaker*>(data);
    // An element's latency changed (the device's): the device plays, and
    // the probe takes, the mix at the new one.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY)
        Recalculate(speaker->m_pipeline);
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return GST_BUS_PASS;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    qWarning() << "RTC media: the speaker fails:" << GST_OBJECT_NAME(message->src) << (error ? error->message : "");
    g_clear_error(&error);
    // A device that stops playing stops the mix: it is started again on a
    // sink of nobody's, off the streaming thread that tells it (unless that
    // device was replaced meanwhile).
    struct Failed {
        std::weak_ptr<Speaker> speaker;
        GstObject* source;
        ~Failed() { gst_object_unref(source); }
    };
    auto* failed = new Failed { speaker->weak_from_this(), GST_OBJECT(gst_object_ref(message->src)) };
    gst_element_call_async(
        speaker->m_pipeline,
        [](GstElement*, gpointer data) {
            auto* failed = static_cast<Failed*>(data);
            std::shared_ptr<Speaker> alive = failed->speaker.lock();
            if (!alive)
                return;
            std::lock_guard<std::mutex> lock(alive->m_mutex);
            if (!gst_object_has_as_ancestor(failed->source, GST_OBJECT(alive->m_sink)))
                return;
            alive->Told(alive->m_device, false);
            alive->Restart(QString());
        },
        failed, [](gpointer data) { delete static_cast<Failed*>(data); });
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// What is played goes on to its readers by the clock's time it is heard at.
GstPadProbeReturn Speaker::OnPlaying(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* speaker = static_cast<Speaker*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(pts))
        SpeakerPlayed(buffer, kChannels, pts + gst_element_get_base_time(speaker->m_pipeline) + speaker->m_heardAfter);
    return GST_PAD_PROBE_OK;
}

GstElement* Speaker::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            GstElement* source = m_free.back();
            m_free.pop_back();
            return source;
        }
    }
    GstElement* source = Make("appsrc");
    if (!source)
        return nullptr;
    GstCaps* caps = PcmCaps(kChannels);
    // The mix is taken as the device has room for it, up to the device's
    // latency after its running time: the input holds that much, and drops
    // the oldest beyond it (the mix stalled).
    g_object_set(source, "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", caps, "block", FALSE, "max-bytes",
        guint64(0), "max-time", guint64(kMostWaiting), "leaky-type", 2 /* the oldest */, "min-latency", gint64(0),
        "max-latency", gint64(kMostWaiting), nullptr);
    gst_caps_unref(caps);
    std::lock_guard<std::mutex> lock(m_mutex);
    gst_bin_add(GST_BIN(m_pipeline), source);
    GstPad* out = gst_element_get_static_pad(source, "src");
    GstPad* in = gst_element_request_pad_simple(m_mixer, "sink_%u");
    const bool linked = in && gst_pad_link(out, in) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    if (in)
        gst_object_unref(in);
    if (!linked || !gst_element_sync_state_with_parent(source)) {
        qWarning() << "RTC media: an output does not reach the speaker";
        gst_object_ref(source);
        CloseLocked(source);
        return nullptr;
    }
    return GST_ELEMENT(gst_object_ref(source));
}

void Speaker::Close(GstElement* source)
{
    // Kept for the next input: an input of the mix taken away while it
    // mixes would hold it up for the others.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(source);
}

void Speaker::CloseLocked(GstElement* source)
{
    gst_element_set_state(source, GST_STATE_NULL);
    GstPad* out = gst_element_get_static_pad(source, "src");
    if (GstPad* in = gst_pad_get_peer(out)) {
        gst_pad_unlink(out, in);
        gst_element_release_request_pad(m_mixer, in);
        gst_object_unref(in);
    }
    gst_object_unref(out);
    gst_bin_remove(GST_BIN(m_pipeline), source);
    gst_object_unref(source);
}

GstClockTime Speaker::Now() const
{
    GstClock* clock = gst_element_get_clock(m_pipeline);
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(m_pipeline);
    return now >= base ? now - base : GST_CLOCK_TIME_NONE;
}

QByteArray Speaker::TakeProbe()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_probeName.isEmpty() || m_probeTaken)
        return QByteArray();
    m_probeTaken = true;
    return m_probeName;
}

void Speaker::GiveProbe()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_probeTaken = false;
}

EchoProbe TakeEchoProbe()
{
    EchoProbe probe;
    probe.speaker = HoldSpeaker();
    if (probe.speaker)
        probe.name = probe.speaker->TakeProbe();
    return probe;
}

void GiveEchoProbe(const EchoProbe& probe)
{
    if (probe.speaker && !probe.name.isEmpty())
        probe.speaker->GiveProbe();
}

void UseSpeakerDevice(const QString& id)
{
    std::shared_ptr<Speaker> speaker;
    {
        std::lock_guard<std::mutex> lock(s_speakerLock);
        speaker = s_speaker.lock();
    }
    if (speaker)
        speaker->UseDevice(id);
}

SpeakerInput::SpeakerInput()
    : m_speaker(HoldSpeaker())
{ }

SpeakerInput::~SpeakerInput()
{
    if (m_source)
        m_speaker->Close(m_source);
}

void SpeakerInput::Play(GstBuffer* buffer)
{
    if (m_speaker && !m_source)
        m_source = m_speaker->Open();
    const GstClockTime arrived = m_source ? m_speaker->Now() : GST_CLOCK_TIME_NONE;
    if (!GST_CLOCK_TIME_IS_VALID(arrived) || !m_speaker->Started(arrived)) {
        gst_buffer_unref(buffer);
        return;
    }
    if (m_epoch != m_speaker->Epoch()) {
        m_epoch = m_speaker->Epoch();
        m_next = GST_CLOCK_TIME_NONE;
    }
    // Each input plays the margin behind its arrival, one buffer after the
    // other while it keeps its pace; what comes late by less than the mix
    // waits for is still mixed in its place. One that ran dry (or starts)
    // is set onto the margin; of one that comes in a burst what is beyond
    // the margin is dropped.
    const GstClockTime now = arrived + kMargin;
    const GstClockTime duration
        = gst_util_uint64_scale(gst_buffer_get_size(buffer) / (kChannels * sizeof(gint16)), GST_SECOND, kSampleRate);
    buffer = gst_buffer_make_writable(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(m_next) || m_next + kMostLate < now) {
        m_next = now;
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    } else if (m_next > now + kPaceTolerance) {
        gst_buffer_unref(buffer);
        return;
    }
    GST_BUFFER_PTS(buffer) = m_next;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = duration;
    m_next += duration;
    // Refused while the mix restarts.
    gst_app_src_push_buffer(GST_APP_SRC(m_source), buffer);
}

} // namespace rtcmedia
