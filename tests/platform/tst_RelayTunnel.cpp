// The engine's tunnel to a relay over TLS, between a client that stands for
// the ICE library and a relay of the test's own: TURN's frames go whole, a
// relay that stops reading makes the tunnel let media go and keep every
// message within its bound, and a relay that sends what is not TURN is left.
#include "LogCapture.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TunnelBacklog.h"
#include "app/HttpClient.h"
#include "platform/rtc/NetTurnTunnel.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {

QByteArray Word(quint32 value, int bytes)
{
    QByteArray word;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        word.append(char((value >> shift) & 0xff));
    return word;
}

quint32 Read(const QByteArray& bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// ChannelData around an RTP packet (RTCP for a report type), padded.
QByteArray Channel(quint8 type, quint32 stamp, int size)
{
    QByteArray packet = Word(0x80, 1) + Word(type, 1) + Word(0, 2) + Word(stamp, 4) + Word(1, 4);
    packet += QByteArray(size - packet.size(), char(stamp));
    return Word(0x4000, 2) + Word(size, 2) + packet + QByteArray((4 - size % 4) % 4, '\0');
}

// A Refresh request carrying count.
QByteArray Refresh(quint32 count)
{
    return Word(0x0004, 2) + Word(8, 2) + Word(0x2112a442, 4) + QByteArray(12, 'x') + Word(0x8022, 2) + Word(4, 2)
        + Word(count, 4);
}

// A relay over TLS with the test CA's certificate for 127.0.0.1, in a
// thread of its own that a test can hold (it then reads nothing). What it
// receives is kept.
class Relay : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    std::unique_ptr<QSslSocket> socket; // the relay's thread's
    std::atomic<bool> encrypted { false };

    QByteArray Received()
    {
        QMutexLocker lock(&m_lock);
        return m_received;
    }
    // Runs f in the relay's thread and waits for it.
    template <typename F> void Run(F f) { QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        socket = std::make_unique<QSslSocket>();
        connect(socket.get(), &QSslSocket::encrypted, this, [this] { encrypted = true; });
        connect(socket.get(), &QIODevice::readyRead, this, [this] {
            QMutexLocker lock(&m_lock);
            m_received += socket->readAll();
        });
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->startServerEncryption();
    }

private:
    QMutex m_lock;
    QByteArray m_received;
};

// What the relay received, frame by frame.
struct Received {
    QList<quint32> refreshes; // their counts
    int reports = 0;
    int pictures = 0;
    bool whole = true; // every frame whole, and of one picture
};

Received Parse(const QByteArray& got)
{
    Received received;
    for (int at = 0; at + 4 <= got.size();) {
        const bool channel = got.at(at) == char(0x40);
        const int length = int(Read(got, at + 2, 2));
        const int size = channel ? 4 + (length + 3) / 4 * 4 : 20 + length;
        if (at + size > got.size())
            break;
        if (!channel && got.at(at) == char(0)) {
            received.refreshes << Read(got, at + 24, 4);
        } else if (channel && length >= 12) {
            const quint32 stamp = Read(got, at + 8, 4);
            received.whole = received.whole && got.mid(at + 16, length - 12) == QByteArray(length - 12, char(stamp));
            ++(quint8(got.at(at + 5)) == 200 ? received.reports : received.pictures);
        } else {
            received.whole = false;
        }
        at += size;
    }
    return received;
}

} // namespace

class TestRelayTunnel : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    QThread m_relayThread;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<QObject> m_owner;
    QTcpSocket m_client;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.Start(true), qPrintable(m_service.ErrorText()));
        QVERIFY(HttpClient::TrustExtraCaFile(m_service.CaPath()) > 0);
        m_relayThread.start();
    }

    void init()
    {
        const QDir folder = QFileInfo(m_service.CaPath()).dir();
        QFile key(folder.filePath("server.key"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        m_relay = std::make_unique<Relay>();
        m_relay->certificate = QSslCertificate::fromPath(folder.filePath("server.pem")).value(0);
        m_relay->key = QSslKey(&key, QSsl::Ec);
        QVERIFY(m_relay->listen(QHostAddress::LocalHost));
        m_relay->moveToThread(&m_relayThread);
        const rtcnet::IceRelay relay { "u", "c", "127.0.0.1", m_relay->serverPort(), "tcp", true };
        m_owner = std::make_unique<QObject>();
        const quint16 port = QUrl(rtcnet::OpenRelays({ relay }, m_owner.get()).value(0)).port();
        m_client.connectToHost(QHostAddress::LocalHost, port);
        QTRY_VERIFY(m_relay->encrypted);
    }

    void cleanup()
    {
        m_client.abort();
        m_owner.reset();
        if (m_relay)
            m_relay.release()->deleteLater(); // in its thread
    }

    void cleanupTestCase()
    {
        m_relayThread.quit();
        m_relayThread.wait();
    }

    void aStalledRelayKeepsEveryMessageAndLetsLateMediaGo()
    {
        LogCapture log;
        // Pictures of 1200 bytes, a message and a report every fiftieth,
        // handed on in pieces that cut frames apart; 2.4 MB in all, while
        // the relay reads nothing.
        QByteArray sent;
        constexpr int kPictures = 2000;
        for (int i = 0; i < kPictures; ++i) {
            sent += Channel(96, quint32(i), 1200);
            if (i % 50 == 0)
                sent += Refresh(quint32(i)) + Channel(200, quint32(i), 60);
        }
        sent += Refresh(kPictures);
        QSemaphore held;
        QMetaObject::invokeMethod(m_relay.get(), [&held] { held.acquire(); });
        for (int at = 0; at < sent.size(); at += 1000)
            m_client.write(sent.mid(at, 1000));
        QTRY_COMPARE(m_client.bytesToWrite(), 0);
        QTest::qWait(500);
        held.release();
        // Every message and report comes, in order (before the media that
        // wait beside them); only pictures were let go.
        Received got;
        QTRY_VERIFY_WITH_TIMEOUT((got = Parse(m_relay->Received())).refreshes.size() == kPictures / 50 + 1, 10000);
        QVERIFY2(got.whole, "frames were cut or mixed");
        QVERIFY(std::is_sorted(got.refreshes.cbegin(), got.refreshes.cend()));
        QCOMPARE(got.refreshes.last(), quint32(kPictures));
        QCOMPARE(got.reports, kPictures / 50);
        qInfo() << "pictures through the stalled relay:" << got.pictures << "of" << kPictures;
        QVERIFY(got.pictures < kPictures);

        const TunnelBacklog backlog = TunnelBacklog::From(log.Lines().filter(QStringLiteral("lets late media go")));
        QVERIFY(backlog.up > 0);
        QVERIFY(backlog.withinBound);
    }

    void aRelayThatSendsWhatIsNotTurnIsLeft()
    {
        LogCapture log;
        m_client.write(Refresh(1));
        QTRY_COMPARE(m_relay->Received(), Refresh(1));
        m_relay->Run([this] { m_relay->socket->write(QByteArray("\x80 not TURN", 10)); });
        QTRY_COMPARE(m_client.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(log.Count(QStringLiteral("got what is not TURN from the relay")), 1);
    }
};

PLOVIX_TEST(TestRelayTunnel)
#include "tst_RelayTunnel.moc"
