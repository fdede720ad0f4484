// GStreamer's headers come before Qt's: GLib names a member "signals".
#include "platform/rtc/MediaInner.h"
#include "platform/rtc/MediaRef.h"

#include "MediaProbes.h"
#include "PartWatchers.h"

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

// The number of samples in 10 ms at the engine's rate; at 48000 Hz it would be 480.
constexpr int kFrame = rtcmedia::kSampleRate / 100; // 10 ms

// One source's mean square of each 10 ms played, while metering.
struct Meter {
    // sum and count carry a partly filled 10 ms frame from one buffer to the next, so a frame may
    // span two buffers.
    double sum = 0;
    int count = 0;
    QVector<float> frames;
};

// Guarded by lock; the settings the streaming threads read are atomic.
struct State {
    // lock guards heard, keyFrames, metering, meters and mutedPeers; the three atomics are read
    // per buffer without it.
    std::mutex lock;
    QMap<unsigned, int> heard;
    int keyFrames = 0;
    bool metering = false;
    std::map<qint64, Meter> meters;
    QSet<unsigned> mutedPeers;
    std::atomic<double> toneHz { 0 };
    std::atomic<TestVoice::Kind> voice { TestVoice::Kind::Tone };
    std::atomic<bool> processing { true };
};

State& S()
{
    // Built on first use from whichever thread gets there first; a function-local static makes
    // that safe.
    static State state;
    return state;
}

void AddPlayed(qint64 source, const std::vector<qint16>& mono)
{
    std::lock_guard<std::mutex> guard(S().lock);
    if (!S().metering)
        return;
    Meter& meter = S().meters[source];
    for (qint16 sample : mono) {
        // Scales to [-1, 1) so full scale gives a mean square of about 1; each kFrame samples add
        // one averaged value, and any remainder waits for the next buffer.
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
    std::lock_guard<std::mutex> guard(S().lock);
    if (S().metering) {
        // Left-out quiet becomes zero-valued frames, capped at 10 s of samples; a remainder under
        // one frame is dropped. Example: 1000 samples with kFrame 480 add 2 frames.
        const size_t frames = std::min<size_t>(samples, rtcmedia::kSampleRate * 10) / kFrame;
        S().meters[source].frames.append(QVector<float>(int(frames), 0.0f));
    }
}

// Adds a probe to element's pad of that name; data goes with the probe.
template <typename Data>
void Probe(GstElement* element, const char* pad, GstPadProbeType type, GstPadProbeCallback callback, Data* data)
{
    const Ref<GstPad> on = Adopt(gst_element_get_static_pad(element, pad));
    // Adopt takes the pad's reference; the destroy notify deletes data once GStreamer drops the
    // probe.
    gst_pad_add_probe(on.get(), type, callback, data, [](gpointer gone) { delete static_cast<Data*>(gone); });
}

// The sound that leaves an output for the speaker; its streaming thread
// alone uses it.
struct Output {
    qint64 source;
    bool remote;
    rtcmedia::SoundGaps gaps;
    // Stays 2 until a CAPS event gives the real count that MixDown needs.
    int channels = 2;
};

GstPadProbeReturn OnOutput(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* output = static_cast<Output*>(data);
    // The mask lets in only buffers and downstream events. Events go to gaps.Follow, and a CAPS
    // event also updates the channel count.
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
    // Only remote outputs count heard buffers and fill in quiet; the key of a remote output is the
    // peer's uid.
    if (output->remote) {
        if (const size_t quiet = output->gaps.Before(buffer))
            AddQuiet(output->source, quiet);
        std::lock_guard<std::mutex> guard(S().lock);
        ++S().heard[unsigned(output->source)];
    }
    std::vector<qint16> mono;
    // When MixDown gives false, this buffer is left out of the meter.
    if (rtcmedia::MixDown(buffer, output->channels, mono))
        AddPlayed(output->source, mono);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnMuting(GstPad*, GstPadProbeInfo* info, gpointer uid)
{
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // The uid travels as the pointer value itself. The lock is dropped before the buffer is
        // touched, so the muting list is never held across a copy.
        if (!S().mutedPeers.contains(GPOINTER_TO_UINT(uid)))
            return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    // make_writable may hand back a copy; putting it into the probe info makes downstream receive
    // the zeroed buffer.
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    gst_buffer_memset(buffer, 0, 0, gst_buffer_get_size(buffer));
    return GST_PAD_PROBE_OK;
}

void WatchOutput(GstElement* bin, qint64 source, bool remote)
{
    const Ref<GstElement> output = Adopt(gst_bin_get_by_name(GST_BIN(bin), "output"));
    const Ref<GstElement> volume = Adopt(gst_bin_get_by_name(GST_BIN(bin), "volume"));
    if (!output || !volume) {
        qWarning("MediaProbes: a sound output without its output or volume: it goes unwatched");
        return;
    }
    // The muting probe below sits on volume's sink, ahead of this one, so a muted peer reaches the
    // meter and the heard count as zeros.
    Probe(output.get(), "sink", GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        OnOutput, new Output { source, remote, {} });
    if (remote) {
        const Ref<GstPad> pad = Adopt(gst_element_get_static_pad(volume.get(), "sink"));
        // No destroy notify is needed, because the data is the uid itself and not an allocation.
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnMuting, GUINT_TO_POINTER(unsigned(source)), nullptr);
    }
}

// What one generated microphone says as it enters "voice"; its streaming
// thread alone uses it.
GstPadProbeReturn OnVoice(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    // The settings are read afresh for each buffer, so a change takes effect on the next buffer
    // without a lock.
    const TestVoice::Kind kind = S().voice.load();
    const double hz = S().toneHz.load();
    // With the plain tone and no frequency set, the generator's own sound passes through
    // untouched.
    if (kind == TestVoice::Kind::Tone && hz <= 0)
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        // map.size is in bytes; dividing by the sample size gives the count of 16-bit samples Say
        // fills in place.
        static_cast<TestVoice*>(data)->Say(reinterpret_cast<qint16*>(map.data), map.size / sizeof(qint16), kind, hz);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// A microphone's source: a generated one (not the silence of a missing
// one) says what the tests ask.
void WatchSource(GstElement* source)
{
    if (!GST_IS_BIN(source))
        return;
    const Ref<GstElement> tone = Adopt(gst_bin_get_by_name(GST_BIN(source), "tone"));
    const Ref<GstElement> voice = Adopt(gst_bin_get_by_name(GST_BIN(source), "voice"));
    int wave = 0;
    if (tone)
        g_object_get(tone.get(), "wave", &wave, nullptr);
    // Each generated source gets its own TestVoice, which the probe owns and deletes.
    if (tone && voice && wave != 4 /* silence */)
        Probe(voice.get(), "sink", GST_PAD_PROBE_TYPE_BUFFER, OnVoice, new TestVoice);
}

void OnElementAdded(GstBin*, GstElement* element, gpointer)
{
    // element-added reports direct children only, which is where a replacement source appears.
    if (g_strcmp0(GST_OBJECT_NAME(element), "source") == 0)
        WatchSource(element);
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
    // Without both neighbours there is nothing to relink, so the processor stays.
    if (!before || !after)
        return;
    gst_pad_unlink(before.get(), in.get());
    gst_pad_unlink(out.get(), after.get());
    gst_bin_remove(GST_BIN(bin), processor.get());
    // A failed relink is only logged; the processor has already been removed.
    if (gst_pad_link(before.get(), after.get()) != GST_PAD_LINK_OK)
        qWarning("MediaProbes: a microphone does not link without its voice processor");
}

void WatchMicrophone(GstElement* bin)
{
    // processing is read when the microphone part is made, so a change applies only to microphones
    // made after it.
    if (!S().processing)
        DropProcessor(bin);
    if (const Ref<GstElement> source = Adopt(gst_bin_get_by_name(GST_BIN(bin), "source")))
        WatchSource(source.get());
    // Another device puts another source in.
    g_signal_connect(bin, "element-added", G_CALLBACK(OnElementAdded), nullptr);
}

GstPadProbeReturn OnEncoderAsked(GstPad*, GstPadProbeInfo* info, gpointer)
{
    // Requests for a key frame travel upstream as custom events with this name; the probe only
    // counts them and lets them pass.
    if (gst_event_has_name(GST_PAD_PROBE_INFO_EVENT(info), "GstForceKeyUnit")) {
        std::lock_guard<std::mutex> guard(S().lock);
        ++S().keyFrames;
    }
    return GST_PAD_PROBE_OK;
}

void WatchEncoder(GstElement* element)
{
    if (g_strcmp0(GST_OBJECT_NAME(element), "encoder") == 0) {
        const Ref<GstPad> pad = Adopt(gst_element_get_static_pad(element, "src"));
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, OnEncoderAsked, nullptr, nullptr);
    }
}

void OnDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    WatchEncoder(element);
}

// The publisher's encoders ("encoder"), those in it and those added later.
void WatchPublisher(GstElement* pipeline)
{
    // Recursive iteration also reaches encoders inside nested bins; the loop stops on any result
    // other than OK.
    const Ref<GstIterator> elements = Adopt(gst_bin_iterate_recurse(GST_BIN(pipeline)));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements.get(), &item) == GST_ITERATOR_OK) {
        WatchEncoder(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    // deep-element-added fires for elements added at any depth later, so encoders made later are
    // also watched.
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(OnDeepElementAdded), nullptr);
}

void Watch(Part part, qint64 key, GstElement* element)
{
    // For RemoteAudioSink the key is the remote uid; parts not listed here are ignored.
    switch (part) {
    case Part::MicrophoneSource:
        WatchMicrophone(element);
        break;
    case Part::RemoteAudioSink:
        WatchOutput(element, key, true);
        break;
    case Part::AccompanimentOutput:
        WatchOutput(element, rtcmedia::kAccompanimentKey, false);
        break;
    case Part::Publisher:
        WatchPublisher(element);
        break;
    default:
        break;
    }
}

} // namespace

namespace MediaProbes {

void Install()
{
    static std::once_flag once;
    // call_once adds the watcher exactly once, even when several threads make their first call
    // together.
    std::call_once(once, [] { PartWatchers::Add(Watch); });
}

int HeardBuffers(unsigned uid)
{
    Install();
    std::lock_guard<std::mutex> guard(S().lock);
    return S().heard.value(uid);
}

void MeterPlayed(bool on)
{
    Install();
    std::lock_guard<std::mutex> guard(S().lock);
    S().metering = on;
    // Clearing on both on and off throws away earlier measurements.
    S().meters.clear();
}

QMap<qint64, QVector<float>> TakePlayedPowers()
{
    Install();
    QMap<qint64, QVector<float>> powers;
    std::lock_guard<std::mutex> guard(S().lock);
    for (auto& [source, meter] : S().meters) {
        // Only the finished frames are handed over and cleared; a partly filled frame stays in the
        // meter.
        powers.insert(source, meter.frames);
        meter.frames.clear();
    }
    return powers;
}

void SetPeerAudioMuted(unsigned uid, bool muted)
{
    Install();
    std::lock_guard<std::mutex> guard(S().lock);
    if (muted)
        S().mutedPeers.insert(uid);
    else
        S().mutedPeers.remove(uid);
}

void SetGeneratedTone(double hz)
{
    Install();
    S().toneHz = hz;
}

void SetGeneratedVoice(TestVoice::Kind voice)
{
    Install();
    S().voice = voice;
}

void SetVoiceProcessing(bool on)
{
    Install();
    S().processing = on;
}

int KeyFramesAsked()
{
    Install();
    std::lock_guard<std::mutex> guard(S().lock);
    return S().keyFrames;
}

} // namespace MediaProbes
