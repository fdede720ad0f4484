/*
 * Holds the program's one hub: a GUI-thread object that keeps pointers to the screens and panels
 * each one registers, hands them to any caller through static getters, and relays worker results
 * to those screens. Instance creates it lazily on the GUI thread, Startup registers the
 * queued-signal meta types and creates the Profile that owns the data, download and daemon
 * managers, and Teardown releases the media engine before deleting the hub. Once s_tornDown is
 * set, every getter returns null and every relay returns early, so late queued signals touch
 * nothing. OnDataPrepPhase collects the two halves of room data into m_dataPrepPhase and, when
 * both are in, fills the room's panels and moves the main window to phase 32.
 */
#include "Nexus.h"

#include "DownloadElem.h"
#include "MainWindow.h"
#include "Profile.h"
#include "TopArea.h"
#include "entry/CourseCards.h"
#include "entry/HisSchoolItem.h"
#include "entry/HisSchoolList.h"
#include "entry/NewLoginWidget.h"
#include "entry/SchoolEntryWidget.h"
#include "entry/SchoolItem.h"
#include "entry/SchoolList.h"
#include "room/LeftArea.h"
#include "room/LoadingFailUI.h"
#include "room/LoadingUI.h"
#include "room/MenuBar.h"
#include "room/MiddleArea.h"
#include "room/RightArea.h"
#include "room/RightMiddleArea.h"
#include "room/TeacherInfo.h"
#include "room/UserList.h"
#include "rtc/AudioOutManager.h"
#include "rtc/CAgoraObject.h"
#include "rtc/MediaPlayer.h"
#include "rtc/Player.h"
#include "session/CourseWareInfo.h"
#include "session/DataManager.h"
#include "session/MediaInfo.h"
#include "session/SchoolInfo.h"
#include "session/UserInfo.h"
#include "ui/chatArea/ChatImageStruct.h"
#include "ui/chatArea/ChatWidget.h"
#include "whiteboard/PaletteWidget.h"
#include "whiteboard/PresentationItem.h"
#include "whiteboard/PresentationList.h"
#include "whiteboard/QtAvPlayerItem.h"
#include "whiteboard/QtAvPlayerList.h"
#include "whiteboard/WhiteBoardWidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutex>
#include <QPixmap>
#include <QThread>

namespace {

// The hub itself; null before the first Instance on the GUI thread and again after Teardown.
std::atomic<Nexus*> s_hub { nullptr };
// Set once by Teardown and never cleared, so no second hub is ever made afterwards.
std::atomic<bool> s_tornDown { false };
// Guards only creation; the lock-free load in Instance serves every later call.
QBasicMutex s_createMutex;

// With no application object yet, every thread counts as the GUI thread, so early start-up code
// may create the hub and make direct calls.
bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Comparing with the application's thread rather than the hub's works even before the hub
    // exists.
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

Nexus* Nexus::Instance()
{
    // Fast path: after creation or teardown no lock is taken, and after teardown the null hub is
    // returned as is.
    Nexus* hub = s_hub.load();
    if (hub || s_tornDown.load())
        return hub;
    // The hub belongs to the GUI thread; a worker never makes one.
    if (!OnGuiThread())
        return nullptr;
    // Double-checked creation: a second GUI-thread caller that waited on the lock finds the stored
    // hub on the reload and does not make another.
    QMutexLocker lock(&s_createMutex);
    hub = s_hub.load();
    if (!hub) {
        // Created with no parent on the GUI thread, so the hub's thread() is the GUI thread;
        // BuildRoomScreens relies on this.
        hub = new Nexus();
        s_hub.store(hub);
    }
    return hub;
}

// Lets slots and outside callers skip work once Teardown has begun.
bool Nexus::IsTornDown()
{
    return s_tornDown.load();
}

// Each of these signals may be emitted from a worker thread; since the hub lives on the GUI
// thread, the automatic connection queues them and the slots run there.
Nexus::Nexus()
    : QObject(nullptr)
{
    connect(this, &Nexus::UpdateDataPrepPhase, this, &Nexus::OnDataPrepPhase);
    // A local refresh only clears the data phase, so the next room entry starts collecting both
    // halves again from 0.
    connect(this, &Nexus::LocalRefresh, this, &Nexus::CleanUp);
    connect(this, &Nexus::UpdateLoginProgress, this, &Nexus::OnUpdateLoginProgress);
    connect(this, &Nexus::SchoolListGet, this, &Nexus::OnSchoolListGet);
    connect(this, &Nexus::HistorySchoolListGet, this, &Nexus::OnHistorySchoolListGet);
    connect(this, &Nexus::DownloadFinish, this, &Nexus::OnDownloadFinish);
    connect(this, &Nexus::DownloadFailed, this, &Nexus::OnDownloadFailed);
    connect(this, &Nexus::GetAllUserCameraStatus, this, &Nexus::OnGetAllUserCameraStatus);
    connect(this, &Nexus::DownloadCfgFinished, this, &Nexus::OnDownloadCfgFinished);
    connect(this, &Nexus::RendLoadingMsg, this, &Nexus::OnRendLoadingMsg);
    connect(this, &Nexus::AddNewMarkItem, this, &Nexus::OnAddNewMarkItem);
    connect(this, &Nexus::DeleteMarkItem, this, &Nexus::OnDeleteMarkItem);
    connect(this, &Nexus::RendMarkList, this, &Nexus::OnRendMarkList);
    connect(this, &Nexus::SelfLogin, this, &Nexus::OnSelfLogin);
    connect(this, &Nexus::NewUserLogin, this, &Nexus::OnNewUserLogin);
}

// The Profile is the only object the hub owns; registered screens belong to the main window and
// are never deleted here.
Nexus::~Nexus()
{
    delete m_profile;
    m_profile = nullptr;
}

// Runs once: a second call finds the Profile already made and returns; off the GUI thread Instance
// gives null and nothing happens.
void Nexus::Startup()
{
    Nexus* hub = Instance();
    if (!hub || hub->m_profile)
        return;
    qDebug() << "Starting up";
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<int32_t>("int32_t");
    qRegisterMetaType<int64_t>("int64_t");
    qRegisterMetaType<const int16_t*>("const int16_t*");
    qRegisterMetaType<QPixmap>("QPixmap");
    qRegisterMetaType<QString>("QString");
    qRegisterMetaType<Profile*>("Profile*");
    // Lets DownloadElem values cross threads in queued signals.
    qRegisterMetaType<DownloadElem>("DownloadElem");
    // Queued signals with a reference argument copy the value through the
    // meta type of the reference name.
    qRegisterMetaType<DownloadElem>("DownloadElem&");
    qRegisterMetaType<DownloadElem*>("DownloadElem*");
    qRegisterMetaType<UserInfo*>("UserInfo*");
    qRegisterMetaType<CourseWareInfo*>("CourseWareInfo*");
    qRegisterMetaType<MediaInfo*>("MediaInfo*");
    qRegisterMetaType<chatImageStruct>("chatImageStruct");
    // Made last, so its presence is the sign that start-up has finished.
    hub->m_profile = new Profile();
}

// Order matters: the engine is released while the hub and the session still exist, then the
// torn-down flag is raised, and only then is the hub deleted.
void Nexus::Teardown()
{
    // Read directly rather than through Instance, so Teardown never creates a hub just to delete
    // it.
    Nexus* hub = s_hub.load();
    if (hub) {
        Profile* profile = hub->m_profile;
        // Without a Profile, -1 skips the volume write-back below.
        const int volume = profile ? profile->GetOutputVolume() : -1;
        // Reads m_player directly instead of calling GetPlayer, so tearing down never builds the
        // room's panels.
        if (volume >= 0 && hub->m_player) {
            MediaPlayer* media = hub->m_player->GetMediaPlayer();
            CAgoraObject* engine = media ? media->GetAgoraObject() : nullptr;
            AudioOutManager* out = engine ? engine->GetAudioOutManager() : nullptr;
            if (out)
                out->SetVolume(volume);
        }
        // The engine's callback thread reads the hub and the session: it has
        // ended, the channel left and a recording finished, before they go.
        if (hub->m_player)
            hub->m_player->ReleaseEngine();
        else if (CAgoraObject::Instance())
            CAgoraObject::ReleaseEngine();
    }
    // From here on no getter hands out anything and no slot acts, so no
    // signal still queued for the hub reaches a worker being deleted.
    s_tornDown.store(true);
    // With no hub there is nothing to delete, but the flag above is still raised so no hub can be
    // created later.
    if (!hub)
        return;
    delete hub;
    s_hub.store(nullptr);
}

// Every getter goes through the live hub; after Teardown there is none.
static Nexus* Live()
{
    // Torn down or never created both read as null to every getter and setter below.
    return s_tornDown.load() ? nullptr : s_hub.load();
}

// A class room screen (inRoom) asked for in the GUI thread before the main
// window has built the room has it built first.
#define NEXUS_REGISTERED(Type, Getter, Setter, member, inRoom)                                                         \
    Type* Nexus::Getter()                                                                                              \
    {                                                                                                                  \
        Nexus* hub = Live();                                                                                           \
        if (!hub)                                                                                                      \
            return nullptr;                                                                                            \
        if (inRoom && !static_cast<Type*>(hub->member))                                                                \
            hub->BuildRoomScreens();                                                                                   \
        return hub->member;                                                                                            \
    }                                                                                                                  \
    void Nexus::Setter(Type* value)                                                                                    \
    {                                                                                                                  \
        if (Nexus* hub = Live())                                                                                       \
            hub->member = value;                                                                                       \
    }

// Each line defines a getter and a setter for one member. A true last argument marks a room panel:
// asking for it while it is still null, on the GUI thread and with a main window registered,
// builds all room screens first. The main window, the course lists and the top area are never
// built on demand.
NEXUS_REGISTERED(MainWindow, GetMainWindow, SetMainWindow, m_mainWindow, false)
NEXUS_REGISTERED(SchoolEntryWidget, GetSchoolEntryWidget, SetSchoolEntryWidget, m_schoolEntryWidget, false)
NEXUS_REGISTERED(SchoolList, GetSchoolList, SetSchoolList, m_schoolList, false)
NEXUS_REGISTERED(HisSchoolList, GetHisSchoolList, SetHisSchoolList, m_hisSchoolList, false)
NEXUS_REGISTERED(TopArea, GetTopArea, SetTopArea, m_topArea, false)
NEXUS_REGISTERED(MiddleArea, GetMiddleArea, SetMiddleArea, m_middleArea, true)
NEXUS_REGISTERED(PresentationList, GetPresentationList, SetPresentationList, m_presentationList, true)
NEXUS_REGISTERED(QtAvPlayerList, GetQtAvPlayerList, SetQtAvPlayerList, m_qtAvPlayerList, true)
NEXUS_REGISTERED(MenuBar, GetMenuBar, SetMenuBar, m_menuBar, true)
NEXUS_REGISTERED(Player, GetPlayer, SetPlayer, m_player, true)
NEXUS_REGISTERED(LeftArea, GetLeftArea, SetLeftArea, m_leftArea, true)
NEXUS_REGISTERED(RightArea, GetRightArea, SetRightArea, m_rightArea, true)
NEXUS_REGISTERED(RightMiddleArea, GetRightMiddleArea, SetRightMiddleArea, m_rightMiddleArea, true)
NEXUS_REGISTERED(WhiteBoardWidget, GetWhiteBoardWidget, SetWhiteBoardWidget, m_whiteBoardWidget, true)
NEXUS_REGISTERED(ChatWidget, GetChatWidget, SetChatWidget, m_chatWidget, true)
NEXUS_REGISTERED(PaletteWidget, GetPaletteWidget, SetPaletteWidget, m_paletteWidget, true)
NEXUS_REGISTERED(UserList, GetUserList, SetUserList, m_userList, true)
#undef NEXUS_REGISTERED

void Nexus::BuildRoomScreens()
{
    // Widgets are made in the GUI thread only; the main window ignores a
    // call made while it builds.
    MainWindow* window = m_mainWindow;
    // Off the GUI thread, or before the main window has registered, this does nothing and the
    // getter simply returns the still-null member.
    if (window && QThread::currentThread() == thread())
        window->BuildRoomScreens();
}

// Written by hand rather than through the macro, because no getter is defined for these two
// screens here; the relays below read the members directly.
void Nexus::SetLoadingUI(LoadingUI* screen)
{
    if (Nexus* hub = Live())
        hub->m_loadingUI = screen;
}

void Nexus::SetLoadingFailUI(LoadingFailUI* screen)
{
    if (Nexus* hub = Live())
        hub->m_loadingFailUI = screen;
}

// Null before Startup and after Teardown; every manager getter below passes that null on.
Profile* Nexus::GetProfile()
{
    Nexus* hub = Live();
    return hub ? hub->m_profile : nullptr;
}

QString Nexus::GetScaleFolder()
{
    Profile* profile = GetProfile();
    // Without a Profile the scale folder falls back to x1.
    return profile ? profile->GetScaleFolder() : QStringLiteral("x1");
}

DataManager* Nexus::GetDataManager()
{
    Profile* profile = GetProfile();
    return profile ? profile->GetDataManager() : nullptr;
}

DownldManager* Nexus::GetDownldManager()
{
    Profile* profile = GetProfile();
    return profile ? profile->GetDownldManager() : nullptr;
}

DeamonThreadMgr* Nexus::GetDeamonThreadMgr()
{
    Profile* profile = GetProfile();
    return profile ? profile->GetDeamonThreadMgr() : nullptr;
}

// Bit 1 is the user list, bit 2 the courseware list; 3 means both are in. After teardown this
// reads 0.
int Nexus::GetDataPrepPhase()
{
    Nexus* hub = Live();
    return hub ? hub->m_dataPrepPhase.load() : 0;
}

// Page numbers count from 1; OnHistorySchoolListGet shows no card for page 0 or below.
int Nexus::GetHistoryCoursePage()
{
    Nexus* hub = Live();
    return hub ? hub->m_historyCoursePage.load() : 0;
}

void Nexus::SetHistoryCoursePage(int page)
{
    if (Nexus* hub = Live())
        hub->m_historyCoursePage = page;
}

int Nexus::GetHistoryCoursePageCount()
{
    Nexus* hub = Live();
    return hub ? hub->m_historyCoursePageCount.load() : 0;
}

void Nexus::SetHistoryCoursePageCount(int count)
{
    if (Nexus* hub = Live())
        hub->m_historyCoursePageCount = count;
}

// Phases 2, 128 and 256 are the course-list phases, so this reports being on the course list
// rather than just not being in a room. A missing Profile counts as in a class.
bool Nexus::IsOutOfClassroom()
{
    Profile* profile = GetProfile();
    if (!profile)
        return false;
    const int phase = profile->GetLoginPhase();
    return phase == 2 || phase == 128 || phase == 256;
}

// ---- relays; all run in the GUI thread and do nothing once torn down ----

void Nexus::OnDataPrepPhase(int value)
{
    // Once both halves have been handled, repeat reports are ignored until CleanUp resets the
    // phase to 0.
    if (IsTornDown() || m_dataPrepPhase == 3)
        return;
    // Only values 1 and 2 put a message on the loading screen; other values still take part in the
    // OR below.
    if (value == 1)
        OnRendLoadingMsg(QStringLiteral("提示:获取用户列表成功"));
    else if (value == 2)
        OnRendLoadingMsg(QStringLiteral("提示:获取课件列表成功"));
    // Worked example: user list first gives 0|1 = 1, so progress shows 80 and the slot returns;
    // courseware next gives 1|2 = 3 and the room is filled. Both orders end at 3.
    m_dataPrepPhase |= value;
    if (m_dataPrepPhase != 3) {
        UpdateLoadingValue(80);
        return;
    }
    qDebug() << "Nexus::OnDataPrepPhase ok.";
    // Courseware and users go into their panels before the main window switches to phase 32, so
    // the room shows filled.
    OnCourseWareGet();
    OnUserlistGet();
    if (m_mainWindow)
        m_mainWindow->OnLoginProgress(32);
    DataManager* data = GetDataManager();
    if (data) {
        // Once per room entry: the own login notice may have announced it.
        UserInfo* self = data->GetUserInfoByUid(QString::number(data->GetUserId()));
        // ClaimSelfLogin, not this slot, decides the once-per-entry rule: if the own login notice
        // already claimed it, the signal is not sent again.
        if (self && data->ClaimSelfLogin())
            emit SelfLogin(self);
    }
    // The player starts only after the role-dependent layout above, then the chat, whiteboard and
    // mark histories are requested.
    if (m_player)
        m_player->InitPlayer();
    if (data) {
        emit data->Request4GetChatHistoryMsg();
        emit data->Request4GetWhiteBdHistory();
        emit data->UserMarkListRequest();
    }
    if (m_menuBar)
        emit m_menuBar->UpdateVolumInfo();
    if (data) {
        // Avatars and courseware are requested last, once their list items exist to receive the
        // finished downloads.
        emit data->DownloadAllAvatar();
        emit data->DownloadAllCourseWare();
    }
}

// Adapts the room to the user's role: left area mode, the menu bar's contents and layout, the user
// list entry and the middle area's role.
void Nexus::OnSelfLogin(UserInfo* user)
{
    if (IsTornDown() || !user)
        return;
    if (m_leftArea)
        m_leftArea->UpdateModeByRole();
    if (m_menuBar) {
        m_menuBar->InitUI();
        m_menuBar->SetupLayout(m_mainWindow);
    }
    if (m_userList)
        emit m_userList->UserLogin(user);
    if (m_middleArea)
        emit m_middleArea->UserRoleGet(user->GetRole());
    // The teacher's layout differs; redo it even at an unchanged size.
    if (user->GetRole() == 4 && m_mainWindow) {
        // Zero width is the sentinel that makes SetupLayout redo the layout even when the window
        // size has not changed.
        m_mainWindow->m_dwMainWinWidth = 0;
        m_mainWindow->SetupLayout();
    }
}

// Users other than the local one only get a user-list entry.
void Nexus::OnNewUserLogin(UserInfo* user)
{
    if (!IsTornDown() && m_userList)
        emit m_userList->UserLogin(user);
}

// Mark items live in the chat widget; the hub only forwards the uuid.
void Nexus::OnAddNewMarkItem(const QString& uuid)
{
    if (IsTornDown())
        return;
    qDebug() << "into nexus userMakeMark , uuid:" << uuid;
    if (m_chatWidget)
        m_chatWidget->OnAddNewMarkItem(uuid);
}

void Nexus::OnDeleteMarkItem(const QString& uuid)
{
    if (IsTornDown())
        return;
    qDebug() << "into nexus userDelMark , uuid:" << uuid;
    if (m_chatWidget)
        m_chatWidget->OnDelMarkItem(uuid);
}

void Nexus::OnRendMarkList()
{
    if (!IsTornDown() && m_chatWidget)
        m_chatWidget->OnRenderMarkList();
}

// Connected to LocalRefresh; clears only the data phase, not the registered screens.
void Nexus::CleanUp()
{
    m_dataPrepPhase = 0;
}

// Forwards through the main window's signal rather than calling its slot, so phase changes follow
// that signal's connection.
void Nexus::OnUpdateLoginProgress(int phase)
{
    if (IsTornDown())
        return;
    qDebug() << "nexus thread:" << QThread::currentThreadId();
    if (m_mainWindow)
        emit m_mainWindow->UpdateLoginProgress(phase);
}

// A hidden loading screen gets no message, so messages that arrive after it is put away are
// dropped.
void Nexus::OnRendLoadingMsg(QString text)
{
    if (!IsTornDown() && m_loadingUI && !m_loadingUI->isHidden())
        m_loadingUI->OnRendLoadingMsg(text);
}

// Calls from a worker re-post themselves to the hub's thread and return; the value is captured by
// copy.
void Nexus::UpdateLoadingValue(int value)
{
    if (!OnGuiThread()) {
        // The session worker reports progress too; widgets are the GUI
        // thread's business.
        QMetaObject::invokeMethod(
            this, [this, value] { UpdateLoadingValue(value); }, Qt::QueuedConnection);
        return;
    }
    // As with messages, a hidden loading screen drops the value.
    if (!IsTornDown() && m_loadingUI && !m_loadingUI->isHidden())
        emit m_loadingUI->ValueChanged(value);
}

// Like UpdateLoadingValue, a worker's call is re-posted to the GUI thread.
void Nexus::UpdateLoadingFailValue(QString text)
{
    if (!OnGuiThread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { UpdateLoadingFailValue(text); }, Qt::QueuedConnection);
        return;
    }
    if (IsTornDown())
        return;
    // Switches to phase 64 first, the loading-failed phase.
    OnUpdateLoginProgress(64);
    // The failure screen has just been shown by the phase switch; the reason
    // goes to it whatever its state, or it would stay blank.
    if (m_loadingFailUI)
        emit m_loadingFailUI->ValueChanged(text);
}

// Adds every user in the data manager's map to the user list; the map is copied, so changes during
// the loop do not affect it.
void Nexus::OnUserlistGet()
{
    if (IsTornDown())
        return;
    qDebug() << "into Nexus::OnUserlistGet";
    DataManager* data = GetDataManager();
    if (!data || !m_userList)
        return;
    const QMap<int, UserInfo*> users = data->GetUserMap();
    for (UserInfo* user : users)
        m_userList->OnUserLogin(user);
}

// Reposts itself with no arguments when called off the GUI thread, then tells the school entry
// screen to refresh its items.
void Nexus::OnSchoolsGet()
{
    if (!OnGuiThread()) {
        // Called by the school road in its own thread.
        QMetaObject::invokeMethod(this, &Nexus::OnSchoolsGet, Qt::QueuedConnection);
        return;
    }
    if (!IsTornDown() && m_schoolEntryWidget)
        emit m_schoolEntryWidget->UpdateSchoolItems();
}

// The login widget is taken from the main window, not from a hub member, because the login window
// is not registered here.
void Nexus::OnDownloadCfgFinished()
{
    if (IsTornDown() || !m_mainWindow)
        return;
    if (NewLoginWidget* login = m_mainWindow->GetLoginWidget())
        login->OnDownloadCfgFinished();
}

void Nexus::OnActionStatusChanged(int value)
{
    // Out of a class the reset of the room left concerns no panel: the bar
    // and the chat read the status again as the next room lays them out.
    if (IsTornDown() || IsOutOfClassroom())
        return;
    qDebug() << "Nexus::OnActionStatusChanged value:" << value;
    if (m_menuBar)
        m_menuBar->UpdateUIByStates(value);
    if (m_chatWidget)
        m_chatWidget->UpdateUIByStates();
}

// Bit 128 carries the whiteboard right, 4 the camera and 1 the microphone; each cleared bit below
// withdraws that feature. Example: value 0 while the room's data is complete (phase 3) clears all
// three.
void Nexus::PermissionChanged(int value)
{
    // Outside a class 0 is only the room's reset; inside one it is the last
    // right withdrawn, which the bar, the camera, the microphone and the
    // chat must follow like any other change.
    if (IsTornDown() || (value == 0 && GetDataPrepPhase() != 3))
        return;
    qDebug() << "Nexus::PermissionChanged value:" << value;
    DataManager* data = GetDataManager();
    if (!data)
        return;
    if (m_menuBar) {
        emit m_menuBar->UpdateUIByPermission(value);
        m_menuBar->SetupLayout(m_mainWindow);
    }
    // Puts the laser away too, palette shown or not.
    if (!(value & 128) && m_whiteBoardWidget)
        m_whiteBoardWidget->OnWhiteboardRightLost();
    // Without the camera right, the local camera tile is closed for the own user id and the camera
    // status is reported as 2.
    if (!(value & 4)) {
        if (m_player)
            emit m_player->CamaraClosed(data->GetUserId());
        emit data->LocalCameraStatusNofity(2);
    }
    // The microphone is only reported as 2 when it is actually on, so an already muted microphone
    // produces no notice.
    if (!(value & 1) && data->IsMicrophoneOn())
        emit data->LocalMicropStatusNofity(2);
    if (m_chatWidget)
        m_chatWidget->UpdateUIByPermission(value);
}

// Re-sends camera status for every user whose action status has bit 4 set, then lets the player
// match its shown tiles.
void Nexus::OnGetAllUserCameraStatus()
{
    if (IsTornDown())
        return;
    DataManager* data = GetDataManager();
    if (!data || !m_player)
        return;
    const QMap<int, UserInfo*> users = data->GetUserMap();
    for (UserInfo* user : users) {
        if (user->GetActionStatus() & 4)
            emit m_player->CameraStatusChanged(user);
    }
    // A camera on without the right, or one whose pictures have not come
    // yet, shows no tile: the card covers the panel until one shows.
    m_player->FollowShownTiles();
}

// Routes each finished download by its type to the one screen that asked for it; a type whose
// screen is not built yet is dropped, as is any unknown type.
void Nexus::OnDownloadFinish(int type, QString key)
{
    if (IsTornDown())
        return;
    qDebug() << "into Nexus::OnDownloadFinish, type:" << type << ",key:" << key;
    switch (type) {
    case DownloadMemberAvatar:
        if (m_userList)
            m_userList->OnDownloadFinished(key);
        break;
    case DownloadCoursePage:
        if (m_presentationList)
            m_presentationList->OnDownloadFinished(key);
        break;
    case DownloadOwnAvatar:
        if (m_schoolEntryWidget)
            m_schoolEntryWidget->OnAvatarDownloadFinished(key);
        break;
    case DownloadCourseListImage:
        if (m_schoolList)
            m_schoolList->OnImageDownloadFinished(key);
        break;
    case DownloadHistoryListImage:
        if (m_hisSchoolList)
            m_hisSchoolList->OnImageDownloadFinished(key);
        break;
    case DownloadChatSmallImage:
    case DownloadChatFullImage:
        if (m_chatWidget)
            m_chatWidget->OnDownloadImageSuccess(type, key);
        break;
    case DownloadServerProperties:
        if (DataManager* data = GetDataManager())
            data->OnDownloadServConfigSuccess();
        break;
    case DownloadTeacherAvatar:
        if (m_player && m_player->GetTeacherInfo())
            m_player->GetTeacherInfo()->OnDownloadFinished();
        break;
    default:
        break;
    }
}

// Only course pages and small chat images react to failure; every other failed type is only
// logged.
void Nexus::OnDownloadFailed(int type, QString key)
{
    if (IsTornDown())
        return;
    qDebug() << "into Nexus::OnDownloadFailed, type:" << type << ",key:" << key;
    if (type == DownloadCoursePage && m_presentationList)
        m_presentationList->OnDownloadFailed(key);
    if (type == DownloadChatSmallImage && m_chatWidget)
        m_chatWidget->OnDownloadImageFailed(key);
}

// Cards of the upcoming list are built all at once; beyond this many the
// page would only grow slow, so the rest stay out (and the log says so).
static const int kMaxUpcomingCards = 500;

void Nexus::OnSchoolListGet()
{
    if (IsTornDown())
        return;
    qDebug() << "into Nexus::OnSchoolListGet";
    // Cards are only rebuilt while the entry screen shows the upcoming list; with no entry screen
    // registered, the build goes ahead.
    if (m_schoolEntryWidget && m_schoolEntryWidget->GetSchoolListType() != SchoolEntryWidget::ListUpcoming) {
        qDebug() << "into Nexus::OnSchoolListGet, and current schoolList type is history list";
        return;
    }
    DataManager* data = GetDataManager();
    if (!data || !m_schoolList) {
        qDebug() << "into Nexus::OnSchoolListGet, check failed";
        return;
    }
    // The old cards are cleared before the data check below passes, so a list with no sessions
    // ends up empty.
    m_schoolList->ClearItems();
    CourseCards::Context context;
    context.now = QDateTime::currentSecsSinceEpoch();
    context.role = data->GetRoomFields().m_dwSchoolRole;
    // Teacher-history links are offered only when the Profile has a non-empty URL for them.
    context.teacherHistory = m_profile && !m_profile->GetUrl(ClassServerProperty::TeacherHistory).isEmpty();
    context.siteHost = CourseCards::SiteHost();
    // A copy of the list; its objects outlive this slot (rule 3).
    const QList<SchoolInfo*> sessions = data->GetCurrentSessions();
    if (sessions.size() > kMaxUpcomingCards)
        qWarning() << "into Nexus::OnSchoolListGet, showing the first" << kMaxUpcomingCards << "of" << sessions.size();
    // Example: 620 sessions build cards 0 to 499 and log 500 of 620. Only index 0 is passed as the
    // first card.
    for (int i = 0; i < sessions.size() && i < kMaxUpcomingCards; ++i) {
        SchoolItem* card = m_schoolList->TakeCard();
        CourseCards::FillUpcoming(card, *sessions.at(i), i == 0, context);
        m_schoolList->AddItem(card);
    }
    m_schoolList->OnUpdateUI(m_schoolEntryWidget ? m_schoolEntryWidget->GetListFrame() : nullptr);
}

void Nexus::OnHistorySchoolListGet()
{
    if (IsTornDown())
        return;
    qDebug() << "into Nexus::OnHistorySchoolListGet";
    // The mirror of the upcoming check: only while the history list is shown.
    if (m_schoolEntryWidget && m_schoolEntryWidget->GetSchoolListType() != SchoolEntryWidget::ListHistory) {
        qDebug() << "into Nexus::OnSchoolListGet, and current schoolList type is normal list";
        return;
    }
    DataManager* data = GetDataManager();
    if (!data || !m_hisSchoolList) {
        qDebug() << "into Nexus::OnHistorySchoolListGet, check failed";
        return;
    }
    const QList<SchoolInfo*> sessions = data->GetHistorySessions();
    // An empty history returns before clearing, so the previous cards stay on screen.
    if (sessions.isEmpty()) {
        qDebug() << "into Nexus::OnHistorySchoolListGet, pInfo count 0";
        return;
    }
    m_hisSchoolList->ClearItems();
    const int stored = m_profile ? m_profile->GetCoursesPerHistoryPage() : 0;
    // A stored page size of 0 or less falls back to 15.
    const int perPage = stored > 0 ? stored : 15;
    // Rounds up: 32 sessions at 15 per page give (32 + 14) / 15 = 3 pages.
    const int pageCount = (sessions.size() + perPage - 1) / perPage;
    SetHistoryCoursePageCount(pageCount);
    // Page buttons only appear with two or more pages.
    if (pageCount > 1 && m_schoolEntryWidget) {
        m_schoolEntryWidget->CreateBtns4HistoryCourseList(pageCount);
        qDebug() << "into Nexus::OnHistorySchoolListGet, call CreateBtns4HistoryCourseList";
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 page = m_historyCoursePage.load();
    // Page 2 at 15 per page covers indices 15 to 29. qint64 keeps the products from overflowing,
    // and a page of 0 or less leaves the end at 0 or below, so no card is built.
    const qint64 first = perPage * (page - 1);
    for (qint64 i = qMax<qint64>(first, 0); i < perPage * page && i < sessions.size(); ++i) {
        HisSchoolItem* card = m_hisSchoolList->TakeCard();
        CourseCards::FillHistory(card, *sessions.at(int(i)), now);
        m_hisSchoolList->AddItem(card);
    }
    m_hisSchoolList->OnUpdateUI(m_schoolEntryWidget ? m_schoolEntryWidget->GetListFrame() : nullptr);
}

// Without a data manager the loop sees an empty list, but the presentation list is still re-laid
// out.
void Nexus::OnCourseWareGet()
{
    if (IsTornDown())
        return;
    DataManager* data = GetDataManager();
    const QList<CourseWareInfo*> pages = data ? data->GetCourseWareList() : QList<CourseWareInfo*>();
    qDebug() << "\n--- enter Nexus::OnCourseWareGet, and list count:" << pages.size();
    if (m_presentationList) {
        const QString current = data ? data->GetRoomFields().m_strCurrPresentationId : QString();
        // Items are numbered from 1 in list order.
        int number = 0;
        for (CourseWareInfo* page : pages) {
            qDebug() << "for  Nexus::OnCourseWareGet item";
            auto* item = new PresentationItem(m_presentationList);
            item->SetNumber(++number);
            item->SetImagePath(page->GetHeadPath());
            item->SetPresentationId(page->GetPresentationId());
            m_presentationList->AddItem(item);
            // An empty current id never matches, so no item gets focus.
            if (!current.isEmpty() && item->GetPresentationId() == current)
                m_presentationList->SetFocusedItem(item);
        }
        m_presentationList->RefreshLayout();
    }
    qDebug() << "--- exit Nexus::OnCourseWareGet\n";
}

// Appends one row per media file, numbered from 1. The file whose id is the room's current media
// is handed to the middle area, but only while the middle area has no player yet.
void Nexus::OnMeidaListGet()
{
    if (IsTornDown())
        return;
    qDebug() << "into Nexus::OnMeidaListGet";
    DataManager* data = GetDataManager();
    if (!data || !m_qtAvPlayerList)
        return;
    const QString current = data->GetRoomFields().m_strCurrMediaId;
    const QList<MediaInfo*> media = data->GetMediaList();
    int number = 0;
    for (MediaInfo* file : media) {
        auto* item = new QtAvPlayerItem(m_qtAvPlayerList);
        item->SetNumber(++number);
        item->SetMediaId(file->GetMediaId());
        item->SetMediaType(file->GetMediaType());
        // Every media row starts with the same blank picture.
        item->SetImagePath(QStringLiteral("blank.png"));
        m_qtAvPlayerList->AppendItemWidget(item);
        // Skips the hand-over when there is no current id, the id does not match, there is no
        // middle area, or it already has a player.
        if (current.isEmpty() || file->GetMediaId() != current || !m_middleArea || m_middleArea->GetAvPlayer())
            continue;
        // Only the Playing state counts as play; every other state is treated as paused.
        const bool play = file->GetPlayState() == MediaInfo::Playing;
        m_middleArea->PlayerAdapte(file, play);
        qDebug() << "into Nexus::OnMeidaListGet,pos:" << number << ",play status:" << play;
        m_qtAvPlayerList->SetLastFocusBuddy(item);
        // The row says what the room does; a paused media shows where the
        // room paused it.
        if (play)
            item->SetPlayStatus(QtAvPlayerItem::StatusPlaying);
        else
            m_middleArea->OnSeekPos(file->GetSeekPos(), false);
    }
}
