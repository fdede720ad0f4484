/*
 * Answers every question about sound devices and cameras from the engine's device list
 * (rtcengine::ListDevices), read afresh on each call and matched by name or id. QAudio modes map
 * to the engine's recording or playback kinds. The chosen device comes from
 * rtcmedia::ChosenDevice. Qt's own device object is looked up separately, by name.
 */
#include "SystemDevices.h"
#include "rtc/EngineCore.h"

#include <algorithm>

namespace {
rtcengine::DeviceKind KindOf(QAudio::Mode mode)
{
    // Any mode other than AudioInput counts as playback.
    return mode == QAudio::AudioInput ? rtcengine::DeviceKind::Recording : rtcengine::DeviceKind::Playback;
}
} // namespace

namespace SystemDevices {

QStringList AudioNames(QAudio::Mode mode)
{
    QStringList names;
    for (const rtcengine::Device& device : rtcengine::ListDevices(KindOf(mode)))
        names << device.name;
    return names;
}

QString DefaultAudioName(QAudio::Mode mode)
{
    const QList<rtcengine::Device> devices = rtcengine::ListDevices(KindOf(mode));
    // The default id is picked from the same list just read, so a device that vanished between two
    // reads cannot be named; no match gives an empty name.
    const QString id = rtcengine::DefaultDeviceId(KindOf(mode), devices);
    for (const rtcengine::Device& device : devices) {
        if (device.id == id)
            return device.name;
    }
    return QString();
}

QList<Camera> Cameras()
{
    QList<Camera> cameras;
    for (const rtcengine::Device& device : rtcengine::ListDevices(rtcengine::DeviceKind::Camera))
        cameras << Camera { device.id, device.name };
    return cameras;
}

QAudioDeviceInfo QtAudioDevice(QAudio::Mode mode, const QString& name)
{
    if (name.isEmpty())
        return QAudioDeviceInfo();
    const QAudioDeviceInfo preferred
        = mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice() : QAudioDeviceInfo::defaultOutputDevice();
    // When several devices share a name, the system default is returned before the first one
    // listed.
    if (!preferred.isNull() && preferred.deviceName() == name)
        return preferred;
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(mode);
    for (const QAudioDeviceInfo& device : devices) {
        if (device.deviceName() == name)
            return device;
    }
    return QAudioDeviceInfo();
}

QString ChosenAudioName(QAudio::Mode mode)
{
    // The chosen id is looked up in the current list, so an id no longer listed yields an empty
    // name.
    const QString id = rtcmedia::ChosenDevice(KindOf(mode));
    for (const rtcengine::Device& device : rtcengine::ListDevices(KindOf(mode))) {
        if (device.id == id)
            return device.name;
    }
    return QString();
}

QString AudioId(QAudio::Mode mode, const QString& name)
{
    // With duplicate names, the first listed device's id wins.
    for (const rtcengine::Device& device : rtcengine::ListDevices(KindOf(mode))) {
        if (device.name == name)
            return device.id;
    }
    return QString();
}

bool IsGeneratedAudio(QAudio::Mode mode, const QString& name)
{
    const QList<rtcengine::Device> devices = rtcengine::ListDevices(KindOf(mode));
    // False for a name not listed at all; true only when a listed device of that name has a
    // generated id.
    return std::any_of(devices.cbegin(), devices.cend(), [&](const rtcengine::Device& device) {
        return device.name == name && rtcengine::IsGenerated(KindOf(mode), device.id);
    });
}

bool IsGeneratedCamera(const QString& id)
{
    return rtcengine::IsGenerated(rtcengine::DeviceKind::Camera, id);
}

QAudioFormat PcmFormat(int sampleRate)
{
    // At 48000 Hz this is 2 bytes per sample, so 96000 bytes per second.
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}

} // namespace SystemDevices
