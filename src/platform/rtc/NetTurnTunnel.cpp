#include "NetTurnTunnel.h"

#include <QDebug>
#include <QHostAddress>
#include <QSslSocket>
#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

namespace rtcnet {

namespace {

// The tunnels' thread, while any tunnel lives.
class TunnelThread
{
public:
    static std::shared_ptr<TunnelThread> Hold()
    {
        static std::mutex s_lock;
        static std::weak_ptr<TunnelThread> s_thread;
        std::lock_guard<std::mutex> lock(s_lock);
        std::shared_ptr<TunnelThread> held = s_thread.lock();
        if (!held) {
            held = std::make_shared<TunnelThread>();
            s_thread = held;
        }
        return held;
    }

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
        , m_thread(TunnelThread::Hold())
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
    while (QTcpSocket* plain = m_server.nextPendingConnection()) {
        // Each write is a packet of the lesson's media, due now: none waits
        // for the one before it to be acknowledged (Nagle's rule).
        plain->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The TLS side dies with the plain one.
        auto* tls = new QSslSocket(plain);
        tls->setPeerVerifyName(m_host);
        connect(
            tls, &QAbstractSocket::connected, tls, [tls] { tls->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        const auto forward = [plain, tls] {
            if (tls->isEncrypted())
                tls->write(plain->readAll());
        };
        connect(plain, &QTcpSocket::readyRead, tls, forward);
        connect(tls, &QSslSocket::encrypted, tls, forward);
        connect(tls, &QSslSocket::readyRead, plain, [plain, tls] { plain->write(tls->readAll()); });
        connect(tls, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), tls,
            [host = m_host](const QList<QSslError>& errors) {
                // Not ignored: the handshake fails and the connection closes.
                qWarning().noquote() << "RTC engine: the relay" << host
                                     << "is not trusted:" << errors.value(0).errorString();
            });
        connect(tls, &QAbstractSocket::disconnected, plain, &QAbstractSocket::disconnectFromHost);
        connect(tls, &QAbstractSocket::errorOccurred, plain, [plain] { plain->disconnectFromHost(); });
        connect(plain, &QAbstractSocket::disconnected, plain, [plain, tls] {
            tls->abort();
            plain->deleteLater();
        });
        tls->connectToHostEncrypted(m_host, m_port);
    }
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
