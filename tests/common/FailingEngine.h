#pragma once

#include "platform/RtcEngine.h"

#include <QString>
#include <functional>
#include <optional>

// The engine as the tests wrap it, to make the calls they name fail: every
// call of the engine, its parameter and media interfaces, its device
// managers and their collections first asks fails, with the call worded as
// "method" or, for the parameter interface, "method key" (e.g. "joinChannel",
// "collection.getDevice", "getInt che.audio.get_mixing_file_length_ms").
// A code it gives is the call's result, and the engine never hears of the
// call; otherwise the call goes on to the engine unchanged. Interfaces the
// engine hands out are wrapped alike; release() releases the engine's and
// the wrapper.
namespace FailingEngine {

using Fails = std::function<std::optional<int>(const QString& call)>;
rtc::IRtcEngine* Wrap(rtc::IRtcEngine* engine, Fails fails);

} // namespace FailingEngine
