#pragma once
// Motion-JPEG frames as cameras deliver them.
#include <cstddef>
#include <cstdint>

namespace plat::capture {

// Whether a frame's data ends before its picture does: it lacks the end-of-image marker (FF D9)
// after its last byte, zero bytes a camera pads a frame with left aside. A decoder fills the
// missing part grey; such a frame is damaged, like one whose header is cut.
inline bool mjpegFrameCutShort(const uint8_t* data, size_t length) {
    while (length > 0 && data[length - 1] == 0) --length;
    return length < 4 || data[length - 2] != 0xFF || data[length - 1] != 0xD9;
}

}  // namespace plat::capture
