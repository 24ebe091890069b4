#pragma once
// Damaged picture files for tests and benchmarks: encodings cut short, and progressive JPEG
// pictures of many scans. Encoders are the ones on the machine (libjpeg for the scans).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace test_support {

// The bytes cut to the given fraction of their size (at least one byte is left out).
inline std::string cutTo(const std::string& bytes, double fraction)
{
    size_t n = size_t(double(bytes.size()) * fraction);
    if (n >= bytes.size())
        n = bytes.size() - 1;
    return bytes.substr(0, n);
}

// A JPEG picture whose middle is gone while its start and its end marker are there.
inline std::string middleRemoved(const std::string& bytes)
{
    return bytes.substr(0, bytes.size() / 2) + bytes.substr(bytes.size() - 2);
}

// A progressive JPEG picture of 8-bit grey rows (width x height bytes) with `scans` scans: the first
// scans code the whole picture, the rest repeat its first (DC) scan, which a decoder reads without
// any warning and which walks every block of the picture again. At least 2 scans.
inline std::string progressiveJpeg(const std::vector<uint8_t>& grey, int width, int height, int scans)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    // DC at full precision (so that a repeat of it is a consistent progression), then all of AC.
    static jpeg_scan_info script[2];
    script[0] = {1, {0}, 0, 0, 0, 0};
    script[1] = {1, {0}, 1, 63, 0, 0};
    c.scan_info = script;
    c.num_scans = 2;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(grey.data() + size_t(c.next_scanline) * size_t(width));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(mem), memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);

    // The first scan: from its marker up to the next marker that is not in the coded data.
    const size_t first = out.find("\xFF\xDA");
    size_t end = first + 2 + ((uint8_t(out[first + 2]) << 8) | uint8_t(out[first + 3]));
    while (end + 1 < out.size() &&
           !(uint8_t(out[end]) == 0xFF && uint8_t(out[end + 1]) != 0 &&
             !(uint8_t(out[end + 1]) >= 0xD0 && uint8_t(out[end + 1]) <= 0xD7)))
        ++end;
    const std::string dcScan = out.substr(first, end - first);
    std::string repeats;
    for (int i = 2; i < scans; ++i)
        repeats += dcScan;
    out.insert(end, repeats);
    return out;
}

} // namespace test_support
