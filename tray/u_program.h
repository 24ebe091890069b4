#pragma once
// The tray program's entry: one copy per user, then the hidden main form in the event loop.
#include <functional>
#include <memory>

#include "tray/u_main.h"

namespace tray {

// The machine services of the tray, owned.
struct TTrayServiceSet {
    std::unique_ptr<plat::sys::GlobalKeys> Keys;
    std::unique_ptr<plat::sys::ProcessTable> Processes;
    std::unique_ptr<plat::sys::DesktopWindows> Windows;
    std::unique_ptr<plat::sys::DeviceWatch> Devices;
    std::unique_ptr<plat::sys::HardwareIds> Hardware;
    std::unique_ptr<plat::ui::TrayIcon> TrayIcon;
    TTrayServiceSet();
    TTrayServiceSet(TTrayServiceSet&&) noexcept;
    TTrayServiceSet& operator=(TTrayServiceSet&&) noexcept;
    ~TTrayServiceSet();
    TTrayServices View() const;
};

// The desktop's real services.
TTrayServiceSet MakeSystemServices();

// Ends at once, silently, when another copy runs for this user (exit code 0); otherwise runs the
// hidden main form until the event loop ends. makeServices is called only after the lock is taken.
// With the argument --toggle it runs ToggleMainProgram instead and ends with its exit code.
int ProgramMain(int argc, char** argv, const std::function<TTrayServiceSet()>& makeServices = MakeSystemServices);

} // namespace tray
