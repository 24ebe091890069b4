// The recognition library binding: error texts, path conversion, the result-to-error table, the
// floating-point environment around a search, a missing library, and the real library.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "camera/u_Recognizer.h"
#include "platform/core/dynlib.h"
#include "platform/core/program_dir.h"
#include "support/scoped_env.h"

namespace {

// Points the program folder elsewhere while it exists.
struct ProgramDirOverride : test_support::ScopedEnv {
    explicit ProgramDirOverride(const std::string& dir) : ScopedEnv("LUMI_PROGRAM_DIR", dir) {}
};

// The stand-in library beside the build's program folder (built with the recognition tests),
// found from the program folder the test started with.
std::string FakeLibraryDir()
{
    static const std::string dir =
        std::filesystem::weakly_canonical(plat::core::programDir() + "/../tests/fake-mirak").string();
    return dir;
}

class Fake {
public:
    Fake()
    {
        lib.open(FakeLibraryDir() + "/" + RecognizerLibraryFileName);
        script = lib.function<void (*)(int32_t, bool)>("fakeScript");
        function = lib.function<const char* (*)()>("fakeLastFunction");
        a = lib.function<const char* (*)()>("fakeLastA");
        b = lib.function<const char* (*)()>("fakeLastB");
        id = lib.function<int32_t (*)()>("fakeLastId");
        traps = lib.function<int (*)()>("fakeTrapsDuringCall");
    }
    bool ok() const { return script && function && a && b && id && traps; }
    plat::core::DynamicLibrary lib;
    void (*script)(int32_t, bool) = nullptr;
    const char* (*function)() = nullptr;
    const char* (*a)() = nullptr;
    const char* (*b)() = nullptr;
    int32_t (*id)() = nullptr;
    int (*traps)() = nullptr;
};

class WithFakeLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.ok()) << "the stand-in library is missing: " << FakeLibraryDir() << " (" << fake.lib.lastError() << ")";
        ASSERT_TRUE(binding.LibraryLoaded());
    }
    ProgramDirOverride dir{FakeLibraryDir()};
    Fake fake;
    TRecognizeImage binding;
};

std::string TempFolder()
{
    char tmpl[] = "/tmp/lumi-recognizer-XXXXXX";
    return ::mkdtemp(tmpl);
}

} // namespace

TEST(Recognizer, ErrorTexts)
{
    const std::pair<int, const char*> texts[] = {
        {1, "등록작업 : 성공"},
        {2, "검색작업 : 성공"},
        {3, "삭제작업 : 성공"},
        {4, "이미지추출 : 성공"},
        {5, "이미지 각도 보정 : 성공"},
        {-4, "등록작업 : 중복된 ID"},
        {-5, "검색작업 : ID 를 찾을 수 없슴"},
        {-6, "검색작업 : DLL 에러"},
        {-7, "삭제작업 : ID 를 찾을 수 없슴"},
        {-8, "등록작업 : 알려지지 않은 오류"},
        {-9, "검색작업 : 알려지지 않은 오류"},
        {-10, "삭제작업 : 알려지지 않은 오류"},
        {-11, "해당 이미지 화일을 로딩할 수 없슴"},
        {-12, "이미지추출 : 화일을 찾을 수 없슴"},
        {-13, "이미지추출 : 알려지지 않은 오류"},
        {-14, "이미지 각도 보정 : 화일을 찾을 수 없슴"},
        {-15, "이미지 각도 보정 : 알려지지 않은 오류"},
        {-16, "해당 이미지가 너무 커서 처리할 수 없슴"},
        {-17, "이미지 각도 보정 : 직선을 찾을 수 없슴"},
        {-18, "이미지 각도 보정 : 화일을 저장할 수 없슴"},
        {-19, "이미지추출 : 화일을 저장할 수 없슴"},
        {-20, "등록작업 : 특징점이 너무 적음"},
        {-21, "등록작업 : 데이터베이스 화일을 읽거나 쓸 수 없슴"},
        {-22, "등록작업 : 사용할 수 없는 ID"},
        {-23, "삭제작업 : 데이터베이스 화일을 읽을 수 없슴"},
        {-24, "삭제작업 : 데이터베이스 화일을 저장할 수 없슴"},
        {0, ""}, {-1, ""}, {-2, ""}, {-3, ""}, {6, ""}, {-25, ""},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(TRecognizeImage::ErrorString(code), text) << code;
}

TEST(Recognizer, PathConversion)
{
    const std::pair<const char*, const char*> paths[] = {
        {"C:\\Temp\\a.jpg", "C:/Temp/a.jpg"},
        {"/home/kim/사진\\b.jpg", "/home/kim/사진/b.jpg"},
        {"\\\\server\\share/x", "//server/share/x"},
        {"/plain/path.png", "/plain/path.png"},
        {"bad\xff\xfe\\name", "bad\xff\xfe/name"},   // bytes that are not UTF-8 pass unchanged
        {"", ""},
    };
    for (const auto& [in, out] : paths)
        EXPECT_EQ(RecognizerPath(in), out) << in;
}

TEST_F(WithFakeLibrary, PathsAndArgumentsReachTheLibrary)
{
    fake.script(0, false);
    EXPECT_EQ(binding.svTwist("C:\\Temp\\a.jpg", "C:\\Capture\\b.jpg"), 0);
    EXPECT_STREQ(fake.function(), "svImageTwist");
    EXPECT_STREQ(fake.a(), "C:/Temp/a.jpg");
    EXPECT_STREQ(fake.b(), "C:/Capture/b.jpg");

    EXPECT_EQ(binding.svRegister(u"D:\\db\\images.txt", u"D:\\그림\\c.png", 77), 0);
    EXPECT_STREQ(fake.function(), "svImageRegister");
    EXPECT_STREQ(fake.a(), "D:/db/images.txt");
    EXPECT_STREQ(fake.b(), "D:/그림/c.png");
    EXPECT_EQ(fake.id(), 77);

    EXPECT_EQ(binding.svDelete(u"db.txt", -3), 0);
    EXPECT_STREQ(fake.function(), "svImageDelete");
    EXPECT_EQ(fake.id(), -3);
    binding.svExtract(std::string("s.png"), std::string("d.png"));
    EXPECT_STREQ(fake.function(), "svImageExtraction");
    binding.svSearch(u"db.txt", u"q.png");
    EXPECT_STREQ(fake.function(), "svImageSearch");

    // A wide character that UTF-8 cannot hold (an unpaired surrogate) arrives as the substitute.
    binding.svTwist(std::u16string(u"a") + char16_t(0xD800) + u"b.jpg", u"out.jpg");
    EXPECT_STREQ(fake.a(), "a\xEF\xBF\xBD" "b.jpg");
}

TEST_F(WithFakeLibrary, EveryResultBecomesItsOwnErrorNumber)
{
    enum Op { Register, Search, Delete, Extract, Twist };
    auto run = [&](Op op, int32_t result) {
        fake.script(result, false);
        switch (op) {
        case Register: return binding.svRegister("d", "i", 1);
        case Search: return binding.svSearch("d", "i");
        case Delete: return binding.svDelete("d", 1);
        case Extract: return binding.svExtract("s", "d");
        default: return binding.svTwist("s", "d");
        }
    };
    // Every result the library gives (its header), and one it never gives: the unknown error.
    struct Case {
        Op op;
        int32_t result, errorNo;
    } cases[] = {
        {Twist, 0, 5},        {Twist, -1, -14},     {Twist, -3, -17},     {Twist, -5, -18},     {Twist, -6, -16},
        {Twist, -2, -15},     {Twist, -15, -15},
        {Extract, 0, 4},      {Extract, -1, -12},   {Extract, -5, -19},   {Extract, -6, -16},   {Extract, -3, -13},
        {Extract, -13, -13},
        {Register, 0, 1},     {Register, -1, -11},  {Register, -2, -4},   {Register, -3, -20},  {Register, -4, -21},
        {Register, -5, -22},  {Register, -6, -16},  {Register, -7, -8},   {Register, -8, -8},
        {Search, 42, 2},      {Search, 0, 2},       {Search, -1, -11},    {Search, -2, -6},     {Search, -4, -5},
        {Search, -6, -16},    {Search, -3, -9},     {Search, -9, -9},
        {Delete, 0, 3},       {Delete, -1, -23},    {Delete, -2, -7},     {Delete, -3, -24},    {Delete, -4, -10},
    };
    for (const Case& c : cases) {
        // A call before that ended otherwise leaves nothing behind.
        run(Twist, c.errorNo == 5 ? -1 : 0);
        EXPECT_EQ(run(c.op, c.result), c.result) << c.op << " " << c.result;
        EXPECT_EQ(binding.ErrorNo(), c.errorNo) << c.op << " " << c.result;
        EXPECT_FALSE(TRecognizeImage::ErrorString(binding.ErrorNo()).empty()) << c.op << " " << c.result;
        EXPECT_FALSE(binding.IsLoaded());
    }
}

TEST_F(WithFakeLibrary, SearchRunsWithMaskedFloatingPointAndRestoresIt)
{
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO);
    fake.script(7, false);
    EXPECT_EQ(binding.svSearch("d", "i"), 7);
    EXPECT_EQ(fake.traps(), 0) << "no floating-point trap is enabled inside the library";
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO) << "the caller's environment is back";

    // Other operations leave the environment alone.
    binding.svTwist("s", "d");
    EXPECT_EQ(fake.traps(), FE_DIVBYZERO);

    // An exception inside the library: the environment and the state still come back, then the
    // exception reaches the caller.
    fake.script(7, true);
    EXPECT_THROW(binding.svSearch("d", "i"), std::runtime_error);
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO);
    EXPECT_EQ(binding.ErrorNo(), -9);
    EXPECT_FALSE(binding.IsLoaded());
    fedisableexcept(FE_ALL_EXCEPT);
}

TEST(Recognizer, MissingLibraryAnswersWithTheFallbackCodes)
{
    const std::string empty = TempFolder();
    {
        ProgramDirOverride dir(empty);
        TRecognizeImage binding;
        EXPECT_FALSE(binding.LibraryLoaded());
        EXPECT_EQ(binding.svTwist("a", "b"), -15);
        EXPECT_EQ(binding.ErrorNo(), -15);
        EXPECT_EQ(TRecognizeImage::ErrorString(binding.ErrorNo()), "이미지 각도 보정 : 알려지지 않은 오류");
        EXPECT_EQ(binding.svExtract("a", "b"), -13);
        EXPECT_EQ(binding.ErrorNo(), -13);
        EXPECT_EQ(binding.svRegister("a", "b", 1), -8);
        EXPECT_EQ(binding.svSearch("a", "b"), -9);
        EXPECT_EQ(binding.ErrorNo(), -9);
        EXPECT_EQ(binding.svDelete("a", 1), -10);
        EXPECT_EQ(binding.ErrorNo(), -10);
    }
    {
        // A relative program folder is refused: the library is never looked up by search path.
        ProgramDirOverride dir(".");
        TRecognizeImage binding;
        EXPECT_FALSE(binding.LibraryLoaded());
    }
    std::filesystem::remove_all(empty);
}

TEST(Recognizer, GlobalInstanceLivesBetweenUnitStartAndEnd)
{
    EXPECT_EQ(RecognizeImage, nullptr);
    InitRecognizer();
    ASSERT_NE(RecognizeImage, nullptr);
    EXPECT_TRUE(RecognizeImage->LibraryLoaded());   // the real library in the program folder
    FinalizeRecognizer();
    EXPECT_EQ(RecognizeImage, nullptr);
}

bool recognizerMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), {}};
    return text.find(RecognizerLibraryFileName) != std::string::npos;
}

// The program's start does not wait for the library (and the picture libraries below it): its
// global instance loads it on a thread of its own once asked, and every use waits for that load.
TEST(Recognizer, TheProgramsGlobalInstanceLoadsItsLibraryWhenAskedAndUsesWaitForIt)
{
    ASSERT_FALSE(recognizerMapped());
    InitRecognizer(true);
    ASSERT_NE(RecognizeImage, nullptr);
    EXPECT_FALSE(recognizerMapped()) << "nothing loaded at the unit's start";
    LoadRecognizerInBackground();
    LoadRecognizerInBackground();   // a second request starts nothing more
    EXPECT_TRUE(RecognizeImage->LibraryLoaded());
    EXPECT_TRUE(recognizerMapped());
    FinalizeRecognizer();
    EXPECT_EQ(RecognizeImage, nullptr);

    // Used before it was asked to load: it loads then and there; freed unused: never loaded.
    {
        TRecognizeImage later{TRecognizeImage::LoadLater{}};
        EXPECT_TRUE(later.LibraryLoaded());
    }
    {
        TRecognizeImage later{TRecognizeImage::LoadLater{}};
        EXPECT_FALSE(recognizerMapped());
    }
    EXPECT_FALSE(recognizerMapped());
}

TEST(Recognizer, StraightensThroughTheRealLibrary)
{
    // A page of dark bars falling by 3 degrees to the right, as a binary colour picture (PPM).
    const std::string folder = TempFolder();
    auto writePage = [](const std::string& path, double slopeDegrees) {
        const int w = 400, h = 300;
        std::ofstream f(path, std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        const double t = std::tan(slopeDegrees * M_PI / 180);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double v = y - x * t;
                const bool ink = slopeDegrees != 0 && x > 40 && x < w - 40 && std::fmod(v + 1000, 30.0) < 4;
                const char c = ink ? char(20) : char(235);
                f << c << c << c;
            }
    };
    const std::string page = folder + "/page.ppm", flat = folder + "/flat.ppm", out = folder + "/out.ppm";
    writePage(page, 3.4);
    writePage(flat, 0);

    TRecognizeImage binding;
    ASSERT_TRUE(binding.LibraryLoaded());
    EXPECT_EQ(binding.svTwist(page, out), 0);
    EXPECT_EQ(binding.ErrorNo(), 5);
    EXPECT_EQ(TRecognizeImage::ErrorString(binding.ErrorNo()), "이미지 각도 보정 : 성공");
    EXPECT_TRUE(std::filesystem::exists(out));

    // No line: -3, told as such (not as the success before).
    std::filesystem::remove(out);
    EXPECT_EQ(binding.svTwist(flat, out), -3);
    EXPECT_EQ(binding.ErrorNo(), -17);
    EXPECT_EQ(TRecognizeImage::ErrorString(binding.ErrorNo()), "이미지 각도 보정 : 직선을 찾을 수 없슴");
    EXPECT_FALSE(std::filesystem::exists(out));

    // A wide path whose character cannot be handed over names no file: -1, ErrorNo -14.
    std::u16string lost = u"/tmp/";
    lost += char16_t(0xDC00);
    lost += u".ppm";
    EXPECT_EQ(binding.svTwist(lost, u"/tmp/never-written.ppm"), -1);
    EXPECT_EQ(binding.ErrorNo(), -14);
    std::filesystem::remove_all(folder);
}
