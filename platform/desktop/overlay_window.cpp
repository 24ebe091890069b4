/*
 * Chooses the overlay screen in force and tells watchers when its bounds change. An installed
 * pointer, which ScopedOverlayScreen sets and later restores, wins over a default made on first
 * need. Watchers are held weakly, so the caller's token decides how long a callback stays
 * registered.
 */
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
    // lock() skips a watcher whose token was dropped earlier in this round, and keeps the running
    // one alive until it returns.
    for (const auto& w : watchers)
        if (auto f = w.lock()) (*f)();
}

// Guards nest, so they must end in reverse order of creation.
ScopedOverlayScreen::ScopedOverlayScreen(OverlayScreen& s) : previous(installed()) { installed() = &s; }
ScopedOverlayScreen::~ScopedOverlayScreen() { installed() = previous; }

bool waylandWithoutX11() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = (type && std::strcmp(type, "wayland") == 0) || set("WAYLAND_DISPLAY");
    // An empty DISPLAY counts as unset.
    return wayland && !set("DISPLAY");
}

} // namespace plat::desktop
