#pragma once

// What the files of the JanusRoom share: the measurements' period and the
// server's texts they all read.
#include <QDateTime>
#include <QJsonValue>
#include <QString>

namespace rtcnet {

// How often the connections are measured.
constexpr int kStatsMs = 2000;

// The description of a stream its sender has muted; others describe the
// stream's kind.
inline const QString& MutedDescription()
{
    static const QString muted = QStringLiteral("muted");
    return muted;
}

inline qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

inline QString FeedId(const QJsonValue& value)
{
    // Servers with numeric ids send numbers.
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

} // namespace rtcnet
