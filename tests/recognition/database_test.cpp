// The database file: layout byte for byte, the number formats, damaged files and failed writes.
#include "recognition/database.h"
#include "recognition/operations.h"
#include "recognition/temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/scoped_env.h"
#include "support/unprivileged.h"

using namespace mirak;

namespace {

// n keypoints of an image: x = k + 0.5, y = 2k, scale 2, Laplacian alternating, descriptor values
// 3.25e-5 followed by 0.25.
PointList Keypoints(int n)
{
    PointList kps(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        kps[k].x = k + 0.5f;
        kps[k].y = 2.f * k;
        kps[k].scale = 2.f;
        kps[k].laplacian = k % 2 ? -1 : 1;
        kps[k].descriptor[0] = 0.0000325f;
        for (int d = 1; d < kDescriptorLength; ++d)
            kps[k].descriptor[d] = 0.25f;
    }
    return kps;
}

std::vector<float> Profile(int shift)
{
    std::vector<float> v(kProfileLength);
    for (int j = 0; j < kProfileLength; ++j)
        v[j] = float((j + shift) % 256);
    return v;
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The expected text of the blocks, written out by hand from the file layout.
std::string ProfileText(int count, int offset, int shift, int id)
{
    std::string out;
    for (int j = 0; j < kProfileLength; ++j)
        out += std::to_string(count) + " " + std::to_string(offset) + " " + std::to_string((j + shift) % 256) + " " +
               std::to_string(id) + " ";
    return out;
}

std::string KeypointText(int n, int id)
{
    std::string out;
    for (int k = 0; k < n; ++k) {
        const std::string x = std::to_string(k) + ".5";
        out += "2  " + x + " " + std::to_string(2 * k) + " 0 " + (k % 2 ? "-1 " : "1 ") + std::to_string(id) +
               " 3.25e-005 " + Repeat("0.25 ", 63) + "\n";
    }
    return out;
}

class DatabaseFile : public ::testing::Test {
protected:
    TempDir tmp;
    std::string db = tmp.path("images.db");
};

} // namespace

TEST(NumberFormat, GeneralFormatWithThreeDigitExponents)
{
    const std::pair<float, const char*> cases[] = {
        {0.0000325f, "3.25e-005"}, {-0.0000325f, "-3.25e-005"}, {255.f, "255"},     {0.01234567f, "0.0123457"},
        {0.f, "0"},                {1e6f, "1e+006"},            {123456.7f, "123457"}, {1234567.f, "1.23457e+006"},
        {1e-10f, "1e-010"},        {2.5e38f, "2.5e+038"},       {-0.5f, "-0.5"},       {0.0001f, "0.0001"},
    };
    for (const auto& [v, text] : cases) {
        std::string s = "x";
        AppendFloat(s, v);
        EXPECT_EQ(s, std::string("x") + text) << v;   // appended to what is there
    }
}

TEST(WorkingPicture, SizeTable)
{
    const std::pair<int, int> widths[] = {{100, 100}, {320, 320}, {321, 160}, {640, 320}, {641, 213},
                                          {960, 320}, {961, 240}, {1000, 250}, {4208, 300}};
    for (const auto& [w, expected] : widths) {
        EXPECT_EQ(WorkingSize({w, 1000}).width, expected) << w;
        EXPECT_EQ(WorkingSize({w, 1000}).height, w <= 320 ? 1000 : 1000 / ((w + 319) / 320)) << w;
    }
}

TEST(WorkingPicture, ExifOrientationIsNotApplied)
{
    // A 40x20 JPEG whose Exif block says "turn by 90 degrees": it is read as stored, 40 wide.
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(20, 40, CV_8UC3, cv::Scalar(10, 120, 200)), jpeg));
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,      // APP1, 34 bytes
                                  'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,           // TIFF header
                                  0x00, 0x01,                                             // one entry
                                  0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00};
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    TempDir tmp;
    const std::string path = tmp.path("turned.jpg");
    WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
    ASSERT_EQ(cv::imread(path).cols, 20) << "the test picture carries a working orientation tag";
    cv::Mat picture;
    ASSERT_EQ(LoadPicture(path, picture), 0);
    EXPECT_EQ(picture.size(), cv::Size(40, 20));
}

TEST_F(DatabaseFile, RegisterDeleteAndSearchKeepTheLayout)
{
    // The first image creates the file.
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 7), 0);
    const std::string first = "1 960 " + ProfileText(11, 0, 0, 7) + "11 " + KeypointText(11, 7);
    EXPECT_EQ(ReadFile(db), first);

    // The second keeps the first unchanged and points its offset behind the first's keypoints.
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(12), Profile(5), 9), 0);
    const std::string both = "2 1920 " + ProfileText(11, 0, 0, 7) + ProfileText(12, 11, 5, 9) + "23 " +
                             KeypointText(11, 7) + KeypointText(12, 9);
    EXPECT_EQ(ReadFile(db), both);

    // A duplicate id is refused after the work and leaves the file as it was, even for another picture.
    EXPECT_EQ(RegisterKeypoints(db, Keypoints(20), Profile(1), 7), -2);
    EXPECT_EQ(ReadFile(db), both);

    // Reading gives the lists back.
    Database& state = App();
    ASSERT_EQ(LoadDatabase(state, db), 2);
    EXPECT_EQ(state.ids, (std::vector<int32_t>{7, 9}));
    ASSERT_EQ(state.keypoints.size(), 23u);
    EXPECT_FLOAT_EQ(state.keypoints[0].descriptor[0], 0.0000325f);
    EXPECT_EQ(state.keypoints[12].laplacian, -1);
    EXPECT_EQ(state.profiles[960].offset, 11);

    // Deleting the first rewrites the second with offset 0.
    EXPECT_EQ(DeleteImage(db, 5), -2);
    EXPECT_EQ(DeleteImage(db, 7), 0);
    EXPECT_EQ(ReadFile(db), "1 960 " + ProfileText(12, 0, 5, 9) + "12 " + KeypointText(12, 9));

    // Deleting the only image removes the file; a search then finds no database.
    EXPECT_EQ(DeleteImage(db, 9), 0);
    EXPECT_FALSE(std::filesystem::exists(db));
    EXPECT_EQ(SearchWithQuery(db, Profile(0), Keypoints(11)), -2);
    EXPECT_EQ(DeleteImage(db, 9), -1);
}

TEST_F(DatabaseFile, DeletingTheMiddleImageRecomputesOffsets)
{
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 1), 0);
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(13), Profile(1), 2), 0);
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(12), Profile(2), 3), 0);
    ASSERT_EQ(DeleteImage(db, 2), 0);
    EXPECT_EQ(ReadFile(db), "2 1920 " + ProfileText(11, 0, 0, 1) + ProfileText(12, 11, 2, 3) + "23 " +
                                KeypointText(11, 1) + KeypointText(12, 3));
}

TEST_F(DatabaseFile, TenKeypointsAreRefusedElevenRegistered)
{
    EXPECT_EQ(RegisterKeypoints(db, Keypoints(10), Profile(0), 1), -3);
    EXPECT_FALSE(std::filesystem::exists(db));
    EXPECT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 1), 0);
}

TEST_F(DatabaseFile, EmptyDatabasesAreReplaced)
{
    for (const std::string text : {"", "  \n", "0 0 0 ", "0 0"}) {
        WriteFile(db, text);
        EXPECT_EQ(LoadDatabase(App(), db), kDbEmpty) << text;
        EXPECT_EQ(DeleteImage(db, 1), -2) << text;
        EXPECT_EQ(SearchWithQuery(db, Profile(0), Keypoints(11)), -2) << text;
        // Registration replaces it by a database of the new image only.
        EXPECT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 4), 0) << text;
        EXPECT_EQ(ReadFile(db).substr(0, 6), "1 960 ") << text;
    }
}

TEST_F(DatabaseFile, DamagedFilesAreRefusedAndKept)
{
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 7), 0);
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(12), Profile(5), 9), 0);
    const std::string valid = ReadFile(db);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = valid;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    const std::string damaged[] = {
        "hello world",
        valid.substr(0, valid.size() / 2),                 // ends early
        valid.substr(0, valid.size() - 40),                // ends inside the last keypoint line
        replaced("2 1920 ", "3 1920 "),                    // image count disagrees with the profiles
        replaced("2 1920 ", "2 2880 "),                    // announces more profile records than it holds
        replaced("2 1920 ", "2 4294967040 "),              // a huge count: no allocation from it
        replaced("2 1920 ", "-2 1920 "),
        replaced("23 2  ", "24 2  "),                      // announces more keypoints than it holds
        replaced("23 2  ", "22 2  "),                      // holds more keypoints than it announces
        replaced("23 2  ", "4000000000 2  "),
        replaced("11 0 3 7 ", "11 1 3 7 "),                // an offset inside a block disagrees
        replaced("12 11 5 9 ", "12 12 5 9 "),              // offset is not the sum of the counts before
        replaced("12 11 6 9 ", "12 11 6 8 "),              // an id inside a block disagrees
        replaced("11 0 0 7 ", "-11 0 0 7 "),
        replaced("0.25 ", "x.25 "),                        // not a number
        replaced("0.25 ", "nan "),
        valid + "5 ",                                      // trailing content
        "1 5 1 2 3 4",                                     // fewer profile records than one image has
        "0 0 5 ",                                          // no images, yet keypoints
        "0 960 ",
    };
    for (const std::string& text : damaged) {
        WriteFile(db, text);
        EXPECT_EQ(LoadDatabase(App(), db), kDbDamaged) << text.substr(0, 40);
        EXPECT_TRUE(App().profiles.empty() && App().keypoints.empty() && App().ids.empty());
        EXPECT_EQ(SearchWithQuery(db, Profile(0), Keypoints(11)), -2);
        EXPECT_EQ(DeleteImage(db, 7), -1);
        EXPECT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 100), -4);
        EXPECT_EQ(ReadFile(db), text) << "a damaged database is never overwritten";
    }
}

TEST_F(DatabaseFile, FailedWritesAreReported)
{
    const std::string nowhere = tmp.path("missing-folder/images.db");
    EXPECT_EQ(RegisterKeypoints(nowhere, Keypoints(11), Profile(0), 1), -4);
    EXPECT_FALSE(plat::core::replaceFileContent(nowhere, "1 "));

    ASSERT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 1), 0);
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(12), Profile(0), 2), 0);
    Database state;
    ASSERT_EQ(LoadDatabase(state, db), 2);
    EXPECT_EQ(RewriteDatabase(state, 2, nowhere, 0, 11, 0), 0);   // rewrite that cannot write
    EXPECT_EQ(RewriteDatabase(state, 1, nowhere, 0, 11, 0), 0);   // last image whose file cannot go
    // No temporary file is left behind beside a written database.
    size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp.dir))
        ++files;
    EXPECT_EQ(files, 1u);
}

// A process whose numbers are written with a decimal comma, for one scope. The locale is made by
// localedef in a folder of the test's own (named by LOCPATH), so no locale need be installed on
// the machine, only the locale sources (Debian's locales package).
class DecimalCommaLocale {
public:
    explicit DecimalCommaLocale(const std::string& folder) : path(folder), env("LOCPATH", folder)
    {
        const std::string make = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(make.c_str());   // warnings give a status too
        active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && std::string(localeconv()->decimal_point) == ",";
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    std::string path;
    test_support::ScopedEnv env;
    bool active = false;
};

TEST_F(DatabaseFile, NumbersIgnoreTheProcessLocale)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 1), 0);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before) << "the library never changes the locale";
    {
        std::filesystem::create_directory(tmp.path("locales"));
        DecimalCommaLocale comma(tmp.path("locales"));
        ASSERT_TRUE(comma.active) << "localedef could not make de_DE.UTF-8 (are the locale sources installed?)";
        ASSERT_EQ(RegisterKeypoints(db, Keypoints(12), Profile(0), 2), 0);
        EXPECT_EQ(LoadDatabase(App(), db), 2) << "read back under the comma as well";
    }
    EXPECT_NE(ReadFile(db).find(KeypointText(12, 2)), std::string::npos);
    EXPECT_EQ(LoadDatabase(App(), db), 2);
}

TEST_F(DatabaseFile, ADatabaseThatCannotBeReadIsAnErrorAndLeftAlone)
{
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 7), 0);
    const std::string valid = ReadFile(db);
    // The folder is open to everyone, so that nothing but the reading stands in the way of a write.
    std::filesystem::permissions(tmp.dir, std::filesystem::perms::all);
    std::filesystem::permissions(db, std::filesystem::perms::owner_write);
    EXPECT_EQ(RunUnprivileged([&] { return LoadDatabase(App(), db); }), kDbUnreadable);
    EXPECT_EQ(RunUnprivileged([&] { return RegisterKeypoints(db, Keypoints(12), Profile(1), 8); }), -4);
    EXPECT_EQ(RunUnprivileged([&] { return SearchWithQuery(db, Profile(0), Keypoints(11)); }), -2);
    EXPECT_EQ(RunUnprivileged([&] { return DeleteImage(db, 7); }), -1);
    EXPECT_EQ(ReadFile(db), valid);

    // Something that is no regular file is no database either, and nothing is put in its place.
    const std::string folder = tmp.path("folder.db");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(LoadDatabase(App(), folder), kDbUnreadable);
    EXPECT_EQ(RegisterKeypoints(folder, Keypoints(11), Profile(0), 1), -4);
    EXPECT_EQ(DeleteImage(folder, 1), -1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(DatabaseFile, ANamedPipeNeverBlocks)
{
    const std::string pipe = tmp.path("pipe.db");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    using namespace std::chrono_literals;
    EXPECT_EQ(AnswerWithin(30s, [&] { return RegisterKeypoints(pipe, Keypoints(11), Profile(0), 1); }, {pipe}), -4);
    EXPECT_EQ(AnswerWithin(30s, [&] { return SearchWithQuery(pipe, Profile(0), Keypoints(11)); }, {pipe}), -2);
    EXPECT_EQ(AnswerWithin(30s, [&] { return DeleteImage(pipe, 1); }, {pipe}), -1);
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
}

TEST_F(DatabaseFile, RewritesKeepPermissionsAndFollowLinks)
{
    namespace fs = std::filesystem;
    // The database lives in another folder and is reached through a relative link.
    fs::create_directory(tmp.path("real"));
    const std::string target = tmp.path("real/images.db");
    ASSERT_EQ(RegisterKeypoints(target, Keypoints(11), Profile(0), 1), 0);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/images.db", db);

    ASSERT_EQ(RegisterKeypoints(db, Keypoints(12), Profile(1), 2), 0);
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(13), Profile(2), 3), 0);
    ASSERT_EQ(DeleteImage(db, 1), 0);
    EXPECT_TRUE(fs::is_symlink(db));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(LoadDatabase(App(), target), 2);
    EXPECT_EQ(App().ids, (std::vector<int32_t>{2, 3}));

    // Deleting the last image removes the link, never the file it leads to (which still holds
    // that image); the next registration makes a database of its own under the link's name.
    ASSERT_EQ(DeleteImage(db, 2), 0);
    ASSERT_EQ(DeleteImage(db, 3), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(db)));
    EXPECT_EQ(LoadDatabase(App(), target), 1);
    EXPECT_EQ(App().ids, (std::vector<int32_t>{3}));
    EXPECT_EQ(SearchWithQuery(db, Profile(0), Keypoints(11)), -2);
    ASSERT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 4), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(db)));
    EXPECT_EQ(LoadDatabase(App(), db), 1);
    // No temporary file is left in either folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path("real")), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.dir), fs::directory_iterator()), 2);
}

TEST_F(DatabaseFile, IdsBelowZeroAreRefused)
{
    // A negative id could never be told from a search's result codes.
    for (int32_t id : {-1, -4, INT32_MIN}) {
        EXPECT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), id), kIdBelowZero) << id;
        EXPECT_FALSE(std::filesystem::exists(db));
    }
    EXPECT_EQ(RegisterKeypoints(db, Keypoints(11), Profile(0), 0), 0);
}

TEST_F(DatabaseFile, AFolderThatTakesNoNewFileIsWrittenInPlace)
{
    namespace fs = std::filesystem;
    // A database the user may write in a folder they may not: no temporary file can be made beside
    // it, so it is rewritten in place, and keeps its owner.
    const std::string folder = tmp.path("locked"), locked = folder + "/images.db";
    fs::create_directory(folder);
    ASSERT_EQ(RegisterKeypoints(locked, Keypoints(11), Profile(0), 1), 0);
    struct stat before {};
    ASSERT_EQ(::stat(locked.c_str(), &before), 0);
    fs::permissions(tmp.dir, fs::perms(0755));
    fs::permissions(locked, fs::perms(0666));
    fs::permissions(folder, fs::perms(0555));

    EXPECT_EQ(RunUnprivileged([&] { return RegisterKeypoints(locked, Keypoints(12), Profile(1), 2); }), 0);
    EXPECT_EQ(RunUnprivileged([&] { return RegisterKeypoints(locked, Keypoints(13), Profile(2), 3); }), 0);
    EXPECT_EQ(RunUnprivileged([&] { return DeleteImage(locked, 2); }), 0);
    ASSERT_EQ(LoadDatabase(App(), locked), 2);
    EXPECT_EQ(App().ids, (std::vector<int32_t>{1, 3}));
    struct stat after {};
    ASSERT_EQ(::stat(locked.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    // The file of a last image cannot be removed from that folder: -3, and it stays whole.
    EXPECT_EQ(RunUnprivileged([&] { return DeleteImage(locked, 1); }), 0);
    EXPECT_EQ(RunUnprivileged([&] { return DeleteImage(locked, 3); }), -3);
    EXPECT_EQ(LoadDatabase(App(), locked), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::permissions(folder, fs::perms(0755));
}

// A database link that another user planted in a shared folder (everyone may write it, and it
// keeps its entries to their owners) is not followed, by registration or deletion: the file
// behind it stays byte for byte. The user's own link there is followed.
TEST_F(DatabaseFile, ALinkAnotherUserPlantedIsNotFollowed)
{
    namespace fs = std::filesystem;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to become another user (the tests run as root in CI)";
    fs::permissions(tmp.dir, fs::perms(0755));
    const std::string home = tmp.path("home"), shared = tmp.path("shared"), own = home + "/own.db";
    fs::create_directory(home);
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    ASSERT_EQ(RegisterKeypoints(own, Keypoints(11), Profile(0), 1), 0);
    ASSERT_EQ(::chown(home.c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(::chown(own.c_str(), test_support::kNobody, test_support::kNobody), 0);
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes(own);
    ASSERT_FALSE(before.empty());

    const std::string planted = shared + "/images.db", mine = shared + "/mine.db";
    fs::create_symlink(own, planted);
    ASSERT_EQ(::lchown(planted.c_str(), test_support::kColleague, test_support::kColleague), 0);
    // (Whether the link may be read depends on the system's own rule; it is never written.)
    EXPECT_LT(RunUnprivileged([&] { return RegisterKeypoints(planted, Keypoints(12), Profile(1), 2); }), 0);
    EXPECT_LT(RunUnprivileged([&] { return DeleteImage(planted, 1); }), 0);
    EXPECT_EQ(bytes(own), before);
    EXPECT_TRUE(fs::is_symlink(planted));

    fs::create_symlink(own, mine);
    ASSERT_EQ(::lchown(mine.c_str(), test_support::kNobody, test_support::kNobody), 0);
    EXPECT_EQ(RunUnprivileged([&] { return RegisterKeypoints(mine, Keypoints(12), Profile(1), 2); }), 0);
    EXPECT_EQ(LoadDatabase(App(), own), 2);
    EXPECT_TRUE(fs::is_symlink(mine));
}
