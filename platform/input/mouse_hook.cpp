/*
 * Presents a hook module, loaded by path, as a MouseHook, unless a factory in force supplies the
 * hook instead. Loading succeeds only when the module's start and stop are found; the other
 * functions are optional, and their wrappers do nothing or return a neutral value when one is
 * absent. Events come back through the static call, which gets the object as its context and hands
 * them to the stored callback.
 */
#include "platform/input/mouse_hook.h"

#include "platform/core/dynlib.h"

namespace plat::input {

namespace {

// The hook of a module; the module's thread calls back through a plain function.
class ModuleMouseHook final : public MouseHook {
public:
    bool load(const std::string& path) {
        if (!lib.open(path)) return false;
        startFn = lib.function<StartMouseHookFn>(MouseHookModuleApi::kStart);
        stopFn = lib.function<VoidHookFn>(MouseHookModuleApi::kStop);
        pauseFn = lib.function<VoidHookFn>(MouseHookModuleApi::kPause);
        resumeFn = lib.function<VoidHookFn>(MouseHookModuleApi::kResume);
        statusFn = lib.function<MouseHookStatusFn>(MouseHookModuleApi::kStatus);
        clickFn = lib.function<VoidHookFn>(MouseHookModuleApi::kInjectClick);
        windowAtFn = lib.function<WindowAtPointFn>(MouseHookModuleApi::kWindowAt);
        shownFn = lib.function<WindowShownFn>(MouseHookModuleApi::kWindowShown);
        return startFn && stopFn;
    }
    // Runs before the members are destroyed, so the module is stopped while the callback and the
    // library still exist.
    ~ModuleMouseHook() override { stop(); }

    bool start(HookCallback cb) override {
        stop();
        // Stored between the two calls: the old thread has ended and no longer reads it, and the
        // new one may call back at once.
        callback = std::move(cb);
        return startFn(&ModuleMouseHook::call, this) != 0;
    }
    // Joins the module's thread: no call after this. A module that failed to load has none.
    void stop() override {
        if (stopFn) stopFn();
    }
    void pause() override {
        if (pauseFn) pauseFn();
    }
    void resume() override {
        if (resumeFn) resumeFn();
    }
    HookStatus status() const override { return statusFn ? HookStatus(statusFn()) : HookStatus::Off; }
    void injectLeftClick() override {
        if (clickFn) clickFn();
    }
    uint64_t windowAt(int32_t x, int32_t y) override { return windowAtFn ? windowAtFn(x, y) : 0; }
    bool windowShown(uint64_t w) override { return shownFn && shownFn(w) != 0; }

private:
    static int32_t call(void* context, const HookEvent* e) {
        auto* self = static_cast<ModuleMouseHook*>(context);
        if (!e || !self->callback) return 1;
        try {
            return self->callback(*e) ? 1 : 0;
        } catch (...) {
            return 1;   // a failing owner never keeps the desktop's pointer
        }
    }

    core::DynamicLibrary lib;
    StartMouseHookFn startFn = nullptr;
    VoidHookFn stopFn = nullptr, pauseFn = nullptr, resumeFn = nullptr, clickFn = nullptr;
    MouseHookStatusFn statusFn = nullptr;
    WindowAtPointFn windowAtFn = nullptr;
    WindowShownFn shownFn = nullptr;
    HookCallback callback;
};

MouseHookFactory& factory() {
    static MouseHookFactory f;
    return f;
}

} // namespace

std::unique_ptr<MouseHook> openMouseHook(const std::string& absolutePath) {
    // The factory's answer is final: a nullptr from it does not fall back to loading the module.
    if (factory()) return factory()(absolutePath);
    auto hook = std::make_unique<ModuleMouseHook>();
    if (!hook->load(absolutePath)) return nullptr;
    return hook;
}

// Guards nest and must end in reverse order, each putting back what it replaced; an empty factory
// brings module loading back.
ScopedMouseHookFactory::ScopedMouseHookFactory(MouseHookFactory f) : previous(std::move(factory())) {
    factory() = std::move(f);
}

ScopedMouseHookFactory::~ScopedMouseHookFactory() { factory() = std::move(previous); }

} // namespace plat::input
