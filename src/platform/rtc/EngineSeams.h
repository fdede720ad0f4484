#pragma once

// What a program may hand the engine in place of its own parts: the device
// lists, what carries a channel whose application id names no media server,
// an observer of every call, and a wrapper of the engine it gets. The
// client hands it none of them; the tests run the engine with them where a
// machine has no devices or a test no media server, and wrap it to make
// calls fail. Each applies to the engine alive now and to the ones made
// later (the wrapper: to the ones made later); any thread.

#include "platform/RtcEngine.h"
#include "platform/rtc/MediaDevice.h"
#include "platform/rtc/NetJanusRoom.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace rtcengine {

using rtcmedia::Device;
using rtcmedia::DeviceKind;

class DeviceSource
{
public:
    virtual ~DeviceSource() = default;
    virtual QList<Device> List(DeviceKind kind) = 0;
    // The one used when none is chosen; empty when devices is.
    virtual QString DefaultId(DeviceKind kind, const QList<Device>& devices) = 0;
    // Whether the engine makes the device's sound or pictures itself.
    virtual bool IsGenerated(DeviceKind kind, const QString& id) = 0;
};
// The computer's devices, and with PLOVIX_MEDIA_DEMO=1 a generated one of
// each kind it has none of.
std::shared_ptr<DeviceSource> SystemDeviceSource();
// Null gives the system's back.
void UseDeviceSource(std::shared_ptr<DeviceSource> source);

// Carries a channel as the media server's room does: it lives in the
// engine's transport thread and reports through its hooks.
class Channel : public QObject
{
public:
    // In the transport thread.
    virtual void Start() = 0;
    // The latest link figures; any thread, under the engine's lock: it
    // calls nothing of the engine.
    virtual rtcnet::LinkReport Report() const = 0;
};
using ChannelMaker
    = std::function<Channel*(const rtcnet::JoinParams& params, std::shared_ptr<rtcnet::RoomHooks> hooks)>;
// Without one, a join with an id that names no media server never
// succeeds: it is a school's wrong id.
void UseChannelMaker(ChannelMaker maker);

// Told every call the engine gets and every callback it makes, worded as
// the engine log words it (before the log hides the secrets in it). It
// only looks: nothing it does changes a call.
using CallObserver = std::function<void(const QString& line)>;
void UseCallObserver(CallObserver observer);

// Stands between createRtcEngine and the program: handed the way to make
// the engine, it returns what createRtcEngine hands out (the engine made,
// an object of its own that forwards to it, or null when it made none).
// Whatever it returns, release() on it releases the engine.
using EngineWrapper = std::function<rtc::IRtcEngine*(const std::function<rtc::IRtcEngine*()>& make)>;
void UseEngineWrapper(EngineWrapper wrapper);

// The demo's echo path (PLOVIX_MEDIA_DEMO_ECHO=1) for generated
// microphones made from now on: the generated speaker's own latency (55 ms;
// the echo comes back 25 ms after the speaker plays), and how far the
// path's clock runs apart from the microphone's, as a separate sound
// device's does (parts per million; 0: the same clock).
struct DemoEchoPath {
    int speakerLatencyMs = 55;
    int driftPpm = 0;
};
void UseDemoEchoPath(const DemoEchoPath& path);

} // namespace rtcengine
