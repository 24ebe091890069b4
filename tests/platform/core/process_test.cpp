/*
 * Starts real child processes from small scripts and judges them by the marker files they leave. A
 * waited start lets the marker be read at once, while a detached one needs eventually first. The
 * shellOpen tests use a recording launcher to see what would be opened, or an opener script named
 * in the environment to see the arguments that truly arrive.
 */
#include "platform/core/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

#include "platform/core/paths.h"
#include "platform/core/temp_dir.h"

using namespace plat::core;

namespace {

struct ProcessFixture : ::testing::Test {
    TempDir dir{"proc"};

    // An executable script that runs command and puts its output into marker whole: written
    // beside it and renamed, so that a marker that exists holds everything the script wrote.
    std::string shellScript(const std::string& name, const std::string& command, const std::string& marker)
    {
        std::string p = dir.file(name);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a string. In the script, mv runs after the command succeeds, so a
        // failing command leaves no marker.
        EXPECT_TRUE(writeFile(p, "#!/bin/sh\n" + command + " > \"" + marker + ".part\" && mv \"" + marker + ".part\" \"" +
                                     marker + "\"\n"));
        // The script is started directly by its path, which needs the execute bit.
        std::filesystem::permissions(p, std::filesystem::perms(0755));
        return p;
    }
    // An executable script that writes its argument count and arguments into marker.
    std::string script(const std::string& name, const std::string& marker)
    {
        // printf repeats its format for each argument, so the count and the arguments land on
        // lines of their own; a call without arguments writes "0".
        return shellScript(name, "printf '%s\\n' \"$#\" \"$@\"", marker);
    }
    static std::string slurp(const std::string& p)
    {
        std::string s;
        readFile(p, s);
        return s;
    }
    // Children started without waiting finish on their own; this waits until their marker is
    // there, with a generous guard against hanging (not a measure of speed).
    static bool eventually(const std::string& p)
    {
        // A steady clock keeps the limit at 60 seconds even if the system time is changed
        // meanwhile.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(p) && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(p);
    }
};

TEST_F(ProcessFixture, PathWithASpaceStartsThatProgramNotItsPrefix)
{
    std::string right = dir.file("right.txt"), wrong = dir.file("wrong.txt");
    // If the path were split at its blank, this program would run with "prog" as its argument and
    // create wrong.txt.
    script("my", wrong);                          // the part before the blank also exists
    std::string prog = script("my prog", right);
    // The last field asks startProcess to wait for the child, so the marker can be read straight
    // away.
    ASSERT_TRUE(startProcess({{prog}, {}, true}));
    EXPECT_EQ(slurp(right), "0\n");
    EXPECT_FALSE(std::filesystem::exists(wrong));
}

TEST_F(ProcessFixture, ArgumentsArriveUnchangedWithoutAShell)
{
    std::string marker = dir.file("m.txt");
    std::string prog = script("args", marker);
    // A shell would have run the touch command and expanded the star; the expected count of 2 also
    // shows that "a b" was not split.
    ASSERT_TRUE(startProcess({{prog, "a b", "$(touch x); *"}, {}, true}));
    EXPECT_EQ(slurp(marker), "2\na b\n$(touch x); *\n");
}

TEST_F(ProcessFixture, DetachedChildIsReapedAndWorkingFolderApplies)
{
    std::string marker = dir.file("m.txt");
    std::string p = shellScript("pwd", "pwd", marker);
    forceDirectories(dir.file("work"));
    ASSERT_TRUE(startProcess({{p}, dir.file("work"), false}));
    ASSERT_TRUE(eventually(marker));
    // No child of ours is left to reap: the system adopted it.
    int status;
    // WNOHANG makes the call return at once. A result of 0 would mean that a child is still
    // running, while -1 with ECHILD means this process has none at all.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_NE(slurp(marker).find("/work"), std::string::npos);
}

TEST_F(ProcessFixture, MissingOrNonExecutableProgramFails)
{
    ASSERT_TRUE(writeFile(dir.file("plain"), "text"));
    // A program that cannot be run must be reported in both modes, so a detached start may not
    // return true before it knows.
    for (bool wait : {false, true}) {
        EXPECT_FALSE(startProcess({{dir.file("absent")}, {}, wait}));
        EXPECT_FALSE(startProcess({{dir.file("plain")}, {}, wait}));
        EXPECT_FALSE(startProcess({{}, {}, wait}));
    }
    // The program itself can run, so the failure comes from the missing working folder.
    EXPECT_FALSE(startProcess({{"/bin/true"}, dir.file("no-folder"), false}));
}

TEST_F(ProcessFixture, ShellOpenAcceptsOnlyWebAddressesAndExistingItems)
{
    // The name is full of characters a shell would act on, yet it is an existing file and must be
    // handed over unchanged.
    std::string odd = dir.file("a; rm -rf $(x) b.txt");
    ASSERT_TRUE(writeFile(odd, "x"));
    RecordingLauncher fake;
    ScopedLauncher use(fake);
    struct Case { std::string target; bool accepted; std::string handed; };
    const Case cases[] = {
        {"https://example.org/a?b=c&d", true, "https://example.org/a?b=c&d"},
        {"HTTP://example.org", true, "HTTP://example.org"},
        {odd, true, odd},
        {dir.path(), true, dir.path()},
        {"http://exa mple.org", false, ""},
        {"https://", false, ""},
        {"ftp://example.org/file", false, ""},
        {"file:///etc/passwd", false, ""},
        {"javascript:alert(1)", false, ""},
        {dir.file("absent.txt"), false, ""},
        {"", false, ""},
        {"--help", false, ""},
    };
    for (const Case& c : cases) {
        // The recorder keeps its entries across the cases, so each case is measured against the
        // count before it.
        size_t before = fake.opened().size();
        EXPECT_EQ(shellOpen(c.target), c.accepted) << c.target;
        auto opened = fake.opened();
        if (c.accepted) {
            // Stops the test before back() could be called on an empty list.
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back(), c.handed);
        } else {
            EXPECT_EQ(opened.size(), before) << c.target;
        }
    }
    EXPECT_TRUE(fake.starts().empty());
}

TEST_F(ProcessFixture, RealOpenerGetsTheTargetAsOneArgument)
{
    std::string marker = dir.file("opened.txt");
    std::string opener = script("opener", marker);
    // The variable is cleared right after shellOpen returns, before the detached opener is known
    // to have finished.
    setenv("LUMI_DESKTOP_OPENER", opener.c_str(), 1);
    std::string doc = dir.file("my doc; $(x).txt");
    ASSERT_TRUE(writeFile(doc, "x"));
    EXPECT_TRUE(shellOpen(doc));
    unsetenv("LUMI_DESKTOP_OPENER");
    ASSERT_TRUE(eventually(marker));
    EXPECT_EQ(slurp(marker), "1\n" + doc + "\n");
}

} // namespace
