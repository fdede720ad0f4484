#pragma once

// The code the generated camera paints into its picture, so that whoever
// receives it can read back whose it is and when it was taken: three rows
// of kCameraCodeBlocks blocks across the picture (kWidth x kHeight,
// Media.h), white for a 1, the highest bit first. The rows hold the uid,
// the capture time (ms since the epoch, low 32 bits) and the two combined
// with kCameraCodeCheck (uid ^ time ^ check).

#include <cstdint>

namespace rtcmedia {

constexpr int kCameraCodeBlocks = 32;
constexpr int kCameraCodeRowHeight = 16;
// Each row's top line.
constexpr int kCameraCodeRows[3] = { 424, 444, 464 };
constexpr std::uint32_t kCameraCodeCheck = 0xA5A5A5A5u;

} // namespace rtcmedia
