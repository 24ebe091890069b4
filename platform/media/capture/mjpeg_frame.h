#pragma once
// Motion-JPEG frames as cameras deliver them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::gfx {
class Bitmap;
}

namespace plat::capture {

// Whether a frame's data lacks the end-of-image marker (FF D9) after its last byte, zero bytes a
// camera pads a frame with left aside.
inline bool mjpegFrameCutShort(const uint8_t* data, size_t length) {
    while (length > 0 && data[length - 1] == 0) --length;
    return length < 4 || data[length - 2] != 0xFF || data[length - 1] != 0xD9;
}

// What a JPEG decoder made of a frame: a whole picture, a picture with a warning, or nothing.
enum class MjpegDecoded : uint8_t { Whole, Warned, Failed };

// Decodes one Motion-JPEG frame with decode(data, length) -> MjpegDecoded, once, and tells
// whether it gave a whole picture. A frame is damaged only when the decoder says so. Cameras differ
// in how they end a frame: some pad it after the end-of-image marker (zeros or other bytes), some
// leave the marker out. A warning on a frame that ends with the marker (a stray byte before a
// marker) leaves a whole picture. A frame without the marker at its end is decoded with the marker
// put after its data (scratch holds that copy): a frame that was only missing the marker then
// decodes cleanly, while one whose data ended early still lacks data (grey below the cut) and is
// damaged.
template <class Decode>
bool decodeMjpegFrame(const uint8_t* data, size_t length, Decode&& decode, std::vector<uint8_t>& scratch) {
    if (!mjpegFrameCutShort(data, length)) return decode(data, length) != MjpegDecoded::Failed;
    while (length > 0 && data[length - 1] == 0) --length;
    scratch.reserve(length + 2);
    scratch.assign(data, data + length);
    scratch.push_back(0xFF);
    scratch.push_back(0xD9);
    return decode(scratch.data(), scratch.size()) == MjpegDecoded::Whole;
}

// A still of one Motion-JPEG frame, top row first, opaque; false (and picture unchanged) when
// the frame is damaged or too large by the rule every reader of pictures follows (picture_data.h):
// a still is a picture like any other.
bool decodeMjpegPicture(const uint8_t* data, size_t length, gfx::Bitmap& picture);

}  // namespace plat::capture
