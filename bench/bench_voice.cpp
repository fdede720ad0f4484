// The lesson's voice processing, on this machine, in one run (inside
// tools/netns.sh):
// - a lesson of two through the local service's media server, the
//   student's speaker coming back into its microphone through the demo's
//   echo path, once without processing and once with it: echo return loss
//   enhancement (what the teacher hears of the own voice, target at least
//   25 dB), the loss of the student's voice while both speak (target under
//   6 dB), the noise taken from a noisy microphone and the change of the
//   words over it (targets at least 10 dB and within 3 dB), and the CPU
//   share of the student's whole process (sending video too);
// - the processing alone: 20 s of microphone sound through the processor,
//   the same sound played by the speaker for the canceller, and the same
//   without the processor: CPU share of one core per sent stream (target
//   under 5 %).
//
//   tools/netns.sh build/bench/bench_voice
#include "ServiceFixture.h"
#include "TestSupport.h"
#include "VoiceLesson.h"

#include "platform/rtc/MediaInner.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <tuple>

namespace {

constexpr int kSeconds = 20;

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds per second of sound through the microphone's chain, with or
// without the processor, the same sound played by the speaker (the
// canceller has work); -1 when it cannot run.
double ChainCost(bool processed)
{
    using namespace rtcmedia;
    const Ref<GstElement> pipeline = Sink(gst_pipeline_new("voice-bench"));
    const Ref<GstElement> source = Make("audiotestsrc");
    const Ref<GstElement> caps = Make("capsfilter");
    const Ref<GstElement> tee = Make("tee");
    const Ref<GstElement> toVoice = Make("queue");
    const Ref<GstElement> toSpeaker = Make("queue");
    const Ref<GstElement> sink = Make("fakesink");
    const Ref<GstElement> voice = processed ? MakeVoiceProcessor() : nullptr;
    const Ref<GstElement> speaker = rtcmedia::MakeRemoteAudioSink(99);
    if (!source || !caps || !tee || !toVoice || !toSpeaker || !sink || !speaker || (processed && !voice))
        return -1;
    g_object_set(source.get(), "is-live", TRUE, "wave", 5 /* white noise */, "volume", 0.2, "samplesperbuffer",
        rtcmedia::kSampleRate / 100, "num-buffers", kSeconds * 100, nullptr);
    SetCaps(caps.get(), PcmCaps(1));
    g_object_set(sink.get(), "sync", FALSE, nullptr);
    GstBin* bin = GST_BIN(pipeline.get());
    for (const Ref<GstElement>* element : { &source, &caps, &tee, &toVoice, &toSpeaker, &sink, &speaker })
        gst_bin_add(bin, element->get());
    gst_element_link_many(source.get(), caps.get(), tee.get(), nullptr);
    gst_element_link_many(tee.get(), toSpeaker.get(), speaker.get(), nullptr);
    if (voice) {
        gst_bin_add(bin, voice.get());
        gst_element_link_many(tee.get(), toVoice.get(), voice.get(), sink.get(), nullptr);
    } else {
        gst_element_link_many(tee.get(), toVoice.get(), sink.get(), nullptr);
    }
    const double before = ProcessCpuSeconds();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const Ref<GstBus> bus = Adopt(gst_element_get_bus(pipeline.get()));
    const Ref<GstMessage> end = Adopt(gst_bus_timed_pop_filtered(
        bus.get(), (kSeconds + 30) * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool done = end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS;
    const double cost = (ProcessCpuSeconds() - before) / kSeconds;
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return done ? cost : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/plovix-bench-XXXXXX"));
    TestSupport::UseHome(home.path());
    qputenv("PLOVIX_MEDIA_DEMO", "1");
    QApplication app(argc, argv);
    rtcmedia::Init();
    const double plain = ChainCost(false);
    const double processed = ChainCost(true);
    std::printf("bench_voice: CPU per sent stream, one core = 100 %%: %.2f %% without processing, %.2f %% with it"
                " (the processing %.2f %%, target under 5 %%)\n",
        plain * 100, processed * 100, (processed - plain) * 100);
    if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR")) {
        std::fprintf(stderr, "bench_voice: the lesson needs tools/netns.sh\n");
        return 2;
    }
    ServiceFixture service;
    if (!service.Start(false, { QStringLiteral("--media-server") }) || service.MediaUrl().isEmpty()) {
        std::fprintf(stderr, "bench_voice: no media server: %s\n", qPrintable(service.ErrorText()));
        return 1;
    }
    VoiceFigures raw;
    VoiceFigures voice;
    for (const auto& [room, figures, processing] : { std::make_tuple(QStringLiteral("R101"), &raw, false),
             std::make_tuple(QStringLiteral("R102"), &voice, true) }) {
        // The processed lesson is measured once the canceller locked.
        const QString failed = MeasureVoice(service, room, processing, figures, std::nullopt,
            processing ? std::optional<double>(raw.echo - 25) : std::nullopt);
        if (!failed.isEmpty()) {
            std::fprintf(stderr, "bench_voice: %s\n", qPrintable(failed));
            return 1;
        }
    }
    std::printf("bench_voice: echo heard back %.1f dB without processing, %.1f dB with it:"
                " echo return loss enhancement %.1f dB (target at least 25), locked after %.0f s of the far voice\n",
        raw.echo, voice.echo, raw.echo - voice.echo, voice.lockedAfterS);
    std::printf("bench_voice: the student's voice %.1f dB alone without processing, %.1f dB in double talk with it:"
                " loss %.1f dB (target under 6)\n",
        raw.voice, voice.doubleTalk, raw.voice - voice.doubleTalk);
    std::printf("bench_voice: noise between the words %.1f dB without processing, %.1f dB with it: reduction %.1f dB"
                " (target at least 10); the words %.1f dB and %.1f dB: change %+.1f dB (target within 3)\n",
        raw.noise, voice.noise, raw.noise - voice.noise, raw.speech, voice.speech, voice.speech - raw.speech);
    std::printf("bench_voice: the student's whole process (video too) %.1f %% of a core without processing,"
                " %.1f %% with it\n",
        raw.studentCpu * 100, voice.studentCpu * 100);
    // A device-like echo path: the student's speaker plays 150 ms late on
    // a clock of its own. How long the canceller takes to lock onto it
    // varies from one lesson to the next, so it is measured over several.
    int rooms = 0;
    for (const int driftPpm : { 200, -200 }) {
        for (int run = 0; run < 3; ++run) {
            VoiceFigures device;
            const QString room = QStringLiteral("R%1").arg(103 + rooms++ % 2);
            const QString failed = MeasureVoice(
                service, room, true, &device, RemotePeer::Options::EchoPath { 150, driftPpm }, raw.echo - 25);
            if (!failed.isEmpty()) {
                std::fprintf(stderr, "bench_voice: %s\n", qPrintable(failed));
                return 1;
            }
            std::printf("bench_voice: device-like echo path, 150 ms, %+d ppm: echo %.1f dB, echo return loss"
                        " enhancement %.1f dB (target at least 25), locked after %.0f s\n",
                driftPpm, device.echo, raw.echo - device.echo, device.lockedAfterS);
        }
    }
    service.Stop();
    return 0;
}
