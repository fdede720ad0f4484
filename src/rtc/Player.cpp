/*
 * Shows one video tile per room member whose camera is on, inside a QLabel panel, and keeps the
 * layout, the teacher card and a network notice in step with those tiles. Camera notices open or
 * close tiles in m_vWidgetMap. A timer compares each remote tile's last frame time from
 * AgoraVideoFrameObserver against the clock, and shows or hides the tile from that. Every change
 * of the shown count goes through SetShownCount, whose StreamPlayerNumChanged signal drives
 * UpdateLayout, then OnPlayerSizeAdjust and FollowShownTiles. A single-shot timer, started with
 * the engine and on interruptions, holds the network notice unless MediaUp arrives first.
 */
#include "Player.h"

#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "room/MiddleArea.h"
#include "room/NotifyType.h"
#include "room/RightArea.h"
#include "room/RightMiddleArea.h"
#include "rtc/AgoraVideoFrameObserver.h"
#include "rtc/CAgoraObject.h"
#include "rtc/PlayerItem.h"
#include "rtc/RtcClock.h"
#include "session/DataManager.h"

#include <QDebug>

namespace {

// Gives -1 when the data manager is gone, so a tile is handled as the local one only while a data
// manager gives the user's id.
int OwnUid()
{
    DataManager* data = Nexus::GetDataManager();
    return data ? data->GetUserId() : -1;
}

// Tiles waiting for their first picture are looked at this often, so a
// picture shows as soon as it comes rather than at the next second.
constexpr int kWaitingCheckMs = 200;
// The steady pace of the frame-age check. OpenTile speeds the timer up to kWaitingCheckMs, and
// OnAgoraObserverCalc returns it to this pace once every tile shows.
constexpr int kFrameAgeCheckMs = 1000;

// Gives -1 for a member or data manager that cannot be found. As -1 is neither 4 nor above it,
// PlacedTiles leaves such tiles out when ordering by role.
int RoleOf(int uid)
{
    DataManager* data = Nexus::GetDataManager();
    UserInfo* user = data ? data->GetUserInfoByUid(QString::number(uid)) : nullptr;
    return user ? user->GetRole() : -1;
}

} // namespace

// Each signal is connected to a slot of this object, which lives in the GUI thread. An emission
// from another thread therefore arrives queued, and the slot runs in the GUI thread.
Player::Player(QWidget* parent)
    : QLabel(parent)
    , m_teacherInfo(this)
{
    setObjectName(QStringLiteral("_VK_PLAYER_"));
    m_mediaPlayer.SetOwner(this);
    // The frame-age timer only gets its interval here; OnCameraStatusChanged starts it when the
    // first camera may show.
    m_frameAgeTimer.setInterval(kFrameAgeCheckMs);
    connect(&m_frameAgeTimer, &QTimer::timeout, this, &Player::OnAgoraObserverCalc);
    // Single-shot: it fires once, kMediaDownNoticeMs after its last start, and the notice then
    // stays held until ShowMediaDown(false).
    m_mediaDownTimer.setSingleShot(true);
    m_mediaDownTimer.setInterval(kMediaDownNoticeMs);
    connect(&m_mediaDownTimer, &QTimer::timeout, this, [this] { ShowMediaDown(true); });
    connect(this, &Player::MediaLinkChanged, this, &Player::OnMediaLinkChanged);
    connect(this, &Player::CameraStatusChanged, this, &Player::OnCameraStatusChanged);
    connect(this, &Player::JoinChannelSuccess, this, &Player::OnJoinAgoraSuccessed);
    connect(this, &Player::StreamPlayerNumChanged, this, &Player::UpdateLayout);
    connect(this, &Player::CamaraClosed, this, &Player::OnCamaraClosed);
    connect(this, &Player::CamaraHide, this, &Player::OnCamaraHide);
    connect(this, &Player::MuteLocalAudio, this, &Player::OnMuteLocalAudio);
    connect(this, &Player::PlayerSizeAdjust, this, &Player::OnPlayerSizeAdjust);
    connect(this, &Player::UpdateLikeCnt, this, &Player::OnUpdateLikeCnt);
    connect(this, &Player::CleanUp, this, &Player::OnCleanUp);
    connect(this, &Player::ShowTeacherInfo, &m_teacherInfo, &TeacherInfo::OnShowTeacherInfo);
    connect(this, &Player::HideTeacherInfo, &m_teacherInfo, &TeacherInfo::OnHideTeacherInfo);
}

Player::~Player()
{
    // The channel is left and the engine released before any tile is deleted; by the header's
    // contract, the engine's callback thread has ended by then.
    ReleaseEngine();
    DeleteAllTiles();
    m_videoStatus.clear();
    // Frame times are kept by AgoraVideoFrameObserver, apart from this object, so they are cleared
    // here or their stamps would outlive the tiles.
    AgoraVideoFrameObserver::ClearFrameTimes();
    m_teacherInfo.OnCleanUp();
}

// A QPointer becomes null once its tile is deleted elsewhere, for instance together with the strip
// it was moved into. Such entries are skipped, and QMap gives the rest in ascending uid order.
QList<PlayerItem*> Player::Tiles() const
{
    QList<PlayerItem*> tiles;
    for (const QPointer<PlayerItem>& tile : m_vWidgetMap) {
        if (tile)
            tiles << tile;
    }
    return tiles;
}

void Player::DeleteAllTiles()
{
    qDeleteAll(Tiles());
    // The map is cleared after the deletion because it would otherwise keep null guarded pointers,
    // and contains() would still report those uids.
    m_vWidgetMap.clear();
}

int Player::InitPlayer()
{
    qDebug() << "into Player::InitPlayer";
    // Whatever keeps the media out (no engine, no key, a server that cannot
    // be reached or refuses the join), the room shows it in time.
    m_mediaDownTimer.start();
    return m_mediaPlayer.InitPlayer();
}

// MediaUp cancels a pending notice and withdraws a held one. MediaInterrupted waits the full
// delay, and MediaLost shows the notice at once. Example: interrupted at 0 s and up at 4 s shows
// nothing; interrupted at 0 s and still not up at 10 s shows the notice. Other values are ignored.
void Player::OnMediaLinkChanged(int link)
{
    qDebug() << "into Player::OnMediaLinkChanged, link:" << link;
    switch (link) {
    case MediaUp:
        m_mediaDownTimer.stop();
        ShowMediaDown(false);
        break;
    case MediaInterrupted:
        // A running timer is not restarted, so repeated interruptions never push the notice back.
        // Once the notice is shown, nothing restarts the timer.
        if (!m_mediaDownShown && !m_mediaDownTimer.isActive())
            m_mediaDownTimer.start();
        break;
    case MediaLost:
        m_mediaDownTimer.stop();
        ShowMediaDown(true);
        break;
    default:
        break;
    }
}

void Player::ShowMediaDown(bool down)
{
    // Only a change reaches the notice window, so HoldNotice and WithdrawNotice are each called
    // once per change.
    if (down == m_mediaDownShown)
        return;
    m_mediaDownShown = down;
    MiddleArea* area = Nexus::GetMiddleArea();
    if (!area)
        return;
    if (down)
        area->GetMsgNotifyWindow()->HoldNotice(NotifyNetworkLost);
    else
        area->GetMsgNotifyWindow()->WithdrawNotice(NotifyNetworkLost);
}

bool Player::GetAgoraVideoStatusById(int uid)
{
    // A uid never toggled by OnCamaraHide counts as switched on.
    const bool result = m_videoStatus.value(uid, true);
    qDebug() << "into GetAgoraVideoStatusById,uid:" << uid << ",result:" << result;
    return result;
}

void Player::SetShownCount(int count)
{
    // Equal counts are dropped, so UpdateLayout runs only when the number of shown tiles actually
    // changes.
    if (count == m_dwCurStreamPlayerNum)
        return;
    m_dwCurStreamPlayerNum = count;
    emit StreamPlayerNumChanged();
}

void Player::OnCameraStatusChanged(UserInfo* user)
{
    if (!user)
        return;
    // Outside data-prep phase 3, camera notices are ignored and the tiles stay as they are.
    if (Nexus::GetDataPrepPhase() != 3) {
        qDebug() << "into Player::OnCameraStatusChanged,has out of class";
        return;
    }
    const int uid = user->GetUid();
    qDebug() << "into Player::OnCameraStatusChanged, uid:" << uid;
    // A camera shows only while the member may use it and has it on: the
    // camera-off notice keeps the right, and must still end the picture.
    if (!(user->GetPermission() & 4) || !(user->GetActionStatus() & 4)) {
        // Dropping the uid's hide toggle means a camera turned on again is shown by its frames and
        // reported as on.
        m_videoStatus.remove(uid);
        CloseTile(uid);
        return;
    }
    // Started on the first camera that may show and never stopped here. With no tiles left it
    // keeps running, and OnAgoraObserverCalc finds nothing to change.
    if (!m_frameAgeTimer.isActive())
        m_frameAgeTimer.start();
    // A repeated notice for a camera that already has a tile keeps that tile, hidden or not.
    if (m_vWidgetMap.contains(uid)) {
        qDebug() << "into Player: OnCameraStatusChanged, m_vWidgetMap has alrady has this widget";
        return;
    }
    OpenTile(user);
}

// The local tile is shown and counted at once, with a preview started. A remote tile is not shown
// here; OnAgoraObserverCalc shows and counts it once its frames arrive.
void Player::OpenTile(UserInfo* user)
{
    const int uid = user->GetUid();
    auto* tile = new PlayerItem(this, uid);
    tile->SetUserName(user->GetUserName());
    // The tile is inserted before any engine call, so it is tracked, and later closed by
    // CloseTile, even when there is no agora object or engine.
    m_vWidgetMap.insert(uid, tile);
    CAgoraObject* agora = m_mediaPlayer.GetAgoraObject();
    rtc::IRtcEngine* engine = agora ? agora->GetRtcEngine() : nullptr;
    rtc::VideoCanvas canvas { tile->GetVideoSurface(), 1, rtc::uid_t(uid), nullptr };
    if (uid == OwnUid()) {
        const bool enabled = agora && agora->EnableLocalVideo(true);
        qDebug() << (enabled ? "[DEBUG] enableLocalVideo success" : "[ERROR] enableLocalVideo failed");
        if (engine) {
            engine->setupLocalVideo(canvas);
            engine->setVideoProfile(37, false);
            engine->startPreview();
        }
        tile->GetVideoSurface()->show();
        tile->show();
        // Counted right away because OnAgoraObserverCalc skips the own uid, so the local tile
        // never waits on frame times.
        SetShownCount(m_dwCurStreamPlayerNum + 1);
        return;
    }
    // Without an engine, the remote tile stays in the map with no canvas bound to it.
    if (!engine)
        return;
    qDebug() << (engine->setupRemoteVideo(canvas) == 0 ? "[DEBUG] setupRemoteVideo success"
                                                       : "[ERROR] setupRemoteVideo failed");
    const int selector = m_mediaPlayer.GetRemoteProfileSelector();
    // A selector of 0 to 2 picks profile 30, 3 picks 20, and anything else picks 0. For example, a
    // selector of 1 gives 30 and a selector of 5 gives 0.
    const int profile = selector >= 0 && selector <= 2 ? 30 : (selector == 3 ? 20 : 0);
    qDebug() << (engine->setVideoProfile(profile, false) == 0 ? "[DEBUG] setVideoProfile success"
                                                              : "[ERROR] setVideoProfile failed");
    // Restarting at kWaitingCheckMs brings checks every 200 ms, so the new tile shows soon after
    // its first frame. The interval stays at 200 ms until all tiles show.
    m_frameAgeTimer.start(kWaitingCheckMs);
}

void Player::CloseTile(int uid)
{
    // take() removes the entry first. A missing uid, or a tile already deleted elsewhere, yields
    // null and nothing else happens.
    PlayerItem* tile = m_vWidgetMap.take(uid);
    if (!tile)
        return;
    if (uid == OwnUid()) {
        if (CAgoraObject* agora = m_mediaPlayer.GetAgoraObject())
            agora->EnableLocalVideo(false);
    }
    // The uid's last frame time is dropped, so a tile opened again soon after waits for fresh
    // frames instead of showing on a leftover stamp.
    AgoraVideoFrameObserver::RemoveFrameTime(uid);
    // Visibility is read before hide(), so the count drops by one only for a tile that was counted
    // as shown.
    const bool shown = !tile->isHidden();
    tile->hide();
    delete tile;
    if (shown)
        SetShownCount(m_dwCurStreamPlayerNum - 1);
}

void Player::OnCamaraClosed(int uid)
{
    // The toggle is cleared even for a uid that has no tile.
    m_videoStatus.remove(uid);
    if (!m_vWidgetMap.contains(uid))
        return;
    qDebug() << "into OnCamaraClosed, and uid:" << uid;
    OnCameraStatusClosed(uid);
}

void Player::OnCameraStatusClosed(int uid)
{
    if (!Nexus::GetDataManager() || !m_vWidgetMap.contains(uid))
        return;
    CloseTile(uid);
    qDebug() << "into OnCameraStatusClosed, and uid:" << uid;
}

// Flips uid's remote video on each call. First call: there is no entry, so false is stored and the
// video is muted. Second call: false becomes true and the video is unmuted, since mute takes the
// old value. Third call: true becomes false and the video is muted again. While the uid has any
// entry, OnAgoraObserverCalc leaves its tile as it is.
void Player::OnCamaraHide(int uid)
{
    bool mute = true;
    auto status = m_videoStatus.find(uid);
    if (status == m_videoStatus.end()) {
        m_videoStatus.insert(uid, false);
    } else {
        const bool old = status.value();
        qDebug() << "into OnCamaraHide, and uid:" << uid << ",and status:" << old;
        status.value() = !old;
        mute = old;
    }
    if (CAgoraObject* agora = m_mediaPlayer.GetAgoraObject())
        agora->MuteRemoteVideoStream(unsigned(uid), mute);
}

// Shows a hidden remote tile whose last frame is under 2 s old, and hides a shown one whose last
// frame is over 10 s old; between those ages nothing changes. Example: a last frame 5 s old keeps
// a shown tile shown and a hidden one hidden. The local tile, toggled uids and uids with no frame
// yet are left alone. The count is rebuilt from visibility on each run.
void Player::OnAgoraObserverCalc()
{
    if (!Nexus::GetDataManager())
        return;
    const qint64 now = RtcClock::NowSeconds();
    const int own = OwnUid();
    int shown = 0;
    for (PlayerItem* tile : Tiles()) {
        const int uid = tile->GetUid();
        qint64 stamp = 0;
        if (uid != own && !m_videoStatus.contains(uid) && AgoraVideoFrameObserver::FrameTime(unsigned(uid), &stamp)) {
            if (tile->isHidden() && now - stamp < 2)
                tile->show();
            else if (!tile->isHidden() && now - stamp > 10)
                tile->hide();
        }
        shown += tile->isHidden() ? 0 : 1;
    }
    // The timer returns to the 1 s pace only when no tile is left hidden, so a tile still waiting
    // keeps the 200 ms checks going.
    if (shown == Tiles().size() && m_frameAgeTimer.interval() != kFrameAgeCheckMs)
        m_frameAgeTimer.setInterval(kFrameAgeCheckMs);
    // Passing the recounted number brings the stored count back in line with visibility;
    // SetShownCount ignores it when nothing changed.
    SetShownCount(shown);
}

// The three areas are laid out again only when the count crosses between two or fewer and three or
// more. From 2 to 3, or from 4 to 2, all three are set up; from 3 to 4, none are; from 2 to 1,
// only the right area is. The count is then stored as the last layout count for the next
// comparison.
void Player::UpdateLayout()
{
    const int n = m_dwCurStreamPlayerNum;
    const int p = m_mediaPlayer.GetLastLayoutCount();
    MainWindow* window = Nexus::GetMainWindow();
    if (window && ((n >= 3 && p < 3) || (n <= 2 && p >= 3))) {
        if (RightMiddleArea* strip = Nexus::GetRightMiddleArea())
            strip->SetupLayout(window);
        if (RightArea* right = Nexus::GetRightArea())
            right->SetupLayout(window);
        if (MiddleArea* middle = Nexus::GetMiddleArea())
            middle->SetupLayout(window);
    } else if (window && n <= 2) {
        if (RightArea* right = Nexus::GetRightArea())
            right->SetupLayout(window);
    }
    m_mediaPlayer.SetLastLayoutCount(n);
    OnPlayerSizeAdjust();
    FollowShownTiles();
}

// ShowTeacherInfo is emitted on every call with no shown tile, while HideTeacherInfo is emitted
// only when the card is actually showing.
void Player::FollowShownTiles()
{
    if (m_dwCurStreamPlayerNum == 0)
        emit ShowTeacherInfo();
    else if (!m_teacherInfo.isHidden())
        emit HideTeacherInfo();
}

// Without byRole, returns the shown tiles in uid order. With byRole, returns tiles of role 4
// first, then those with roles above 4, each group in uid order; roles below 4 and unknown members
// drop out.
QList<PlayerItem*> Player::PlacedTiles(bool byRole) const
{
    QList<PlayerItem*> tiles;
    for (PlayerItem* tile : Tiles()) {
        if (!tile->isHidden())
            tiles << tile;
    }
    if (!byRole)
        return tiles;
    QList<PlayerItem*> ordered;
    for (PlayerItem* tile : tiles) {
        if (RoleOf(tile->GetUid()) == 4)
            ordered << tile;
    }
    for (PlayerItem* tile : tiles) {
        if (RoleOf(tile->GetUid()) > 4)
            ordered << tile;
    }
    return ordered;
}

void Player::OnPlayerSizeAdjust()
{
    if (!m_teacherInfo.isHidden())
        m_teacherInfo.OnShowTeacherInfo();
    // The layout follows the stored count, not the number of tiles found. With n of 1, only the
    // first shown tile is placed; with n of 2, every ordered tile gets half the height.
    const int n = m_dwCurStreamPlayerNum;
    if (n <= 0)
        return;
    QList<PlayerItem*> placed;
    if (n == 1) {
        placed = PlacedTiles(false).mid(0, 1);
        for (PlayerItem* tile : placed) {
            tile->setParent(this);
            tile->setGeometry(0, 0, width(), height());
        }
    } else if (n == 2) {
        placed = PlacedTiles(true);
        int y = 0;
        // Each tile starts where the previous one ends, using its height after setGeometry. For
        // example, a 300 px panel puts tiles at y 0 and y 150.
        for (PlayerItem* tile : placed) {
            tile->setParent(this);
            tile->setGeometry(0, y, width(), height() / 2);
            y += tile->height();
        }
    } else {
        RightMiddleArea* strip = Nexus::GetRightMiddleArea();
        if (!strip)
            return;
        placed = PlacedTiles(true);
        // The strip keeps the 8 px margin below the tiles as well as above,
        // so their name rows are not cut off.
        const int h = strip->height() - 16;
        int x = 0;
        for (PlayerItem* tile : placed) {
            tile->setParent(strip);
            // Tiles are 4:3, sized from the strip's height less both margins. For example, a strip
            // 136 px high gives h = 120 and a width of 160, placing tiles at x 8, 172 and 336 with
            // 4 px between them.
            tile->setGeometry(x + 8, 8, int(h / 0.75), h);
            x += tile->width() + 4;
        }
    }
    // Only the tiles placed above are arranged; tiles left out keep their old geometry.
    for (PlayerItem* tile : placed)
        tile->Arrange();
}

// Only teacher tiles refresh their like count, and the card refreshes only while it shows.
void Player::OnUpdateLikeCnt()
{
    if (!m_teacherInfo.isHidden())
        m_teacherInfo.RefreshLikeCount();
    for (PlayerItem* tile : Tiles()) {
        if (tile->IsTeacher())
            tile->UpdateLikeCount();
    }
}

void Player::LeaveChannel()
{
    CAgoraObject* agora = m_mediaPlayer.GetAgoraObject();
    // Without an agora object nothing happens, and a set recording flag stays set.
    if (!agora)
        return;
    Profile* profile = Nexus::GetProfile();
    // A running class recording is finished before the channel is left;
    // its room id stays, so entering the room again restarts it.
    if (profile && profile->GetClassRecordingFlag()) {
        agora->StopAudioRecording();
        profile->SetClassRecordingFlag(false);
    }
    agora->LeaveChannel();
}

// The notice is withdrawn and the channel left while the agora object is still held. Only then is
// the shared engine released and the media player given no object.
void Player::ReleaseEngine()
{
    m_mediaDownTimer.stop();
    ShowMediaDown(false);
    LeaveChannel();
    // The engine is released only when an instance exists.
    if (CAgoraObject::Instance())
        CAgoraObject::ReleaseEngine();
    m_mediaPlayer.SetAgoraObject(nullptr);
}

void Player::OnCleanUp()
{
    // The room is entered again, and the media joined again, from here.
    m_mediaDownTimer.stop();
    ShowMediaDown(false);
    LeaveChannel();
    // The local camera is reported as state 2 only when the local user has a tile, and before the
    // tiles are deleted.
    DataManager* data = Nexus::GetDataManager();
    if (data && m_vWidgetMap.contains(data->GetUserId()))
        emit data->LocalCameraStatusNofity(2);
    DeleteAllTiles();
    m_videoStatus.clear();
    AgoraVideoFrameObserver::ClearFrameTimes();
    // The next entry starts from no tile, laid out as a first one is.
    m_dwCurStreamPlayerNum = 0;
    m_mediaPlayer.SetLastLayoutCount(0);
    emit HideTeacherInfo();
    m_teacherInfo.OnCleanUp();
}

void Player::OnMuteLocalAudio(int mute)
{
    // Any nonzero value mutes.
    m_mediaPlayer.OnMuteLocalAudio(mute != 0);
}

void Player::SetPlayerOutVolume(int volume)
{
    m_mediaPlayer.SetAudioOutputVolume(volume);
}

void Player::SetPlayerInVolume(int volume)
{
    m_mediaPlayer.SetAudioInputVolume(volume);
}
