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
    ~ModuleMouseHook() override { stop(); }

    bool start(HookCallback cb) override {
        stop();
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
    if (factory()) return factory()(absolutePath);
    auto hook = std::make_unique<ModuleMouseHook>();
    if (!hook->load(absolutePath)) return nullptr;
    return hook;
}

ScopedMouseHookFactory::ScopedMouseHookFactory(MouseHookFactory f) : previous(std::move(factory())) {
    factory() = std::move(f);
}

ScopedMouseHookFactory::~ScopedMouseHookFactory() { factory() = std::move(previous); }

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
        cb = callback;
    }
    return cb(e);
}

} // namespace plat::input
