#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

// The time another participant's sound says it was sent, against when it
// came: every RTP packet of uid's sound that reaches a branch decoding it in
// this process (the received branches, watched from the making of a
// SoundClock on; a branch made anew for the same sound goes on the same
// count). Any thread.
class SoundClock
{
public:
    explicit SoundClock(unsigned uid);
    ~SoundClock();
    SoundClock(const SoundClock&) = delete;
    SoundClock& operator=(const SoundClock&) = delete;

    // Across the longest pause between two packets since the making or
    // the previous call: how much longer the pause lasted than their RTP
    // timestamps say, in ms (about 0 when the packet after it carries the
    // time of its own sound); none before two packets came. Starts afresh.
    std::optional<qint64> TakePauseSlipMs();

    struct Count;

private:
    std::shared_ptr<Count> m_count;
    int m_watcher = 0;
};
