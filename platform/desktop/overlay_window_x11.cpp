// Overlay windows on X11, on a connection of their own: override-redirect windows (no frame, no
// focus, above the managed windows) with an empty input shape, so every click goes through. The
// picture becomes the window's background pixmap, so the server repaints it without us.
//
// While a compositing manager runs (an owner of _NET_WM_CM_Sn) the windows have a 32-bit visual
// and premultiplied pixels that blend over the desktop; without one they have the screen's own
// visual and their bounding shape is cut to the pixels with alpha. The selection's owner is
// followed: when a compositor starts or stops, every window is made again the other way and shows
// its picture again.
//
// The connection listens to the root window: a window of another program that is mapped or
// raised over a shown overlay window has the overlay windows placed over it again, and a change
// of the root window's size is told to the bounds' watchers.
#include "platform/desktop/overlay_window.h"

// The toolkit's headers before the X11 ones, which define common words as macros.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/core/dispatcher.h"
#include "platform/sys/x11_display_errors.h"

namespace plat::desktop {

namespace {

using Errors = sys::x11::DisplayErrors;
using SteadyClock = std::chrono::steady_clock;

// Answers to windows of other programs are spaced this far apart at least, so that two programs
// that each want to be on top do not raise each other as fast as the server allows.
constexpr auto kRestackSpacing = std::chrono::milliseconds(20);

class X11OverlayScreen;

class X11OverlayWindow final : public OverlayWindow {
public:
    X11OverlayWindow(X11OverlayScreen& screen, const core::ScreenRect& r);
    ~X11OverlayWindow() override;
    // Makes the server's window for per-pixel alpha or a cut shape; false when none could be made.
    bool make(bool perPixel);

    void show() override;
    void hide() override;
    bool visible() const override { return shown; }
    bool push(const gfx::Bitmap& picture, const gfx::IntRect& changed) override;

    Window id() const { return win; }
    // A compositor started (true) or stopped: the window is made again the other way and shows its
    // picture as before. Without a 32-bit visual the shape stays cut.
    void setComposited(bool composited);

private:
    void destroy();
    void putPixels(const gfx::IntRect& r);
    void shapeFromPicture();

    X11OverlayScreen& screen;
    Display* d;
    Window win = None;
    Pixmap pix = None;
    Colormap cmap = None;
    int depth = 0;
    Visual* visual = nullptr;
    core::ScreenRect rect;
    bool perPixel = false;
    GC gc = nullptr;
    bool shown = false;
    std::vector<uint32_t> picture;   // as last pushed (straight alpha); empty before the first push
    std::vector<uint32_t> out;       // the pixels of one put, as the window takes them
    std::vector<uint8_t> mask;
};

class X11OverlayScreen final : public OverlayScreen {
public:
    explicit X11OverlayScreen(Display* d) : d(d), root(DefaultRootWindow(d)) {
        Errors::watch(d);
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
        cmSelection = XInternAtom(d, name.c_str(), False);
        int error = 0;
        hasXFixes = XFixesQueryExtension(d, &fixesEvent, &error);
        if (hasXFixes)
            XFixesSelectSelectionInput(d, root, cmSelection,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        XSelectInput(d, root, SubstructureNotifyMask | StructureNotifyMask);
        compositedNow = XGetSelectionOwner(d, cmSelection) != None;
        lastBounds = bounds();
        Errors::take(d);
        if (QCoreApplication::instance()) {
            notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
            restackTimer = std::make_unique<QTimer>();
            restackTimer->setSingleShot(true);
            QObject::connect(restackTimer.get(), &QTimer::timeout, [this] { keepAbove(false); });
        }
    }
    ~X11OverlayScreen() override {
        core::Dispatcher::main().cancelOwner(this);
        notifier.reset();
        restackTimer.reset();
        Errors::take(d);
        Errors::forget(d);
        XCloseDisplay(d);
    }

    core::ScreenRect bounds() override {
        Window r = None;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry(d, root, &r, &x, &y, &w, &h, &border, &depth)) return {0, 0, int(w), int(h)};
        const int s = DefaultScreen(d);
        return {0, 0, DisplayWidth(d, s), DisplayHeight(d, s)};
    }

    bool composited() override {
        if (!hasXFixes) compositedNow = XGetSelectionOwner(d, cmSelection) != None;
        return compositedNow;
    }

    std::unique_ptr<OverlayWindow> createWindow(const core::ScreenRect& r) override {
        if (r.isEmpty()) return nullptr;
        auto window = std::make_unique<X11OverlayWindow>(*this, r);
        if (!window->make(composited())) return nullptr;
        windows.push_back(window.get());
        afterRequests();
        return window;
    }

    void setWindowsAbove(const std::vector<uint64_t>& w) override {
        windowsAbove = w;
        keepAbove(false);
    }

    Display* display() const { return d; }
    void forget(X11OverlayWindow* w) { std::erase(windows, w); }

    // A window was shown: the shown windows are placed over every other program's window (below
    // the windows that may lie above them), once for all windows shown in one go.
    void placeSoon() {
        if (placePosted) return;
        placePosted = true;
        core::Dispatcher::main().post(
            [this] {
                placePosted = false;
                keepAbove(true);
            },
            this);
    }

    // The connection answered requests: events it read meanwhile wait in its queue, where the
    // socket's notifier does not see them. They are read soon, never inside a caller's request.
    void afterRequests() {
        if (readPosted || XQLength(d) == 0) return;
        readPosted = true;
        core::Dispatcher::main().post(
            [this] {
                readPosted = false;
                readEvents();
            },
            this);
    }

private:
    bool ours(Window w) const {
        return std::any_of(windows.begin(), windows.end(), [w](const X11OverlayWindow* o) { return o->id() == w; });
    }

    void readEvents() {
        bool restack = false, sizeChanged = false, selection = false;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
            case MapNotify: restack |= !ours(e.xmap.window); break;
            case ConfigureNotify:
                if (e.xconfigure.window == root) sizeChanged = true;
                else restack |= !ours(e.xconfigure.window);
                break;
            case CirculateNotify: restack |= !ours(e.xcirculate.window); break;
            default:
                if (hasXFixes && e.type == fixesEvent + XFixesSelectionNotify) selection = true;
                break;
            }
        }
        if (selection) followCompositor();
        if (restack) keepAbove(false);
        afterRequests();
        if (sizeChanged) {
            const core::ScreenRect now = bounds();
            if (now != lastBounds) {
                lastBounds = now;
                boundsChanged();   // last: a watcher may destroy windows
            }
        }
    }

    void followCompositor() {
        const bool now = XGetSelectionOwner(d, cmSelection) != None;
        if (now == compositedNow) return;
        compositedNow = now;
        const auto all = windows;
        for (X11OverlayWindow* w : all) w->setComposited(now);
    }

    // The child of the root window that holds w (w itself, or the window manager's frame around
    // it); 0 when w is gone.
    Window topLevelOf(Window w) {
        for (int depth = 0; depth < 8 && w; ++depth) {
            Window r = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d, w, &r, &parent, &children, &count)) return 0;
            if (children) XFree(children);
            if (parent == root || parent == None) return w;
            w = parent;
        }
        return 0;
    }

    // Places the shown windows right over the topmost window of another program when one lies
    // over any of them (force: in any case). The windows that may lie above stay where they are.
    void keepAbove(bool force) {
        std::vector<Window> shown;
        for (const X11OverlayWindow* w : windows)
            if (w->visible()) shown.push_back(w->id());
        if (shown.empty()) return;
        const auto now = SteadyClock::now();
        if (!force && restackTimer && now - lastRestack < kRestackSpacing) {
            if (!restackTimer->isActive())
                restackTimer->start(int(std::chrono::ceil<std::chrono::milliseconds>(kRestackSpacing - (now - lastRestack)).count()));
            return;
        }
        std::vector<Window> above;
        for (uint64_t w : windowsAbove)
            if (Window top = topLevelOf(Window(w))) above.push_back(top);
        Window r = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, root, &r, &parent, &children, &count)) {
            Errors::take(d);
            return;
        }
        // Bottom to top: the topmost window of another program, and the lowest shown overlay window.
        long topForeign = -1, lowestShown = long(count);
        for (unsigned i = 0; i < count; ++i) {
            const Window c = children[i];
            if (std::find(shown.begin(), shown.end(), c) != shown.end()) lowestShown = std::min(lowestShown, long(i));
            else if (!ours(c) && std::find(above.begin(), above.end(), c) == above.end()) topForeign = long(i);
        }
        const Window sibling = topForeign >= 0 ? children[topForeign] : None;
        if (children) XFree(children);
        if (topForeign < 0 || (!force && lowestShown > topForeign)) {
            Errors::take(d);
            return;
        }
        XWindowChanges c{};
        c.sibling = sibling;
        c.stack_mode = Above;
        for (Window w : shown) {
            XConfigureWindow(d, w, CWSibling | CWStackMode, &c);
            c.sibling = w;
        }
        Errors::take(d);
        lastRestack = SteadyClock::now();
    }

    Display* d;
    Window root;
    Atom cmSelection = None;
    bool hasXFixes = false;
    int fixesEvent = 0;
    bool compositedNow = false;
    core::ScreenRect lastBounds;
    std::vector<X11OverlayWindow*> windows;   // alive, in order of creation
    std::vector<uint64_t> windowsAbove;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> restackTimer;
    SteadyClock::time_point lastRestack{};
    bool readPosted = false;
    bool placePosted = false;
};

X11OverlayWindow::X11OverlayWindow(X11OverlayScreen& screen, const core::ScreenRect& r)
    : screen(screen), d(screen.display()), rect(r) {}

X11OverlayWindow::~X11OverlayWindow() {
    screen.forget(this);
    destroy();
    Errors::take(d);
    screen.afterRequests();
}

void X11OverlayWindow::destroy() {
    if (win != None) XDestroyWindow(d, win);
    if (pix != None) XFreePixmap(d, pix);
    if (cmap != None) XFreeColormap(d, cmap);
    if (gc) XFreeGC(d, gc);
    win = pix = cmap = None;
    gc = nullptr;
}

bool X11OverlayWindow::make(bool wantPerPixel) {
    destroy();
    const int s = DefaultScreen(d);
    const Window root = RootWindow(d, s);
    XVisualInfo vi{};
    perPixel = wantPerPixel && XMatchVisualInfo(d, s, 32, TrueColor, &vi);
    visual = perPixel ? vi.visual : DefaultVisual(d, s);
    depth = perPixel ? 32 : DefaultDepth(d, s);
    if (depth != 24 && depth != 32) return false;   // pixels are written as 32-bit words
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.border_pixel = 0;
    a.background_pixel = 0;
    unsigned long mask = CWOverrideRedirect | CWBorderPixel | CWBackPixel;
    if (perPixel) {
        cmap = XCreateColormap(d, root, visual, AllocNone);
        a.colormap = cmap;
        mask |= CWColormap;
    }
    win = XCreateWindow(d, root, rect.left, rect.top, unsigned(rect.width()), unsigned(rect.height()), 0, depth,
                        InputOutput, visual, mask, &a);
    // Clicks go through every pixel; nothing shows until the first push.
    XShapeCombineRectangles(d, win, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    if (!perPixel) XShapeCombineRectangles(d, win, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom notification = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    XChangeProperty(d, win, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&notification), 1);
    XStoreName(d, win, "overlay");
    pix = XCreatePixmap(d, win, unsigned(rect.width()), unsigned(rect.height()), unsigned(depth));
    gc = XCreateGC(d, pix, 0, nullptr);
    // Fully transparent until the first push, whichever way it is shown.
    XSetForeground(d, gc, 0);
    XFillRectangle(d, pix, gc, 0, 0, unsigned(rect.width()), unsigned(rect.height()));
    XSetWindowBackgroundPixmap(d, win, pix);
    if (Errors::take(d) != 0) {
        destroy();
        Errors::take(d);
        return false;
    }
    if (!picture.empty()) {
        putPixels({0, 0, rect.width(), rect.height()});
        if (!perPixel) shapeFromPicture();
    }
    if (shown) {
        XMapWindow(d, win);
        screen.placeSoon();
    }
    return Errors::take(d) == 0;
}

void X11OverlayWindow::show() {
    XMapRaised(d, win);
    XFlush(d);
    shown = true;
    screen.placeSoon();
}

void X11OverlayWindow::hide() {
    XUnmapWindow(d, win);
    XFlush(d);
    shown = false;
}

bool X11OverlayWindow::push(const gfx::Bitmap& source, const gfx::IntRect& changed) {
    const int w = rect.width(), h = rect.height();
    if (source.width() != w || source.height() != h) return false;
    const size_t count = size_t(w) * size_t(h);
    // Only the changed pixels travel to the server; the first push sends them all.
    const gfx::IntRect r = changed.empty() || picture.size() != count ? source.bounds()
                                                                      : changed.intersected(source.bounds());
    if (r.empty()) return true;
    picture.resize(count);
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(picture.data() + size_t(y) * size_t(w) + size_t(r.left), source.row(y) + r.left,
                    size_t(r.width()) * 4);
    putPixels(r);
    if (!perPixel) shapeFromPicture();
    XClearArea(d, win, r.left, r.top, unsigned(r.width()), unsigned(r.height()), False);
    const bool ok = Errors::take(d) == 0;
    screen.afterRequests();
    return ok;
}

void X11OverlayWindow::setComposited(bool composited) {
    if (composited == perPixel) return;
    if (!make(composited)) make(false);
}

void X11OverlayWindow::putPixels(const gfx::IntRect& r) {
    const int w = rect.width();
    out.resize(size_t(r.width()) * size_t(r.height()));
    const uint32_t opaque = depth == 32 ? 0xFF000000u : 0;
    uint32_t* o = out.data();
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t* s = picture.data() + size_t(y) * size_t(w) + size_t(r.left);
        for (int x = 0; x < r.width(); ++x) {
            const uint32_t p = s[x];
            if (perPixel) {
                // Premultiplied for the compositor.
                const uint32_t a = p >> 24;
                const uint32_t cr = ((p >> 16) & 0xFF) * a / 255, cg = ((p >> 8) & 0xFF) * a / 255,
                               cb = (p & 0xFF) * a / 255;
                *o++ = (a << 24) | (cr << 16) | (cg << 8) | cb;
            } else {
                *o++ = (p & 0xFFFFFFu) | opaque;
            }
        }
    }
    XImage* img = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(out.data()),
                               unsigned(r.width()), unsigned(r.height()), 32, r.width() * 4);
    if (!img) return;
    if (!gc) gc = XCreateGC(d, pix, 0, nullptr);
    XPutImage(d, pix, gc, img, 0, 0, r.left, r.top, unsigned(r.width()), unsigned(r.height()));
    img->data = nullptr;   // ours
    XDestroyImage(img);
}

void X11OverlayWindow::shapeFromPicture() {
    const int w = rect.width(), h = rect.height();
    const int rowBytes = (w + 7) / 8;
    bool any = false;
    mask.assign(size_t(rowBytes) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (picture[size_t(y) * size_t(w) + size_t(x)] >> 24) {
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

} // namespace

std::unique_ptr<OverlayScreen> openX11OverlayScreen() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    return std::make_unique<X11OverlayScreen>(d);
}

} // namespace plat::desktop
