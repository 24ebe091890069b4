#pragma once
// A desktop-wide mouse hook: every left press on the desktop is held until the hook's owner
// answers whether it goes on to the window under the pointer (pass) or is kept (the owner then
// gets the moves and the release that follow it). The owner's answer is given on the hook's own
// thread, so a busy main thread never freezes the desktop pointer.
//
// The real hook is a module of the program folder with a C interface (see MouseHookModuleApi);
// tests install hooks of their own, which they feed with events by hand.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat::input {

// The mouse messages a hook reports, with the window system's numbers the overlay works with.
enum HookMessage : uint32_t {
    kHookMove = 0x0200,
    kHookLeftDown = 0x0201,
    kHookLeftUp = 0x0202,
    kHookRightDown = 0x0204,
};

struct HookEvent {
    uint32_t message = 0;
    int32_t x = 0;   // screen pixels
    int32_t y = 0;
    uint32_t time = 0;   // milliseconds of a clock that wraps at 2^32
};

enum class HookStatus : int32_t {
    Off = 0,        // not started, or stopped
    Running = 1,    // presses are held for the owner
    Paused = 2,     // every press goes on unseen
    Conflict = 3,   // another program holds the button: the hook sees nothing
    NoDisplay = 4,  // no desktop to hook
};

// Answer of the callback: true passes the event on, false keeps it.
using HookCallback = std::function<bool(const HookEvent&)>;

class MouseHook {
public:
    virtual ~MouseHook() = default;
    // Starts the hook; the callback runs on the hook's thread until stop. False when no desktop
    // can be hooked.
    virtual bool start(HookCallback callback) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual HookStatus status() const = 0;
    // A left click (press, then release) at the pointer, for the window under it: the hook itself
    // never sees it, so nobody has to tell it from a click of the user.
    virtual void injectLeftClick() = 0;
    // The top-level window the user sees at the point, looking through the window manager's frames
    // (0 for the bare desktop), and whether a window is shown.
    virtual uint64_t windowAt(int32_t x, int32_t y) = 0;
    virtual bool windowShown(uint64_t window) = 0;
};

// The C interface of the hook module.
extern "C" {
using MouseHookCallbackFn = int32_t (*)(void* context, const HookEvent* event);   // 1 pass, 0 keep
using StartMouseHookFn = int32_t (*)(MouseHookCallbackFn callback, void* context);
using VoidHookFn = void (*)();
using MouseHookStatusFn = int32_t (*)();
using WindowAtPointFn = uint64_t (*)(int32_t x, int32_t y);
using WindowShownFn = int32_t (*)(uint64_t window);
}
struct MouseHookModuleApi {
    static constexpr const char* kStart = "StartMouseHook";
    static constexpr const char* kStop = "StopMouseHook";
    static constexpr const char* kPause = "PauseMouseHook";
    static constexpr const char* kResume = "ResumeMouseHook";
    static constexpr const char* kStatus = "MouseHookStatus";
    static constexpr const char* kInjectClick = "InjectLeftClick";
    static constexpr const char* kWindowAt = "WindowAtPoint";
    static constexpr const char* kWindowShown = "WindowShown";
};

// Opens a hook: the module at an absolute path, through the factory in force. nullptr when the
// module cannot be loaded or lacks its start and stop.
std::unique_ptr<MouseHook> openMouseHook(const std::string& absolutePath);

using MouseHookFactory = std::function<std::unique_ptr<MouseHook>(const std::string& absolutePath)>;
class ScopedMouseHookFactory {
public:
    explicit ScopedMouseHookFactory(MouseHookFactory f);
    ~ScopedMouseHookFactory();
    ScopedMouseHookFactory(const ScopedMouseHookFactory&) = delete;
    ScopedMouseHookFactory& operator=(const ScopedMouseHookFactory&) = delete;
private:
    MouseHookFactory previous;
};

} // namespace plat::input
