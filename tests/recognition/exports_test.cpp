// The shared library as the program loads it: exactly five exported functions, no exception and no
// crash through them, and the whole register / search / delete / straighten / extract road.
#include "platform/core/dynlib.h"
#include "platform/core/program_dir.h"
#include "recognition/synthetic.h"
#include "recognition/temp_dir.h"
#include "support/damaged_pictures.h"

#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sys/stat.h>

namespace {

const std::string kLibrary = plat::core::programFile("libMirak.so");

// Names of the symbols the library defines in its dynamic symbol table (what a loader can find).
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    const std::string image = ReadFile(path);
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
        return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(sh.sh_link);
        for (size_t k = 1; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + sh.sh_offset + k * sizeof sym, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
                names.insert(image.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

using PathIdFn = int32_t (*)(const char*, const char*, int32_t);
using TwoPathFn = int32_t (*)(const char*, const char*);
using PathOnlyIdFn = int32_t (*)(const char*, int32_t);

// The library loaded from the program folder with its five functions resolved by name.
class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.open(kLibrary)) << lib.lastError();
        reg = lib.function<PathIdFn>("svImageRegister");
        search = lib.function<TwoPathFn>("svImageSearch");
        del = lib.function<PathOnlyIdFn>("svImageDelete");
        extract = lib.function<TwoPathFn>("svImageExtraction");
        twist = lib.function<TwoPathFn>("svImageTwist");
        ASSERT_TRUE(reg && search && del && extract && twist);
    }
    plat::core::DynamicLibrary lib;
    PathIdFn reg = nullptr;
    TwoPathFn search = nullptr, extract = nullptr, twist = nullptr;
    PathOnlyIdFn del = nullptr;
    TempDir tmp;
};

} // namespace

TEST(LibraryFile, ExportsExactlyTheFiveFunctions)
{
    EXPECT_EQ(DefinedDynamicSymbols(kLibrary),
              (std::set<std::string>{"svImageDelete", "svImageExtraction", "svImageRegister", "svImageSearch", "svImageTwist"}));
}

TEST_F(Library, NothingEscapesOnBadArguments)
{
    const std::string db = tmp.path("db.txt"), none = tmp.path("none.png");
    EXPECT_EQ(reg(nullptr, nullptr, 1), -1);
    EXPECT_EQ(reg(db.c_str(), none.c_str(), 1), -1);
    EXPECT_EQ(search(nullptr, nullptr), -1);
    EXPECT_EQ(search(db.c_str(), none.c_str()), -1);
    EXPECT_EQ(del(nullptr, 1), -1);
    EXPECT_EQ(del(db.c_str(), 1), -1);
    EXPECT_EQ(extract(nullptr, nullptr), -1);
    EXPECT_EQ(twist(none.c_str(), nullptr), -1);
    // A directory is no picture and no database.
    EXPECT_EQ(twist(tmp.dir.c_str(), tmp.path("x.png").c_str()), -1);
    EXPECT_EQ(del(tmp.dir.c_str(), 1), -1);
    EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(Library, RegisterSearchDeleteStraightenExtract)
{
    const std::string db = tmp.path("db.txt");
    const std::string a = tmp.path("a.png"), b = tmp.path("b.png");
    ASSERT_TRUE(cv::imwrite(a, synth::Textured(71)));
    ASSERT_TRUE(cv::imwrite(b, synth::Shapes(72)));
    EXPECT_EQ(reg(db.c_str(), a.c_str(), 5), 0);
    EXPECT_EQ(reg(db.c_str(), b.c_str(), 6), 0);
    EXPECT_EQ(reg(db.c_str(), b.c_str(), 5), -2);
    EXPECT_EQ(search(db.c_str(), a.c_str()), 5);
    EXPECT_EQ(search(db.c_str(), b.c_str()), 6);
    EXPECT_EQ(del(db.c_str(), 7), -2);
    EXPECT_EQ(del(db.c_str(), 5), 0);
    EXPECT_EQ(del(db.c_str(), 6), 0);
    EXPECT_EQ(search(db.c_str(), b.c_str()), -2);

    const std::string page = tmp.path("page.jpg"), straight = tmp.path("straight.jpg");
    ASSERT_TRUE(cv::imwrite(page, synth::Turned(synth::TextPage(5, 640, 480), 2.5)));
    EXPECT_EQ(twist(page.c_str(), straight.c_str()), 0);
    EXPECT_EQ(cv::imread(straight).size(), cv::Size(640, 480));
    const std::string cut = tmp.path("cut.png");
    EXPECT_EQ(extract(b.c_str(), cut.c_str()), 0);
    EXPECT_EQ(cv::imread(cut, cv::IMREAD_UNCHANGED).channels(), 4);
}

TEST_F(Library, FlatPicturesHaveNoKeypoints)
{
    const std::string db = tmp.path("db.txt"), a = tmp.path("a.png"), flat = tmp.path("flat.png");
    ASSERT_TRUE(cv::imwrite(a, synth::Textured(71)));
    ASSERT_EQ(reg(db.c_str(), a.c_str(), 5), 0);
    const std::string before = ReadFile(db);
    for (const cv::Scalar colour : {cv::Scalar::all(0), cv::Scalar::all(128), cv::Scalar::all(77), cv::Scalar(30, 140, 200)}) {
        ASSERT_TRUE(cv::imwrite(flat, cv::Mat(480, 640, CV_8UC3, colour)));
        EXPECT_EQ(reg(db.c_str(), flat.c_str(), 6), -3) << colour;
        EXPECT_EQ(search(db.c_str(), flat.c_str()), -4) << colour;
    }
    EXPECT_EQ(ReadFile(db), before);
}

TEST_F(Library, IdsBelowZeroAreRefused)
{
    const std::string db = tmp.path("db.txt"), a = tmp.path("a.png");
    ASSERT_TRUE(cv::imwrite(a, synth::Textured(71)));
    for (int32_t id : {-1, -2, -4, INT32_MIN})
        EXPECT_EQ(reg(db.c_str(), a.c_str(), id), -5) << id;
    EXPECT_FALSE(std::filesystem::exists(db));
    EXPECT_EQ(reg(db.c_str(), a.c_str(), 0), 0);
    EXPECT_EQ(search(db.c_str(), a.c_str()), 0);
}

TEST_F(Library, NamedPipesAndFoldersAreNeitherPicturesNorOutputs)
{
    const std::string pipe = tmp.path("pipe.png"), db = tmp.path("db.txt"), out = tmp.path("out.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    using namespace std::chrono_literals;
    const std::function<int()> calls[] = {
        [&] { return reg(db.c_str(), pipe.c_str(), 1); },
        [&] { return search(db.c_str(), pipe.c_str()); },
        [&] { return twist(pipe.c_str(), out.c_str()); },
        [&] { return extract(pipe.c_str(), out.c_str()); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(AnswerWithin(30s, call, {pipe}), -1);
    EXPECT_FALSE(std::filesystem::exists(db));
    EXPECT_FALSE(std::filesystem::exists(out));

    // As an output a pipe, a link to one or a folder answers -5 at once and stays what it was.
    const std::string page = tmp.path("page.png"), link = tmp.path("link.png"), folder = tmp.path("folder.png");
    ASSERT_TRUE(cv::imwrite(page, synth::Turned(synth::TextPage(5, 640, 480), 2.5)));
    std::filesystem::create_symlink(pipe, link);
    std::filesystem::create_directory(folder);
    for (const std::string& dest : {pipe, link, folder}) {
        EXPECT_EQ(AnswerWithin(30s, [&] { return twist(page.c_str(), dest.c_str()); }, {pipe}), -5) << dest;
        EXPECT_EQ(AnswerWithin(30s, [&] { return extract(page.c_str(), dest.c_str()); }, {pipe}), -5) << dest;
    }
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // Nothing was left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir), std::filesystem::directory_iterator()), 4);
}

// As an ordinary user in a folder that user may write (which is all a rename or a removal needs): a
// database or an output picture that the user may not write itself is refused with the function's
// code and keeps every byte.
TEST_F(Library, FilesTheCallerMayNotWriteAreRefusedAndKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to become another user";
    namespace fs = std::filesystem;
    fs::permissions(tmp.dir, fs::perms::all);
    const std::string db = tmp.path("db.txt"), single = tmp.path("single.txt"), out = tmp.path("out.png");
    const std::string a = tmp.path("a.png"), b = tmp.path("b.png"), page = tmp.path("page.png");
    ASSERT_TRUE(cv::imwrite(a, synth::Textured(71)));
    ASSERT_TRUE(cv::imwrite(b, synth::Shapes(72)));
    ASSERT_TRUE(cv::imwrite(page, synth::Turned(synth::TextPage(5, 640, 480), 2.5)));
    ASSERT_EQ(reg(db.c_str(), a.c_str(), 5), 0);
    ASSERT_EQ(reg(db.c_str(), b.c_str(), 6), 0);
    ASSERT_EQ(reg(single.c_str(), a.c_str(), 5), 0);
    ASSERT_EQ(twist(page.c_str(), out.c_str()), 0);

    struct Kind {
        const char* what;
        uid_t owner;
        mode_t mode;
    } kinds[] = {{"read only", test_support::kNobody, 0444}, {"another user's", 0, 0644}};
    for (const Kind& k : kinds) {
        for (const std::string& f : {db, single, out}) {
            ASSERT_EQ(::chown(f.c_str(), k.owner, k.owner), 0);
            ASSERT_EQ(::chmod(f.c_str(), k.mode), 0);
        }
        const std::string dbBytes = ReadFile(db), singleBytes = ReadFile(single), outBytes = ReadFile(out);
        struct Call {
            const char* what;
            std::function<int()> call;
            int code;
        } calls[] = {
            {"register", [&] { return reg(db.c_str(), page.c_str(), 7); }, -4},
            {"delete", [&] { return del(db.c_str(), 5); }, -3},
            {"delete the last image", [&] { return del(single.c_str(), 5); }, -3},
            {"straighten", [&] { return twist(page.c_str(), out.c_str()); }, -5},
            {"extract", [&] { return extract(b.c_str(), out.c_str()); }, -5},
        };
        for (const Call& c : calls)
            EXPECT_EQ(RunUnprivileged(c.call), c.code) << k.what << ", " << c.what;
        EXPECT_EQ(ReadFile(db), dbBytes) << k.what;
        EXPECT_EQ(ReadFile(single), singleBytes) << k.what;
        EXPECT_EQ(ReadFile(out), outBytes) << k.what;
        EXPECT_EQ(fs::status(db).permissions(), fs::perms(k.mode)) << k.what;
    }
    // Nothing was left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.dir), fs::directory_iterator()), 6);
}

TEST_F(Library, PictureSizesBeyondTheLimitsAreRefused)
{
    const std::string db = tmp.path("db.txt"), out = tmp.path("out.png");
    const std::string a = tmp.path("a.png");
    ASSERT_TRUE(cv::imwrite(a, synth::Textured(71)));
    ASSERT_EQ(reg(db.c_str(), a.c_str(), 5), 0);
    auto picture = [&](const std::string& name, const cv::Mat& img) {
        const std::string path = tmp.path(name);
        EXPECT_TRUE(cv::imwrite(path, img));
        return path;
    };
    // Working pictures of height 0 (10000 x 5 is worked on at 312 x 0) and too tall ones.
    const std::string tooWide = picture("wide.png", synth::Textured(3, 10000, 5));
    const std::string tooTall = picture("tall.png", synth::Textured(4, 320, 2561));
    for (const std::string& p : {tooWide, tooTall}) {
        EXPECT_EQ(reg(db.c_str(), p.c_str(), 9), -6) << p;
        EXPECT_EQ(search(db.c_str(), p.c_str()), -6) << p;
    }
    // Straightening and extraction work on them.
    for (const std::string& p : {tooWide, tooTall}) {
        EXPECT_NE(twist(p.c_str(), out.c_str()), -6) << p;
        EXPECT_NE(extract(p.c_str(), out.c_str()), -6) << p;
    }
    // Sides longer than any picture the library works on.
    const std::string tooLong = picture("long.png", cv::Mat(2, 20000, CV_8UC3, cv::Scalar::all(200)));
    const std::string tallest = picture("tallest.png", synth::Textured(5, 320, 40000));
    // A header announcing 60000 x 60000 pixels is refused before anything is decoded.
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1)), png));
    for (int k = 0; k < 2; ++k) {
        png[16 + 4 * k] = 0;
        png[17 + 4 * k] = 0;
        png[18 + 4 * k] = 0xEA;
        png[19 + 4 * k] = 0x60;
    }
    const std::string huge = tmp.path("huge.png");
    WriteFile(huge, std::string(png.begin(), png.end()));
    for (const std::string& p : {tooLong, tallest, huge}) {
        EXPECT_EQ(reg(db.c_str(), p.c_str(), 9), -6) << p;
        EXPECT_EQ(search(db.c_str(), p.c_str()), -6) << p;
        EXPECT_EQ(twist(p.c_str(), out.c_str()), -6) << p;
        EXPECT_EQ(extract(p.c_str(), out.c_str()), -6) << p;
    }
    EXPECT_EQ(search(db.c_str(), a.c_str()), 5);
}

// The inputs that cost the most within the size limits are refused before they are decoded: a
// small progressive JPEG picture of thousands of scans (each walks the whole picture) in every
// picture export, and pictures larger than extraction and straightening work on whole within their
// budget (a compressible 16384 x 4096 PNG picture of 165 KB once took extraction 40 s and 2.9 GB).
TEST_F(Library, TheCostliestInputsWithinTheSizeLimitsAreRefused)
{
    const std::string db = tmp.path("db.txt"), out = tmp.path("out.png");
    std::vector<uint8_t> grey(size_t(640) * 480);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t((i * 7919) % 251);
    auto jpeg = [&](const std::string& name, int scans) {
        const std::string path = tmp.path(name);
        WriteFile(path, test_support::progressiveJpeg(grey, 640, 480, scans));
        return path;
    };
    const std::string many = jpeg("many-scans.jpg", 5000), justOver = jpeg("101-scans.jpg", 101);
    for (const std::string& p : {many, justOver}) {
        EXPECT_EQ(reg(db.c_str(), p.c_str(), 9), -6) << p;
        EXPECT_EQ(search(db.c_str(), p.c_str()), -6) << p;
        EXPECT_EQ(twist(p.c_str(), out.c_str()), -6) << p;
        EXPECT_EQ(extract(p.c_str(), out.c_str()), -6) << p;
    }
    const std::string ordinary = jpeg("100-scans.jpg", 100);
    EXPECT_NE(reg(db.c_str(), ordinary.c_str(), 9), -6);
    EXPECT_NE(twist(ordinary.c_str(), out.c_str()), -6);
    EXPECT_EQ(extract(ordinary.c_str(), out.c_str()), 0);

    // Headers announcing sizes inside the library's limits but beyond the whole-picture work's.
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1)), png));
    auto announcing = [&](uint32_t w, uint32_t h) {
        std::vector<uchar> b = png;
        for (int k = 0; k < 4; ++k) {
            b[16 + k] = uchar(w >> (24 - 8 * k));
            b[20 + k] = uchar(h >> (24 - 8 * k));
        }
        const std::string path = tmp.path("announcing-" + std::to_string(w) + "x" + std::to_string(h) + ".png");
        WriteFile(path, std::string(b.begin(), b.end()));
        return path;
    };
    for (const std::string& p : {announcing(16384, 4096), announcing(8192, 8192), announcing(4097, 4096)}) {
        EXPECT_EQ(twist(p.c_str(), out.c_str()), -6) << p;
        EXPECT_EQ(extract(p.c_str(), out.c_str()), -6) << p;
        EXPECT_EQ(reg(db.c_str(), p.c_str(), 9), -1) << p << ": registration works on it, but it is no picture";
    }
    EXPECT_NE(extract(announcing(4096, 4096).c_str(), out.c_str()), -6);
}

// A picture cut short or damaged is refused by every export as one that cannot be loaded (the image
// library alone would decode it, the missing part grey or blank, and its keypoints would be
// registered as the picture's); the whole pictures it was cut from still work.
TEST_F(Library, DamagedPicturesCannotBeLoaded)
{
    const std::string db = tmp.path("db.txt"), out = tmp.path("out.png");
    const cv::Mat picture = synth::Textured(73);
    auto encoded = [&](const char* ext) {
        std::vector<uchar> b;
        EXPECT_TRUE(cv::imencode(ext, picture, b));
        return std::string(b.begin(), b.end());
    };
    const std::string jpg = encoded(".jpg"), png = encoded(".png"), bmp = encoded(".bmp");
    std::string pngFlipped = png;
    pngFlipped[pngFlipped.size() / 2] ^= 0x5A;   // inside the picture data: its chunk's check sum fails
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"cut.jpg", test_support::cutTo(jpg, 0.6)},
        {"middle.jpg", test_support::middleRemoved(jpg)},
        {"cut.png", test_support::cutTo(png, 0.9)},
        {"flipped.png", pngFlipped},
        {"cut.bmp", test_support::cutTo(bmp, 0.7)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        const std::string path = tmp.path(d.name);
        WriteFile(path, d.bytes);
        EXPECT_EQ(reg(db.c_str(), path.c_str(), 9), -1);
        EXPECT_EQ(search(db.c_str(), path.c_str()), -1);
        EXPECT_EQ(twist(path.c_str(), out.c_str()), -1);
        EXPECT_EQ(extract(path.c_str(), out.c_str()), -1);
        EXPECT_FALSE(std::filesystem::exists(db));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    int id = 1;
    for (const auto& [name, bytes] : {std::pair{"whole.jpg", jpg}, std::pair{"whole.png", png}, std::pair{"whole.bmp", bmp}}) {
        SCOPED_TRACE(name);
        const std::string path = tmp.path(name);
        WriteFile(path, bytes);
        EXPECT_EQ(reg(db.c_str(), path.c_str(), id++), 0);
        EXPECT_EQ(extract(path.c_str(), out.c_str()), 0);
    }
}
