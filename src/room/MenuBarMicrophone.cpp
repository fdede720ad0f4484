// The bar's microphone: its button and mute, hold-Alt-to-talk, and the
// level meter that tells the room when the user speaks.
#include "MenuBar.h"

#include "MicCapture.h"
#include "platform/SystemDevices.h"

#include "app/Nexus.h"
#include "app/Profile.h"
#include "rtc/Player.h"
#include "session/DataManager.h"
#include "widgets/QMeter.h"

#include <QDebug>
#include <QPushButton>
#include <QTimer>

namespace {
// Notify interval passed to MicCapture Start and Resume. Each notification runs
// GetMicrophonePeakVolum, so one or two notifications fall into each 500 ms meter tick.
constexpr int kNotifyMs = 400;

// Emits the Player's mute signal: 1 closes the local microphone, 0 opens it.
void MuteLocalAudio(int mute)
{
    if (Player* player = Nexus::GetPlayer())
        emit player->MuteLocalAudio(mute);
}

// Reports "not speaking" (2) only when bit 1 of the action status is set.
void ReportNotSpeaking()
{
    DataManager* data = Nexus::GetDataManager();
    if (data && (data->GetActionStatus() & 1))
        emit data->LocalMicropStatusNofity(2);
}
} // namespace

// Checked in this order: no device, no microphone right, free speech, then hold-Alt. Each case has
// its own icon width, which moves the meter.
void MenuBar::SetModeIconByRights()
{
    if (!m_hasInputDevice)
        SetModeIcon(105, "micro_phone_disable_desc.png");
    else if (!HasMicrophoneRight())
        SetModeIcon(98, "footer_icon_disable_normal.png");
    else if (GetSpeakMode() == SpeakFree)
        SetModeIcon(68, "footer_icon_free_normal.png");
    else
        SetModeIcon(96, "footer_icon_alt_normal.png");
}

bool MenuBar::HasMicrophoneRight() const
{
    DataManager* data = Nexus::GetDataManager();
    return data && (data->GetPermission() & 1);
}

bool MenuBar::IsMicrophoneMuted() const
{
    Profile* profile = Nexus::GetProfile();
    return profile && profile->GetMicrophoneMuted() == 1;
}

void MenuBar::InitAudioInput()
{
    // The meter listens to the microphone the class hears.
    m_capture = MicCapture::Create(
        SystemDevices::ChosenAudioName(QAudio::AudioInput), SystemDevices::PcmFormat(MicCapture::kMeterRate));
}

// Example: in hold-Alt mode with Alt up, open is false, so the new capture stays stopped until the
// next Alt press.
void MenuBar::RebuildAudioInput()
{
    // The input was made for the devices present then, maybe none: the
    // meter records from the one present now, and runs if the microphone
    // is open.
    const bool open = HasMicrophoneRight() && !IsMicrophoneMuted() && (GetSpeakMode() == SpeakFree || m_altTalking);
    // Release resets m_capture, so the old capture is gone before InitAudioInput makes the new
    // one.
    SetMicMetering(MeterRelease);
    InitAudioInput();
    if (open)
        SetMicMetering(MeterStart);
}

void MenuBar::WireMicrophone()
{
    // A non-empty list means the buttons are already wired; this prevents double toggling.
    if (!m_micWiring.isEmpty())
        return;
    m_micWiring << connect(m_btnMacphone, &QPushButton::clicked, this, &MenuBar::MuteAudioInput);
    m_micWiring << connect(m_btnSpeakMode, &QPushButton::clicked, m_voicePanel, &VoicePanel::ShowPanel);
}

void MenuBar::UnwireMicrophone()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_micWiring))
        disconnect(connection);
    m_micWiring.clear();
}

void MenuBar::OnAltKeyPress()
{
    qDebug() << "into MenuBar::OnAltKeyPress";
    // Without a device, a right or an unmuted microphone, a press changes nothing and m_altTalking
    // stays false.
    if (IsMicrophoneMuted() || !HasMicrophoneRight() || !m_hasInputDevice)
        return;
    m_altTalking = true;
    OnUpdateMacphone(16);
    SetModeIcon(88, "footer_icon_alt_press.png");
    SetMicMetering(MeterStart);
    // The meter starts before the microphone opens to the room.
    MuteLocalAudio(0);
}

void MenuBar::OnAltKeyRelease()
{
    qDebug() << "into MenuBar::OnAltKeyRelease";
    // A press that opened the microphone is always closed again, even when
    // the right or the mute changed meanwhile.
    if (!m_altTalking && (IsMicrophoneMuted() || !HasMicrophoneRight()))
        return;
    // An open press is always closed; a release with nothing open, while allowed to talk, still
    // resets icons and pauses the meter.
    ReleaseTalk();
}

void MenuBar::ReleaseTalk()
{
    // The flag clears first, so SetModeIconByRights picks the idle hold-Alt icon rather than the
    // pressed one.
    m_altTalking = false;
    OnUpdateMacphone(32);
    SetModeIconByRights();
    // Pausing the meter reports the user as not speaking.
    SetMicMetering(MeterPause);
    MuteLocalAudio(1);
}

void MenuBar::OnWindowDeactivate()
{
    // The key-up of an Alt held while the window loses activation never
    // arrives: release now, whatever the speaker does.
    Profile* profile = Nexus::GetProfile();
    // Only a microphone actually held open by Alt is released.
    if (GetSpeakMode() != SpeakHoldAlt || !m_altTalking)
        return;
    if (profile)
        profile->SetAltHeld(false);
    ReleaseTalk();
}

// type: 1 device gone, 2 device present, 4 refresh from rights, mute and mode, 8 icon from mute
// flag, 16 talking, 32 talk released.
void MenuBar::OnUpdateMacphone(int type)
{
    switch (type) {
    case 1:
        qDebug() << "into OnUpdateMacphone, and type is no device";
        m_hasInputDevice = false;
        if (m_altTalking)
            ReleaseTalk();
        SetModeIcon(105, "micro_phone_disable_desc.png");
        SetIcon(m_btnMacphone, "micro_phone_disable.png", "micro_phone_disable.png", true);
        UnwireMicrophone();
        // Without these filters, neither the microphone slider hover nor Alt has any effect until
        // a device returns.
        m_btnMacphone->removeEventFilter(this);
        if (m_filteredWindow)
            m_filteredWindow->removeEventFilter(this);
        break;
    case 2:
        // Without a data manager the device flag stays unchanged.
        if (!Nexus::GetDataManager())
            return;
        qDebug() << "into OnUpdateMacphone, and type is has device";
        m_hasInputDevice = true;
        // Before InitUI the wiring is left to InitUI itself, which checks m_hasInputDevice.
        if (m_initDone) {
            WireMicrophone();
            m_btnMacphone->installEventFilter(this);
            if (m_filteredWindow)
                m_filteredWindow->installEventFilter(this);
            RebuildAudioInput();
        }
        SetModeIconByRights();
        // Refreshes the microphone icon through case 4 once the device flag is set.
        OnUpdateMacphone(4);
        break;
    case 4:
        if (!m_hasInputDevice)
            break;
        if (!HasMicrophoneRight()) {
            // Without the right, the meter is paused, which also ends any speaking report.
            SetMicMetering(MeterPause);
            SetIcon(m_btnMacphone, "footer_icon_microphone_disable.png", "footer_icon_microphone_disable.png");
        } else if (IsMicrophoneMuted()) {
            SetIcon(m_btnMacphone, "footer_icon_microphone_disable.png", "footer_icon_microphone_disable.png");
        } else if (GetSpeakMode() == SpeakFree) {
            SetIcon(m_btnMacphone, "footer_icon_microphone_using.png", "footer_icon_microphone_using.png", true);
        } else {
            SetIcon(m_btnMacphone, "footer_icon_microphone_normal.png", "footer_icon_microphone_hover.png");
        }
        break;
    case 8:
        if (IsMicrophoneMuted())
            SetIcon(m_btnMacphone, "footer_icon_microphone_normal.png", "footer_icon_microphone_hover.png");
        else
            SetIcon(m_btnMacphone, "footer_icon_microphone_disable.png", "footer_icon_microphone_disable.png");
        break;
    case 16:
        SetIcon(m_btnMacphone, "footer_icon_microphone_using.png", "footer_icon_microphone_using.png", true);
        break;
    case 32:
        SetIcon(m_btnMacphone, "footer_icon_microphone_normal.png", "footer_icon_microphone_hover.png");
        break;
    default:
        break;
    }
}

void MenuBar::MuteAudioInput()
{
    Profile* profile = Nexus::GetProfile();
    if (!profile || !HasMicrophoneRight())
        return;
    if (profile->GetMicrophoneMuted() == 1) {
        profile->SetMicrophoneMuted(0);
        // Free speech opens the microphone at once; in hold-Alt it stays closed and only the mute
        // is lifted.
        if (GetSpeakMode() == SpeakFree) {
            MuteLocalAudio(0);
            SetMicMetering(MeterStart);
        } else {
            SetMicMetering(MeterPause);
        }
        // ShowAudioInputSlider toggles: unmuting shows the slider, muting hides it.
        if (m_volumeInputSlider->isHidden())
            ShowAudioInputSlider();
    } else {
        profile->SetMicrophoneMuted(1);
        // Muting while Alt is held drops the talk, so the later key-up finds nothing open.
        if (m_altTalking) {
            m_altTalking = false;
            SetModeIconByRights();
        }
        MuteLocalAudio(1);
        if (!m_volumeInputSlider->isHidden())
            ShowAudioInputSlider();
        SetMicMetering(MeterPause);
    }
    // The icon shows the microphone as it is now: live again in free
    // speech, not the idle one of hold-Alt.
    OnUpdateMacphone(4);
}

void MenuBar::SetMicMetering(int mode)
{
    // The meter stops listening: speaking ends with it, or the room would
    // go on showing the ring of a closed microphone.
    if (mode == MeterPause)
        EndSpeaking();
    // With no capture, for example after a release, only the pause's EndSpeaking takes effect.
    if (!m_capture)
        return;
    switch (mode) {
    case MeterStart:
        if (m_capture->GetState() == MicCapture::Stopped) {
            // If the capture cannot start, the meter timer is not started either.
            if (!m_capture->Start(kNotifyMs))
                return;
            // UniqueConnection keeps repeated starts from connecting the slots twice.
            connect(m_capture.get(), &MicCapture::update, this, &MenuBar::GetMicrophonePeakVolum, Qt::UniqueConnection);
            connect(m_meterTimer, &QTimer::timeout, this, &MenuBar::CalcuMicroVolum, Qt::UniqueConnection);
        } else if (m_capture->GetState() == MicCapture::Suspended) {
            m_capture->Resume(kNotifyMs);
            m_meter->setValue(0);
        }
        m_meterTimer->start();
        break;
    case MeterPause:
        if (m_capture->GetState() == MicCapture::Active)
            m_capture->Suspend();
        m_meterTimer->stop();
        m_meter->setValue(0);
        break;
    case MeterRelease:
        m_capture->Stop();
        m_meterTimer->stop();
        // The timer connection is cut here; the capture's connection goes with the object that
        // reset deletes.
        disconnect(m_meterTimer, &QTimer::timeout, this, &MenuBar::CalcuMicroVolum);
        m_meter->setValue(0);
        m_capture.reset();
        break;
    default:
        break;
    }
}

void MenuBar::GetMicrophonePeakVolum()
{
    if (!m_capture)
        return;
    // Example: a level of 0.25 gives 25; the meter is set to 75 and the peak becomes at least 25.
    const int level = static_cast<int>(m_capture->Level() * 100);
    m_meter->setValue(3.0 * level);
    m_currentPeak = qMax(m_currentPeak, level);
}

void MenuBar::EndSpeaking()
{
    // The old state is read before it is cleared, so a user reported as speaking is reported as
    // not speaking.
    const bool speaking = m_speaking == 1;
    m_speaking = 0;
    m_currentPeak = 0;
    m_peaks[0] = m_peaks[1] = m_peaks[2] = 0;
    // Also while the room's answer to the speaking report is still on its
    // way: the report that it ended follows it.
    DataManager* data = Nexus::GetDataManager();
    if (data && (speaking || (data->GetActionStatus() & 1)))
        emit data->LocalMicropStatusNofity(2);
}

void MenuBar::CalcuMicroVolum()
{
    // A ring of three peaks: each tick overwrites the oldest slot and starts a new peak from 0.
    m_peaks[m_peakPos] = m_currentPeak;
    m_peakPos = (m_peakPos + 1) % 3;
    m_currentPeak = 0;
    const int sum = m_peaks[0] + m_peaks[1] + m_peaks[2];
    DataManager* data = Nexus::GetDataManager();
    // Example: peaks 4, 3 and 2 add to 9, which counts as silence; 12, 0 and 0 add to 12, which
    // counts as speaking.
    if (sum <= 10) {
        if (m_speaking == 1) {
            qDebug() << "GetAudioInVolum is less than 20 ";
            m_speaking = 0;
            ReportNotSpeaking();
        }
        return;
    }
    qDebug() << "GetAudioInVolum is large than 20 ";
    // Speaking is reported only while bit 2 of the action status is set, but m_speaking is set
    // either way.
    if (data && (data->GetActionStatus() & 2))
        emit data->LocalMicropStatusNofity(1);
    m_speaking = 1;
}
