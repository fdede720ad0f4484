/*
 * Turns engine callbacks into the program's signals: each one logs, and the few that matter look
 * up their receiver through the Nexus getters and send nothing when that receiver is null. Link
 * quality is kept in a fixed ring of 60 (transmit, receive) reports. Once more than 20 seconds
 * have passed in the current window, the mean of the ring decides whether the session gets a
 * quality alarm. Device changes and key requests are handed to other threads by queued invocation
 * instead of being handled on the callback thread.
 */
#include "CAGEngineEventHandler.h"

#include "app/Nexus.h"
#include "app/Profile.h"
#include "room/MiddleArea.h"
#include "room/NotifyType.h"
#include "rtc/Player.h"
#include "rtc/RtcClock.h"
#include "session/DataManager.h"

#include <QCoreApplication>
#include <QDebug>

// A function-local static, built on first call with thread-safe initialisation and kept until the
// process exits, so the pointer handed to the engine's context stays valid.
CAGEngineEventHandler* CAGEngineEventHandler::Instance()
{
    static CAGEngineEventHandler handler;
    return &handler;
}

void CAGEngineEventHandler::onJoinChannelSuccess(const char*, rtc::uid_t uid, int)
{
    qDebug() << "AGEngineEventHandler::onJoinChannelSuccess uid:" << uid;
    // The hub's getters never make a hub from this thread, and answer null
    // once the shut-down began.
    DataManager* data = Nexus::GetDataManager();
    // Other users' joins arrive here too; only the uid matching the session's own user id counts
    // as the local join.
    if (!data || uid != rtc::uid_t(data->GetUserId()))
        return;
    if (Player* player = Nexus::GetPlayer())
        emit player->JoinChannelSuccess();
}

void CAGEngineEventHandler::onRejoinChannelSuccess(const char*, rtc::uid_t uid, int)
{
    qDebug() << "AGEngineEventHandler::onRejoinChannelSuccess uid:" << uid;
    DataManager* data = Nexus::GetDataManager();
    if (!data || uid != rtc::uid_t(data->GetUserId()))
        return;
    if (Player* player = Nexus::GetPlayer())
        emit player->MediaLinkChanged(Player::MediaUp);
}

void CAGEngineEventHandler::onConnectionInterrupted()
{
    qDebug() << "<<<<<<<<<<<<<<<<<---------- CAGEngineEventHandler::onConnectionInterrupted";
    if (Player* player = Nexus::GetPlayer())
        emit player->MediaLinkChanged(Player::MediaInterrupted);
}

void CAGEngineEventHandler::onWarning(int warn, const char* msg)
{
    qDebug() << "into CAGEngineEventHandler::onWarning, warn:" << warn << ",msg:" << (msg ? msg : "");
}

void CAGEngineEventHandler::onError(int err, const char* msg)
{
    qDebug() << "into CAGEngineEventHandler::onError, err:" << err << ",msg:" << (msg ? msg : "");
}

void CAGEngineEventHandler::onLeaveChannel(const rtc::RtcStats&)
{
    qDebug() << "AGEngineEventHandler::onLeaveChannel ";
}

void CAGEngineEventHandler::onNetworkQuality(rtc::uid_t uid, int txQuality, int rxQuality)
{
    // Only the local link (uid 0) is tracked, and a zero quality on either side is dropped because
    // a zero pair marks an empty ring slot.
    if (uid != 0 || txQuality == 0 || rxQuality == 0)
        return;
    const qint64 now = RtcClock::NowSeconds();
    // The first report opens the window; ResetQualityRing sets the start back to 0, so the next
    // report opens a window the same way.
    if (m_windowStart == 0) {
        m_windowStart = now;
        ClearRing();
    }
    // Back from an outage the mean starts afresh: the ticks of the link
    // down would hold the reports at poor for minutes after.
    constexpr int kDown = 6;
    const bool down = txQuality >= kDown || rxQuality >= kDown;
    if (m_linkDown && !down)
        ClearRing();
    m_linkDown = down;
    // Writes wrap at 60: the 61st report overwrites slot 0, so the mean covers at most the latest
    // 60 reports.
    m_ring[size_t(m_ringIndex)] = { txQuality, rxQuality };
    m_ringIndex = (m_ringIndex + 1) % int(m_ring.size());
    // Nothing is judged until more than 20 seconds have passed since the window opened; at exactly
    // 20 the method still returns.
    if (now - m_windowStart <= 20)
        return;
    double txSum = 0;
    double rxSum = 0;
    int count = 0;
    // After each clear, slots fill from 0 upward, so the first zero ends the filled part. Example:
    // reports (1,2), (1,2), (1,3) give a transmit mean of 1.0 and a receive mean of about 2.33.
    for (const auto& entry : m_ring) {
        if (entry.first == 0)
            break;
        txSum += entry.first;
        rxSum += entry.second;
        ++count;
    }
    const double rxAverage = count ? rxSum / count : 0;
    const double txAverage = count ? txSum / count : 0;
    Profile* profile = Nexus::GetProfile();
    // An alarm needs a mean above 1 on either side. The exception is a profile that exists and has
    // not yet reported: its first full window reports whatever the means. With no profile, a good
    // link stays silent. In the example the receive mean of 2.33 raises an alarm that carries (2,
    // 1), receive first, both truncated toward zero.
    if (rxAverage <= 1.0 && txAverage <= 1.0 && !(profile && !profile->GetQosReported()))
        return;
    qDebug() << " agora quality is not excellent, make alarm at there,avrageRxQos:" << rxAverage
             << ",avrageTxQos:" << txAverage;
    // The next alarm can come only after another 20 seconds.
    m_windowStart = now;
    // Each report tells its own period: one after a period of the link
    // down reads down, whatever came before it.
    ClearRing();
    if (profile)
        profile->SetQosReported(true);
    if (DataManager* data = Nexus::GetDataManager())
        emit data->AgeroQosReport(int(rxAverage), int(txAverage));
}

void CAGEngineEventHandler::ClearRing()
{
    // Zero pairs are what the averaging loop reads as the end of the filled slots.
    m_ring.fill({ 0, 0 });
    m_ringIndex = 0;
}

// Besides clearing the ring, drops the window start and the down flag, so the next report opens a
// fresh window just as the very first one did.
void CAGEngineEventHandler::ResetQualityRing()
{
    ClearRing();
    m_windowStart = 0;
    m_linkDown = false;
}

void CAGEngineEventHandler::onLastmileQuality(int quality)
{
    qDebug() << "into onLastmileQuality, and quality:" << quality;
}

void CAGEngineEventHandler::onFirstRemoteVideoDecoded(rtc::uid_t uid, int, int, int)
{
    qDebug() << "<<<<<<<<<<<<<<<<<---------- CAGEngineEventHandler::onFirstRemoteVideoDecoded uid:" << uid;
}

void CAGEngineEventHandler::onFirstRemoteVideoFrame(rtc::uid_t uid, int, int, int)
{
    qDebug() << "<<<<<<<<<<<<<<<<<---------- CAGEngineEventHandler::onFirstRemoteVideoFrame uid:" << uid;
}

void CAGEngineEventHandler::onUserJoined(rtc::uid_t uid, int)
{
    qDebug() << "AGEngineEventHandler::onUserJoined, uid: " << uid;
}

void CAGEngineEventHandler::onUserOffline(rtc::uid_t uid, int)
{
    qDebug() << "AGEngineEventHandler::onUserOffline, uid: " << uid;
}

void CAGEngineEventHandler::onUserMuteAudio(rtc::uid_t uid, bool)
{
    qDebug() << "AGEngineEventHandler::onUserMuteAudio, uid: " << uid;
}

void CAGEngineEventHandler::onUserMuteVideo(rtc::uid_t uid, bool)
{
    qDebug() << "AGEngineEventHandler::onUserMuteVideo, uid: " << uid;
}

void CAGEngineEventHandler::onUserEnableVideo(rtc::uid_t uid, bool)
{
    qDebug() << "<<<<<<<<<<<<<<<<<---------- CAGEngineEventHandler::onUserEnableVideo uid:" << uid;
}

void CAGEngineEventHandler::onVideoStopped()
{
    qDebug() << "<<<<<<<<<<<<<<<<<---------- CAGEngineEventHandler::onVideoStopped";
}

void CAGEngineEventHandler::onConnectionLost()
{
    qDebug() << "<<<<<<<<<<<<<<<<<---------- CAGEngineEventHandler::onConnectionLost";
    if (Player* player = Nexus::GetPlayer())
        emit player->MediaLinkChanged(Player::MediaLost);
}

void CAGEngineEventHandler::onAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    qDebug() << "CAGEngineEventHandler::onAudioDeviceStateChanged, device:" << (deviceId ? deviceId : "")
             << ",type:" << deviceType << ",state:" << deviceState;
    // Playout and recording devices both lead to the same notice; other audio device types are
    // only logged.
    if (deviceType == rtc::AUDIO_PLAYOUT_DEVICE || deviceType == rtc::AUDIO_RECORDING_DEVICE)
        TellDeviceState(deviceState);
}

void CAGEngineEventHandler::onVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    qDebug() << "CAGEngineEventHandler::onVideoDeviceStateChanged, device:" << (deviceId ? deviceId : "")
             << ",type:" << deviceType << ",state:" << deviceState;
    if (deviceType == rtc::VIDEO_CAPTURE_DEVICE)
        TellDeviceState(deviceState);
}

void CAGEngineEventHandler::TellDeviceState(int deviceState)
{
    // Only the active state counts as recovery; every other state offers the device check.
    const int notice = deviceState == rtc::MEDIA_DEVICE_STATE_ACTIVE ? NotifyDeviceRecovered : NotifyDeviceCheck;
    // The centre panel belongs to the GUI thread, which may delete it at
    // any time: looked up there.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued on the application object, the lambda runs in that object's thread, where the
        // panel is looked up afresh; with no application object the notice is dropped.
        QMetaObject::invokeMethod(
            app,
            [notice] {
                if (MiddleArea* middle = Nexus::GetMiddleArea())
                    emit middle->ShowMsgNotifyWidget(notice);
            },
            Qt::QueuedConnection);
    }
}

void CAGEngineEventHandler::onRequestChannelKey()
{
    qDebug() << "AGEngineEventHandler::onRequestChannelKey";
    // The session asks the key road in its own thread; the panel joins with
    // what it brings.
    if (DataManager* data = Nexus::GetDataManager())
        QMetaObject::invokeMethod(data, &DataManager::RenewRtcKey, Qt::QueuedConnection);
}

void CAGEngineEventHandler::onStreamMessageError(rtc::uid_t uid, int streamId, int code, int missed, int cached)
{
    qDebug() << "CAGEngineEventHandler::onStreamMessageError, uid:" << uid << ",streamId:" << streamId
             << ", code:" << code << ",missed:" << missed << ", cached:" << cached;
}
