#pragma once

#include <QtGlobal>

namespace rtc {
struct VideoFrame;
}

// Reads back the code the engine's generated camera paints into its
// pictures (platform/rtc/MediaCameraCode.h): whose picture it is and when
// it was taken, from the luma plane of a frame of any size.
namespace PictureCode {

struct Code {
    bool valid = false;
    unsigned uid = 0;
    quint32 stampMs = 0; // ms since the epoch, low 32 bits
};
Code Read(const rtc::VideoFrame& frame);

} // namespace PictureCode
