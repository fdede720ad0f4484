/*
 * Keeps one RTC engine behind a single heap object. GetAgoraObject makes the object on first use,
 * creates the engine lazily and initialises it with the event handler and an app id; ReleaseEngine
 * tears everything down again. Calls that act on the engine return false or an error code when no
 * engine exists, and they record each engine result in m_lastResult through Result or
 * WithParameters. Settings without a direct engine call are written through the engine's parameter
 * interface, which WithParameters queries and releases around each use; file paths pass through
 * WithConvertedPath first. The device managers are made on demand and bound to the current engine.
 */
#include "CAgoraObject.h"

#include "app/AppPaths.h"
#include "rtc/AgoraVideoFrameObserver.h"
#include "rtc/AudioInManager.h"
#include "rtc/AudioOutManager.h"
#include "rtc/CAGEngineEventHandler.h"
#include "rtc/CameraManager.h"
#include "rtc/RtcJson.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using RtcJson::Bool;

namespace {
// Owned through this raw pointer: set by GetAgoraObject, and cleared and deleted only by
// ReleaseEngine.
CAgoraObject* s_instance = nullptr;

// A temporary array lasts to the end of the full expression, so a constData() pointer taken from
// it stays valid through the engine call it is passed to.
QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}
} // namespace

CAgoraObject::CAgoraObject() = default;

CAgoraObject::~CAgoraObject() = default;

CAgoraObject* CAgoraObject::GetAgoraObject(const QString& appId)
{
    if (!s_instance)
        s_instance = new CAgoraObject();
    // Every call with a non-empty id initialises the engine again with that id; an empty id
    // returns the object without touching the engine.
    rtc::IRtcEngine* engine = s_instance->GetRtcEngine();
    if (engine && !appId.isEmpty()) {
        // Kept in a named array so that context.appId points at live bytes for the whole of
        // initialize.
        const QByteArray id = Utf8(appId);
        rtc::RtcEngineContext context;
        context.eventHandler = CAGEngineEventHandler::Instance();
        context.appId = id.constData();
        engine->initialize(context);
        s_instance->m_appId = appId;
        rtc::IMediaEngine* media = nullptr;
        // The media interface is queried, used to register the frame observer and released at
        // once; a failed query leaves no observer registered.
        if (engine->queryInterface(rtc::AGORA_IID_MEDIA_ENGINE, reinterpret_cast<void**>(&media)) == 0 && media) {
            media->registerVideoFrameObserver(AgoraVideoFrameObserver::Instance());
            media->release();
        }
    }
    return s_instance;
}

CAgoraObject* CAgoraObject::Instance()
{
    return s_instance;
}

void CAgoraObject::ReleaseEngine()
{
    CAgoraObject* object = s_instance;
    if (!object)
        return;
    // The managers go first, while the engine they were bound to still exists; then the engine is
    // released and the object deleted. Instance() returns null afterwards until GetAgoraObject
    // runs again.
    object->m_audioIn.reset();
    object->m_audioOut.reset();
    object->m_camera.reset();
    if (object->m_engine)
        object->m_engine->release(false);
    object->m_engine = nullptr;
    s_instance = nullptr;
    delete object;
}

rtc::IRtcEngine* CAgoraObject::GetRtcEngine()
{
    // Created on first call; if creation yields null, the next call tries again.
    if (!m_engine)
        m_engine = createRtcEngine();
    return m_engine;
}

QString CAgoraObject::GetSDKVersion()
{
    int build = 0;
    const char* version = getRtcEngineVersion(&build);
    return version ? QString::fromUtf8(version) : QString();
}

bool CAgoraObject::Result(int result)
{
    // Every engine result passes through here, so a failing call's code can still be read after
    // the boolean is returned; 0 means success.
    m_lastResult = result;
    return result == 0;
}

bool CAgoraObject::JoinChannel(const QString& channelName, unsigned uid, const QString& key)
{
    if (!m_engine)
        return Result(rtc::ERR_NOT_INITIALIZED);
    const char* info = "{\"owner\":true,\"width\":640,\"height\":480,\"bitrate\":500}";
    if (!Result(m_engine->joinChannel(Utf8(key).constData(), Utf8(channelName).constData(), info, uid)))
        return false;
    // The channel name is stored only after the engine has accepted the join.
    m_channelName = channelName;
    return true;
}

bool CAgoraObject::RenewChannelKey(const QString& key)
{
    if (!m_engine)
        return Result(rtc::ERR_NOT_INITIALIZED);
    return Result(m_engine->renewChannelKey(Utf8(key).constData()));
}

bool CAgoraObject::LeaveChannel()
{
    if (!m_engine)
        return Result(rtc::ERR_NOT_INITIALIZED);
    // The preview is stopped first and its result is ignored; only the result of the leave is
    // kept.
    m_engine->stopPreview();
    return Result(m_engine->leaveChannel());
}

bool CAgoraObject::EnableVideo(bool enable)
{
    if (!m_engine)
        return Result(rtc::ERR_NOT_INITIALIZED);
    if (!Result(enable ? m_engine->enableVideo() : m_engine->disableVideo()))
        return false;
    m_videoEnabled = enable;
    return true;
}

bool CAgoraObject::EnableVideo2(bool enable)
{
    // The flag follows the request whatever the engine says.
    m_video2Enabled = enable;
    if (!m_engine)
        return Result(rtc::ERR_NOT_INITIALIZED);
    return Result(enable ? m_engine->enableAudio() : m_engine->disableAudio());
}

bool CAgoraObject::SetClientRole(int role, const char* reserved)
{
    Q_UNUSED(reserved)
    m_clientRole = role;
    if (!m_engine)
        return Result(rtc::ERR_NOT_INITIALIZED);
    return Result(m_engine->setClientRole(role));
}

bool CAgoraObject::SetAudioProfile(int profile, int scenario)
{
    if (!m_engine)
        return Result(rtc::ERR_NOT_INITIALIZED);
    return Result(m_engine->setAudioProfile(profile, scenario));
}

int CAgoraObject::WithParameters(const std::function<int(rtc::IRtcEngineParameter*)>& call)
{
    rtc::IRtcEngineParameter* parameters = nullptr;
    if (!m_engine
        || m_engine->queryInterface(rtc::AGORA_IID_RTC_ENGINE_PARAMETER, reinterpret_cast<void**>(&parameters)) != 0
        || !parameters) {
        // A missing engine and a failed query of the parameter interface both record
        // ERR_NOT_INITIALIZED.
        m_lastResult = rtc::ERR_NOT_INITIALIZED;
        return m_lastResult;
    }
    m_lastResult = call(parameters);
    // The interface is released after every call, so none is held between uses.
    parameters->release();
    return m_lastResult;
}

int CAgoraObject::SetParameters(const QString& json)
{
    return WithParameters([&](rtc::IRtcEngineParameter* p) { return p->setParameters(Utf8(json).constData()); });
}

int CAgoraObject::WithConvertedPath(
    const QString& path, const std::function<int(rtc::IRtcEngineParameter*, const QString&)>& set)
{
    return WithParameters([&](rtc::IRtcEngineParameter* p) {
        rtc::IString* converted = nullptr;
        // A failed conversion returns ERR_INVALID_ARGUMENT without calling set; set receives the
        // converted text, not the caller's path.
        if (p->convertPath(Utf8(path).constData(), &converted) != 0 || !converted)
            return int(rtc::ERR_INVALID_ARGUMENT);
        const QString text = QString::fromUtf8(converted->c_str());
        converted->release();
        return set(p, text);
    });
}

bool CAgoraObject::EnableWebSdkInteroperability(bool enable)
{
    // QString::arg replaces every %1, so both keys receive the same value in one write.
    return SetParameters(QStringLiteral("{\"rtc.video.web_h264_interop_enable\":%1,"
                                        "\"che.video.web_h264_interop_enable\":%1}")
                             .arg(Bool(enable)))
        == 0;
}

bool CAgoraObject::setVideoQualityParameters(bool preferFrameRate)
{
    return SetParameters(QStringLiteral("{\"rtc.video.prefer_frame_rate\":%1,\"che.video.prefer_frame_rate\":%1}")
                             .arg(Bool(preferFrameRate)))
        == 0;
}

bool CAgoraObject::MuteLocalAudio(bool muted)
{
    qDebug() << "into CAgoraObject::MuteLocalAudio, bMuted:" << muted;
    // The muted state is remembered only when the parameter write succeeds.
    if (SetParameters(QStringLiteral("{\"rtc.audio.mute_me\":%1,\"che.audio.mute_me\":%1}").arg(Bool(muted))) != 0)
        return false;
    m_localAudioMuted = muted;
    return true;
}

bool CAgoraObject::EnableLocalVideo(bool enable)
{
    if (SetParameters(QStringLiteral("{\"rtc.video.capture\":%1,\"che.video.local.capture\":%1,"
                                     "\"che.video.local.render\":%1,\"che.video.local.send\":%1}")
                          .arg(Bool(enable)))
        != 0)
        return false;
    m_localVideoEnabled = enable;
    return true;
}

bool CAgoraObject::SetRelays(const QJsonArray& relays)
{
    // Example: relays [a, b] are sent as {"iceServers":[a,b]} in compact JSON.
    const QByteArray value
        = QJsonDocument(QJsonObject { { QStringLiteral("iceServers"), relays } }).toJson(QJsonDocument::Compact);
    return WithParameters([&](rtc::IRtcEngineParameter* p) { return p->setObject("rtc.ice_servers", value); }) == 0;
}

bool CAgoraObject::MuteRemoteVideoStream(unsigned uid, bool mute)
{
    const QString value = QStringLiteral("{\"uid\":%1,\"mute\":%2}").arg(uid).arg(Bool(mute));
    return WithParameters([&](rtc::IRtcEngineParameter* p) {
        return p->setObject("rtc.video.mute_peer", Utf8(value).constData());
    }) == 0;
}

bool CAgoraObject::StartAudioMixing(const QString& filePath, bool loopback, bool replace, int cycle, bool paused)
{
    return WithConvertedPath(filePath, [&](rtc::IRtcEngineParameter* p, const QString& path) {
        // The three-argument arg fills %1 with the path, %2 with loopback and %3 with replace, and
        // the second arg fills %4 with cycle. The closing brace is added afterwards, with a paused
        // field only when paused is true.
        QString value = QStringLiteral("{\"filePath\":%1,\"loopback\":%2,\"replace\":%3,\"cycle\":%4")
                            .arg(RtcJson::Quote(path), Bool(loopback), Bool(replace))
                            .arg(cycle);
        value += paused ? QStringLiteral(",\"paused\":true}") : QStringLiteral("}");
        return p->setObject("che.audio.start_file_as_playout", Utf8(value).constData());
    }) == 0;
}

bool CAgoraObject::StopAudioMixing()
{
    return WithParameters([](rtc::IRtcEngineParameter* p) {
        return p->setBool("che.audio.stop_file_as_playout", true);
    }) == 0;
}

bool CAgoraObject::PauseAudioMixing()
{
    return WithParameters([](rtc::IRtcEngineParameter* p) {
        return p->setBool("che.audio.pause_file_as_playout", true);
    }) == 0;
}

bool CAgoraObject::ResumeAudioMixing()
{
    return WithParameters([](rtc::IRtcEngineParameter* p) {
        // Resume writes false to the same key that Pause sets to true.
        return p->setBool("che.audio.pause_file_as_playout", false);
    }) == 0;
}

bool CAgoraObject::SetAudioMixingVolume(int volume)
{
    return WithParameters([volume](rtc::IRtcEngineParameter* p) {
        return p->setInt("che.audio.set_file_as_playout_volume", volume);
    }) == 0;
}

int CAgoraObject::SetAudioMixingPosition(int milliseconds)
{
    return WithParameters([milliseconds](rtc::IRtcEngineParameter* p) {
        return p->setInt("che.audio.mixing.file.position", milliseconds);
    });
}

int CAgoraObject::GetAudioMixingDuration()
{
    int value = 0;
    const int result = WithParameters(
        [&value](rtc::IRtcEngineParameter* p) { return p->getInt("che.audio.get_mixing_file_length_ms", value); });
    // On success this returns the length in milliseconds; on failure it returns the error code in
    // its place.
    return result == 0 ? value : result;
}

int CAgoraObject::GetAudioMixingCurrentPosition()
{
    int value = 0;
    const int result = WithParameters(
        [&value](rtc::IRtcEngineParameter* p) { return p->getInt("che.audio.get_mixing_file_played_ms", value); });
    return result == 0 ? value : result;
}

bool CAgoraObject::StartAudioRecording(const QString& filePath, int quality)
{
    return WithConvertedPath(filePath, [&](rtc::IRtcEngineParameter* p, const QString& path) {
        const QString value = QStringLiteral("{\"filePath\":%1,\"quality\":%2}").arg(RtcJson::Quote(path)).arg(quality);
        return p->setObject("che.audio.start_recording", Utf8(value).constData());
    }) == 0;
}

bool CAgoraObject::StopAudioRecording()
{
    return WithParameters([](rtc::IRtcEngineParameter* p) { return p->setBool("che.audio.stop_recording", true); })
        == 0;
}

bool CAgoraObject::SetLogFilePath(const QString& path)
{
    QString file = path;
    // An empty path, or one that does not exist yet, falls back to AgoraSDK.log in the log folder.
    if (file.isEmpty() || !QFileInfo::exists(file))
        file = AppPaths::LogFolder() + QStringLiteral("/AgoraSDK.log");
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return WithParameters([&](rtc::IRtcEngineParameter* p) {
        QByteArray text = Utf8(file);
        rtc::IString* converted = nullptr;
        // Unlike WithConvertedPath, a failed conversion keeps the unconverted path and still sets
        // the log file.
        if (p->convertPath(text.constData(), &converted) == 0 && converted) {
            text = QByteArray(converted->c_str());
            converted->release();
        }
        return p->setString("rtc.log_file", text.constData());
    }) == 0;
}

bool CAgoraObject::CreateAudioInManager()
{
    if (!m_audioIn)
        m_audioIn = std::make_unique<AudioInManager>();
    // The manager is made once but bound again to the current m_engine on every call.
    return m_audioIn->Create(m_engine);
}

bool CAgoraObject::CreateAudioOutManager()
{
    if (!m_audioOut)
        m_audioOut = std::make_unique<AudioOutManager>();
    return m_audioOut->Create(m_engine);
}

bool CAgoraObject::CreateCameraManager()
{
    if (!m_camera)
        m_camera = std::make_unique<CameraManager>();
    return m_camera->Create(m_engine);
}
