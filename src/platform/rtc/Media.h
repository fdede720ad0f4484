#pragma once

// The engine's local and rendering media as GStreamer elements that the
// transport plugs into its pipelines: camera and microphone sources, and
// sinks for what a remote user sends. Caps are fixed so the transport can
// rely on them. The bins follow the process-wide media state below while
// they run: a device, a volume, a mute or a view set later reaches every
// live bin it concerns. Every function may be called from any thread;
// views are bound in the GUI thread (the call hops there when needed).

#include "platform/rtc/MediaDevice.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstObject GstObject;
typedef struct _GstMessage GstMessage;
typedef struct _GstBuffer GstBuffer;
class QWidget;
namespace rtc {
class IVideoFrameObserver;
} // namespace rtc

namespace rtcmedia {

struct Unref; // MediaRef.h
// An element of one's own, MediaRef.h's Ref<GstElement>: the makers below
// hand out what they make sunk; a bin or pipeline it is added to takes a
// reference of its own.
using ElementRef = std::unique_ptr<GstElement, Unref>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 30;
constexpr int kSampleRate = 48000;

// Initialises GStreamer once per process.
void Init();
// Starts, in the background and once per process, what the first peer
// connection would otherwise wait for: the media plugins and the DTLS
// certificate every connection of the process shares.
void Prepare();

// A bin with an always src pad "src" of
// video/x-raw,format=I420,width=640,height=480,framerate=30/1. It draws
// the local preview into the local view and hands each frame to the frame
// observer's onCaptureVideoFrame.
ElementRef MakeCameraSource(const QString& deviceId, unsigned uid);
// A camera's pictures for a view of the program's own (the device test),
// outside the engine's media state: a bin with an always src pad "src" of
// raw video, the real camera decoded or, for a generated camera, the same
// picture of uid that the engine sends. Null when the camera is not there
// or does not open.
ElementRef MakeCameraPictures(const QString& deviceId, unsigned uid);
// A bin with an always src pad "src" of
// audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved at the
// recording volume, silent while muted; it measures the local level. A
// generated microphone speaks at a pitch of uid's own; a missing one is
// silent.
ElementRef MakeMicrophoneSource(const QString& deviceId, unsigned uid = 0);
// The demo's echo path (PLOVIX_MEDIA_DEMO_ECHO=1, with PLOVIX_MEDIA_DEMO=1):
// what the speaker plays comes back into the generated microphone, 6 dB
// down, with a little noise, as a laptop's speaker does into its
// microphone. In generated microphones made from now on, the generated
// speaker plays speakerLatencyMs (55 ms as made) after it is handed the
// sound, the echo comes back 25 ms after that, and the path's clock runs
// driftPpm apart from the microphone's (0 as made).
void SetDemoEchoPath(int speakerLatencyMs, int driftPpm);
// A bin with an always sink pad "sink" taking raw video of any size. It draws into uid's view, hands each frame to
// onRenderVideoFrame and calls the first-frame handler once, on the first
// frame drawn into a view.
ElementRef MakeRemoteVideoSink(unsigned uid);
// Hands uid's last received picture to onRenderVideoFrame once more: a
// still picture while its stream is held back. Any thread.
void RepeatLastPicture(unsigned uid);
// A bin with an always sink pad "sink" taking raw audio. It plays into the
// speaker's mix at the playback volume, unless uid is muted, and measures
// uid's level. Set to NULL and dropped, its part of the mix goes with it.
ElementRef MakeRemoteAudioSink(unsigned uid);

// --- The program's other sounds through the class mix (MediaSpeaker*.cpp).
// Where no sound server answers, the sound devices are opened directly,
// and one that admits one opener (a card's hw: device) is the mix's while
// it runs: the program's other sounds play into the mix instead. Whether a
// sound server (PulseAudio, PipeWire's) answers; any thread.
bool SoundServerAnswers();
// A bin with an always sink pad "sink" taking raw audio, played into the
// class mix as it comes, in its pipeline's pace (the device test's sounds),
// at its own loudness. It posts an error when the mix's device does not
// play (the engine tells the user, if one runs); null when there is no mix.
ElementRef MakeSpeakerSink();
// Sound another library writes (the class video's, by libmpv), played
// into the class mix: raw PCM, S16LE at 48000 Hz in two channels, written
// into the file Path() names (a pipe's end, open while this lives). What
// comes in a burst is played in its pace; what comes after a pause starts
// a little after it comes. The mix is held while sound comes. Any thread.
class SpeakerPipe
{
public:
    // Null when no pipe can be made.
    static std::unique_ptr<SpeakerPipe> Open();
    ~SpeakerPipe();
    SpeakerPipe(const SpeakerPipe&) = delete;
    SpeakerPipe& operator=(const SpeakerPipe&) = delete;
    QString Path() const;
    // About how long after it is written a sample is heard.
    qint64 DelayMs() const;
    // While held (the writer paused), what waits to be played waits.
    void Hold(bool held);
    // The writer jumped (a seek, another file): what waits is dropped.
    void Jumped();

    struct Inner;

private:
    SpeakerPipe() = default;
    std::shared_ptr<Inner> m_inner;
};

// Whether object is, or lies inside, the output drawing a bin's pictures
// into a view. Such an output fails alone (a window gone, a size refused)
// and is built anew; its errors are not the stream's.
bool IsDisplayElement(GstObject* object);

// Makes pipeline's streaming threads joined when their tasks stop, so that
// none is left once it is set to NULL (MediaThreads.cpp); returns it. A
// pipeline with a bus sync handler of its own passes each message to
// OwnStreamingThread there instead.
GstElement* OwnThreads(GstElement* pipeline);
void OwnStreamingThread(GstMessage* message);

// --- What a program may watch of the engine's media: each part as it is
// made, before it runs. The element is borrowed: the watcher may add probes
// to its pads, connect to its signals and look its elements up by name
// while it lives, and must hold nothing of it beyond. The watcher is called
// in the thread making the part, never under a lock of the engine's. The
// names of the elements inside a part that the comments give stay as they
// are: programs look them up.
enum class Part {
    Publisher, // a sending connection's pipeline; key: the local uid
    Subscriber, // a receiving connection's pipeline; key: the local uid
    Preview, // the camera's pipeline outside a room (Preview); key: the local uid
    Speaker, // the class mix's pipeline; key: 0
    // MakeCameraSource's bin; key: uid. Its elements: "source", the camera's
    // own (or generated) element; "tap", whose src pad hands each frame to
    // the frame observer; "display", whose src pad feeds "output", what draws
    // into the view (swapped as the view changes).
    CameraSource,
    // MakeMicrophoneSource's bin; key: uid. "source" is the device's
    // element, put anew into the bin (element-added) when the device
    // changes; a generated microphone's is a bin of "tone" (audiotestsrc:
    // wave 4, silence, for a microphone that is missing), spoken in
    // syllables as it leaves, and "voice" (a capsfilter, S16LE mono at
    // 48000 Hz), where the demo's echo path joins what leaves it. Then
    // "caps" (the bin's format), "processor" (webrtcdsp, the voice
    // processing, when there is one), "volume" (the recording volume) and
    // "mute", whose src pad is the bin's.
    MicrophoneSource,
    // MakeRemoteVideoSink's bin; key: the remote uid. Its elements: "tap",
    // whose src pad hands each frame to the frame observer (a picture handed
    // again by RepeatLastPicture does not pass it); "display" and "output"
    // as in CameraSource.
    RemoteVideoSink,
    // MakeRemoteAudioSink's bin; key: the remote uid. "volume" is its
    // volume and mute; "output" (an appsink) hands the speaker what leaves
    // it, S16LE stereo at 48000 Hz.
    RemoteAudioSink,
    // The accompaniment's local output bin; key: 0; its elements as a
    // RemoteAudioSink's.
    AccompanimentOutput,
    ReceivedBranch, // a received stream's depayloading and decoding bin; key: the remote uid
};
using PartWatcher = std::function<void(Part part, qint64 key, GstElement* element)>;
// Null stops the watching. Any thread.
void UsePartWatcher(PartWatcher watcher);
// Tells the watcher, if any, of a part just made.
void WatchPart(Part part, qint64 key, GstElement* element);

// --- The class recording's tap on what the local user hears (MediaHeard.cpp):
// while it is set, every source hands it its sound, S16LE at kSampleRate,
// interleaved, in the source's streaming thread. One tap at a time; false
// (and nothing changes) while another is set. Any thread.
class HeardTap
{
public:
    virtual ~HeardTap() = default;
    // source: a remote uid, or the microphone's or accompaniment's key.
    virtual void Add(qint64 source, GstBuffer* buffer, int channels) = 0;
    // The silence of samples that source left out before its next buffer.
    virtual void AddQuiet(qint64 source, size_t samples) = 0;
};
bool SetHeardTap(std::shared_ptr<HeardTap> tap);
// Takes tap off when it is the one set.
void ClearHeardTap(const HeardTap* tap);

// --- Media state
void SetFrameObserver(rtc::IVideoFrameObserver* observer);
// Where the local preview and uid's pictures are drawn; null unbinds. A
// view gets a native window when the display has them (X11); elsewhere
// (offscreen) pictures reach only the frame observer.
void SetLocalView(QWidget* view);
void SetRemoteView(unsigned uid, QWidget* view);
// Called from a streaming thread with uid and the picture's size.
void SetFirstFrameHandler(std::function<void(unsigned uid, int width, int height)> handler);
// The device every live bin of that kind switches to; a bin made later
// uses the id it is made with.
void SetDevice(DeviceKind kind, const QString& id);
// The device the media of that kind uses: the one last set while the
// engine still lists it, else the system default; empty when there is none.
QString ChosenDevice(DeviceKind kind);
// Volumes 0 to 255, 255 being the stream's own loudness.
void SetRecordingVolume(int volume);
void SetPlaybackVolume(int volume);
void SetMicrophoneMuted(bool muted);

// Peak levels (0 to 255) since the previous call.
struct AudioLevels {
    int local = 0;
    QMap<unsigned, int> remote;
};
AudioLevels Levels();
// The engine's volume indication from levels: the users heard (the local
// one included) and the loudest level among them.
struct VolumeIndication {
    int speakers = 0;
    int total = 0;
};
VolumeIndication Indication(const AudioLevels& levels);

// The local camera outside a channel: a camera source in a pipeline of its
// own, drawing into the local view. The engine stops it before it opens the
// camera for sending.
class Preview
{
public:
    Preview();
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;
    bool Start(const QString& deviceId, unsigned uid);
    void Stop();
    bool IsRunning() const { return m_running != nullptr; }

private:
    struct Running;
    std::unique_ptr<Running> m_running;
};

// The accompaniment: a sound file decoded and played on the playback device
// at the playback volume (under its mute) and, unless loopback, mixed into
// what every microphone source sends, one made later included. With
// replace, the microphone's own sound is left out until it ends or stops.
// cycle counts the plays; below 0 it repeats until stopped. Started
// paused, it is ready at its start and nothing of it is heard or sent
// until Pause(false). Its position is the decoding pipeline's. Any thread.
class Accompaniment
{
public:
    // Null when the file does not decode to sound.
    static std::unique_ptr<Accompaniment> Start(
        const QString& path, bool loopback, bool replace, int cycle, bool paused = false);
    ~Accompaniment();
    Accompaniment(const Accompaniment&) = delete;
    Accompaniment& operator=(const Accompaniment&) = delete;
    bool Pause(bool paused);
    // 0 to 100, 100 being the file's own loudness.
    void SetVolume(int volume);
    // Returns once the sound from there on is ready.
    bool Seek(qint64 ms);
    // Milliseconds into the file; -1 when unknown.
    qint64 Position() const;
    // The last play is over (or the file failed to play on).
    bool Ended() const;

    struct Inner;

private:
    Accompaniment() = default;
    std::shared_ptr<Inner> m_inner;
};

// --- Devices (MediaDeviceElements.cpp)
// The machine's devices as GStreamer's device monitor lists them.
struct MonitoredDevice {
    QString name; // display name
    QString internalName; // the platform's own name (PulseAudio, ALSA), when known
    QString path; // a camera's device node, when known
};
QList<MonitoredDevice> MonitoredDevices(DeviceKind kind);
// The element that opens the device of that id (as the engine's device
// list names it); null for a generated device, or when the device does not open (*failed is then set).
ElementRef MakeDeviceElement(DeviceKind kind, const QString& id, bool* failed = nullptr);

} // namespace rtcmedia
