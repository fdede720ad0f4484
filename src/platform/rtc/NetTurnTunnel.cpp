#include "NetTurnTunnel.h"

#include "app/ProcessWide.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <linux/tcp.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace rtcnet {

namespace {

// What waits in the tunnel to go either way, at most: some 100 ms of a
// 300 kbit/s uplink. What the kernel holds is bounded apart (SizeSendBuffer).
constexpr qint64 kBacklogBytes = 4096;
// Media that waited this long in the tunnel are late, and let go.
constexpr qint64 kLateMs = 100;
// RTP packets this small are the sound's (or a picture's last piece).
constexpr qint64 kSoundBytes = 300;
// The kernel's send buffer of the TLS connection holds what the link
// carries in its least round trip and this long, so that no more than that
// queues at a narrow link; within the limits below (which Linux doubles,
// and raises to its least).
constexpr quint64 kQueueUs = 50000;
constexpr qint64 kLeastSendBuffer = 2048;
constexpr qint64 kMostSendBuffer = 1 << 18;
constexpr int kSizingMs = 250;
// The link's rate is the highest acknowledged over this many sizings (2
// s): one while little was handed on reads low.
constexpr size_t kRateSamples = 8;
// Late media are told at their first drop, then at most this often.
constexpr qint64 kTellLateMs = 10000;

constexpr qint64 Padded(qint64 length)
{
    return (length + 3) & ~qint64(3);
}

quint16 Word(const char* at)
{
    return quint16((quint8(at[0]) << 8) | quint8(at[1]));
}

// TURN over TCP carries STUN messages (first two bits 00, a 20-byte header
// with the length of what follows) and ChannelData (01, a 4-byte header
// with the length), each padded to 4 bytes. The whole size of the frame
// that head (4 bytes) starts; -1 when it starts none.
qint64 FrameSize(const char* head)
{
    const qint64 length = Word(head + 2);
    switch (quint8(head[0]) >> 6) {
    case 0:
        return 20 + Padded(length);
    case 1:
        return 4 + Padded(length);
    default:
        return -1;
    }
}

// What a frame carries for a peer: a ChannelData's data, or the DATA
// attribute of a Send or Data indication; empty for TURN's own messages.
QByteArray PeerData(const QByteArray& frame)
{
    if ((quint8(frame[0]) >> 6) == 1)
        return frame.mid(4, Word(frame.constData() + 2));
    constexpr quint16 kSendIndication = 0x0016;
    constexpr quint16 kDataIndication = 0x0017;
    constexpr quint16 kDataAttribute = 0x0013;
    const quint16 type = Word(frame.constData());
    if (type != kSendIndication && type != kDataIndication)
        return {};
    const qint64 end = std::min<qint64>(frame.size(), 20 + Word(frame.constData() + 2));
    for (qint64 at = 20; at + 4 <= end;) {
        const quint16 attribute = Word(frame.constData() + at);
        const qint64 length = Word(frame.constData() + at + 2);
        if (at + 4 + length > end)
            break;
        if (attribute == kDataAttribute)
            return frame.mid(int(at + 4), int(length));
        at += 4 + Padded(length);
    }
    return {};
}

// What a frame carries, in the order frames waiting in the tunnel go. TURN's
// own messages and what the peers exchange besides their media
// (connectivity checks, DTLS, RTCP: the reports the sender's rate is judged
// by, the requests for packets again and for key frames) are never let go;
// the sound's packets go before the pictures'.
enum class Kind { Control, Sound, Picture };

// A frame of TURN over TCP, as it waits in the tunnel.
struct Frame {
    QByteArray bytes;
    Kind kind = Kind::Control;
    // An RTP packet's stream and timestamp: the pieces of one picture share
    // them.
    quint32 ssrc = 0;
    quint32 stamp = 0;
    qint64 cameMs = 0;
};

quint32 Word32(const char* at)
{
    return (quint32(Word(at)) << 16) | Word(at + 2);
}

Frame Classify(QByteArray bytes, qint64 cameMs)
{
    Frame frame;
    frame.cameMs = cameMs;
    const QByteArray data = PeerData(bytes);
    frame.bytes = std::move(bytes);
    if (data.size() < 12 || (quint8(data[0]) & 0xc0) != 0x80) // not RTP version 2
        return frame;
    const quint8 type = quint8(data[1]);
    if (type >= 192 && type <= 223) // RTCP
        return frame;
    frame.kind = frame.bytes.size() <= kSoundBytes ? Kind::Sound : Kind::Picture;
    frame.stamp = Word32(data.constData() + 4);
    frame.ssrc = Word32(data.constData() + 8);
    return frame;
}

// Bytes handed to a socket that the kernel has not taken yet, encrypted or
// not.
qint64 Backlog(const QTcpSocket* socket)
{
    const auto* tls = qobject_cast<const QSslSocket*>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

// One connection to the tunnel, carried to the relay over TLS. Frames go
// whole either way, each as soon as the other side's kernel takes it; those
// it has no room for yet wait in the tunnel, within kBacklogBytes: TURN's
// own messages and the peers' first, then the sound, then the pictures.
// Media that waited kLateMs, or find no room (older media are let go to
// make it), are let go. Messages are never let go: one that finds no room
// even so (the other side took nothing for long) is left unread, and so is
// what follows it, until there is.
class Carried : public QObject
{
public:
    Carried(QTcpSocket* plain, const QString& host, quint16 port, QObject* parent);
    ~Carried() override;

private:
    struct Way {
        QTcpSocket* from;
        QTcpSocket* to;
        std::array<std::deque<Frame>, 3> waiting {}; // by Kind
        qint64 waitingBytes = 0;
        qint64 largest = 0; // waiting, with what the other side's socket holds
        qint64 late = 0; // media let go
        // By stream, the timestamp of the latest picture a piece of which
        // was let go: its other pieces would make nothing.
        QHash<quint32, quint32> brokenPictures {};
        bool pumping = false; // a write's signal comes back while it runs
    };
    void Pump(Way& way);
    // Queues the whole frames that came while there is room for them; false
    // when none.
    bool Take(Way& way);
    // Whether size bytes of kind fit, once older pictures are let go.
    bool MakeRoom(Way& way, Kind kind, qint64 size);
    // Hands waiting frames on while the other side's kernel takes them.
    void Give(Way& way);
    void LetGo(Way& way, const Frame& frame);
    static bool PieceLost(const Way& way, const Frame& frame);
    void Broken(const Way& way);
    void SizeSendBuffer();

    QTcpSocket* m_plain;
    QSslSocket* m_tls;
    QString m_host;
    Way m_up;
    Way m_down;
    QElapsedTimer m_since;
    QElapsedTimer m_toldLate;
    bool m_broken = false;
    QTimer m_sizing;
    QElapsedTimer m_sized;
    quint64 m_acked = 0; // at the last sizing
    std::array<quint64, kRateSamples> m_rates {}; // bytes a second
    size_t m_nextRate = 0;
    qint64 m_sendBuffer = 0;
    qint64 m_largestSendBuffer = 0;
};

Carried::Carried(QTcpSocket* plain, const QString& host, quint16 port, QObject* parent)
    : QObject(parent)
    , m_plain(plain)
    , m_tls(new QSslSocket(this))
    , m_host(host)
    , m_up { plain, m_tls }
    , m_down { m_tls, plain }
{
    m_since.start();
    plain->setParent(this);
    // Each write is a packet of the lesson's media, due now: none waits
    // for the one before it to be acknowledged (Nagle's rule).
    plain->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_tls->setPeerVerifyName(host);
    connect(m_tls, &QAbstractSocket::connected, this, [this] {
        m_tls->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        SizeSendBuffer();
        m_sizing.start(kSizingMs);
    });
    connect(&m_sizing, &QTimer::timeout, this, &Carried::SizeSendBuffer);
    const auto up = [this] { Pump(m_up); };
    const auto down = [this] { Pump(m_down); };
    connect(plain, &QIODevice::readyRead, this, up);
    connect(m_tls, &QSslSocket::encrypted, this, up);
    connect(m_tls, &QSslSocket::encryptedBytesWritten, this, up);
    connect(m_tls, &QIODevice::readyRead, this, down);
    connect(plain, &QIODevice::bytesWritten, this, down);
    connect(m_tls, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
        [host](const QList<QSslError>& errors) {
            // Not ignored: the handshake fails and the connection closes.
            qWarning().noquote() << "RTC engine: the relay" << host
                                 << "is not trusted:" << errors.value(0).errorString();
        });
    connect(m_tls, &QAbstractSocket::disconnected, plain, &QAbstractSocket::disconnectFromHost);
    connect(m_tls, &QAbstractSocket::errorOccurred, plain, [plain] { plain->disconnectFromHost(); });
    connect(plain, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    m_tls->connectToHostEncrypted(host, port);
}

Carried::~Carried()
{
    // Nothing of theirs comes back here while they close.
    m_plain->disconnect();
    m_tls->disconnect();
    m_tls->abort();
    qInfo().noquote() << QStringLiteral("RTC engine: a tunnel to the relay %1 closed after %2 s; largest backlog up "
                                        "%3 bytes, down %4 bytes, bound %5; late media let go: %6 packets up, %7 "
                                        "down; send buffer at most %8 bytes")
                             .arg(m_host)
                             .arg(m_since.elapsed() / 1000)
                             .arg(m_up.largest)
                             .arg(m_down.largest)
                             .arg(kBacklogBytes)
                             .arg(m_up.late)
                             .arg(m_down.late)
                             .arg(m_largestSendBuffer);
}

void Carried::Pump(Way& way)
{
    if (m_broken || way.pumping || !m_tls->isEncrypted())
        return;
    way.pumping = true;
    const auto pumped = qScopeGuard([&way] { way.pumping = false; });
    do
        Give(way);
    while (Take(way) && !m_broken);
}

bool Carried::Take(Way& way)
{
    bool taken = false;
    char head[4];
    while (way.from->peek(head, sizeof head) == sizeof head) {
        const qint64 size = FrameSize(head);
        if (size < 0) {
            Broken(way);
            return false;
        }
        if (way.from->bytesAvailable() < size)
            break;
        Frame frame = Classify(way.from->peek(size), m_since.elapsed());
        if (PieceLost(way, frame) || !MakeRoom(way, frame.kind, size)) {
            if (frame.kind == Kind::Control)
                break;
            way.from->skip(size);
            LetGo(way, frame);
            continue;
        }
        way.from->skip(size);
        way.waitingBytes += size;
        way.waiting[size_t(frame.kind)].push_back(std::move(frame));
        way.largest = std::max(way.largest, way.waitingBytes + Backlog(way.to));
        taken = true;
    }
    return taken;
}

bool Carried::MakeRoom(Way& way, Kind kind, qint64 size)
{
    const qint64 room = kBacklogBytes - Backlog(way.to);
    // The oldest pictures go first, then (for TURN's own messages and the
    // peers') the oldest sound.
    for (const Kind letGo : { Kind::Picture, Kind::Sound }) {
        std::deque<Frame>& media = way.waiting[size_t(letGo)];
        while (way.waitingBytes + size > room && !media.empty() && (letGo == Kind::Picture || kind == Kind::Control)) {
            const Frame frame = std::move(media.front());
            media.pop_front();
            way.waitingBytes -= frame.bytes.size();
            LetGo(way, frame);
        }
    }
    // A message larger than the bound waits until nothing else does.
    return way.waitingBytes + size <= room || (kind == Kind::Control && way.waitingBytes == 0 && room == kBacklogBytes);
}

void Carried::Give(Way& way)
{
    const qint64 now = m_since.elapsed();
    while (Backlog(way.to) == 0) {
        const auto next
            = std::find_if(way.waiting.begin(), way.waiting.end(), [](const auto& queue) { return !queue.empty(); });
        if (next == way.waiting.end())
            return;
        const Frame frame = std::move(next->front());
        next->pop_front();
        way.waitingBytes -= frame.bytes.size();
        if (frame.kind != Kind::Control && (now - frame.cameMs > kLateMs || PieceLost(way, frame))) {
            LetGo(way, frame);
            continue;
        }
        way.to->write(frame.bytes);
        way.to->flush();
        way.largest = std::max(way.largest, way.waitingBytes + Backlog(way.to));
    }
}

bool Carried::PieceLost(const Way& way, const Frame& frame)
{
    const auto broken = way.brokenPictures.constFind(frame.ssrc);
    return frame.kind == Kind::Picture && broken != way.brokenPictures.cend() && *broken == frame.stamp;
}

void Carried::LetGo(Way& way, const Frame& frame)
{
    ++way.late;
    if (frame.kind == Kind::Picture)
        way.brokenPictures.insert(frame.ssrc, frame.stamp);
    if (m_toldLate.isValid() && m_toldLate.elapsed() < kTellLateMs)
        return;
    m_toldLate.start();
    qInfo().noquote() << QStringLiteral("RTC engine: the tunnel to the relay %1 lets late media go: %2 packets up, "
                                        "%3 down so far; largest backlog up %4 bytes, down %5 bytes, bound %6")
                             .arg(m_host)
                             .arg(m_up.late)
                             .arg(m_down.late)
                             .arg(m_up.largest)
                             .arg(m_down.largest)
                             .arg(kBacklogBytes);
}

void Carried::Broken(const Way& way)
{
    qWarning().noquote() << "RTC engine: the tunnel to the relay" << m_host << "got what is not TURN from"
                         << (way.from == m_tls ? "the relay" : "the engine") << "and closes";
    m_broken = true;
    m_tls->abort();
    m_plain->abort();
    deleteLater();
}

// A narrow link queues what the kernel's send buffer holds: it is sized to
// what the link carries (what was acknowledged of late) over the least
// round trip and kQueueUs, not left to grow to megabytes (seconds of a
// narrow uplink).
void Carried::SizeSendBuffer()
{
    const int descriptor = int(m_tls->socketDescriptor());
    tcp_info info {};
    socklen_t length = sizeof info;
    if (descriptor < 0 || getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return;
    if (m_sized.isValid() && m_sized.elapsed() > 0)
        m_rates[m_nextRate++ % kRateSamples] = (info.tcpi_bytes_acked - m_acked) * 1000 / quint64(m_sized.elapsed());
    m_sized.start();
    m_acked = info.tcpi_bytes_acked;
    const quint64 rate = *std::max_element(m_rates.cbegin(), m_rates.cend());
    // Not measured yet, the least round trip reads as the largest number.
    const quint64 roundTripUs = info.tcpi_min_rtt == ~0u ? info.tcpi_rtt : info.tcpi_min_rtt;
    const qint64 wanted
        = std::clamp(qint64(rate * (roundTripUs + kQueueUs) / 1000000), kLeastSendBuffer, kMostSendBuffer);
    if (std::abs(wanted - m_sendBuffer) * 8 < m_sendBuffer)
        return;
    m_sendBuffer = wanted;
    m_largestSendBuffer = std::max(m_largestSendBuffer, wanted);
    m_tls->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, wanted);
}

// The tunnels' thread, while any tunnel lives.
class TunnelThread
{
public:
    TunnelThread()
    {
        m_thread.setObjectName(QStringLiteral("RelayTunnels"));
        m_thread.start();
    }
    ~TunnelThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    QThread* Thread() { return &m_thread; }

private:
    QThread m_thread;
};

// Runs f in the tunnels' thread and waits for it.
template <typename F> void InTunnels(QObject* tunnel, F f)
{
    if (QThread::currentThread() == tunnel->thread())
        f();
    else
        QMetaObject::invokeMethod(tunnel, f, Qt::BlockingQueuedConnection);
}

// One owner's tunnels: closed, in their thread, as the owner goes.
class Tunnels : public QObject
{
public:
    Tunnels(QObject* owner)
        : QObject(owner)
        , m_thread(ProcessWide<TunnelThread>::Hold())
    { }
    ~Tunnels() override
    {
        for (TurnTunnel* tunnel : m_tunnels)
            InTunnels(tunnel, [tunnel] { delete tunnel; });
    }

    // The local port of a new tunnel to host:port; 0 when none.
    quint16 Open(const QString& host, quint16 port)
    {
        auto* tunnel = new TurnTunnel(host, port);
        tunnel->moveToThread(m_thread->Thread());
        quint16 local = 0;
        InTunnels(tunnel, [tunnel, &local] { local = tunnel->Listen(); });
        if (local == 0)
            InTunnels(tunnel, [tunnel] { delete tunnel; });
        else
            m_tunnels.push_back(tunnel);
        return local;
    }

private:
    std::shared_ptr<TunnelThread> m_thread;
    std::vector<TurnTunnel*> m_tunnels;
};

} // namespace

TurnTunnel::TurnTunnel(const QString& host, quint16 port)
    : m_host(host)
    , m_port(port)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TurnTunnel::OnConnection);
}

quint16 TurnTunnel::Listen()
{
    return m_server.listen(QHostAddress::LocalHost) ? m_server.serverPort() : 0;
}

void TurnTunnel::OnConnection()
{
    while (QTcpSocket* plain = m_server.nextPendingConnection())
        new Carried(plain, m_host, m_port, this);
}

QStringList OpenRelays(const QList<IceRelay>& relays, QObject* owner)
{
    QStringList uris;
    Tunnels* tunnels = nullptr;
    for (const IceRelay& relay : relays) {
        if (!relay.tls) {
            uris << TurnUri(relay, relay.host, relay.port);
            continue;
        }
        if (!tunnels)
            tunnels = new Tunnels(owner);
        const quint16 port = tunnels->Open(relay.host, relay.port);
        if (port == 0) {
            qWarning() << "RTC engine: no local port for the tunnel to a relay";
            continue;
        }
        uris << TurnUri(relay, QStringLiteral("127.0.0.1"), port);
    }
    return uris;
}

} // namespace rtcnet
