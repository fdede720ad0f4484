#pragma once

// The devices as the media knows them, and what it asks of the engine
// above it about them: the engine lists the devices and chooses among
// them, the media opens them, or makes a generated device's sound and
// pictures itself.

#include <QList>
#include <QString>
#include <memory>

namespace rtcmedia {

// A device as the engine lists it.
struct Device {
    QString name;
    QString id;
};
enum class DeviceKind { Recording, Playback, Camera };

// The engine's answers about its devices, handed to the media as the
// engine starts or its device source is set (UseDeviceDirectory). Called
// from any thread, under none of the media's locks.
class DeviceDirectory
{
public:
    virtual ~DeviceDirectory() = default;
    // The device of that kind the media uses, set being the one the media
    // was last set to (SetDevice); empty when there is none.
    virtual QString Chosen(DeviceKind kind, const QString& set) = 0;
    // Whether the media makes the device's sound or pictures itself.
    virtual bool IsGenerated(DeviceKind kind, const QString& id) = 0;
    // Whether the playback device of that id plays (the class mix's, as it
    // opens or fails): the engine tells the user.
    virtual void TellPlays(const QString& id, bool plays) = 0;
};
// Null, as at the start: the device last set is used, none is generated
// and nobody is told. Any thread.
void UseDeviceDirectory(std::shared_ptr<DeviceDirectory> directory);

} // namespace rtcmedia
