/*
 * Drives the RTC engine wrapper for the video panel: InitPlayer fetches the process-wide wrapper
 * for the room's application id, sets role, interoperability, logging, video quality and channel
 * profile, subscribes to key renewals and then calls JoinChannel. The methods after InitPlayer
 * check m_agoraObject first, and do nothing or return an empty or fallback value while it is null.
 * Volume and device-id requests go through the wrapper's input and output managers, which
 * InManager and OutManager rebuild when they are missing or list no device. Volume changes are
 * also stored in the Profile and in UserSettings, and VolumRecoeryAftAgoraJoin applies those
 * stored values again after a join.
 */
#include "MediaPlayer.h"

#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/UserSettings.h"
#include "rtc/AudioInManager.h"
#include "rtc/AudioOutManager.h"
#include "rtc/CAgoraObject.h"
#include "session/DataManager.h"

#include <QDebug>

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
{ }

// A failure returns at once, but m_agoraObject stays set from the lookup even when kNoEngine or
// kWrapperFailed is returned. On success, 1 or 0 reflects only the last setVideoQualityParameters
// or SetAudioProfile result, not whether the join worked.
int MediaPlayer::InitPlayer()
{
    DataManager* data = Nexus::GetDataManager();
    const QString appId = data ? data->GetAppId() : QString();
    qDebug() << "into  :Player:InitPlayerf,,appId:" << appId;
    m_agoraObject = CAgoraObject::GetAgoraObject(appId);
    if (!m_agoraObject) {
        qDebug() << "[ERROR]m_pAgoraObject create failed";
        return kWrapperFailed;
    }
    qDebug() << "[DEBUG]m_pAgoraObject created success, and agora version:" << m_agoraObject->GetSDKVersion();
    m_engine = m_agoraObject->GetRtcEngine();
    if (!m_engine) {
        qDebug() << "[ERROR]m_pRtcEngine is empty ";
        return kNoEngine;
    }
    qDebug() << "[DEBUG]m_pRtcEngine created";
    // Every room starts as broadcaster; a room of type 1 may change the role below.
    if (!m_agoraObject->SetClientRole(rtc::CLIENT_ROLE_BROADCASTER)) {
        qDebug() << "[ERROR]AgoraObject SetClientRole error ";
        return kWrapperFailed;
    }
    qDebug() << "[DEBUG]SetClientRole finished";
    if (!m_agoraObject->EnableWebSdkInteroperability(true)) {
        qDebug() << "[ERROR]AgoraObject EnableWebSdkInteroperability error ";
        return kWrapperFailed;
    }
    qDebug() << "[DEBUG]EnableWebSdkInteroperability finished";
    // Engine logging is switched on only when EnableDebug is exactly the text "1"; a failed
    // SetLogFilePath is logged and setup continues.
    if (UserSettings::Text(UserSettings::EnableDebug) == QLatin1String("1")) {
        if (m_agoraObject->SetLogFilePath(QString()))
            qDebug() << "[DEBUG]SetLogFilePath finished";
        else
            qDebug() << "[ERROR]AgoraObject SetLogFilePath error ";
    }
    // A failure here does not stop setup. In a room of type 1, SetAudioProfile overwrites result,
    // so only that later outcome reaches the return value.
    bool result = m_agoraObject->setVideoQualityParameters(true);
    qDebug() << (result ? "[DEBUG]setVideoQualityParameters finished"
                        : "[ERROR]AgoraObject setVideoQualityParameters error ");
    Profile* profile = Nexus::GetProfile();
    // Room type 1 gets the live-broadcasting profile with a role taken from the room role; any
    // other type, or no profile, gets the communication profile.
    if (profile && profile->GetRoomType() == 1) {
        m_engine->setChannelProfile(rtc::CHANNEL_PROFILE_LIVE_BROADCASTING);
        // Auditors and listeners only watch.
        const int own = data ? data->GetRoomRole() : 0;
        // For example, room role 6 or 7 gives audience, while any other role, including the 0 used
        // when there is no data, gives broadcaster.
        const int role = (own == 6 || own == 7) ? rtc::CLIENT_ROLE_AUDIENCE : rtc::CLIENT_ROLE_BROADCASTER;
        if (!m_agoraObject->SetClientRole(role)) {
            qDebug() << "[ERROR]AgoraObject SetClientRole error ";
            return kWrapperFailed;
        }
        result = m_agoraObject->SetAudioProfile(0, 2);
        if (!result)
            qDebug() << "[ERROR]AgoraObject SetAudioProfile error ";
    } else {
        m_engine->setChannelProfile(rtc::CHANNEL_PROFILE_COMMUNICATION);
    }
    // Queued: the session fetches the key in its own thread.
    if (data)
        connect(data, &DataManager::RtcKeyRenewed, this, &MediaPlayer::RenewChannelKey, Qt::UniqueConnection);
    // The renewal connection is made before the join, and Qt::UniqueConnection keeps a repeated
    // InitPlayer from connecting RenewChannelKey twice.
    JoinChannel();
    qDebug() << "exit Player::InitPlayer";
    return result ? 1 : 0;
}

// Reads room id, user id, relays and channel key from the session data at call time; if the join
// fails, the local video and audio settings below are skipped.
void MediaPlayer::JoinChannel()
{
    DataManager* data = Nexus::GetDataManager();
    if (!data || !m_agoraObject)
        return;
    const QString roomId = data->GetRoomId();
    const int uid = data->GetUserId();
    const QJsonArray relays = data->GetRelays();
    // Relays are handed over only when the session lists some; a refusal is logged and the join
    // still goes ahead.
    if (!relays.isEmpty() && !m_agoraObject->SetRelays(relays))
        qDebug() << "[ERROR] the engine takes no relays";
    if (!m_agoraObject->JoinChannel(roomId, unsigned(uid), data->GetChannelKey())) {
        qDebug() << "[ERROR] JoinChannel failed  ";
        return;
    }
    qDebug() << "[DEBUG] JoinChannel success,and uid:" << uid << "roomId:" << roomId;
    // The camera starts off and the microphone muted.
    qDebug() << (m_agoraObject->EnableLocalVideo(false) ? "[DEBUG] EnableLocalVideo finished"
                                                        : "[ERROR] EnableLocalVideo error");
    // Video is enabled as a whole while local video stays disabled; each of these four calls only
    // logs its failure and never stops the others.
    qDebug() << (m_agoraObject->EnableVideo(true) ? "[DEBUG] EnableVideo finished" : "[ERROR] EnableVideo error");
    qDebug() << (m_agoraObject->EnableVideo2(true) ? "[DEBUG] EnableVideo2 finished" : "[ERROR] EnableVideo2 error");
    qDebug() << (m_agoraObject->MuteLocalAudio(true) ? "[DEBUG] MuteLocalAudio finished"
                                                     : "[ERROR] MuteLocalAudio error");
}

// Runs through the queued connection made in InitPlayer; an empty key is ignored rather than sent
// to the engine.
void MediaPlayer::RenewChannelKey()
{
    DataManager* data = Nexus::GetDataManager();
    if (!data || !m_agoraObject)
        return;
    const QString key = data->GetChannelKey();
    if (!key.isEmpty() && !m_agoraObject->RenewChannelKey(key))
        qDebug() << "[ERROR] RenewChannelKey failed:" << m_agoraObject->GetLastResult();
}

void MediaPlayer::OnMuteLocalAudio(bool muted)
{
    if (!m_agoraObject)
        return;
    if (m_agoraObject->MuteLocalAudio(muted))
        qDebug() << " OnMuteLocalAudio   success ";
    else
        qDebug() << "[ERROR]OnMuteLocalAudio   error ,_ret：" << m_agoraObject->GetLastResult();
}

// A device list read while no device was there is read again: one may
// have been plugged in since.
AudioInManager* MediaPlayer::InManager()
{
    if (!m_agoraObject)
        return nullptr;
    AudioInManager* in = m_agoraObject->GetAudioInManager();
    // The manager is rebuilt both when it is absent and when it lists zero devices, and the
    // pointer is read again because the earlier one is not reused after rebuilding.
    if (!in || in->GetDeviceCount() == 0)
        m_agoraObject->CreateAudioInManager();
    return m_agoraObject->GetAudioInManager();
}

AudioOutManager* MediaPlayer::OutManager()
{
    if (!m_agoraObject)
        return nullptr;
    AudioOutManager* out = m_agoraObject->GetAudioOutManager();
    // Same rebuild rule as InManager, for the output manager.
    if (!out || out->GetDeviceCount() == 0)
        m_agoraObject->CreateAudioOutManager();
    return m_agoraObject->GetAudioOutManager();
}

void MediaPlayer::SetAudioInputVolume(int volume)
{
    AudioInManager* in = InManager();
    if (!in || in->GetDeviceCount() == 0) {
        qDebug() << "audio in device num is 0";
        return;
    }
    // The volume is saved to the profile and to AudioInVolum whether or not SetVolume succeeded,
    // so VolumRecoeryAftAgoraJoin applies it again later.
    const bool result = in->SetVolume(volume);
    qDebug() << "MediaPlayer::SetAudioInputVolume,set volume:" << volume << ",nRet:" << result;
    if (Profile* profile = Nexus::GetProfile())
        profile->SetInputVolume(volume);
    UserSettings::SetValue(UserSettings::AudioInVolum, volume);
}

void MediaPlayer::SetAudioOutputVolume(int volume)
{
    AudioOutManager* out = OutManager();
    // Unlike the input side, only a missing manager stops this; with an empty output list the
    // volume is still set and saved.
    if (!out)
        return;
    const bool result = out->SetVolume(volume);
    qDebug() << "MediaPlayer::SetAudioOutputVolume,set volume:" << volume << ",nRet:" << result;
    if (Profile* profile = Nexus::GetProfile())
        profile->SetLastOutputVolume(volume);
    UserSettings::SetValue(UserSettings::AudioOutVolum, volume);
}

int MediaPlayer::GetAudioInVolume()
{
    AudioInManager* in = InManager();
    // A return of 0 means either no device or a real volume of zero.
    if (!in || in->GetDeviceCount() == 0) {
        qDebug() << "audio in device num is 0";
        return 0;
    }
    return in->GetVolume();
}

int MediaPlayer::GetAudioOutVolume()
{
    AudioOutManager* out = OutManager();
    if (!out || out->GetDeviceCount() == 0) {
        qDebug() << "audio out device num is 0";
        return 0;
    }
    return out->GetVolume();
}

int MediaPlayer::GetDeviceVolume(bool input, int withoutEngine)
{
    // withoutEngine is returned only when there is no wrapper; with a wrapper but no device, the
    // getters answer 0.
    if (!m_agoraObject)
        return withoutEngine;
    return input ? GetAudioInVolume() : GetAudioOutVolume();
}

namespace {
// Scans the devices in order, logging each with label, and returns the id of the first whose name
// matches exactly (case-sensitive); entries GetDevice cannot read are skipped, and an empty result
// means no match or no device.
QString FindDeviceId(RtcDeviceManager* manager, const QString& name, const char* label, const char* none)
{
    if (!manager || manager->GetDeviceCount() == 0) {
        qDebug() << none;
        return QString();
    }
    for (int i = 0; i < manager->GetDeviceCount(); ++i) {
        QString deviceName;
        QString id;
        if (!manager->GetDevice(i, deviceName, id))
            continue;
        qDebug() << label << deviceName << ",DeviceId:" << id;
        if (deviceName == name) {
            qDebug() << "find needed device";
            return id;
        }
    }
    return QString();
}
} // namespace

QString MediaPlayer::GetAudioInDeviceId(const QString& name)
{
    if (!m_agoraObject)
        return QString();
    // Unlike InManager, this rebuilds the manager before every lookup, so the scan always sees a
    // newly built list.
    m_agoraObject->CreateAudioInManager();
    return FindDeviceId(
        m_agoraObject->GetAudioInManager(), name, "AudioInManager DeviceName:", "audio in device num is 0");
}

QString MediaPlayer::GetAudioOutDeviceId(const QString& name)
{
    if (!m_agoraObject)
        return QString();
    m_agoraObject->CreateAudioOutManager();
    return FindDeviceId(
        m_agoraObject->GetAudioOutManager(), name, "AudioOutManager DeviceName:", "audio out device num is 0");
}

bool MediaPlayer::CreateAudioInManager()
{
    // Each Create method returns false when there is no wrapper, and otherwise the wrapper's own
    // result.
    return m_agoraObject && m_agoraObject->CreateAudioInManager();
}

bool MediaPlayer::CreateAudioOutManager()
{
    return m_agoraObject && m_agoraObject->CreateAudioOutManager();
}

bool MediaPlayer::CreateCameraManager()
{
    return m_agoraObject && m_agoraObject->CreateCameraManager();
}

// Applies the stored output volume and then the input volume; a stored 0 is treated as nothing
// stored. A missing output manager or a failed output SetVolume returns early, so the input volume
// is then not restored either.
void MediaPlayer::VolumRecoeryAftAgoraJoin()
{
    if (!m_agoraObject)
        return;
    const int outVolume = UserSettings::Int(UserSettings::AudioOutVolum);
    if (outVolume != 0) {
        AudioOutManager* out = OutManager();
        if (!out) {
            qDebug() << "[ERROR]in VolumRecoeryAftAgoraJoin, after CreateAudioOutManager, manager is still null";
            return;
        }
        // Only the volume found before the first class of the run is the
        // user's own; a later join would save the class's volume instead.
        Profile* profile = Nexus::GetProfile();
        // For example, with GetOutputVolume at -1 and the device at 40, 40 is kept before the
        // stored 70 is set; on a later join the saved 40 is no longer negative and stays.
        if (profile && profile->GetOutputVolume() < 0 && out->GetDeviceCount() > 0)
            profile->SetOutputVolume(out->GetVolume());
        if (!out->SetVolume(outVolume)) {
            qDebug() << "[ERROR]in VolumRecoeryAftAgoraJoin, AudioOutputManager SetVolume error";
            return;
        }
        qDebug() << "in VolumRecoeryAftAgoraJoin, AudioOutputManager SetVolume success";
    }
    const int inVolume = UserSettings::Int(UserSettings::AudioInVolum);
    if (inVolume == 0)
        return;
    AudioInManager* in = InManager();
    if (!in) {
        qDebug() << "[ERROR]in VolumRecoeryAftAgoraJoin, after CreateAudioInManager, manager is still null";
        return;
    }
    if (in->SetVolume(inVolume))
        qDebug() << "in VolumRecoeryAftAgoraJoin, AudioInManager SetVolume success";
    else
        qDebug() << "[ERROR]in VolumRecoeryAftAgoraJoin, AudioInManager SetVolume error";
}
