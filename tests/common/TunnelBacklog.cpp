/*
 * Turns a participant's tunnel log lines into one summary. From folds each line into running
 * maxima, a sum and a list of lifetimes. AfterLeaving sends "leave" to the remote peer, then
 * re-reads its log with From until enough connections have closed or 10 s have passed.
 */
#include "TunnelBacklog.h"

#include "RemotePeer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>

TunnelBacklog TunnelBacklog::From(const QStringList& lines)
{
    static const QRegularExpression told(
        QStringLiteral("largest backlog up (\\d+) bytes, down (\\d+) bytes, bound (\\d+)"));
    static const QRegularExpression closed(
        QStringLiteral("closed after (\\d+) s;.* late media let go: (\\d+) packets up"));
    TunnelBacklog backlog;
    for (const QString& line : lines) {
        const QRegularExpressionMatch sizes = told.match(line);
        // A line without the three sizes changes no figure, yet it clears withinBound.
        if (!sizes.hasMatch()) {
            backlog.withinBound = false;
            continue;
        }
        const qint64 up = sizes.captured(1).toLongLong();
        const qint64 down = sizes.captured(2).toLongLong();
        const qint64 bound = sizes.captured(3).toLongLong();
        backlog.up = qMax(backlog.up, up);
        backlog.down = qMax(backlog.down, down);
        backlog.bound = qMax(backlog.bound, bound);
        // For example, "largest backlog up 10 bytes, down 20 bytes, bound 15" gives up 10, down 20
        // and bound 15, and clears withinBound because 20 > 15. Once cleared, it stays cleared.
        backlog.withinBound = backlog.withinBound && up <= bound && down <= bound;
        const QRegularExpressionMatch end = closed.match(line);
        if (end.hasMatch()) {
            backlog.longestS = qMax(backlog.longestS, end.captured(1).toLongLong());
            backlog.livedS << end.captured(1).toLongLong();
            backlog.lateUp += end.captured(2).toLongLong();
        }
    }
    return backlog;
}

TunnelBacklog TunnelBacklog::AfterLeaving(RemotePeer& peer, int livedS, int connections)
{
    peer.Send(QStringLiteral("leave"));
    QElapsedTimer waited;
    waited.start();
    TunnelBacklog backlog;
    const auto closed = [&backlog, livedS] {
        return std::count_if(
            backlog.livedS.cbegin(), backlog.livedS.cend(), [livedS](qint64 s) { return s >= livedS; });
    };
    // Each pass parses every line again from an empty summary, so nothing is counted twice. With
    // livedS 5 and closings after 3 s and 7 s, closed() is 1, so a wait for 2 connections goes on.
    do
        backlog = From(peer.LogLines(QStringLiteral("largest backlog")));
    while (closed() < connections && waited.elapsed() < 10000);
    return backlog;
}
