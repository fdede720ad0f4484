// The bar's volumes: the speaker's mute and the two sliders that pop up
// above the speaker and microphone buttons.
#include "MenuBar.h"

#include "app/Nexus.h"
#include "app/Profile.h"
#include "rtc/AudioOutManager.h"
#include "rtc/MediaPlayer.h"
#include "rtc/Player.h"

#include <QDebug>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

namespace {
// Made on first use: the speaker's mute and volume need it before anyone
// asked for the device list.
AudioOutManager* PlaybackDevice()
{
    Player* player = Nexus::GetPlayer();
    return player ? player->GetMediaPlayer()->OutManager() : nullptr;
}

// The device's volume now; without an engine the last one set, -1 when
// none was.
int DeviceVolume(bool input, int last)
{
    Player* player = Nexus::GetPlayer();
    return player ? player->GetMediaPlayer()->GetDeviceVolume(input, last) : last;
}

// Shown only: the device already plays or records at it, and showing it
// must neither set it again nor store it as the user's choice.
void ShowVolume(QSlider* slider, int volume)
{
    if (volume < 0)
        return;
    const QSignalBlocker quiet(slider);
    slider->setValue(volume);
}
} // namespace

void MenuBar::OnUpdateVolumInfo()
{
    qDebug() << "into MenuBar::OnUpdateVolumInfo";
    Profile* profile = Nexus::GetProfile();
    if (!profile || profile->GetSpeakerMuted() == 0)
        ShowVolume(m_volumOutputSlider, DeviceVolume(false, profile ? profile->GetLastOutputVolume() : -1));
    ShowVolume(m_volumeInputSlider, DeviceVolume(true, profile ? profile->GetInputVolume() : -1));
}

void MenuBar::MuteAudioOutput()
{
    // The speaker never opens or closes the microphone: metering follows
    // the microphone's own mute, right and speaking mode only.
    Profile* profile = Nexus::GetProfile();
    if (!profile)
        return;
    if (profile->GetSpeakerMuted() == 1) {
        profile->SetSpeakerMuted(0);
        SetIcon(m_btnAudioOutput, "footer_icon_audio1_normal-.png", "footer_icon_audio1_hover.png");
        // Playing again before the slider opens, so it shows that volume.
        SetPlaybackVolume(m_volumOutputSlider->value());
        if (m_volumOutputSlider->isHidden())
            ShowAudioOutputSlider();
    } else {
        SetIcon(m_btnAudioOutput, "footer_icon_audio4_normal.png", "footer_icon_audio4_hover.png");
        profile->SetSpeakerMuted(1);
        if (!m_volumOutputSlider->isHidden())
            ShowAudioOutputSlider();
        SetPlaybackVolume(0);
    }
}

void MenuBar::SetPlaybackVolume(int volume)
{
    if (AudioOutManager* playback = PlaybackDevice())
        playback->SetVolume(volume);
}

void MenuBar::RefreshAudioBtnIcon(int value)
{
    Q_UNUSED(value)
    SetIcon(m_btnAudioOutput, "footer_icon_audio1_normal-.png", "footer_icon_audio1_hover.png");
}

void MenuBar::ShowAudioOutputSlider()
{
    Profile* profile = Nexus::GetProfile();
    QSlider* slider = m_volumOutputSlider;
    if (slider->isHidden()) {
        if (profile && profile->GetSpeakerMuted() == 1)
            return;
        ShowVolume(slider, DeviceVolume(false, profile ? profile->GetLastOutputVolume() : -1));
        slider->show();
        slider->raise();
    } else {
        slider->hide();
        slider->lower();
        m_outputHideTimer->stop();
    }
}

void MenuBar::ShowAudioInputSlider()
{
    Profile* profile = Nexus::GetProfile();
    QSlider* slider = m_volumeInputSlider;
    if (slider->isHidden()) {
        if (!Nexus::GetDataManager() || !profile || profile->GetMicrophoneMuted() == 1 || !HasMicrophoneRight())
            return;
        const int volume = DeviceVolume(true, profile->GetInputVolume());
        if (volume >= 0 && slider->value() != volume)
            qDebug() << "volumeInputSlider.value:" << slider->value() << ", player in volum:" << volume;
        ShowVolume(slider, volume);
        slider->show();
        slider->raise();
    } else {
        slider->hide();
        slider->lower();
        m_inputHideTimer->stop();
    }
}

void MenuBar::StartHideTimer(QTimer* timer, QSlider* slider)
{
    if (slider->isVisible())
        timer->start();
}
