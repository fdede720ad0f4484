#pragma once

#include "platform/rtc/MediaDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Drives the platform's engine from the tests: the devices it sees, the
// channels it joins without a media server and the link figures they
// report, forced failures, and the journal of every call it got. Handed to
// the engine through what it lets another program hand it (EngineSeams.h):
// the engine the factory makes is wrapped (FailingEngine.h), and the
// wrapper fails the calls named here; the client has none of this.
//
// Settings are process-wide and apply to the engine alive now and to the
// ones made later. Every function may be called from any thread.
namespace RtcEngineControl {

using rtcmedia::Device;
using rtcmedia::DeviceKind;

// Hands the engine the tests' devices, local channels and journal; the
// tests' main does it at start, and every function here the first time.
void Install();

// --- Life cycle
// The factory returns null while set.
void SetFactoryFails(bool fails);
// The next call of method (e.g. "joinChannel", "collection.getDevice")
// returns code and does nothing else; the journal has it as the wrapper
// words it (FailingEngine.h).
void FailNext(const QString& method, int code);
// Every call whose wording starts with call (e.g. "getInt
// che.audio.get_mixing_file_length_ms") returns code, until StopFailing.
void FailEvery(const QString& call, int code);
void StopFailing(const QString& call);
// Puts every setting back to its default and forgets pending failures.
void Reset();

// --- Journal: one line per call and callback, in order, e.g.
// "joinChannel key=K channel=R info={...} uid=57", "setParameters {...}",
// "setObject rtc.video.mute_peer {...}", "queryInterface 3".
QStringList Journal();
// The lines that start with prefix.
QStringList JournalOf(const QString& prefix);
void ClearJournal();

// --- Channels without a media server
// A join with an id that names no media server is joined locally and
// carries nothing (on by default); off, it takes the road of a school's
// wrong id, as in the client.
void UseLocalChannels(bool on);
// Delay between joinChannel and the join success of a local channel
// (default 100 ms).
void SetJoinDelay(int ms);
// Link figures a local channel reports (default 0 and 0: unknown), with
// the engine's reports every 2 s and, when an interval is set, every
// interval besides (0: none).
void SetQuality(int txQuality, int rxQuality);
void SetQualityInterval(int ms);
// One network-quality report now.
void InjectNetworkQuality(unsigned uid, int txQuality, int rxQuality);
// Waits until the callbacks posted so far have run; false on time-out.
bool WaitForCallbacks(int timeoutMs = 5000);

// --- Devices
// Replaces the system's list of one kind; UseSystemDevices goes back to
// what the system reports. Changes show at the next enumeration.
void SetDevices(DeviceKind kind, const QList<Device>& devices);
void UseSystemDevices();
// A fake device plugged into the computer: listed after the system's
// devices (or the list SetDevices gave) until unplugged; one with the same
// id is replaced. Reset unplugs every fake device. The engine makes the
// sound and pictures of every device set or plugged in here.
void PlugDevice(DeviceKind kind, const Device& device);
// Unplugs the fake or set device with that id; false when none had it.
// While a device the engine was using is away, the engine uses the system's
// default instead, as it does when a real device goes.
bool UnplugDevice(DeviceKind kind, const QString& id);
// The devices of one kind as the engine sees them now.
QList<Device> Devices(DeviceKind kind);
// The demo's echo path into generated microphones made from now on
// (PLOVIX_MEDIA_DEMO_ECHO=1): the generated speaker's latency and how far
// the path's clock runs apart (ppm). Reset gives the demo's own back.
void SetDemoEchoPath(int speakerLatencyMs, int driftPpm);

// --- State of the live engine (false / empty without one)
bool IsInChannel();
bool IsLocalAudioMuted();
bool IsLocalPreviewActive();
bool IsRecording();
QString RecordingPath();
bool IsMixing();
QString MixingPath();
// The view bound for uid (the local user's under its own uid), or null.
QWidget* BoundView(unsigned uid);

} // namespace RtcEngineControl
