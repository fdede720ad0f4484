// The generated microphone (the demo's, and a test device's): the user's
// own pitch spoken in syllables, or the silence of a missing microphone;
// and the demo's echo path, which feeds what the speaker plays back into it
// as a laptop's speaker does into its microphone.
#include "MediaInner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace rtcmedia {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEchoGain = 0.5; // -6 dB
constexpr int kEchoNoise = 24; // peak, about -62 dBFS
constexpr int kRamp = kSampleRate / 100; // 10 ms fades at a syllable's edges

// The generated speaker plays this long after it is handed the sound, as a
// device's buffer does, and the echo comes back kAcoustic after that: in
// all about 80 ms, as from a laptop's speaker into its microphone.
std::atomic<int> s_speakerLatencyMs { 55 };
constexpr GstClockTime kAcoustic = 25 * GST_MSECOND;
// How far the echo path's clock runs apart from the microphone's, in
// generated microphones made from now on.
std::atomic<int> s_echoDriftPpm { 0 };

bool EchoOn()
{
    static const bool on = qgetenv("PLOVIX_MEDIA_DEMO") == "1" && qgetenv("PLOVIX_MEDIA_DEMO_ECHO") == "1";
    return on;
}

// Pitches a semitone apart over two octaves from 262 Hz, so that two users
// of a demo lesson, and their class recording, are told apart by ear.
double ToneOf(unsigned uid)
{
    return 262.0 * std::pow(2.0, double(uid * 7 % 24) / 12.0);
}

// The tone in syllables of 180 to 300 ms with pauses of 120 to 300 ms
// between, each gliding up a little and back, with an overtone: a voice
// the voice processing keeps (a steady tone it takes for noise and fades
// away), still at the user's own pitch. Its streaming thread alone uses it.
class Syllables
{
public:
    explicit Syllables(double hz)
        : m_hz(hz)
    { }

    void Say(gint16* samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            samples[i] = gint16(std::lround(std::clamp(Next(), -1.0, 1.0) * 32767));
    }

private:
    // Gain of a syllable of length on, at position t.
    static double Envelope(quint64 t, quint64 on)
    {
        const quint64 edge = std::min(t, on - 1 - t);
        return edge >= quint64(kRamp) ? 1.0 : double(edge) / kRamp;
    }

    double Next()
    {
        static constexpr int kOnMs[] = { 220, 300, 180, 260 };
        static constexpr int kOffMs[] = { 120, 200, 150, 300 };
        constexpr quint64 kCycle = kSampleRate * (220 + 300 + 180 + 260 + 120 + 200 + 150 + 300) / 1000;
        quint64 t = m_sample++ % kCycle;
        for (size_t i = 0; i < std::size(kOnMs); ++i) {
            const quint64 on = quint64(kSampleRate) * kOnMs[i] / 1000;
            const quint64 off = quint64(kSampleRate) * kOffMs[i] / 1000;
            if (t < on) {
                const double x = double(t) / double(on);
                const double hz = m_hz * (1.0 + 0.15 * (1.0 - std::abs(2.0 * x - 1.0)));
                m_phase = std::fmod(m_phase + 2 * kPi * hz / kSampleRate, 2 * kPi);
                return 0.3 * (std::sin(m_phase) + 0.25 * std::sin(2 * m_phase)) / 1.25 * Envelope(t, on);
            }
            if (t < on + off)
                return 0;
            t -= on + off;
        }
        return 0;
    }

    double m_hz;
    quint64 m_sample = 0;
    double m_phase = 0;
};

// The echo path of one generated microphone: what the speaker was heard to
// play kAcoustic before the capture, by the clock, with a little noise;
// with a drift, the path's own clock runs apart from it from the anchor on,
// as a sound device's does, and is set back onto it (as a device slaved to
// the clock is) once 20 ms apart. Its streaming thread alone uses it.
class EchoPath
{
public:
    // samples were captured from clock time at on.
    void Add(gint16* samples, size_t count, GstClockTime at)
    {
        if (!m_reader) {
            m_reader = std::make_unique<PlayedReader>();
            m_drift = s_echoDriftPpm.load() * 1e-6;
        }
        if (!GST_CLOCK_TIME_IS_VALID(m_anchor))
            m_anchor = at;
        double apart = m_drift * double(GstClockTimeDiff(at - m_anchor));
        if (std::abs(apart) > 20e6) {
            m_anchor = at;
            apart = 0;
        }
        m_played.resize(count);
        m_reader->Read(GstClockTime(double(at - kAcoustic) + apart), 1.0 + m_drift, m_played.data(), count);
        for (size_t i = 0; i < count; ++i) {
            const int noise
                = int(std::lround(std::uniform_real_distribution<double>(-1.0, 1.0)(m_random) * kEchoNoise));
            const int value = samples[i] + int(std::lround(m_played[i] * kEchoGain)) + noise;
            samples[i] = gint16(std::clamp(value, -32768, 32767));
        }
    }

private:
    std::minstd_rand m_random { 46 };
    std::unique_ptr<PlayedReader> m_reader;
    double m_drift = 0;
    GstClockTime m_anchor = GST_CLOCK_TIME_NONE;
    std::vector<qint16> m_played;
};

// The clock's time a buffer passing pad was captured at; none when unknown.
GstClockTime CaptureTime(GstPad* pad, GstBuffer* buffer)
{
    const Ref<GstEvent> event = Adopt(gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0));
    const Ref<GstElement> element = Adopt(gst_pad_get_parent_element(pad));
    if (!event || !element)
        return GST_CLOCK_TIME_NONE;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event.get(), &segment);
    const GstClockTime running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    return GST_CLOCK_TIME_IS_VALID(running) ? running + gst_element_get_base_time(element.get()) : GST_CLOCK_TIME_NONE;
}

// Calls f with the samples of the writable buffer passing a probe.
template <typename F> void Rewrite(GstPadProbeInfo* info, F f)
{
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return;
    f(buffer, reinterpret_cast<gint16*>(map.data), map.size / sizeof(gint16));
    gst_buffer_unmap(buffer, &map);
}

GstPadProbeReturn OnTone(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    Rewrite(info,
        [data](GstBuffer*, gint16* samples, size_t count) { static_cast<Syllables*>(data)->Say(samples, count); });
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnVoice(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    const GstClockTime at = CaptureTime(pad, GST_PAD_PROBE_INFO_BUFFER(info));
    if (GST_CLOCK_TIME_IS_VALID(at)) {
        Rewrite(info, [data, at](GstBuffer*, gint16* samples, size_t count) {
            static_cast<EchoPath*>(data)->Add(samples, count, at);
        });
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

void SetDemoEchoPath(int speakerLatencyMs, int driftPpm)
{
    s_speakerLatencyMs = std::clamp(speakerLatencyMs, 0, 1000);
    s_echoDriftPpm = std::clamp(driftPpm, -10000, 10000);
}

GstClockTime GeneratedSpeakerLatency()
{
    return GstClockTime(s_speakerLatencyMs.load()) * GST_MSECOND;
}

Ref<GstElement> GeneratedMicrophone(unsigned uid, bool silent)
{
    const Ref<GstElement> tone = Make("audiotestsrc", "tone");
    const Ref<GstElement> voice = Make("capsfilter", "voice");
    if (!tone || !voice)
        return nullptr;
    // Buffers of 10 ms, the voice processing's frame: the echo comes back
    // as evenly as the microphone's pace allows.
    g_object_set(tone.get(), "is-live", TRUE, "wave", silent ? 4 /* silence */ : 0 /* sine */, "freq", ToneOf(uid),
        "volume", 0.3, "samplesperbuffer", kSampleRate / 100, nullptr);
    SetCaps(voice.get(), PcmCaps(1));
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), tone.get(), voice.get(), nullptr);
    gst_element_link(tone.get(), voice.get());
    Ghost(bin.get(), voice.get(), "src");
    if (silent)
        return bin;
    const Ref<GstPad> spoken = Adopt(gst_element_get_static_pad(tone.get(), "src"));
    gst_pad_add_probe(spoken.get(), GST_PAD_PROBE_TYPE_BUFFER, OnTone, new Syllables(ToneOf(uid)),
        [](gpointer data) { delete static_cast<Syllables*>(data); });
    if (EchoOn()) {
        const Ref<GstPad> heard = Adopt(gst_element_get_static_pad(voice.get(), "src"));
        gst_pad_add_probe(heard.get(), GST_PAD_PROBE_TYPE_BUFFER, OnVoice, new EchoPath,
            [](gpointer data) { delete static_cast<EchoPath*>(data); });
    }
    return bin;
}

} // namespace rtcmedia
