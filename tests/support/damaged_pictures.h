#pragma once
// Damaged picture files for tests and benchmarks: encodings cut short, and progressive JPEG
// pictures of many scans, among them the costliest picture the readers take. Encoders are the ones
// on the machine (libjpeg for the scans).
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

// A colour JPEG picture of width x height blue-green-red pixels (3 bytes each) without subsampling
// (4:4:4), progressive with successive approximation over the most scans a reader takes
// (kMaxJpegScans, 100): the DC in 11 scans from bit 10 (the encoder's most) down, and each
// component's AC bands each in 11 scans from bit 10 down (the last coefficient of component 2 in
// one scan of its own). Every scan walks its whole
// component, and refinement scans are the decoder's slowest kind: on noise, the costliest picture
// of its size. progressive = false gives the same picture as one baseline scan.
inline std::string costliestJpeg(const uint8_t* bgr, int width, int height, int quality, bool progressive = true)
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
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    for (int i = 0; i < 3; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    std::vector<jpeg_scan_info> script;
    auto band = [&script](int comps, int component, int ss, int se, int firstBit) {
        jpeg_scan_info first{};
        first.comps_in_scan = comps;
        for (int k = 0; k < comps; ++k)
            first.component_index[k] = comps == 1 ? component : k;
        first.Ss = ss;
        first.Se = se;
        first.Ah = 0;
        first.Al = firstBit;
        script.push_back(first);
        for (int bit = firstBit - 1; bit >= 0; --bit) {
            jpeg_scan_info refine = first;
            refine.Ah = bit + 1;
            refine.Al = bit;
            script.push_back(refine);
        }
    };
    band(3, 0, 0, 0, 10);
    for (int component = 0; component < 2; ++component) {
        band(1, component, 1, 2, 10);
        band(1, component, 3, 5, 10);
        band(1, component, 6, 63, 10);
    }
    band(1, 2, 1, 5, 10);
    band(1, 2, 6, 62, 10);
    band(1, 2, 63, 63, 0);
    if (progressive) {
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr + size_t(c.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(mem), memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

} // namespace test_support
