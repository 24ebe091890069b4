/*
 * Blends a pointer picture into 24-bit pixels, paints a made-up desktop from a monitor list, and
 * picks the screen that callers get. screen() looks first at an installed pointer, which
 * ScopedScreen swaps in and puts back, and when that is null uses a screen opened once and kept.
 * The installed screen is not owned, so it must outlive its guard.
 */
#include "platform/desktop/screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace plat::desktop {

void drawPointer(const PointerPicture& p, int x, int y, uint8_t* dst, int width, int height, int stride, int maxSize)
{
    int w = std::min(p.width, maxSize), h = std::min(p.height, maxSize);
    for (int j = 0; j < h; ++j) {
        int ty = y + j;
        if (ty < 0 || ty >= height)
            continue;
        for (int i = 0; i < w; ++i) {
            int tx = x + i;
            if (tx < 0 || tx >= width)
                continue;
            // Source rows stay p.width apart even when maxSize cuts the columns drawn.
            uint32_t c = p.argb[size_t(j * p.width + i)];
            unsigned a = c >> 24;
            if (a == 0)
                continue;
            uint8_t* px = dst + size_t(ty) * size_t(stride) + size_t(tx) * 3;
            // With alpha 128, a premultiplied 128 over 200 gives 128 + 200 * 127 / 255 = 227. The
            // cap matters when a colour exceeds its alpha, where the sum could wrap in 8 bits.
            unsigned inv = 255 - a;   // premultiplied: out = src + dst * (1 - alpha)
            px[0] = uint8_t(std::min(255u, (c & 0xFF) + px[0] * inv / 255));
            px[1] = uint8_t(std::min(255u, ((c >> 8) & 0xFF) + px[1] * inv / 255));
            px[2] = uint8_t(std::min(255u, ((c >> 16) & 0xFF) + px[2] * inv / 255));
        }
    }
}

VirtualScreen::VirtualScreen(std::vector<Monitor> monitors) : mons(std::move(monitors))
{
    picture.width = picture.height = 32;
    picture.argb.assign(32 * 32, 0xFF00FF00u);
    picture.argb[0] = 0xFF000000u;
}

std::vector<ScreenMonitor> VirtualScreen::monitors()
{
    std::vector<ScreenMonitor> v;
    for (const Monitor& m : mons)
        v.push_back({m.bounds, m.primary});
    return v;
}

bool VirtualScreen::copy(const ScreenRect& r, uint8_t* dst, int stride)
{
    ++copies;
    for (int y = 0; y < r.height(); ++y) {
        uint8_t* row = dst + size_t(y) * size_t(stride);
        std::memset(row, 0, size_t(r.width()) * 3);
        int vy = r.top + y;
        for (const Monitor& m : mons) {
            const ScreenRect& b = m.bounds;
            if (vy < b.top || vy >= b.bottom)
                continue;
            // Without overlap x0 >= x1 and nothing is painted. For r starting at -10 and a monitor
            // at 0, x0 is 0 and lands at byte 30 of the row.
            int x0 = std::max(r.left, b.left), x1 = std::min(r.right, b.right);
            for (int vx = x0; vx < x1; ++vx) {
                uint8_t* px = row + size_t(vx - r.left) * 3;
                bool marker = vx - b.left < 8 && vy - b.top < 8;
                px[0] = marker ? 255 : m.blue;
                px[1] = marker ? 255 : m.green;
                px[2] = marker ? 255 : m.red;
            }
        }
    }
    return true;
}

bool VirtualScreen::pointerPosition(int& x, int& y)
{
    x = px;
    y = py;
    return true;
}

bool VirtualScreen::pointerPicture(PointerPicture& out)
{
    out = picture;
    return true;
}

namespace {
std::atomic<ScreenSource*>& installed()
{
    static std::atomic<ScreenSource*> s{nullptr};
    return s;
}
} // namespace

ScreenSource& screen()
{
    if (ScreenSource* s = installed().load())
        return *s;
    // Released and never deleted, so the reference stays valid until the process ends, even during
    // static destruction.
    static ScreenSource* fallback = [] {
        std::unique_ptr<ScreenSource> x = openX11Screen();
        if (x)
            return x.release();
        return static_cast<ScreenSource*>(new VirtualScreen({{{0, 0, 1920, 1080}, 64, 64, 64, true}}));
    }();
    return *fallback;
}

ScopedScreen::ScopedScreen(ScreenSource& s) : previous(installed().exchange(&s)) {}
ScopedScreen::~ScopedScreen() { installed().store(previous); }

} // namespace plat::desktop
