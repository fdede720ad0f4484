/*
 * Shows a frameless settings dialog that lists the microphones, speakers and cameras reported by
 * the RTC engine's device wrappers. On OK it hands each chosen device id to the engine and stores
 * the ids the engine accepted in the user settings. FillDeviceLists reads every kind afresh
 * through the media player and fills the three boxes, with engine ids as item data. It also warns
 * about remembered devices that are no longer listed. ChanngeDevice applies the picks in kind
 * order (recording, playback, camera); when a pick fails, the lists are refilled and the dialog
 * stays open with a hint. m_listsFilled records whether the boxes hold a current reading: hiding
 * clears the boxes and the flag, so the next showing reads the devices again, and
 * OnDefaultDeviceChanged follows system default-device reports for the two audio kinds.
 */
#include "DeviceManager.h"

#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/TitleBar.h"
#include "app/TopArea.h"
#include "app/UserSettings.h"
#include "rtc/AudioInManager.h"
#include "rtc/AudioOutManager.h"
#include "rtc/CAgoraObject.h"
#include "rtc/CameraManager.h"
#include "rtc/MediaPlayer.h"
#include "rtc/Player.h"
#include "widgets/EscapeCloses.h"
#include "widgets/ShadowedFrame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// Fixed width of the inner frame; the title label spans all of it.
constexpr int kFormWidth = 500;
// The form's content ends 310 px from its top (the OK and cancel buttons).
constexpr int kFormHeight = 330;

// Shared by the self-test, cancel and OK buttons: outlined in the accent colour, filled with it on
// hover.
const char kButtonStyle[]
    = "QPushButton{background-color:#ffffff;border:1px solid #ff554d;border-radius:5px;color:#ff554d;"
      "font:16px \"Microsoft YaHei\";}"
      "QPushButton:hover{background-color:#ff554d;color:#ffffff;}";

// Applied to each of the three device boxes; the drop-down area is a 36 px strip on the right with
// its own arrow image.
const char kComboStyle[]
    = "QComboBox{border:1px solid #d4d4d4;border-radius:3px;padding-left:10px;background-color:#ffffff;"
      "color:#343434;font:14px \"Microsoft YaHei\";}"
      "QComboBox:hover{border:1px solid #ff554d;}"
      "QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:top right;width:36px;"
      "border-left:1px solid #d4d4d4;background-color:#f3f3f3;border-top-right-radius:3px;"
      "border-bottom-right-radius:3px;}"
      "QComboBox::down-arrow{image:url(:resource/selfstyle/menu/avsetting_combox.png);width:12px;height:7px;}"
      "QComboBox QAbstractItemView{border:1px solid #d4d4d4;background-color:#ffffff;color:#343434;"
      "selection-background-color:#ffeceb;selection-color:#ff554d;outline:0px;}";

// Used for the three row captions in the grid.
const char kLabelStyle[] = "color:#343434;font:16px \"Microsoft YaHei\";border:0px;";

// What differs between the three kinds of device.
struct Kind {
    const char* label; // as the user reads it in hints
    // Setting that holds the remembered engine device id of this kind; compared with the boxes'
    // item data, not with shown names.
    const SettingKey& key;
    // currentLog, nameLog and applyLog only prefix debug lines written by FillBox and
    // ChanngeDevice.
    const char* currentLog;
    const char* nameLog;
    const char* applyLog;
    // A missing manager ends applying the picks (recording, playback) or
    // only skips this kind (camera).
    bool missingManagerStops;
};
// Indexed by the same number as Form::Box and Manager (0 recording, 1 playback, 2 camera);
// reordering it would pair a box with another kind's setting and manager.
const Kind kKinds[] = {
    { "麦克风", UserSettings::AudioInDevice,
        "CurAudioID:", "AudioInManager DeviceName:", "current Index 4Audio, index:", true },
    { "听筒", UserSettings::AudioOutDevice,
        "CurAudioOutID:", "AudioOutputManager DeviceName:", "current Index 4AudioOut, index:", true },
    { "摄像头", UserSettings::CameraDevice,
        "CurCameraID:", "CameraManager DeviceName:", "current Index 4Video, index:", false },
};

// Null when there is no player; every caller checks before use.
MediaPlayer* Media()
{
    Player* player = Nexus::GetPlayer();
    return player ? player->GetMediaPlayer() : nullptr;
}

// The engine wrapper reached through the media player; null when either of them is missing.
CAgoraObject* Agora()
{
    MediaPlayer* media = Media();
    return media ? media->GetAgoraObject() : nullptr;
}

// The engine's wrapper of kind i (0 recording, 1 playback, 2 camera).
RtcDeviceManager* Manager(int i)
{
    CAgoraObject* agora = Agora();
    if (!agora)
        return nullptr;
    // Any index other than 0 or 1 yields the camera wrapper, which is null until
    // CreateCameraManager has made it.
    switch (i) {
    case 0:
        return agora->GetAudioInManager();
    case 1:
        return agora->GetAudioOutManager();
    default:
        return agora->GetCameraManager();
    }
}

// Lists the devices of manager in box, each entry holding its engine id,
// and picks the one in use.
void FillBox(QComboBox* box, RtcDeviceManager* manager, const Kind& kind)
{
    // Without a manager the box is left as ClearLists left it, empty, and ChanngeDevice then skips
    // that kind.
    if (!manager)
        return;
    // Engine id of the device in use; when no listed id matches it, the box keeps the first entry,
    // which QComboBox selects on the first add.
    const QString current = manager->GetCurDevice();
    const int count = manager->GetDeviceCount();
    qDebug() << kind.currentLog << current << ",deviceCount:" << count;
    for (int i = 0; i < count; ++i) {
        QString name;
        QString id;
        // A failed lookup skips the entry, so box positions need not match engine indexes; this is
        // why the id travels as item data and the new entry is addressed by box->count() - 1.
        if (!manager->GetDevice(i, name, id))
            continue;
        qDebug() << kind.nameLog << name << ",DeviceId:" << id;
        box->addItem(name, id);
        // The full name goes in the tool tip because DeviceBox cuts long names short when
        // painting.
        box->setItemData(box->count() - 1, name, Qt::ToolTipRole);
        if (id == current)
            box->setCurrentIndex(box->count() - 1);
    }
}

// A device list whose shown name ends in "…" when it is too long for the
// box; the entry's tool tip has it whole.
class DeviceBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // Draws frame and arrow first, then only the label, elided to the edit field's width less 4
    // px; for a 250 px field the text is cut to 246 px with a trailing ellipsis.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 4);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Joins kind labels with the Chinese enumeration comma; two labels come out as one phrase such as
// "麦克风、摄像头" for the hint texts.
QString JoinLabels(const QStringList& labels)
{
    return labels.join(QStringLiteral("、"));
}

} // namespace

// The widgets of the dialog, owned through the inner frame.
struct DeviceManager::Form {
    QLabel* label = nullptr;
    QPushButton* pushButtonDesc = nullptr;
    QPushButton* pushButtonClose = nullptr;
    QWidget* layoutWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_4 = nullptr;
    QComboBox* comBox4Audio = nullptr;
    QComboBox* comBox4AudioOut = nullptr;
    QComboBox* comBox4Video = nullptr;
    QPushButton* btnAvTest = nullptr;
    QLabel* hint = nullptr;
    QWidget* layoutWidget1 = nullptr;
    QPushButton* pushButtonCancel = nullptr;
    QPushButton* pushButtonOk = nullptr;

    // i must be 0, 1 or 2, in the order of kKinds.
    QComboBox* Box(int i) const
    {
        QComboBox* boxes[] = { comBox4Audio, comBox4AudioOut, comBox4Video };
        return boxes[i];
    }

    // Places everything at fixed positions inside the 500×330 frame: title row 0–48, device grid
    // from 70 for 182 px, hint at 250, buttons from 270 to 310.
    void Build(QFrame* frame)
    {
        frame->setObjectName(QStringLiteral("DeviceManager"));
        frame->setFixedSize(kFormWidth, kFormHeight);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        frame->setStyleSheet(QStringLiteral(
            "QFrame{\nborder: 0px solid  rgb(220,220,220);\nbackground-color: rgb(255, 255, 255);\n}\n "));

        label = new QLabel(frame);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(0, 0, kFormWidth, 48);
        pushButtonDesc = new QPushButton(QStringLiteral("设置"), frame);
        pushButtonDesc->setObjectName(QStringLiteral("pushButtonDesc"));
        pushButtonDesc->setGeometry(228, 14, 44, 24);
        pushButtonDesc->setFocusPolicy(Qt::NoFocus);
        pushButtonDesc->setStyleSheet(
            QStringLiteral("QPushButton{border:0px;background:transparent;color:#343434;font:18px \"Microsoft "
                           "YaHei\";}"));
        pushButtonClose = new QPushButton(frame);
        pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
        pushButtonClose->setGeometry(467, 9, 28, 28);
        pushButtonClose->setCursor(Qt::PointingHandCursor);
        pushButtonClose->setToolTip(QStringLiteral("关闭"));
        pushButtonClose->setStyleSheet(QStringLiteral("QPushButton{image:url(:resource/menubar/x1.75/"
                                                      "close.png);border:0px;padding:6px;background:transparent;}"));

        layoutWidget = new QWidget(frame);
        layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
        layoutWidget->setGeometry(50, 70, 406, 182);
        gridLayout = new QGridLayout(layoutWidget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setVerticalSpacing(10);
        gridLayout->setContentsMargins(0, 4, 0, 4);
        // Rows run recording, playback, camera; the label members do not follow row order (label_4
        // is row 1), and the object names are kept paired with them.
        const char* texts[] = { "麦克风", "听筒", "摄像头" };
        QLabel** labels[] = { &label_2, &label_4, &label_3 };
        const char* labelNames[] = { "label_2", "label_4", "label_3" };
        QComboBox** boxes[] = { &comBox4Audio, &comBox4AudioOut, &comBox4Video };
        const char* boxNames[] = { "comBox4Audio", "comBox4AudioOut", "comBox4Video" };
        for (int row = 0; row < 3; ++row) {
            QLabel* text = new QLabel(QString::fromUtf8(texts[row]), layoutWidget);
            text->setObjectName(QLatin1String(labelNames[row]));
            text->setStyleSheet(QLatin1String(kLabelStyle));
            *labels[row] = text;
            // A DeviceBox, so long names are elided; it grows with the grid between 95 and 300 px.
            QComboBox* box = new DeviceBox(layoutWidget);
            box->setObjectName(QLatin1String(boxNames[row]));
            box->setMinimumWidth(95);
            box->setMaximumWidth(300);
            box->setFixedHeight(36);
            box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Keeps a long device name from widening the box beyond the grid; the name is elided
            // instead.
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            box->setCursor(Qt::PointingHandCursor);
            box->setStyleSheet(QLatin1String(kComboStyle));
            *boxes[row] = box;
            gridLayout->addWidget(text, row, 0);
            gridLayout->addWidget(box, row, 1);
        }
        btnAvTest = new QPushButton(QStringLiteral("语音自测"), layoutWidget);
        btnAvTest->setObjectName(QStringLiteral("btnAvTest"));
        btnAvTest->setFixedSize(300, 36);
        btnAvTest->setCursor(Qt::PointingHandCursor);
        btnAvTest->setStyleSheet(QLatin1String(kButtonStyle));
        gridLayout->addWidget(btnAvTest, 3, 1);

        // Plain text, so device names in the message are never read as markup; it stays hidden
        // until ShowHint gets non-empty text.
        hint = new QLabel(frame);
        hint->setObjectName(QStringLiteral("hint"));
        hint->setGeometry(50, 250, 406, 18);
        hint->setAlignment(Qt::AlignCenter);
        hint->setTextFormat(Qt::PlainText);
        hint->setStyleSheet(QStringLiteral("color:#f74945;font:12px \"Microsoft YaHei\";border:0px;"));
        hint->hide();

        layoutWidget1 = new QWidget(frame);
        layoutWidget1->setObjectName(QStringLiteral("layoutWidget1"));
        layoutWidget1->setGeometry(140, 270, 230, 40);
        auto* horizontalLayout = new QHBoxLayout(layoutWidget1);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        pushButtonCancel = new QPushButton(QStringLiteral("取消"), layoutWidget1);
        pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
        pushButtonOk = new QPushButton(QStringLiteral("确定"), layoutWidget1);
        pushButtonOk->setObjectName(QStringLiteral("pushButtonOk"));
        for (QPushButton* button : { pushButtonCancel, pushButtonOk }) {
            button->setFixedSize(104, 36);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QLatin1String(kButtonStyle));
            horizontalLayout->addWidget(button);
        }
    }
};

// The form lives in m_inner, offset by the shadow margin, so that ShadowedFrame::Paint can draw
// the shadow around it on this outer frame.
DeviceManager::DeviceManager(QWidget* parent)
    : QFrame(parent, Qt::FramelessWindowHint)
    , m_form(std::make_unique<Form>())
    , m_inner(new QFrame(this))
{
    m_form->Build(m_inner);
    m_inner->move(ShadowedFrame::kMargin, ShadowedFrame::kMargin);
    // The outer frame is the inner one plus 25 px each way: 525×355 for the 500×330 form.
    setFixedSize(m_inner->width() + 25, m_inner->height() + 25);
    // Starts hidden; ShowDialog shows and places it.
    hide();
    connect(m_form->pushButtonCancel, &QPushButton::clicked, this, &DeviceManager::HideDialog);
    connect(m_form->pushButtonClose, &QPushButton::clicked, this, &DeviceManager::HideDialog);
    // Escape goes through HideDialog, so it clears the lists and hint exactly as the close and
    // cancel buttons do.
    EscapeCloses::Install(this, [this] { HideDialog(); });
    connect(m_form->pushButtonOk, &QPushButton::clicked, this, &DeviceManager::ChanngeDevice);
    connect(m_form->btnAvTest, &QPushButton::clicked, this, &DeviceManager::ShowAVTestDialog);
    // The device watcher's reports reach it in the GUI thread, queued.
    connect(this, &DeviceManager::DefaultDeviceChanged, this, &DeviceManager::OnDefaultDeviceChanged);
}

DeviceManager::~DeviceManager() = default;

QComboBox* DeviceManager::GetAudioInBox() const
{
    return m_form->comBox4Audio;
}

QComboBox* DeviceManager::GetAudioOutBox() const
{
    return m_form->comBox4AudioOut;
}

QComboBox* DeviceManager::GetVideoBox() const
{
    return m_form->comBox4Video;
}

QPushButton* DeviceManager::GetOkButton() const
{
    return m_form->pushButtonOk;
}

QPushButton* DeviceManager::GetCancelButton() const
{
    return m_form->pushButtonCancel;
}

QPushButton* DeviceManager::GetCloseButton() const
{
    return m_form->pushButtonClose;
}

QPushButton* DeviceManager::GetAvTestButton() const
{
    return m_form->btnAvTest;
}

QLabel* DeviceManager::GetHintLabel() const
{
    return m_form->hint;
}

// Paints only the shadow; the inner frame paints the form itself.
void DeviceManager::paintEvent(QPaintEvent*)
{
    ShadowedFrame::Paint(this);
}

void DeviceManager::ClearLists()
{
    for (int i = 0; i < 3; ++i)
        m_form->Box(i)->clear();
}

// Empty text hides the label as well as clearing it.
void DeviceManager::ShowHint(const QString& text)
{
    m_form->hint->setText(text);
    m_form->hint->setVisible(!text.isEmpty());
}

// Works as a toggle: when already visible it hides and clears the lists, though unlike HideDialog
// it leaves the hint text set.
void DeviceManager::ShowDialog()
{
    if (isVisible()) {
        m_listsFilled = false;
        ClearLists();
        hide();
        return;
    }
    MainWindow* window = Nexus::GetMainWindow();
    if (!window) {
        qDebug() << "[Error], in DeviceManager::ShowDialog, no main window";
        return;
    }
    // Reparented to the main window so that the centring below is in that window's coordinates.
    if (parentWidget() != window)
        setParent(window);
    // For a 1280×800 window and the 525×355 dialog this gives (377, 222).
    move((window->width() - width()) / 2, (window->height() - height()) / 2);
    show();
    raise();
    // Lists already filled while hidden, for example by OnDefaultDeviceChanged, are shown as they
    // are, without being read again.
    if (!m_listsFilled)
        FillDeviceLists();
}

// Open popups are closed before the boxes are cleared, so no open list outlives its entries.
void DeviceManager::HideDialog()
{
    qDebug() << "into DeviceManager::HideDialog";
    // Cleared so that the next ShowDialog reads the devices again.
    m_listsFilled = false;
    for (int i = 0; i < 3; ++i)
        m_form->Box(i)->hidePopup();
    ClearLists();
    ShowHint(QString());
    hide();
}

void DeviceManager::FillDeviceLists()
{
    // Set before the checks below, so without a player or engine the boxes stay empty until the
    // next hide resets the flag.
    m_listsFilled = true;
    ClearLists();
    MediaPlayer* media = Media();
    CAgoraObject* agora = Agora();
    if (!media || !agora)
        return;
    // Every kind is read afresh, so a device plugged in or out since the
    // last opening is listed as it is now.
    media->CreateAudioInManager();
    FillBox(m_form->comBox4Audio, agora->GetAudioInManager(), kKinds[0]);
    media->CreateAudioOutManager();
    FillBox(m_form->comBox4AudioOut, agora->GetAudioOutManager(), kKinds[1]);
    // Video is switched on in the engine before the camera wrapper is made and its list is read.
    agora->EnableVideo(true);
    media->CreateCameraManager();
    FillBox(m_form->comBox4Video, agora->GetCameraManager(), kKinds[2]);

    // A remembered device that is not listed is not in use: say so, rather
    // than let the list suggest it still is.
    QStringList missing;
    // Compared with item data; for example a stored microphone id that is not listed, with the
    // camera id listed, gives a hint naming only the microphone.
    for (int i = 0; i < 3; ++i) {
        const QString stored = UserSettings::Text(kKinds[i].key);
        if (!stored.isEmpty() && m_form->Box(i)->findData(stored) < 0)
            missing << QString::fromUtf8(kKinds[i].label);
    }
    ShowHint(missing.isEmpty() ? QString()
                               : QStringLiteral("上次选择的%1未连接,现使用列表中选中的设备").arg(JoinLabels(missing)));
}

// Applies each non-empty box through its engine wrapper; a missing wrapper stops the loop for the
// audio kinds but only skips the camera, as kKinds says.
void DeviceManager::ChanngeDevice()
{
    QStringList failed;
    for (int i = 0; i < 3; ++i) {
        QComboBox* box = m_form->Box(i);
        if (box->count() == 0)
            continue;
        const Kind& kind = kKinds[i];
        RtcDeviceManager* manager = Manager(i);
        if (!manager) {
            if (kind.missingManagerStops)
                break;
            continue;
        }
        const int index = box->currentIndex();
        const QString name = box->currentText();
        const QString id = box->currentData().toString();
        // The engine's answer alone decides whether the pick is stored or reported as gone.
        const bool selected = manager->SetCurDevice(id);
        qDebug() << kind.applyLog << index << ",deviceName:" << name << ",_deviceId:" << id;
        // Only a device the engine took is remembered: a stored id of a
        // device that has gone would stop the device recovery of every
        // later join.
        if (!selected) {
            qDebug() << "[ERROR]in DeviceManager::ChanngeDevice, device is gone:" << name;
            failed << QString::fromUtf8(kind.label);
            continue;
        }
        // Written only when it differs, so an unchanged pick causes no settings write.
        if (UserSettings::Text(kind.key) != id)
            UserSettings::SetValue(kind.key, id);
    }
    // Every pick was taken: hidden with plain hide(), so the boxes and m_listsFilled stay as they
    // are and the next ShowDialog shows these lists without reading them again.
    if (failed.isEmpty()) {
        ShowHint(QString());
        hide();
        return;
    }
    // Refilled so the gone device drops out of its list; the hint set next replaces the one
    // FillDeviceLists may have set.
    FillDeviceLists();
    ShowHint(QStringLiteral("所选的%1已断开,请重新选择").arg(JoinLabels(failed)));
}

// Only recording and playback reports change a device; any other kind just makes sure the lists
// have been filled.
void DeviceManager::OnDefaultDeviceChanged(int kind, QString name)
{
    if (!m_listsFilled)
        FillDeviceLists();
    if (kind != Recording && kind != Playback)
        return;
    const bool input = kind == Recording;
    RtcDeviceManager* manager = Manager(input ? 0 : 1);
    MediaPlayer* media = Media();
    if (!manager || !media)
        return;
    // The media player maps the reported name to an engine id; an empty id means the name is not
    // known and nothing changes.
    const QString id = input ? media->GetAudioInDeviceId(name) : media->GetAudioOutDeviceId(name);
    if (id.isEmpty()) {
        qDebug() << (input ? "into OnDefaultDeviceChanged audio in, cannot find device id from devicename, and "
                             "devicename:"
                           : "into OnDefaultDeviceChanged audio out, cannot find device id from devicename, and "
                             "devicename:")
                 << name;
        return;
    }
    // The default is already the engine's device: it is set again with the same id, the result
    // ignored and the setting left untouched.
    if (manager->GetCurDevice() == id) {
        qDebug() << (input ? "into OnDefaultDeviceChanged, current device is default audioin, and devicename:"
                           : "into OnDefaultDeviceChanged, current device is default audioout, and devicename:")
                 << name;
        manager->SetCurDevice(id);
        return;
    }
    // A refused switch leaves both the engine's device and the stored setting as they were.
    if (!manager->SetCurDevice(id)) {
        qDebug() << "OnDefaultDeviceChanged  SetCurDevice fail, and deviceName:" << name;
        return;
    }
    qDebug() << "OnDefaultDeviceChanged  SetCurDevice success, and deviceName:" << name;
    const SettingKey& key = input ? UserSettings::AudioInDevice : UserSettings::AudioOutDevice;
    if (UserSettings::Text(key) != id)
        UserSettings::SetValue(key, id);
    // An open dialog shows the devices as they are now.
    if (isVisible())
        FillDeviceLists();
}

// Closes this dialog through HideDialog (lists and hint cleared), then asks the title bar to show
// the test dialog; without a title bar it only logs.
void DeviceManager::ShowAVTestDialog()
{
    HideDialog();
    TopArea* top = Nexus::GetTopArea();
    TitleBar* bar = top ? top->GetTitleBar() : nullptr;
    if (!bar) {
        qDebug() << "into DeviceManager::ShowAVTestDialog, no title bar";
        return;
    }
    emit bar->ShowAVTestDialog();
}
