// One tray per user: a second start ends at once, silently, with exit code 0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/core/program_dir.h"
#include "platform/core/temp_dir.h"
#include "platform/sys/instance_lock.h"
#include "tray/u_program.h"

// Starts the real tray program as a child process and also calls its main function inside the
// test, to check that only one tray runs per runtime directory. Each test makes its own temporary
// XDG_RUNTIME_DIR, so a tray already running on the desktop does not take part. The first test
// must see the first child's lock held before it starts the second one.
extern char** environ;

namespace {

// Waits for pid at most about ms; its exit status, or -1 when it was still running.
int waitFor(pid_t pid, int ms)
{
    // The result is the raw wait status, so callers take it apart with WIFEXITED and WEXITSTATUS.
    int status = 0;
    for (int t = 0; t < ms; t += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

pid_t startTray(const std::string& runtimeDir, const std::string& logFile)
{
    std::string exe = plat::core::programFile("lumivue-tray");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // Inherited values are dropped so that the ones added below are not duplicates; DISPLAY is
        // not put back, so the child has no X display.
        if (v.rfind("XDG_RUNTIME_DIR=", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("LUMI_DEBUG_LOG=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    env.push_back("LUMI_DEBUG_LOG=1");
    // Pointers are taken only once env is complete, since a further push_back could move the
    // strings they point to.
    std::vector<char*> envp;
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the order added: this open empties the log, and the one for stdout then
    // adds to it without truncating.
    posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns an error number instead of setting errno.
    return rc == 0 ? pid : -1;
}

TEST(TrayProgram, ASecondTrayEndsSilentlyWithCodeZero)
{
    plat::core::TempDir runtime("tray");
    ASSERT_TRUE(plat::core::fileExists(plat::core::programFile("lumivue-tray")));
    pid_t first = startTray(runtime.path(), runtime.file("first.log"));
    ASSERT_GT(first, 0);

    // Wait until the first tray holds its lock.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string lockFile = plat::sys::instanceLockFile(tray::TrayMutexName);
    bool held = false;
    for (int i = 0; i < 2000 && !held; ++i) {
        int fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // Opened without O_CREAT, the file exists only once a tray has made it; a refused
            // non-blocking flock then means another process holds it.
            held = flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (!held)
                flock(fd, LOCK_UN);
            close(fd);
        }
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(held) << "the first tray never took its lock";

    pid_t second = startTray(runtime.path(), runtime.file("second.log"));
    ASSERT_GT(second, 0);
    int status = waitFor(second, 20000);
    ASSERT_NE(status, -1) << "the second tray did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string secondLog;
    plat::core::readFile(runtime.file("second.log"), secondLog);
    // Both stdout and stderr went to this file, so empty means fully silent.
    EXPECT_EQ(secondLog, "");

    // The first one is still there, living on.
    EXPECT_EQ(waitFor(first, 0), -1);
    // Ended from outside (the session's end), it ends the way it always does, giving its key back.
    kill(first, SIGTERM);
    status = waitFor(first, 20000);
    ASSERT_NE(status, -1);
    // A process killed by the default action of SIGTERM would fail here; the tray must handle the
    // signal and exit.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TrayProgram, TheLockIsTestedBeforeAnythingIsMade)
{
    plat::core::TempDir runtime("tray");
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // The test process holds the lock itself, so ProgramMain meets it taken.
    ASSERT_EQ(plat::sys::acquireInstanceLock(tray::TrayMutexName), plat::sys::LockResult::Acquired);
    bool made = false;
    int argc = 1;
    char name[] = "lumivue-tray";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(tray::ProgramMain(argc, argv,
                                [&] {
                                    made = true;
                                    return tray::TTrayServiceSet{};
                                }),
              0);
    // Still false means the service factory was never called.
    EXPECT_FALSE(made);
}

} // namespace
