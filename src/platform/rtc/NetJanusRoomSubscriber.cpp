// The others in the room and the one subscription that receives them:
// who publishes and what they mute, the feeds asked for, the streams the
// server hands over, and whose pictures it forwards.
#include "NetJanusRoom.h"
#include "NetJanusRoomInner.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace rtcnet {

namespace {

// The streams an SDP describes by ssrc: their m-line index and whether
// they carry sound.
QMap<quint32, QPair<int, bool>> Ssrcs(const QString& sdp)
{
    QMap<quint32, QPair<int, bool>> ssrcs;
    int mline = -1;
    bool audio = false;
    for (const QString& line : sdp.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("m="))) {
            ++mline;
            audio = trimmed.startsWith(QLatin1String("m=audio"));
        } else if (trimmed.startsWith(QLatin1String("a=ssrc:")) && mline >= 0) {
            bool ok = false;
            const quint32 ssrc = trimmed.mid(7).section(QLatin1Char(' '), 0, 0).toUInt(&ok);
            if (ok)
                ssrcs.insert(ssrc, { mline, audio });
        }
    }
    return ssrcs;
}

// A refusal of a subscription names the feed it stumbled on: "No such feed
// (58)", "... in feed 58". Empty when it names none of requested.
QString RefusedFeed(const QString& text, const QList<QString>& requested)
{
    static const QRegularExpression named(
        QStringLiteral("feed\\W*([^\\s()']+)"), QRegularExpression::CaseInsensitiveOption);
    for (auto match = named.globalMatch(text); match.hasNext();) {
        const QString feed = match.next().captured(1);
        if (requested.contains(feed))
            return feed;
    }
    return QString();
}

// A refusal that names no feed is asked again after 1 s, then after pauses
// that double up to about half a minute.
constexpr int kRefusedFirstMs = 1000;
constexpr int kRefusedDoublings = 5;

} // namespace

void JanusRoom::SetPeerVideoWanted(unsigned uid, bool wanted)
{
    if (wanted == m_wantedPeers.contains(uid))
        return;
    if (wanted)
        m_wantedPeers.insert(uid);
    else
        m_wantedPeers.remove(uid);
    m_owners->SetVideoWanted(uid, wanted);
    // Pictures wanted anew start afresh, not held back for an old loss.
    m_videoPauses.remove(uid);
    m_unreported.remove(uid);
    // What arrived of pictures not wanted is no longer decoded.
    if (m_subscriber && m_videoMids.contains(uid)) {
        ConfigureVideo(uid);
        m_subscriber->SetVideoWanted(uid, wanted);
    }
}

void JanusRoom::ConfigureVideo(unsigned uid)
{
    // The server stops forwarding the pictures; asked again, it sends a key
    // frame first.
    if (!m_subscriber || !m_videoMids.contains(uid))
        return;
    SendToHandle(m_subscriberHandle,
        { { "request", "configure" },
            { "streams",
                QJsonArray { QJsonObject { { "mid", m_videoMids.value(uid) }, { "send", VideoSent(uid) } } } } });
}

bool JanusRoom::VideoSent(unsigned uid) const
{
    return m_wantedPeers.contains(uid) && !m_videoPauses.value(uid).Paused();
}

bool JanusRoom::Expected(unsigned uid, bool sound) const
{
    const auto mutes = m_mutes.value(uid);
    const std::optional<bool>& muted = sound ? mutes.first : mutes.second;
    return !muted.value_or(false) && (sound || VideoSent(uid));
}

bool JanusRoom::IsPausedMid(const QString& mid) const
{
    for (auto video = m_videoMids.begin(); video != m_videoMids.end(); ++video) {
        if (video.value() == mid)
            return !VideoSent(video.key());
    }
    return false;
}

void JanusRoom::AddPublishers(const QJsonArray& publishers)
{
    for (const QJsonValue& value : publishers) {
        const QString feed = FeedId(value.toObject().value("id"));
        bool ok = false;
        const unsigned uid = feed.toUInt(&ok);
        if (!ok || !uid) {
            qWarning().noquote() << "RTC engine: a publisher whose id is no uid is ignored:" << feed.left(64);
            continue;
        }
        if (uid == m_params.uid)
            continue;
        if (!m_feeds.contains(feed)) {
            m_feeds.insert(feed, uid);
            m_hooks->Post(QStringLiteral("callback onUserJoined uid=%1").arg(uid),
                [uid](rtc::IRtcEngineEventHandler* h) { h->onUserJoined(uid, 0); });
        }
        ReadMutes(uid, value.toObject().value("streams").toArray());
        if (!m_subscribed.contains(feed) && !m_waiting.contains(feed))
            m_waiting << feed;
    }
    Subscribe();
}

void JanusRoom::ReadMutes(unsigned uid, const QJsonArray& streams)
{
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        const QString kind = stream.value("type").toString();
        if (kind != QLatin1String("audio") && kind != QLatin1String("video"))
            continue;
        const bool muted
            = stream.value("disabled").toBool() || stream.value("description").toString() == MutedDescription();
        auto& known = m_mutes[uid];
        const bool audio = kind == QLatin1String("audio");
        std::optional<bool>& was = audio ? known.first : known.second;
        // A user is heard and seen until told otherwise.
        const bool changed = was.has_value() ? *was != muted : muted;
        was = muted;
        if (audio)
            m_owners->SetSoundMuted(uid, muted);
        if (!changed)
            continue;
        if (audio)
            m_hooks->Post(QStringLiteral("callback onUserMuteAudio uid=%1 muted=%2").arg(uid).arg(muted),
                [uid, muted](rtc::IRtcEngineEventHandler* h) { h->onUserMuteAudio(uid, muted); });
        else
            m_hooks->Post(QStringLiteral("callback onUserMuteVideo uid=%1 muted=%2").arg(uid).arg(muted),
                [uid, muted](rtc::IRtcEngineEventHandler* h) { h->onUserMuteVideo(uid, muted); });
    }
}

void JanusRoom::RemovePublisher(const QString& feed)
{
    if (!m_feeds.contains(feed))
        return;
    const unsigned uid = m_feeds.take(feed);
    m_mutes.remove(uid);
    m_owners->SetSoundMuted(uid, false);
    m_videoPauses.remove(uid);
    m_unreported.remove(uid);
    // The server takes its streams out of the subscription by itself.
    m_measured.remotes.erase(std::remove_if(m_measured.remotes.begin(), m_measured.remotes.end(),
                                 [uid](const LinkReport::Remote& remote) { return remote.uid == uid; }),
        m_measured.remotes.end());
    Compose();
    m_subscribed.remove(feed);
    m_waiting.removeAll(feed);
    m_hooks->RemoteUserGone(uid);
    m_hooks->Post(QStringLiteral("callback onUserOffline uid=%1").arg(uid),
        [uid](rtc::IRtcEngineEventHandler* h) { h->onUserOffline(uid, 0); });
}

void JanusRoom::Subscribe()
{
    // A subscriber made anew after a failure, or a refused request asked
    // again, waits for its pause.
    if (m_waiting.isEmpty() || m_subscriberBusy || !m_joined || m_subscriberLife.rebuild->isActive())
        return;
    // A subscription left with no stream (everybody it received has gone)
    // takes none up again: its transport went with the last stream, and
    // webrtcbin does not bring it back when the server hands that m-line
    // to the next one (a student who comes back to a teacher alone is
    // never seen). Its renegotiation long over, it goes now for a fresh
    // one; nobody else is received, so nobody is interrupted.
    if (m_subscriber && m_knownMids.isEmpty()) {
        Send({ { "janus", "detach" }, { "session_id", m_session }, { "handle_id", m_subscriberHandle } });
        DropSubscriber();
    }
    m_subscriberBusy = true;
    const QList<QString> feeds = m_waiting;
    m_requested = feeds;
    m_waiting.clear();
    QJsonArray streams;
    for (const QString& feed : feeds) {
        streams.append(QJsonObject { { "feed", feed } });
        m_subscribed.insert(feed);
    }
    if (m_subscriberHandle) {
        SendToHandle(m_subscriberHandle, { { "request", "update" }, { "subscribe", streams } });
        return;
    }
    Attach([this, streams, serial = m_subscriberLife.serial](qint64 handle) {
        // A subscriber dropped while its handle was on the way.
        if (serial != m_subscriberLife.serial) {
            Send({ { "janus", "detach" }, { "session_id", m_session }, { "handle_id", handle } });
            return;
        }
        m_subscriberHandle = handle;
        SendToHandle(handle,
            { { "request", "join" }, { "ptype", "subscriber" }, { "room", m_params.room }, { "streams", streams },
                { "private_id", m_privateId.toLongLong() }, { "token", m_params.key } });
    });
}

void JanusRoom::OnSubscriberEvent(const QJsonObject& data, const QJsonObject& jsep)
{
    const QString what = data.value("videoroom").toString();
    if (data.contains("error_code"))
        return OnSubscriptionRefused(data.value("error_code").toInt(), data.value("error").toString());
    if (data.contains("streams"))
        ReadStreams(data.value("streams").toArray());
    if (jsep.value("type") == QLatin1String("offer")) {
        if (!m_subscriber) {
            m_subscriber = std::make_unique<PeerConnection>(
                PeerConnection::Role::Subscriber, m_relay, PeerEvents(Side::Subscriber));
            m_subscriber->UseRelays(m_turnServers);
            if (!m_subscriber->StartSubscriber(m_hooks, m_owners, m_params.uid))
                return ConnectionFailed(Side::Subscriber, QStringLiteral("the receiver cannot be built"));
        }
        m_ssrcs = Ssrcs(jsep.value("sdp").toString());
        QMap<quint32, int> mlines;
        for (auto described = m_ssrcs.cbegin(); described != m_ssrcs.cend(); ++described)
            mlines.insert(described.key(), described.value().first);
        m_owners->SetMlines(mlines);
        m_subscriber->SetRemoteDescription(QStringLiteral("offer"), jsep.value("sdp").toString());
        return;
    }
    if (what == QLatin1String("updated") || data.value("started") == QLatin1String("ok")) {
        // The server asks the new feeds for a key frame only when told so.
        if (!m_newMids.isEmpty()) {
            QJsonArray streams;
            for (const QString& mid : qAsConst(m_newMids))
                streams.append(QJsonObject { { "mid", mid }, { "send", !IsPausedMid(mid) } });
            m_newMids.clear();
            SendToHandle(m_subscriberHandle, { { "request", "configure" }, { "streams", streams } });
        }
        m_requested.clear();
        m_subscriberBusy = false;
        m_vagueRefusals = 0;
        Subscribe();
    }
}

void JanusRoom::OnSubscriptionRefused(int code, const QString& text)
{
    qWarning().noquote() << "RTC media server refused a subscription:" << code << text.left(200);
    // The server refuses a request whole for one of its feeds, which it
    // names: typically one that left between its announcement and the
    // request. That one is asked for again when the room announces it
    // anew; every other feed of the request still in the room is asked
    // for again at once. A refusal that names none is asked again after a
    // pause that grows while it lasts, not at the pace of the answers.
    const QString named = RefusedFeed(text, m_requested);
    QList<QString> again;
    for (const QString& feed : qAsConst(m_requested)) {
        m_subscribed.remove(feed);
        if (feed != named && m_feeds.contains(feed) && !m_waiting.contains(feed))
            again << feed;
    }
    m_waiting = again + m_waiting;
    m_requested.clear();
    if (!m_subscriber) {
        // The handle never joined: a new one joins next time.
        Send({ { "janus", "detach" }, { "session_id", m_session }, { "handle_id", m_subscriberHandle } });
        DropSubscriber();
    }
    m_subscriberBusy = false;
    if (named.isEmpty() && !m_waiting.isEmpty()) {
        const int pause = kRefusedFirstMs << qMin(m_vagueRefusals++, kRefusedDoublings);
        qInfo() << "RTC engine: the feeds are asked for again in" << pause << "ms";
        m_subscriberLife.rebuild->start(pause);
        return;
    }
    Subscribe();
}

void JanusRoom::ReadStreams(const QJsonArray& streams)
{
    // The server keeps the m-lines of a feed gone, inactive, and hands
    // them to the next feed it adds: a stream is new when its feed is.
    QMap<int, unsigned> owners;
    QMap<QString, QString> mids;
    m_videoMids.clear();
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        const QString mid = stream.value("mid").toString();
        if (!stream.value("active").toBool(true) || mid.isEmpty())
            continue;
        const QString feed = FeedId(stream.value("feed_id"));
        const unsigned uid = m_feeds.value(feed);
        if (uid)
            owners.insert(stream.value("mindex").toInt(-1), uid);
        if (uid && stream.value("type") == QLatin1String("video"))
            m_videoMids.insert(uid, mid);
        mids.insert(mid, feed);
        if (m_knownMids.value(mid) != feed)
            m_newMids << mid;
    }
    m_knownMids = mids;
    m_owners->Set(owners);
    if (m_subscriber)
        m_subscriber->DropStaleStreams();
    // A feed the server dropped from the subscription while its publisher
    // stays is asked for again.
    QSet<unsigned> received;
    for (unsigned uid : owners)
        received.insert(uid);
    for (auto feed = m_feeds.begin(); feed != m_feeds.end(); ++feed) {
        if (m_subscribed.contains(feed.key()) && !m_requested.contains(feed.key())
            && !received.contains(feed.value())) {
            m_subscribed.remove(feed.key());
            m_waiting << feed.key();
        }
    }
}

void JanusRoom::DropSubscriber()
{
    ++m_subscriberLife.serial;
    m_subscriber.reset();
    m_upHandles.remove(m_subscriberHandle);
    m_ssrcs.clear();
    m_receivedBefore.clear();
    m_receivedAt.invalidate();
    m_measured.remotes.clear();
    m_rxMeasured = 0;
    m_subscriberHandle = 0;
    m_knownMids.clear();
    m_newMids.clear();
    m_videoMids.clear();
    m_videoPauses.clear();
    m_unreported.clear();
    m_owners->Set({});
    m_owners->SetMlines({});
    for (const QString& feed : qAsConst(m_subscribed)) {
        if (!m_waiting.contains(feed))
            m_waiting << feed;
    }
    m_subscribed.clear();
}

} // namespace rtcnet
