/*
 * Reads three rows of kCameraCodeBlocks bits each from block centres, with positions scaled from
 * the kWidth by kHeight layout to the frame's own size, so a half-size frame is sampled at half
 * the coordinates. A luma value above 128 is a 1, shifted in first-block-first. The code is valid
 * only when the third row equals the first two rows XORed with kCameraCodeCheck.
 */
#include "PictureCode.h"

#include "platform/RtcEngine.h"
#include "platform/rtc/Media.h"
#include "platform/rtc/MediaCameraCode.h"

namespace PictureCode {

Code Read(const rtc::VideoFrame& frame)
{
    using namespace rtcmedia;
    Code code;
    if (!frame.yBuffer || frame.width <= 0 || frame.height <= 0)
        return code;
    quint32 rows[3] = {};
    const int block = kWidth / kCameraCodeBlocks;
    for (int row = 0; row < 3; ++row) {
        const int y = (kCameraCodeRows[row] + kCameraCodeRowHeight / 2) * frame.height / kHeight;
        for (int i = 0; i < kCameraCodeBlocks; ++i) {
            const int x = (i * block + block / 2) * frame.width / kWidth;
            const bool on = frame.yBuffer[y * frame.yStride + x] > 128;
            rows[row] = (rows[row] << 1) | (on ? 1u : 0u);
        }
    }
    if ((rows[0] ^ rows[1] ^ kCameraCodeCheck) != rows[2])
        return code;
    code.valid = true;
    code.uid = rows[0];
    code.stampMs = rows[1];
    return code;
}

} // namespace PictureCode
