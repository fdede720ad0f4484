// The room's hold on its media server: when the lesson's media counts as
// up, joining again after a broken link, waiting for a server that went
// away, and a join the server refuses.
#include "NetJanusRoom.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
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
// While a server that could not be reached is waited for, a bare TCP
// connection tells when it listens again, so that the lesson need not wait
// out a long pause. A class of thirty must not come back in one second:
// the checks grow further apart with the pause (an eighth of it), and the
// join follows at random within a quarter of it, of the pause before its
// random draw: thirty joins drawn within less, or within the quarter of a
// pause drawn short, would now and then all fall in five seconds. A server
// back within the first seconds is still joined within about two.
constexpr int kProbeMs = 1000;
constexpr int kProbeMostMs = 2000;
constexpr int kSpreadLeastMs = 1000;
constexpr int kSpreadMostMs = 8000;
// Refusals of a first join that no retry with the same key mends: no such
// room, no such feed, not allowed.
const QSet<int> kRefusals { 426, 428, 433 };
// The refusals a fresh key mends: a server restarted without its rooms
// and keys makes them again at the next key request.
const QSet<int> kStaleKey { 426, 433 };

} // namespace

void JanusRoom::CheckMediaUp()
{
    if (!m_joined || m_mediaUp)
        return;
    // Nothing received and nothing sent through is no working lesson, a
    // join of the signalling alone (refused relays, say) included.
    const bool sending = !m_publisher || m_upHandles.contains(m_publisherHandle);
    const bool receiving = m_feeds.isEmpty() || (m_subscriberHandle && m_upHandles.contains(m_subscriberHandle));
    if (!sending || !receiving)
        return;
    m_mediaUp = true;
    m_upFor.start();
    m_freshKeyTried = false;
    m_interrupted = m_lost = false;
    m_lostTimer->stop();
    Compose();
    const unsigned uid = m_params.uid;
    const QByteArray room = m_params.room.toUtf8();
    if (!std::exchange(m_everUp, true))
        m_hooks->Post(QStringLiteral("callback onJoinChannelSuccess uid=%1").arg(uid),
            [uid, room](rtc::IRtcEngineEventHandler* h) { h->onJoinChannelSuccess(room.constData(), uid, 0); });
    else
        m_hooks->Post(QStringLiteral("callback onRejoinChannelSuccess uid=%1").arg(uid),
            [uid, room](rtc::IRtcEngineEventHandler* h) { h->onRejoinChannelSuccess(room.constData(), uid, 0); });
}

void JanusRoom::Interrupt(const QString& why)
{
    if (m_stopped || m_refused)
        return;
    qWarning().noquote() << "RTC engine: media server link interrupted:" << why;
    if (m_mediaUp && m_upFor.elapsed() >= kStableMs)
        m_retryPauseMs = kRetryFirstMs;
    // Told once: a join whose media does not come up ends no interruption.
    if (!m_interrupted) {
        m_interrupted = true;
        if (!m_lost && !m_lostTimer->isActive())
            m_lostTimer->start();
        Compose();
        if (m_everUp)
            m_hooks->Post(QStringLiteral("callback onConnectionInterrupted"),
                [](rtc::IRtcEngineEventHandler* h) { h->onConnectionInterrupted(); });
    }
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
    return qBound(kProbeMs, m_windowMs / 8, kProbeMostMs);
}

int JanusRoom::JoinSpreadMs() const
{
    return qBound(kSpreadLeastMs, m_windowMs / 4, kSpreadMostMs);
}

void JanusRoom::Probe()
{
    if (m_stopped || !m_retry->isActive())
        return;
    if (!m_probe) {
        m_probe = new QTcpSocket(this);
        connect(m_probe, &QTcpSocket::connected, this, [this] {
            StopProbe();
            if (!m_retry->isActive())
                return;
            m_probeAnswered = true;
            const int spread = QRandomGenerator::global()->bounded(JoinSpreadMs());
            qInfo().noquote() << "RTC engine: the media server listens again; joining in" << spread << "ms";
            if (spread < m_retry->remainingTime())
                m_retry->start(spread);
        });
        connect(m_probe, &QTcpSocket::errorOccurred, this, [this] {
            m_probe->abort();
            if (m_retry->isActive() && m_retry->remainingTime() > ProbeEveryMs())
                m_probeTimer->start(ProbeEveryMs());
        });
    }
    m_probe->abort();
    const bool secure = m_params.server.scheme() == QLatin1String("wss");
    m_probe->connectToHost(m_params.server.host(), quint16(m_params.server.port(secure ? 443 : 80)));
}

void JanusRoom::StopProbe()
{
    m_probeTimer->stop();
    if (m_probe)
        m_probe->abort();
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
