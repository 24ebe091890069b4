#pragma once
// Windows that lie over the whole desktop and show a picture with per-pixel alpha: above all
// others, without frame, never taking the focus, and letting every click through. With a
// compositing manager the picture's alpha blends over the desktop; without one only the pixels
// with some alpha are shown (as a window shape), the others let the desktop through. A compositor
// that starts or stops while the windows are shown is followed.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/monitors.h"
#include "platform/gfx/bitmap.h"

namespace plat::desktop {

class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;
    // Shown above every other window, and kept there while shown: a window that is mapped or
    // raised over it later has the overlay windows placed over it again.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    // Shows picture (the window's size; straight alpha), of which only the pixels in changed
    // (window pixels) differ from the last picture shown; an empty rectangle means all of them.
    // False when it could not be shown.
    virtual bool push(const gfx::Bitmap& picture, const gfx::IntRect& changed = {}) = 0;
};

class OverlayScreen {
public:
    virtual ~OverlayScreen() = default;
    // The whole desktop (every monitor); empty when there is no desktop to draw on.
    virtual core::ScreenRect bounds() = 0;
    virtual bool composited() = 0;
    // nullptr when no window can be made.
    virtual std::unique_ptr<OverlayWindow> createWindow(const core::ScreenRect& r) = 0;
    // Windows that may lie over the shown overlay windows (the overlay's own tool bar): they are
    // not answered by raising the overlay windows, and may stay above them.
    virtual void setWindowsAbove(const std::vector<uint64_t>& windows) { (void)windows; }

    // f runs on the main thread whenever bounds() changed (a monitor added or removed), as long
    // as the returned token is kept.
    std::shared_ptr<void> watchBounds(std::function<void()> f);

protected:
    void boundsChanged();

private:
    std::vector<std::weak_ptr<std::function<void()>>> boundsWatchers;
};

// The screen in force: a test's, else the X display's (DISPLAY), else one with no desktop.
// Main thread only.
OverlayScreen& overlayScreen();

class ScopedOverlayScreen {
public:
    explicit ScopedOverlayScreen(OverlayScreen& s);
    ~ScopedOverlayScreen();
    ScopedOverlayScreen(const ScopedOverlayScreen&) = delete;
    ScopedOverlayScreen& operator=(const ScopedOverlayScreen&) = delete;
private:
    OverlayScreen* previous;
};

// The X display's (a connection of its own); nullptr without a display.
std::unique_ptr<OverlayScreen> openX11OverlayScreen();

// True in a Wayland session without X11 (no XWayland), where a program cannot see or hook the
// other programs' windows. With XWayland the program's windows are X11 windows (the application
// object chooses so), and the pen works over the X11 programs' windows.
bool waylandWithoutX11();

} // namespace plat::desktop
