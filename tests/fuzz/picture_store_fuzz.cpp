// The button-picture store over any bytes: opened, every name looked up and its picture decoded.
#include "platform/gfx/codec.h"
#include "platform/gfx/picture_store.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::gfx::PictureStore store;
    if (!store.openBytes(data, size))
        return 0;
    for (const std::string& name : store.names()) {
        const uint8_t* bytes = nullptr;
        size_t n = 0;
        if (store.find(name, bytes, n)) {
            plat::gfx::Bitmap bmp;
            plat::gfx::decodePicture(bytes, n, bmp);
        }
    }
    return 0;
}
