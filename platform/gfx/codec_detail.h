#pragma once
// Inside the picture codec: the JPEG decoder and the checks that a picture's data is whole.
#include "platform/gfx/bitmap.h"
#include "platform/gfx/picture_data.h"

#include <cstddef>
#include <cstdint>

namespace plat::gfx::detail {

// Decodes JPEG data, reduced in the decoder to at least maxWidth x maxHeight where both are > 0
// (the caller scales the rest of the way). False for data the decoder reports damaged or cut short,
// for more scans than kMaxJpegScans, and for a picture of more than maxBytes of pixels; out is
// written only on success.
bool decodeJpeg(const uint8_t* data, size_t size, int maxWidth, int maxHeight, size_t maxBytes, Bitmap& out);

} // namespace plat::gfx::detail
