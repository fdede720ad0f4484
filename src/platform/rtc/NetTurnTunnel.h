#pragma once

// The engine's own road to a TURN relay over TLS. libnice speaks TURN over
// TCP but no real TLS (only a fake handshake), so a relay named "turns:" is
// reached through a local port whose every connection is carried to the
// relay in a TLS connection, its certificate verified as every other one of
// the client's (the default TLS configuration's trusted CAs, the relay's
// name or address). The tunnels live in a thread of their own: the thread
// that builds the pipelines would hold the relayed media up meanwhile.

#include "NetIceServers.h"

#include <QObject>
#include <QStringList>
#include <QTcpServer>

namespace rtcnet {

class TurnTunnel : public QObject
{
    Q_OBJECT

public:
    TurnTunnel(const QString& host, quint16 port);
    // Listens on a free port of 127.0.0.1; the port, 0 when none.
    quint16 Listen();

private:
    void OnConnection();

    QTcpServer m_server { this };
    QString m_host;
    quint16 m_port;
};

// The relays as webrtcbin takes them; one tunnel for each relay over TLS,
// pumped by the tunnels' thread (started with the process's first tunnel
// and ended with its last) until owner goes.
QStringList OpenRelays(const QList<IceRelay>& relays, QObject* owner);

} // namespace rtcnet
