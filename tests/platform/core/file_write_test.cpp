// Replacing a file's content: only a regular file or a new name is written (a pipe never holds the
// caller), only a file the process may write itself is replaced, owner, group and bits stay,
// leftovers of crashed writes go, and a folder that takes no new file gets its file rewritten in
// place, put back as it was when that write fails; a file written piece by piece follows the same
// rules.
#include "platform/core/file_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/temp_dir.h"
#include "support/unprivileged.h"

using namespace plat::core;
namespace fs = std::filesystem;

namespace {

struct FileWrite : ::testing::Test {
    TempDir dir{"file-write"};
    std::string path = dir.file("data.txt");
    static std::string content(const std::string& p)
    {
        std::string s;
        return readFile(p, s) ? s : "<unreadable>";
    }
    size_t entries(const std::string& folder) const
    {
        return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

} // namespace

TEST_F(FileWrite, OnlyARegularFileOrANewNameIsWritten)
{
    EXPECT_TRUE(replaceFileContent(path, "one"));
    EXPECT_EQ(content(path), "one");
    EXPECT_TRUE(replaceFileContent(path, "two, longer"));
    EXPECT_EQ(content(path), "two, longer");
    EXPECT_FALSE(replaceFileContent("", "x"));
    EXPECT_FALSE(replaceFileContent(dir.file("no-folder/data.txt"), "x"));

    // A named pipe (also behind a link) and a folder: refused at once, left as they were.
    const std::string pipe = dir.file("pipe"), link = dir.file("link"), folder = dir.file("folder");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("pipe", link);
    fs::create_directory(folder);
    for (const std::string& target : {pipe, link, folder}) {
        auto answer = std::async(std::launch::async, [&] { return replaceFileContent(target, "x"); });
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ::close(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));   // lets a blocked writer go
            ADD_FAILURE() << target << " held the caller";
        }
        EXPECT_FALSE(answer.get()) << target;
    }
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(entries(dir.path()), 4u);   // no temporary file left behind
}

TEST_F(FileWrite, OwnerGroupAndBitsStay)
{
    ASSERT_TRUE(replaceFileContent(path, "old"));
    fs::permissions(path, fs::perms(0640));
    if (::geteuid() == 0) {   // a superuser may give it to someone else, and must keep that
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(replaceFileContent(path, "new"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced through a new file";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(content(path), "new");
}

TEST_F(FileWrite, AFolderThatTakesNoNewFileHasItsFileRewrittenInPlace)
{
    // A file everyone may write in a folder only its owner may: as anyone else (or as the owner of
    // a folder without write permission) no temporary file can be made beside it.
    const std::string folder = dir.file("locked"), file = folder + "/data.txt";
    fs::create_directory(folder);
    ASSERT_TRUE(replaceFileContent(file, "old content"));
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(file, fs::perms(0666));
    fs::permissions(folder, fs::perms(0555));

    EXPECT_EQ(test_support::RunUnprivileged([&] { return replaceFileContent(file, "new content, longer") ? 1 : 0; }), 1);
    EXPECT_EQ(content(file), "new content, longer");
    EXPECT_EQ(test_support::RunUnprivileged([&] { return replaceFileContent(file, "short") ? 1 : 0; }), 1);
    EXPECT_EQ(content(file), "short");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    // A new name cannot be made there.
    EXPECT_EQ(test_support::RunUnprivileged([&] { return replaceFileContent(folder + "/new.txt", "x") ? 1 : 0; }), 0);

    // A write that fails part-way (the file may grow no further than 100 bytes) puts the old
    // content back.
    EXPECT_EQ(test_support::RunUnprivileged([&] {
                  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
                  struct rlimit old {};
                  ::getrlimit(RLIMIT_FSIZE, &old);
                  struct rlimit small = old;
                  small.rlim_cur = 100;
                  ::setrlimit(RLIMIT_FSIZE, &small);
                  const bool written = replaceFileContent(file, std::string(5000, 'x'));
                  ::setrlimit(RLIMIT_FSIZE, &old);
                  std::signal(SIGXFSZ, oldSignal);
                  return written ? 1 : 0;
              }),
              0);
    EXPECT_EQ(content(file), "short");
    EXPECT_EQ(entries(folder), 1u);
    fs::permissions(folder, fs::perms(0755));
}

// As an ordinary user (a child process that gave up the superuser's rights) in a folder that user
// may write: the file's own permission decides, not the folder's, which is all a rename needs.
TEST_F(FileWrite, OnlyAFileTheProcessMayWriteIsReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to become another user";
    using test_support::kNobody;
    const std::string folder = dir.file("shared"), file = folder + "/data.txt";
    fs::create_directory(folder);
    fs::permissions(dir.path(), fs::perms(0755));
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool written;
    } cases[] = {
        {"read only, the user's own", kNobody, kNobody, 0444, false},
        {"another user's, readable by all", 0, 0, 0644, false},
        {"another user's, unreadable", 0, 0, 0600, false},
        {"the user's own", kNobody, kNobody, 0640, true},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(writeFile(file, "old content"));
        ASSERT_EQ(::chown(file.c_str(), k.owner, k.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), k.mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        EXPECT_EQ(test_support::RunUnprivileged([&] { return replaceFileContent(file, "new") ? 1 : 0; }),
                  k.written ? 1 : 0)
            << k.what;
        EXPECT_EQ(content(file), k.written ? "new" : "old content") << k.what;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, k.mode) << k.what;
        EXPECT_EQ(after.st_uid, k.owner) << k.what;
        EXPECT_EQ(after.st_gid, k.group) << k.what;
        if (!k.written) {
            EXPECT_EQ(after.st_ino, before.st_ino) << k.what;
        }
        EXPECT_EQ(entries(folder), 1u) << k.what << ": a temporary file was left";

        // A file written piece by piece (a recording) follows the same rule, and a replaced file
        // keeps owner, group and bits there too.
        ASSERT_EQ(::chown(file.c_str(), k.owner, k.group), 0);
        EXPECT_EQ(test_support::RunUnprivileged([&] {
                      PendingFile pending;
                      if (pending.open(file) != 0)
                          return 0;
                      return ::write(pending.fd(), "streamed", 8) == 8 && pending.place() == 0 ? 1 : 2;
                  }),
                  k.written ? 1 : 0)
            << k.what;
        EXPECT_EQ(content(file), k.written ? "streamed" : "old content") << k.what;
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, k.mode) << k.what;
        EXPECT_EQ(after.st_uid, k.owner) << k.what;
        EXPECT_EQ(after.st_gid, k.group) << k.what;
        EXPECT_EQ(entries(folder), 1u) << k.what << ": a temporary file was left";
        fs::remove(file);
    }
}

TEST_F(FileWrite, TemporaryFilesACrashLeftBehindGoAtTheNextWriteIntoTheFolder)
{
    struct Case {
        const char* name;
        int ageSeconds;
        bool locked;
        bool removed;
    } cases[] = {
        {"data.txt.tmp0123abcd", 3600, false, true},
        {"picture.png.tmpdeadbeef", 3600, false, true},   // another file's, in the same folder
        {"data.txt.tmp89abcdef", 10, false, false},       // recent: a write may still be going on
        {"data.txt.tmpfedcba98", 3600, true, false},      // a writer holds it
        {"data.txt.tmpDEADBEEF", 3600, false, false},     // not the writer's names
        {"data.txt.tmp0123abc", 3600, false, false},
        {"data.txt.tmp0123abcd.bak", 3600, false, false},
        {"data.tmp", 3600, false, false},
    };
    int held = -1;
    for (const Case& k : cases) {
        const std::string p = dir.file(k.name);
        ASSERT_TRUE(writeFile(p, "left"));
        const struct timespec times[2] = {{::time(nullptr) - k.ageSeconds, 0}, {::time(nullptr) - k.ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        if (k.locked) {
            held = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        }
    }
    // A folder and a link of such a name are never taken either.
    fs::create_directory(dir.file("box.tmp00000000"));
    fs::create_symlink("data.txt.tmp0123abcd", dir.file("link.tmp11111111"));

    ASSERT_TRUE(replaceFileContent(path, "new"));
    for (const Case& k : cases)
        EXPECT_EQ(fs::exists(dir.file(k.name)), !k.removed) << k.name;
    EXPECT_TRUE(fs::is_directory(dir.file("box.tmp00000000")));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.tmp11111111")));
    EXPECT_EQ(content(path), "new");
    ::close(held);
}
