// Room entry: from a chosen session to the joined room with its RTC key,
// its signalling connection and the first requests; the keep-alive and the
// logout message. "Profile Manager" thread, except OnRoomEntry.
#include "DataManager.h"

#include "MsgType.h"
#include "SchoolInfo.h"
#include "app/HttpClient.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/SharedFunctions.h"
#include "app/UserSettings.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// Returned by UserJoin whenever the join did not succeed, whether the request failed, the reply
// was not a JSON object or its returncode was not SUCCESS; OnEnterRoom only compares the result
// with zero.
const int kJoinFailed = 0x4001;

QString Encoded(const QString& value)
{
    // Encodes the text as UTF-8 and percent-encodes every byte outside letters, digits, "-", ".",
    // "_" and "~"; for example "a&b c" becomes "a%26b%20c". It is also used for the path segment
    // of RtcKeyUrl and the teacher id in OnSendLoginReq.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// base with the items appended to its query, every value percent-encoded,
// so "&", "#", "+", "=" or "%" in a name or password stay inside their value.
// Written as text: QUrlQuery would decode "%25" back into "%".
QString WithQuery(const QString& base, const QList<QPair<QString, QString>>& items)
{
    QStringList pairs;
    for (const auto& item : items)
        pairs << item.first + QLatin1Char('=') + Encoded(item.second);
    const QChar joiner = base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return base + joiner + pairs.join(QLatin1Char('&'));
}

// Each logout code gives the name sent in the message. Any other code, including a combination
// such as 3, gives an empty text, and OnSendUserLogoutMsg then leaves out the "type" field.
QString LogoutKind(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("normalLogout");
    case 2:
        return QStringLiteral("roomEndLogout");
    case 4:
        return QStringLiteral("kickedLogout");
    case 8:
        return QStringLiteral("abnormalLogout");
    default:
        return QString();
    }
}

// The reply body as a JSON object; false (logged with the caller's texts)
// otherwise.
bool ReplyObject(const QByteArray& body, QJsonObject& object, const char* notJson, const char* notObject)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty or malformed body fails here. A valid array or scalar document fails at the object
    // check below. In both cases object is left untouched.
    if (error.error != QJsonParseError::NoError) {
        qDebug() << notJson << error.errorString();
        return false;
    }
    if (!document.isObject()) {
        qDebug() << notObject;
        return false;
    }
    object = document.object();
    return true;
}

} // namespace

// A null session is ignored. The same pointer may be appended twice; OnRoomEntry takes the first
// session whose id matches.
void DataManager::AddCurrentSession(SchoolInfo* session)
{
    if (!session)
        return;
    QMutexLocker lock(&m_roomLock);
    m_room.m_currentSessions.append(session);
}

QString DataManager::GetAppId() const
{
    // These getters return copies taken under m_roomLock. They are empty after a failed key
    // request, because GetAlgoraTokenByRoomId clears all three first.
    QMutexLocker lock(&m_roomLock);
    return m_room.m_strAppId;
}

QJsonArray DataManager::GetRelays() const
{
    QMutexLocker lock(&m_roomLock);
    return m_room.m_relays;
}

QString DataManager::GetChannelKey() const
{
    QMutexLocker lock(&m_roomLock);
    return m_room.m_strChannelKey;
}

// GUI thread (a course card) or this thread (the RoomEntry signal).
void DataManager::OnRoomEntry(QString sessionId)
{
    {
        // The session fields are copied under a single lock, so a reader of m_room never sees a
        // mix of two sessions.
        QMutexLocker lock(&m_roomLock);
        SchoolInfo* session = nullptr;
        for (SchoolInfo* item : qAsConst(m_room.m_currentSessions)) {
            if (item->GetSessionId() == sessionId) {
                session = item;
                break;
            }
        }
        // An unknown id returns without changing the room and without emitting progress.
        if (!session)
            return;
        qDebug() << "sessionId in OnRoomEntry:" << sessionId;
        m_room.m_startTime = session->GetStartTm();
        m_room.m_endTime = session->GetEndTm();
        m_room.m_strRoomId = session->GetRoomNo();
        m_room.m_strSessionId = session->GetSessionId();
        m_room.m_strSessionName = session->GetSessionName();
        m_room.m_strTeacherId = session->GetTeacherId();
        m_room.m_strRoomPwd = session->GetRoomPwd();
        m_room.m_dwRoomRole = 5;
        // A class of the school's timetable asks its teacher for feedback
        // at its end.
        m_room.m_teacherFeedback = true;
    }
    // Emitted after the lock is released.
    if (Nexus* hub = Nexus::Instance())
        emit hub->UpdateLoginProgress(8);
}

void DataManager::OnEnterRoom()
{
    OnCleanUp();
    // The requests below wait in a local event loop: a clean-up that runs
    // meanwhile (the user left or refreshed) ends this entry.
    const quint64 entry = m_cleanUps;
    const auto left = [this, entry] {
        if (entry == m_cleanUps)
            return false;
        qDebug() << "DataManager::Start, the room was left during the entry, stopped.";
        return true;
    };
    // With the setting "0", a network probe runs first unless one is already done. OnEnterRoom
    // then returns, and the join does not happen in this call.
    if (UserSettings::Text(UserSettings::WssOptimize) == QLatin1String("0")) {
        UserSettings::SetValue(UserSettings::WssOptimize, QStringLiteral("0"));
        qDebug() << "DataManager::Start, begin wssOptimize ";
        if (!IsProbeDone()) {
            if (Nexus* hub = Nexus::Instance())
                emit hub->RendLoadingMsg(QStringLiteral("提示:网络测试中"));
            qDebug() << "DataManager::Start network testing.";
            OnSocketDfCalReq();
            return;
        }
        qDebug() << "DataManager::Start network tested in last time.";
    } else {
        qDebug() << "DataManager::Start, cancel wssOptimize ";
    }
    qDebug() << "DataManager::Start thread" << QThread::currentThread();

    RoomFields room = GetRoomFields();
    // An empty nickname triggers a user-info request and the fields are read again. The join goes
    // ahead even if the nickname is still empty.
    if (room.m_strNickName.isEmpty()) {
        OnGetUsrInfo();
        room = GetRoomFields();
        qDebug() << "into DataManager::Start, UsrNickName is empty and retry value:" << room.m_strNickName;
    }
    QString errorText;
    const int joined = UserJoin(JoinUrl(room), errorText);
    // Checked before any progress or error is shown, so a room that was left shows nothing
    // further.
    if (left())
        return;
    Nexus* hub = Nexus::Instance();
    if (hub)
        hub->UpdateLoadingValue(10);
    if (joined != 0) {
        qDebug() << "[ERROR] UserJoin error, and exit.";
        // The failure screen always says something.
        if (errorText.isEmpty())
            errorText = QStringLiteral("进入教室失败，请检查网络后重试");
        if (hub)
            hub->UpdateLoadingFailValue(errorText);
        return;
    }
    qDebug() << "UserJoin success.";
    // Read again because UserJoin may have replaced the user id, room id and full name. The key
    // URL and the signalling URL use the server's values.
    room = GetRoomFields();
    // The result is not checked here. A failed key request leaves the key and app id empty, and
    // the entry still goes on to signalling.
    GetAlgoraTokenByRoomId(RtcKeyUrl(room));
    if (left())
        return;
    if (hub)
        hub->UpdateLoadingValue(20);

    const QString wsUrl = SignallingUrl(room);
    // This is nonzero only for an address that is not ws or wss with a host. Nothing is shown on
    // the loading screen in that case.
    if (OnCreateWebSocket(wsUrl) != 0) {
        qDebug() << "[ERROR] CreateWebSocket error, and exit.\n";
        return;
    }
    qDebug() << "CreateWebSocket success, _wsUrl:" << LoggableUrl(wsUrl);
    // The login requests go out on every connected signal of this client, so they are sent again
    // after it reconnects.
    connect(m_webSocket, &WebSockClient::connected, this, &DataManager::OnSendLoginReq);
    // The timer is created only once; later entries keep the running one.
    StartKeepAliveTimer();
}

QString DataManager::JoinUrl(const RoomFields& room) const
{
    // For example, user 42 with nickname "A&B" gives "...?userId=42&fullName=A%26B&password=..."
    // with the room password encoded the same way.
    return WithQuery(m_profile->GetUrl(ClassServerProperty::RegServer),
        { { QStringLiteral("userId"), QString::number(room.m_dwUserId) },
            { QStringLiteral("fullName"), room.m_strNickName }, { QStringLiteral("password"), room.m_strRoomPwd },
            { QStringLiteral("roomId"), room.m_strRoomId }, { QStringLiteral("avatarURL"), room.m_strAvatarUrl },
            { QStringLiteral("checksum"), QStringLiteral("checksum") } });
}

QString DataManager::RtcKeyUrl(const RoomFields& room) const
{
    // For example, room "r 1" and user 42 append "/room/r%201/42/token" to the key server's base.
    return m_profile->GetUrl(ClassServerProperty::AgoraDynamicKey)
        + QStringLiteral("/room/%1/%2/token").arg(Encoded(room.m_strRoomId), QString::number(room.m_dwUserId));
}

// The media server restarted without the room, say: the key road makes it
// there again with the fresh key.
void DataManager::RenewRtcKey()
{
    // Outside phase 3 nothing is fetched and no signal is emitted.
    if (Nexus::GetDataPrepPhase() != 3)
        return;
    const quint64 entry = m_cleanUps;
    const RoomFields room = GetRoomFields();
    // GetAlgoraTokenByRoomId clears the old key before requesting. A failed renewal therefore
    // still leaves the room without a key; only the signal is withheld.
    const bool fetched = GetAlgoraTokenByRoomId(RtcKeyUrl(room)) == 0;
    // A room left meanwhile is not joined again with it.
    if (entry != m_cleanUps)
        return;
    if (fetched)
        emit RtcKeyRenewed();
}

QString DataManager::SignallingUrl(const RoomFields& room) const
{
    // The full name is the one UserJoin stored from the server, not the nickname sent with the
    // join.
    return WithQuery(m_profile->GetUrl(ClassServerProperty::AppServer),
        { { QStringLiteral("username"), room.m_strFullName },
            { QStringLiteral("userid"), QString::number(room.m_dwUserId) },
            { QStringLiteral("roomid"), room.m_strRoomId } });
}

int DataManager::UserJoin(const QString& url, QString& errorText)
{
    // The address carries the room password: only its path is logged.
    qDebug() << "into DataManager::UserJoin, url:" << QUrl(url).toString(QUrl::RemoveQuery);
    // Stays kJoinFailed unless the request, the parse and the SUCCESS code all pass.
    int result = kJoinFailed;
    HttpClient client;
    client.SetReplyMode(HttpClient::ReplyBody);
    client.SetPeerVerifyName(PeerVerifyNameFor(url));
    QJsonObject reply;
    if (!client.SendRequest(QUrl(url, QUrl::StrictMode), HttpClient::MethodGet, nullptr)) {
        qDebug() << "DataManager::UserJoin error:" << client.GetErrorText();
    } else if (ReplyObject(client.GetBody(), reply, "User join error:", "User join error, shoud json object")) {
        const QString code = reply.value(QLatin1String("returncode")).toString();
        // errorText is set only when the message is a string. After transport or parse failures it
        // stays as the caller passed it, and OnEnterRoom then falls back to its default text.
        if (code != QLatin1String("SUCCESS")) {
            qDebug() << "DataManager::UserJoin error,code:" << code << ",json:" << LoggableJson(QJsonDocument(reply));
            const QJsonValue message = reply.value(QLatin1String("message"));
            if (message.isString())
                errorText = message.toString();
        } else {
            const QJsonObject data = reply.value(QLatin1String("data")).toObject();
            // A missing "data" gives an empty object. Each absent field keeps its previous value,
            // and the join still counts as successful.
            QMutexLocker lock(&m_roomLock);
            const QJsonValue fullName = data.value(QLatin1String("fullName"));
            if (fullName.isString()) {
                m_room.m_strFullName = fullName.toString();
                qDebug() << "DataManager::UserJoin, fullName:" << m_room.m_strFullName;
            }
            const QJsonValue roomType = data.value(QLatin1String("roomType"));
            // Any other roomType leaves the profile's room type unchanged.
            if (roomType.toString() == QLatin1String("live"))
                m_profile->SetRoomType(1);
            else if (roomType.toString() == QLatin1String("communication"))
                m_profile->SetRoomType(2);
            const QJsonValue userId = data.value(QLatin1String("userId"));
            bool ok = false;
            // The id must be a JSON string of digits. For example, "1234" stores 1234, while "12a"
            // or a JSON number keeps the old id.
            const int uid = userId.toString().toInt(&ok);
            if (userId.isString() && ok) {
                m_room.m_dwUserId = uid;
                qDebug() << "DataManager::UserJoin, userId:" << uid;
            }
            const QJsonValue roomId = data.value(QLatin1String("roomId"));
            if (roomId.isString()) {
                m_room.m_strRoomId = roomId.toString();
                qDebug() << "DataManager::UserJoin, roomId:" << m_room.m_strRoomId;
            }
            result = 0;
        }
    }
    qDebug() << "exit DataManager::UserJoin";
    return result;
}

// A failed request leaves no key at all: the last room's key and id would
// join the wrong channel.
int DataManager::GetAlgoraTokenByRoomId(const QString& url)
{
    qDebug() << "into DataManager::GetAlgoraTokenByRoomId, and url:" << LoggableUrl(url);
    {
        QMutexLocker lock(&m_roomLock);
        m_room.m_strChannelKey.clear();
        m_room.m_strAppId.clear();
        m_room.m_relays = QJsonArray();
    }
    // Stays 1 unless the reply has both a string key and a string app id.
    int result = 1;
    HttpClient client;
    client.SetReplyMode(HttpClient::ReplyBody);
    client.SetPeerVerifyName(PeerVerifyNameFor(url));
    QJsonObject reply;
    if (!client.SendRequest(QUrl(url, QUrl::StrictMode), HttpClient::MethodGet, nullptr)) {
        qDebug() << "[DataManager]GetAlgoraTokenByRoomId error:" << client.GetErrorText();
    } else if (ReplyObject(client.GetBody(), reply, "[DataManager]GetAlgoraTokenByRoomId error:",
                   "[DataManager]GetAlgoraTokenByRoomId error, shoud json object")) {
        qDebug() << "GetAlgoraTokenByRoomId get json data :" << LoggableJson(QJsonDocument(reply));
        const QJsonValue key = reply.value(QLatin1String("channelKey"));
        const QJsonValue appId = reply.value(QLatin1String("appId"));
        QMutexLocker lock(&m_roomLock);
        if (key.isString())
            m_room.m_strChannelKey = key.toString();
        if (appId.isString())
            m_room.m_strAppId = appId.toString();
        // The engine checks each relay; anything but a list is none.
        m_room.m_relays = reply.value(QLatin1String("relays")).toArray();
        // A reply with only one of the two still stores that one but reports failure.
        result = key.isString() && appId.isString() ? 0 : 1;
    }
    if (result != 0)
        qWarning() << "[ERROR] GetAlgoraTokenByRoomId failed, the room has no RTC key:" << LoggableUrl(url);
    qDebug() << "exit DataManager::GetAlgoraTokenByRoomId";
    return result;
}

int DataManager::OnCreateWebSocket(QString url)
{
    return MakeWebSocket(url, false);
}

int DataManager::MakeWebSocket(const QString& url, bool singleShot)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        qWarning() << "[ERROR] OnCreateWebSocket, not a signalling address:" << address.toString(QUrl::RemoveQuery);
        return 1;
    }
    // A client already held is closed first: left open it would reconnect
    // and dispatch here forever.
    DropWebSocket();
    WebSockClient::Options options;
    // The client's clock is in whole seconds.
    options.clock = [this] { return NowMs() / 1000; };
    options.peerVerifyName = PeerVerifyNameFor(url);
    options.singleShot = singleShot;
    // The new client takes the place of the one DropWebSocket just released.
    m_webSocket = new WebSockClient(address, this, options, this);
    qDebug() << "websocket state :" << m_webSocket->GetState();
    return 0;
}

void DataManager::OnSendLoginReq()
{
    qDebug() << "into DataManager::OnSendLoginReq";
    Nexus* hub = Nexus::Instance();
    if (hub)
        hub->UpdateLoadingValue(30);
    // The board model is told before any request is emitted. The login message goes first, then
    // the list requests.
    m_boardModel.ConnectionOpened();
    emit SendUserLoginMsg();
    emit Request4GetUserList();
    SendCourseWareRequest();
    emit Request4GetMediaList();
    emit Request4GetLikeCount();
    // Back after a lost connection inside the room: what the room drew,
    // undid or erased meanwhile comes only with the history. At the entry
    // the hub asks for it once the room data is complete.
    if (Nexus::GetDataPrepPhase() == 3)
        emit Request4GetWhiteBdHistory();
    if (hub)
        hub->UpdateLoadingValue(50);
    // Once per entry: a reconnection finds the same teacher.
    if (m_teacherCardAsked)
        return;
    m_teacherCardAsked = true;
    const QString teacherId = GetRoomFields().m_strTeacherId;
    // Every "{teacherId}" in the configured address is replaced by the encoded teacher id.
    GetTeacherInfo(
        m_profile->GetUrl(ClassServerProperty::TeacherInfo).replace(QLatin1String("{teacherId}"), Encoded(teacherId)));
}

void DataManager::OnSendUserLogoutMsg(int type)
{
    const RoomFields room = GetRoomFields();
    QJsonObject data { { QStringLiteral("roomId"), room.m_strRoomId },
        { QStringLiteral("userId"), QString::number(room.m_dwUserId) },
        { QStringLiteral("timestamp"), NowMs() / 1000 * 1000 } };
    const QString kind = LogoutKind(type);
    if (!kind.isEmpty())
        data.insert(QStringLiteral("type"), kind);
    const QString json = Envelope(MsgUserLogout, room.m_strRoomId, data);
    // Without a client nothing is sent, but the logout type is still recorded below.
    if (m_webSocket) {
        const int sent = SendText(MsgUserLogout, json);
        qDebug() << "into OnSendUserLogoutMsg, has already send bytes:" << sent;
    }
    QMutexLocker lock(&m_roomLock);
    m_room.m_dwLastLogoutType = type;
}

void DataManager::OnKeepAliveResponse()
{
    const qint64 now = NowMs() / 1000;
    int uid = 0;
    {
        QMutexLocker lock(&m_roomLock);
        // Records when this keep-alive was sent; OnKeepAliveCheck measures from this moment.
        m_room.m_dwLastKeepAliveTime = int(now);
        uid = m_room.m_dwUserId;
    }
    const QJsonObject data { { QStringLiteral("userId"), QString::number(uid) },
        { QStringLiteral("timestamp"), now * 1000 } };
    if (m_webSocket)
        SendText(MsgKeepAlive, Envelope(MsgKeepAlive, QStringLiteral("-1"), data));
}

void DataManager::StartKeepAliveTimer()
{
    if (m_keepAliveTimer)
        return;
    // The timer has no parent. Its interval, in milliseconds, comes from the profile.
    m_keepAliveTimer = new QTimer();
    connect(m_keepAliveTimer, &QTimer::timeout, this, &DataManager::OnKeepAliveCheck);
    m_keepAliveTimer->start(m_profile->GetKeepAliveInterval());
}

void DataManager::OnKeepAliveCheck()
{
    // Once stopped here the timer stays stopped until the next entry.
    if (Nexus::GetDataPrepPhase() != 3 && m_keepAliveTimer)
        m_keepAliveTimer->stop();
    const qint64 now = NowMs() / 1000;
    int last = 0;
    {
        QMutexLocker lock(&m_roomLock);
        last = m_room.m_dwLastKeepAliveTime;
    }
    // The interval is converted to whole seconds. For example, with 30000 ms, a keep-alive last
    // sent at second 100 and a check at second 131, the difference of 31 exceeds 30 and one is
    // sent. With last still 0, the first check always sends.
    if (now - last > m_profile->GetKeepAliveInterval() / 1000) {
        qDebug() << "App recv keepalive timeout, and secondsLocal:" << now << ",m_dwLastKeepAliveTime" << last;
        OnKeepAliveResponse();
    }
}
