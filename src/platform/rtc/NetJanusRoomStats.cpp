// The room's link figures: the connections' statistics read every period,
// the qualities of both directions and of each user received, the sending
// rate they steer, and the pictures held back for a downlink too narrow.
#include "NetJanusRoom.h"
#include "NetJanusRoomInner.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>

namespace rtcnet {

namespace {

constexpr int kSlowLinkMs = 10000;
// Packets over a stats period enough for their loss to steer the rate.
constexpr qint64 kSteeringPackets = 50;
constexpr int kProbeCheckMs = 1200;

// The quality (1 excellent ... 5 very bad) of a link that carries packets:
// the worst of what its loss, round trip and jitter say (negative: not
// known). The limits stand in the README.
int LinkQuality(double lossShare, double rttMs, double jitterMs)
{
    int quality = 1;
    const auto grade = [&quality](double value, std::initializer_list<double> limits) {
        int level = 1;
        for (double limit : limits)
            level += value >= limit ? 1 : 0;
        quality = qMax(quality, level);
    };
    grade(lossShare, { 0.01, 0.03, 0.08, 0.15 });
    grade(rttMs, { 150, 300, 500, 800 });
    grade(jitterMs, { 30, 60, 120, 250 });
    return quality;
}
constexpr int kDown = 6;
// Measurements (kStatsMs apart) in a row without a new receiver report.
constexpr int kUnheardVeryBad = 2;
constexpr int kUnheardDown = 5;
// Measurements in a row without the server's report on a user's sound
// after which the loss as it arrives counts instead.
constexpr int kUnreportedMeasurements = 2;
constexpr int kSettlingMeasurements = 2;
// A jitter of seconds is no link's: the stream is then lost, not late.
constexpr double kWildJitterMs = 10000;
constexpr double kVeryBadJitterMs = 250; // the worst the table grades

// The share of packets lost among those that were due.
double LossShare(qint64 lost, qint64 due)
{
    return due > 0 ? qBound(0.0, double(lost) / double(due), 1.0) : 0.0;
}

// The share of a stream lost between the server and us since the previous
// measurement (intervalMs ago; packets arrived meanwhile), from the rate
// the server's sender reports say it sent at; negative when they do not
// tell (no new report, or too few packets for a share). The reports come
// at other moments than the measurements, so rates are compared, which
// holds for a stream of steady rate such as the sound.
double DownlinkLoss(const StreamCounts& previous, const StreamCounts& now, qint64 packets, qint64 intervalMs)
{
    constexpr qint64 kFewest = 20;
    constexpr double kShortestMs = 500;
    const double reportMs = now.serverSentAtMs - previous.serverSentAtMs;
    const qint64 sent = now.serverSent - previous.serverSent;
    if (previous.serverSent < 0 || now.serverSent < 0 || reportMs < kShortestMs || sent < kFewest)
        return -1;
    const double sentRate = sent / reportMs;
    const double receivedRate = double(packets) / double(intervalMs);
    return qBound(0.0, 1.0 - receivedRate / sentRate, 1.0);
}

} // namespace

LinkReport JanusRoom::Report() const
{
    QMutexLocker lock(&m_reportLock);
    return m_report;
}

void JanusRoom::OnSent(const LinkCounts& counts)
{
    const qint64 sent = counts.sentPackets - m_sentBefore.sentPackets;
    const qint64 lost = counts.reportedLost - m_sentBefore.reportedLost;
    const qint64 sentBps = (counts.sentBytes - m_sentBefore.sentBytes) * 8 * 1000 / kStatsMs;
    // A camera that is off and a muted microphone send nothing: silence
    // on purpose says nothing of the link.
    const bool carried = counts.handedOn > m_sentBefore.handedOn;
    if (carried)
        m_unheard = counts.reported && counts.reportedSeq == m_sentBefore.reportedSeq ? m_unheard + 1 : 0;
    // The first report covers the connection's start (its first pictures
    // leave in a burst) and is no reading of the link yet. A process kept
    // from running takes the reports in late, which only lengthens the
    // round trip: the shorter of the latest two is the link's.
    const bool settling = !m_sentBefore.reported;
    // Without a new report since the last period the server has said
    // nothing of it: no loss is no reading.
    const bool fresh = counts.reported && counts.reportedSeq != m_sentBefore.reportedSeq;
    const double rttMs = !settling && m_sentBefore.rttMs >= 0 ? qMin(counts.rttMs, m_sentBefore.rttMs) : counts.rttMs;
    m_sentBefore = counts;
    m_measured.txBytes = counts.sentBytes;
    // The server reports what it received about once a second: silent for
    // seconds, its reports are lost on the way, or ours to it.
    if (!carried && !m_unheard && sent <= 0)
        m_txMeasured = 0;
    else if ((m_sending && carried && sent <= 0) || m_unheard >= kUnheardDown)
        m_txMeasured = kDown; // nothing leaves, or nothing gets there
    else if (m_unheard >= kUnheardVeryBad)
        m_txMeasured = kDown - 1;
    else if (counts.reported && !settling)
        m_txMeasured = LinkQuality(qMax(counts.fractionLost, LossShare(lost, sent)), rttMs, counts.sentJitterMs);
    if (fresh && sent > 0 && !settling) {
        // The share of all we sent over the period: a stream's own fraction
        // in the latest report counts a few dozen packets, too few to steer
        // by.
        const double loss = sent >= kSteeringPackets ? LossShare(lost, sent) : counts.fractionLost;
        if (m_sendRate.OnReport(loss, sentBps, rttMs))
            qInfo() << "RTC engine: the video is sent at" << m_sendRate.Bitrate() / 1000 << "kbit/s, loss"
                    << int(loss * 100) << "%, sent" << sentBps / 1000 << "kbit/s, round trip" << int(rttMs) << "ms";
        const SendRate::Shape shape = m_sendRate.PictureShape();
        m_publisher->SetSendRate(m_sendRate.Bitrate(), shape.width, shape.height, shape.fps, int(loss * 100 + 0.5));
    }
    Compose();
}

void JanusRoom::MeasureReceived()
{
    if (PeerConnection* subscriber = m_subscriber.get())
        subscriber->MeasureLink([this, subscriber](const LinkCounts& counts) {
            if (subscriber == m_subscriber.get())
                OnReceived(counts);
        });
}

void JanusRoom::OnReceived(const LinkCounts& counts)
{
    struct Tally {
        qint64 packets = 0;
        qint64 lost = 0;
        double jitterMs = 0;
        void Add(qint64 p, qint64 l, double j)
        {
            packets += p;
            lost += l;
            jitterMs = qMax(jitterMs, j);
        }
        // The quality of what arrived, as rtt adds to it.
        int Quality(double rttMs) const
        {
            return packets > 0 ? LinkQuality(LossShare(lost, packets + lost), rttMs, jitterMs) : kDown;
        }
    };
    Tally owned;
    QMap<unsigned, Tally> users;
    QMap<unsigned, Tally> sounds;
    QMap<unsigned, Tally> videos;
    QMap<unsigned, double> soundsDown; // the share lost on the way from the server
    const qint64 intervalMs = m_receivedAt.isValid() ? m_receivedAt.restart() : (m_receivedAt.start(), 0);
    QMap<quint32, QPair<StreamCounts, int>> before;
    qint64 bytes = 0;
    const QList<unsigned> uids = m_feeds.values();
    const QSet<unsigned> present(uids.begin(), uids.end());
    for (const StreamCounts& stream : counts.received) {
        const auto [previous, age] = m_receivedBefore.value(stream.ssrc);
        // The receiver's jitter estimate is kept in 32-bit clock units: a
        // delay step past their wrap throws it to a figure no link has,
        // from which it falls back over seconds. Such a reading, and its
        // steep fall, settle again as a new stream's do; a single high
        // reading is no link's either, which keeps its jitter.
        const bool wild = stream.jitterMs >= kWildJitterMs
            || (previous.jitterMs >= kVeryBadJitterMs && stream.jitterMs < previous.jitterMs / 2);
        before.insert(stream.ssrc, { stream, wild ? 0 : age + 1 });
        bytes += stream.bytes;
        const qint64 packets = qMax<qint64>(0, stream.packets - previous.packets);
        const qint64 lost = qMax<qint64>(0, stream.lost - previous.lost);
        // The first pictures leave in a burst once the connection is up,
        // and the jitter estimate takes seconds to forget it.
        const double jitterMs = !wild && age >= kSettlingMeasurements ? qMin(stream.jitterMs, previous.jitterMs) : 0;
        // Streams of nobody in the room (a retransmission's, or of a user
        // gone, which stay silent) say nothing of the link.
        if (!m_ssrcs.contains(stream.ssrc))
            continue;
        const QPair<int, bool> described = m_ssrcs.value(stream.ssrc);
        const unsigned uid = m_owners->Owner(described.first);
        if (!uid || !present.contains(uid))
            continue;
        // Nor does one kept silent on purpose: a muted microphone, a camera
        // off, pictures paused as nobody here wants them.
        if (packets == 0 && lost == 0 && !Expected(uid, described.second))
            continue;
        owned.Add(packets, lost, jitterMs);
        users[uid].Add(packets, lost, jitterMs);
        (described.second ? sounds : videos)[uid].Add(packets, lost, jitterMs);
        if (described.second && stream.serverSent >= 0)
            soundsDown.insert(uid, intervalMs > 0 ? DownlinkLoss(previous, stream, packets, intervalMs) : -1);
    }
    const auto share = [](const Tally& tally) {
        return tally.packets + tally.lost > 0 ? LossShare(tally.lost, tally.packets + tally.lost) : -1.0;
    };
    for (unsigned uid : present) {
        if (!m_wantedPeers.contains(uid) || !m_videoMids.contains(uid) || m_mutes.value(uid).second.value_or(false))
            continue;
        // The server's reports on the sound tell apart loss on the sender's
        // link before the server, which holding the pictures back here
        // cannot mend, and loss on ours; a measurement without a new report
        // tells nothing. Without sound (muted, or before the first report)
        // the pictures' and the sound's own loss count, and so they do
        // when the reports stay away: on a downlink too full for the
        // pictures the server's reports are lost with the rest, for many
        // seconds in a row, and the pictures would go on filling it. A
        // probe, which costs the sound while it lasts, is judged at once.
        const bool reported = soundsDown.value(uid, -1) >= 0;
        const int unreported = reported ? 0 : m_unreported.value(uid) + 1;
        m_unreported[uid] = unreported;
        const bool blind = unreported >= kUnreportedMeasurements || (!reported && m_videoPauses.value(uid).Probing());
        if (soundsDown.contains(uid) && Expected(uid, true) && !blind) {
            if (reported)
                WatchVideoLoss(uid, -1, soundsDown.value(uid));
        } else {
            WatchVideoLoss(uid, share(videos.value(uid)), share(sounds.value(uid)));
        }
    }
    m_receivedBefore = before;
    m_measured.rxBytes = bytes;
    const double rttMs = m_sentBefore.reported ? m_sentBefore.rttMs : -1;
    m_rxMeasured = users.isEmpty() ? 0 : owned.Quality(rttMs);
    m_measured.remotes.clear();
    for (auto user = users.begin(); user != users.end(); ++user) {
        LinkReport::Remote remote;
        remote.uid = user.key();
        // What arrives of a user went the user's way up and ours down; the
        // round trip is ours and left out.
        remote.quality = user->Quality(-1);
        // Pictures held back for the link say it is poor, whatever the
        // sound alone makes of it.
        if (m_videoPauses.value(user.key()).Paused())
            remote.quality = qMax(remote.quality, 3);
        if (sounds.contains(user.key())) {
            const Tally& sound = sounds[user.key()];
            remote.audio = true;
            remote.audioQuality = sound.Quality(rttMs);
            remote.delayMs = int(qMax(0.0, rttMs) / 2 + sound.jitterMs);
            remote.lostPercent = int(LossShare(sound.lost, sound.packets + sound.lost) * 100);
        }
        m_measured.remotes << remote;
    }
    Compose();
}

void JanusRoom::WatchVideoLoss(unsigned uid, double videoLoss, double soundLoss)
{
    VideoPause& pause = m_videoPauses[uid];
    if (!pause.OnMeasurement(videoLoss, soundLoss))
        return;
    if (pause.Paused())
        qInfo() << "RTC engine: the pictures of" << uid << "are held back, the downlink lost"
                << int(qMax(0.0, videoLoss) * 100) << "% of them and" << int(qMax(0.0, soundLoss) * 100)
                << "% of the sound; asked for again in" << pause.BackOff() * kStatsMs / 1000 << "s";
    else
        qInfo() << "RTC engine: the pictures of" << uid << "are asked for again";
    ConfigureVideo(uid);
    // A probe the link cannot carry costs the sound while it lasts: it is
    // judged early.
    if (!pause.Paused())
        QTimer::singleShot(kProbeCheckMs, this, &JanusRoom::MeasureReceived);
}

void JanusRoom::Compose()
{
    // A direction that carries nothing goes the same way to the same
    // server as the other one, and is taken to be as good.
    int tx = m_txMeasured ? m_txMeasured : m_rxMeasured;
    int rx = m_rxMeasured ? m_rxMeasured : m_txMeasured;
    // The server finds the link slow (lost packets, asked for again).
    const qint64 now = Now();
    if (tx && now - m_slowTxAt < kSlowLinkMs)
        tx = qMax(tx, 3);
    if (rx && now - m_slowRxAt < kSlowLinkMs)
        rx = qMax(rx, 3);
    for (const VideoPause& pause : m_videoPauses) {
        if (pause.Paused())
            rx = qMax(rx, 3);
    }
    // Without the server nothing is carried: down, not unknown, so that
    // the link-quality alarm tells of it.
    if (m_interrupted || m_lost || m_refused)
        tx = rx = kDown;
    LinkReport report = m_measured;
    report.tx = tx;
    report.rx = rx;
    report.users = unsigned(m_feeds.size()) + 1;
    QMutexLocker lock(&m_reportLock);
    m_report = report;
}

} // namespace rtcnet
