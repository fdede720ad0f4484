/*
 * Runs a step-by-step device self-test with four pages: speaker, microphone, camera and a result
 * page. The speaker page plays a bundled WAV sound; the microphone page drives a level meter from
 * a MicCapture and plays the voice back through RecordAndPlay; the camera page shows a viewfinder.
 * The user's answers set per-device mark bits in m_resultState, which GetResult and the tab icons
 * read. OpenPage stops the previous page's test before preparing and starting the new one; any
 * hide stops all tests and showing again restarts the current page's. Device lists come from
 * MediaDevices, and choices made here are forwarded to the menu bar as default devices.
 */
#include "DeviceTest.h"

#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "platform/Shell.h"
#include "platform/SystemDevices.h"
#include "room/MenuBar.h"
#include "room/MicCapture.h"
#include "room/NotifyUIV2.h"
#include "rtc/MediaDevices.h"
#include "rtc/MediaPlayer.h"
#include "rtc/Player.h"
#include "rtc/RecordAndPlay.h"
#include "rtc/WavSound.h"
#include "widgets/EscapeCloses.h"
#include "widgets/QMeter.h"
#include "widgets/ShadowedFrame.h"

#include <QBuffer>
#include <QCameraViewfinder>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QUrl>

namespace {
// Interval handed to MicCapture::Start for its level updates, which drive RefreshDisplay.
constexpr int kMeterNotifyMs = 100;
// Height given to the box of the page on screen; the other boxes get 0.
constexpr int kShownPage = 458;
// Bundled test sound; the constructor reads it once into m_testSound.
const char kTestSound[] = ":resource/avtest/test.wav";
const char kDriverToolPage[] = "https://www.drivergenius.com/";

// What a page says when its device does not work.
const char kSpeakerFailed[] = "扬声器无法播放，请换一个扬声器或刷新后再试";
// Shown as a failure in the microphone page's status when capture cannot start or fails later.
const char kMicrophoneFailed[] = "麦克风无法录音，请换一个麦克风或刷新后再试";
// The three playback texts are chosen in StartRecordAndPlay by the RecordAndPlay failure kind.
const char kPlaybackFailed[] = "无法播放您的声音，请检查扬声器";
const char kPlaybackRefused[] = "此设备无法回放您的声音，请看强度条是否波动";
const char kCameraFailed[] = "摄像头无法打开，请换一个摄像头或刷新后再试";
const char kNoCamera[] = "暂无可用摄像头";

// Null when there is no player; the volume helpers then do nothing.
MediaPlayer* Media()
{
    Player* player = Nexus::GetPlayer();
    return player ? player->GetMediaPlayer() : nullptr;
}

// The engine's current volume, 0 without the engine or such a device.
int EngineVolume(bool input)
{
    MediaPlayer* media = Media();
    // Asks for device index 0 of the given direction.
    return media ? media->GetDeviceVolume(input, 0) : 0;
}

// Lists the audio devices of a mode, the system default first; the first
// entry's device, empty when there is none.
QString FillAudioList(QComboBox* combo, QAudio::Mode mode, const char* noneLog, const char* deviceLog)
{
    // The popup is closed before clearing, so an open list never shows stale entries.
    combo->hidePopup();
    combo->clear();
    MediaDevices& devices = MediaDevices::Get();
    const QStringList names = devices.AudioDevices(mode);
    if (names.isEmpty()) {
        qDebug() << noneLog;
        return QString();
    }
    // The default goes first only when it is listed: names A, B, C with default B give B, A, C;
    // with a default that is not listed the order stays A, B, C.
    const QString preferred = devices.DefaultAudioDevice(mode);
    if (names.contains(preferred))
        combo->addItem(preferred, preferred);
    for (const QString& name : names) {
        if (name == preferred)
            continue;
        qDebug() << deviceLog << name;
        combo->addItem(name, name);
    }
    // Returns the first entry's data, the default device when it was listed.
    combo->setCurrentIndex(0);
    return combo->itemData(0).toString();
}

// Only entries carrying data count, so placeholders such as "暂无可用…", added without data, never
// show up as devices in the comparison in SyncDeviceList.
QStringList EntryDevices(const QComboBox* combo)
{
    QStringList devices;
    for (int i = 0; i < combo->count(); ++i) {
        const QString device = combo->itemData(i).toString();
        if (!device.isEmpty())
            devices << device;
    }
    return devices;
}
} // namespace

DeviceTest::DeviceTest(QWidget* parent)
    : QFrame(parent)
{
    // 16 kHz PCM, the format used for microphone capture.
    m_format = SystemDevices::PcmFormat(16000);
    // The test sound is played in its own format, header skipped.
    m_testSound = new QBuffer(this);
    m_soundFormat = m_format;
    // When the WAV cannot be read, the buffer stays empty and playback uses the capture format.
    if (std::optional<WavSound> sound = WavSound::Read(QLatin1String(kTestSound))) {
        m_soundFormat = sound->format;
        m_testSound->setData(sound->data);
    }
    BuildForm();
    connect(m_btnClose, &QPushButton::clicked, this, &DeviceTest::HideDialog);
    EscapeCloses::Install(this, [this] { HideDialog(); });
    connect(m_pages[Speaker].left, &QPushButton::clicked, this, &DeviceTest::OnBtn14AudioOutClicked);
    connect(m_pages[Speaker].right, &QPushButton::clicked, this, &DeviceTest::OnBtn24AudioOutClicked);
    connect(m_pages[Microphone].left, &QPushButton::clicked, this, &DeviceTest::OnBtn14AudioInClicked);
    connect(m_pages[Microphone].right, &QPushButton::clicked, this, &DeviceTest::OnBtn24AudioInClicked);
    connect(m_pages[Camera].left, &QPushButton::clicked, this, &DeviceTest::OnBtn14CameraClicked);
    connect(m_pages[Camera].right, &QPushButton::clicked, this, &DeviceTest::OnBtn24CameraClicked);
    // A refresh of the page on screen asks its question afresh for the new list.
    connect(m_pages[Speaker].refresh, &QPushButton::clicked, this, [this] {
        OnRefreshAOutDevice();
        if (m_page == PageSpeaker)
            OpenPage(PageSpeaker);
    });
    connect(m_pages[Microphone].refresh, &QPushButton::clicked, this, [this] {
        OnRefreshAInDevice();
        if (m_page == PageMicrophone)
            OpenPage(PageMicrophone);
    });
    connect(m_pages[Camera].refresh, &QPushButton::clicked, this, [this] {
        OnRefreshVOutDevice();
        if (m_page == PageCamera)
            OpenPage(PageCamera);
    });
    // Connected to activated, which only user choices emit, so refilling the lists in code does
    // not switch devices.
    connect(
        m_pages[Speaker].combo, QOverload<int>::of(&QComboBox::activated), this, &DeviceTest::AudioOutputDeviceChanged);
    connect(m_pages[Microphone].combo, QOverload<int>::of(&QComboBox::activated), this,
        &DeviceTest::AudioInputDeviceChanged);
    connect(m_pages[Camera].combo, QOverload<int>::of(&QComboBox::activated), this, &DeviceTest::VideoOutDeviceChanged);
    connect(m_btnInCheck, &QPushButton::clicked, this, &DeviceTest::AudioInCheck);
    connect(m_sliderOut, &QSlider::valueChanged, this, &DeviceTest::SetAudioOutputVolume);
    connect(m_sliderIn, &QSlider::valueChanged, this, &DeviceTest::SetAudioInputVolume);
    connect(m_btnContactSupp, &QPushButton::clicked, this, &DeviceTest::OnContactSupportLinkJump);
    connect(m_btn14Result, &QPushButton::clicked, this, &DeviceTest::OnReTest);
    // Only hides; hideEvent then stops every test.
    connect(m_btn24Result, &QPushButton::clicked, this, &QWidget::hide);
    // Tabs and their icons are filtered so that a press on either opens that tab's page.
    for (int i = 0; i < 4; ++i) {
        m_tabs[i]->installEventFilter(this);
        m_tabIcons[i]->installEventFilter(this);
    }
    // The text lets presses through to the control, so one press plays once.
    m_labelPlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* part :
        { static_cast<QWidget*>(m_playControl), static_cast<QWidget*>(m_btnPlay), static_cast<QWidget*>(m_labelPlay) })
        part->installEventFilter(this);
    // The speaker page is prepared at construction; the hide that follows stops its test again,
    // and showEvent starts it when the dialog appears.
    ApplyImages();
    OpenPage(PageSpeaker);
    hide();
}

DeviceTest::~DeviceTest()
{
    // Tests stop before the output stream is released, so nothing is still running while it goes.
    StopTests();
    m_audioOutput.reset();
}

// Clears every mark, so all devices read as not tested, then refills the three lists and the tab
// icons.
void DeviceTest::PrepareTest()
{
    ++m_prepareCount;
    qDebug() << "into DeviceTest::PrepareTest";
    m_resultState = 0;
    OnRefreshAOutDevice();
    OnRefreshAInDevice();
    OnRefreshVOutDevice();
    RefreshTabIcons();
}

// Checks in a fixed order, OK before abnormal before no device; a device with none of these marks
// is not tested.
DeviceTest::Result DeviceTest::GetResult(Device device) const
{
    if (HasMark(device, MarkOk))
        return ResultOk;
    if (HasMark(device, MarkAbnormal))
        return ResultAbnormal;
    if (HasMark(device, MarkNoDevice))
        return ResultNoDevice;
    return ResultNotTested;
}

QString DeviceTest::GetStatusText(Page page) const
{
    // Device pages are numbered one above their device index; the result page has no status label
    // and gives an empty string.
    return page == PageResult ? QString() : m_pages[page - 1].status->text();
}

void DeviceTest::ShowDialog()
{
    if (isVisible())
        return;
    MainWindow* window = Nexus::GetMainWindow();
    // Without a main window the dialog keeps its parent and is centred on that, if any.
    if (window && parentWidget() != window)
        setParent(window);
    ApplyImages();
    if (QWidget* host = parentWidget())
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
    show();
    raise();
}

void DeviceTest::HideDialog()
{
    hide();
    StopTests();
}

void DeviceTest::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // A hide stopped the page's test; showing it again picks it up.
    StartPage(static_cast<Page>(m_page));
}

void DeviceTest::hideEvent(QHideEvent* event)
{
    // Every way of hiding (title bar, "完成检测", the main window) stops the
    // microphone, the speaker and the camera: nothing runs unseen.
    StopTests();
    QFrame::hideEvent(event);
}

void DeviceTest::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    ShadowedFrame::Paint(this);
}

// A press on tab i or its icon opens page i + 1 unless it is already open.
bool DeviceTest::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        static const char* const logs[] = { "press lab1", "press  lab2", "press  lab3", "press  lab4" };
        for (int i = 0; i < 4; ++i) {
            if (watched == m_tabs[i] || watched == m_tabIcons[i]) {
                qDebug() << logs[i];
                if (m_page != i + 1)
                    OpenPage(static_cast<Page>(i + 1));
            }
        }
        if (watched == m_playControl || watched == m_btnPlay || watched == m_labelPlay) {
            qDebug() << "press lab1 audio out play";
            AudioOutPlay();
            // Taken here: passed on, it would reach the control a second time.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// --- Pages

void DeviceTest::OpenPage(Page page)
{
    StopPage(static_cast<Page>(m_page));
    m_page = page;
    for (int i = 0; i < 4; ++i) {
        const bool current = i + 1 == page;
        // Hidden pages get zero height as well as being hidden, so only the current one takes
        // space.
        m_boxes[i]->setGeometry(0, 0, 528, current ? kShownPage : 0);
        m_boxes[i]->setVisible(current);
    }
    SetTabBackgrounds();
    if (page == PageResult)
        SetResultPage();
    else
        PrepareDevicePage(static_cast<Device>(page - 1));
    StartPage(page);
    RefreshTabIcons();
}

void DeviceTest::PrepareDevicePage(Device device)
{
    const bool present = SyncDeviceList(device);
    DevicePage& page = m_pages[device];
    // An OK mark from an earlier pass is kept; otherwise the abnormal and no-device marks are
    // cleared for a fresh question.
    if (!HasMark(device, MarkOk)) {
        SetMark(device, MarkAbnormal, false);
        SetMark(device, MarkNoDevice, false);
    }
    SetStatus(device, QString());
    // Nothing to test: the controls of the test look so.
    if (device == Speaker) {
        m_playControl->setEnabled(present);
        m_sliderOut->setEnabled(present);
    } else if (device == Microphone) {
        SetCheckButton(false);
        m_btnInCheck->setEnabled(present);
        m_sliderIn->setEnabled(present);
        m_meter->setValue(0);
    }
    // With no device, only the left button shows, reading "跳过"; pressing it marks the device as
    // having none (see Answer).
    if (!present) {
        static const char* const none[] = { "暂无可用扬声器", "暂无可用麦克风", "暂无可用摄像头" };
        SetMark(device, MarkNoDevice, true);
        // The placeholder is added only to an empty list, so reopening the page does not stack it.
        if (page.combo->count() == 0)
            page.combo->addItem(QString::fromUtf8(none[device]));
        page.combo->setCurrentIndex(0);
        page.left->setText(QStringLiteral("跳过"));
        MoveAnswers(device, kQuestionY);
        page.left->show();
        page.right->hide();
        if (device == Camera)
            SetStatus(Camera, QString::fromUtf8(kNoCamera), false);
    } else if (device == Camera) {
        ShowQuestion(Camera);
    } else {
        // The speaker's and microphone's questions come with their test.
        page.left->hide();
        page.right->hide();
    }
    page.notify->hide();
}

// A capture is made only when none exists and a microphone is present.
void DeviceTest::StartPage(Page page)
{
    if (page == PageMicrophone && !m_micCapture && HasDevices(Microphone)) {
        qDebug() << "create QAudioInput and index 2 is default 0, and count:" << m_pages[Microphone].combo->count();
        CreateMicCapture(m_pages[Microphone].combo->currentData().toString());
    }
    // The camera runs only while its page is seen.
    if (page == PageCamera && !m_camera && isVisible() && HasDevices(Camera))
        StartCamera();
}

void DeviceTest::StopPage(Page page)
{
    // The result page has no test to stop.
    if (page == PageSpeaker)
        StopSpeaker();
    else if (page == PageMicrophone)
        StopMicTest();
    else if (page == PageCamera)
        DeleteCamera();
}

void DeviceTest::StopTests()
{
    StopMicTest();
    StopSpeaker();
    DeleteCamera();
}

// The left button means "yes" or "重新检测", and the right one "no" or "跳过", depending on whether the
// notice is shown. A first right press shows the notice and marks the device abnormal; a left
// press then clears that mark and asks again, while a right press moves on with the mark kept.
void DeviceTest::Answer(Device device, bool left)
{
    DevicePage& page = m_pages[device];
    // Indexed by device: speaker leads to microphone, microphone to camera, camera to results.
    static const Page next[] = { PageMicrophone, PageCamera, PageResult };
    if (left && page.notify->isVisible()) {
        // "重新检测": back to the question, not tested.
        ShowQuestion(device);
        SetMark(device, MarkAbnormal, false);
        RefreshTabIcons();
    } else if (left) {
        // "Yes" on a page with no device records no device rather than OK.
        const bool none = !HasDevices(device);
        SetMark(device, none ? MarkNoDevice : MarkOk, true);
        SetMark(device, MarkAbnormal, false);
        OpenPage(next[device]);
    } else if (page.notify->isVisible()) {
        OpenPage(next[device]); // "跳过": the abnormal result stays
    } else {
        page.left->setText(QStringLiteral("重新检测"));
        page.right->setText(QStringLiteral("跳过"));
        MoveAnswers(device, kAnswerY);
        page.notify->show();
        SetMark(device, MarkOk, false);
        SetMark(device, MarkAbnormal, true);
        RefreshTabIcons();
    }
}

void DeviceTest::AskAgain(Device device)
{
    // A new test replaces an answer of "not heard" that was being shown.
    if (m_pages[device].notify->isVisible()) {
        SetMark(device, MarkAbnormal, false);
        RefreshTabIcons();
    }
    ShowQuestion(device);
}

void DeviceTest::OnBtn14AudioOutClicked()
{
    Answer(Speaker, true);
}

void DeviceTest::OnBtn24AudioOutClicked()
{
    Answer(Speaker, false);
}

void DeviceTest::OnBtn14AudioInClicked()
{
    Answer(Microphone, true);
}

void DeviceTest::OnBtn24AudioInClicked()
{
    Answer(Microphone, false);
}

void DeviceTest::OnBtn14CameraClicked()
{
    Answer(Camera, true);
}

void DeviceTest::OnBtn24CameraClicked()
{
    Answer(Camera, false);
}

void DeviceTest::OnBtnAudioOutClicked()
{
    OpenPage(PageSpeaker);
}

void DeviceTest::OnBtnAudioInClicked()
{
    OpenPage(PageMicrophone);
}

void DeviceTest::OnBtnCameraClicked()
{
    OpenPage(PageCamera);
}

void DeviceTest::OnBtnResultClicked()
{
    OpenPage(PageResult);
}

void DeviceTest::OnReTest()
{
    m_resultState = 0;
    OpenPage(PageSpeaker);
}

bool DeviceTest::HasDevices(Device device) const
{
    // Asks the system each time rather than the page's list.
    return !SystemDevices(device).isEmpty();
}

// Audio devices are named by name, cameras by id, matching the item data the lists hold.
QStringList DeviceTest::SystemDevices(Device device) const
{
    MediaDevices& devices = MediaDevices::Get();
    if (device != Camera)
        return devices.AudioDevices(device == Speaker ? QAudio::AudioOutput : QAudio::AudioInput);
    QStringList ids;
    const QList<CameraDevice> cameras = devices.Cameras();
    for (const CameraDevice& camera : cameras)
        ids << camera.id;
    return ids;
}

// Lists are compared sorted, so the default-first order does not count as a change: a list holding
// B, A matches a system list A, B.
bool DeviceTest::SyncDeviceList(Device device)
{
    // Devices plugged in or out since the list was made: make it again, so
    // the page tests what the system has.
    QStringList listed = EntryDevices(m_pages[device].combo);
    QStringList present = SystemDevices(device);
    listed.sort();
    present.sort();
    if (listed != present) {
        if (device == Speaker)
            OnRefreshAOutDevice();
        else if (device == Microphone)
            OnRefreshAInDevice();
        else
            OnRefreshVOutDevice();
    }
    // True when the system has at least one device of the kind.
    return !present.isEmpty();
}

void DeviceTest::SetMark(Device device, Mark mark, bool on)
{
    // Four bits per device index: the mark's bits shifted by 4 × device, so device 2's marks lie
    // at bit 8 and up.
    const quint32 bit = quint32(mark) << (4 * device);
    m_resultState = on ? (m_resultState | bit) : (m_resultState & ~bit);
}

bool DeviceTest::HasMark(Device device, Mark mark) const
{
    return m_resultState & (quint32(mark) << (4 * device));
}

void DeviceTest::SetStatus(Device device, const QString& text, bool failure)
{
    QLabel* status = m_pages[device].status;
    status->setText(text);
    // Failure texts are red at 12 px, other texts grey at 13 px.
    status->setStyleSheet(failure
            ? QStringLiteral("font:12px \"Microsoft YaHei\";color:#fd2d2d;background:transparent;")
            : QStringLiteral("font:13px \"Microsoft YaHei\";color:#999999;background:transparent;"));
}

// --- Speaker

void DeviceTest::AudioOutPlay()
{
    // Each press toggles: a playing sound is suspended, a suspended one resumes, and otherwise the
    // sound starts again from the beginning.
    if (!m_audioOutput) {
        qDebug() << "into AudioOutPlay, and m_audioOutput is null, dev num is 0?";
        return;
    }
    if (m_audioOutput->state() == QAudio::ActiveState) {
        m_audioOutput->suspend();
        SetPlayControl(false);
    } else {
        if (m_audioOutput->state() == QAudio::SuspendedState) {
            m_audioOutput->resume();
        } else {
            // Every play starts the sound from its beginning.
            m_testSound->close();
            m_testSound->open(QIODevice::ReadOnly);
            m_audioOutput->start(m_testSound);
        }
        // A stream still stopped right after start or resume is taken as a speaker that cannot
        // play.
        const bool failed = m_audioOutput->state() == QAudio::StoppedState;
        SetStatus(Speaker, failed ? QString::fromUtf8(kSpeakerFailed) : QString());
        SetPlayControl(!failed);
    }
    // Any play asks the question again and drops a "not heard" answer that was on show.
    AskAgain(Speaker);
}

void DeviceTest::AudioOutStateChange(QAudio::State state)
{
    // Any state but playing resets the play control; only a stop with an error shows the failure,
    // so the sound ending on its own only resets the control.
    if (state == QAudio::ActiveState)
        return;
    SetPlayControl(false);
    if (state == QAudio::StoppedState && m_audioOutput && m_audioOutput->error() != QAudio::NoError) {
        qDebug() << "the speaker stopped, error:" << m_audioOutput->error();
        SetStatus(Speaker, QString::fromUtf8(kSpeakerFailed));
    }
}

void DeviceTest::StopSpeaker()
{
    if (m_audioOutput)
        m_audioOutput->stop();
    SetPlayControl(false);
}

void DeviceTest::CreateAudioOutput(const QString& device)
{
    // The old stream is stopped and released before the new one is opened in the test sound's
    // format.
    StopSpeaker();
    m_audioOutput.reset();
    m_audioOutput = MediaDevices::Get().OpenAudio(QAudio::AudioOutput, device, m_soundFormat);
    if (m_audioOutput)
        connect(m_audioOutput.get(), &AudioStream::stateChanged, this, &DeviceTest::AudioOutStateChange);
}

void DeviceTest::SetAudioOutputVolume(int volume)
{
    if (MediaPlayer* media = Media())
        media->SetAudioOutputVolume(volume);
}

// --- Microphone

void DeviceTest::AudioInCheck()
{
    // Starts capture only when stopped, so a second press does not restart it; the loop-back
    // starts once capture runs.
    if (!m_micCapture) {
        qDebug() << "into AudioInCheck, and audioInfo is null, dev num is 0?";
        return;
    }
    bool recording = m_micCapture->GetState() != MicCapture::Stopped;
    if (!recording)
        recording = m_micCapture->Start(kMeterNotifyMs);
    SetStatus(Microphone, recording ? QString() : QString::fromUtf8(kMicrophoneFailed));
    if (recording && !m_recordAndPlay)
        StartRecordAndPlay();
    SetCheckButton(recording);
    AskAgain(Microphone);
}

void DeviceTest::CreateMicCapture(const QString& device)
{
    // Replaces m_micCapture; callers stop or release the previous capture first.
    m_micCapture = MicCapture::Create(device, m_format);
    connect(m_micCapture.get(), &MicCapture::update, this, &DeviceTest::RefreshDisplay);
    // A later capture failure shows the message, resets the check button and empties the meter.
    connect(m_micCapture.get(), &MicCapture::Failed, this, [this] {
        SetStatus(Microphone, QString::fromUtf8(kMicrophoneFailed));
        SetCheckButton(false);
        m_meter->setValue(0);
    });
    m_meter->setValue(0);
}

void DeviceTest::StartRecordAndPlay()
{
    // Uses the current input and output device names and the input slider's value as gain.
    m_recordAndPlay = new RecordAndPlay(m_audioInDevice, m_audioOutDevice, this);
    m_recordAndPlay->SetGain(m_sliderIn->value());
    // Input failure, output failure and the remaining kind each map to their own status text.
    connect(m_recordAndPlay, &RecordAndPlay::Failed, this, [this](RecordAndPlay::Failure failure) {
        const char* text = failure == RecordAndPlay::InputFailed ? kMicrophoneFailed
            : failure == RecordAndPlay::OutputFailed             ? kPlaybackFailed
                                                                 : kPlaybackRefused;
        SetStatus(Microphone, QString::fromUtf8(text));
    });
    m_recordAndPlay->OnRecordPlayStart();
}

void DeviceTest::StopMicTest()
{
    // The loop-back is stopped before the capture it shares the microphone with, and the meter and
    // button are reset last.
    if (m_recordAndPlay) {
        m_recordAndPlay->OnRecordPlayStop();
        delete m_recordAndPlay;
    }
    if (m_micCapture) {
        m_micCapture->Stop();
        m_micCapture->disconnect(this);
        m_micCapture.reset();
    }
    m_meter->setValue(0);
    SetCheckButton(false);
}

void DeviceTest::RefreshDisplay()
{
    // A third of full scale fills the meter.
    m_meter->setValue(m_micCapture ? m_micCapture->Level() * 100 * 3 : 0);
}

void DeviceTest::SetAudioInputVolume(int volume)
{
    // The slider sets both the engine's input volume and the running loop-back's gain.
    if (MediaPlayer* media = Media())
        media->SetAudioInputVolume(volume);
    if (m_recordAndPlay)
        m_recordAndPlay->SetGain(volume);
}

// --- Camera

void DeviceTest::StartCamera()
{
    // Opens the camera whose id the chosen entry holds; on failure the status shows the message
    // and no stream is kept.
    const QString id = m_pages[Camera].combo->currentData().toString();
    m_camera = MediaDevices::Get().OpenCamera(id, m_viewfinder);
    if (!m_camera) {
        SetStatus(Camera, QString::fromUtf8(kCameraFailed));
        return;
    }
    // A later failure hides the viewfinder along with showing the message.
    connect(m_camera.get(), &CameraStream::failed, this, [this] {
        m_viewfinder->hide();
        SetStatus(Camera, QString::fromUtf8(kCameraFailed));
    });
    SetStatus(Camera, QString());
    m_viewfinder->show();
    m_viewfinder->raise();
    m_camera->start();
}

void DeviceTest::DeleteCamera()
{
    if (m_camera) {
        m_camera->stop();
        m_camera.reset();
    }
    m_viewfinder->hide();
}

// --- Device lists

void DeviceTest::OnRefreshAOutDevice()
{
    // Also releases the output when the new list turns out empty.
    CreateAudioOutput(QString()); // the old one goes
    m_audioOutDevice = FillAudioList(m_pages[Speaker].combo, QAudio::AudioOutput,
        "into OnRefreshAOutDevice, and availabelDevice num is 0", "audioOutput DeviceName:");
    if (m_audioOutDevice.isEmpty())
        return;
    // The no-device mark is cleared only when a device was listed.
    SetMark(Speaker, MarkNoDevice, false);
    CreateAudioOutput(m_audioOutDevice);
    // Setting the slider emits valueChanged, which writes the same volume back to the engine
    // through SetAudioOutputVolume.
    m_sliderOut->setValue(EngineVolume(false));
}

void DeviceTest::OnRefreshAInDevice()
{
    // Capture and loop-back stop before the list is rebuilt; a new capture is made only when a
    // device was listed.
    StopMicTest();
    m_audioInDevice = FillAudioList(m_pages[Microphone].combo, QAudio::AudioInput,
        "into OnRefreshAInDevice, and availabelDevice num is 0", "audioInput DeviceName:");
    if (m_audioInDevice.isEmpty())
        return;
    SetMark(Microphone, MarkNoDevice, false);
    qDebug() << "create QAudioInput and index 3 is default 0";
    CreateMicCapture(m_audioInDevice);
    m_sliderIn->setValue(EngineVolume(true));
}

void DeviceTest::OnRefreshVOutDevice()
{
    QComboBox* combo = m_pages[Camera].combo;
    combo->hidePopup();
    combo->clear();
    // The running camera stops because its entry is cleared; StartPage opens the new choice.
    DeleteCamera();
    const QList<CameraDevice> cameras = MediaDevices::Get().Cameras();
    for (const CameraDevice& camera : cameras) {
        qDebug() << "Camera DeviceName:" << camera.description;
        combo->addItem(camera.description, camera.id);
        // Each listed camera clears the no-device mark; with none, the mark stays as it was.
        SetMark(Camera, MarkNoDevice, false);
    }
}

void DeviceTest::AudioOutputDeviceChanged(int index)
{
    const QString device = m_pages[Speaker].combo->itemData(index).toString();
    if (!HasDevices(Speaker) || device.isEmpty())
        return;
    m_audioOutDevice = device;
    CreateAudioOutput(device);
    // Kind 2 goes with the speaker and kind 1 with the microphone in the menu bar signal.
    SelectDevice(2, device);
    m_sliderOut->setValue(EngineVolume(false));
    // The own voice is played back on the chosen speaker.
    if (m_recordAndPlay) {
        delete m_recordAndPlay;
        StartRecordAndPlay();
    }
}

void DeviceTest::AudioInputDeviceChanged(int index)
{
    const QString device = m_pages[Microphone].combo->itemData(index).toString();
    if (!HasDevices(Microphone) || device.isEmpty()) {
        qDebug() << "into AudioInputDeviceChanged, and availabelDevice num is 0";
        return;
    }
    m_audioInDevice = device;
    if (m_micCapture) {
        m_micCapture->Stop();
        m_micCapture.reset();
    }
    qDebug() << "create QAudioInput and index 1:" << index;
    CreateMicCapture(device);
    // The meter follows the new microphone at once.
    SetStatus(Microphone, m_micCapture->Start(kMeterNotifyMs) ? QString() : QString::fromUtf8(kMicrophoneFailed));
    SelectDevice(1, device);
    m_sliderIn->setValue(EngineVolume(true));
    if (m_recordAndPlay) {
        delete m_recordAndPlay;
        StartRecordAndPlay();
    }
}

void DeviceTest::VideoOutDeviceChanged(int index)
{
    qDebug() << "into VideoOutDeviceChanged, index:" << index << "count:" << m_pages[Camera].combo->count();
    // The view finder shows the chosen camera.
    if (m_camera) {
        DeleteCamera();
        StartCamera();
    }
}

void DeviceTest::SelectDevice(int kind, const QString& name)
{
    // Without a menu bar the choice stays local to this dialog.
    if (MenuBar* bar = Nexus::GetMenuBar())
        emit bar->DefaultDeviceChosen(kind, name);
}

// --- Links

void DeviceTest::OnDriverLinkJump()
{
    // Opens a fixed driver tool page in the desktop's browser; a refusal is only logged.
    const QUrl url(QString::fromLatin1(kDriverToolPage));
    qDebug() << "into DeviceTest::OnDriverLinkJump, url:" << url.toString();
    if (!Shell::OpenUrl(url))
        qDebug() << "into DeviceTest::OnDriverLinkJump, the desktop did not open it";
}

void DeviceTest::OnContactSupportLinkJump()
{
    // The support chat address comes from NotifyUIV2; a refusal to open it is only logged.
    const QUrl url = NotifyUIV2::SupportChatUrl();
    qDebug() << "into DeviceTest::OnContactSupportLinkJump, url:" << url.toString();
    if (!Shell::OpenUrl(url))
        qDebug() << "into DeviceTest::OnContactSupportLinkJump, the desktop did not open it";
}
