// The tray's machine services read for real: the camera identifiers of "screen.sys", the device
// tree's hardware identifiers, the process table, and the polling thread's life.
#include "tray_fixture.h"

#include <QCoreApplication>

#include <csignal>
#include <functional>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/sys/processes.h"
#include "tray/u_common.h"
#include "tray/u_systeminfo.h"

extern char** environ;

using namespace tray;
namespace fs = std::filesystem;

namespace {

TEST(TraySystemInfo, ReadsOnlyTheTrimmedCameraIdentifiers)
{
    plat::core::TempDir dir("tray");
    plat::core::writeFile(dir.file("screen.sys"),
                          "[COMMON]\nCaptureName=MJPG\npID1=  USB\\VID_1D6C&PID_0103  \npid2=\tHID\\X \n");
    TSystemInfo info(dir.file("screen.sys"));
    EXPECT_EQ(info.pID1, "USB\\VID_1D6C&PID_0103");
    EXPECT_EQ(info.pID2, "HID\\X");

    TSystemInfo missing(dir.file("none.sys"));
    EXPECT_EQ(missing.pID1, "");
    EXPECT_EQ(missing.pID2, "");
}

// A device tree with a composite camera (video plus a button interface), a mouse and a
// non-USB input device.
void writeDeviceTree(const std::string& root)
{
    auto file = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        plat::core::writeFile(p.string(), text + "\n");
    };
    fs::path dev = fs::path(root) / "devices/usb1";
    auto usbDevice = [&](const char* name, const char* vendor, const char* product, const char* release,
                         const char* interfaces) {
        file(dev / name / "idVendor", vendor);
        file(dev / name / "idProduct", product);
        file(dev / name / "bcdDevice", release);
        file(dev / name / "bNumInterfaces", interfaces);
    };
    usbDevice("1-2", "1d6c", "0103", "0100", " 3");
    file(dev / "1-2/1-2:1.0/bInterfaceNumber", "00");
    file(dev / "1-2/1-2:1.2/bInterfaceNumber", "02");
    file(dev / "1-2/1-2:1.2/0003:1D6C:0103.0007/uevent", "");
    usbDevice("1-3", "046d", "c52b", "1201", " 1");
    file(dev / "1-3/1-3:1.0/bInterfaceNumber", "00");
    file(dev / "1-3/1-3:1.0/0003:046D:C52B.0002/uevent", "");
    fs::path bus = fs::path(root) / "bus/usb/devices";
    fs::path hid = fs::path(root) / "bus/hid/devices";
    fs::create_directories(bus);
    fs::create_directories(hid);
    for (const char* d : {"1-2", "1-3"})
        fs::create_directory_symlink(dev / d, bus / d);
    fs::create_directory_symlink(dev / "1-2/1-2:1.0", bus / "1-2:1.0");
    fs::create_directory_symlink(dev / "1-2/1-2:1.2", bus / "1-2:1.2");
    fs::create_directory_symlink(dev / "1-3/1-3:1.0", bus / "1-3:1.0");
    fs::create_directory_symlink(dev / "1-2/1-2:1.2/0003:1D6C:0103.0007", hid / "0003:1D6C:0103.0007");
    fs::create_directory_symlink(dev / "1-3/1-3:1.0/0003:046D:C52B.0002", hid / "0003:046D:C52B.0002");
    fs::create_directories(hid / "0018:04F3:3057.0003");   // an input device not on USB
}

TEST(TrayHardwareIds, DeviceTreeGivesTheDeviceManagersIdentifiersInUpperCase)
{
    plat::core::TempDir dir("tray");
    writeDeviceTree(dir.path());
    auto ids = GetHardwareIdList(*plat::sys::makeHardwareIds(dir.path()));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "HID\\VID_046D&PID_C52B&REV_1201",
                       "HID\\VID_1D6C&PID_0103&REV_0100&MI_02",
                       "USB\\VID_046D&PID_C52B&REV_1201",
                       "USB\\VID_046D&PID_C52B&REV_1201&MI_00",
                       "USB\\VID_1D6C&PID_0103&REV_0100",
                       "USB\\VID_1D6C&PID_0103&REV_0100&MI_00",
                       "USB\\VID_1D6C&PID_0103&REV_0100&MI_02",
                   }));
}

TEST(TrayHardwareIds, NoDeviceTreeGivesAnEmptyList)
{
    EXPECT_TRUE(plat::sys::makeHardwareIds("/nonexistent-device-tree")->list().empty());
}

TEST(TrayProcessTable, ReadsExecutablesFromTheTableAndDropsTheRemovedMark)
{
    plat::core::TempDir dir("tray");
    fs::path proc = dir.path();
    auto process = [&](const char* pid, const std::string& exe) {
        fs::create_directories(proc / pid);
        fs::create_symlink(exe, proc / pid / "exe");
    };
    process("120", "/opt/lumivue/lumivue-uhd-13m-af (deleted)");
    process("7", "/usr/bin/bash");
    process("self", "/usr/bin/other");
    fs::create_directories(proc / "99");   // a process whose executable cannot be read
    auto list = plat::sys::makeProcessTableAt(proc.string())->snapshot();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].pid, 7);
    EXPECT_EQ(list[0].exePath, "/usr/bin/bash");
    EXPECT_EQ(list[1].pid, 120);
    EXPECT_EQ(list[1].exePath, "/opt/lumivue/lumivue-uhd-13m-af");
}

// The desktop's services faked around a real process table; the polling thread is not started.
struct FakeDesktop {
    plat::sys::FakeGlobalKeys keys;
    plat::sys::FakeDesktopWindows windows;
    plat::sys::FakeDeviceWatch devices;
    plat::sys::FakeHardwareIds hardware;
    plat::ui::FakeTrayIcon icon;
    TTrayServices services(plat::sys::ProcessTable& table, const std::string& programDir)
    {
        TTrayServices s{keys, table, windows, devices, hardware, icon, {}, programDir};
        s.StartPolling = false;
        return s;
    }
};

// A real process with a long name in another case than the tray's: found (not by the system's
// cut command name) and asked to end.
TEST(TrayProcessTable, FindsAndEndsARealMainProgramByItsLongName)
{
    plat::core::TempDir dir("tray");
    std::string exe = dir.file("LUMIVUE-UHD-13M-AF");
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all);
    const char* argv[] = {exe.c_str(), "30", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);

    auto table = plat::sys::makeSystemProcessTable();
    FakeDesktop desktop;
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService timersGuard(timers);
    TTrayServices s = desktop.services(*table, dir.path() + "/");

    std::vector<int> found;
    for (int i = 0; i < 200 && found.empty(); ++i) {   // until the child has executed the copy
        found = FindProcesses(s, MainProgramName);
        if (found.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(found, std::vector<int>{pid});
    TTrayServices elsewhere = s;
    elsewhere.ProgramDir = "/usr/bin";
    EXPECT_TRUE(FindProcesses(elsewhere, MainProgramName).empty());

    TSystemInfo info;
    TMainForm form(s, info);
    form.KillProcess(MainProgramName);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Already gone: the hard end finds nothing to end.
    timers.advance(KillGraceMs);
    EXPECT_FALSE(table->end(pid, plat::sys::EndMode::Force));
}

// Waits (handling the event loop's events) until done() holds, at most about ten seconds.
bool pumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Another program starts the main program and later it ends: the tray notices both from the
// system's events alone (its polling turns never read the process table).
TEST(TrayMainProgramWatch, AStartByAnotherProgramAndTheEndAreNoticed)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    plat::core::TempDir dir("tray");
    std::string exe = dir.file(MainProgramName);
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all);

    auto table = plat::sys::makeSystemProcessTable();
    FakeDesktop desktop;
    TTrayServices s = desktop.services(*table, dir.path());
    TSystemInfo info;
    TMainForm form(s, info);
    auto running = [&] {
        form.TimerThread()->Poll();   // arms at once while the program runs and F11 is up
        return form.TimerThread()->Armed();
    };
    EXPECT_FALSE(running());

    const char* argv[] = {exe.c_str(), "30", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    EXPECT_TRUE(pumpUntil(running)) << "the start was not noticed";

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(pumpUntil([&] { return !running(); })) << "the end was not noticed";
}

TEST(TrayTimerThread, PollsOnItsOwnThreadAndStopsWhenDestroyed)
{
    plat::sys::FakeGlobalKeys keys;
    std::atomic<int> turns{0};
    {
        TTimerThread thread(keys, [&] {
            ++turns;
            return false;
        });
        thread.Start();
        keys.setDown(HotKeyF11, true);
        thread.Wake();   // as the press of the hot key does
        for (int i = 0; i < 2000 && !(thread.IsDown && turns > 3); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(thread.IsDown);
        keys.setDown(HotKeyF11, false);
        for (int i = 0; i < 2000 && thread.IsDown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(thread.IsDown);
    }
    int after = turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(turns, after);
}

} // namespace
