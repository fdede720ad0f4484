// Named settings of the engine and the interface objects queryInterface
// hands out.
#include "EngineCore.h"
#include "EngineMixer.h"
#include "EngineRecorder.h"
#include "app/AppPaths.h"
#include "platform/RtcEngine.h"
#include "platform/rtc/EngineLog.h"
#include "platform/rtc/Media.h"
#include "platform/rtc/NetIceServers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace rtcengine;

namespace {

// A null pointer gives an empty QString, so the log text and the setters can take any key or value
// as it comes.
QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Owns its own copy of the bytes, so c_str stays valid until the caller calls release, which
// deletes the object; it must therefore be made with new.
class EngineString : public rtc::IString
{
public:
    explicit EngineString(const QByteArray& text)
        : m_text(text)
    { }
    const char* c_str() override { return m_text.constData(); }
    void release() override { delete this; }

private:
    QByteArray m_text;
};

// Holds a share of the engine, so the engine core outlives every parameter object handed out. Each
// call first goes through Enter: when Enter yields a code, that code is returned and the setting
// is not applied.
class EngineParameter : public rtc::IRtcEngineParameter
{
public:
    explicit EngineParameter(std::shared_ptr<EngineCore> engine)
        : m_engine(std::move(engine))
    { }

    int setBool(const char* key, bool value) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("setBool %1 %2").arg(Text(key), value ? "true" : "false")))
            return *rc;
        return m_engine->SetBool(Text(key), value);
    }
    int setInt(const char* key, int value) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("setInt %1 %2").arg(Text(key)).arg(value)))
            return *rc;
        return m_engine->SetInt(Text(key), value);
    }
    int setString(const char* key, const char* value) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("setString %1 %2").arg(Text(key), Text(value))))
            return *rc;
        return m_engine->SetString(Text(key), Text(value));
    }
    int setObject(const char* key, const char* value) override
    {
        // The relays' credentials stay out of the engine log and the call
        // observer.
        const bool secret = Text(key) == QLatin1String("rtc.ice_servers");
        // Only rtc.ice_servers has its value replaced by "..." in the text given to Enter; for any
        // other key the JSON goes into that text as passed.
        if (auto rc = m_engine->Enter(
                QStringLiteral("setObject %1 %2").arg(Text(key), secret ? QStringLiteral("...") : Text(value))))
            return *rc;
        // A null value becomes an empty array, which SetObject cannot parse and refuses with
        // ERR_INVALID_ARGUMENT.
        return m_engine->SetObject(Text(key), QByteArray(value ? value : ""));
    }
    int getInt(const char* key, int& value) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("getInt %1").arg(Text(key))))
            return *rc;
        return m_engine->GetInt(Text(key), value);
    }
    int setParameters(const char* parameters) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("setParameters %1").arg(Text(parameters))))
            return *rc;
        // As with setObject, a null argument ends up refused by the JSON parse.
        return m_engine->SetParameters(QByteArray(parameters ? parameters : ""));
    }
    int convertPath(const char* filePath, rtc::IString** value) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("convertPath %1").arg(Text(filePath))))
            return *rc;
        // The checks come after Enter, so Enter also sees a call that is then refused.
        if (!value || !filePath || !*filePath)
            return rtc::ERR_INVALID_ARGUMENT;
        // Paths are the system's own here.
        *value = new EngineString(QByteArray(filePath));
        // The caller owns the new string and frees it through its release.
        return rtc::ERR_OK;
    }
    void release() override
    {
        // Whatever Enter returns is ignored: release always deletes the object. Nothing may touch
        // a member after the delete.
        m_engine->Enter(QStringLiteral("release param"), false);
        delete this;
    }

private:
    std::shared_ptr<EngineCore> m_engine;
};

class EngineMedia : public rtc::IMediaEngine
{
public:
    explicit EngineMedia(std::shared_ptr<EngineCore> engine)
        : m_engine(std::move(engine))
    { }
    int registerVideoFrameObserver(rtc::IVideoFrameObserver* observer) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("registerVideoFrameObserver")))
            return *rc;
        // Always reports success; the observer pointer is passed on unchecked.
        m_engine->RegisterObserver(observer);
        return rtc::ERR_OK;
    }
    void release() override
    {
        m_engine->Enter(QStringLiteral("release media"), false);
        delete this;
    }

private:
    std::shared_ptr<EngineCore> m_engine;
};

// Four keys, one switch: all of them set the same m_capture flag.
bool IsCaptureKey(const QString& key)
{
    return key == QLatin1String("rtc.video.capture") || key == QLatin1String("che.video.local.capture")
        || key == QLatin1String("che.video.local.render") || key == QLatin1String("che.video.local.send");
}

// The engine log goes where it is asked to, or into the data folder when
// that folder cannot be written.
QString WritableLogPath(const QString& path)
{
    const QFileInfo info(path);
    // A relative path is resolved against the working directory before its folder is checked. For
    // example, "logs/rtc.log" under a folder that cannot be written becomes LogFolder()/rtc.log,
    // keeping only the file name.
    if (QFileInfo(info.absolutePath()).isWritable())
        return info.absoluteFilePath();
    const QString folder = AppPaths::LogFolder();
    // The result of mkpath is not checked; the returned path is used either way.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + info.fileName();
}

} // namespace

namespace rtcengine {

// Every interface handed out shares ownership of this engine through shared_from_this, so
// EngineCore must itself be held by a shared_ptr when this is called.
int EngineCore::queryInterface(int iid, void** inter)
{
    if (auto rc = Enter(QStringLiteral("queryInterface %1").arg(iid)))
        return *rc;
    if (!inter)
        return rtc::ERR_INVALID_ARGUMENT;
    switch (iid) {
    case rtc::AGORA_IID_AUDIO_DEVICE_MANAGER:
        *inter = NewAudioDeviceManager(shared_from_this());
        return rtc::ERR_OK;
    case rtc::AGORA_IID_VIDEO_DEVICE_MANAGER:
        *inter = NewVideoDeviceManager(shared_from_this());
        return rtc::ERR_OK;
    case rtc::AGORA_IID_RTC_ENGINE_PARAMETER:
        *inter = static_cast<rtc::IRtcEngineParameter*>(new EngineParameter(shared_from_this()));
        return rtc::ERR_OK;
    case rtc::AGORA_IID_MEDIA_ENGINE:
        *inter = static_cast<rtc::IMediaEngine*>(new EngineMedia(shared_from_this()));
        return rtc::ERR_OK;
    default:
        *inter = nullptr;
        // An unknown id leaves *inter null, so the caller never reads a stale pointer.
        return rtc::ERR_INVALID_ARGUMENT;
    }
}

int EngineCore::SetBool(const QString& key, bool value)
{
    if (key == QLatin1String("rtc.audio.mute_me") || key == QLatin1String("che.audio.mute_me")) {
        {
            // The inner scope releases the lock before UpdateSending runs, so the updates run
            // without it held.
            QMutexLocker lock(&Lock());
            localMuted = value;
        }
        UpdateSending();
        return rtc::ERR_OK;
    }
    if (IsCaptureKey(key)) {
        {
            QMutexLocker lock(&Lock());
            m_capture = value;
        }
        UpdateSending();
        UpdatePreview();
        return rtc::ERR_OK;
    }
    if (key == QLatin1String("che.audio.stop_file_as_playout"))
        return value ? m_mixer->Stop() : rtc::ERR_OK;
    if (key == QLatin1String("che.audio.pause_file_as_playout"))
        return m_mixer->Pause(value);
    if (key == QLatin1String("che.audio.stop_recording")) {
        // Stopping when nothing records is a no-op, and the key reports success either way.
        if (value)
            m_recorder->Stop();
        return rtc::ERR_OK;
    }
    QMutexLocker lock(&Lock());
    // Stored as "true"/"false", which getInt later refuses as not an integer.
    m_params.insert(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    return rtc::ERR_OK;
}

int EngineCore::SetInt(const QString& key, int value)
{
    // The mixer refuses volumes outside 0..100; a seek past the end is clamped to the file's
    // length.
    if (key == QLatin1String("che.audio.set_file_as_playout_volume"))
        return m_mixer->SetVolume(value);
    if (key == QLatin1String("che.audio.mixing.file.position"))
        return m_mixer->Seek(value);
    QMutexLocker lock(&Lock());
    m_params.insert(key, QString::number(value));
    return rtc::ERR_OK;
}

int EngineCore::SetString(const QString& key, const QString& value)
{
    if (key == QLatin1String("rtc.log_file")) {
        if (value.isEmpty())
            return rtc::ERR_INVALID_ARGUMENT;
        const QString path = WritableLogPath(value);
        // Begin empties the file only the first time this process names that path, so naming it
        // again keeps appending. It runs before the engine lock is taken.
        rtcengine::Begin(path);
        QMutexLocker lock(&Lock());
        State().logFile = path;
        return rtc::ERR_OK;
    }
    QMutexLocker lock(&Lock());
    m_params.insert(key, value);
    return rtc::ERR_OK;
}

int EngineCore::SetObject(const QString& key, const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Only a JSON object is accepted, even for keys that are just stored, so arrays and scalars
    // are refused before any key is looked at.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return rtc::ERR_INVALID_ARGUMENT;
    const QJsonObject object = document.object();
    if (key == QLatin1String("rtc.video.mute_peer")) {
        const QJsonValue uid = object.value(QLatin1String("uid"));
        const QJsonValue mute = object.value(QLatin1String("mute"));
        if (!uid.isDouble() || uid.toDouble() < 0 || !mute.isBool())
            return rtc::ERR_INVALID_ARGUMENT;
        // A fractional uid is truncated; for example, 3.7 becomes peer 3.
        MutePeerVideo(unsigned(uid.toDouble()), mute.toBool());
        return rtc::ERR_OK;
    }
    if (key == QLatin1String("rtc.ice_servers")) {
        // Credentials inside: the list itself is never logged.
        const QList<rtcnet::IceRelay> relays = rtcnet::ParseRelays(object.value(QLatin1String("iceServers")).toArray());
        QMutexLocker lock(&Lock());
        m_relays = relays;
        return rtc::ERR_OK;
    }
    if (key == QLatin1String("che.audio.start_file_as_playout")) {
        const QJsonValue path = object.value(QLatin1String("filePath"));
        if (!path.isString())
            return rtc::ERR_INVALID_ARGUMENT;
        {
            QMutexLocker lock(&Lock());
            // The lock covers only the channel check; the mixer has its own lock. Defaults: one
            // cycle, with loopback, replace and paused false.
            if (!inChannel)
                return rtc::ERR_NOT_READY;
        }
        return m_mixer->Start(path.toString(), object.value(QLatin1String("loopback")).toBool(),
            object.value(QLatin1String("replace")).toBool(), object.value(QLatin1String("cycle")).toInt(1),
            object.value(QLatin1String("paused")).toBool());
    }
    if (key == QLatin1String("che.audio.start_recording")) {
        const QJsonValue path = object.value(QLatin1String("filePath"));
        if (!path.isString())
            return rtc::ERR_INVALID_ARGUMENT;
        {
            QMutexLocker lock(&Lock());
            if (!inChannel)
                return rtc::ERR_NOT_READY;
        }
        // The quality defaults to 2, which QualityOf maps to 32000 Hz and 64 kbit/s; values
        // outside 0..2 are refused there.
        return m_recorder->Start(path.toString(), object.value(QLatin1String("quality")).toInt(2));
    }
    QMutexLocker lock(&Lock());
    // The JSON is stored as the bytes given, not re-serialized.
    m_params.insert(key, QString::fromUtf8(json));
    return rtc::ERR_OK;
}

int EngineCore::GetInt(const QString& key, int& value)
{
    // The mixer keys return ERR_NOT_READY while no file plays.
    if (key == QLatin1String("che.audio.get_mixing_file_length_ms"))
        return m_mixer->Length(value);
    if (key == QLatin1String("che.audio.get_mixing_file_played_ms"))
        return m_mixer->Played(value);
    QMutexLocker lock(&Lock());
    bool ok = false;
    // A missing key gives an empty string, which fails toInt, so an unknown key is
    // ERR_INVALID_ARGUMENT, as is a stored "true" or a JSON object.
    const int stored = m_params.value(key).toInt(&ok);
    if (!ok)
        return rtc::ERR_INVALID_ARGUMENT;
    value = stored;
    return rtc::ERR_OK;
}

// Each member goes to the setter for its JSON type, so the special keys work here too. A nested
// object is re-serialized compactly and passed to SetObject; arrays and nulls are skipped and
// count as success.
int EngineCore::SetParameters(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return rtc::ERR_INVALID_ARGUMENT;
    const QJsonObject object = document.object();
    int result = rtc::ERR_OK;
    for (auto member = object.begin(); member != object.end(); ++member) {
        int rc = rtc::ERR_OK;
        const QJsonValue value = member.value();
        if (value.isBool())
            rc = SetBool(member.key(), value.toBool());
        else if (value.isDouble())
            rc = SetInt(member.key(), value.toInt());
        else if (value.isString())
            rc = SetString(member.key(), value.toString());
        else if (value.isObject())
            rc = SetObject(member.key(), QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        // Every member is still applied after a failure, but the result is the first failing code
        // in the object's key order. For example, a volume of 150 makes the call return
        // ERR_INVALID_ARGUMENT while the other members are still set.
        if (result == rtc::ERR_OK)
            result = rc;
    }
    return result;
}

} // namespace rtcengine
