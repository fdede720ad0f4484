#pragma once

// The tests' watchers of the engine's media parts (rtcmedia::UsePartWatcher),
// side by side: the engine takes one watcher, this hands each part made to
// every watcher added here. Any thread.

#include "platform/rtc/Media.h"

namespace PartWatchers {

// Watches every part made from now on, until Remove(the id returned).
int Add(rtcmedia::PartWatcher watcher);
void Remove(int id);

// Whether a received branch (Part::ReceivedBranch) decodes sound: its
// decoder is Opus's.
bool DecodesSound(GstElement* branch);

} // namespace PartWatchers
