#pragma once
// When a pointer motion's ink reaches the screen: a thread of its own reads the X server's screen
// (XGetImage of the root window, which holds what the windows show, the pointer's picture left
// out) every few hundred microseconds, and takes for each sent motion the time of the first reading
// that holds ink at the motion's point (the reading's end: the figures are rather too long than too
// short). Used by the benchmarks of the board and of the transparent pen, and by their peers, so
// that all of them are measured at the screen's pixels alike. Included after the toolkit's headers
// (it brings the window system's, whose macros would break them).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

namespace bench {

constexpr auto kInkPoll = std::chrono::microseconds(300);

// The ink of a pen of the colour (red, green or blue the strong one): the core of the line, not its
// faint edge.
inline bool isBlueInk(unsigned long pixel)
{
    const unsigned red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return red < 128 && green < 128 && blue > 160;
}
inline bool isRedInk(unsigned long pixel)
{
    const unsigned red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return red > 160 && green < 128 && blue < 128;
}

// Reads the screen until stop holds. Motions 0 .. sent() - 1 are sent; pointOf(i) is motion i's
// screen point, shown(i) whether it is marked, mark(i, time) marks it. A motion counts as shown
// when one of the four pixels that meet at its point holds ink.
template <class Sent, class PointOf, class Shown, class Mark>
void watchInk(bool (*isInk)(unsigned long), const std::atomic<bool>& stop, Sent sent, PointOf pointOf, Shown shown,
              Mark mark)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    const Window root = DefaultRootWindow(dpy);
    const int screenW = DisplayWidth(dpy, DefaultScreen(dpy)), screenH = DisplayHeight(dpy, DefaultScreen(dpy));
    int first = 0;   // motions before it are shown
    while (!stop.load()) {
        const int count = sent();
        if (first < count) {
            // the rows of the motions not shown yet, each with the span of their points
            std::map<int, std::pair<int, int>> rows;
            for (int i = first; i < count; ++i)
                if (!shown(i)) {
                    const auto [x, y] = pointOf(i);
                    auto it = rows.find(y);
                    if (it == rows.end())
                        rows[y] = {x, x};
                    else
                        it->second = {std::min(it->second.first, x), std::max(it->second.second, x)};
                }
            std::map<int, std::pair<XImage*, int>> images;   // by row: the reading and its left edge
            for (const auto& [y, span] : rows) {
                const int left = std::max(span.first - 1, 0), top = std::max(y - 1, 0);
                const int width = std::min(span.second, screenW - 1) - left + 1;
                if (width <= 0 || top + 2 > screenH)
                    continue;
                images[y] = {XGetImage(dpy, root, left, top, unsigned(width), 2, AllPlanes, ZPixmap), left};
            }
            const auto now = std::chrono::steady_clock::now();
            for (int i = first; i < count; ++i) {
                if (shown(i))
                    continue;
                const auto [x, y] = pointOf(i);
                const auto it = images.find(y);
                if (it == images.end() || !it->second.first)
                    continue;
                XImage* img = it->second.first;
                const int cx = x - it->second.second;
                const int r = y >= 1 ? 1 : 0;   // the reading's row of the point
                bool ink = false;
                for (int dx : {cx - 1, cx})
                    for (int dy : {r - 1, r})
                        if (dx >= 0 && dx < img->width && dy >= 0 && dy < img->height)
                            ink = ink || isInk(XGetPixel(img, dx, dy));
                if (ink)
                    mark(i, now);
            }
            for (auto& [y, im] : images)
                if (im.first)
                    XDestroyImage(im.first);
            while (first < count && shown(first))
                ++first;
        }
        std::this_thread::sleep_for(kInkPoll);
    }
    XCloseDisplay(dpy);
}

} // namespace bench
