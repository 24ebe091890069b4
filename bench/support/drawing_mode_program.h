#pragma once
// The main program's window, started in this process as the program starts it (its units, the
// virtual camera, the board's draw threads), put into the drawing mode by a click through the
// window system: for benchmarks of the board on a virtual X server. Included after the toolkit's
// headers (it brings the window system's, whose macros would break them).
#include "app/u_Edition.h"
#include "bench/support/main_loop.h"
#include "bench/support/program_folder.h"
#include "bench/support/virtual_display.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "app/u_main.h"
#include "app/u_program.h"
#include "board/u_KESTACanvas.h"
#include "platform/core/units.h"
#include "platform/scene/host.h"
#include "platform/ui/application.h"

#include <QPointF>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace bench {

// The program's surroundings as it runs here: the build's program folder, the X display, the
// virtual camera unless one was chosen, and home as a new user's home with its runtime folder.
inline void useProgramSurroundings(const plat::core::TempDir& home)
{
    useBuildProgramFolder();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!std::getenv("LUMI_VIRTUAL_CAMERA"))
        setenv("LUMI_VIRTUAL_CAMERA", "1", 1);
    setenv("HOME", home.path().c_str(), 1);
    const std::string runtime = home.file("runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

struct DrawingModeProgram {
    plat::ui::Application* app = plat::ui::Application::instance();
    std::unique_ptr<plat::core::UnitList> units;
    std::unique_ptr<TMainForm> form;
    std::string error;

    lumi::board::TKESTACanvas& board() { return *form->FKESTACanvas; }
    QWidget* window() { return form->sceneHost().widget()->window(); }
    // The board's top-left on the screen.
    QPointF boardOrigin()
    {
        const auto r = board().PaintBox()->absoluteRect();
        const auto p = form->sceneHost().mapToScreen({r.left, r.top});
        return {p.x, p.y};
    }
    void pump(int ms) { runMainLoop(ms / 1000.0); }
    bool pumpUntil(const std::function<bool()>& done, int ms) { return runMainLoopUntil(done, ms / 1000.0); }

    // Starts it as the program does and puts it into the drawing mode with a click.
    bool start()
    {
        const TEditionInfo& edition = EditionInfo(TEdition::AF13M);
        units = std::make_unique<plat::core::UnitList>();
        AddProgramUnits(*units, edition);
        units->startAll();
        app->setUnitList(units.get());
        form = std::make_unique<TMainForm>(edition);
        form->show();
        if (!pumpUntil([&] { return !form->FBusy && form->FFIrstShow; }, 60000)) {
            error = "the main window did not come up";
            return false;
        }
        pump(500);
        // the drawing mode's button, clicked through the window system
        const auto r = form->Button("btnMenuDraw")->absoluteRect();
        const auto c = form->sceneHost().mapToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            error = "no X display";
            return false;
        }
        XTestFakeMotionEvent(dpy, -1, int(c.x), int(c.y), CurrentTime);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
        XCloseDisplay(dpy);
        if (!pumpUntil([&] { return form->FCustomMenuKind == cmkDraw && !form->FBusy; }, 10000)) {
            error = "the drawing mode did not come";
            return false;
        }
        pump(1000);
        return true;
    }
    void stop()
    {
        form.reset();
        if (units)
            units->finishAll();
        units.reset();
    }
};

// Runs body (the benchmarks of a program's window) on a private virtual X server of width x height,
// in the program's surroundings with a home of its own, the 13M AF edition current and the
// program's application object made first as the program makes it. name names the benchmark in
// its messages and as the application's program name. Returns the process's exit status.
inline int runOnVirtualDisplay(const char* name, int width, int height, const std::function<void(pid_t server)>& body)
{
    const pid_t server = startVirtualDisplay(width, height);
    if (server <= 0) {
        std::fprintf(stderr, "%s: no virtual X server, nothing measured\n", name);
        return 0;
    }
    {
        plat::core::TempDir home(std::string(name) + "-home");
        useProgramSurroundings(home);
        SetCurrentEdition(EditionInfo(TEdition::AF13M));
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(name), nullptr};
        plat::ui::Application app(argc, argv);
        plat::core::Dispatcher::main().bindToCurrentThread();
        body(server);
    }
    // A display connection of the pen's mouse hook outlives the window; the figures are out, so
    // the server's end is the benchmark's end, not a failure.
    std::fflush(stdout);
    std::fflush(stderr);
    XSetIOErrorHandler([](Display*) -> int { _exit(0); });
    stopVirtualDisplay(server);
    return 0;
}

} // namespace bench
