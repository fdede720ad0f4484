#include "MediaProbes.h"

#include "PartWatchers.h"

#include "platform/rtc/MediaInner.h"
#include "platform/rtc/MediaRef.h"

#include <QDebug>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

using rtcmedia::Adopt;
using rtcmedia::Part;
using rtcmedia::Ref;

namespace {

constexpr int kFrame = rtcmedia::kSampleRate / 100; // 10 ms

// One source's mean square of each 10 ms played, while metering.
struct Meter {
    double sum = 0;
    int count = 0;
    QVector<float> frames;
};

} // namespace

struct MediaProbes::Shared {
    mutable std::mutex lock;
    QMap<unsigned, int> heard;
    int keyFrames = 0;
    bool metering = false;
    std::map<qint64, Meter> meters;
    QSet<unsigned> mutedPeers;
    std::atomic<double> toneHz { 0 };
    std::atomic<TestVoice::Kind> voice { TestVoice::Kind::Tone };
    std::atomic<bool> processing { true };

    bool Muted(unsigned uid) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return mutedPeers.contains(uid);
    }

    void AddPlayed(qint64 source, const std::vector<qint16>& mono)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!metering)
            return;
        Meter& meter = meters[source];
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

    void AddQuiet(qint64 source, size_t samples)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (metering) {
            const size_t frames = std::min<size_t>(samples, rtcmedia::kSampleRate * 10) / kFrame;
            meters[source].frames.append(QVector<float>(int(frames), 0.0f));
        }
    }
};

namespace {

using Shared = std::shared_ptr<MediaProbes::Shared>;

// Adds a probe to the pad of element named pad, its data owned by the
// probe.
template <typename Data>
void Probe(GstElement* element, const char* pad, GstPadProbeType type, GstPadProbeCallback callback, Data* data)
{
    const Ref<GstPad> on = Adopt(gst_element_get_static_pad(element, pad));
    gst_pad_add_probe(on.get(), type, callback, data, [](gpointer gone) { delete static_cast<Data*>(gone); });
}

// The sound that leaves an output for the speaker.
struct Output {
    Shared shared;
    qint64 source;
    bool remote;
    rtcmedia::SoundGaps gaps;
    int channels = 2;
};

GstPadProbeReturn OnOutput(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* output = static_cast<Output*>(data);
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        output->gaps.Follow(event);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &output->channels);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (output->remote) {
        if (const size_t quiet = output->gaps.Before(buffer))
            output->shared->AddQuiet(output->source, quiet);
        std::lock_guard<std::mutex> guard(output->shared->lock);
        ++output->shared->heard[unsigned(output->source)];
    }
    std::vector<qint16> mono;
    if (rtcmedia::MixDown(buffer, output->channels, mono))
        output->shared->AddPlayed(output->source, mono);
    return GST_PAD_PROBE_OK;
}

struct Muting {
    Shared shared;
    unsigned uid;
};

GstPadProbeReturn OnMuting(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* muting = static_cast<Muting*>(data);
    if (muting->shared->Muted(muting->uid)) {
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        gst_buffer_memset(buffer, 0, 0, gst_buffer_get_size(buffer));
    }
    return GST_PAD_PROBE_OK;
}

void WatchOutput(const Shared& shared, GstElement* bin, qint64 source, bool remote)
{
    const Ref<GstElement> output = Adopt(gst_bin_get_by_name(GST_BIN(bin), "output"));
    const Ref<GstElement> volume = Adopt(gst_bin_get_by_name(GST_BIN(bin), "volume"));
    if (!output || !volume) {
        qWarning() << "MediaProbes: an output without \"output\" or \"volume\"";
        return;
    }
    Probe(output.get(), "sink", GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        OnOutput, new Output { shared, source, remote, {} });
    if (remote)
        Probe(volume.get(), "sink", GST_PAD_PROBE_TYPE_BUFFER, OnMuting, new Muting { shared, unsigned(source) });
}

// A generated microphone's voice, as it enters "voice".
struct Voice {
    Shared shared;
    TestVoice voice;
};

GstPadProbeReturn OnVoice(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* said = static_cast<Voice*>(data);
    const TestVoice::Kind kind = said->shared->voice.load();
    const double hz = said->shared->toneHz.load();
    if (kind == TestVoice::Kind::Tone && hz <= 0)
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        said->voice.Say(reinterpret_cast<qint16*>(map.data), map.size / sizeof(qint16), kind, hz);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// A microphone's source: a generated one that is not the silence of a
// missing one says what the tests ask.
void WatchSource(const Shared& shared, GstElement* source)
{
    if (!GST_IS_BIN(source))
        return;
    const Ref<GstElement> tone = Adopt(gst_bin_get_by_name(GST_BIN(source), "tone"));
    const Ref<GstElement> voice = Adopt(gst_bin_get_by_name(GST_BIN(source), "voice"));
    int wave = 0;
    if (tone)
        g_object_get(tone.get(), "wave", &wave, nullptr);
    if (tone && voice && wave != 4 /* silence */)
        Probe(voice.get(), "sink", GST_PAD_PROBE_TYPE_BUFFER, OnVoice, new Voice { shared, {} });
}

void OnElementAdded(GstBin*, GstElement* element, gpointer data)
{
    if (g_strcmp0(GST_OBJECT_NAME(element), "source") == 0)
        WatchSource(*static_cast<Shared*>(data), element);
}

// Takes the voice processor out of a microphone source not yet running.
void DropProcessor(GstElement* bin)
{
    const Ref<GstElement> processor = Adopt(gst_bin_get_by_name(GST_BIN(bin), "processor"));
    if (!processor)
        return;
    const Ref<GstPad> in = Adopt(gst_element_get_static_pad(processor.get(), "sink"));
    const Ref<GstPad> out = Adopt(gst_element_get_static_pad(processor.get(), "src"));
    const Ref<GstPad> before = Adopt(gst_pad_get_peer(in.get()));
    const Ref<GstPad> after = Adopt(gst_pad_get_peer(out.get()));
    if (!before || !after)
        return;
    gst_pad_unlink(before.get(), in.get());
    gst_pad_unlink(out.get(), after.get());
    gst_bin_remove(GST_BIN(bin), processor.get());
    if (gst_pad_link(before.get(), after.get()) != GST_PAD_LINK_OK)
        qWarning() << "MediaProbes: the microphone does not link without its processor";
}

void WatchMicrophone(const Shared& shared, GstElement* bin)
{
    if (!shared->processing)
        DropProcessor(bin);
    if (const Ref<GstElement> source = Adopt(gst_bin_get_by_name(GST_BIN(bin), "source")))
        WatchSource(shared, source.get());
    // A new device puts a new source in.
    g_signal_connect_data(
        bin, "element-added", G_CALLBACK(OnElementAdded), new Shared(shared),
        [](gpointer data, GClosure*) { delete static_cast<Shared*>(data); }, GConnectFlags(0));
}

GstPadProbeReturn OnEncoderAsked(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    if (gst_event_has_name(GST_PAD_PROBE_INFO_EVENT(info), "GstForceKeyUnit")) {
        const Shared& shared = *static_cast<Shared*>(data);
        std::lock_guard<std::mutex> guard(shared->lock);
        ++shared->keyFrames;
    }
    return GST_PAD_PROBE_OK;
}

void WatchEncoder(const Shared& shared, GstElement* element)
{
    if (g_strcmp0(GST_OBJECT_NAME(element), "encoder") == 0)
        Probe(element, "src", GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, OnEncoderAsked, new Shared(shared));
}

void OnDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    WatchEncoder(*static_cast<Shared*>(data), element);
}

// The publisher's encoders, those in it and those added later.
void WatchPublisher(const Shared& shared, GstElement* pipeline)
{
    const Ref<GstIterator> elements = Adopt(gst_bin_iterate_recurse(GST_BIN(pipeline)));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements.get(), &item) == GST_ITERATOR_OK) {
        WatchEncoder(shared, GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    g_signal_connect_data(
        pipeline, "deep-element-added", G_CALLBACK(OnDeepElementAdded), new Shared(shared),
        [](gpointer data, GClosure*) { delete static_cast<Shared*>(data); }, GConnectFlags(0));
}

} // namespace

MediaProbes::MediaProbes()
    : m_shared(std::make_shared<Shared>())
{
    m_watcher = PartWatchers::Add([shared = m_shared](Part part, qint64 key, GstElement* element) {
        switch (part) {
        case Part::MicrophoneSource:
            WatchMicrophone(shared, element);
            break;
        case Part::RemoteAudioSink:
            WatchOutput(shared, element, key, true);
            break;
        case Part::AccompanimentOutput:
            WatchOutput(shared, element, rtcmedia::kAccompanimentKey, false);
            break;
        case Part::Publisher:
            WatchPublisher(shared, element);
            break;
        default:
            break;
        }
    });
}

MediaProbes::~MediaProbes()
{
    PartWatchers::Remove(m_watcher);
    // The parts that live on go back to what they do by themselves.
    MeterPlayed(false);
    SetGeneratedTone(0);
    SetGeneratedVoice(TestVoice::Kind::Tone);
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->mutedPeers.clear();
}

int MediaProbes::HeardBuffers(unsigned uid) const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->heard.value(uid);
}

void MediaProbes::MeterPlayed(bool on)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->metering = on;
    m_shared->meters.clear();
}

QMap<qint64, QVector<float>> MediaProbes::TakePlayedPowers()
{
    QMap<qint64, QVector<float>> powers;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    for (auto& [source, meter] : m_shared->meters) {
        powers.insert(source, meter.frames);
        meter.frames.clear();
    }
    return powers;
}

void MediaProbes::SetPeerAudioMuted(unsigned uid, bool muted)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (muted)
        m_shared->mutedPeers.insert(uid);
    else
        m_shared->mutedPeers.remove(uid);
}

void MediaProbes::SetGeneratedTone(double hz)
{
    m_shared->toneHz = hz;
}

void MediaProbes::SetGeneratedVoice(TestVoice::Kind voice)
{
    m_shared->voice = voice;
}

void MediaProbes::SetVoiceProcessing(bool on)
{
    m_shared->processing = on;
}

int MediaProbes::KeyFramesAsked() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->keyFrames;
}
