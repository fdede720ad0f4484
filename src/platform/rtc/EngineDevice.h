#pragma once

#include <QString>

namespace rtcengine {

// A device as the engine lists it.
struct Device {
    QString name;
    QString id;
};
enum class DeviceKind { Recording, Playback, Camera };

} // namespace rtcengine
