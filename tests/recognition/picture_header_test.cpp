// Picture files as the library opens them: the size a header announces, read without decoding, in
// every format the library opens; other formats never reach the image library; a header that
// announces a huge size is refused before anything is decoded, whatever the format.
#include "recognition/extract.h"
#include "recognition/operations.h"
#include "recognition/temp_dir.h"
#include "recognition/twist.h"
#include "recognition/synthetic.h"
#include "support/damaged_pictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirak;

namespace {

// An 8-bit gray TIFF (or BigTIFF) in either byte order whose strips all share one block of zeros,
// so that a picture of any size is a small file that decodes whole. With tile > 0 only the tile
// size fields stand where the strip fields would (a header to be read, not decoded).
std::string GrayTiff(uint32_t w, uint32_t h, bool big = false, bool littleEndian = true, uint32_t tile = 0)
{
    std::string f;
    auto put = [&](uint64_t v, int n) {
        for (int k = 0; k < n; ++k)
            f.push_back(char((v >> (8 * (littleEndian ? k : n - 1 - k))) & 0xFF));
    };
    const int ob = big ? 8 : 4;
    f += littleEndian ? "II" : "MM";
    put(big ? 43 : 42, 2);
    if (big) {
        put(8, 2);
        put(0, 2);
    }
    const size_t directoryAt = f.size();
    put(0, ob);
    const uint32_t rows = 8, strips = (h + rows - 1) / rows;
    const uint64_t block = uint64_t(w) * rows, dataAt = f.size();
    f.append(size_t(block), '\0');
    const uint64_t offsetsAt = f.size();
    for (uint32_t i = 0; i < strips; ++i)
        put(dataAt, ob);
    const uint64_t countsAt = f.size();
    for (uint32_t i = 0; i < strips; ++i)
        put(block, ob);
    struct Entry {
        uint16_t tag, type;
        uint64_t count, value;
    };
    const uint16_t whole = big ? 16 : 4;   // LONG8 or LONG
    std::vector<Entry> entries = {{256, whole, 1, w}, {257, whole, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1}};
    if (tile) {
        entries.push_back({322, whole, 1, tile});
        entries.push_back({323, whole, 1, tile});
    } else {
        entries.push_back({273, whole, strips, strips == 1 ? dataAt : offsetsAt});
        entries.push_back({277, 3, 1, 1});
        entries.push_back({278, whole, 1, rows});
        entries.push_back({279, whole, strips, strips == 1 ? block : countsAt});
    }
    const uint64_t directory = f.size();
    for (int k = 0; k < ob; ++k)
        f[directoryAt + size_t(k)] = char((directory >> (8 * (littleEndian ? k : ob - 1 - k))) & 0xFF);
    put(entries.size(), big ? 8 : 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, ob);
        const int size = e.count == 1 ? (e.type == 3 ? 2 : e.type == 16 ? 8 : 4) : ob;
        put(e.value, size);   // left-justified in the value field
        put(0, ob - size);
    }
    put(0, ob);
    return f;
}

// A WebP file of one chunk ("VP8 ", "VP8L" or "VP8X") whose header announces w x h, followed by
// bytes that decode to nothing.
std::string Webp(const std::string& chunk, uint32_t w, uint32_t h)
{
    std::string body;
    auto put = [&](uint64_t v, int n) {
        for (int k = 0; k < n; ++k)
            body.push_back(char((v >> (8 * k)) & 0xFF));
    };
    if (chunk == "VP8 ") {
        put(0x0010, 3);   // frame tag
        body += "\x9d\x01\x2a";
        put(w, 2);
        put(h, 2);
    } else if (chunk == "VP8L") {
        body.push_back('\x2f');
        put((w - 1) | (uint64_t(h - 1) << 14), 4);
    } else {
        put(0, 4);   // flags
        put(w - 1, 3);
        put(h - 1, 3);
    }
    body.append(64, '\x55');
    std::string chunkBytes = chunk;
    const uint32_t n = uint32_t(body.size());
    for (int k = 0; k < 4; ++k)
        chunkBytes.push_back(char((n >> (8 * k)) & 0xFF));
    chunkBytes += body;
    std::string f = "RIFF";
    const uint32_t riff = uint32_t(4 + chunkBytes.size());
    for (int k = 0; k < 4; ++k)
        f.push_back(char((riff >> (8 * k)) & 0xFF));
    return f + "WEBP" + chunkBytes;
}

std::string Gif(uint16_t w, uint16_t h)
{
    std::string f = "GIF89a";
    f += {char(w & 0xFF), char(w >> 8), char(h & 0xFF), char(h >> 8), '\0', '\0', '\0'};
    return f + ";";
}

std::string SunRaster(uint32_t w, uint32_t h)
{
    std::string f = "\x59\xa6\x6a\x95";
    for (uint32_t v : {w, h, 24u, 0u, 1u, 0u, 0u})
        for (int k = 3; k >= 0; --k)
            f.push_back(char((v >> (8 * k)) & 0xFF));
    return f + std::string(64, '\0');
}

std::string Bytes(const std::vector<uchar>& b) { return std::string(b.begin(), b.end()); }

cv::Mat Decoded(const std::string& bytes)
{
    return cv::imdecode(std::vector<uchar>(bytes.begin(), bytes.end()), cv::IMREAD_COLOR);
}

} // namespace

TEST(PictureHeader, SizesAreReadWithoutDecodingInEveryFormatTheLibraryOpens)
{
    cv::Mat img(23, 37, CV_8UC3);
    cv::randu(img, 0, 256);
    struct Case {
        std::string name, bytes;
        cv::Size size;
        bool decodes = true;   // the image library reads the file at that size
    };
    std::vector<Case> cases;
    cv::Mat gray;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    for (const std::string ext : {".png", ".jpg", ".bmp", ".tif", ".webp", ".ppm", ".pgm", ".pbm", ".ras"}) {
        std::vector<uchar> buf;
        ASSERT_TRUE(cv::imencode(ext, ext == ".pgm" || ext == ".pbm" ? gray : img, buf)) << ext;
        cases.push_back({ext, Bytes(buf), {37, 23}});
    }
    std::vector<uchar> lossless;
    ASSERT_TRUE(cv::imencode(".webp", img, lossless, {cv::IMWRITE_WEBP_QUALITY, 101}));
    cases.push_back({"lossless webp", Bytes(lossless), {37, 23}});
    cases.push_back({"tiff", GrayTiff(40, 30), {40, 30}});
    cases.push_back({"big-endian tiff", GrayTiff(40, 30, false, false), {40, 30}});
    cases.push_back({"bigtiff", GrayTiff(40, 30, true), {40, 30}});
    cases.push_back({"big-endian bigtiff", GrayTiff(40, 30, true, false), {40, 30}});
    cases.push_back({"anymap with comments", "P5 # made by hand\n37 # wide\n\t23\n255\n" + std::string(37 * 23, '\x80'), {37, 23}});
    // Only read, not decoded.
    cases.push_back({"tiled tiff: the tile's room", GrayTiff(40, 30, false, true, 256), {256, 256}, false});
    cases.push_back({"webp canvas", Webp("VP8X", 300, 200), {300, 200}, false});
    cases.push_back({"gif", Gif(37, 23), {37, 23}, false});

    for (const Case& c : cases) {
        EXPECT_EQ(PeekPictureSize(c.bytes), c.size) << c.name;
        if (c.decodes) {
            EXPECT_EQ(Decoded(c.bytes).size(), c.size) << c.name << ": the test file is no picture";
        }
        // A header cut short never gives another size.
        for (size_t n = 0; n < std::min<size_t>(c.bytes.size(), 600); ++n) {
            const std::optional<cv::Size> s = PeekPictureSize(std::string_view(c.bytes).substr(0, n));
            EXPECT_TRUE(!s || *s == c.size) << c.name << " cut at " << n;
        }
    }

    // Headers that cannot be read whole or hold no size.
    std::string twice = GrayTiff(40, 30);
    const std::string widthEntry = std::string("\x00\x01\x04\x00", 4), lengthEntry = std::string("\x01\x01\x04\x00", 4);
    twice.replace(twice.find(lengthEntry), 4, widthEntry);                 // the width twice, no length
    std::string counted = GrayTiff(40, 30);
    counted[counted.find(widthEntry) + 4] = 2;                             // a width of two values
    std::string negative = GrayTiff(40, 30);
    const size_t width = negative.find(widthEntry);
    negative[width + 2] = 9;                                               // a signed width ...
    negative[width + 11] = '\x80';                                         // ... below 0
    const std::string unreadable[] = {
        twice, counted, negative,
        GrayTiff(40, 30).substr(0, 8),
        std::string("II*\0\xff\xff\xff\x7f", 8),                           // a directory past the end
        std::string("\xff\xd8\xff\xe0\x00\x01", 6),                        // a segment length below 2
        "P6\n37",  "P6 x 23", "P6\n99999999999 23\n255\n", "P7\n", "P6",
        "GIF89a\x25",
        Webp("VP8 ", 37, 23).replace(23, 3, "abc"),                        // no start code
        "#?RADIANCE\n", "hello world",
    };
    for (const std::string& bytes : unreadable)
        EXPECT_EQ(PeekPictureSize(bytes), std::nullopt) << "case " << (&bytes - unreadable);
}

TEST(PictureHeader, OtherFormatsNeverReachTheImageLibrary)
{
    TempDir tmp;
    const cv::Mat img(240, 320, CV_8UC3, cv::Scalar(10, 120, 200));
    for (const char* ext : {".hdr", ".jp2", ".pam"}) {
        std::vector<uchar> buf;
        ASSERT_TRUE(cv::imencode(ext, img, buf)) << ext;
        const std::string path = tmp.path(std::string("picture") + ext);
        WriteFile(path, Bytes(buf));
        ASSERT_EQ(cv::imread(path).size(), img.size()) << ext << ": the image library reads it";
        cv::Mat picture;
        EXPECT_EQ(LoadPicture(path, picture), -1) << ext;
        EXPECT_TRUE(picture.empty());
    }
}

TEST(PictureHeader, HugeSizesAreRefusedBeforeAnythingIsDecoded)
{
    TempDir tmp;
    // A 180 KB TIFF that decodes to 20000 x 20000 pixels (1.2 GB), and headers of other formats
    // announcing sizes far beyond the library's limits.
    const std::string bomb = GrayTiff(20000, 20000);
    ASSERT_LT(bomb.size(), 200000u);
    const std::pair<const char*, std::string> files[] = {
        {"bomb.tif", bomb},
        {"bomb-big.tif", GrayTiff(20000, 20000, true, false)},
        {"tiles.tif", GrayTiff(100, 100, false, true, 20000)},   // small, but a tile of 400 megapixels
        {"lossless.webp", Webp("VP8L", 16383, 16383)},
        {"lossy.webp", Webp("VP8 ", 16383, 16383)},
        {"canvas.webp", Webp("VP8X", 20000, 20000)},
        {"huge.gif", Gif(65535, 65535)},
        {"huge.ppm", "P6\n20000 20000\n255\n" + std::string(4096, '\x7f')},
        {"huge.ras", SunRaster(20000, 20000)},
    };
    const std::string out = tmp.path("out.png"), db = tmp.path("images.db");
    for (const auto& [name, bytes] : files) {
        const std::string path = tmp.path(name);
        WriteFile(path, bytes);
        const PeakMemory twist = MeasurePeakMemory([&] { return TwistImage(path, out); });
        EXPECT_EQ(twist.result, kPictureSizeRefused) << name;
        EXPECT_GE(twist.growthMB, 0) << name;
        EXPECT_LT(twist.growthMB, 100) << name;
        EXPECT_EQ(ExtractImage(path, out), kPictureSizeRefused) << name;
        EXPECT_EQ(RegisterImage(db, path, 1), kPictureSizeRefused) << name;
        EXPECT_EQ(SearchImage(db, path), kPictureSizeRefused) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(db));
}

// Scans are counted from the markers: one for a baseline picture, every scan of a progressive one,
// none inside a segment (an Exif thumbnail is a whole JPEG picture of its own), none of other data.
TEST(PictureHeader, JpegScansAreCountedFromTheMarkers)
{
    std::vector<uchar> baseline, progressive;
    const cv::Mat page = synth::TextPage(3, 200, 120);
    ASSERT_TRUE(cv::imencode(".jpg", page, baseline));
    ASSERT_TRUE(cv::imencode(".jpg", page, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const std::string base(baseline.begin(), baseline.end());
    // An APP1 segment right behind the start marker holding the whole baseline picture.
    const size_t n = base.size() + 2;
    const std::string withThumbnail = base.substr(0, 2) + "\xFF\xE1" + char(n >> 8) + char(n & 0xFF) + base + base.substr(2);
    std::vector<uint8_t> grey(64 * 48, 128);
    for (size_t i = 0; i < grey.size(); i += 3) grey[i] = 20;
    const struct {
        const char* name;
        std::string bytes;
        int64_t scans;
    } cases[] = {
        {"baseline", base, 1},
        {"progressive", std::string(progressive.begin(), progressive.end()), 10},
        {"many scans", test_support::progressiveJpeg(grey, 64, 48, 150), 150},
        {"thumbnail in a segment", withThumbnail, 1},
        {"not a JPEG picture", "\x89PNG\r\n\x1a\n and so on", 0},
        {"cut in the header", base.substr(0, 30), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegScanCount(c.bytes), c.scans) << c.name;
}
