// This platform's engine: it answers every call the program makes with the
// results the vendor's engine gives, runs its callbacks on threads of its
// own, lists the system's devices, plays accompaniment files and records
// real audio files. When the application id names a media server (a ws://
// or wss:// address) it carries the room's audio and video through it; any
// other id is a wrong one, unless a channel maker was handed over for it.
#include "EngineCore.h"
#include "EngineMixer.h"
#include "EngineRecorder.h"
#include "Media.h"
#include "NetJanusRoom.h"
#include "platform/RtcEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>
#include <QTimer>
#include <glib.h>
#include <malloc.h>

using namespace rtcengine;

namespace {

QMutex s_liveLock;
std::weak_ptr<EngineCore> s_live;
// The factory's reference: the engine lives until release().
std::shared_ptr<EngineCore> s_owned;

QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

const char* OnOff(bool on)
{
    return on ? "true" : "false";
}

QObject* StartWorker(QThread* thread, const QString& name)
{
    thread->setObjectName(name);
    auto* worker = new QObject();
    worker->moveToThread(thread);
    thread->start();
    return worker;
}

// How long release waits for the engine's threads to end: the transport's
// runs the teardowns of the rooms left before.
constexpr int kThreadEndMs = 10000;

// Deletes the worker (and its timers) in its own thread, after what was
// posted to it before, and stops the thread, waiting for it a bounded time.
// Called from any other thread.
void StopWorker(QThread* thread, QObject* worker)
{
    if (!thread)
        return;
    if (QThread::currentThread() == thread) {
        qWarning() << "RTC engine released from its own thread" << thread->objectName();
        return;
    }
    QMetaObject::invokeMethod(worker, [worker, thread] {
        delete worker;
        thread->quit();
    });
    if (thread->wait(QDeadlineTimer(kThreadEndMs))) {
        delete thread;
        return;
    }
    // Left to end on its own; what it still runs holds nothing of the
    // engine's but a weak reference.
    qWarning() << "RTC engine: the thread" << thread->objectName() << "did not end in time";
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

// What a room's end, or an outage's, leaves idle goes back to the system:
// GLib's pool threads the pipelines' tasks ran in, and the pages the
// allocator keeps of the freed buffers (their many threads leave them
// spread over arenas, where they would stay until the next lesson).
void GiveBackIdle()
{
    g_thread_pool_stop_unused_threads();
    malloc_trim(0);
}

bool IsMediaServer(const QString& appId)
{
    return appId.startsWith(QLatin1String("ws://")) || appId.startsWith(QLatin1String("wss://"));
}

// The transport's reports, for the channel session they belong to.
class RoomHooks : public rtcnet::RoomHooks
{
public:
    RoomHooks(std::weak_ptr<EngineCore> engine, int session)
        : m_engine(std::move(engine))
        , m_session(session)
    { }
    void Post(const QString& line, std::function<void(rtc::IRtcEngineEventHandler*)> f) override
    {
        if (auto engine = m_engine.lock())
            engine->PostInSession(m_session, line, std::move(f));
    }
    void RemoteUserGone(unsigned uid) override
    {
        if (auto engine = m_engine.lock())
            engine->RemoteUserGone(m_session, uid);
    }
    void MediaBack() override { GiveBackIdle(); }
    void RemoteVideoDecoded(unsigned uid, int width, int height) override
    {
        if (auto engine = m_engine.lock())
            engine->RemoteVideoDecoded(m_session, uid, width, height);
    }

private:
    std::weak_ptr<EngineCore> m_engine;
    int m_session;
};

} // namespace

namespace {

rtc::IRtcEngine* MakeEngine()
{
    auto engine = std::make_shared<EngineCore>();
    engine->Start();
    QMutexLocker lock(&s_liveLock);
    s_live = engine;
    s_owned = engine;
    return engine.get();
}

} // namespace

rtc::IRtcEngine* createRtcEngine()
{
    Note(QStringLiteral("createRtcEngine"));
    EngineWrapper wrapper;
    {
        QMutexLocker lock(&Lock());
        wrapper = State().wrapper;
    }
    return wrapper ? wrapper(MakeEngine) : MakeEngine();
}

const char* getRtcEngineVersion(int* build)
{
    Note(QStringLiteral("getRtcEngineVersion"));
    if (build)
        *build = 1;
    return "2.2.0.1 (plovix)";
}

namespace rtcengine {

std::shared_ptr<EngineCore> EngineCore::Live()
{
    QMutexLocker lock(&s_liveLock);
    return s_live.lock();
}

EngineCore::EngineCore() = default;

EngineCore::~EngineCore() = default;

void EngineCore::Start()
{
    m_callbackThread = new QThread();
    m_callbackWorker = StartWorker(m_callbackThread, QStringLiteral("RTC callbacks"));
    m_transportThread = new QThread();
    m_transportWorker = StartWorker(m_transportThread, QStringLiteral("RTC transport"));
    m_recorder = std::make_unique<Recorder>();
    m_mixer = std::make_unique<Mixer>();
    AnswerMedia();
    std::weak_ptr<EngineCore> self = shared_from_this();
    rtcmedia::SetFirstFrameHandler([self](unsigned uid, int width, int height) {
        if (auto engine = self.lock())
            engine->RemoteVideoDrawn(uid, width, height);
    });
}

std::optional<int> EngineCore::Enter(const QString& line, bool needsInit)
{
    Note(line);
    QMutexLocker lock(&Lock());
    if (m_released || (needsInit && !m_initialized))
        return int(rtc::ERR_NOT_INITIALIZED);
    return std::nullopt;
}

void EngineCore::release(bool sync)
{
    Note(QStringLiteral("release sync=%1").arg(OnOff(sync)));
    QList<unsigned> bound;
    QList<QMetaObject::Connection> watches;
    {
        QMutexLocker lock(&Lock());
        if (m_released)
            return;
        m_released = true;
        inChannel = false;
        bound = boundViews.keys();
        boundViews.clear();
        watches = m_viewWatches.values();
        m_viewWatches.clear();
    }
    for (const QMetaObject::Connection& watch : watches)
        QObject::disconnect(watch);
    // Whatever the flag: files are finished and no callback runs after this.
    EndRoom();
    UpdatePreview();
    rtcmedia::SetFrameObserver(nullptr);
    rtcmedia::SetFirstFrameHandler({});
    rtcmedia::SetLocalView(nullptr);
    for (unsigned uid : bound)
        rtcmedia::SetRemoteView(uid, nullptr);
    m_recorder->Stop();
    m_mixer->Stop();
    // The rooms left end first: the program's end waits for them, bounded.
    StopWorker(m_transportThread, m_transportWorker);
    m_transportThread = nullptr;
    m_transportWorker = nullptr;
    StopWorker(m_callbackThread, m_callbackWorker);
    m_callbackThread = nullptr;
    m_callbackWorker = nullptr;
    m_ticker = nullptr;
    QMutexLocker lock(&s_liveLock);
    if (s_owned.get() == this)
        s_owned.reset(); // may delete this engine: nothing may follow
}

int EngineCore::initialize(const rtc::RtcEngineContext& context)
{
    if (auto rc = Enter(QStringLiteral("initialize appId=%1").arg(Text(context.appId)), false))
        return *rc;
    if (Text(context.appId).isEmpty())
        return rtc::ERR_INVALID_ARGUMENT;
    QMutexLocker lock(&Lock());
    if (inChannel)
        return rtc::ERR_ALREADY_IN_CHANNEL;
    m_handler = context.eventHandler;
    m_appId = Text(context.appId);
    m_initialized = true;
    // The join follows at once: its first connection finds the media stack
    // ready, or nearly.
    if (IsMediaServer(m_appId))
        rtcmedia::Prepare();
    return rtc::ERR_OK;
}

int EngineCore::joinChannel(const char* channelKey, const char* channelName, const char* info, rtc::uid_t uid)
{
    const QString channel = Text(channelName);
    if (auto rc = Enter(QStringLiteral("joinChannel key=%1 channel=%2 info=%3 uid=%4")
                            .arg(Text(channelKey), channel, Text(info))
                            .arg(uid)))
        return *rc;
    if (channel.isEmpty())
        return rtc::ERR_INVALID_ARGUMENT;
    int session = 0;
    ChannelMaker makeChannel;
    rtcnet::JoinParams params;
    params.microphone = CurrentDevice(DeviceKind::Recording);
    params.camera = CurrentDevice(DeviceKind::Camera);
    {
        QMutexLocker lock(&Lock());
        if (inChannel)
            return rtc::ERR_ALREADY_IN_CHANNEL;
        inChannel = true;
        m_noMediaServer = false;
        m_channel = channel;
        m_uid = uid;
        session = ++m_session;
        m_joinedAt.start();
        m_remote.clear();
        makeChannel = State().channels;
        params.server = QUrl(m_appId);
        params.key = Text(channelKey);
        params.room = channel;
        params.uid = uid;
        params.sendAudio = params.sendVideo = m_role == rtc::CLIENT_ROLE_BROADCASTER;
        for (auto view = boundViews.cbegin(); view != boundViews.cend(); ++view) {
            if (view.key() != uid && !m_mutedPeers.contains(view.key()))
                params.wantedPeers.insert(view.key());
        }
        params.relays = m_relays;
        params.audioMuted = AudioMuted();
        params.videoMuted = VideoMuted();
    }
    std::weak_ptr<EngineCore> self = shared_from_this();
    BindViews(true);
    if (IsMediaServer(m_appId)) {
        auto* room = new rtcnet::JanusRoom(params, std::make_shared<RoomHooks>(self, session));
        room->moveToThread(m_transportThread);
        {
            QMutexLocker lock(&Lock());
            m_room = room;
        }
        // The room opens the camera itself, once the rooms left before have
        // let it go: it starts after their teardowns, in the same thread.
        UpdatePreview();
        QMetaObject::invokeMethod(room, [room] { room->Start(); });
        RestartTicker();
        return rtc::ERR_OK;
    }
    if (makeChannel) {
        Channel* other = makeChannel(params, std::make_shared<RoomHooks>(self, session));
        other->moveToThread(m_transportThread);
        {
            QMutexLocker lock(&Lock());
            m_other = other;
        }
        QMetaObject::invokeMethod(other, [other] { other->Start(); });
        RestartTicker();
        return rtc::ERR_OK;
    }
    // A school's id that names no media server is a wrong one: the join
    // never succeeds, the link reads down, and the loss is told in time, as
    // for a server that cannot be reached.
    qWarning().noquote() << "RTC engine: the application id names no media server; the channel" << channel
                         << "carries no media";
    {
        QMutexLocker lock(&Lock());
        m_noMediaServer = true;
    }
    RestartTicker();
    QObject* worker = m_callbackWorker;
    QMetaObject::invokeMethod(worker, [=] {
        QTimer::singleShot(rtcnet::kLostAfterMs, worker, [=] {
            auto engine = self.lock();
            {
                QMutexLocker lock(&Lock());
                if (!engine || engine->m_released || !engine->inChannel || engine->m_session != session)
                    return;
            }
            engine->Post([](rtc::IRtcEngineEventHandler* h) { h->onConnectionLost(); });
        });
    });
    return rtc::ERR_OK;
}

int EngineCore::leaveChannel()
{
    if (auto rc = Enter(QStringLiteral("leaveChannel")))
        return *rc;
    rtc::RtcStats stats;
    {
        QMutexLocker lock(&Lock());
        if (!inChannel)
            return rtc::ERR_OK;
        inChannel = false;
        ++m_session;
        stats.duration = unsigned(m_joinedAt.elapsed() / 1000);
        stats.users = unsigned(m_remote.size() + 1);
        if (m_room || m_other) {
            const rtcnet::LinkReport report = m_room ? m_room->Report() : m_other->Report();
            stats.txBytes = unsigned(report.txBytes);
            stats.rxBytes = unsigned(report.rxBytes);
        }
        m_remote.clear();
    }
    // The room ends in the transport thread; the views it drew into are
    // let go now, before the program can take their widgets away.
    EndRoom();
    BindViews(false);
    UpdatePreview();
    StopChannelMedia();
    RestartTicker(); // stops it: no longer in the channel
    Post([stats](rtc::IRtcEngineEventHandler* h) {
        Note(QStringLiteral("callback onLeaveChannel"));
        h->onLeaveChannel(stats);
    });
    return rtc::ERR_OK;
}

int EngineCore::renewChannelKey(const char* channelKey)
{
    // The key is a secret: the log names the call only.
    if (auto rc = Enter(QStringLiteral("renewChannelKey")))
        return *rc;
    const QString key = Text(channelKey);
    if (key.isEmpty())
        return rtc::ERR_INVALID_ARGUMENT;
    {
        QMutexLocker lock(&Lock());
        if (!inChannel)
            return rtc::ERR_NOT_READY;
    }
    InRoom([key](rtcnet::JanusRoom* room) { room->RenewKey(key); });
    return rtc::ERR_OK;
}

void EngineCore::StopChannelMedia()
{
    m_recorder->Stop();
    m_mixer->Stop();
}

void EngineCore::EndRoom()
{
    QMutexLocker lock(&Lock());
    rtcnet::JanusRoom* room = nullptr;
    Channel* other = nullptr;
    std::swap(room, m_room);
    std::swap(other, m_other);
    if ((!room && !other) || !m_transportWorker)
        return;
    ++m_endingRooms;
    // Posted under the lock: whatever was posted to the room before it was
    // taken out runs first. Every connection and pipeline of the room ends
    // there, before the next room of the thread starts; then the camera is
    // free for the preview again.
    std::weak_ptr<EngineCore> self = shared_from_this();
    QMetaObject::invokeMethod(m_transportWorker, [self, room, other] {
        delete other;
        if (room) {
            room->Stop();
            delete room;
        }
        GiveBackIdle();
        auto engine = self.lock();
        if (!engine)
            return;
        {
            QMutexLocker ended(&Lock());
            --engine->m_endingRooms;
        }
        engine->UpdatePreview();
    });
}

void EngineCore::InRoom(std::function<void(rtcnet::JanusRoom*)> f)
{
    // Posted under the lock: the room's teardown, posted once it is taken
    // out under the same lock, runs after this.
    QMutexLocker lock(&Lock());
    if (rtcnet::JanusRoom* room = m_room)
        QMetaObject::invokeMethod(room, [room, f] { f(room); });
}

void EngineCore::BindViews(bool bound)
{
    QMap<unsigned, QWidget*> views;
    unsigned own = 0;
    {
        QMutexLocker lock(&Lock());
        views = boundViews;
        own = m_uid;
    }
    for (auto view = views.cbegin(); view != views.cend(); ++view) {
        if (view.key() == own)
            rtcmedia::SetLocalView(bound ? view.value() : nullptr);
        else
            rtcmedia::SetRemoteView(view.key(), bound ? view.value() : nullptr);
    }
}

bool EngineCore::AudioMuted() const
{
    return localMuted || !m_secondSwitch;
}

bool EngineCore::VideoMuted() const
{
    return !m_videoEnabled || !m_capture;
}

void EngineCore::UpdateSending()
{
    bool audioMuted = false;
    bool videoMuted = false;
    {
        QMutexLocker lock(&Lock());
        audioMuted = AudioMuted();
        videoMuted = VideoMuted();
    }
    // Muted or with audio disabled, the microphone sends silence.
    rtcmedia::SetMicrophoneMuted(audioMuted);
    InRoom([audioMuted, videoMuted](rtcnet::JanusRoom* room) {
        room->SetAudioMuted(audioMuted);
        room->SetVideoMuted(videoMuted);
    });
}

void EngineCore::MutePeerVideo(unsigned uid, bool muted)
{
    {
        QMutexLocker lock(&Lock());
        if (muted)
            m_mutedPeers.insert(uid);
        else
            m_mutedPeers.remove(uid);
    }
    UpdateWanted(uid);
}

void EngineCore::UpdateWanted(unsigned uid)
{
    bool wanted = false;
    {
        QMutexLocker lock(&Lock());
        wanted = uid != m_uid && boundViews.contains(uid) && !m_mutedPeers.contains(uid);
    }
    InRoom([uid, wanted](rtcnet::JanusRoom* room) { room->SetPeerVideoWanted(uid, wanted); });
}

void EngineCore::PostInSession(int session, const QString& line, std::function<void(rtc::IRtcEngineEventHandler*)> f)
{
    Post([this, session, line, f](rtc::IRtcEngineEventHandler* h) {
        {
            QMutexLocker lock(&Lock());
            if (m_session != session)
                return;
        }
        if (!line.isEmpty())
            Note(line);
        f(h);
    });
}

QObject* EngineCore::CallbackWorker() const
{
    QMutexLocker lock(&Lock());
    return m_released ? nullptr : m_callbackWorker;
}

void EngineCore::Post(std::function<void(rtc::IRtcEngineEventHandler*)> f)
{
    std::weak_ptr<EngineCore> self = shared_from_this();
    InCallbacks([self, f] {
        auto engine = self.lock();
        rtc::IRtcEngineEventHandler* handler = nullptr;
        {
            QMutexLocker lock(&Lock());
            if (!engine || engine->m_released)
                return;
            handler = engine->m_handler;
        }
        if (handler)
            f(handler);
    });
}

bool EngineCore::InCallbacks(std::function<void()> f)
{
    QObject* worker = CallbackWorker();
    if (worker)
        QMetaObject::invokeMethod(worker, std::move(f), Qt::QueuedConnection);
    return worker != nullptr;
}

void EngineCore::RestartTicker()
{
    QObject* worker = CallbackWorker();
    if (!worker)
        return;
    std::weak_ptr<EngineCore> self = shared_from_this();
    QMetaObject::invokeMethod(worker, [self, worker] {
        auto engine = self.lock();
        if (!engine)
            return;
        int interval = 0;
        {
            QMutexLocker lock(&Lock());
            if (engine->m_released)
                return;
            interval = engine->inChannel ? kReportMs : 0;
        }
        if (!engine->m_ticker) {
            engine->m_ticker = new QTimer(worker);
            QObject::connect(engine->m_ticker, &QTimer::timeout, worker, [self] {
                if (auto live = self.lock())
                    live->QualityTick();
            });
        }
        if (interval > 0)
            engine->m_ticker->start(interval);
        else
            engine->m_ticker->stop();
    });
}

void EngineCore::QualityTick()
{
    rtc::IRtcEngineEventHandler* handler = nullptr;
    rtcnet::LinkReport report;
    rtc::RtcStats stats;
    {
        QMutexLocker lock(&Lock());
        if (m_released || !inChannel)
            return;
        handler = m_handler;
        // Without the media server a school's lesson needs, the link is
        // down.
        if (m_room) {
            report = m_room->Report();
        } else if (m_other) {
            report = m_other->Report();
        } else {
            report.users = unsigned(m_remote.size()) + 1;
            if (m_noMediaServer)
                report.tx = report.rx = 6;
        }
        stats.duration = unsigned(m_joinedAt.elapsed() / 1000);
        stats.txBytes = unsigned(report.txBytes);
        stats.rxBytes = unsigned(report.rxBytes);
        stats.users = report.users;
    }
    if (!handler)
        return;
    handler->onNetworkQuality(0, report.tx, report.rx);
    // Of another user, what arrives of them tells of their way up; their
    // way down is not seen here.
    for (const rtcnet::LinkReport::Remote& remote : qAsConst(report.remotes)) {
        handler->onNetworkQuality(remote.uid, remote.quality, 0);
        if (remote.audio)
            handler->onAudioQuality(remote.uid, remote.audioQuality, ushort(qBound(0, remote.delayMs, 0xffff)),
                ushort(qBound(0, remote.lostPercent, 100)));
    }
    handler->onRtcStats(stats);
    // The last mile, the worse way between this user and the server, is
    // told when it changes.
    const int lastmile = qMax(report.tx, report.rx);
    if (lastmile != m_lastmile) {
        m_lastmile = lastmile;
        handler->onLastmileQuality(lastmile);
    }
}

int EngineCore::setChannelProfile(int profile)
{
    if (auto rc = Enter(QStringLiteral("setChannelProfile %1").arg(profile)))
        return *rc;
    if (profile != rtc::CHANNEL_PROFILE_COMMUNICATION && profile != rtc::CHANNEL_PROFILE_LIVE_BROADCASTING)
        return rtc::ERR_INVALID_ARGUMENT;
    QMutexLocker lock(&Lock());
    if (inChannel)
        return rtc::ERR_NOT_READY;
    m_channelProfile = profile;
    return rtc::ERR_OK;
}

int EngineCore::setClientRole(int role)
{
    if (auto rc = Enter(QStringLiteral("setClientRole %1").arg(role)))
        return *rc;
    if (role != rtc::CLIENT_ROLE_BROADCASTER && role != rtc::CLIENT_ROLE_AUDIENCE)
        return rtc::ERR_INVALID_ARGUMENT;
    QMutexLocker lock(&Lock());
    m_role = role;
    return rtc::ERR_OK;
}

int EngineCore::enableVideo()
{
    return Switch(QStringLiteral("enableVideo"), &EngineCore::m_videoEnabled, true);
}

int EngineCore::disableVideo()
{
    return Switch(QStringLiteral("disableVideo"), &EngineCore::m_videoEnabled, false);
}

int EngineCore::startPreview()
{
    return Switch(QStringLiteral("startPreview"), &EngineCore::m_preview, true);
}

int EngineCore::stopPreview()
{
    return Switch(QStringLiteral("stopPreview"), &EngineCore::m_preview, false);
}

int EngineCore::setVideoProfile(int profile, bool swapWidthAndHeight)
{
    if (auto rc = Enter(QStringLiteral("setVideoProfile %1 swap=%2").arg(profile).arg(OnOff(swapWidthAndHeight))))
        return *rc;
    return profile < 0 ? rtc::ERR_INVALID_ARGUMENT : rtc::ERR_OK;
}

int EngineCore::setupRemoteVideo(const rtc::VideoCanvas& canvas)
{
    if (auto rc = Enter(QStringLiteral("setupRemoteVideo uid=%1 mode=%2 view=%3")
                            .arg(canvas.uid)
                            .arg(canvas.renderMode)
                            .arg(canvas.view ? "set" : "none")))
        return *rc;
    {
        QMutexLocker lock(&Lock());
        if (canvas.view)
            boundViews.insert(canvas.uid, canvas.view);
        else
            boundViews.remove(canvas.uid);
    }
    UpdateWanted(canvas.uid);
    rtcmedia::SetRemoteView(canvas.uid, canvas.view);
    WatchView(canvas.uid, canvas.view);
    return rtc::ERR_OK;
}

int EngineCore::setupLocalVideo(const rtc::VideoCanvas& canvas)
{
    if (auto rc = Enter(QStringLiteral("setupLocalVideo uid=%1 mode=%2 view=%3")
                            .arg(canvas.uid)
                            .arg(canvas.renderMode)
                            .arg(canvas.view ? "set" : "none")))
        return *rc;
    {
        QMutexLocker lock(&Lock());
        m_uid = canvas.uid;
        if (canvas.view)
            boundViews.insert(canvas.uid, canvas.view);
        else
            boundViews.remove(canvas.uid);
    }
    rtcmedia::SetLocalView(canvas.view);
    WatchView(canvas.uid, canvas.view);
    UpdatePreview();
    return rtc::ERR_OK;
}

int EngineCore::enableAudio()
{
    return Switch(QStringLiteral("enableAudio"), &EngineCore::m_secondSwitch, true);
}

int EngineCore::disableAudio()
{
    return Switch(QStringLiteral("disableAudio"), &EngineCore::m_secondSwitch, false);
}

int EngineCore::setAudioProfile(int profile, int scenario)
{
    if (auto rc = Enter(QStringLiteral("setAudioProfile %1 %2").arg(profile).arg(scenario)))
        return *rc;
    return profile < 0 || scenario < 0 ? rtc::ERR_INVALID_ARGUMENT : rtc::ERR_OK;
}

int EngineCore::Switch(const QString& call, bool EngineCore::*state, bool on)
{
    if (auto rc = Enter(call))
        return *rc;
    {
        QMutexLocker lock(&Lock());
        this->*state = on;
    }
    UpdateSending();
    UpdatePreview();
    return rtc::ERR_OK;
}

bool EngineCore::previewActive() const
{
    return !m_released && m_videoEnabled && m_preview && m_capture && boundViews.contains(m_uid);
}

void EngineCore::RegisterObserver(rtc::IVideoFrameObserver* observer)
{
    {
        QMutexLocker lock(&Lock());
        m_observer = observer;
    }
    rtcmedia::SetFrameObserver(observer);
}

} // namespace rtcengine
