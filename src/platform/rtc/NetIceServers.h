#pragma once

// The relays a school's service hands the engine, as the WebRTC
// configuration's "iceServers" list: [{"urls": ["turn:host:port?transport=tcp",
// "turns:host:443?transport=tcp"], "username": U, "credential": C}, ...].
// The list comes from the network, so whatever is not such a relay is
// logged and dropped.

#include <QJsonArray>
#include <QStringList>

namespace rtcnet {

struct IceRelay {
    QString user;
    QString password;
    QString host;
    quint16 port = 0;
    QString transport; // "tcp" or "udp"
    bool tls = false; // reached through a TLS tunnel of the engine's own
};

// The usable relays of list, at most a handful; problems go to the log.
QList<IceRelay> ParseRelays(const QJsonArray& list);
// The relay as webrtcbin takes it, at host and port:
// "turn://user:pass@host:port?transport=tcp" (user and password escaped).
QString TurnUri(const IceRelay& relay, const QString& host, quint16 port);

} // namespace rtcnet
