#include "platform/media/capture/mjpeg_frame.h"

#include <new>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/picture_data.h"

namespace plat::capture {

bool decodeMjpegPicture(const uint8_t* data, size_t length, gfx::Bitmap& picture) {
    if (!data || length == 0) return false;
    gfx::Bitmap out;
    const gfx::JpegRows rows = [&out](int w, int h, size_t& stride) -> uint8_t* {
        try {
            out.setSize(w, h);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        stride = size_t(out.strideBytes());
        return reinterpret_cast<uint8_t*>(out.bits());
    };
    if (gfx::decodeJpeg(data, length, gfx::JpegPixels::Bgra, 0, 0, rows) != gfx::PictureData::Whole) return false;
    picture = std::move(out);
    return true;
}

}  // namespace plat::capture
