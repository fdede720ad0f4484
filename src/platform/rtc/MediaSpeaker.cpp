// The class's sound through one output: every output of the process plays
// into one live mix, and the mix into the playback device, the echo
// canceller's probe right before it.
#include "MediaSpeaker.h"

#include "app/ProcessWide.h"

#include <gst/base/gstaggregator.h>

#include <QDebug>
#include <algorithm>

namespace rtcmedia {

namespace {

constexpr GstClockTime kMargin = kSpeakerMargin;
constexpr GstClockTime kBlock = kSpeakerBlock;
constexpr int kChannels = kSpeakerChannels;
// The most an input holds for the mix, over any device's latency.
constexpr GstClockTime kMostWaiting = GST_SECOND;

std::atomic<int> s_speakers { 0 };

// A sink that plays in time, to nobody, as a device with the generated
// speaker's latency: the mix goes on without a device.
Ref<GstElement> NoDevice()
{
    Ref<GstElement> sink = Make("fakesink");
    if (sink)
        g_object_set(
            sink.get(), "sync", TRUE, "enable-last-sample", FALSE, "render-delay", GeneratedSpeakerLatency(), nullptr);
    return sink;
}

} // namespace

std::shared_ptr<Speaker> HoldSpeaker()
{
    Init();
    return ProcessWide<Speaker>::Hold(&Speaker::Begin);
}

std::unique_ptr<Speaker> Speaker::Begin()
{
    std::unique_ptr<Speaker> speaker(new Speaker);
    if (!speaker->Start())
        return nullptr;
    return speaker;
}

Speaker::~Speaker()
{
    if (!m_pipeline)
        return;
    // Its streaming threads are joined: no probe, and no message of the
    // pipeline's, reaches this object any more.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    gst_pad_remove_probe(m_toDevice.get(), m_latencyProbe);
    gst_pad_remove_probe(m_played.get(), m_playedProbe);
    Ref<GstBus> bus = Adopt(gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get())));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

bool Speaker::Start()
{
    Ref<GstElement> pipeline = Sink(gst_pipeline_new("speaker"));
    // The system's clock, as every other pipeline of the engine: the
    // device's sink follows it, and inputs are timed by it.
    Ref<GstClock> clock = Adopt(gst_system_clock_obtain());
    gst_pipeline_use_clock(GST_PIPELINE(pipeline.get()), clock.get());
    // Live on its own, whether anybody plays into it or not (set as it is
    // made).
    Ref<GstElement> mixer = Sink(gst_element_factory_make_full("audiomixer", "force-live", TRUE, nullptr));
    if (!mixer)
        qWarning() << "RTC media: the GStreamer element audiomixer is missing";
    Ref<GstElement> caps = Make("capsfilter");
    Ref<GstElement> tee = Make("tee");
    Ref<GstElement> convert = Make("audioconvert");
    Ref<GstElement> before = Make("audioresample");
    if (!mixer || !caps || !tee || !convert || !before) {
        qWarning() << "RTC media: no speaker; nothing of the class is played";
        return false;
    }
    // The mix starts at its own silence's first buffer, which is timed by
    // the clock as the inputs are; it mixes as its silence comes, and waits
    // for nothing longer than a block: the inputs come the margin early.
    g_object_set(mixer.get(), "latency", kMargin, "output-buffer-duration", kBlock, "alignment-threshold",
        guint64(GST_MSECOND), "discont-wait", guint64(0), "start-time-selection", 1 /* first */, nullptr);
    SetCaps(caps.get(), PcmCaps(kChannels));
    m_pipeline = std::move(pipeline);
    m_mixer = mixer.get();
    m_before = before.get();
    GstBin* bin = GST_BIN(m_pipeline.get());
    for (const Ref<GstElement>* element : { &mixer, &caps, &tee, &convert, &before })
        gst_bin_add(bin, element->get());
    gst_element_link_many(m_mixer, caps.get(), tee.get(), convert.get(), m_before, nullptr);
    AddQuiet();
    m_toDevice = Adopt(gst_element_get_static_pad(m_before, "src"));
    m_latencyProbe = gst_pad_add_probe(m_toDevice.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, OnLatency, this, nullptr);
    m_played = Adopt(gst_element_get_static_pad(tee.get(), "sink"));
    m_playedProbe = gst_pad_add_probe(m_played.get(), GST_PAD_PROBE_TYPE_BUFFER, OnPlaying, this, nullptr);
    AddEchoProbe(tee.get());
    Ref<GstBus> bus = Adopt(gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get())));
    gst_bus_set_sync_handler(bus.get(), OnMessage, this, nullptr);
    WatchPart(Part::Speaker, 0, m_pipeline.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_device = ChosenDevice(DeviceKind::Playback);
    const Ref<GstElement> sink = DeviceSink(m_device);
    m_sink = sink.get();
    gst_bin_add(bin, m_sink);
    gst_element_link(m_before, m_sink);
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The device passed its trial but does not open now (taken meanwhile).
        Told(m_device, false);
        Restart(QString());
    }
    return true;
}

void Speaker::AddQuiet()
{
    Ref<GstElement> quiet = Make("audiotestsrc");
    if (!quiet)
        return;
    g_object_set(
        quiet.get(), "is-live", TRUE, "wave", 4 /* silence */, "samplesperbuffer", int(kSampleRate / 100), nullptr);
    gst_bin_add(GST_BIN(m_pipeline.get()), quiet.get());
    Ref<GstPad> out = Adopt(gst_element_get_static_pad(quiet.get(), "src"));
    // It tells no latency before it knows its format, which the pipeline
    // asks for as it starts: asked again at its first buffer. The probe
    // finds the pipeline from its pad, which lives inside it.
    gst_pad_add_probe(
        out.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo*, gpointer) {
            Ref<GstElement> source = Adopt(gst_pad_get_parent_element(pad));
            Ref<GstObject> pipeline = Adopt(source ? gst_object_get_parent(GST_OBJECT(source.get())) : nullptr);
            if (pipeline)
                Recalculate(GST_ELEMENT(pipeline.get()));
            return GST_PAD_PROBE_REMOVE;
        },
        nullptr, nullptr);
    Ref<GstPad> in = Adopt(gst_element_request_pad_simple(m_mixer, "sink_%u"));
    if (gst_pad_link(out.get(), in.get()) != GST_PAD_LINK_OK)
        qWarning() << "RTC media: the speaker's own silence does not reach the mix";
}

void Speaker::AddEchoProbe(GstElement* tee)
{
    const QByteArray name = "plovix-echo-probe-" + QByteArray::number(s_speakers++);
    Ref<GstElement> queue = Make("queue");
    Ref<GstElement> probe = Make("webrtcechoprobe", name.constData());
    Ref<GstElement> sink = Make("fakesink");
    if (!queue || !probe || !sink)
        return;
    g_object_set(queue.get(), "max-size-time", GST_SECOND, "max-size-buffers", 0u, "max-size-bytes", 0u, "leaky",
        2 /* the oldest */, nullptr);
    g_object_set(sink.get(), "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    for (const Ref<GstElement>* element : { &queue, &probe, &sink })
        gst_bin_add(GST_BIN(m_pipeline.get()), element->get());
    gst_element_link_many(tee, queue.get(), probe.get(), sink.get(), nullptr);
    m_probeQueue = queue.get();
    m_probeSink = sink.get();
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
    if (!sink && !id.isEmpty() && !IsGenerated(DeviceKind::Playback, id))
        failed = true;
    if (!sink)
        sink = NoDevice();
    g_object_set(sink.get(), "async", FALSE, nullptr);
    Told(id, !failed);
    return sink;
}

void Speaker::Told(const QString& id, bool plays)
{
    if (plays == !m_failed)
        return;
    m_failed = !plays;
    if (!plays)
        qWarning() << "RTC media: the speaker" << id << "does not play; the class goes on without it";
    TellPlays(id, plays);
}

void Speaker::Restart(const QString& id)
{
    gst_element_set_state(m_pipeline.get(), GST_STATE_READY);
    ++m_epoch;
    m_startsAt = GST_CLOCK_TIME_NONE;
    gst_element_set_state(m_sink, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline.get()), m_sink);
    m_device = id;
    const Ref<GstElement> sink = id.isEmpty() ? NoDevice() : DeviceSink(id);
    m_sink = sink.get();
    gst_bin_add(GST_BIN(m_pipeline.get()), m_sink);
    gst_element_link(m_before, m_sink);
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE || id.isEmpty())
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
        Recalculate(speaker->m_pipeline.get());
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return GST_BUS_PASS;
    speaker->OnError(message);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void Speaker::OnError(GstMessage* message)
{
    GError* parsed = nullptr;
    gst_message_parse_error(message, &parsed, nullptr);
    Ref<GError> error = Adopt(parsed);
    qWarning() << "RTC media: the speaker fails:" << GST_OBJECT_NAME(message->src) << (error ? error->message : "");
    // A device that stops playing stops the mix: it is started again on a
    // sink of nobody's, off the streaming thread that tells it (unless that
    // device was replaced meanwhile). The call owns what it is handed.
    struct Failed {
        std::weak_ptr<Speaker> speaker;
        Ref<GstObject> source;
    };
    auto* failed = new Failed { weak_from_this(), Share(message->src) };
    gst_element_call_async(
        m_pipeline.get(),
        [](GstElement*, gpointer data) {
            auto* failed = static_cast<Failed*>(data);
            std::shared_ptr<Speaker> alive = failed->speaker.lock();
            if (!alive)
                return;
            std::lock_guard<std::mutex> lock(alive->m_mutex);
            if (!gst_object_has_as_ancestor(failed->source.get(), GST_OBJECT(alive->m_sink)))
                return;
            alive->Told(alive->m_device, false);
            alive->Restart(QString());
        },
        failed, [](gpointer data) { delete static_cast<Failed*>(data); });
}

// What is played goes on to its readers by the clock's time it is heard at.
GstPadProbeReturn Speaker::OnPlaying(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* speaker = static_cast<Speaker*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(pts))
        SpeakerPlayed(
            buffer, kChannels, pts + gst_element_get_base_time(speaker->m_pipeline.get()) + speaker->m_heardAfter);
    return GST_PAD_PROBE_OK;
}

Ref<GstElement> Speaker::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            Ref<GstElement> source = std::move(m_free.back());
            m_free.pop_back();
            return source;
        }
    }
    Ref<GstElement> source = Make("appsrc");
    if (!source)
        return nullptr;
    Ref<GstCaps> caps = Adopt(PcmCaps(kChannels));
    // The mix is taken as the device has room for it, up to the device's
    // latency after its running time: the input holds that much, and drops
    // the oldest beyond it (the mix stalled).
    g_object_set(source.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", caps.get(), "block", FALSE,
        "max-bytes", guint64(0), "max-time", guint64(kMostWaiting), "leaky-type", 2 /* the oldest */, "min-latency",
        gint64(0), "max-latency", gint64(kMostWaiting), nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    gst_bin_add(GST_BIN(m_pipeline.get()), source.get());
    Ref<GstPad> out = Adopt(gst_element_get_static_pad(source.get(), "src"));
    Ref<GstPad> in = Adopt(gst_element_request_pad_simple(m_mixer, "sink_%u"));
    const bool linked = in && gst_pad_link(out.get(), in.get()) == GST_PAD_LINK_OK;
    if (!linked || !gst_element_sync_state_with_parent(source.get())) {
        qWarning() << "RTC media: an output does not reach the speaker";
        CloseLocked(std::move(source));
        return nullptr;
    }
    return source;
}

void Speaker::Close(Ref<GstElement> source)
{
    // Kept for the next input: an input of the mix taken away while it
    // mixes would hold it up for the others.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(std::move(source));
}

void Speaker::CloseLocked(Ref<GstElement> source)
{
    gst_element_set_state(source.get(), GST_STATE_NULL);
    Ref<GstPad> out = Adopt(gst_element_get_static_pad(source.get(), "src"));
    if (Ref<GstPad> in = Adopt(gst_pad_get_peer(out.get()))) {
        gst_pad_unlink(out.get(), in.get());
        gst_element_release_request_pad(m_mixer, in.get());
    }
    gst_bin_remove(GST_BIN(m_pipeline.get()), source.get());
}

GstClockTime Speaker::Now() const
{
    Ref<GstClock> clock = Adopt(gst_element_get_clock(m_pipeline.get()));
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock.get());
    const GstClockTime base = gst_element_get_base_time(m_pipeline.get());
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
    if (std::shared_ptr<Speaker> speaker = ProcessWide<Speaker>::Held())
        speaker->UseDevice(id);
}

} // namespace rtcmedia
