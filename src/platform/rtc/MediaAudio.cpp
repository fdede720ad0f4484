// Audio elements: the microphone source, the remote audio sink and the
// accompaniment's output, with their volumes, mutes and levels.
#include "MediaInner.h"

#include <gst/app/gstappsink.h>

#include <QDebug>
#include <atomic>
#include <mutex>

namespace rtcmedia {

namespace {

class AudioBin : public LiveBin
{
public:
    GstElement* volume = nullptr; // the bin's
    // The microphone's mute, after the point the class recording hears it
    // at: the recording holds the room's sound while the class does not
    // (push-to-talk); the bin's.
    GstElement* mute = nullptr;
    std::mutex mutex;
    QString device; // the microphone's in use
    unsigned uid = 0; // the local user's, for a generated microphone's pitch
    std::atomic<int> channels { 1 }; // of the stream the recording hears
    // A remote participant's quiet, where the recording hears it.
    SoundGaps heardGaps;
};

GstPadProbeReturn OnHeard(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    AudioBin* live = &SharedOf<AudioBin>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (live->role == Role::AudioSink) {
            if (const size_t quiet = live->heardGaps.Before(buffer))
                HeardQuiet(live->key, quiet);
        }
        Heard(live->role == Role::Microphone ? kLocalKey : live->key, buffer, live->channels);
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    live->heardGaps.Follow(event);
    GstCaps* caps = nullptr;
    int channels = 0;
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        gst_event_parse_caps(event, &caps);
        if (gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels))
            live->channels = channels;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnLevel(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const AudioBin* live = &SharedOf<AudioBin>(data);
    const int peak = Peak(GST_PAD_PROBE_INFO_BUFFER(info));
    QMutexLocker lock(&Lock());
    if (live->role == Role::Microphone)
        Media().localPeak = std::max(Media().localPeak, peak);
    else {
        int& level = Media().remotePeaks[unsigned(live->key)];
        level = std::max(level, peak);
    }
    return GST_PAD_PROBE_OK;
}

// Sets the volume element of one bin from the state.
void Follow(LiveBin& base)
{
    auto& live = static_cast<AudioBin&>(base);
    double factor = 1.0;
    bool mute = false;
    {
        QMutexLocker lock(&Lock());
        if (live.role == Role::Microphone) {
            factor = Factor(Media().recordingVolume);
            mute = Media().microphoneMuted;
        } else {
            factor = Factor(Media().playbackVolume);
        }
    }
    g_object_set(live.volume, "volume", factor, "mute", gboolean(mute && !live.mute), nullptr);
    if (live.mute)
        g_object_set(live.mute, "mute", gboolean(mute), nullptr);
}

Ref<GstElement> MicrophoneElement(const QString& id, unsigned uid)
{
    bool failed = false;
    if (Ref<GstElement> real = MakeDeviceElement(DeviceKind::Recording, id, &failed))
        return real;
    // Only a generated microphone sounds (a tone); one that is missing or
    // does not open sends silence: nothing made up reaches a real class.
    const bool generated = !failed && IsGenerated(DeviceKind::Recording, id);
    if (!generated && !id.isEmpty())
        qInfo() << "RTC media: the microphone" << id << "is not there; silence is sent";
    return GeneratedMicrophone(uid, !generated);
}

GstFlowReturn OnSpeakerSample(GstAppSink* sink, gpointer data)
{
    const Ref<GstSample> sample = Adopt(gst_app_sink_pull_sample(sink));
    if (GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr)
        static_cast<SpeakerInput*>(data)->Play(gst_buffer_ref(buffer));
    return GST_FLOW_OK;
}

void FinishBin(GstElement* bin, const std::shared_ptr<AudioBin>& live)
{
    const Ref<GstPad> heardPad = Adopt(gst_element_get_static_pad(live->volume, "src"));
    ProbeWith(heardPad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), OnHeard,
        live);
    const Ref<GstPad> levelPad = Adopt(gst_element_get_static_pad(live->mute ? live->mute : live->volume, "src"));
    if (live->role != Role::Accompaniment)
        ProbeWith(levelPad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnLevel, live);
    // What the user sends: the level and what the recording hears are the
    // microphone's own.
    if (live->role == Role::Microphone)
        MixAccompaniment(levelPad.get());
    Register(bin, live);
    Follow(*live);
}

// Raw audio in, played into the speaker at the playback volume, in the
// pace of its own pipeline (the speaker follows it); the caps filter fixes
// what is played.
Ref<GstElement> MakeOutput(Role role, qint64 key)
{
    Init();
    const Ref<GstElement> entry = Make("audioconvert", "entry");
    const Ref<GstElement> resample = Make("audioresample");
    const Ref<GstElement> caps = Make("capsfilter");
    const Ref<GstElement> volume = Make("volume", "volume");
    const Ref<GstElement> output = Make("appsink", "output");
    if (!entry || !resample || !caps || !volume || !output)
        return nullptr;
    SetCaps(caps.get(), PcmCaps(2));
    // The accompaniment's output is built before its pipeline runs and
    // prerolls with it: a seek is over once the sound from there is ready.
    g_object_set(output.get(), "sync", TRUE, "async", gboolean(role == Role::Accompaniment), "enable-last-sample",
        FALSE, nullptr);
    // The speaker's input goes with the output's sink, whoever drops it.
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = OnSpeakerSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(output.get()), &callbacks, new SpeakerInput,
        [](gpointer input) { delete static_cast<SpeakerInput*>(input); });
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), entry.get(), resample.get(), caps.get(), volume.get(), output.get(), nullptr);
    gst_element_link_many(entry.get(), resample.get(), caps.get(), volume.get(), output.get(), nullptr);
    Ghost(bin.get(), entry.get(), "sink");

    auto live = std::make_shared<AudioBin>();
    live->role = role;
    live->key = key;
    live->volume = volume.get();
    live->channels = 2;
    FinishBin(bin.get(), live);
    if (role == Role::AudioSink)
        WatchPart(Part::RemoteAudioSink, key, bin.get());
    else
        WatchPart(Part::AccompanimentOutput, 0, bin.get());
    return bin;
}

} // namespace

void ApplyAudio()
{
    for (Role role : { Role::Microphone, Role::AudioSink, Role::Accompaniment })
        ForEach(role, [](GstElement*, LiveBin& live) { Follow(live); });
}

void ApplyDevice(DeviceKind kind)
{
    QString id;
    {
        QMutexLocker lock(&Lock());
        id = Media().devices[int(kind)];
    }
    switch (kind) {
    case DeviceKind::Camera:
        ForEach(Role::Camera, [&id](GstElement* bin, LiveBin& live) { SwitchCamera(bin, live, id); });
        break;
    case DeviceKind::Recording:
        ForEach(Role::Microphone, [&id](GstElement* bin, LiveBin& base) {
            auto& live = static_cast<AudioBin&>(base);
            std::lock_guard<std::mutex> guard(live.mutex);
            if (live.device == id)
                return;
            live.device = id;
            if (const Ref<GstElement> source = MicrophoneElement(id, live.uid))
                SwapSource(bin, source.get());
        });
        break;
    case DeviceKind::Playback:
        UseSpeakerDevice(id);
        break;
    }
}

Ref<GstElement> MakeMicrophoneSource(const QString& deviceId, unsigned uid)
{
    Init();
    const Ref<GstElement> source = MicrophoneElement(deviceId, uid);
    const Ref<GstElement> entry = Make("audioconvert", "entry");
    const Ref<GstElement> resample = Make("audioresample");
    const Ref<GstElement> caps = Make("capsfilter", "caps");
    const Ref<GstElement> volume = Make("volume", "volume");
    const Ref<GstElement> mute = Make("volume", "mute");
    if (!source || !entry || !resample || !caps || !volume || !mute)
        return nullptr;
    gst_object_set_name(GST_OBJECT(source.get()), "source");
    SetCaps(caps.get(), PcmCaps(1));
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    gst_bin_add_many(
        GST_BIN(bin.get()), source.get(), entry.get(), resample.get(), caps.get(), volume.get(), mute.get(), nullptr);
    // Everything after the processor hears the processed voice: the
    // publisher, the level and the class recording.
    if (const Ref<GstElement> voice = MakeVoiceProcessor()) {
        gst_bin_add(GST_BIN(bin.get()), voice.get());
        gst_element_link_many(
            source.get(), entry.get(), resample.get(), caps.get(), voice.get(), volume.get(), mute.get(), nullptr);
    } else {
        gst_element_link_many(source.get(), entry.get(), resample.get(), caps.get(), volume.get(), mute.get(), nullptr);
    }
    Ghost(bin.get(), mute.get(), "src");

    auto live = std::make_shared<AudioBin>();
    live->role = Role::Microphone;
    live->volume = volume.get();
    live->mute = mute.get();
    live->device = deviceId;
    live->uid = uid;
    FinishBin(bin.get(), live);
    WatchPart(Part::MicrophoneSource, uid, bin.get());
    return bin;
}

Ref<GstElement> MakeRemoteAudioSink(unsigned uid)
{
    return MakeOutput(Role::AudioSink, qint64(uid));
}

Ref<GstElement> MakeAccompanimentOutput()
{
    return MakeOutput(Role::Accompaniment, kAccompanimentKey);
}

} // namespace rtcmedia
