#pragma once

// The relays a school's service hands the engine, as the WebRTC
// configuration's "iceServers" list: [{"urls": ["turn:host:port?transport=tcp",
// "turns:host:443?transport=tcp"], "username": U, "credential": C}, ...].
// The list comes from the network, so whatever is not such a relay is
// logged and dropped.

#include <QJsonArray>
#include <QStringList>

namespace rtcnet {

// One relay as webrtcbin takes it: "turn://user:pass@host:port?transport=tcp"
// (user name and password percent-encoded).
struct IceRelay {
    QString uri;
    QString host;
    quint16 port = 0;
};

// The usable relays of list, at most a handful; problems go to the log.
QList<IceRelay> ParseRelays(const QJsonArray& list);

} // namespace rtcnet
