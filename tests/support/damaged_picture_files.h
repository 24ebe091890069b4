#pragma once
// Damaged picture files in every format the program opens by extension: each an encoding of a
// detailed picture cut to half its size (and a JPEG picture whose middle is gone but whose end
// marker is there), written into a folder.
#include "support/damaged_pictures.h"

#include "platform/gfx/codec.h"

#include <fstream>
#include <string>
#include <vector>

namespace test_support {

// A picture with detail everywhere, so that every part of its file holds some of it.
inline plat::gfx::Bitmap detailedPicture(int w = 160, int h = 120)
{
    plat::gfx::Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, plat::gfx::argb(255, uint8_t(x * 7 + y), uint8_t((x ^ y) * 3), uint8_t(x * y)));
    return b;
}

// The files' paths. extensions: the formats wanted, by extension (".jpg", ".png", ".bmp", ".tif",
// ".gif"); the extension's case is kept in the file name.
inline std::vector<std::string> writeDamagedPictures(const std::string& folder,
                                                     const std::vector<std::string>& extensions)
{
    std::vector<std::string> files;
    auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        files.push_back(path);
    };
    for (const std::string& ext : extensions) {
        std::vector<uint8_t> bytes;
        if (!plat::gfx::encodePicture(detailedPicture(), plat::gfx::formatFromExtension(ext), bytes, 90))
            continue;
        const std::string whole(bytes.begin(), bytes.end());
        write("cut-in-half" + ext, cutTo(whole, 0.5));
        if (plat::gfx::formatFromExtension(ext) == plat::gfx::PictureFormat::Jpeg)
            write("middle-gone" + ext, middleRemoved(whole));
    }
    return files;
}

} // namespace test_support
