#pragma once
// The overlay screen of the tests: windows that keep what was shown in them.
#include <memory>
#include <vector>

#include "platform/desktop/overlay_window.h"
#include "platform/gfx/bitmap.h"

namespace plat::desktop {

// For tests: windows that record their pushes (a copy of each picture) and their visibility.
class FakeOverlayScreen : public OverlayScreen {
public:
    struct Window {
        core::ScreenRect rect;
        bool alive = true;   // false once its owner destroyed it
        bool visible = false;
        int raises = 0;
        std::vector<gfx::Bitmap> pushes;
        std::vector<gfx::IntRect> changed;   // of each push
    };
    explicit FakeOverlayScreen(core::ScreenRect desktop) : desktop(desktop) {}
    core::ScreenRect bounds() override { return desktop; }
    bool composited() override { return true; }
    std::unique_ptr<OverlayWindow> createWindow(const core::ScreenRect& r) override;
    void setWindowsAbove(const std::vector<uint64_t>& w) override { windowsAbove = w; }
    // The desktop changes size: the watchers are told.
    void setDesktop(core::ScreenRect r) {
        desktop = r;
        boundsChanged();
    }

    core::ScreenRect desktop;
    std::vector<uint64_t> windowsAbove;
    bool failPushes = false;   // every push fails while set
    std::vector<std::shared_ptr<Window>> windows;   // in order of creation
    // Pushes of every window, in order: the window's index.
    std::vector<int> pushLog;
};

} // namespace plat::desktop
