#pragma once

// Failures forced on the engine's media, as real ones show themselves: an
// ERROR from an element inside a part and, where data passes it, its flow
// failing too. The parts are watched (PartWatchers) from the making of a
// MediaFaults on: make it before the lesson is joined. Any thread.

#include "platform/rtc/Media.h"

#include <memory>

class MediaFaults
{
public:
    MediaFaults();
    ~MediaFaults();
    MediaFaults(const MediaFaults&) = delete;
    MediaFaults& operator=(const MediaFaults&) = delete;

    // The decoder of the branch made last for uid's received video (or
    // sound) fails; false when there is none.
    bool FailDecoder(unsigned uid, bool sound);
    // The connection of localUid (Part::Publisher or Part::Subscriber)
    // fails as a whole: its webrtcbin posts an error.
    bool FailConnection(rtcmedia::Part part, unsigned localUid);
    // The source inside the publisher's camera (or microphone) fails.
    bool FailCamera(unsigned localUid);
    bool FailMicrophone(unsigned localUid);
    // The received branches made so far for uid's video (or sound).
    int Branches(unsigned uid, bool sound) const;

    struct Parts;

private:
    std::shared_ptr<Parts> m_parts;
    int m_watcher = 0;
};
