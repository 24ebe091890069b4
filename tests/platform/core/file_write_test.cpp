// Replacing a file's content: only a regular file or a new name is written (a pipe never holds the
// caller), owner, group and bits stay, and a folder that takes no new file gets its file rewritten
// in place, put back as it was when that write fails.
#include "platform/core/file_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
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
