/*
 * Plays a mouse hook entirely in memory: a test feeds events in and reads back the log of calls.
 * start stores the callback and sets Running, pause and resume switch between Running and Paused,
 * and stop drops the callback. The hook's methods take the same mutex, so test and program may use
 * it from different threads.
 */
#include "support/stand_ins/mouse_hook.h"

namespace plat::input {

ScopedFakeMouseHooks::ScopedFakeMouseHooks()
    : factory([this](const std::string& path) {
          paths.push_back(path);
          auto h = std::make_unique<FakeMouseHook>();
          last = h.get();
          return h;
      }) {}

bool FakeMouseHook::start(HookCallback cb) {
    std::lock_guard lk(m);
    log.push_back("start");
    // A refused start is still logged, but callback and state stay as they were.
    if (failStart) return false;
    callback = std::move(cb);
    state = HookStatus::Running;
    return true;
}

void FakeMouseHook::stop() {
    std::lock_guard lk(m);
    log.push_back("stop");
    callback = nullptr;
    state = HookStatus::Off;
}

void FakeMouseHook::pause() {
    std::lock_guard lk(m);
    log.push_back("pause");
    if (state == HookStatus::Running) state = HookStatus::Paused;
}

void FakeMouseHook::resume() {
    std::lock_guard lk(m);
    log.push_back("resume");
    if (state == HookStatus::Paused) state = HookStatus::Running;
}

HookStatus FakeMouseHook::status() const {
    std::lock_guard lk(m);
    return state;
}

void FakeMouseHook::injectLeftClick() {
    std::lock_guard lk(m);
    ++injectedClicks;
    log.push_back("click");
}

uint64_t FakeMouseHook::windowAt(int32_t x, int32_t y) {
    std::lock_guard lk(m);
    // The first match wins, so where windows overlap the earlier entry counts as in front. Right
    // and bottom edges lie outside: a window from 0 to 100 holds x 99 but not 100.
    for (const Window& w : windows)
        if (w.shown && x >= w.left && x < w.right && y >= w.top && y < w.bottom) return w.id;
    return 0;
}

bool FakeMouseHook::windowShown(uint64_t window) {
    std::lock_guard lk(m);
    for (const Window& w : windows)
        if (w.id == window) return w.shown;
    return false;
}

bool FakeMouseHook::feed(const HookEvent& e) {
    HookCallback cb;
    {
        std::lock_guard lk(m);
        if (state != HookStatus::Running || !callback) return true;
        // Copied under the lock and called after it is released, so the callback may itself call
        // stop or pause without deadlock.
        cb = callback;
    }
    return cb(e);
}

} // namespace plat::input
