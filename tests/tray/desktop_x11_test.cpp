// The desktop services on a real X server (a private virtual one): F11 taken from the desktop and
// announced, its held state, a key another client holds, and a close request reaching the window
// of another process. Skipped where the virtual X server or the key sender is not installed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/temp_dir.h"
#include "platform/sys/desktop_windows.h"
#include "platform/sys/global_keys.h"
#include "platform/sys/processes.h"
#include "platform/sys/device_watch.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/tray_icon.h"
#include "tray/u_main.h"

extern char** environ;

namespace {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
            const std::vector<int>& keepFds = {})
{
    // The extra settings replace those of the same name.
    auto overridden = [&](const std::string& v) {
        for (const std::string& x : extraEnv)
            if (v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0)
                return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!overridden(*e))
            env.push_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, argv;
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (auto& v : a)
        argv.push_back(v.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, a[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

int run(const std::vector<std::string>& args)
{
    pid_t pid = spawn(args);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    for (int t = 0; t < ms; t += 10) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

bool onPath(const std::string& name)
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (access(plat::core::joinPath(dir, name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// A private virtual X server for the life of the test; DISPLAY points at it meanwhile.
class VirtualDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onPath("Xvfb") || !onPath("xdotool"))
            GTEST_SKIP() << "no virtual X server or key sender";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                        "640x480x24"});
        close(fds[1]);
        ASSERT_GT(server, 0);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "the virtual X server did not start";
        const char* old = std::getenv("DISPLAY");
        oldDisplay = old ? old : "";
        hadDisplay = old != nullptr;
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
    }

    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (hadDisplay)
            setenv("DISPLAY", oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    void pump(const std::function<bool()>& done)
    {
        waitUntil([&] {
            app.processMessages();
            return done();
        });
    }

    int argc = 0;
    plat::ui::Application app{argc, nullptr};
    pid_t server = -1;
    std::string display, oldDisplay;
    bool hadDisplay = false;
};

TEST_F(VirtualDisplay, F11IsTakenAnnouncedAndReadWhateverTheLockKeys)
{
    auto keys = plat::sys::makeX11GlobalKeys();
    std::vector<int> hot;
    keys->onHotKey = [&](int k) { hot.push_back(k); };
    ASSERT_EQ(keys->registerHotKey(tray::HotKeyName, tray::HotKeyF11, tray::HotKeyDescription), plat::sys::HotKeyResult::Registered);
    keys->asyncKeyState(tray::HotKeyF11);   // forget anything before

    ASSERT_EQ(run({"xdotool", "key", "F11"}), 0);
    pump([&] { return !hot.empty(); });
    EXPECT_EQ(hot, std::vector<int>{tray::HotKeyF11});
    // Pressed since the last look, up now; then nothing.
    EXPECT_EQ(keys->asyncKeyState(tray::HotKeyF11), plat::sys::kKeyStatePressed);
    EXPECT_EQ(keys->asyncKeyState(tray::HotKeyF11), 0);

    ASSERT_EQ(run({"xdotool", "keydown", "F11"}), 0);
    EXPECT_TRUE(waitUntil([&] { return (keys->asyncKeyState(tray::HotKeyF11) & plat::sys::kKeyStateDown) != 0; }));
    ASSERT_EQ(run({"xdotool", "keyup", "F11"}), 0);
    EXPECT_TRUE(waitUntil([&] { return keys->asyncKeyState(tray::HotKeyF11) == 0; }));

    // Num Lock on: the hot key still fires.
    pump([&] { return hot.size() == 2; });   // the press of the held key above
    hot.clear();
    ASSERT_EQ(run({"xdotool", "key", "Num_Lock", "F11", "Num_Lock"}), 0);
    pump([&] { return !hot.empty(); });
    EXPECT_EQ(hot.size(), 1u);
}

TEST_F(VirtualDisplay, AKeyHeldByAnotherClientIsTakenUntilItIsGivenBack)
{
    auto first = plat::sys::makeX11GlobalKeys();
    auto second = plat::sys::makeX11GlobalKeys();
    ASSERT_EQ(first->registerHotKey(tray::HotKeyName, tray::HotKeyF11, tray::HotKeyDescription), plat::sys::HotKeyResult::Registered);
    EXPECT_EQ(second->registerHotKey(tray::HotKeyName, tray::HotKeyF11, tray::HotKeyDescription), plat::sys::HotKeyResult::Taken);
    first->unregisterHotKey(tray::HotKeyName);
    EXPECT_EQ(second->registerHotKey(tray::HotKeyName, tray::HotKeyF11, tray::HotKeyDescription), plat::sys::HotKeyResult::Registered);
    EXPECT_EQ(second->registerHotKey("other", 0x41, ""), plat::sys::HotKeyResult::Unavailable);   // not a function key
}

TEST_F(VirtualDisplay, ACloseRequestEndsAnotherProgramThroughItsWindow)
{
    pid_t helper = spawn({TRAY_WINDOW_HELPER}, {"QT_QPA_PLATFORM=xcb"});
    ASSERT_GT(helper, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{helper};
    auto windows = plat::sys::makeDesktopWindows();
    plat::sys::WindowId w = 0;
    EXPECT_TRUE(waitUntil([&] { return (w = windows->topWindowOfProcess(helper)) != 0; }));
    EXPECT_EQ(windows->topWindowOfProcess(getpid()), 0u);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(windows->postClose(w));
    int status = 0;
    EXPECT_TRUE(waitUntil([&] { return waitpid(helper, &status, WNOHANG) == helper; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A clock that moves by the polling thread's own sleeps, and a gate that holds the thread in its
// sleep while the test presses a key, so that the press is handled before the thread looks.
class GateClock : public plat::core::Clock {
public:
    uint64_t tickMs() override { return tick; }
    plat::core::LocalTime now() override { return {}; }
    void sleepMs(uint32_t ms) override
    {
        {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return open; });
        }
        tick += ms;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Closes the gate: a polling thread stops at its next sleep. (A thread with nothing to follow
    // sleeps until it is woken and never comes to the gate.)
    void hold()
    {
        std::lock_guard lk(m);
        open = false;
    }
    void release()
    {
        std::lock_guard lk(m);
        open = true;
        cv.notify_all();
    }

private:
    std::atomic<uint64_t> tick{1000};
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
};

// The whole tray on the desktop: F11 starts the main program (a stand-in with a window), and F11
// held for two seconds of the polling thread's clock closes it through its window.
TEST_F(VirtualDisplay, F11StartsTheMainProgramAndAHeldF11ClosesIt)
{
    plat::core::TempDir programDir("tray");
    std::string mainProgram = programDir.file(tray::MainProgramName);
    std::filesystem::copy_file(TRAY_WINDOW_HELPER, mainProgram);
    std::filesystem::permissions(mainProgram, std::filesystem::perms::owner_all);
    const char* oldQpa = std::getenv("QT_QPA_PLATFORM");
    std::string savedQpa = oldQpa ? oldQpa : "";
    setenv("QT_QPA_PLATFORM", "xcb", 1);   // for the started program only

    GateClock clock;
    plat::core::ScopedClock clockGuard(clock);
    plat::ui::ScriptedDialogs dialogs;
    plat::ui::ScopedDialogService dialogsGuard(dialogs);
    auto keys = plat::sys::makeX11GlobalKeys();
    auto processes = plat::sys::makeSystemProcessTable();
    auto windows = plat::sys::makeDesktopWindows();
    plat::sys::FakeDeviceWatch devices;
    plat::sys::FakeHardwareIds hardware;
    plat::ui::FakeTrayIcon icon;
    tray::TTrayServices services{*keys, *processes, *windows, devices, hardware, icon, {}, programDir.path()};
    tray::TSystemInfo info;
    auto form = std::make_unique<tray::TMainForm>(services, info);
    struct Opener {   // the thread is never left at the gate, whatever the test's end
        GateClock& clock;
        ~Opener() { clock.release(); }
    } opener{clock};
    ASSERT_TRUE(form->HotKeyInstalled());

    // The thread has made its first turns (the start wakes it) and waits for F11 or the program:
    // a turn of its own while the key goes down would see the press as a held key.
    pump([&] { return form->TimerThread()->Idle(); });
    ASSERT_TRUE(form->TimerThread()->Idle());
    clock.hold();
    ASSERT_EQ(run({"xdotool", "key", "F11"}), 0);
    std::vector<int> pids;
    pump([&] { return !(pids = tray::FindProcesses(services, tray::MainProgramName)).empty(); });
    clock.release();
    setenv("QT_QPA_PLATFORM", savedQpa.c_str(), 1);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(dialogs.log().empty());
    struct Ender {
        int pid;
        ~Ender() { kill(pid, SIGKILL); }
    } ender{pids[0]};
    EXPECT_TRUE(waitUntil([&] { return windows->topWindowOfProcess(pids[0]) != 0; }));
    pump([&] { return form->TimerThread()->Armed(); });
    ASSERT_TRUE(form->TimerThread()->Armed());

    // The press reaches the tray through its event loop, as in the program.
    ASSERT_EQ(run({"xdotool", "keydown", "F11"}), 0);
    bool closed = false;
    pump([&] { return closed = tray::FindProcesses(services, tray::MainProgramName).empty(); });
    EXPECT_TRUE(closed);
    ASSERT_EQ(run({"xdotool", "keyup", "F11"}), 0);
    form.reset();
}

} // namespace
