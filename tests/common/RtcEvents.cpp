/*
 * Turns the engine's callbacks into flat JSON objects for one sink, and lets tests wait on such
 * objects by polling. RtcEventRecorder builds each object with the small builders below, always
 * keyed by "event", and passes it to the sink on the thread the engine called from. It keeps only
 * per-uid frame counts, under m_lock, plus an atomic capture count. RtcEventLog keeps what a
 * subclass's Collect moves into m_events, and WaitFor, Events and ClearEvents each call Collect
 * first.
 */
#include "RtcEvents.h"

#include "PictureCode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Base of every object: the name under "event", and "uid" only when non-zero, so an event about
// uid 0 carries no uid key at all.
QJsonObject Event(const char* name, rtc::uid_t uid = 0)
{
    QJsonObject line { { "event", QString::fromLatin1(name) } };
    if (uid)
        line.insert(QStringLiteral("uid"), qint64(uid));
    return line;
}

// Error and warning shape; a null msg gives an empty "message" rather than a missing key.
QJsonObject Coded(const char* name, int code, const char* msg)
{
    QJsonObject line = Event(name);
    line.insert(QStringLiteral("code"), code);
    line.insert(QStringLiteral("message"), QString::fromUtf8(msg ? msg : ""));
    return line;
}

// Shared by both first-remote-video callbacks and by the first rendered frame, which passes 0 as
// elapsed.
QJsonObject Sized(const char* name, rtc::uid_t uid, int width, int height, int elapsed)
{
    QJsonObject line = Event(name, uid);
    line.insert(QStringLiteral("width"), width);
    line.insert(QStringLiteral("height"), height);
    line.insert(QStringLiteral("elapsed"), elapsed);
    return line;
}

QJsonObject Joined(const char* name, const char* channel, rtc::uid_t uid, int elapsed)
{
    QJsonObject line = Event(name, uid);
    line.insert(QStringLiteral("channel"), QString::fromUtf8(channel ? channel : ""));
    line.insert(QStringLiteral("elapsed"), elapsed);
    return line;
}

// key is read as Latin-1, so it is expected to be a plain ASCII literal such as "muted".
QJsonObject Flagged(const char* name, rtc::uid_t uid, const char* key, bool value)
{
    QJsonObject line = Event(name, uid);
    line.insert(QString::fromLatin1(key), value);
    return line;
}

QJsonObject DeviceState(const char* name, const char* device, int type, int state)
{
    QJsonObject line = Event(name);
    line.insert(QStringLiteral("device"), QString::fromUtf8(device ? device : ""));
    line.insert(QStringLiteral("type"), type);
    line.insert(QStringLiteral("state"), state);
    return line;
}

} // namespace

// The sink is called from every callback below on the calling thread, outside any lock the
// recorder holds.
RtcEventRecorder::RtcEventRecorder(Sink sink)
    : m_sink(std::move(sink))
{ }

void RtcEventRecorder::onJoinChannelSuccess(const char* channel, rtc::uid_t uid, int elapsed)
{
    m_sink(Joined("onJoinChannelSuccess", channel, uid, elapsed));
}

void RtcEventRecorder::onRejoinChannelSuccess(const char* channel, rtc::uid_t uid, int elapsed)
{
    m_sink(Joined("onRejoinChannelSuccess", channel, uid, elapsed));
}

void RtcEventRecorder::onError(int err, const char* msg)
{
    m_sink(Coded("onError", err, msg));
}

void RtcEventRecorder::onWarning(int warn, const char* msg)
{
    m_sink(Coded("onWarning", warn, msg));
}

// The stats are dropped; only onRtcStats reports their fields.
void RtcEventRecorder::onLeaveChannel(const rtc::RtcStats& /*stats*/)
{
    m_sink(Event("onLeaveChannel"));
}

void RtcEventRecorder::onUserJoined(rtc::uid_t uid, int /*elapsed*/)
{
    m_sink(Event("onUserJoined", uid));
}

void RtcEventRecorder::onUserOffline(rtc::uid_t uid, int reason)
{
    QJsonObject line = Event("onUserOffline", uid);
    line.insert(QStringLiteral("reason"), reason);
    m_sink(line);
}

void RtcEventRecorder::onUserMuteAudio(rtc::uid_t uid, bool muted)
{
    m_sink(Flagged("onUserMuteAudio", uid, "muted", muted));
}

void RtcEventRecorder::onUserMuteVideo(rtc::uid_t uid, bool muted)
{
    m_sink(Flagged("onUserMuteVideo", uid, "muted", muted));
}

void RtcEventRecorder::onFirstRemoteVideoDecoded(rtc::uid_t uid, int width, int height, int elapsed)
{
    m_sink(Sized("onFirstRemoteVideoDecoded", uid, width, height, elapsed));
}

void RtcEventRecorder::onFirstRemoteVideoFrame(rtc::uid_t uid, int width, int height, int elapsed)
{
    m_sink(Sized("onFirstRemoteVideoFrame", uid, width, height, elapsed));
}

void RtcEventRecorder::onAudioVolumeIndication(int speakerCount, int totalVolume)
{
    QJsonObject line = Event("onAudioVolumeIndication");
    line.insert(QStringLiteral("speakers"), speakerCount);
    line.insert(QStringLiteral("volume"), totalVolume);
    m_sink(line);
}

void RtcEventRecorder::onNetworkQuality(rtc::uid_t uid, int txQuality, int rxQuality)
{
    QJsonObject line = Event("onNetworkQuality", uid);
    line.insert(QStringLiteral("tx"), txQuality);
    line.insert(QStringLiteral("rx"), rxQuality);
    m_sink(line);
}

void RtcEventRecorder::onAudioQuality(rtc::uid_t uid, int quality, unsigned short delay, unsigned short lost)
{
    QJsonObject line = Event("onAudioQuality", uid);
    line.insert(QStringLiteral("quality"), quality);
    line.insert(QStringLiteral("delay"), delay);
    line.insert(QStringLiteral("lost"), lost);
    m_sink(line);
}

void RtcEventRecorder::onRtcStats(const rtc::RtcStats& stats)
{
    QJsonObject line = Event("onRtcStats");
    line.insert(QStringLiteral("duration"), qint64(stats.duration));
    line.insert(QStringLiteral("txBytes"), qint64(stats.txBytes));
    line.insert(QStringLiteral("rxBytes"), qint64(stats.rxBytes));
    line.insert(QStringLiteral("users"), qint64(stats.users));
    m_sink(line);
}

void RtcEventRecorder::onConnectionInterrupted()
{
    m_sink(Event("onConnectionInterrupted"));
}

void RtcEventRecorder::onAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    m_sink(DeviceState("onAudioDeviceStateChanged", deviceId, deviceType, deviceState));
}

void RtcEventRecorder::onVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    m_sink(DeviceState("onVideoDeviceStateChanged", deviceId, deviceType, deviceState));
}

void RtcEventRecorder::onConnectionLost()
{
    m_sink(Event("onConnectionLost"));
}

void RtcEventRecorder::onRequestChannelKey()
{
    m_sink(Event("onRequestChannelKey"));
}

// Counts without the mutex, since m_captured is atomic, then hands the frame to the optional hook.
bool RtcEventRecorder::onCaptureVideoFrame(rtc::VideoFrame& frame)
{
    ++m_captured;
    if (captured)
        captured(frame);
    return true;
}

// The picture code is read before the lock is taken, so decoding never holds up another render
// thread; first-ness and both counts change together under the lock.
bool RtcEventRecorder::onRenderVideoFrame(rtc::uid_t uid, rtc::VideoFrame& frame)
{
    bool first = false;
    const PictureCode::Code code = PictureCode::Read(frame);
    {
        QMutexLocker lock(&m_lock);
        // contains is checked before the increment because operator[] inserts the uid; swapped, no
        // frame would ever count as first.
        first = !m_rendered.contains(uid);
        ++m_rendered[uid];
        // A frame is readable only when its code decodes and names the uid it was rendered for;
        // uid 58 rendering a frame coded 61 counts as rendered, not readable.
        if (code.valid && code.uid == uid)
            ++m_readable[uid];
    }
    // The sink and the hook run after the lock is released, so a sink calling Stats or
    // RenderedFrames does not block on the mutex.
    if (first)
        m_sink(Sized("frame", uid, frame.width, frame.height, 0));
    if (rendered)
        rendered(uid, frame);
    return true;
}

// Both hashes are copied under the lock, keyed by the uid's decimal text, so a uid with no
// readable frames appears only under "rendered"; the capture count is read atomically afterwards.
QJsonObject RtcEventRecorder::Stats()
{
    QJsonObject rendered;
    QJsonObject readable;
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_rendered.cbegin(); it != m_rendered.cend(); ++it)
            rendered.insert(QString::number(it.key()), it.value());
        for (auto it = m_readable.cbegin(); it != m_readable.cend(); ++it)
            readable.insert(QString::number(it.key()), it.value());
    }
    QJsonObject line = Event("stats");
    line.insert(QStringLiteral("rendered"), rendered);
    line.insert(QStringLiteral("readable"), readable);
    line.insert(QStringLiteral("captured"), m_captured.load());
    return line;
}

// 0 for a uid never rendered, as QHash::value gives a default.
qint64 RtcEventRecorder::RenderedFrames(rtc::uid_t uid)
{
    QMutexLocker lock(&m_lock);
    return m_rendered.value(uid);
}

// Each round collects and scans only the events past seen, so none is tested twice, and an event
// already there before the call still matches; the scan comes before the time-out check, so even a
// timeoutMs of 0 finds what is already collected.
QJsonObject RtcEventLog::WaitFor(
    const QString& name, const std::function<bool(const QJsonObject&)>& matching, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    int seen = 0;
    for (;;) {
        Collect();
        for (; seen < m_events.size(); ++seen) {
            const QJsonObject& event = m_events.at(seen);
            if (event.value(QLatin1String("event")).toString() == name && (!matching || matching(event)))
                return event;
        }
        if (clock.elapsed() >= timeoutMs || !Alive())
            return QJsonObject();
        Idle(20);
    }
}

// Compares "uid" through toInt, so an event with no uid key reads as 0 and matches only uid 0.
QJsonObject RtcEventLog::WaitFor(const QString& name, unsigned uid, int timeoutMs)
{
    return WaitFor(
        name, [uid](const QJsonObject& event) { return event.value(QLatin1String("uid")).toInt() == int(uid); },
        timeoutMs);
}

// An empty name returns the whole list, not the events named with an empty string.
QList<QJsonObject> RtcEventLog::Events(const QString& name)
{
    Collect();
    if (name.isEmpty())
        return m_events;
    QList<QJsonObject> named;
    for (const QJsonObject& event : m_events)
        if (event.value(QLatin1String("event")).toString() == name)
            named << event;
    return named;
}

// Collects first so events already delivered are dropped too, instead of turning up on the next
// Collect.
void RtcEventLog::ClearEvents()
{
    Collect();
    m_events.clear();
}

// Runs this thread's events for up to ms, then sleeps 5 ms so a wait with nothing to process does
// not spin.
void RtcEventLog::Idle(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(5);
}
