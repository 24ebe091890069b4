#pragma once
// One table of picture files that every reader of pictures must take alike (the board, the
// recognition library, the camera's stills): good pictures that must open, among them the largest
// and unusual but valid ones; pictures cut short or damaged, which must be told as damaged; and
// pictures beyond the limits, which must be told as too large. Made in memory by the encoders on
// the machine (libjpeg, zlib); the large ones once per process.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "support/damaged_pictures.h"

namespace test_support {

enum class PictureVerdict { Opens, Damaged, TooLarge };

struct PictureCase {
    std::string name;
    std::string bytes;
    std::string extension;   // ".jpg" or ".png"
    PictureVerdict verdict;
    int width = 0, height = 0;   // of a picture that opens
};

namespace picture_cases_detail {

struct JpegSettings {
    int components = 3;          // 1 grey, 3 colour, 4 CMYK
    bool subsampled = true;      // 4:2:0 (colour only); false: 4:4:4
    bool progressive = false;    // the encoder's standard progression
    int quality = 85;
};

// A smooth picture with some edges: cheap to encode at any size.
inline std::string jpeg(int width, int height, const JpegSettings& s)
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
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, s.quality, TRUE);
    if (s.components == 3 && !s.subsampled)
        for (int i = 0; i < 3; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (s.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(s.components));
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < s.components; ++k)
                row[size_t(x) * size_t(s.components) + size_t(k)] =
                    JSAMPLE(((x / 64 + y / 64) % 2 ? 60 : 190) + (x * (k + 1) + y) % 50);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(mem), memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

inline void put32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

inline std::string chunk(const char* type, const std::string& data, bool rightSum = true)
{
    std::string c;
    put32(c, uint32_t(data.size()));
    c += std::string(type, 4) + data;
    uLong sum = crc32(0L, reinterpret_cast<const Bytef*>(c.data() + 4), uInt(data.size() + 4));
    put32(c, uint32_t(rightSum ? sum : sum ^ 0x5A5A5A5Au));
    return c;
}

// An RGB PNG picture of 8 or 16 bits a channel, optionally with a text chunk (an optional one)
// whose check sum is wrong.
inline std::string png(int width, int height, int bits, bool badOptionalChunk = false, bool badPictureChunk = false)
{
    const size_t bytesPerPixel = size_t(3 * bits / 8);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);   // no filter
        for (int x = 0; x < width; ++x)
            for (size_t k = 0; k < bytesPerPixel; ++k)
                raw.push_back(char((x * 7 + y * 3 + int(k) * 40) & 0xFF));
    }
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 6);
    packed.resize(packedSize);
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += char(bits);
    header += char(2);   // RGB
    header += std::string(3, '\0');
    std::string out("\x89PNG\r\n\x1a\n", 8);
    out += chunk("IHDR", header);
    if (badOptionalChunk)
        out += chunk("tEXt", std::string("Comment\0made by a test", 22), false);
    out += chunk("IDAT", packed, !badPictureChunk);
    out += chunk("IEND", "");
    return out;
}

// The data up to (not including) the n-th scan's marker, without an end marker.
inline std::string firstScans(const std::string& bytes, int n)
{
    size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = bytes.find("\xFF\xDA", at + 1);
        if (at == std::string::npos)
            return bytes;
    }
    return bytes.substr(0, at);
}

// The width and height in the frame header (SOF) of JPEG data replaced.
inline std::string withJpegSize(std::string bytes, int width, int height)
{
    for (size_t at = 2; at + 9 < bytes.size(); ++at)
        if (uint8_t(bytes[at]) == 0xFF && (uint8_t(bytes[at + 1]) == 0xC0 || uint8_t(bytes[at + 1]) == 0xC2)) {
            bytes[at + 5] = char(height >> 8);
            bytes[at + 6] = char(height & 0xFF);
            bytes[at + 7] = char(width >> 8);
            bytes[at + 8] = char(width & 0xFF);
            break;
        }
    return bytes;
}

} // namespace picture_cases_detail

// The table. With large = false the two largest good pictures are left out (a quick run).
inline const std::vector<PictureCase>& pictureCases(bool large = true)
{
    using namespace picture_cases_detail;
    static const std::vector<PictureCase> small = [] {
        std::vector<PictureCase> t;
        const std::string plain = jpeg(640, 480, {});
        const std::string progressive = jpeg(640, 480, {3, false, true});
        auto add = [&t](std::string name, std::string bytes, const char* ext, PictureVerdict v, int w = 0, int h = 0) {
            t.push_back({std::move(name), std::move(bytes), ext, v, w, h});
        };
        using V = PictureVerdict;
        add("baseline JPEG", plain, ".jpg", V::Opens, 640, 480);
        // two stray bytes before the second segment, which decoders skip with a warning
        add("JPEG with stray bytes between segments", plain.substr(0, 2 + 18) + std::string("\x12\x34", 2) + plain.substr(20),
            ".jpg", V::Opens, 640, 480);
        add("JPEG without its end marker, data whole", plain.substr(0, plain.size() - 2), ".jpg", V::Opens, 640, 480);
        add("camera frame: no end marker, zero padding", plain.substr(0, plain.size() - 2) + std::string(300, '\0'),
            ".jpg", V::Opens, 640, 480);
        add("camera frame: zero padding after the end marker", plain + std::string(300, '\0'), ".jpg", V::Opens, 640, 480);
        add("progressive JPEG 4:4:4", progressive, ".jpg", V::Opens, 640, 480);
        add("progressive JPEG without its end marker, every scan whole", progressive.substr(0, progressive.size() - 2),
            ".jpg", V::Opens, 640, 480);
        add("grey JPEG", jpeg(320, 200, {1, false, false}), ".jpg", V::Opens, 320, 200);
        add("CMYK JPEG", jpeg(320, 200, {4, false, false}), ".jpg", V::Opens, 320, 200);
        add("PNG", png(300, 200, 8), ".png", V::Opens, 300, 200);
        add("16-bit PNG", png(300, 200, 16), ".png", V::Opens, 300, 200);
        add("PNG with a bad check sum in an optional chunk", png(300, 200, 8, true), ".png", V::Opens, 300, 200);

        add("JPEG cut short", cutTo(plain, 0.6), ".jpg", V::Damaged);
        add("JPEG cut short, with its end marker", cutTo(plain, 0.6) + "\xFF\xD9", ".jpg", V::Damaged);
        add("camera frame cut short, zero padding", cutTo(plain, 0.6) + std::string(300, '\0'), ".jpg", V::Damaged);
        add("JPEG with its middle gone", middleRemoved(plain), ".jpg", V::Damaged);
        add("progressive JPEG cut between scans", firstScans(progressive, 4), ".jpg", V::Damaged);
        add("progressive JPEG cut inside a scan", cutTo(progressive, 0.8), ".jpg", V::Damaged);
        add("JPEG header only", plain.substr(0, 300), ".jpg", V::Damaged);
        add("PNG cut short", cutTo(png(300, 200, 8), 0.7), ".png", V::Damaged);
        add("PNG with a bad check sum in its picture data", png(300, 200, 8, false, true), ".png", V::Damaged);

        add("JPEG announcing 8193 x 8192", withJpegSize(plain, 8193, 8192), ".jpg", V::TooLarge);
        add("JPEG announcing 16385 x 100", withJpegSize(plain, 16385, 100), ".jpg", V::TooLarge);
        std::vector<uint8_t> grey(size_t(64) * 48, 128);
        add("progressive JPEG of 101 scans", progressiveJpeg(grey, 64, 48, 101), ".jpg", V::TooLarge);
        return t;
    }();
    static const std::vector<PictureCase> all = [] {
        std::vector<PictureCase> t = small;
        t.push_back({"50-megapixel progressive JPEG 4:4:4 (8688 x 5792)", jpeg(8688, 5792, {3, false, true, 75}), ".jpg",
                     PictureVerdict::Opens, 8688, 5792});
        t.push_back({"8192 x 8192 progressive JPEG of 10 scans", jpeg(8192, 8192, {3, true, true, 75}), ".jpg",
                     PictureVerdict::Opens, 8192, 8192});
        return t;
    }();
    return large ? all : small;
}

} // namespace test_support
