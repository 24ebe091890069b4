// The command "lumivue-tray --toggle" for the desktop's own key binding: it starts the main program
// when it does not run, and otherwise asks it to close.
#include "tray_fixture.h"

#include <cstdio>

#include "platform/sys/instance_lock.h"
#include "support/scoped_env.h"
#include "tray/u_program.h"

using namespace tray;
using tray::testing::TrayFixture;

namespace {

class TrayToggle : public TrayFixture {
protected:
    int toggle()
    {
        err.clear();
        return ToggleMainProgram(dir.path(), processes, windows, err);
    }
    std::string err;
};

TEST_F(TrayToggle, StartsTheMainProgramOfItsFolderWhenItDoesNotRun)
{
    processes.add(13, "/opt/other/" + std::string(MainProgramName));   // the same name elsewhere
    windows.addWindow(0xD, 13);
    EXPECT_EQ(toggle(), 0);
    EXPECT_EQ(err, "");
    ASSERT_EQ(starts(), 1u);
    EXPECT_EQ(launcher.starts()[0].argv, std::vector<std::string>{mainProgram()});
    EXPECT_EQ(launcher.starts()[0].workingDir, dir.path());
    EXPECT_FALSE(launcher.starts()[0].wait);
    EXPECT_EQ(closes(), 0u);
    EXPECT_TRUE(processes.ends().empty());
}

TEST_F(TrayToggle, ClosesTheWindowsOfTheRunningMainProgramAndEndsAProcessWithoutOne)
{
    mainRuns(10);
    mainRuns(11);   // a native Wayland window, which the X11 desktop cannot see
    windows.addWindow(0xA, 10);
    EXPECT_EQ(toggle(), 0);
    EXPECT_EQ(starts(), 0u);
    EXPECT_EQ(windows.closeRequests(), std::vector<plat::sys::WindowId>{0xA});
    const auto ends = processes.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].pid, 11);
    EXPECT_EQ(ends[0].mode, plat::sys::EndMode::Request);
}

TEST_F(TrayToggle, AMainProgramMissingOrNotStartingIsToldAndFails)
{
    struct Case {
        bool removeFile;
        bool startResult;
        const char* message;
    };
    for (const Case c : {Case{true, true, MainProgramMissingMessage}, Case{false, false, MainProgramStartFailedMessage}}) {
        if (c.removeFile)
            std::remove(mainProgram().c_str());
        else
            plat::core::writeFile(mainProgram(), "#!/bin/sh\n");
        launcher.startResult = c.startResult;
        EXPECT_EQ(toggle(), 1) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find(mainProgram()), std::string::npos) << err;
    }
}

TEST_F(TrayToggle, TheCommandTakesNoTrayLockAndBuildsNoTray)
{
    // Another tray runs for this user (the lock is held): the command still acts, and makes no
    // tray services of its own.
    plat::core::TempDir runtime("toggle-rt");
    test_support::ScopedEnv rt("XDG_RUNTIME_DIR", runtime.path());
    test_support::ScopedEnv folder("LUMI_PROGRAM_DIR", "/nonexistent-lumivue-folder");
    ASSERT_EQ(plat::sys::acquireInstanceLock(TrayMutexName), plat::sys::LockResult::Acquired);
    static char arg0[] = "lumivue-tray", arg1[] = "--toggle";
    char* argv[] = {arg0, arg1, nullptr};
    bool madeServices = false;
    const int code = ProgramMain(2, argv, [&] {
        madeServices = true;
        return TTrayServiceSet();
    });
    EXPECT_FALSE(madeServices);
    EXPECT_EQ(code, 1);   // the main program is not in that folder
}

} // namespace
