#pragma once

#include <QtGlobal>
#include <chrono>
#include <limits>
#include <optional>

// Where the room's shared media is: the position it had at a moment of the
// local steady clock. A media the room plays has moved on since that
// moment; one it holds paused, or whose moment is unknown, stays put.
// Never before the start nor past the media's length (when known).
struct MediaPosition {
    qint64 positionMs = 0;
    std::optional<qint64> heldAtMs; // steady clock, SteadyMs()
    qint64 lengthMs = 0; // 0: unknown

    static qint64 SteadyMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    // Milliseconds, as the player seeks them.
    int At(qint64 steadyMs) const
    {
        qint64 ms = positionMs;
        if (heldAtMs)
            ms += qMax<qint64>(0, steadyMs - *heldAtMs);
        if (lengthMs > 0)
            ms = qMin(ms, lengthMs);
        return int(qBound<qint64>(0, ms, std::numeric_limits<int>::max()));
    }
    int Now() const { return At(SteadyMs()); }
};
