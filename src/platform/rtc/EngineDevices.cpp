// The engine's devices: the system's recording and playback devices as Qt
// Multimedia names them and those only GStreamer's device monitor finds,
// its cameras, or the lists of another device source handed over; the rest
// of the program reads the same lists through SystemDevices. Choosing a
// device or a volume switches the live media.
#include "EngineCore.h"
#include "platform/RtcEngine.h"
#include "platform/rtc/Media.h"

#include <QAudioDeviceInfo>
#include <QCameraInfo>
#include <algorithm>
#include <cstring>
#include <mutex>

using namespace rtcengine;

namespace {

// Volume on the 0..255 scale, used for a kind whose volume was never set.
constexpr int kDefaultVolume = 200;

const char* KindPrefix(DeviceKind kind)
{
    // Any kind but Recording, the camera included, gets "out:".
    return kind == DeviceKind::Recording ? "in:" : "out:";
}

// Qt Multimedia's devices come first; a monitored device is skipped when its name, or its sound
// server name, is already listed. Each id is the kind prefix plus the name, so a recording device
// named "Mic" gets the id "in:Mic".
QList<Device> SystemAudio(DeviceKind kind)
{
    const QAudio::Mode mode = kind == DeviceKind::Recording ? QAudio::AudioInput : QAudio::AudioOutput;
    QList<Device> devices;
    QStringList seen;
    for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(mode)) {
        const QString name = info.deviceName();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen << name;
        // Ids differ from names on purpose: whoever mixes them up fails.
        devices << Device { name, QLatin1String(KindPrefix(kind)) + name };
    }
    // A device Qt Multimedia lists is known by its name there, which is the
    // sound server's own name of it.
    for (const rtcmedia::MonitoredDevice& device : rtcmedia::MonitoredDevices(kind)) {
        if (device.name.isEmpty() || seen.contains(device.name)
            || (!device.internalName.isEmpty() && seen.contains(device.internalName)))
            continue;
        seen << device.name;
        devices << Device { device.name, QLatin1String(KindPrefix(kind)) + device.name };
    }
    return devices;
}

// Qt's cameras are keyed by their device name. A monitored camera uses its path, or its name when
// it has no path, and is added only when that id is not empty and not yet listed.
QList<Device> SystemCameras()
{
    QList<Device> devices;
    for (const QCameraInfo& info : QCameraInfo::availableCameras())
        devices << Device { info.description(), info.deviceName() };
    for (const rtcmedia::MonitoredDevice& camera : rtcmedia::MonitoredDevices(DeviceKind::Camera)) {
        const QString id = camera.path.isEmpty() ? camera.name : camera.path;
        const bool listed
            = std::any_of(devices.cbegin(), devices.cend(), [&id](const Device& device) { return device.id == id; });
        if (!listed && !id.isEmpty())
            devices << Device { camera.name, id };
    }
    return devices;
}

bool DemoWanted()
{
    // Only the value 1 turns the demo on; unset, 0 or any other number leaves it off.
    return qEnvironmentVariableIntValue("PLOVIX_MEDIA_DEMO") == 1;
}

QList<Device> SystemDevices(DeviceKind kind)
{
    QList<Device> devices = kind == DeviceKind::Camera ? SystemCameras() : SystemAudio(kind);
    // The demo runs on machines without sound card or camera; it asks for a
    // generated device of each missing kind, so that the camera button, the
    // device dialog and the device test have something to use.
    if (devices.isEmpty() && DemoWanted())
        devices << DemoDevice(kind);
    return devices;
}

class SystemSource : public DeviceSource
{
public:
    QList<Device> List(DeviceKind kind) override { return SystemDevices(kind); }
    // The system default is matched by name (for cameras by description, the name SystemCameras
    // lists). When nothing matches, the first device is used; an empty list gives an empty id.
    QString DefaultId(DeviceKind kind, const QList<Device>& devices) override
    {
        if (devices.isEmpty())
            return QString();
        QString name;
        if (kind == DeviceKind::Recording)
            name = QAudioDeviceInfo::defaultInputDevice().deviceName();
        else if (kind == DeviceKind::Playback)
            name = QAudioDeviceInfo::defaultOutputDevice().deviceName();
        else
            name = QCameraInfo::defaultCamera().description();
        for (const Device& device : devices) {
            if (device.name == name)
                return device.id;
        }
        return devices.first().id;
    }
    // The demo's device only while the demo lists it: never beside, or
    // instead of, a device of the computer's.
    bool IsGenerated(DeviceKind kind, const QString& id) override
    {
        // Since SystemDevices adds the demo device only when the list would otherwise be empty,
        // this is true only on a machine with no real device of that kind.
        if (id.isEmpty() || !DemoWanted() || id != DemoDevice(kind).id)
            return false;
        const QList<Device> devices = SystemDevices(kind);
        return std::any_of(devices.cbegin(), devices.cend(), [&id](const Device& d) { return d.id == id; });
    }
};

std::shared_ptr<DeviceSource> Source()
{
    // Whatever lists the engine's devices, an engine or not (the device
    // test's streams, say), the media asks about them the same way.
    static std::once_flag answering;
    // The first time any list is asked for, the media is handed its device directory once. Lock()
    // is held only to read the device source, and the system source is used while none is set.
    std::call_once(answering, AnswerMedia);
    QMutexLocker lock(&Lock());
    return State().devices ? State().devices : SystemDeviceSource();
}

// The chosen device while it is listed; else (unplugged, or none chosen)
// the default.
QString InUse(DeviceKind kind, const QString& chosen)
{
    // With chosen "in:Mic" and that device unplugged, the list lacks it and the default id is
    // returned instead.
    const QList<Device> devices = ListDevices(kind);
    if (!chosen.isEmpty()
        && std::any_of(devices.cbegin(), devices.cend(), [&chosen](const Device& d) { return d.id == chosen; }))
        return chosen;
    return DefaultDeviceId(kind, devices);
}

class MediaDirectory : public rtcmedia::DeviceDirectory
{
public:
    // The engine's choice while one runs: a device chosen in an earlier
    // lesson and unplugged since is never sent again.
    QString Chosen(DeviceKind kind, const QString& set) override
    {
        // CurrentDevice already falls back to the default, so an engine never hands the media an
        // unplugged device. Without a live engine, the id the media was set to is checked against
        // the list in the same way.
        if (auto engine = EngineCore::Live())
            return engine->CurrentDevice(kind);
        return InUse(kind, set);
    }
    bool IsGenerated(DeviceKind kind, const QString& id) override { return rtcengine::IsGenerated(kind, id); }
    void TellPlays(const QString& id, bool plays) override
    {
        auto engine = EngineCore::Live();
        if (!engine)
            return;
        // The id is copied into a byte array held by the posted function, so constData() still
        // points at live bytes when the callback thread runs it later.
        const QByteArray device = id.toUtf8();
        engine->Post([device, plays](rtc::IRtcEngineEventHandler* handler) {
            handler->onAudioDeviceStateChanged(device.constData(), rtc::AUDIO_PLAYOUT_DEVICE,
                plays ? rtc::MEDIA_DEVICE_STATE_ACTIVE : rtc::MEDIA_DEVICE_STATE_DISABLED);
        });
    }
};

// Copies text into a device buffer, cut at a character boundary.
void Fill(char* buffer, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // The text is cut to at most kMaxDeviceIdLength - 1 bytes to leave room for the terminator. If
    // the first byte dropped is a UTF-8 continuation byte (10xxxxxx), end steps back to that
    // character's lead byte, so the whole character is dropped rather than split.
    if (bytes.size() >= rtc::kMaxDeviceIdLength) {
        int end = rtc::kMaxDeviceIdLength - 1;
        while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
    }
    // The buffer must hold kMaxDeviceIdLength bytes; after the cut the size is at most one less,
    // so the terminator always fits.
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
}

QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Holds a copy of the list as it was when made; later plugging or unplugging does not change it.
// release deletes the object, so it must not be used afterwards.
class EngineCollection : public rtc::IDeviceCollection
{
public:
    explicit EngineCollection(const QList<Device>& devices)
        : m_devices(devices)
    { }
    int getCount() override
    {
        Note(QStringLiteral("collection.getCount"));
        return m_devices.size();
    }
    int getDevice(int index, char deviceName[rtc::kMaxDeviceIdLength], char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        Note(QStringLiteral("collection.getDevice %1").arg(index));
        // Out-of-range indexes and null buffers are refused before anything is written.
        if (index < 0 || index >= m_devices.size() || !deviceName || !deviceId)
            return rtc::ERR_INVALID_ARGUMENT;
        Fill(deviceName, m_devices.at(index).name);
        Fill(deviceId, m_devices.at(index).id);
        return rtc::ERR_OK;
    }
    void release() override
    {
        Note(QStringLiteral("collection.release"));
        delete this;
    }

private:
    QList<Device> m_devices;
};

// Each call keeps the engine alive through the shared pointer and first goes through Enter: a
// returned code (-7 before initialisation or after release) ends the call with that code, and an
// empty optional lets it go on to the engine.
class EngineAudioDevices : public rtc::IAudioDeviceManager
{
public:
    explicit EngineAudioDevices(std::shared_ptr<EngineCore> engine)
        : m_engine(std::move(engine))
    { }
    rtc::IDeviceCollection* enumeratePlaybackDevices() override { return Enumerate(DeviceKind::Playback); }
    rtc::IDeviceCollection* enumerateRecordingDevices() override { return Enumerate(DeviceKind::Recording); }
    int setPlaybackDevice(const char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        return Set(DeviceKind::Playback, deviceId);
    }
    int getPlaybackDevice(char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        return Get(DeviceKind::Playback, deviceId);
    }
    int setPlaybackDeviceVolume(int volume) override { return SetVolume(DeviceKind::Playback, volume); }
    int getPlaybackDeviceVolume(int* volume) override { return GetVolume(DeviceKind::Playback, volume); }
    int setRecordingDevice(const char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        return Set(DeviceKind::Recording, deviceId);
    }
    int getRecordingDevice(char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        return Get(DeviceKind::Recording, deviceId);
    }
    int setRecordingDeviceVolume(int volume) override { return SetVolume(DeviceKind::Recording, volume); }
    int getRecordingDeviceVolume(int* volume) override { return GetVolume(DeviceKind::Recording, volume); }
    void release() override
    {
        // Passing false notes the release even when the engine was never initialised or is
        // released, and the object is deleted either way.
        m_engine->Enter(QStringLiteral("release audio"), false);
        delete this;
    }

private:
    static QString Name(DeviceKind kind) { return kind == DeviceKind::Recording ? "Recording" : "Playback"; }
    rtc::IDeviceCollection* Enumerate(DeviceKind kind)
    {
        // A refused enumeration gives a null collection instead of a code.
        if (m_engine->Enter(QStringLiteral("enumerate%1Devices").arg(Name(kind))))
            return nullptr;
        return NewCollection(ListDevices(kind));
    }
    int Set(DeviceKind kind, const char* id)
    {
        if (auto rc = m_engine->Enter(QStringLiteral("set%1Device %2").arg(Name(kind), Text(id))))
            return *rc;
        // A null id becomes an empty string, and SetCurrentDevice accepts only an id found in the
        // current list.
        return m_engine->SetCurrentDevice(kind, Text(id));
    }
    int Get(DeviceKind kind, char* id)
    {
        if (auto rc = m_engine->Enter(QStringLiteral("get%1Device").arg(Name(kind))))
            return *rc;
        if (!id)
            return rtc::ERR_INVALID_ARGUMENT;
        Fill(id, m_engine->CurrentDevice(kind));
        return rtc::ERR_OK;
    }
    int SetVolume(DeviceKind kind, int volume)
    {
        if (auto rc = m_engine->Enter(QStringLiteral("set%1DeviceVolume %2").arg(Name(kind)).arg(volume)))
            return *rc;
        return m_engine->SetVolume(kind, volume);
    }
    int GetVolume(DeviceKind kind, int* volume)
    {
        if (auto rc = m_engine->Enter(QStringLiteral("get%1DeviceVolume").arg(Name(kind))))
            return *rc;
        return m_engine->GetVolume(kind, volume);
    }

    std::shared_ptr<EngineCore> m_engine;
};

class EngineVideoDevices : public rtc::IVideoDeviceManager
{
public:
    explicit EngineVideoDevices(std::shared_ptr<EngineCore> engine)
        : m_engine(std::move(engine))
    { }
    rtc::IDeviceCollection* enumerateVideoDevices() override
    {
        if (m_engine->Enter(QStringLiteral("enumerateVideoDevices")))
            return nullptr;
        return NewCollection(ListDevices(DeviceKind::Camera));
    }
    int setDevice(const char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("setDevice %1").arg(Text(deviceId))))
            return *rc;
        return m_engine->SetCurrentDevice(DeviceKind::Camera, Text(deviceId));
    }
    int getDevice(char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        if (auto rc = m_engine->Enter(QStringLiteral("getDevice")))
            return *rc;
        if (!deviceId)
            return rtc::ERR_INVALID_ARGUMENT;
        Fill(deviceId, m_engine->CurrentDevice(DeviceKind::Camera));
        return rtc::ERR_OK;
    }
    void release() override
    {
        m_engine->Enter(QStringLiteral("release video"), false);
        delete this;
    }

private:
    std::shared_ptr<EngineCore> m_engine;
};

} // namespace

namespace rtcengine {

Device DemoDevice(DeviceKind kind)
{
    // The audio devices' ids follow the same prefix-plus-name form as the system's; the camera's
    // id is fixed.
    switch (kind) {
    case DeviceKind::Recording:
        return Device { QStringLiteral("演示麦克风"), QStringLiteral("in:演示麦克风") };
    case DeviceKind::Playback:
        return Device { QStringLiteral("演示扬声器"), QStringLiteral("out:演示扬声器") };
    case DeviceKind::Camera:
        break;
    }
    return Device { QStringLiteral("演示摄像头"), QStringLiteral("camera:demo") };
}

bool IsGenerated(DeviceKind kind, const QString& id)
{
    return Source()->IsGenerated(kind, id);
}

void AnswerMedia()
{
    // One shared directory serves every engine; calling this again hands the media the same
    // object.
    static const auto directory = std::make_shared<MediaDirectory>();
    rtcmedia::UseDeviceDirectory(directory);
}

std::shared_ptr<DeviceSource> SystemDeviceSource()
{
    static const auto system = std::make_shared<SystemSource>();
    return system;
}

void SetMediaVolume(DeviceKind kind, int volume)
{
    if (kind == DeviceKind::Recording)
        rtcmedia::SetRecordingVolume(volume);
    else
        rtcmedia::SetPlaybackVolume(volume);
}

QList<Device> ListDevices(DeviceKind kind)
{
    return Source()->List(kind);
}

QString DefaultDeviceId(DeviceKind kind, const QList<Device>& devices)
{
    return Source()->DefaultId(kind, devices);
}

rtc::IDeviceCollection* NewCollection(const QList<Device>& devices)
{
    return new EngineCollection(devices);
}

rtc::IAudioDeviceManager* NewAudioDeviceManager(std::shared_ptr<EngineCore> engine)
{
    return new EngineAudioDevices(std::move(engine));
}

rtc::IVideoDeviceManager* NewVideoDeviceManager(std::shared_ptr<EngineCore> engine)
{
    return new EngineVideoDevices(std::move(engine));
}

// Lock() is held only to read the stored choice. The list is read afterwards through Source(),
// which takes Lock() itself.
QString EngineCore::CurrentDevice(DeviceKind kind)
{
    QString chosen;
    {
        QMutexLocker lock(&Lock());
        chosen = m_current[int(kind)];
    }
    // A chosen device that is unplugged is not used while it is away: the
    // system's default takes over.
    return InUse(kind, chosen);
}

int EngineCore::SetCurrentDevice(DeviceKind kind, const QString& id)
{
    // The id is checked against a list read now, so an id listed earlier but unplugged since is
    // refused with ERR_INVALID_ARGUMENT.
    bool known = false;
    for (const Device& device : ListDevices(kind))
        known = known || device.id == id;
    if (!known)
        return rtc::ERR_INVALID_ARGUMENT;
    int volume = kDefaultVolume;
    {
        QMutexLocker lock(&Lock());
        m_current[int(kind)] = id;
        // The volume is the user's choice for the kind, not the device's: a
        // headset plugged in mid-lesson plays as loud as the slider says.
        volume = m_volumes.value(QLatin1String(KindPrefix(kind)), kDefaultVolume);
    }
    // The media is switched after Lock() is let go. The kind's stored volume is applied to the new
    // device; a camera has no volume.
    rtcmedia::SetDevice(kind, id);
    if (kind != DeviceKind::Camera)
        SetMediaVolume(kind, volume);
    return rtc::ERR_OK;
}

int EngineCore::SetVolume(DeviceKind kind, int volume)
{
    // Only 0..255 is accepted. ERR_NOT_READY means the kind has no device at all, since
    // CurrentDevice is empty only when the list is.
    if (volume < 0 || volume > 255)
        return rtc::ERR_INVALID_ARGUMENT;
    const QString id = CurrentDevice(kind);
    if (id.isEmpty())
        return rtc::ERR_NOT_READY;
    {
        QMutexLocker lock(&Lock());
        // The volume is stored per kind, under its prefix, so it applies to any device chosen
        // later.
        m_volumes.insert(QLatin1String(KindPrefix(kind)), volume);
    }
    SetMediaVolume(kind, volume);
    return rtc::ERR_OK;
}

int EngineCore::GetVolume(DeviceKind kind, int* volume)
{
    if (!volume)
        return rtc::ERR_INVALID_ARGUMENT;
    const QString id = CurrentDevice(kind);
    if (id.isEmpty())
        return rtc::ERR_NOT_READY;
    QMutexLocker lock(&Lock());
    *volume = m_volumes.value(QLatin1String(KindPrefix(kind)), kDefaultVolume);
    return rtc::ERR_OK;
}

} // namespace rtcengine
