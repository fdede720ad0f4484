/*
 * Runs nft and tc inside the router's network namespace, named by PLOVIX_ROUTER_NETNS, through
 * nsenter: counted rules in table "ip plxnat", shaping of the client's links and reading back
 * their counters. Uplink shaping adds a chain "uplink" reached by a jump from forward, plus an htb
 * class on plxwan1; downlink shaping puts an htb class on plxlan0. Unshape removes the queues and
 * empties the uplink chain; Reset also empties forward and deletes the uplink chain, so a later
 * ShapeUplink can add it again.
 */
#include "RoadControl.h"

#include <QProcess>
#include <QRegularExpression>

namespace roads {

bool InRouter(const QString& program, const QStringList& arguments)
{
    QProcess run;
    run.start(QStringLiteral("nsenter"),
        QStringList { QStringLiteral("--net=") + qEnvironmentVariable("PLOVIX_ROUTER_NETNS"), program } + arguments);
    // A time-out after 10 s, a crash or a nonzero exit all count as failure.
    return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

bool RouterRule(const QString& match, const QString& name, const QString& verdict, const QString& chain)
{
    // For example ("udp dport 3478", "stun", "drop") gives: add rule ip plxnat forward udp dport
    // 3478 counter drop comment "stun".
    return InRouter(QStringLiteral("nft"),
        { QStringLiteral("add rule ip plxnat %1 %2 counter %3 comment \"%4\"").arg(chain, match, verdict, name) });
}

qint64 Counted(const QString& name)
{
    QProcess nft;
    nft.start(QStringLiteral("nsenter"),
        { QStringLiteral("--net=") + qEnvironmentVariable("PLOVIX_ROUTER_NETNS"), QStringLiteral("nft"),
            QStringLiteral("list table ip plxnat") });
    nft.waitForFinished(10000);
    // "." does not match a newline here, so counter and comment must be on one line of nft's
    // listing: "counter packets 12 bytes 960 comment "stun"" gives 12.
    const QRegularExpression counter(QStringLiteral("counter packets (\\d+) bytes \\d+.*comment \"%1\"").arg(name));
    const QRegularExpressionMatch match = counter.match(QString::fromUtf8(nft.readAllStandardOutput()));
    // A failed or silent nft gives no match and thus -1.
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

bool ShapeUplink(const QString& rate, int lossPercent)
{
    // The command is split on single spaces, so no argument may hold a space.
    const auto tc = [](const QString& command) { return InRouter(QStringLiteral("tc"), command.split(' ')); };
    // The chain must exist before the jump into it; the chain of && stops at the first failing
    // step and leaves earlier ones for Unshape. With lossPercent 5, about 5 of every 100 UDP
    // packets from plxlan0 are dropped; 0 drops none. "htb default 10" sends all traffic into
    // class 1:10, so the rate holds for everything, through a 40-packet queue.
    return InRouter(QStringLiteral("nft"), { QStringLiteral("add chain ip plxnat uplink") })
        && RouterRule(QString(), QStringLiteral("to uplink"), QStringLiteral("jump uplink"))
        && RouterRule(
            QStringLiteral("iifname \"plxlan0\" meta l4proto udp numgen random mod 100 < %1").arg(lossPercent),
            QStringLiteral("uplink loss"), QStringLiteral("drop"), QStringLiteral("uplink"))
        && tc(QStringLiteral("qdisc add dev plxwan1 root handle 1: htb default 10"))
        && tc(QStringLiteral("class add dev plxwan1 parent 1: classid 1:10 htb rate %1 ceil %1").arg(rate))
        && tc(QStringLiteral("qdisc add dev plxwan1 parent 1:10 pfifo limit 40"));
}

qint64 UplinkDropped()
{
    QProcess tc;
    tc.start(QStringLiteral("nsenter"),
        { QStringLiteral("--net=") + qEnvironmentVariable("PLOVIX_ROUTER_NETNS"), QStringLiteral("tc"),
            QStringLiteral("-s"), QStringLiteral("qdisc"), QStringLiteral("show"), QStringLiteral("dev"),
            QStringLiteral("plxwan1") });
    tc.waitForFinished(10000);
    // The queue under the rate's class holds what waits, and drops.
    const QRegularExpression queue(
        QStringLiteral("qdisc pfifo [^\\n]*\\n\\s*Sent \\d+ bytes \\d+ pkt \\(dropped (\\d+)"));
    const QRegularExpressionMatch match = queue.match(QString::fromUtf8(tc.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

bool ShapeDownlink(const QString& rate)
{
    const auto tc = [](const QString& command) { return InRouter(QStringLiteral("tc"), command.split(' ')); };
    // The same class as the uplink, with a queue of only 10 packets.
    return tc(QStringLiteral("qdisc add dev plxlan0 root handle 1: htb default 10"))
        && tc(QStringLiteral("class add dev plxlan0 parent 1: classid 1:10 htb rate %1 ceil %1").arg(rate))
        && tc(QStringLiteral("qdisc add dev plxlan0 parent 1:10 pfifo limit 10"));
}

void Unshape()
{
    // Results are ignored, so it also runs when nothing was shaped; deleting the root qdisc takes
    // its classes and queue with it.
    InRouter(QStringLiteral("tc"), QStringLiteral("qdisc del dev plxwan1 root").split(' '));
    InRouter(QStringLiteral("tc"), QStringLiteral("qdisc del dev plxlan0 root").split(' '));
    InRouter(QStringLiteral("nft"), { QStringLiteral("flush chain ip plxnat uplink") });
}

void Reset()
{
    Unshape();
    InRouter(QStringLiteral("nft"), { QStringLiteral("flush chain ip plxnat forward") });
    // Forward was flushed just before, so no jump to uplink is left to keep the chain from being
    // deleted.
    InRouter(QStringLiteral("nft"), { QStringLiteral("delete chain ip plxnat uplink") });
}

} // namespace roads
