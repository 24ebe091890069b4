// The mouse-hook module of the program folder ("Glasshook.so"): the desktop mouse hook over X11
// behind a C interface. One hook per process; StartMouseHook replaces a running one.
#include "platform/input/mouse_hook_x11.h"

#include <memory>
#include <mutex>

namespace {

std::mutex hookLock;
std::unique_ptr<plat::input::MouseHook> hook;

} // namespace

#define LUMI_EXPORT __attribute__((visibility("default")))

extern "C" {

LUMI_EXPORT int32_t StartMouseHook(plat::input::MouseHookCallbackFn callback, void* context) {
    std::lock_guard lk(hookLock);
    if (!callback) return 0;
    if (!hook) hook = plat::input::makeX11MouseHook();
    return hook->start([callback, context](const plat::input::HookEvent& e) { return callback(context, &e) != 0; })
               ? 1
               : 0;
}

LUMI_EXPORT void StopMouseHook() {
    std::lock_guard lk(hookLock);
    if (hook) hook->stop();
}

LUMI_EXPORT void PauseMouseHook() {
    std::lock_guard lk(hookLock);
    if (hook) hook->pause();
}

LUMI_EXPORT void ResumeMouseHook() {
    std::lock_guard lk(hookLock);
    if (hook) hook->resume();
}

LUMI_EXPORT int32_t MouseHookStatus() {
    std::lock_guard lk(hookLock);
    return int32_t(hook ? hook->status() : plat::input::HookStatus::Off);
}

// The calls below are made from the hook's callback too: they take no module lock (the hook is
// never replaced while its thread runs a callback).
LUMI_EXPORT void InjectLeftClick() {
    if (hook) hook->injectLeftClick();
}

LUMI_EXPORT uint64_t WindowAtPoint(int32_t x, int32_t y) { return hook ? hook->windowAt(x, y) : 0; }

LUMI_EXPORT int32_t WindowShown(uint64_t window) { return hook && hook->windowShown(window) ? 1 : 0; }

} // extern "C"
