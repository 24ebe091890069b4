#pragma once
// Picture codec. Files are read and written by their extension (".jpg"/".jpeg", ".bmp", ".png",
// ".tif"/".tiff", ".gif", compared in lower case); bytes in memory are recognised by content.
// Failures return false and leave the output untouched: damaged input never throws or crashes.
// A picture whose data is damaged or cut short is refused, not shown with its missing part blank
// (picture_data.h has the rule); so is a picture beyond the limits there (kMaxPicturePixels,
// kMaxPictureSide, kMaxJpegScans), which pictureFileTooLarge then tells apart.
#include "platform/gfx/bitmap.h"
#include "platform/gfx/picture_data.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gfx {

enum class PictureFormat { Unknown, Jpeg, Bmp, Png, Tiff, Gif };

// From a file name or path ("a/b.JPG") or a bare extension (".jpg"); Unknown otherwise.
PictureFormat formatFromExtension(std::string_view pathOrExtension);

bool decodePicture(const void* data, size_t size, Bitmap& out);
// JPEG data into a BGRA picture, reduced in the decoder as decodeJpeg does; out is set only when
// the result is Whole.
PictureData decodeJpegPicture(const uint8_t* data, size_t size, int boxWidth, int boxHeight, Bitmap& out);
// The size a picture in memory would decode to, read from its header without decoding it; false
// when the header does not tell.
bool pictureSize(const void* data, size_t size, int& width, int& height);
// quality 0..100 is used by JPEG only.
bool encodePicture(const Bitmap& bmp, PictureFormat format, std::vector<uint8_t>& out, int quality = 100);

// Unknown extensions are refused.
bool readPicture(const std::string& path, Bitmap& out);
// Whether a picture file is refused for its size: a file larger than the readers read, a picture
// larger than its header may announce, or a JPEG picture of too many scans. The readers refuse such
// a file; for any other file they refuse, it is missing, damaged or not a picture.
bool pictureFileTooLarge(const std::string& path);
bool writePicture(const Bitmap& bmp, const std::string& path, int quality = 100);

// Reads a picture scaled down (aspect kept) to fit within maxWidth x maxHeight; smaller pictures
// keep their size. JPEG pictures are decoded at reduced size where the decoder allows it. With
// useEmbedded, a JPEG picture's embedded (Exif) thumbnail is used when it has a readable one.
// decodeThumbnail does the same for a picture in memory.
bool readThumbnail(const std::string& path, int maxWidth, int maxHeight, Bitmap& out, bool useEmbedded = false);
bool decodeThumbnail(const void* data, size_t size, int maxWidth, int maxHeight, Bitmap& out,
                     bool useEmbedded = false);

// The embedded thumbnail's bytes inside JPEG data (a pointer into data); false when there is none.
bool findEmbeddedThumbnail(const uint8_t* data, size_t size, const uint8_t*& thumb, size_t& thumbSize);

} // namespace plat::gfx
