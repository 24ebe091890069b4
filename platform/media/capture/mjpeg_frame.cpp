/*
 * Decodes one camera frame into a bitmap and accepts it only when the codec reports it whole.
 */
#include "platform/media/capture/mjpeg_frame.h"

#include "platform/gfx/codec.h"

namespace plat::capture {

bool decodeMjpegPicture(const uint8_t* data, size_t length, gfx::Bitmap& picture) {
    if (!data || length == 0) return false;
    return gfx::decodeJpegPicture(data, length, 0, 0, picture) == gfx::PictureData::Whole;
}

}  // namespace plat::capture
