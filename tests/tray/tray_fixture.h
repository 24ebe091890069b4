#pragma once
// The tray's hidden main form over fake desktop services: keys, processes, windows, device
// notifications and identifiers, tray icon, dialogs, launcher, clock and timers. The polling
// thread is not started; tests run its turns with poll().
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/process.h"
#include "platform/core/temp_dir.h"
#include "platform/sys/desktop_windows.h"
#include "platform/sys/device_watch.h"
#include "platform/sys/global_keys.h"
#include "platform/sys/processes.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/timer.h"
#include "platform/ui/tray_icon.h"
#include "tray/U_usb.h"
#include "tray/u_main.h"

namespace tray::testing {

class TrayFixture : public ::testing::Test {
protected:
    TrayFixture()
    {
        plat::core::writeFile(mainProgram(), "#!/bin/sh\n");
        clock.setTick(100000);
    }

    std::string mainProgram() const { return dir.file(MainProgramName); }

    void create()
    {
        services.StartPolling = false;
        form = std::make_unique<TMainForm>(services, info);
    }

    // The main program runs (as process pid, from the program folder).
    void mainRuns(int pid = 4242) { processes.add(pid, mainProgram()); }

    // One polling turn every 5 ms for ms milliseconds.
    void poll(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += PollingPeriodMs) {
            form->TimerThread()->Poll();
            clock.advance(PollingPeriodMs);
        }
    }

    size_t starts() const { return launcher.starts().size(); }
    size_t closes() const { return windows.closeRequests().size(); }

    plat::core::TempDir dir{"tray"};
    plat::core::ManualClock clock;
    plat::core::ScopedClock clockGuard{clock};
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService timersGuard{timers};
    plat::ui::ScriptedDialogs dialogs;
    plat::ui::ScopedDialogService dialogsGuard{dialogs};
    plat::core::RecordingLauncher launcher;
    plat::core::ScopedLauncher launcherGuard{launcher};

    plat::sys::FakeGlobalKeys keys;
    plat::sys::FakeProcessTable processes;
    plat::sys::FakeDesktopWindows windows;
    plat::sys::FakeDeviceWatch devices;
    plat::sys::FakeHardwareIds hardware;
    plat::ui::FakeTrayIcon icon;
    std::vector<std::string> taskbar;
    TTrayServices services{keys, processes, windows, devices, hardware, icon,
                           [this](bool show) { taskbar.push_back(show ? "show" : "hide"); }, dir.path()};
    TSystemInfo info;
    std::unique_ptr<TMainForm> form;
};

} // namespace tray::testing
