#pragma once

// Inner parts of this platform's engine, shared by its source files. The
// engine keeps all its state under one process-wide lock; it never calls out
// (event handler, frame observer, Qt objects of another thread) while
// holding it.

#include "platform/RtcEngine.h"
#include "platform/rtc/EngineSeams.h"
#include "platform/rtc/Media.h"
#include "platform/rtc/NetIceServers.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rtcnet {
class JanusRoom;
}

class QThread;
class QTimer;
class QWidget;

namespace rtcengine {

QMutex& Lock();

// Writes line, a call or a callback, to the engine log when one is set,
// and tells the call observer.
void Note(const QString& line);

// A remote user whose pictures arrive.
struct RemoteUser {
    bool decoded = false; // first frame reported
    bool framed = false; // first frame drawn into a view
};

// How often the link is reported while in a channel.
constexpr int kReportMs = 2000;

// Process-wide settings (guarded by Lock()).
struct Settings {
    QString logFile;
    std::shared_ptr<DeviceSource> devices; // null: the system's
    ChannelMaker channels;
    CallObserver observer;
    EngineWrapper wrapper;
};
Settings& State();

// --- Devices (EngineDevices.cpp)
QList<Device> ListDevices(DeviceKind kind);
QString DefaultDeviceId(DeviceKind kind, const QList<Device>& devices);
// The demo's generated device of a kind, listed with PLOVIX_MEDIA_DEMO=1
// when the machine has none of that kind.
Device DemoDevice(DeviceKind kind);
// Whether the engine makes the device's sound or pictures itself (the
// demo's, while it is listed).
bool IsGenerated(DeviceKind kind, const QString& id);
// Hands the media the engine's answers about its devices
// (rtcmedia::DeviceDirectory): as an engine starts and as the device
// source is set.
void AnswerMedia();
rtc::IDeviceCollection* NewCollection(const QList<Device>& devices);
class EngineCore;
rtc::IAudioDeviceManager* NewAudioDeviceManager(std::shared_ptr<EngineCore> engine);
rtc::IVideoDeviceManager* NewVideoDeviceManager(std::shared_ptr<EngineCore> engine);
// Hands a recording or playback volume to the live streams.
void SetMediaVolume(DeviceKind kind, int volume);

class Recorder;
class Mixer;

// The engine. Interface objects handed out by queryInterface keep it alive
// through a shared pointer; after release every call answers -7.
class EngineCore : public rtc::IRtcEngine, public std::enable_shared_from_this<EngineCore>
{
public:
    EngineCore();
    ~EngineCore() override;
    static std::shared_ptr<EngineCore> Live();

    void Start();
    void release(bool sync) override;
    int initialize(const rtc::RtcEngineContext& context) override;
    int queryInterface(int iid, void** inter) override;
    int joinChannel(const char* channelKey, const char* channelName, const char* info, rtc::uid_t uid) override;
    int leaveChannel() override;
    int renewChannelKey(const char* channelKey) override;
    int setChannelProfile(int profile) override;
    int setClientRole(int role) override;
    int enableVideo() override;
    int disableVideo() override;
    int startPreview() override;
    int stopPreview() override;
    int setVideoProfile(int profile, bool swapWidthAndHeight) override;
    int setupRemoteVideo(const rtc::VideoCanvas& canvas) override;
    int setupLocalVideo(const rtc::VideoCanvas& canvas) override;
    int enableAudio() override;
    int disableAudio() override;
    int setAudioProfile(int profile, int scenario) override;

    // Notes the call; -7 when the engine is not initialised (or
    // released), nothing when the call may go on.
    std::optional<int> Enter(const QString& line, bool needsInit = true);

    // Parameters, typed (the parameter interface forwards here).
    int SetBool(const QString& key, bool value);
    int SetInt(const QString& key, int value);
    int SetString(const QString& key, const QString& value);
    int SetObject(const QString& key, const QByteArray& json);
    int GetInt(const QString& key, int& value);
    int SetParameters(const QByteArray& json);

    // Devices (the device managers forward here). Lock() held by callers
    // that pass locked = true.
    QString CurrentDevice(DeviceKind kind);
    int SetCurrentDevice(DeviceKind kind, const QString& id);
    int SetVolume(DeviceKind kind, int volume);
    int GetVolume(DeviceKind kind, int* volume);

    void RegisterObserver(rtc::IVideoFrameObserver* observer);
    // Posts f to the callback thread with the current handler.
    void Post(std::function<void(rtc::IRtcEngineEventHandler*)> f);
    // Runs f on the callback thread, after what was posted before; false
    // (and f never runs) once the engine is released.
    bool InCallbacks(std::function<void()> f);
    void RestartTicker();

    // The transport's reports (any thread): a remote user's first decoded
    // picture, the first drawn into a view, a remote user gone.
    void RemoteVideoDecoded(int session, unsigned uid, int width, int height);
    void RemoteVideoDrawn(unsigned uid, int width, int height);
    void RemoteUserGone(int session, unsigned uid);
    // Posts f to the callback thread, noted as line (unless empty), unless
    // the engine has left the channel of session since.
    void PostInSession(int session, const QString& line, std::function<void(rtc::IRtcEngineEventHandler*)> f);
    // Hands the current mutes to the transport.
    void UpdateSending();
    void MutePeerVideo(unsigned uid, bool muted);
    // Tells the transport whether uid's pictures are wanted: a view is set
    // up for them and they are not switched off.
    void UpdateWanted(unsigned uid);
    // Outside a room the camera shows its user their own picture while the
    // preview is on (EngineCoreViews.cpp); a room shows it itself. Not with
    // Lock() held.
    void UpdatePreview();

    // Control reads, Lock() held.
    bool inChannel = false;
    bool localMuted = true;
    bool previewActive() const;
    QMap<unsigned, QWidget*> boundViews;
    Recorder* recorder() const { return m_recorder.get(); }
    Mixer* mixer() const { return m_mixer.get(); }

private:
    // Notes call and sets one switch of the engine.
    int Switch(const QString& call, bool EngineCore::*state, bool on);
    void StopChannelMedia();
    // Ends the transport's room or other channel, if any, in the transport
    // thread; returns at once. Not with Lock() held.
    void EndRoom();
    // Runs f on the room in the transport thread, if there is one.
    void InRoom(std::function<void(rtcnet::JanusRoom*)> f);
    // Binds the views set up to the media, or lets them go (a room left:
    // its pictures must not be drawn into widgets the program takes away).
    // Not with Lock() held.
    void BindViews(bool bound);
    // Binds the local view again, in the GUI thread, for the own picture.
    void BindLocalView();
    bool AudioMuted() const;
    bool VideoMuted() const;
    // Forgets uid's view when the widget goes away (or another takes its
    // place): its pictures are no longer received.
    void WatchView(unsigned uid, QWidget* view);
    // The callback thread's worker; null once released.
    QObject* CallbackWorker() const;
    void QualityTick();
    int m_lastmile = -1; // the last one reported (callback thread)

    bool m_initialized = false;
    bool m_released = false;
    rtc::IRtcEngineEventHandler* m_handler = nullptr;
    rtc::IVideoFrameObserver* m_observer = nullptr;
    QString m_appId;
    QString m_channel;
    rtc::uid_t m_uid = 0;
    int m_session = 0; // bumped by every join and leave
    bool m_noMediaServer = false; // joined with an id that names no media server
    QElapsedTimer m_joinedAt;
    int m_channelProfile = 0;
    int m_role = rtc::CLIENT_ROLE_BROADCASTER;
    bool m_videoEnabled = false;
    bool m_secondSwitch = true;
    bool m_preview = false;
    bool m_capture = true;
    QSet<unsigned> m_mutedPeers;
    QList<rtcnet::IceRelay> m_relays; // of "rtc.ice_servers"
    QMap<QString, QString> m_params; // keys without an effect, as set
    QString m_current[3];
    QMap<QString, int> m_volumes; // kind prefix ("in:", "out:") -> 0..255

    QThread* m_callbackThread = nullptr;
    QObject* m_callbackWorker = nullptr;
    QTimer* m_ticker = nullptr; // lives in the callback thread
    QThread* m_transportThread = nullptr;
    QObject* m_transportWorker = nullptr; // lives in the transport thread
    rtcnet::JanusRoom* m_room = nullptr; // lives in the transport thread
    int m_endingRooms = 0; // rooms left whose teardown has not run yet
    Channel* m_other = nullptr; // the same, for an id that names no media server
    QMap<unsigned, RemoteUser> m_remote;
    QMap<unsigned, QMetaObject::Connection> m_viewWatches;
    std::mutex m_previewLock; // taken before Lock()
    rtcmedia::Preview m_ownPicture; // guarded by m_previewLock
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<Mixer> m_mixer;
};

} // namespace rtcengine
