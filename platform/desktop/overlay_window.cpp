#include "platform/desktop/overlay_window.h"

#include <cstdlib>
#include <cstring>

namespace plat::desktop {

namespace {

class NoOverlayScreen : public OverlayScreen {
public:
    core::ScreenRect bounds() override { return {}; }
    bool composited() override { return false; }
    std::unique_ptr<OverlayWindow> createWindow(const core::ScreenRect&) override { return nullptr; }
};

OverlayScreen*& installed() {
    static OverlayScreen* s = nullptr;
    return s;
}

class FakeWindow : public OverlayWindow {
public:
    FakeWindow(FakeOverlayScreen& s, std::shared_ptr<FakeOverlayScreen::Window> w, int index)
        : screen(s), w(std::move(w)), index(index) {}
    ~FakeWindow() override {
        w->alive = false;
        w->visible = false;
    }
    void show() override {
        w->visible = true;
        ++w->raises;
    }
    void hide() override { w->visible = false; }
    bool visible() const override { return w->visible; }
    bool push(const gfx::Bitmap& picture, const gfx::IntRect& changed) override {
        if (screen.failPushes) return false;
        w->pushes.push_back(picture);
        w->changed.push_back(changed);
        screen.pushLog.push_back(index);
        return true;
    }
private:
    FakeOverlayScreen& screen;
    std::shared_ptr<FakeOverlayScreen::Window> w;
    int index;
};

} // namespace

OverlayScreen& overlayScreen() {
    if (installed()) return *installed();
    static std::unique_ptr<OverlayScreen> real = [] {
        std::unique_ptr<OverlayScreen> s = openX11OverlayScreen();
        return s ? std::move(s) : std::unique_ptr<OverlayScreen>(new NoOverlayScreen);
    }();
    return *real;
}

std::shared_ptr<void> OverlayScreen::watchBounds(std::function<void()> f) {
    auto watcher = std::make_shared<std::function<void()>>(std::move(f));
    std::erase_if(boundsWatchers, [](const auto& w) { return w.expired(); });
    boundsWatchers.push_back(watcher);
    return watcher;
}

void OverlayScreen::boundsChanged() {
    // A watcher may drop its own token or add another while it is told.
    const auto watchers = boundsWatchers;
    for (const auto& w : watchers)
        if (auto f = w.lock()) (*f)();
}

ScopedOverlayScreen::ScopedOverlayScreen(OverlayScreen& s) : previous(installed()) { installed() = &s; }
ScopedOverlayScreen::~ScopedOverlayScreen() { installed() = previous; }

std::unique_ptr<OverlayWindow> FakeOverlayScreen::createWindow(const core::ScreenRect& r) {
    auto w = std::make_shared<Window>();
    w->rect = r;
    windows.push_back(w);
    return std::make_unique<FakeWindow>(*this, w, int(windows.size()) - 1);
}

bool waylandWithoutX11() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = (type && std::strcmp(type, "wayland") == 0) || set("WAYLAND_DISPLAY");
    return wayland && !set("DISPLAY");
}

} // namespace plat::desktop
