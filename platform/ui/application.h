#pragma once
// The application object: the event loop of the main thread, its end, and the input hook that sees
// every key and button message of the program once.
//
// terminate() may come before the loop runs (a start-up failure): run() then returns at its first
// turn. halt() ends the process at once with an exit code, after the exit procedures (the main
// window's teardown) and the unit end list.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/scene/object.h"

namespace plat::core {
class UnitList;
}

namespace plat::ui {

class Form;

// One input message as the hook sees it.
struct InputMessage {
    enum Kind { KeyDown, KeyUp, SysKeyDown, SysKeyUp, MouseDown, MouseUp };
    Kind kind = KeyDown;
    int key = 0;                 // virtual-key code for key messages
    bool autoRepeat = false;     // a key-down repeated while the key is held
    scene::ShiftState shift = scene::ShiftNone;
    scene::MouseButton button = scene::MouseButton::Left;   // for mouse messages
    Form* form = nullptr;        // the program's window it is for, when it is one
    // For a key: the program's window the user works in with this key, or nullptr. It is the form
    // whose window is the active one, that no modal window (message box, stock dialog, modal form)
    // blocks, and that took the key's first press as well: a key pressed in a message box, a
    // dialog, a popup or the web page, and let go (or repeated) after that closed, belongs to
    // none; so does a key pressed before the hook saw it.
    Form* keyForm = nullptr;
    // A key that goes to a text box or a web page with the keyboard focus: it is typed there, so
    // it is no command of the program.
    bool typed = false;
};

// A widget that takes every key while it (or a widget inside it) has the keyboard focus, such as
// an embedded web page, carries this dynamic property set to true; the hook then marks its keys
// typed. Text boxes need no mark: they are known by their input method.
inline constexpr const char* kTakesEveryKeyProperty = "lumiTakesEveryKey";

// The window system for the program's windows, from the environment's QT_QPA_PLATFORM,
// WAYLAND_DISPLAY and DISPLAY (null or empty: unset). On a Wayland desktop that also runs X11
// programs (XWayland, DISPLAY set) the windows go to X11, where the pen can draw over the other
// programs' windows and hear the desktop's pointer, and the spotlight, the blind and the hot keys
// work as on an X11 desktop; without XWayland they stay native ("wayland"). Empty: the toolkit's
// own choice (an X11 desktop, or a window system the user named in QT_QPA_PLATFORM).
std::string windowSystemFor(const char* qpaPlatform, const char* waylandDisplay, const char* x11Display);

class Application {
public:
    // Creates the toolkit's application object when there is none yet (tests create their own).
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application object while one exists, else nullptr.
    static Application* instance();

    void setTitle(const std::string& t);
    const std::string& title() const { return title_; }

    // Runs the event loop until terminate(); returns at once when terminate() came before.
    void run();
    void terminate();
    bool terminated() const { return terminated_; }
    // Runs the window events and the main thread's queued work that are pending now.
    void processMessages();
    // Minimises every window of the program.
    void minimize();

    // Exit procedures run (last added first) by halt() before the unit end list, as the main
    // window's teardown does at a normal end.
    void addExitProc(std::function<void()> proc);
    void runExitProcs();
    // The unit list whose end halt() runs (none: no unit ends).
    void setUnitList(core::UnitList* units) { units_ = units; }
    // Ends the process with code: exit procedures, unit ends, then the process exits (in a
    // sanitizer build after the leak check that the run time's exit would run).
    [[noreturn]] void halt(int code);

    // The hook sees each key and mouse-button message once, as it arrives from the window system
    // (before the window that it is for). Key releases of auto-repeat are dropped, so a held key
    // gives repeated key-downs and one key-up. Returns an id for removeHook.
    using Hook = std::function<void(const InputMessage&)>;
    int addHook(Hook hook);
    void removeHook(int id);

    // A window of the program came back from minimised.
    std::function<void()> onRestore;

    // Asked to end from outside (SIGTERM, SIGINT or SIGHUP): the handler runs on the main thread,
    // from the event loop, so the program can end the way it always does. Without a handler the
    // signals keep their default action.
    void setTerminateRequestHandler(std::function<void()> handler);

private:
    struct Impl;
    friend struct Impl;
    std::string title_;
    bool terminated_ = false;
    core::UnitList* units_ = nullptr;
    Impl* d = nullptr;
};

} // namespace plat::ui
