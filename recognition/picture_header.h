#pragma once
// The size a picture file announces in its header, read without decoding anything, so that a
// picture too large to work on is refused before the image library allocates room for it.
#include <cstdint>

#include "platform/gfx/picture_data.h"
#include <opencv2/core.hpp>
#include <optional>
#include <string_view>

namespace mirak {

// The width and height the header announces, for the formats the library opens: PNG, JPEG, BMP,
// TIFF (also BigTIFF), WebP, PBM/PGM/PPM and Sun raster; and GIF (which the image library cannot
// decode, but whose size is known). For a tiled TIFF each side is at least its tile's, the room the
// decoder takes for one tile. Empty for any other format and for a header that cannot be read
// whole: such a file is not handed to the image library.
std::optional<cv::Size> PeekPictureSize(std::string_view bytes);

// The number of scans of a JPEG picture, counted from its markers without decoding anything (0 for
// other data). Each scan of a progressive picture walks the whole picture again.
inline int64_t JpegScanCount(std::string_view bytes) { return plat::gfx::jpegScanCount(bytes); }

} // namespace mirak
