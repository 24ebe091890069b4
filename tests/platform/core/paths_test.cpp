/*
 * Checks how paths are joined, where the documents and programs folders are found, and how folders
 * are created. The answers depend on environment variables, so the fixture points HOME at a
 * temporary folder before a test and puts the old value back afterwards; the programs root test
 * sets and clears its own variable.
 */
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/temp_dir.h"

using namespace plat::core;

namespace {

// Points HOME (and the XDG config folder) at a temporary folder for the test's lifetime.
struct HomeFixture : ::testing::Test {
    TempDir home{"home"};
    // Read while the fixture is being built, before SetUp replaces HOME. The null check is needed
    // because a std::string cannot be built from a null pointer.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        // With this variable gone, the settings are looked up in .config below HOME, which is
        // where userDirs writes them.
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { setenv("HOME", oldHome.c_str(), 1); }
    void userDirs(const std::string& line)
    {
        // Rewrites the whole file on every call, so one test can try several lines in turn without
        // earlier ones remaining.
        forceDirectories(home.file(".config"));
        ASSERT_TRUE(writeFile(home.file(".config/user-dirs.dirs"), "# written by a tool\n" + line + "\n"));
    }
};

TEST(Paths, JoinPutsExactlyOneSlash)
{
    struct Case { const char* a; const char* b; const char* expected; };
    // An empty side adds no slash, and the root keeps its own: "/" and "b" give "/b", not "//b".
    const Case cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/a//", "//b/c", "/a/b/c"},
        {"/", "b", "/b"}, {"", "b", "b"}, {"/a", "", "/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST_F(HomeFixture, DocumentsFolderFollowsUserDirsAndFallsBack)
{
    // Has to come before the first userDirs call, as it covers the case without a settings file.
    EXPECT_EQ(documentsDir(), home.path() + "/Documents");          // no user-dirs file
    userDirs("XDG_DOCUMENTS_DIR=\"$HOME/문서\"");
    EXPECT_EQ(documentsDir(), home.path() + "/문서");
    userDirs("XDG_DOCUMENTS_DIR=\"/srv/docs/\"");
    EXPECT_EQ(documentsDir(), "/srv/docs");
    userDirs("XDG_DOCUMENTS_DIR=\"$HOME/\"");                      // disabled: home itself
    EXPECT_EQ(documentsDir(), home.path() + "/Documents");
    userDirs("XDG_DOCUMENTS_DIR=\"\"");
    EXPECT_EQ(documentsDir(), home.path() + "/Documents");
    userDirs("XDG_DOCUMENTS_DIR=relative/path");
    EXPECT_EQ(documentsDir(), home.path() + "/Documents");
}

TEST_F(HomeFixture, EmptyHomeStillGivesAnAbsoluteFolder)
{
    // TearDown restores HOME, so the test need not do so itself.
    setenv("HOME", "", 1);
    std::string d = documentsDir();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0], '/');
    EXPECT_NE(d.back(), '/');
}

TEST(Paths, ProgramsRootEndsWithSlash)
{
    setenv("LUMI_PROGRAMS_ROOT", "/somewhere/apps", 1);
    EXPECT_EQ(programsRoot(), "/somewhere/apps/");
    unsetenv("LUMI_PROGRAMS_ROOT");
    // The built-in root may differ between systems, so just its final slash is checked.
    EXPECT_EQ(programsRoot().back(), '/');
}

TEST(Paths, ForceDirectoriesAndExistence)
{
    TempDir t;
    std::string deep = t.file("a/b/c");
    EXPECT_TRUE(forceDirectories(deep));
    EXPECT_TRUE(directoryExists(deep));
    EXPECT_FALSE(fileExists(deep));
    ASSERT_TRUE(writeFile(t.file("f"), "x"));
    EXPECT_TRUE(fileExists(t.file("f")));
    EXPECT_FALSE(forceDirectories(t.file("f/g")));     // a file stands in the way: no crash
    EXPECT_FALSE(forceDirectories(""));
}

} // namespace
