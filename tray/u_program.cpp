#include "tray/u_program.h"

#include <cstdio>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/program_dir.h"
#include "platform/core/units.h"
#include "platform/sys/desktop_windows.h"
#include "platform/sys/device_watch.h"
#include "platform/sys/global_keys.h"
#include "platform/sys/instance_lock.h"
#include "platform/sys/processes.h"
#include "platform/ui/application.h"
#include "platform/ui/tray_icon.h"

namespace tray {

TTrayServiceSet::TTrayServiceSet() = default;
TTrayServiceSet::TTrayServiceSet(TTrayServiceSet&&) noexcept = default;
TTrayServiceSet& TTrayServiceSet::operator=(TTrayServiceSet&&) noexcept = default;
TTrayServiceSet::~TTrayServiceSet() = default;

TTrayServices TTrayServiceSet::View() const
{
    return TTrayServices{*Keys, *Processes, *Windows, *Devices, *Hardware, *TrayIcon,
                         // The desktops here keep their panels themselves; the main program never
                         // hides them, so there is nothing to show again.
                         [](bool show) { plat::core::debugLog(show ? "Taskbar shown" : "Taskbar hidden"); },
                         plat::core::programDir()};
}

TTrayServiceSet MakeSystemServices()
{
    TTrayServiceSet s;
    s.Keys = plat::sys::makeDesktopGlobalKeys();
    s.Processes = plat::sys::makeSystemProcessTable();
    s.Windows = plat::sys::makeDesktopWindows();
    s.Devices = plat::sys::makeDeviceWatch(plat::sys::DeviceKind::HumanInterface);
    s.Hardware = plat::sys::makeHardwareIds();
    s.TrayIcon = plat::ui::makeTrayIcon();
    return s;
}

int ProgramMain(int argc, char** argv, const std::function<TTrayServiceSet()>& makeServices)
{
    // The command for the desktop's own key binding: no tray of its own, whether one runs or not.
    if (argc > 1 && std::string_view(argv[1]) == ToggleOption) {
        std::string err;
        const int code = ToggleMainProgram(plat::core::programDir(), *plat::sys::makeSystemProcessTable(),
                                           *plat::sys::makeDesktopWindows(), err);
        if (!err.empty())
            std::fprintf(stderr, "%s\n", err.c_str());
        return code;
    }
    if (plat::sys::acquireInstanceLock(TrayMutexName) != plat::sys::LockResult::Acquired)
        return 0;
    plat::ui::Application app(argc, argv);
    app.setTitle(TrayTitle);
    // Ended from outside (the session's end): the form is taken down as at every end, so the key
    // goes back to the desktop.
    app.setTerminateRequestHandler([&app] { app.terminate(); });
    plat::core::UnitList units;
    AddSystemInfoUnit(units);
    units.startAll();
    {
        TTrayServiceSet owned = makeServices();
        TTrayServices services = owned.View();
        TSystemInfo none;
        TMainForm form(services, SystemInfo ? *SystemInfo : none);
        app.run();
    }
    units.finishAll();
    return 0;
}

} // namespace tray
