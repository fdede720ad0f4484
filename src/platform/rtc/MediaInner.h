#pragma once

// Inner parts of the engine's media elements, shared by their source files.
// GStreamer's headers come before Qt's: GLib names a member "signals".
#include <gst/gst.h>

#include "Media.h"
#include "MediaRef.h"

#include <QMutex>
#include <QPainter>
#include <QReadWriteLock>
#include <QRect>
#include <map>
#include <memory>
#include <vector>

namespace rtcmedia {

// The key of a view: the local preview's, or a remote uid.
constexpr qint64 kLocalKey = -1;

// Where one key's pictures go, as the GUI thread found it.
struct ViewTarget {
    bool bound = false;
    quintptr window = 0; // native window; 0 when the display has none
    int width = 0; // in device pixels
    int height = 0;
};

// Process-wide media state, guarded by Lock(). Nothing calls out (observer,
// handler, GStreamer state changes) while holding it.
struct State {
    rtc::IVideoFrameObserver* observer = nullptr;
    std::function<void(unsigned, int, int)> firstFrame;
    int recordingVolume = 200;
    int playbackVolume = 200;
    bool microphoneMuted = false;
    QString devices[3];
    QMap<qint64, ViewTarget> views;
    int localPeak = 0;
    QMap<unsigned, int> remotePeaks;
};
QMutex& Lock();
State& Media();
// Held for reading while the frame observer is called, for writing while
// it is replaced: an observer taken away is not called afterwards.
QReadWriteLock& ObserverLock();

// The engine's answers about devices (MediaDevice.h); without them, none
// is generated and nobody is told.
bool IsGenerated(DeviceKind kind, const QString& id);
void TellPlays(const QString& id, bool plays);

// Makes a GStreamer element; logs and returns null when the plugin is
// missing.
Ref<GstElement> Make(const char* factory, const char* name = nullptr);

// Sets a capsfilter's caps and drops the reference handed in.
void SetCaps(GstElement* capsfilter, GstCaps* caps);
// Interleaved S16LE at kSampleRate; channels 0 leaves their number open.
GstCaps* PcmCaps(int channels);

// Runs f on every live bin that registered for that kind of update.
enum class Role { Camera, Microphone, VideoSink, AudioSink, Accompaniment };
class LiveBin
{
public:
    virtual ~LiveBin() = default;
    Role role;
    qint64 key = 0; // uid, or kLocalKey for a camera's preview
};
// Registers bin for updates; the bin keeps live (its probes use it) as
// long as it lives.
void Register(GstElement* bin, std::shared_ptr<LiveBin> live);
// Adds a probe to pad whose data is a share of shared, let go with the
// probe; the probe reads it back with SharedOf.
template <typename T>
void ProbeWith(GstPad* pad, GstPadProbeType type, GstPadProbeCallback callback, const std::shared_ptr<T>& shared)
{
    gst_pad_add_probe(pad, type, callback, new std::shared_ptr<T>(shared),
        [](gpointer data) { delete static_cast<std::shared_ptr<T>*>(data); });
}
template <typename T> T& SharedOf(gpointer probeData)
{
    return **static_cast<std::shared_ptr<T>*>(probeData);
}
// Gives bin a ghost pad named name for element's pad of that name.
void Ghost(GstElement* bin, GstElement* element, const char* name);
// Marks element as a window output (see IsDisplayElement).
void MarkDisplay(GstElement* element);
void ForEach(Role role, const std::function<void(GstElement* bin, LiveBin& live)>& f);

// Video (MediaVideo.cpp): re-reads the view target of key in every live
// bin that draws for it.
void ApplyView(qint64 key);
// The generated camera (MediaGeneratedCamera.cpp): a live bin with a src
// pad "src" of BGRx at 640 x 480 and 30 frames a second, painting uid's
// picture.
Ref<GstElement> GeneratedCamera(unsigned uid);
// Wraps a camera's own element (borrowed: the bin takes a reference of its
// own): asks it for 640 x 480 first and decodes what it gives (raw or
// JPEG), into a bin with a src pad "src"; null without the elements to
// decode.
Ref<GstElement> DecodedCamera(GstElement* device);
// Switches a live camera source to the device of that id.
void SwitchCamera(GstElement* bin, LiveBin& live, const QString& id);
// Audio (MediaAudio.cpp): re-reads volumes, mutes and devices.
void ApplyAudio();
void ApplyDevice(DeviceKind kind);
// The local side of the accompaniment: a bin with an always sink pad
// "sink" taking S16LE at 48000 Hz in two channels, played on the playback
// device at the playback volume and handed to Heard.
Ref<GstElement> MakeAccompanimentOutput();
// Accompaniment (MediaAccompaniment.cpp): mixes the published
// accompaniment into the microphone's buffers passing pad, mono S16LE at
// 48000 Hz.
void MixAccompaniment(GstPad* pad);

// Speaker (MediaSpeaker.cpp): the class's sound leaves through one
// output. Every remote participant's output and the accompaniment heard
// here hand their sound to a SpeakerInput, which plays it into one live mix
// (audiomixer) whose output is the playback device: a device chosen by name
// opens once, whoever speaks. The mix runs as long as anything holds it
// (every output and every voice processor does) and keeps each input
// kSpeakerMarginMs behind its arrival; an input that falls behind or comes
// in a burst is set back onto that margin. The echo canceller's far end is
// taken from the mix right before the device (webrtcechoprobe). A device
// that does not open, or fails while playing, is replaced by a sink that
// plays in time to nobody, and the engine tells the user. Where no sound
// server answers, the program's other sounds (the class video, the device
// test) play into the mix too (Media.h). MediaSpeaker.h holds the class.
class Speaker;
std::shared_ptr<Speaker> HoldSpeaker();
// The speaker's echo probe for one voice processor (a probe serves one),
// with its holder; an empty name when there is none to be had.
struct EchoProbe {
    std::shared_ptr<Speaker> speaker;
    QByteArray name;
};
EchoProbe TakeEchoProbe();
void GiveEchoProbe(const EchoProbe& probe);
// Switches the mix to the playback device of that id.
void UseSpeakerDevice(const QString& id);
constexpr int kSpeakerMarginMs = 50;

// One output's way into the mix, fed by one streaming thread with S16LE at
// 48000 Hz in two channels, in the pace its own pipeline plays it: a live
// source of the speaker's pipeline, made at the first buffer and taken out
// of the mix when this goes.
class SpeakerInput
{
public:
    SpeakerInput();
    ~SpeakerInput();
    SpeakerInput(const SpeakerInput&) = delete;
    SpeakerInput& operator=(const SpeakerInput&) = delete;
    // Takes the buffer.
    void Play(GstBuffer* buffer);
    // False while the chosen device does not play (the user was told), or
    // there is no mix.
    bool DevicePlays() const;

private:
    std::shared_ptr<Speaker> m_speaker;
    // The streaming thread's (and the destructor's, once it is over):
    Ref<GstElement> m_source; // in the speaker's pipeline
    unsigned m_epoch = 0; // of the mix m_next counts in
    guint64 m_next = GST_CLOCK_TIME_NONE; // the mix's running time for the next sample
};

// Replaces the element downstream of pad (inside bin) by the one make
// gives (null: none), once the pad is idle, while bin lives; make runs
// then, in whatever thread that is.
void SwapDownstream(GstElement* bin, GstPad* pad, std::function<Ref<GstElement>()> make);
// Replaces the element named "source" in bin by fresh (borrowed: the bin
// takes a reference of its own), linked to the element named "entry".
void SwapSource(GstElement* bin, GstElement* fresh);

// The class's sound as the local user hears it, for the class recording:
// every source hands on its buffers of S16LE at 48000 Hz, interleaved, with
// the channels given. Sources are kLocalKey (the microphone),
// kAccompanimentKey (the accompaniment) or a remote uid. Any streaming
// thread; cheap when nothing records.
constexpr qint64 kAccompanimentKey = -2;
void Heard(qint64 source, GstBuffer* buffer, int channels);
// The silence of that many samples that a source left out before its next
// buffer (a received stream whose sender kept quiet), as its speaker
// plays it.
void HeardQuiet(qint64 source, size_t samples);

// The quiet a received stream leaves out: its sender sends nothing while
// it is silent, and the speaker plays silence meanwhile. Whatever takes
// the played sound by its samples (the echo canceller's far end, the
// demo's echo path, the class recording) is told of it; otherwise it takes
// the next words for late ones and drops them. One streaming thread uses
// it.
class SoundGaps
{
public:
    SoundGaps();
    // Samples left out before buffer, by the stream's running time.
    size_t Before(GstBuffer* buffer);
    // Follows the stream's segments and flushes.
    void Follow(GstEvent* event);

private:
    GstSegment m_segment;
    GstClockTime m_next = GST_CLOCK_TIME_NONE;
};

// Sound of several sources that arrive each at its own pace, mixed on
// demand: a source plays once prime samples of it wait (and again after it
// ran dry for a while; what comes late of it is dropped as far as more
// than prime samples wait), keeps at most most samples waiting (then the
// newest keep samples), and is forgotten after 10 s unheard. The owner
// locks it.
class SoundQueues
{
public:
    SoundQueues(size_t prime, size_t most, size_t keep);
    ~SoundQueues();
    // Adds a buffer of S16LE with that many channels, mixed down to mono;
    // false when it cannot be read.
    bool Add(qint64 source, GstBuffer* buffer, int channels);
    void Add(qint64 source, const qint16* mono, size_t count);
    // Silence the source left out between its buffers: it stands for the
    // samples that went by meanwhile, so that the next ones are not taken
    // for late. Nothing for a source starting afresh.
    void AddQuiet(qint64 source, size_t count);
    // Adds the next count samples of every playing source into sum.
    void MixInto(int* sum, size_t count);
    void Clear();

    struct Queue;

private:
    // Pays what the queue owes from what waits beyond the margin, and
    // keeps it within the most.
    void Settle(Queue& queue) const;

    size_t m_prime;
    size_t m_most;
    size_t m_keep;
    std::unique_ptr<std::map<qint64, Queue>> m_queues;
};
// Mono S16LE from a buffer of that many (1 to 8) channels; false when the
// buffer cannot be read.
bool MixDown(GstBuffer* buffer, int channels, std::vector<qint16>& mono);

// The mix as it goes to the device, S16LE at 48000 Hz with that many
// channels, its first sample played at clock time at (GStreamer's system
// clock), for the readers of what the speaker plays. The speaker's
// streaming thread; cheap while nobody reads.
void SpeakerPlayed(GstBuffer* buffer, int channels, GstClockTime at);
// What the speaker played over the last two seconds, read back by the
// clock's time, mono at 48000 Hz (the demo's echo path); kept while a
// reader lives. Any thread.
class PlayedReader
{
public:
    PlayedReader();
    ~PlayedReader();
    PlayedReader(const PlayedReader&) = delete;
    PlayedReader& operator=(const PlayedReader&) = delete;
    // count samples, the first the one played at clock time from, then one
    // every step samples of the speaker's (1: its own pace), interpolated;
    // silence where nothing was played.
    void Read(GstClockTime from, double step, qint16* out, size_t count) const;
};
// The voice processor (named "processor") for a microphone source taking
// S16LE mono at 48000 Hz, its echo canceller's far end the speaker's echo
// probe; null (with a log line) when the plugin is missing.
Ref<GstElement> MakeVoiceProcessor();
// How long after it is handed the sound the generated speaker plays it.
GstClockTime GeneratedSpeakerLatency();
// The generated microphone of uid, a bin giving S16LE mono at 48000 Hz:
// uid's own pitch spoken in syllables, or the silence of a missing
// microphone, and the demo's echo path (elements named as Media.h's
// MicrophoneSource says); null when an element is missing.
Ref<GstElement> GeneratedMicrophone(unsigned uid, bool silent);

// Draws text of digits, ':' and '.' in white, centred in area, large or
// small; nothing without a GUI application (text needs its fonts).
void StampText(QPainter& painter, const QRect& area, const QString& text, bool large);

// Peak of a buffer of 16-bit signed samples, 0 to 255.
int Peak(GstBuffer* buffer);
// Scales a volume of 0 to 255 to GStreamer's factor.
double Factor(int volume);

} // namespace rtcmedia
