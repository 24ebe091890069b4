// Picture codec: round trips per extension, files and memory, thumbnails, damaged input.
#include "platform/gfx/codec.h"

#include "platform/core/temp_dir.h"
#include "platform/gfx/qimage_view.h"
#include "support/damaged_picture_files.h"
#include "support/small_disk.h"
#include "support/unprivileged.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat::gfx;
namespace fs = std::filesystem;

namespace {

// A picture with flat colour blocks, so lossy coding can be checked within a tolerance.
Bitmap blocks(int w, int h, bool withAlpha) {
    Bitmap b(w, h);
    const Color32 colors[4] = {argb(255, 200, 30, 30), argb(255, 30, 200, 30), argb(255, 30, 30, 200),
                               argb(255, 240, 240, 20)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color32 c = colors[(x * 2 / w) + 2 * (y * 2 / h)];
            if (withAlpha && x < w / 4 && y < h / 4) c = kTransparent;
            b.setPixel(x, y, c);
        }
    return b;
}

// Largest channel difference; lossy formats (margin > 0) are compared away from the block edges,
// where subsampled colour is smeared over a pixel or two.
int maxDiff(const Bitmap& a, const Bitmap& b, bool compareAlpha, int margin = 0) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (margin > 0 && (std::abs(x - a.width() / 2) <= margin || std::abs(y - a.height() / 2) <= margin))
                continue;
            const Color32 p = a.pixel(x, y), q = b.pixel(x, y);
            if (compareAlpha) worst = std::max(worst, std::abs(alphaOf(p) - alphaOf(q)));
            if (alphaOf(p) == 0 && compareAlpha) continue;
            worst = std::max({worst, std::abs(redOf(p) - redOf(q)), std::abs(greenOf(p) - greenOf(q)),
                              std::abs(blueOf(p) - blueOf(q))});
        }
    return worst;
}

using plat::core::TempDir;

struct Case {
    const char* name;       // file name: the extension picks the format
    PictureFormat format;
    bool keepsAlpha;
    int tolerance;          // largest colour difference allowed after the round trip
};

const Case kCases[] = {
    {"a.png", PictureFormat::Png, true, 0},   {"a.PNG", PictureFormat::Png, true, 0},
    {"a.bmp", PictureFormat::Bmp, false, 0},  {"a.gif", PictureFormat::Gif, true, 0},
    {"a.Gif", PictureFormat::Gif, true, 0},   {"a.tif", PictureFormat::Tiff, true, 0},
    {"a.tiff", PictureFormat::Tiff, true, 0}, {"a.jpg", PictureFormat::Jpeg, false, 12},
    {"a.JPEG", PictureFormat::Jpeg, false, 12},
};

} // namespace

TEST(Codec, FormatFromExtensionIgnoresCaseAndFolders) {
    EXPECT_EQ(formatFromExtension("x/y.JpG"), PictureFormat::Jpeg);
    EXPECT_EQ(formatFromExtension(".tiff"), PictureFormat::Tiff);
    EXPECT_EQ(formatFromExtension("dir.png/file"), PictureFormat::Unknown);
    EXPECT_EQ(formatFromExtension("file.webp"), PictureFormat::Unknown);
    EXPECT_EQ(formatFromExtension("noext"), PictureFormat::Unknown);
}

TEST(Codec, FileRoundTripPerExtension) {
    TempDir dir("gfx_codec");
    for (bool alpha : {false, true}) {
        const Bitmap src = blocks(64, 32, alpha);   // colour edges on JPEG block edges
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (alpha ? " with alpha" : ""));
            ASSERT_EQ(formatFromExtension(c.name), c.format);
            const std::string path = dir.file(c.name);
            ASSERT_TRUE(writePicture(src, path));
            Bitmap back;
            ASSERT_TRUE(readPicture(path, back));
            ASSERT_EQ(back.width(), 64);
            ASSERT_EQ(back.height(), 32);
            if (alpha && c.keepsAlpha) {
                EXPECT_EQ(alphaOf(back.pixel(0, 0)), 0);
                EXPECT_EQ(alphaOf(back.pixel(63, 31)), 255);
            }
            if (alpha && !c.keepsAlpha) {
                // Formats without alpha come back opaque; lossy ones smear the hard edges.
                EXPECT_EQ(alphaOf(back.pixel(0, 0)), 255);
                if (c.tolerance > 0) continue;
            }
            EXPECT_LE(maxDiff(src, back, alpha && c.keepsAlpha, c.tolerance ? 2 : 0), c.tolerance);
            // The same bytes come out of memory.
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(encodePicture(src, c.format, bytes));
            Bitmap mem;
            ASSERT_TRUE(mem.loadFromBytes(bytes.data(), bytes.size()));
            EXPECT_LE(maxDiff(src, mem, alpha && c.keepsAlpha, c.tolerance ? 2 : 0), c.tolerance);
        }
    }
}

TEST(Codec, GifWithManyColoursStaysClose) {
    Bitmap src(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) src.setPixel(x, y, argb(255, uint8_t(x * 4), uint8_t(y * 4), uint8_t(128)));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodePicture(src, PictureFormat::Gif, bytes));
    Bitmap back;
    ASSERT_TRUE(decodePicture(bytes.data(), bytes.size(), back));
    ASSERT_EQ(back.width(), 64);
    EXPECT_LE(maxDiff(src, back, false), 64);
}

TEST(Codec, BadInputFailsAndLeavesTheBitmap) {
    TempDir dir("gfx_codec");
    Bitmap b(3, 2, argb(255, 1, 2, 3));
    const Bitmap before = b;
    const char junk[] = "not a picture at all";
    EXPECT_FALSE(b.loadFromBytes(junk, sizeof junk));
    EXPECT_FALSE(b.loadFromBytes(nullptr, 0));
    // A truncated PNG.
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePicture(blocks(50, 50, false), PictureFormat::Png, png));
    png.resize(png.size() / 3);
    EXPECT_FALSE(decodePicture(png.data(), png.size(), b));
    EXPECT_FALSE(readPicture(dir.file("missing.png"), b));
    {
        std::ofstream(dir.file("junk.jpg")) << "garbage";
    }
    EXPECT_FALSE(readPicture(dir.file("junk.jpg"), b));
    // Pictures of formats the program does not take are refused, whatever the toolkit could read
    // (a one-pixel PPM, and an MNG animation whose decoder took half a minute of a fuzzer's time).
    const char ppm[] = "P6 1 1 255\n\x10\x20\x30";
    EXPECT_FALSE(decodePicture(ppm, sizeof ppm - 1, b));

    {
        std::ofstream(dir.file("pixel.png"), std::ios::binary).write(ppm, sizeof ppm - 1);
    }
    EXPECT_FALSE(readPicture(dir.file("pixel.png"), b));
    // Known content behind an unknown extension is refused; unknown extensions are not written.
    ASSERT_TRUE(writePicture(blocks(8, 8, false), dir.file("ok.png")));
    fs::copy_file(dir.file("ok.png"), dir.file("ok.xyz"));
    EXPECT_FALSE(readPicture(dir.file("ok.xyz"), b));
    EXPECT_FALSE(writePicture(b, dir.file("out.xyz")));
    EXPECT_FALSE(fs::exists(dir.file("out.xyz")));
    EXPECT_FALSE(writePicture(Bitmap(), dir.file("empty.png")));
    EXPECT_FALSE(writePicture(b, dir.file("no/such/folder/x.png")));
    {
        // A picture that cannot be written whole leaves the file it was to replace as it was.
        const std::string kept = dir.file("kept.png");
        ASSERT_TRUE(writePicture(blocks(8, 8, false), kept));
        const auto size = fs::file_size(kept);
        test_support::SmallDisk disk(dir.file("disk"), 64 * 1024);
        const std::string onDisk = dir.file("disk/page.png");
        ASSERT_TRUE(writePicture(blocks(8, 8, false), onDisk));
        disk.fill();
        EXPECT_FALSE(writePicture(blocks(400, 400, true), onDisk));
        Bitmap back;
        ASSERT_TRUE(readPicture(onDisk, back));
        EXPECT_EQ(back.width(), 8);
        EXPECT_EQ(fs::file_size(kept), size);
    }
    ASSERT_EQ(b.width(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.pixel(x, y), before.pixel(x, y));
}

// As an ordinary user in a folder that user may write, a picture the user may not write (read only,
// or another user's) is refused and keeps every byte.
TEST(Codec, APictureTheProcessMayNotWriteIsRefusedAndKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the rights to become another user";
    TempDir dir("gfx_codec");
    const std::string folder = dir.file("pictures"), page = folder + "/page.png";
    fs::create_directory(folder);
    fs::permissions(dir.path(), fs::perms(0755));
    ASSERT_EQ(::chown(folder.c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_TRUE(writePicture(blocks(8, 8, false), page));
    std::string before;
    ASSERT_TRUE(plat::core::readFile(page, before));
    struct Kind { const char* what; uid_t owner; mode_t mode; } kinds[] = {
        {"read only", test_support::kNobody, 0444}, {"another user's", 0, 0644}};
    for (const Kind& k : kinds) {
        ASSERT_EQ(::chown(page.c_str(), k.owner, k.owner), 0);
        ASSERT_EQ(::chmod(page.c_str(), k.mode), 0);
        EXPECT_EQ(test_support::RunUnprivileged([&] { return writePicture(blocks(16, 16, true), page) ? 1 : 0; }), 0)
            << k.what;
        std::string after;
        ASSERT_TRUE(plat::core::readFile(page, after));
        EXPECT_EQ(after, before) << k.what;
    }
}

TEST(Codec, ThumbnailFitsTheBoxKeepingAspect) {
    TempDir dir("gfx_codec");
    struct T {
        const char* file;
        int w, h, boxW, boxH, wantW, wantH;
    } cases[] = {
        {"t1.jpg", 400, 200, 100, 100, 100, 50},
        {"t2.png", 200, 400, 100, 100, 50, 100},
        {"t3.bmp", 300, 300, 64, 32, 32, 32},
        {"t4.png", 40, 20, 100, 100, 40, 20},   // smaller pictures keep their size
        {"t5.tif", 320, 240, 160, 160, 160, 120},
    };
    for (const T& t : cases) {
        SCOPED_TRACE(t.file);
        ASSERT_TRUE(writePicture(blocks(t.w, t.h, false), dir.file(t.file)));
        Bitmap thumb;
        ASSERT_TRUE(readThumbnail(dir.file(t.file), t.boxW, t.boxH, thumb));
        EXPECT_EQ(thumb.width(), t.wantW);
        EXPECT_EQ(thumb.height(), t.wantH);
        // Top-left block colour survives the reduction.
        const Color32 c = thumb.pixel(1, 1);
        EXPECT_NEAR(redOf(c), 200, 16);
        EXPECT_NEAR(greenOf(c), 30, 16);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodePicture(blocks(90, 30, false), PictureFormat::Png, bytes));
    Bitmap thumb;
    ASSERT_TRUE(decodeThumbnail(bytes.data(), bytes.size(), 45, 45, thumb));
    EXPECT_EQ(thumb.width(), 45);
    EXPECT_EQ(thumb.height(), 15);
}

namespace {

// A JPEG picture carrying an Exif block whose thumbnail is another JPEG picture.
std::vector<uint8_t> jpegWithThumbnail(const Bitmap& main, const Bitmap& thumb, uint32_t thumbOffsetShift = 0) {
    std::vector<uint8_t> body, small;
    EXPECT_TRUE(encodePicture(main, PictureFormat::Jpeg, body));
    EXPECT_TRUE(encodePicture(thumb, PictureFormat::Jpeg, small));
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0,   // little-endian, first directory at 8
                                 0, 0,                           // directory 0: no entries
                                 14, 0, 0, 0};                   // next directory at 14
    auto put16 = [&](uint32_t v) { tiff.push_back(uint8_t(v)); tiff.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    put16(2);
    put16(0x0201); put16(4); put32(1); put32(44 + thumbOffsetShift);
    put16(0x0202); put16(4); put32(1); put32(uint32_t(small.size()));
    put32(0);
    tiff.insert(tiff.end(), small.begin(), small.end());
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const size_t len = app1.size() + 2;
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len)};
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), body.begin() + 2, body.end());
    return out;
}

} // namespace

TEST(Codec, EmbeddedThumbnailOnlyWhenAskedAndReadable) {
    const Bitmap main(160, 90, argb(255, 220, 20, 20));
    const Bitmap thumb(40, 40, argb(255, 20, 20, 220));
    const std::vector<uint8_t> jpeg = jpegWithThumbnail(main, thumb);
    Bitmap t;
    ASSERT_TRUE(decodeThumbnail(jpeg.data(), jpeg.size(), 100, 100, t, true));
    EXPECT_EQ(t.width(), 40);
    EXPECT_EQ(t.height(), 40);
    EXPECT_GT(blueOf(t.pixel(20, 20)), 180);
    ASSERT_TRUE(decodeThumbnail(jpeg.data(), jpeg.size(), 100, 100, t, false));
    EXPECT_EQ(t.width(), 100);
    EXPECT_EQ(t.height(), 56);
    EXPECT_GT(redOf(t.pixel(50, 28)), 180);

    TempDir dir("gfx_codec");
    const std::string path = dir.file("photo.JPG");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    ASSERT_TRUE(readThumbnail(path, 100, 100, t, true));
    EXPECT_EQ(t.width(), 40);
    ASSERT_TRUE(readPicture(path, t));
    EXPECT_EQ(t.width(), 160);

    // A thumbnail pointing past its block: the picture itself is used.
    const std::vector<uint8_t> bad = jpegWithThumbnail(main, thumb, 100000);
    const uint8_t* p = nullptr;
    size_t n = 0;
    EXPECT_FALSE(findEmbeddedThumbnail(bad.data(), bad.size(), p, n));
    ASSERT_TRUE(decodeThumbnail(bad.data(), bad.size(), 100, 100, t, true));
    EXPECT_EQ(t.width(), 100);
    // Truncated anywhere: never a read outside, never a crash.
    for (size_t cut = 0; cut < 400 && cut < jpeg.size(); ++cut) findEmbeddedThumbnail(jpeg.data(), cut, p, n);
}

namespace {

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The picture in a format the toolkit writes (WebP, which the codec reads but does not write).
std::string qtEncoded(const Bitmap& b, const char* format) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, format);
    EXPECT_TRUE(writer.write(qimageView(b).convertToFormat(QImage::Format_RGB32))) << format;
    return out.toStdString();
}

} // namespace

// A picture cut short or with its middle gone is refused by every reader of the codec, in every
// format, also where the toolkit's reader hands back the part it decoded (JPEG, BMP, GIF); the
// bitmap keeps what it held.
TEST(Codec, DamagedPicturesAreRefusedInEveryFormat) {
    TempDir dir("gfx_codec");
    const Bitmap src = test_support::detailedPicture(160, 120);
    struct Format {
        const char* ext;
        std::string whole;
    };
    std::vector<Format> formats;
    const std::pair<PictureFormat, const char*> written[] = {{PictureFormat::Jpeg, ".jpg"}, {PictureFormat::Png, ".png"},
                                                            {PictureFormat::Bmp, ".bmp"}, {PictureFormat::Tiff, ".tif"},
                                                            {PictureFormat::Gif, ".gif"}};
    for (const auto& [f, ext] : written) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(encodePicture(src, f, bytes, 90));
        formats.push_back({ext, bytesOf(bytes)});
    }
    const Bitmap before(3, 2, argb(255, 1, 2, 3));
    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext);
        Bitmap b = before;
        ASSERT_TRUE(decodePicture(f.whole.data(), f.whole.size(), b)) << "the whole picture reads";
        ASSERT_EQ(b.width(), 160);
        std::vector<std::pair<std::string, std::string>> damaged = {
            {"half", test_support::cutTo(f.whole, 0.5)},
            {"nine tenths", test_support::cutTo(f.whole, 0.9)},
            {"last bytes", f.whole.substr(0, f.whole.size() - 3)},
        };
        if (std::string(f.ext) == ".jpg")
            damaged.push_back({"middle gone, end marker kept", test_support::middleRemoved(f.whole)});
        for (const auto& [how, bytes] : damaged) {
            SCOPED_TRACE(how);
            b = before;
            EXPECT_FALSE(decodePicture(bytes.data(), bytes.size(), b));
            EXPECT_FALSE(decodeThumbnail(bytes.data(), bytes.size(), 40, 30, b));
            const std::string path = dir.file(std::string("damaged") + f.ext);
            {
                std::ofstream(path, std::ios::binary) << bytes;
            }
            if (formatFromExtension(path) != PictureFormat::Unknown) {
                EXPECT_FALSE(readPicture(path, b));
                EXPECT_FALSE(readThumbnail(path, 40, 30, b, true));
            }
            ASSERT_EQ(b.width(), 3);
            EXPECT_EQ(b.pixel(2, 1), before.pixel(2, 1));
        }
    }
    // A whole picture of a format the program does not take is refused too (the toolkit reads it).
    const std::string webp = qtEncoded(src, "webp");
    ASSERT_FALSE(webp.empty());
    Bitmap b = before;
    EXPECT_FALSE(decodePicture(webp.data(), webp.size(), b));
    EXPECT_EQ(b.width(), 3);
}

// JPEG pictures through the codec's own decoder keep what the toolkit's reader gave: grey and
// colour pictures, reduced decoding for thumbnails, progressive pictures; one of more scans than
// any ordinary picture has is refused before it costs a decode of each.
TEST(Codec, JpegPicturesReadWholeAndProgressiveScansAreBounded) {
    const Bitmap src = blocks(96, 64, false);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encodePicture(src, PictureFormat::Jpeg, jpeg, 95));
    Bitmap b;
    ASSERT_TRUE(decodePicture(jpeg.data(), jpeg.size(), b));
    EXPECT_LE(maxDiff(src, b, false, 2), 12);
    EXPECT_EQ(alphaOf(b.pixel(0, 0)), 255);
    ASSERT_TRUE(decodeThumbnail(jpeg.data(), jpeg.size(), 24, 24, b));
    EXPECT_EQ(b.width(), 24);
    EXPECT_EQ(b.height(), 16);
    EXPECT_NEAR(redOf(b.pixel(2, 2)), 200, 16);

    std::vector<uint8_t> grey(size_t(64) * 48);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i % 64 < 32 ? 40 : 220);
    for (const int scans : {2, kMaxJpegScans}) {
        SCOPED_TRACE(scans);
        const std::string p = test_support::progressiveJpeg(grey, 64, 48, scans);
        ASSERT_TRUE(decodePicture(p.data(), p.size(), b));
        EXPECT_NEAR(redOf(b.pixel(5, 5)), 40, 8);
        EXPECT_NEAR(blueOf(b.pixel(50, 5)), 220, 8);
    }
    const std::string many = test_support::progressiveJpeg(grey, 64, 48, kMaxJpegScans + 1);
    b = Bitmap(1, 1);
    EXPECT_FALSE(decodePicture(many.data(), many.size(), b));
    EXPECT_EQ(b.width(), 1);
}
