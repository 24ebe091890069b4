#pragma once
// Screen copy and the pointer picture. Coordinates are those of the desktop as the monitor service
// (platform/core/monitors.h) gives them: on X11 the root window's; a virtual screen may place
// monitors anywhere, negative origins included. Pictures are 24-bit (blue, green, red), top row
// first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/monitors.h"

namespace plat::desktop {

using core::ScreenRect;   // edges; right and bottom exclusive

struct ScreenMonitor {
    ScreenRect bounds;
    bool primary = false;
};

// The pointer's picture: premultiplied ARGB pixels, row by row, and its hot spot.
struct PointerPicture {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual std::vector<ScreenMonitor> monitors() = 0;
    // Copies r into dst (r.width x r.height pixels, stride bytes per row). What lies outside every
    // monitor is black. False when nothing could be read.
    virtual bool copy(const ScreenRect& r, uint8_t* dst, int stride) = 0;
    virtual bool pointerPosition(int& x, int& y) = 0;
    virtual bool pointerPicture(PointerPicture& out) = 0;
};

// Draws the pointer picture with its top-left corner at (x, y) of the picture dst, blended by its
// alpha, at most maxSize x maxSize pixels of it, clipped to the picture.
void drawPointer(const PointerPicture& p, int x, int y, uint8_t* dst, int width, int height, int stride,
                 int maxSize = 32);

// The screen in force: a test's screen, else the X display (DISPLAY), else a virtual screen of
// one 1920 x 1080 monitor. Main thread only.
ScreenSource& screen();

// The X display's screen (shared-memory copy when the server offers it; pointer picture from the
// fixes extension); nullptr without a display.
std::unique_ptr<ScreenSource> openX11Screen(const std::string& display = {});

// A screen for tests: monitors anywhere (negative origins too). Every monitor is filled with its
// colour and has an 8 x 8 white block in its top-left corner; the pointer is a 32 x 32 picture.
class VirtualScreen : public ScreenSource {
public:
    struct Monitor {
        ScreenRect bounds;
        uint8_t blue = 0, green = 0, red = 0;
        bool primary = false;
    };
    explicit VirtualScreen(std::vector<Monitor> monitors);
    std::vector<ScreenMonitor> monitors() override;
    bool copy(const ScreenRect& r, uint8_t* dst, int stride) override;
    bool pointerPosition(int& x, int& y) override;
    bool pointerPicture(PointerPicture& out) override;

    void setPointer(int x, int y) { px = x, py = y; }
    PointerPicture picture;   // opaque green 32 x 32 arrow box with a black 1-pixel tip at (0, 0)
    int copies = 0;

private:
    std::vector<Monitor> mons;
    int px = 0, py = 0;
};

// Installs a screen for the guard's lifetime.
class ScopedScreen {
public:
    explicit ScopedScreen(ScreenSource& s);
    ~ScopedScreen();
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;
private:
    ScreenSource* previous;
};

} // namespace plat::desktop
