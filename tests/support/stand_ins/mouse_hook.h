#pragma once
// The desktop mouse hook of the tests and benchmarks: a hook fed by hand, and a guard under which
// every hook opened is such a one.
#include <mutex>
#include <string>
#include <vector>

#include "platform/input/mouse_hook.h"

namespace plat::input {

// A hook for tests: feed() plays an event as the hook thread would and gives the answer. Windows
// are a table of rectangles, top first; injected clicks are counted.
class FakeMouseHook : public MouseHook {
public:
    struct Window {
        uint64_t id;
        int32_t left, top, right, bottom;
        bool shown = true;
    };
    bool start(HookCallback callback) override;
    void stop() override;
    void pause() override;
    void resume() override;
    HookStatus status() const override;
    void injectLeftClick() override;
    uint64_t windowAt(int32_t x, int32_t y) override;
    bool windowShown(uint64_t window) override;

    // The answer of the callback; true (passed) when the hook is not running.
    bool feed(const HookEvent& e);

    HookStatus state = HookStatus::Off;
    bool failStart = false;
    int injectedClicks = 0;
    std::vector<Window> windows;
    std::vector<std::string> log;   // "start", "stop", "pause", "resume", "click"

private:
    mutable std::mutex m;
    HookCallback callback;
};

// For tests: every hook opened meanwhile is a FakeMouseHook; last is the latest (owned by whoever
// opened it), paths the module paths asked for.
class ScopedFakeMouseHooks {
public:
    ScopedFakeMouseHooks();
    FakeMouseHook* last = nullptr;
    std::vector<std::string> paths;
private:
    ScopedMouseHookFactory factory;
};

} // namespace plat::input
