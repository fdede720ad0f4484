// The bar itself: its buttons, their wiring and their places, the pop-ups
// it closes, the class recording and the accompaniment. Its microphone and
// its volumes are in MenuBarMicrophone.cpp and MenuBarVolume.cpp.
#include "MenuBar.h"

#include "MicCapture.h"
#include "VoicePanel.h"

#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/TitleBar.h"
#include "entry/TechSupportWidget.h"
#include "room/LeftArea.h"
#include "room/MiddleArea.h"
#include "room/RightArea.h"
#include "rtc/AudioRecordBroswerDialog.h"
#include "rtc/AudioRecordCloseDialog.h"
#include "rtc/AudioRecordSetDialog.h"
#include "rtc/CAgoraObject.h"
#include "rtc/DeviceManager.h"
#include "rtc/Player.h"
#include "session/DataManager.h"
#include "ui/chatArea/ChatWidget.h"
#include "ui/chatArea/EmojiWidget.h"
#include "widgets/QMeter.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Height of the bar in pixels; the 24-pixel buttons are centred in it at y (40 - 24) / 2 = 8, and
// the speaking-mode button is made one pixel shorter (39) so that it fits under the bar's top
// line.
constexpr int kBarHeight = 40;
// Left edge of the speaking-mode button. PlaceMeter puts the level meter 15 pixels past that
// button's right edge, so the meter follows each width that SetModeIcon gives the button.
constexpr int kModeX = 178;
// Tick of m_meterTimer. Each tick, CalcuMicroVolum moves the peak gathered since the last tick
// into a three-slot window, so the window spans about 1.5 seconds of microphone level.
constexpr int kMeterMs = 500;
// Delay between the pointer leaving a volume button or its slider and the slider hiding. This
// leaves the pointer time to travel from the button up to the slider, whose enter event stops the
// timer.
constexpr int kSliderHideMs = 1000;
// Width of the "recording" label. While a class recording runs, PlaceRightGroup moves the record
// button left by this width plus 10, from 39 to 104 pixels off the right edge.
constexpr int kRecordLabelWidth = 55;

// Function-local static shared by every MenuBar. It starts empty, so ShowAudioMixDialog uses a
// QFileDialog until SetFileChooser installs a chooser.
MenuBar::FileChooser& Chooser()
{
    static MenuBar::FileChooser chooser;
    return chooser;
}

// Where accompaniments are looked for first: the user's music folder, else
// the home folder (never the program's working folder).
QString MusicFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return !music.isEmpty() && QDir(music).exists() ? music : QDir::homePath();
}

QString Image(const QString& name)
{
    // Resource path of a bar icon inside the folder Nexus picks for the current scale, so each
    // icon name must exist in each scale folder.
    return QStringLiteral(":resource/menubar/%1/%2").arg(Nexus::GetScaleFolder(), name);
}
} // namespace

// Builds every child widget, timer and dialog once. Wiring that depends on the room waits for
// InitUI. The connections made here are not kept in m_wiring, so OnCleanUp leaves them in place.
MenuBar::MenuBar(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("MENUAREA"));
    m_voicePanel = new VoicePanel(this);
    m_volumOutputSlider = new QSlider(this);
    m_volumeInputSlider = new QSlider(this);
    // The volume sliders stay hidden until the pointer enters their buttons (see eventFilter).
    m_volumOutputSlider->hide();
    m_volumeInputSlider->hide();
    m_outputHideTimer = new QTimer(this);
    m_inputHideTimer = new QTimer(this);
    // Both hide timers are single-shot with the same one-second delay; StartHideTimer arms them on
    // a leave event.
    for (QTimer* timer : { m_outputHideTimer, m_inputHideTimer }) {
        timer->setSingleShot(true);
        timer->setInterval(kSliderHideMs);
    }
    // Firing means the slider still shows: the toggle hides it.
    connect(m_outputHideTimer, &QTimer::timeout, this, &MenuBar::ShowAudioOutputSlider);
    connect(m_inputHideTimer, &QTimer::timeout, this, &MenuBar::ShowAudioInputSlider);

    m_btnAudioOutput = new QPushButton(this);
    m_btnCamera = new QPushButton(this);
    m_btnDevice = new QPushButton(this);
    m_btnAudioMix = new QPushButton(this);
    m_btnMark = new QPushButton(this);
    m_btnMacphone = new QPushButton(this);
    m_btnSpeakMode = new QPushButton(this);
    m_btnRecord = new QPushButton(this);
    // A borderless button used as a text label; it is shown only while a class recording runs.
    m_recordLabel = new QPushButton(QStringLiteral("录音中..."), this);
    m_recordLabel->hide();
    // Accompaniment and mark stay hidden until SetupLayout shows them according to the room role.
    m_btnAudioMix->hide();
    m_btnMark->hide();
    m_meter = new QMeter(this);
    m_meterTimer = new QTimer(this);
    // The meter timer is only given its interval here; SetMicMetering(MeterStart) starts it.
    m_meterTimer->setInterval(kMeterMs);
    InitCSS();

    // The bar connects its own signals to its slots so that code on other threads can emit them.
    // With Qt's automatic connection type, the slot then runs in the bar's thread.
    connect(this, &MenuBar::UpdateVolumInfo, this, &MenuBar::OnUpdateVolumInfo);
    connect(this, &MenuBar::CleanUp, this, &MenuBar::OnCleanUp);
    connect(this, &MenuBar::UpdateMacphone, this, &MenuBar::OnUpdateMacphone);
    connect(m_btnRecord, &QPushButton::clicked, this, &MenuBar::OnAudioRecordPressed);
    // The dialogs are made without a Qt parent, so the destructor deletes them itself.
    m_deviceManager = new DeviceManager();
    m_recordSetDialog = new AudioRecordSetDialog();
    m_recordCloseDialog = new AudioRecordCloseDialog();
    m_recordBroswerDialog = new AudioRecordBroswerDialog();
    connect(this, &MenuBar::DeviceDialogRequested, m_deviceManager, &DeviceManager::ShowDialog);
    // One pop-up at a time: the support pop-up gives way to the settings.
    connect(this, &MenuBar::DeviceDialogRequested, this, [] {
        MainWindow* window = Nexus::GetMainWindow();
        TitleBar* title = window ? window->GetTitleBar() : nullptr;
        if (TechSupportWidget* support = title ? title->GetTechSupportWidget() : nullptr)
            support->hide();
    });
    // A speaker or microphone picked in the device test is selected in the
    // engine and remembered like one picked in the dialog.
    connect(this, &MenuBar::DefaultDeviceChosen, m_deviceManager, &DeviceManager::OnDefaultDeviceChanged);
    connect(this, &MenuBar::RecordStartRequested, m_recordSetDialog, &AudioRecordSetDialog::ShowDialog);
    connect(this, &MenuBar::RecordStopRequested, m_recordCloseDialog, &AudioRecordCloseDialog::ShowDialog);
    // Leaving the room closes whatever of them is open.
    connect(this, &MenuBar::CleanUp, m_deviceManager, &DeviceManager::HideDialog);
    connect(this, &MenuBar::CleanUp, m_recordSetDialog, &AudioRecordSetDialog::HideDialog);
    connect(this, &MenuBar::CleanUp, m_recordCloseDialog, &AudioRecordCloseDialog::HideDialog);
    connect(this, &MenuBar::CleanUp, m_recordBroswerDialog, &AudioRecordBroswerDialog::HideDialog);
    // Connected here rather than in InitUI, so the mark button stays wired across OnCleanUp.
    connect(m_btnMark, &QPushButton::clicked, this, [] {
        if (DataManager* data = Nexus::GetDataManager())
            emit data->UserMakeMark();
    });
}

MenuBar::~MenuBar()
{
    // Releasing the capture first stops the meter timer and drops the MicCapture before the
    // widgets go.
    SetMicMetering(MeterRelease);
    // The pop-up and the sliders live in the main window while shown.
    delete m_voicePanel;
    delete m_volumOutputSlider;
    delete m_volumeInputSlider;
    // These are QPointers: a dialog already deleted elsewhere reads as null, and deleting null
    // does nothing.
    delete m_deviceManager;
    delete m_recordSetDialog;
    delete m_recordCloseDialog;
    delete m_recordBroswerDialog;
}

DeviceManager* MenuBar::GetDeviceManager() const
{
    return m_deviceManager;
}

AudioRecordSetDialog* MenuBar::GetAudioRecordSetDialog() const
{
    return m_recordSetDialog;
}

AudioRecordCloseDialog* MenuBar::GetAudioRecordCloseDialog() const
{
    return m_recordCloseDialog;
}

AudioRecordBroswerDialog* MenuBar::GetAudioRecordBroswerDialog() const
{
    return m_recordBroswerDialog;
}

void MenuBar::SetFileChooser(FileChooser chooser)
{
    // Moving in an empty std::function makes Chooser() test false again, which brings back the
    // file dialog.
    Chooser() = std::move(chooser);
}

void MenuBar::InitCSS()
{
    for (QSlider* slider : { m_volumOutputSlider.data(), m_volumeInputSlider.data() }) {
        slider->setOrientation(Qt::Vertical);
        // Both sliders run from 0 to 255; InitUI passes their values straight to the Player's
        // volume setters.
        slider->setRange(0, 255);
        slider->setSingleStep(1);
        slider->setFixedSize(36, 150);
        slider->setStyleSheet(QStringLiteral(
            "QSlider{background-color: rgb(255, 255, 255); min-width:35px;max-width:35px;border:1px solid rgb(241, "
            "241, 241);}QSlider::add-page:vertical {      background-color: rgb(233, 86, 87); "
            "width:5px;}QSlider::groove:vertical  { background:rgb(231, 231, 231); "
            "width:7px;top:10px;bottom:10px;}QSlider::handle:vertical {height: 8px;width:25px;border-radius: "
            "3px;background:rgb(233, 86, 87);border:1px solid rgb(233, 86, 87);  margin: -6 -11 -6 -11px; }"));
    }
    const QList<QPushButton*> buttons { m_btnAudioOutput, m_btnCamera, m_btnDevice, m_btnAudioMix, m_btnMark,
        m_btnMacphone, m_btnSpeakMode, m_btnRecord, m_recordLabel };
    for (QPushButton* button : buttons) {
        button->setFixedSize(24, 24);
        // No button takes keyboard focus when clicked.
        button->setFocusPolicy(Qt::NoFocus);
        // The speaking-mode button keeps the arrow cursor; its clicks are wired only while an
        // input device is present.
        if (button != m_btnSpeakMode)
            button->setCursor(Qt::PointingHandCursor);
    }
    // These sizes override the 24x24 set by the loop for the wider controls.
    m_btnMark->setFixedSize(44, 24);
    m_btnSpeakMode->setFixedSize(96, kBarHeight - 1);
    m_recordLabel->setFixedSize(kRecordLabelWidth, 16);
    m_recordLabel->setCursor(Qt::ArrowCursor);
    m_recordLabel->setStyleSheet(QStringLiteral("border:0px; color:#52C050;font: 14px Microsoft YaHei;"));
    m_btnAudioOutput->setToolTip(QStringLiteral("音量大小"));
    m_btnCamera->setToolTip(QStringLiteral("开启视频"));
    m_btnDevice->setToolTip(QStringLiteral("音视频设置"));
    m_btnMacphone->setToolTip(QStringLiteral("麦克风音量调节"));
    m_btnAudioMix->setToolTip(QStringLiteral("音频伴奏"));
    m_btnMark->setToolTip(QStringLiteral("标记"));
    m_meter->setFixedSize(60, 16);
    m_meter->setMinValue(0);
    m_meter->setMaxValue(100);
    // The "#MENUAREA" selector matches the object name set in the constructor, so only the bar
    // itself gets this background and border, not its buttons.
    setStyleSheet(QStringLiteral("#MENUAREA{background:%1;border-top-width: 1px;border-top-color: "
                                 "#dadbdc;border-top-style: solid;border-right-width: 1px;border-right-color: "
                                 "#dadbdc;border-right-style: solid;color:rgb(102,102,102);font: 12px Microsoft "
                                 "YaHei;}")
                      .arg(QStringLiteral("#FAFBFC")));
    SetIcon(m_btnAudioOutput, "footer_icon_audio1_normal-.png", "footer_icon_audio1_hover.png");
    SetIcon(m_btnCamera, "footer_icon_viedio_disable.png", "footer_icon_viedio_disable.png");
    SetIcon(m_btnDevice, "footer_icon_set_normal.png", "footer_icon_set_hover.png");
    SetIcon(m_btnMacphone, "footer_icon_microphone_disable.png", "footer_icon_microphone_disable.png");
    SetIcon(m_btnAudioMix, "audio_mix.png", "audio_mix_hover.png");
    SetIcon(m_btnMark, "mark.png", "mark_hover.png");
    SetIcon(m_btnRecord, "record_before.png", "record_before_hover.png");
    // Until SetModeIconByRights runs, the bar shows the disabled mode icon at 98 pixels wide.
    SetModeIcon(98, "footer_icon_disable_normal.png");
}

// Each call replaces the button's whole style sheet, so the last icon set wins. solidHover turns
// the hover background from fully transparent to 99% opaque light grey.
void MenuBar::SetIcon(QPushButton* button, const QString& normal, const QString& hover, bool solidHover)
{
    button->setStyleSheet(
        QStringLiteral("QPushButton{image: url(%1);background:rgba(212,212,212,0%);border:0px;}"
                       "QPushButton::hover{image: url(%2);background:rgba(244,244,244,%3);border:0px;}")
            .arg(Image(normal), Image(hover), solidHover ? QStringLiteral("99%") : QStringLiteral("0%")));
}

// The mode icons differ in width (68, 88, 96, 98, 105), so the button is resized first and the
// meter is moved after it.
void MenuBar::SetModeIcon(int width, const QString& image)
{
    m_btnSpeakMode->setFixedSize(width, kBarHeight - 1);
    m_btnSpeakMode->setStyleSheet(QStringLiteral("QPushButton{image: url(%1);border:0px;}").arg(Image(image)));
    PlaceMeter();
}

void MenuBar::PlaceMeter()
{
    // Example: the free-speech icon is 68 wide, so the meter goes to x = 178 + 68 + 15 = 261, y
    // 12.
    m_meter->move(kModeX + m_btnSpeakMode->width() + 15, 12);
}

void MenuBar::InitUI()
{
    qDebug() << "into  MenuBar::InitUI";
    // The room may announce the local user twice (a reconnect); the wiring
    // must not double, or every button would toggle twice.
    if (m_initDone)
        return;
    m_initDone = true;
    // Running InitCSS again on each join resets every icon and slider style to its defaults before
    // the room's state is applied.
    InitCSS();
    InitAudioInput();
    // Every connection made for the room goes into m_wiring, so that OnCleanUp can cut exactly
    // these and a later InitUI can make them again.
    m_wiring << connect(Nexus::Instance(), &Nexus::MicrophoneChosen, this, [this] {
        // With no input device there is nothing to rebuild; OnUpdateMacphone(2) rebuilds the input
        // when a device arrives.
        if (m_hasInputDevice)
            RebuildAudioInput();
    });
    // Each join starts in hold-Alt-to-talk.
    SetSpeakMode(SpeakHoldAlt);

    Profile* profile = Nexus::GetProfile();
    MainWindow* window = Nexus::GetMainWindow();
    // Alt is watched in one of two ways: through the main window's key hook, or through an event
    // filter on the main window. m_filteredWindow remembers the filtered window so that
    // eventFilter can tell its events apart and OnCleanUp can remove the filter.
    if (profile && profile->GetKeyHookSwitch()) {
        if (window)
            window->OnRegisterKeyHook();
    } else if (window) {
        window->installEventFilter(this);
        m_filteredWindow = window;
    }

    m_wiring << connect(m_volumOutputSlider, &QSlider::valueChanged, this, [](int value) {
        if (Player* player = Nexus::GetPlayer())
            player->SetPlayerOutVolume(value);
    });
    // The speaker icon follows the slider value as well as the volume.
    m_wiring << connect(m_volumOutputSlider, &QSlider::valueChanged, this, &MenuBar::RefreshAudioBtnIcon);
    m_wiring << connect(m_volumeInputSlider, &QSlider::valueChanged, this, [](int value) {
        if (Player* player = Nexus::GetPlayer())
            player->SetPlayerInVolume(value);
    });
    m_wiring << connect(m_btnCamera, &QPushButton::clicked, this, [] {
        if (DataManager* data = Nexus::GetDataManager())
            emit data->OpenVideo();
    });
    m_wiring << connect(m_btnAudioMix, &QPushButton::clicked, this, &MenuBar::ShowAudioMixDialog);
    m_wiring << connect(m_btnDevice, &QPushButton::clicked, this, &MenuBar::DeviceDialogRequested);
    m_wiring << connect(m_btnAudioOutput, &QPushButton::clicked, this, &MenuBar::MuteAudioOutput);
    m_wiring << connect(this, &MenuBar::ButtonWithCmdPress, m_voicePanel, &VoicePanel::OnButtonWithCmdPress);
    m_wiring << connect(this, &MenuBar::UpdateUIByPermission, this, &MenuBar::OnUpdateUIByPermission);
    // The microphone and speaking-mode buttons are wired only while an input device is present;
    // OnUpdateMacphone wires or cuts them as devices come and go.
    if (m_hasInputDevice)
        WireMicrophone();
    m_voicePanel->SetMenuBar(this);
    // Enter and leave on these widgets drive the hover sliders, and presses on them close pop-ups
    // (see eventFilter).
    for (QObject* watched : std::initializer_list<QObject*> {
             m_volumOutputSlider, m_volumeInputSlider, m_btnAudioOutput, m_btnMacphone, m_btnSpeakMode })
        watched->installEventFilter(this);
}

void MenuBar::SetupLayout(QWidget* window)
{
    if (window == nullptr) {
        qDebug() << "[Error], in MenuBar::SetupLayout, win is NULL";
        return;
    }
    // Remembered for FollowColumns, ShowAudioMixDialog and ShowVoicePanel.
    m_mainWindow = window;
    if (parentWidget() != window)
        setParent(window);
    PlaceBetweenColumns(window);

    // (40 - 24) / 2 = 8: the buttons sit centred in the bar, 43 pixels apart from x 10.
    const int buttonY = (kBarHeight - 24) / 2;
    m_btnAudioOutput->move(10, buttonY);
    m_btnCamera->move(53, buttonY);
    m_btnDevice->move(96, buttonY);
    m_btnMacphone->move(139, buttonY);
    // Below the bar's top line and whole inside the bar: 39 high from y 2
    // would lose its last row.
    m_btnSpeakMode->move(kModeX, 1);
    // This is the left column's width, which PlaceBetweenColumns has just set as the bar's x.
    const int leftWidth = x();
    // The sliders are children of the window, not the bar, so they can reach above it. Their
    // bottom edge meets the bar's top edge: window height - 40 - 150.
    const int sliderY = window->height() - kBarHeight - m_volumOutputSlider->height();
    for (QSlider* slider : { m_volumOutputSlider.data(), m_volumeInputSlider.data() }) {
        // The sliders are reparented only once; each later SetupLayout keeps them hidden and moves
        // them.
        if (slider->parentWidget() != window)
            slider->setParent(window);
        slider->hide();
    }
    // Each slider is placed over its button: the speaker button at bar x 10 gets x + 5, and the
    // microphone button at 139 gets x + 134.
    m_volumOutputSlider->move(leftWidth + 5, sliderY);
    m_volumeInputSlider->move(leftWidth + 134, sliderY);
    qDebug() << "volumOutputSlider global position:" << m_volumOutputSlider->mapToGlobal(QPoint(0, 0));
    Profile* profile = Nexus::GetProfile();
    // A speaker muted in the profile shows the muted icon; otherwise the icon reflects the
    // slider's volume.
    if (profile && profile->GetSpeakerMuted() == 1)
        SetIcon(m_btnAudioOutput, "footer_icon_audio4_normal.png", "footer_icon_audio4_hover.png");
    else
        RefreshAudioBtnIcon(m_volumOutputSlider->value());

    // This state comes first so that the record label's visibility is set before the right-hand
    // group is placed.
    OnUpdateAudioRecordStatus();
    PlaceRightGroup();
    DataManager* data = Nexus::GetDataManager();
    // Without a data manager the role reads 0, which hides both the accompaniment and the mark
    // buttons.
    const int role = data ? data->GetRoomRole() : 0;
    m_btnAudioMix->setVisible(role == 4);
    m_btnMark->setVisible(role >= 5);

    OnUpdateUIByPermission(data ? data->GetPermission() : 0);
    UpdateUIByStates(data ? data->GetActionStatus() : 0);
    show();
}

void MenuBar::FollowColumns()
{
    // The bar follows the columns only after SetupLayout, and only while it is still a child of
    // that window.
    if (!m_mainWindow || parentWidget() != m_mainWindow)
        return;
    PlaceBetweenColumns(m_mainWindow);
    PlaceRightGroup();
}

void MenuBar::PlaceBetweenColumns(QWidget* window)
{
    LeftArea* left = Nexus::GetLeftArea();
    RightArea* right = Nexus::GetRightArea();
    const int leftWidth = left != nullptr ? left->width() : 0;
    const int rightWidth = right != nullptr ? right->width() : 0;
    // Example: in a window 1280 wide and 720 high, with a 200 left column and a 300 right column,
    // the bar sits at (200, 680) and is 780 by 40.
    setGeometry(leftWidth, window->height() - kBarHeight, window->width() - leftWidth - rightWidth, kBarHeight);
}

void MenuBar::PlaceRightGroup()
{
    Profile* profile = Nexus::GetProfile();
    const bool recording = profile && profile->GetClassRecordingFlag();
    // r is the record button's distance from the bar's right edge: 39, or 39 + 55 + 10 = 104 while
    // recording, which leaves room for the label at w - 65.
    const int r = recording ? 39 + kRecordLabelWidth + 10 : 39;
    const int w = width();
    const int recordWidth = m_btnRecord->width();
    m_btnRecord->move(w - r, (kBarHeight - m_btnRecord->height()) / 2);
    m_recordLabel->move(w - 65, (kBarHeight - m_recordLabel->height()) / 2);
    // Example: at width 780, not recording, with a 24-wide record button, the record button sits
    // at 741, the accompaniment button at 780 - 82 = 698, and the 44-wide mark button at 698 - 44
    // + 18 = 672.
    m_btnAudioMix->move(w - (r + recordWidth + 19), (kBarHeight - m_btnAudioMix->height()) / 2);
    m_btnMark->move(w - (r + recordWidth + 19) - m_btnMark->width() + 18, (kBarHeight - m_btnMark->height()) / 2);
}

// Bit 4 of the room permission enables the camera icon; bit 4 of the action status then picks the
// in-use icon over the idle one.
void MenuBar::UpdateUIByStates(int status)
{
    DataManager* data = Nexus::GetDataManager();
    if (data && (data->GetPermission() & 4)) {
        if (status & 4)
            SetIcon(m_btnCamera, "footer_icon_viedio_using.png", "footer_icon_viedio_using_hover.png");
        else
            SetIcon(m_btnCamera, "footer_icon_viedio_normal.png", "footer_icon_viedio_hover.png");
    } else {
        SetIcon(m_btnCamera, "footer_icon_viedio_disable.png", "footer_icon_viedio_disable.png");
    }
}

// Undoes InitUI, so the next InitUI can wire the bar again from scratch.
void MenuBar::OnCleanUp()
{
    // Only the room wiring is cut; the constructor's connections, such as the dialog signals and
    // the mark button, remain.
    for (const QMetaObject::Connection& connection : qAsConst(m_wiring))
        disconnect(connection);
    m_wiring.clear();
    UnwireMicrophone();
    for (QObject* watched : std::initializer_list<QObject*> {
             m_volumOutputSlider, m_volumeInputSlider, m_btnAudioOutput, m_btnMacphone, m_btnSpeakMode })
        watched->removeEventFilter(this);
    if (m_filteredWindow) {
        m_filteredWindow->removeEventFilter(this);
        m_filteredWindow.clear();
    }
    if (m_altTalking) {
        // Released here, so the hook's removal has no key left to release.
        if (Profile* profile = Nexus::GetProfile())
            profile->SetAltHeld(false);
        ReleaseTalk();
    }
    // The hook is unregistered whichever way Alt was being watched.
    if (MainWindow* window = Nexus::GetMainWindow())
        window->OnUnRegisterKeyHook();
    // The capture is dropped here; the next InitUI makes a new one through InitAudioInput.
    SetMicMetering(MeterRelease);
    m_voicePanel->hide();
    m_volumOutputSlider->hide();
    m_volumeInputSlider->hide();
    m_outputHideTimer->stop();
    m_inputHideTimer->stop();
    // The speaking counters are cleared directly, without the report EndSpeaking would send.
    m_currentPeak = 0;
    m_speaking = 0;
    m_peaks[0] = m_peaks[1] = m_peaks[2] = 0;
    // Lets the next InitUI run its wiring again.
    m_initDone = false;
    // The mutes belong to the class: the next one starts with the speaker
    // playing at the slider's volume and the microphone not muted, as the
    // bar will show them.
    if (Profile* profile = Nexus::GetProfile()) {
        // A muted speaker gets its volume back from the slider before the flag clears.
        if (profile->GetSpeakerMuted() == 1)
            SetPlaybackVolume(m_volumOutputSlider->value());
        profile->SetSpeakerMuted(0);
        profile->SetMicrophoneMuted(0);
    }
}

// Besides the camera icon, this refreshes the microphone icon (type 4) and the speaking-mode icon,
// both of which depend on the permission.
void MenuBar::OnUpdateUIByPermission(int permission)
{
    if (permission & 4)
        SetIcon(m_btnCamera, "footer_icon_viedio_normal.png", "footer_icon_viedio_hover.png");
    else
        SetIcon(m_btnCamera, "footer_icon_viedio_disable.png", "footer_icon_viedio_disable.png");
    m_btnCamera->show();
    m_btnMacphone->show();
    OnUpdateMacphone(4);
    SetModeIconByRights();
    m_btnSpeakMode->show();
}

void MenuBar::ClosePopUpWidget(QEvent* event)
{
    // Only presses and double clicks close pop-ups; moves and releases leave them open.
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        HidePopUpWidget();
}

void MenuBar::HidePopUpWidget()
{
    HidePopUps(false);
}

void MenuBar::HidePopUps(bool keepVoicePanel)
{
    if (LeftArea* left = Nexus::GetLeftArea())
        emit left->HideUsrPermWidget();
    if (MiddleArea* middle = Nexus::GetMiddleArea())
        middle->OnHideColorBox();
    ChatWidget* chat = Nexus::GetChatWidget();
    if (EmojiWidget* emoji = chat ? chat->GetEmojiWidget() : nullptr)
        emoji->hide();
    // lower() after hide() keeps the panel under the main window's other children when it is next
    // shown before ShowVoicePanel raises it.
    if (!keepVoicePanel && m_voicePanel && m_voicePanel->isVisible()) {
        m_voicePanel->hide();
        m_voicePanel->lower();
    }
}

// The profile's recording flag decides which dialog the click opens; both are connected in the
// constructor.
void MenuBar::OnAudioRecordPressed()
{
    Profile* profile = Nexus::GetProfile();
    if (profile && profile->GetClassRecordingFlag())
        emit RecordStopRequested();
    else
        emit RecordStartRequested();
}

void MenuBar::OnUpdateAudioRecordStatus()
{
    Profile* profile = Nexus::GetProfile();
    const bool recording = profile && profile->GetClassRecordingFlag();
    if (recording) {
        m_btnRecord->setToolTip(QStringLiteral("结束录音"));
        SetIcon(m_btnRecord, "record_after.png", "record_after_hover.png");
        // The label is moved on each update because the bar's width may have changed since the
        // last layout.
        m_recordLabel->move(width() - 65, (kBarHeight - m_recordLabel->height()) / 2);
        m_recordLabel->show();
    } else {
        m_btnRecord->setToolTip(QStringLiteral("录音"));
        SetIcon(m_btnRecord, "record_before.png", "record_before_hover.png");
        m_recordLabel->hide();
    }
    m_btnRecord->show();
}

void MenuBar::ShowAudioMixDialog()
{
    QStringList paths;
    // An installed chooser replaces the dialog completely; an empty result is treated like a
    // cancel.
    if (Chooser()) {
        paths = Chooser()(m_mainWindow);
    } else {
        QFileDialog dialog(m_mainWindow, QStringLiteral("请选择伴奏文件"), MusicFolder());
        dialog.setNameFilter(QStringLiteral("文件(*.aac *.mp3 *.m4a)"));
        // Several files can be picked, but only the first one is played.
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (dialog.exec() == QDialog::Accepted)
            paths = dialog.selectedFiles();
    }
    qDebug() << "in ShowAudioMixDialog, _pathList:" << paths;
    if (paths.isEmpty()) {
        qDebug() << "in uploadCourse not select any file.";
        return;
    }
    if (MiddleArea* middle = Nexus::GetMiddleArea())
        middle->AudioMixPlayerAdapte(paths.first());
}

void MenuBar::ShowVoicePanel()
{
    // The main window is used once SetupLayout has run; before that, the bar's top-level window.
    QWidget* host = m_mainWindow ? m_mainWindow.data() : window();
    if (!m_voicePanel || !host)
        return;
    if (m_voicePanel->parentWidget() != host)
        m_voicePanel->setParent(host);
    // InitUI comes before the move so that the panel's height is final when it is measured.
    m_voicePanel->InitUI();
    const QPoint buttonTopLeft = m_btnSpeakMode->mapTo(host, QPoint(0, 0));
    // Example: with the button's top-left at (378, 681) in the host and a panel 100 high, the
    // panel goes to (358, 581), just above the button.
    m_voicePanel->move(buttonTopLeft.x() - 20, buttonTopLeft.y() - m_voicePanel->height());
    m_voicePanel->show();
    m_voicePanel->raise();
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event)
{
    // With no data manager the filter stays out of the way entirely.
    if (!Nexus::GetDataManager())
        return false;
    const QEvent::Type type = event->type();
    // Presses close pop-ups but are never consumed, so the click still reaches its widget.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // The speaking-mode button opens and closes its own pop-up.
        HidePopUps(watched == m_btnSpeakMode);
        return false;
    }
    if (watched == m_filteredWindow) {
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && GetSpeakMode() == SpeakHoldAlt) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeats are dropped so a held Alt opens the microphone once; m_altTalking also
            // stops a second press from doing so.
            if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) {
                // A release is always passed on; OnAltKeyRelease itself decides whether anything
                // was open.
                if (type == QEvent::KeyPress && !m_altTalking)
                    OnAltKeyPress();
                else if (type == QEvent::KeyRelease)
                    OnAltKeyRelease();
            }
        } else if (type == QEvent::WindowDeactivate) {
            OnWindowDeactivate();
        }
        return false;
    }
    // All that remains below is the hover handling of the volume buttons and sliders.
    if (type != QEvent::Enter && type != QEvent::Leave)
        return false;
    const bool enter = type == QEvent::Enter;
    if (watched == m_btnAudioOutput) {
        qDebug() << (enter ? "into buttonAudioOutput::eventFilte: enter event"
                           : "into buttonAudioOutput::eventFilte: leave event");
        // ShowAudioOutputSlider toggles, so it is called on enter only while the slider is hidden.
        if (enter && m_volumOutputSlider->isHidden())
            ShowAudioOutputSlider();
        else if (!enter)
            StartHideTimer(m_outputHideTimer, m_volumOutputSlider);
    } else if (watched == m_btnMacphone) {
        qDebug() << (enter ? "into buttonMacphone::eventFilte: enter event"
                           : "into buttonMacphone::eventFilte: leave event");
        if (enter && m_volumeInputSlider->isHidden())
            ShowAudioInputSlider();
        else if (!enter)
            StartHideTimer(m_inputHideTimer, m_volumeInputSlider);
    } else if (watched == m_volumOutputSlider) {
        qDebug() << (enter ? "into volumOutputSlider::eventFilte: enter event"
                           : "into volumOutputSlider::eventFilte: leave event");
        // While the pointer is on the slider, its pending hide is cancelled.
        if (enter)
            m_outputHideTimer->stop();
        else
            StartHideTimer(m_outputHideTimer, m_volumOutputSlider);
    } else if (watched == m_volumeInputSlider) {
        qDebug() << (enter ? "into volumeInputSlider::eventFilte: enter event"
                           : "into volumeInputSlider::eventFilte: leave event");
        if (enter)
            m_inputHideTimer->stop();
        else
            StartHideTimer(m_inputHideTimer, m_volumeInputSlider);
    }
    // The filter never consumes an event.
    return false;
}
