#pragma once
// Whether a picture file's data is whole, the limits of the pictures the program opens, and the
// JPEG decoder every reader of pictures uses (the board, the recognition library, the camera's
// stills): one rule for what is damaged. Kept free of the toolkit, so that the program's
// stand-alone libraries use them too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace plat::gfx {

// Ordinary progressive pictures have about ten scans; every scan walks the whole picture.
constexpr int kMaxJpegScans = 100;

// The largest picture the program opens: 8192 x 8192 pixels (67 megapixels), at most 16384
// pixels on a side. A larger one is refused as too large, before anything is decoded.
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(8192) * 8192;

inline bool pictureSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// Size that fits w x h into maxWidth x maxHeight keeping the aspect (never larger than w x h).
void fitSize(int w, int h, int maxWidth, int maxHeight, int& outW, int& outH);

// What a reader made of a picture's data.
enum class PictureData : uint8_t {
    Whole,      // decoded (or, for the checks, nothing missing)
    Damaged,    // cut short, or data the decoder cannot decode
    TooLarge,   // beyond the limits above, or more than kMaxJpegScans scans
};

// False when the bytes are a BMP, GIF or PNG picture whose data stops before the picture it
// describes ends, or a PNG picture with a critical chunk whose check sum is wrong (common readers
// hand back what they decoded of some such pictures without an error). An optional (ancillary)
// PNG chunk with a wrong check sum is left out by the readers, and the picture is whole. True for
// whole pictures and for every other kind of data.
bool pictureDataWhole(const uint8_t* data, size_t size);

// The number of scans of a JPEG picture, counted from its markers without decoding anything (0 for
// other data). Each scan of a progressive picture walks the whole picture again.
int64_t jpegScanCount(std::string_view bytes);

// Pixel layouts the JPEG decoder writes: 4 bytes a pixel (blue, green, red, alpha 255) or 3 (blue,
// green, red).
enum class JpegPixels : uint8_t { Bgra, Bgr };

// Called once with the size of the decoded picture: the first row and the distance between rows in
// bytes, or null when there is no room (the decode then ends as TooLarge).
using JpegRows = std::function<uint8_t*(int width, int height, size_t& stride)>;

// Decodes JPEG data (reduced in the decoder to at least boxWidth x boxHeight where both are > 0;
// the caller scales the rest of the way).
// The one rule of damage: data is damaged when the decoder cannot decode it or when part of the
// picture is missing (the data stops inside a scan, or before every part of the picture has come,
// or is coded wrongly). Warnings about what lies around the picture's data (stray bytes between
// segments, an unknown JFIF version or colour transform code, a bad colour profile) and a missing
// end-of-image marker after whole data leave the picture whole; zero bytes after the data without
// an end marker (cameras pad frames so) are not data.
// A picture beyond the limits above, or of more than kMaxJpegScans scans, is TooLarge; nothing
// larger than its header announces is ever allocated. The rows are written as the picture is
// decoded: the caller keeps them only when the result is Whole.
PictureData decodeJpeg(const uint8_t* data, size_t size, JpegPixels pixels, int boxWidth, int boxHeight,
                       const JpegRows& rows);

} // namespace plat::gfx
