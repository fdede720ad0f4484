/*
 * Spaces video packets by tracking when all packets so far would have left at the pace, and
 * telling each new packet how long to wait.
 */
#include "NetPacer.h"

#include <algorithm>

namespace rtcnet {

Pacer::Pacer(int videoBps)
{
    SetVideoRate(videoBps);
}

void Pacer::SetVideoRate(int videoBps)
{
    // At least 1, so the division in Wait never divides by zero.
    m_paceBps = std::max(int(videoBps * kFactor), 1);
}

qint64 Pacer::Wait(qint64 nowNs, int bytes)
{
    m_freeNs = std::clamp(m_freeNs, nowNs - kBurstNs, nowNs + kMostWaitNs);
    const qint64 wait = std::max<qint64>(m_freeNs - nowNs, 0);
    // For example, 1200 bytes at a 1.5 Mbit/s pace move the free time on by 6.4 ms.
    m_freeNs += qint64(bytes) * 8 * 1000000000 / m_paceBps.load();
    return wait;
}

} // namespace rtcnet
