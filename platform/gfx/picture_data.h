#pragma once
// Whether a picture file's data is whole: the checks every reader of pictures makes before it
// trusts a decoder with them. Kept free of the toolkit, so that the program's stand-alone libraries
// use them too.
#include <cstddef>
#include <cstdint>

namespace plat::gfx {

// Ordinary progressive pictures have about ten scans; every scan walks the whole picture.
constexpr int kMaxJpegScans = 100;

// False when the bytes are a BMP, GIF or PNG picture whose data stops before the picture it
// describes ends, or a PNG picture with a chunk whose check sum is wrong (common readers hand back
// what they decoded of some such pictures without an error). True for whole pictures and for every
// other kind of data.
bool pictureDataWhole(const uint8_t* data, size_t size);

// False when the bytes are a JPEG picture that the decoder reports damaged or cut short (a warning
// about the data is enough: readers that only log warnings show the missing part grey), or that
// holds more than kMaxJpegScans scans. The picture is decoded at an eighth of its size to find out.
// True for whole pictures and for every other kind of data.
bool jpegDataWhole(const uint8_t* data, size_t size);

} // namespace plat::gfx
