#pragma once

// The engine's own road to a TURN relay over TLS. libnice speaks TURN over
// TCP but no real TLS (only a fake handshake), so a relay named "turns:" is
// reached through a local port whose every connection is carried to the
// relay in a TLS connection, its certificate verified as every other one of
// the client's (the default TLS configuration's trusted CAs, the relay's
// name or address). The tunnels live in a thread of their own: the thread
// that builds the pipelines would hold the relayed media up meanwhile.
// A tunnel keeps a few kilobytes waiting either way at most (the sound
// before the pictures), and the TLS connection's kernel buffer some 50 ms
// of what the link carries: on a narrow uplink the media that would come
// late are let go, whole frames of RTP and nothing else, so that the sound
// keeps its time and the sender's rate rule sees the loss. Its largest
// backlog is logged as it lets them go and as a connection closes.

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
