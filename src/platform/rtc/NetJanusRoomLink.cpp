// The room's hold on its media server: when the lesson's media counts as
// up, a connection made anew alone when it fails, joining again after a
// broken or silent control channel, waiting for a server that went away,
// and a join the server refuses.
#include "NetJanusRoom.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <cmath>
#include <utility>

namespace rtcnet {

namespace {

// Joins again after a pause that doubles up to the most, each drawn at
// random around it so that the clients of a restarted server do not come
// back in step; it starts at the first again after a lesson whose media
// was up a while.
constexpr int kRetryFirstMs = 1000;
constexpr int kRetryMostMs = 30000;
constexpr double kRetryJitter = 0.25;
constexpr int kStableMs = 10000;
// Refusals of a first join that no retry with the same key mends: no such
// room, no such feed, not allowed.
const QSet<int> kRefusals { 426, 428, 433 };
// The refusals a fresh key mends: a server restarted without its rooms
// and keys makes them again at the next key request.
const QSet<int> kStaleKey { 426, 433 };
// A server answers a keepalive at once; one silent for this long is taken
// for gone (its process stopped or stuck, its machine frozen), though its
// system still holds the connection. Answers that wait unread while this
// thread was held up are read before the verdict.
constexpr int kSilentMs = 5000;
constexpr int kRecheckMs = 250;
constexpr int kProbeMessageBytes = 64 * 1024;

} // namespace

void JanusRoom::CheckMediaUp()
{
    if (!m_joined || m_mediaUp)
        return;
    // Nothing received and nothing sent through is no working lesson, a
    // join of the signalling alone (refused relays, say) included.
    // Without a publisher nothing is to be sent, unless its connection
    // failed and is being made anew.
    const bool rebuilding = m_publisherLife.failures > 0 && !m_publisherLife.upFor.isValid();
    const bool sending = m_upHandles.contains(m_publisherHandle) || (!m_publisher && !rebuilding);
    const bool receiving = m_feeds.isEmpty() || (m_subscriberHandle && m_upHandles.contains(m_subscriberHandle));
    if (!sending || !receiving)
        return;
    m_mediaUp = true;
    m_upFor.start();
    m_freshKeyTried = false;
    // A connection made anew before anybody was told is no rejoin.
    const bool told = m_interrupted || m_lost;
    m_interrupted = m_lost = false;
    m_lostTimer->stop();
    Compose();
    const unsigned uid = m_params.uid;
    const QByteArray room = m_params.room.toUtf8();
    if (!std::exchange(m_everUp, true))
        m_hooks->Post(QStringLiteral("callback onJoinChannelSuccess uid=%1").arg(uid),
            [uid, room](rtc::IRtcEngineEventHandler* h) { h->onJoinChannelSuccess(room.constData(), uid, 0); });
    else if (told)
        m_hooks->Post(QStringLiteral("callback onRejoinChannelSuccess uid=%1").arg(uid),
            [uid, room](rtc::IRtcEngineEventHandler* h) { h->onRejoinChannelSuccess(room.constData(), uid, 0); });
    if (told)
        m_hooks->MediaBack();
}

void JanusRoom::ConnectionFailed(Side side, const QString& why)
{
    if (m_stopped || !m_joined)
        return;
    // A join none of whose connections came up has no working part to
    // spare: it is made again whole, with the pauses of a broken link.
    if (!m_anyUp)
        return Interrupt(why);
    const bool publisher = side == Side::Publisher;
    ConnectionLife& life = LifeOf(side);
    const int pause = RebuildPauseMs(life);
    qWarning().noquote() << "RTC engine: the" << (publisher ? "sending" : "receiving") << "connection failed:" << why
                         << "- made anew in" << pause << "ms";
    if (publisher) {
        DropPublisher();
        // A pause long enough shows the local user their camera meanwhile.
        if (pause > 0)
            KeepOwnPicture();
    } else {
        if (m_subscriberHandle)
            Send({ { "janus", "detach" }, { "session_id", m_session }, { "handle_id", m_subscriberHandle } });
        DropSubscriber();
        m_subscriberBusy = false;
        m_requested.clear();
    }
    // The lesson is without this connection's media until it is back: a
    // connection that fails again is told as a broken link, one that stays
    // away as a lost one.
    m_mediaUp = false;
    if (!m_lost && !m_lostTimer->isActive())
        m_lostTimer->start(kLostAfterMs);
    if (life.failures > 1)
        TellInterrupted();
    Compose();
    life.rebuild->start(pause);
}

int JanusRoom::RebuildPauseMs(ConnectionLife& life)
{
    if (life.upFor.isValid() && life.upFor.elapsed() >= kStableMs)
        life.failures = 0;
    life.upFor.invalidate();
    if (life.failures++ == 0)
        return 0;
    const int window = qMin(kRetryFirstMs << qMin(life.failures - 2, 5), kRetryMostMs);
    const double spread = 1 + kRetryJitter * (2 * QRandomGenerator::global()->generateDouble() - 1);
    return qMax(1, int(window * spread));
}

void JanusRoom::TellInterrupted(qint64 downForMs)
{
    // Told once: a join whose media does not come up ends no interruption.
    if (m_interrupted)
        return;
    m_interrupted = true;
    if (!m_lost && !m_lostTimer->isActive())
        m_lostTimer->start(int(qBound<qint64>(0, kLostAfterMs - downForMs, kLostAfterMs)));
    Compose();
    if (m_everUp)
        m_hooks->Post(QStringLiteral("callback onConnectionInterrupted"),
            [](rtc::IRtcEngineEventHandler* h) { h->onConnectionInterrupted(); });
}

void JanusRoom::KeepAlive()
{
    if (!m_session)
        return;
    if (m_heard.elapsed() >= kSilentMs) {
        QTimer::singleShot(kRecheckMs, this, [this, generation = m_generation] {
            if (generation != m_generation || m_heard.elapsed() < kSilentMs)
                return;
            const qint64 silentMs = m_heard.elapsed();
            // Like a server out of reach: it answers a probe before the
            // next join.
            m_reached = false;
            Interrupt(QStringLiteral("the media server has not answered for %1 ms").arg(silentMs), silentMs);
        });
    }
    Send({ { "janus", "keepalive" }, { "session_id", m_session } });
}

void JanusRoom::Interrupt(const QString& why, qint64 downForMs)
{
    if (m_stopped || m_refused)
        return;
    qWarning().noquote() << "RTC engine: media server link interrupted:" << why;
    if (m_mediaUp && m_upFor.elapsed() >= kStableMs)
        m_retryPauseMs = kRetryFirstMs;
    TellInterrupted(downForMs);
    DropSession();
    const int pause = NextPause();
    qInfo().noquote() << "RTC engine: joining the media server again in" << pause << "ms";
    m_retry->start(pause);
    // Once per outage: a server that listens but fails the join (its
    // certificate refused, say) is not asked again at the probe's pace.
    if (!m_reached && !m_probeAnswered && pause > ProbeEveryMs())
        m_probeTimer->start(ProbeEveryMs());
}

int JanusRoom::NextPause()
{
    const double spread = 1 + kRetryJitter * (2 * QRandomGenerator::global()->generateDouble() - 1);
    m_windowMs = m_retryPauseMs;
    m_retryPauseMs = qMin(m_retryPauseMs * 2, kRetryMostMs);
    return qMax(1, int(m_windowMs * spread));
}

int JanusRoom::ProbeEveryMs() const
{
    // While a server that could not be reached is waited for, a probe tells
    // when it answers again, so that the lesson need not wait out a long
    // pause. It asks the server itself (a ping over a WebSocket of its own):
    // the system of a server whose process is stopped still takes
    // connections on its port. The checks grow further apart with the
    // pause, an eighth of it.
    constexpr int kProbeMs = 1000;
    constexpr int kProbeMostMs = 2000;
    return qBound(kProbeMs, m_windowMs / 8, kProbeMostMs);
}

int JanusRoom::JoinSpreadMs() const
{
    // A class of thirty must not come back in one second: the join follows
    // within a quarter of the pause (of the pause before its random draw).
    constexpr int kSpreadLeastMs = 1000;
    constexpr int kSpreadMostMs = 8000;
    return qBound(kSpreadLeastMs, m_windowMs / 4, kSpreadMostMs);
}

int JanusRoom::JoinWaitMs() const
{
    // Where in the spread is not drawn at random, which now and then puts
    // eight joins in one second: each client joins at its own place in a
    // cycle of the spread's length on the wall clock, its place taken from
    // its uid along the golden ratio, which spreads any run of uids evenly.
    // A class whose clocks agree (as a school's machines' do) arrives
    // evenly, whenever each client learned that the server was back;
    // others, as at random. A server back within the first seconds is still
    // joined within about two.
    constexpr double kGoldenShare = 0.6180339887498949;
    const qint64 cycle = JoinSpreadMs();
    const auto place = qint64(std::fmod(double(m_params.uid) * kGoldenShare, 1.0) * double(cycle));
    const qint64 now = QDateTime::currentMSecsSinceEpoch() % cycle;
    return int((place - now + cycle) % cycle);
}

void JanusRoom::Probe()
{
    if (m_stopped || !m_retry->isActive())
        return;
    StopProbe();
    m_probe = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_probe->setMaxAllowedIncomingMessageSize(kProbeMessageBytes);
    connect(m_probe, &QWebSocket::connected, this,
        [this] { m_probe->sendTextMessage(QStringLiteral(R"({"janus":"ping","transaction":"probe"})")); });
    connect(m_probe, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (QJsonDocument::fromJson(text.toUtf8()).object().value("janus") != QLatin1String("pong"))
            return;
        StopProbe();
        if (!m_retry->isActive())
            return;
        m_probeAnswered = true;
        const int wait = JoinWaitMs();
        qInfo().noquote() << "RTC engine: the media server answers again; joining in" << wait << "ms";
        if (wait < m_retry->remainingTime())
            m_retry->start(wait);
    });
    QNetworkRequest request(m_params.server);
    request.setRawHeader("Sec-WebSocket-Protocol", "janus-protocol");
    m_probe->open(request);
    // A probe not answered by the next one's time (refused, or taken by a
    // server that answers nothing) gives way to it.
    if (m_retry->remainingTime() > ProbeEveryMs())
        m_probeTimer->start(ProbeEveryMs());
}

void JanusRoom::StopProbe()
{
    m_probeTimer->stop();
    if (!m_probe)
        return;
    m_probe->disconnect(this);
    m_probe->abort();
    m_probe->deleteLater();
    m_probe = nullptr;
}

void JanusRoom::Refused(int code, const QString& text)
{
    qWarning().noquote() << "RTC media server refused the join:" << code << text;
    // The engine asks for a fresh key at each such refusal; refusals come
    // at the pace of the joins, which back off.
    if (kStaleKey.contains(code)) {
        m_keyAsked = true;
        m_hooks->Post(QStringLiteral("callback onRequestChannelKey"),
            [](rtc::IRtcEngineEventHandler* h) { h->onRequestChannelKey(); });
    }
    // E.g. our previous self still holding the id, or, on a rejoin, a
    // restarted server whose room and keys are not made again yet: try
    // again after a pause, or as soon as a fresh key comes.
    if (!kRefusals.contains(code) || m_everJoined)
        return Interrupt(QStringLiteral("join failed: %1 %2").arg(code).arg(text));
    // Nothing is sent or received until a fresh key comes or the lesson is
    // entered again: the link is down, and the notice of it follows as for
    // a lost server.
    m_refused = true;
    Compose();
    const QByteArray message = text.toUtf8();
    m_hooks->Post(QStringLiteral("callback onError err=%1").arg(int(rtc::ERR_INVALID_CHANNEL_KEY)),
        [message](rtc::IRtcEngineEventHandler* h) { h->onError(rtc::ERR_INVALID_CHANNEL_KEY, message.constData()); });
    m_retry->stop();
    DropSession();
}

void JanusRoom::RenewKey(const QString& key)
{
    if (m_stopped || key.isEmpty() || key == m_params.key)
        return;
    m_params.key = key;
    if (!std::exchange(m_keyAsked, false) || m_joined)
        return;
    m_refused = false;
    Compose();
    // The first fresh key since the media was last up is tried at once; a
    // later one waits for a pause, so that a key road whose keys are
    // refused too is not asked at the pace of its answers.
    if (!std::exchange(m_freshKeyTried, true)) {
        qInfo() << "RTC engine: joining the media server with a fresh key";
        m_retry->start(0);
    } else if (!m_retry->isActive()) {
        m_retry->start(NextPause());
    }
}

} // namespace rtcnet
