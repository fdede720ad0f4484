// What the sources hand on of the sound the local user hears, passed to the
// class recording's tap while one is set.
#include "MediaInner.h"

#include <atomic>
#include <mutex>

namespace rtcmedia {

namespace {

std::atomic<bool> s_tapped { false }; // cheap look for every buffer
std::mutex s_tapLock;
std::shared_ptr<HeardTap> s_tap; // guarded by s_tapLock

// The tap set now, kept alive while it is handed a buffer.
std::shared_ptr<HeardTap> Tap()
{
    if (!s_tapped.load(std::memory_order_relaxed))
        return nullptr;
    std::lock_guard<std::mutex> lock(s_tapLock);
    return s_tap;
}

} // namespace

bool SetHeardTap(std::shared_ptr<HeardTap> tap)
{
    std::lock_guard<std::mutex> lock(s_tapLock);
    if (s_tap)
        return false;
    s_tap = std::move(tap);
    s_tapped.store(s_tap != nullptr);
    return true;
}

void ClearHeardTap(const HeardTap* tap)
{
    std::shared_ptr<HeardTap> gone;
    std::lock_guard<std::mutex> lock(s_tapLock);
    if (s_tap.get() != tap)
        return;
    gone = std::move(s_tap);
    s_tapped.store(false);
}

void Heard(qint64 source, GstBuffer* buffer, int channels)
{
    if (std::shared_ptr<HeardTap> tap = Tap())
        tap->Add(source, buffer, channels);
}

void HeardQuiet(qint64 source, size_t samples)
{
    if (std::shared_ptr<HeardTap> tap = Tap())
        tap->AddQuiet(source, samples);
}

} // namespace rtcmedia
