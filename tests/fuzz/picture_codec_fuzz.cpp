// The picture codec's readers over any bytes: whole pictures, thumbnails and embedded thumbnails.
#include "fuzz_support.h"

#include "platform/gfx/codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lumi_fuzz::startHeadlessGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::gfx::Bitmap bmp;
    if (plat::gfx::decodePicture(data, size, bmp) && (bmp.width() <= 0 || bmp.height() <= 0))
        __builtin_trap();   // a decoded picture always has pixels
    plat::gfx::Bitmap thumb;
    plat::gfx::decodeThumbnail(data, size, 64, 48, thumb, true);
    const uint8_t* embedded = nullptr;
    size_t embeddedSize = 0;
    if (plat::gfx::findEmbeddedThumbnail(data, size, embedded, embeddedSize)
        && (embedded < data || embedded + embeddedSize > data + size))
        __builtin_trap();   // the embedded picture lies inside the input
    return 0;
}
