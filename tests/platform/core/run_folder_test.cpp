// The private folder of a run: made owner-only under the user's runtime folder when that one is
// the user's own and closed, otherwise under the temporary folder; removed with its content.
#include "platform/core/run_folder.h"
#include "platform/core/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using plat::core::RunFolder;

// Gives the permission bits, with the file type masked off. lstat looks at a link itself and not
// at its target, and a failed call gives -1, which equals no real mode.
int modeOf(const std::string& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Sets the variable for one scope and restores it at the end. The old value is copied because
// setenv may invalidate the pointer from getenv, and the optional keeps a variable that was unset
// apart from one that was empty.
class RuntimeEnv {
public:
    explicit RuntimeEnv(const std::string& value)
    {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
            old = v;
        ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    }
    ~RuntimeEnv()
    {
        if (old)
            ::setenv("XDG_RUNTIME_DIR", old->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> old;
};

// True for a direct child only, so /a/b/c is not under /a. The paths are compared as text and
// links are not resolved.
bool under(const std::string& path, const std::string& base)
{
    return fs::path(path).parent_path() == fs::path(base);
}

TEST(RunFolder, IsOwnerOnlyUnderTheRuntimeFolderAndGoesWithItsContent)
{
    plat::core::TempDir runtime("runtime");   // made 0700, ours
    RuntimeEnv env(runtime.path());
    std::string made;
    {
        RunFolder f("lumi-test");
        // Kept outside the block, since the folder's path is needed after f has been destroyed.
        made = f.path();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(f.path(), made);   // made once
        EXPECT_TRUE(under(made, runtime.path()));
        EXPECT_EQ(modeOf(made), 0700);
        // A file and a subfolder make sure that removal copes with a folder that is not empty.
        EXPECT_TRUE(plat::core::writeFile(made + "/a.png", "x"));
        fs::create_directories(made + "/sub");
        RunFolder other("lumi-test");
        EXPECT_NE(other.path(), made);   // not a name anybody could guess
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(RunFolder, ARuntimeFolderThatIsOpenToOthersOrALinkIsNotUsed)
{
    plat::core::TempDir base("runtime");
    const std::string open = base.file("open"), link = base.file("link"), closed = base.file("closed");
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::owner_all);
    // The target would be acceptable by itself, so a refusal must come from the link.
    fs::create_directory_symlink(closed, link);
    for (const std::string& bad : {open, link, std::string("relative/path"), base.file("missing")}) {
        SCOPED_TRACE(bad);
        RuntimeEnv env(bad);
        RunFolder f("lumi-test");
        ASSERT_FALSE(f.path().empty());
        EXPECT_FALSE(under(f.path(), bad));
        // Catches a folder made through the link under the name of its target.
        EXPECT_FALSE(under(f.path(), closed));
        EXPECT_EQ(modeOf(f.path()), 0700);
    }
    // The second argument demands that the folder be closed to others: the open one passes with
    // false and fails with true.
    EXPECT_TRUE(plat::core::isOwnFolder(closed, true));
    EXPECT_TRUE(plat::core::isOwnFolder(open, false));
    EXPECT_FALSE(plat::core::isOwnFolder(open, true));
    EXPECT_FALSE(plat::core::isOwnFolder(link, false));
    // Root may own "/", so the check counts for other users alone.
    EXPECT_FALSE(plat::core::isOwnFolder("/", false) && ::geteuid() != 0);
}

} // namespace
