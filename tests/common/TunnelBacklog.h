#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

class RemotePeer;

// What the relay tunnels of a participant told of their backlogs, in the
// lines they log as they let late media go and as a connection closes.
struct TunnelBacklog {
    // The largest told either way, and the bound the lines name; -1 when
    // none told.
    qint64 up = -1;
    qint64 down = -1;
    qint64 bound = -1;
    // The media let go on the way up by the connections that closed.
    qint64 lateUp = 0;
    // The longest a connection that closed lived, in s; -1 when none closed.
    qint64 longestS = -1;
    // How long each connection that closed lived, in s.
    QList<qint64> livedS;
    // Whether every line told its backlogs, each within its bound.
    bool withinBound = true;

    static TunnelBacklog From(const QStringList& lines);
    // The participant leaves the lesson; what its tunnels told once the
    // lesson's connections (that many, each of which lived livedS at least:
    // the publisher's and the subscriber's close in either order) closed,
    // or within 10 s.
    static TunnelBacklog AfterLeaving(RemotePeer& peer, int livedS, int connections = 1);
};
