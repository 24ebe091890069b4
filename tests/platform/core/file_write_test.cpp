// Replacing a file's content: only a regular file or a new name is written (a pipe never holds the
// caller), only a file the process may write itself is replaced, owner, group, bits and other
// names stay, only the target's own leftovers of crashed writes go, links another user planted in a
// shared folder are not followed, and a folder that takes no new file gets its file rewritten in
// place, put back as it was when that write fails; a file written piece by piece follows the same
// rules.
#include "platform/core/file_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Only temporaries that the writer can show are its own go: those of the very target written,
// the user's own, unchanged for a while, locked by nobody and open nowhere. Files that only look
// like temporaries (another target's, another user's, one a download holds open without a lock)
// stay.
TEST_F(FileWrite, OnlyTheTargetsOwnStaleTemporariesGo)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        int ageSeconds;
        enum { Free, Locked, HeldOpen, OtherUsers } how;
        bool removed;
    } cases[] = {
        {"data.txt.tmp0123abcd", 3600, Case::Free, true},
        {"data.txt.tmp89abcdef", 10, Case::Free, false},          // recent: a write may still be going on
        {"data.txt.tmpfedcba98", 3600, Case::Locked, false},      // a writer holds it
        {"data.txt.tmp2468ace0", 3600, Case::HeldOpen, false},    // open elsewhere without a lock
        {"data.txt.tmp00000001", 3600, Case::OtherUsers, false},  // another user's
        {"picture.png.tmpdeadbeef", 3600, Case::Free, false},     // another target's
        {"report.tmp0123abcd", 3600, Case::Free, false},          // no such target is written
        {"data.txt.tmpDEADBEEF", 3600, Case::Free, false},        // not the writer's names
        {"data.txt.tmp0123abc", 3600, Case::Free, false},
        {"data.txt.tmp0123abcd.bak", 3600, Case::Free, false},
        {"data.tmp", 3600, Case::Free, false},
    };
    std::vector<int> held;
    for (const Case& k : cases) {
        if (k.how == Case::OtherUsers && !root)
            continue;
        const std::string p = dir.file(k.name);
        ASSERT_TRUE(writeFile(p, "left"));
        const struct timespec times[2] = {{::time(nullptr) - k.ageSeconds, 0}, {::time(nullptr) - k.ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        if (k.how == Case::Locked || k.how == Case::HeldOpen) {
            held.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
            if (k.how == Case::Locked)
                ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
        }
        if (k.how == Case::OtherUsers)
            ASSERT_EQ(::chown(p.c_str(), test_support::kColleague, test_support::kColleague), 0);
    }
    // A folder and a link of such a name are never taken either.
    fs::create_directory(dir.file("data.txt.tmp00000000"));
    fs::create_symlink("picture.png.tmpdeadbeef", dir.file("data.txt.tmp11111111"));

    ASSERT_EQ(writeFileContent(path, "new"), 0);
    for (const Case& k : cases)
        if (k.how != Case::OtherUsers || root)
            EXPECT_EQ(fs::exists(dir.file(k.name)), !k.removed) << k.name;
    EXPECT_TRUE(fs::is_directory(dir.file("data.txt.tmp00000000")));
    EXPECT_TRUE(fs::is_symlink(dir.file("data.txt.tmp11111111")));
    EXPECT_EQ(content(path), "new");
    for (const int fd : held)
        ::close(fd);
}

// A name so long that a temporary of the usual form would not fit is still replaced through a
// temporary file and a rename, never rewritten in place.
TEST_F(FileWrite, ALongNameIsStillReplacedInOneStep)
{
    for (const size_t length : {size_t(243), size_t(244), size_t(250), size_t(255)}) {
        const std::string name = dir.file(std::string(length - 4, 'n') + ".ini");
        ASSERT_EQ(writeFileContent(name, "one"), 0) << length;
        struct stat before {};
        ASSERT_EQ(::stat(name.c_str(), &before), 0);
        ASSERT_EQ(writeFileContent(name, "two"), 0) << length;
        struct stat after {};
        ASSERT_EQ(::stat(name.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << length << ": rewritten in place";
        EXPECT_EQ(content(name), "two");
        EXPECT_EQ(entries(dir.path()), 1u) << length;
        fs::remove(name);
    }
}

// A link loop is refused and stays what it was; it is never replaced by a regular file.
TEST_F(FileWrite, ALinkLoopIsRefused)
{
    const std::string a = dir.file("a"), b = dir.file("b");
    fs::create_symlink("b", a);
    fs::create_symlink("a", b);
    EXPECT_EQ(writeFileContent(a, "x"), ELOOP);
    PendingFile pending;
    EXPECT_EQ(pending.open(a), ELOOP);
    EXPECT_TRUE(fs::is_symlink(a));
    EXPECT_TRUE(fs::is_symlink(b));
    EXPECT_EQ(entries(dir.path()), 2u);
}

namespace {

// Runs f with the size a file may grow to limited (a write that fails part-way); f's result.
int withFileSizeLimit(rlim_t bytes, const std::function<int()>& f)
{
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int r = f();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    return r;
}

} // namespace

// A file with two names (hard links) keeps both: it is written in place, after a safe copy that
// puts it back when the write fails part-way; so does a file written piece by piece.
TEST_F(FileWrite, AFileWithTwoNamesKeepsBoth)
{
    const std::string other = dir.file("other-name.txt");
    ASSERT_TRUE(writeFile(path, "old content"));
    fs::create_hard_link(path, other);

    ASSERT_EQ(writeFileContent(path, "new content"), 0);
    EXPECT_EQ(content(other), "new content");
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_EQ(entries(dir.path()), 2u);

    EXPECT_NE(withFileSizeLimit(100, [&] { return writeFileContent(path, std::string(5000, 'x')); }), 0);
    EXPECT_EQ(content(other), "new content");
    EXPECT_EQ(content(path), "new content");
    EXPECT_EQ(entries(dir.path()), 2u);

    PendingFile pending;
    ASSERT_EQ(pending.open(other), 0);
    ASSERT_EQ(::write(pending.fd(), "streamed", 8), 8);
    EXPECT_EQ(content(path), "new content") << "nothing placed yet";
    ASSERT_EQ(pending.place(), 0);
    ASSERT_EQ(::write(pending.fd(), ", and more", 10), 10);
    ASSERT_EQ(pending.close(), 0);
    EXPECT_EQ(content(path), "streamed, and more");
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_EQ(entries(dir.path()), 2u);
}

// Tests of other users: as root, children that become those users; a shared folder as /tmp is
// (everyone may write it, and it keeps its entries to their owners).
struct SharedFolders : FileWrite {
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs the rights to become another user (the tests run as root in CI)";
        fs::permissions(dir.path(), fs::perms(0755));
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), test_support::kNobody, test_support::kNobody), 0);
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms(01777));
        ASSERT_TRUE(writeFile(victim, "the user's own notes"));
        ASSERT_EQ(::chown(victim.c_str(), test_support::kNobody, test_support::kNobody), 0);
    }
    // A link named name in the shared folder, to target, owned by owner.
    std::string plant(const std::string& name, const std::string& target, uid_t owner)
    {
        const std::string link = shared + "/" + name;
        fs::create_symlink(target, link);
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
        return link;
    }
    static int asNobody(const std::function<int()>& f) { return test_support::RunUnprivileged(f); }

    std::string home = dir.file("home"), shared = dir.file("shared"), victim = home + "/notes.txt";
};

// A link another user placed in a shared folder, named as the file the program writes (a picture,
// a database, a capture of the fixed name), is not followed: the file behind it stays byte for
// byte, and the link is neither replaced nor removed. The user's own link there, and one of the
// folder's owner, are followed.
TEST_F(SharedFolders, APlantedLinkIsNotFollowed)
{
    using test_support::kColleague;
    using test_support::kNobody;
    const std::string planted = plant("Image.jpg", victim, kColleague);
    const std::string plantedFolder = plant("Capture", home, kColleague);
    for (const std::string& target : {planted, plantedFolder + "/notes.txt"}) {
        EXPECT_EQ(asNobody([&] { return writeFileContent(target, "overwritten"); }), EACCES) << target;
        EXPECT_EQ(asNobody([&] {
                      PendingFile f;
                      return f.open(target);
                  }),
                  EACCES)
            << target;
        EXPECT_EQ(asNobody([&] { return removeOwnFile(target); }), EACCES) << target;
        EXPECT_EQ(content(victim), "the user's own notes") << target;
    }
    // Root is held to the same rule, as the kernel's does.
    EXPECT_EQ(writeFileContent(planted, "overwritten"), EACCES);
    EXPECT_EQ(content(victim), "the user's own notes");
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(entries(shared), 2u);

    const std::string mine = plant("mine.jpg", victim, kNobody), folderOwners = plant("owners.jpg", victim, 0);
    EXPECT_EQ(asNobody([&] { return writeFileContent(mine, "through my own link"); }), 0);
    EXPECT_EQ(content(victim), "through my own link");
    EXPECT_EQ(asNobody([&] { return writeFileContent(folderOwners, "through the folder owner's"); }), 0);
    EXPECT_EQ(content(victim), "through the folder owner's");
    EXPECT_TRUE(fs::is_symlink(mine));
    EXPECT_TRUE(fs::is_symlink(folderOwners));
    EXPECT_EQ(entries(home), 1u);

    // Removing through the user's own link removes the link, never the file behind it.
    EXPECT_EQ(asNobody([&] { return removeOwnFile(mine); }), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(mine)));
    EXPECT_EQ(content(victim), "through the folder owner's");
}

// A colleague's file that the group may write, written by a member of the group: it stays the
// colleague's, with its group and bits (written in place, as a rename would make it the writer's).
TEST_F(SharedFolders, AColleaguesGroupWritableFileKeepsItsOwner)
{
    using namespace test_support;
    const std::string folder = dir.file("team"), file = folder + "/plan.ini";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kColleague, kColleagueGroup), 0);
    fs::permissions(folder, fs::perms(0775));
    for (const bool streamed : {false, true}) {
        ASSERT_TRUE(writeFile(file, "the colleague's plan"));
        ASSERT_EQ(::chown(file.c_str(), kColleague, kColleagueGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const int written = RunAs(kNobody, kNobody, {kColleagueGroup}, [&] {
            if (!streamed)
                return writeFileContent(file, "the member's plan");
            PendingFile f;
            if (const int e = f.open(file))
                return e;
            return ::write(f.fd(), "the member's plan", 17) == 17 && f.place() == 0 && f.close() == 0 ? 0 : 99;
        });
        EXPECT_EQ(written, 0) << streamed;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(content(file), "the member's plan") << streamed;
        EXPECT_EQ(after.st_uid, kColleague) << streamed;
        EXPECT_EQ(after.st_gid, kColleagueGroup) << streamed;
        EXPECT_EQ(after.st_mode & 07777, 0664u) << streamed;
        EXPECT_EQ(after.st_ino, before.st_ino) << streamed;
        EXPECT_EQ(entries(folder), 1u) << streamed << ": a temporary or a copy was left";
    }
}
