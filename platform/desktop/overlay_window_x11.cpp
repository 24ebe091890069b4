// Overlay windows on X11, on a connection of their own: override-redirect windows (no frame, no
// focus, above the managed windows) with an empty input shape, so every click goes through. The
// picture becomes the window's background pixmap, so the server repaints it without us. With a
// compositing manager (an owner of _NET_WM_CM_Sn) the window has a 32-bit ARGB visual and
// premultiplied pixels; without one the window's bounding shape is the set of pixels with alpha.
#include "platform/desktop/overlay_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstring>
#include <string>

#include "platform/sys/x11_display_errors.h"

namespace plat::desktop {

namespace {

using Errors = sys::x11::DisplayErrors;

class X11OverlayScreen;

class X11OverlayWindow final : public OverlayWindow {
public:
    X11OverlayWindow(Display* d, Window w, Pixmap p, int depth, Visual* visual, const core::ScreenRect& r, bool argb)
        : d(d), win(w), pix(p), depth(depth), visual(visual), rect(r), argb(argb) {}
    ~X11OverlayWindow() override {
        XDestroyWindow(d, win);
        XFreePixmap(d, pix);
        if (gc) XFreeGC(d, gc);
        Errors::take(d);
    }
    void show() override {
        XMapRaised(d, win);
        XFlush(d);
        shown = true;
    }
    void hide() override {
        XUnmapWindow(d, win);
        XFlush(d);
        shown = false;
    }
    bool visible() const override { return shown; }

    bool push(const gfx::Bitmap& picture, const gfx::IntRect& changed) override {
        const int w = rect.width(), h = rect.height();
        if (picture.width() != w || picture.height() != h) return false;
        const size_t count = size_t(w) * size_t(h);
        // Only the changed pixels travel to the server; the first push sends them all.
        gfx::IntRect r = changed.empty() || pixels.size() != count ? picture.bounds() : changed.intersected(picture.bounds());
        if (r.empty()) return true;
        pixels.resize(count);
        const uint32_t* src = picture.bits();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const uint32_t p = src[i];
                const uint32_t a = p >> 24;
                if (argb) {
                    // Premultiplied for the compositor.
                    const uint32_t cr = ((p >> 16) & 0xFF) * a / 255, cg = ((p >> 8) & 0xFF) * a / 255,
                                   cb = (p & 0xFF) * a / 255;
                    pixels[i] = (a << 24) | (cr << 16) | (cg << 8) | cb;
                } else {
                    pixels[i] = p & 0xFFFFFF;
                }
            }
        XImage* img = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                   unsigned(w), unsigned(h), 32, w * 4);
        if (!img) return false;
        if (!gc) gc = XCreateGC(d, pix, 0, nullptr);
        XPutImage(d, pix, gc, img, r.left, r.top, r.left, r.top, unsigned(r.width()), unsigned(r.height()));
        img->data = nullptr;   // ours
        XDestroyImage(img);
        if (!argb) shapeFrom(src, w, h);
        XClearArea(d, win, r.left, r.top, unsigned(r.width()), unsigned(r.height()), False);
        return Errors::take(d) == 0;
    }

private:
    void shapeFrom(const uint32_t* src, int w, int h) {
        const int rowBytes = (w + 7) / 8;
        bool any = false;
        mask.assign(size_t(rowBytes) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (src[size_t(y) * size_t(w) + size_t(x)] >> 24) {
                    mask[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(1u << (x % 8));
                    any = true;
                }
        if (!any) {
            XShapeCombineRectangles(d, win, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            return;
        }
        Pixmap bits = XCreateBitmapFromData(d, win, reinterpret_cast<const char*>(mask.data()), unsigned(w), unsigned(h));
        XShapeCombineMask(d, win, ShapeBounding, 0, 0, bits, ShapeSet);
        XFreePixmap(d, bits);
    }

    Display* d;
    Window win;
    Pixmap pix;
    int depth;
    Visual* visual;
    core::ScreenRect rect;
    bool argb;
    GC gc = nullptr;
    bool shown = false;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> mask;
};

class X11OverlayScreen final : public OverlayScreen {
public:
    explicit X11OverlayScreen(Display* d) : d(d) { Errors::watch(d); }
    ~X11OverlayScreen() override {
        Errors::take(d);
        Errors::forget(d);
        XCloseDisplay(d);
    }

    core::ScreenRect bounds() override {
        const int s = DefaultScreen(d);
        return {0, 0, DisplayWidth(d, s), DisplayHeight(d, s)};
    }

    bool composited() override {
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
        const Atom sel = XInternAtom(d, name.c_str(), False);
        return XGetSelectionOwner(d, sel) != None;
    }

    std::unique_ptr<OverlayWindow> createWindow(const core::ScreenRect& r) override {
        if (r.isEmpty()) return nullptr;
        const int s = DefaultScreen(d);
        const Window root = RootWindow(d, s);
        XVisualInfo vi{};
        const bool argb = composited() && XMatchVisualInfo(d, s, 32, TrueColor, &vi);
        Visual* visual = argb ? vi.visual : DefaultVisual(d, s);
        const int depth = argb ? 32 : DefaultDepth(d, s);
        if (!argb && depth != 24 && depth != 32) return nullptr;   // pixels are written as 32-bit words
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.border_pixel = 0;
        a.background_pixel = 0;
        unsigned long mask = CWOverrideRedirect | CWBorderPixel | CWBackPixel;
        if (argb) {
            a.colormap = XCreateColormap(d, root, visual, AllocNone);
            mask |= CWColormap;
        }
        const Window w = XCreateWindow(d, root, r.left, r.top, unsigned(r.width()), unsigned(r.height()), 0, depth,
                                       InputOutput, visual, mask, &a);
        // Clicks go through every pixel; nothing shows until the first push.
        XShapeCombineRectangles(d, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        if (!argb) XShapeCombineRectangles(d, w, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        const Atom notification = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
        XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&notification), 1);
        XStoreName(d, w, "overlay");
        const Pixmap p = XCreatePixmap(d, w, unsigned(r.width()), unsigned(r.height()), unsigned(depth));
        XSetWindowBackgroundPixmap(d, w, p);
        if (Errors::take(d) != 0) {
            XDestroyWindow(d, w);
            XFreePixmap(d, p);
            Errors::take(d);
            return nullptr;
        }
        return std::make_unique<X11OverlayWindow>(d, w, p, depth, visual, r, argb);
    }

private:
    Display* d;
};

} // namespace

std::unique_ptr<OverlayScreen> openX11OverlayScreen() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    return std::make_unique<X11OverlayScreen>(d);
}

} // namespace plat::desktop
