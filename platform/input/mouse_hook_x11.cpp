#include "platform/input/mouse_hook_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/thread_name.h"
#include "platform/sys/x11_display_errors.h"

namespace plat::input {

namespace {

using Errors = sys::x11::DisplayErrors;

int takeError(Display* d) { return Errors::take(d); }

constexpr unsigned kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

class X11MouseHook final : public MouseHook {
public:
    ~X11MouseHook() override { stop(); }

    bool start(HookCallback cb) override {
        stop();
        display = XOpenDisplay(nullptr);
        if (!display) {
            state = HookStatus::NoDisplay;
            return false;
        }
        int ev = 0, err = 0, major = 0, minor = 0;
        hasXTest = XTestQueryExtension(display, &ev, &err, &major, &minor);
        Errors::watch(display);
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            closeDisplay();
            state = HookStatus::Off;
            return false;
        }
        callback = std::move(cb);
        stopping = false;
        wantGrab = true;
        conflictTold = false;
        state = HookStatus::Paused;
        worker = std::thread([this] { run(); });
        return true;
    }

    void stop() override {
        if (!worker.joinable()) return;
        stopping = true;
        poke();
        worker.join();
        ::close(wake[0]);
        ::close(wake[1]);
        wake[0] = wake[1] = -1;
        closeDisplay();
        callback = nullptr;
        state = HookStatus::Off;
    }

    void pause() override {
        wantGrab = false;
        poke();
    }
    void resume() override {
        wantGrab = true;
        retryGrab = true;
        poke();
    }
    HookStatus status() const override { return state; }

    void injectLeftClick() override {
        ++pendingClicks;
        poke();
    }

    uint64_t windowAt(int32_t x, int32_t y) override {
        std::lock_guard lk(xlock);
        if (!display) return 0;
        const Window root = DefaultRootWindow(display);
        Window child = None;
        int dx = 0, dy = 0;
        if (!XTranslateCoordinates(display, root, root, x, y, &dx, &dy, &child) || child == None) {
            takeError(display);
            return 0;
        }
        const Window client = clientOf(child, 0);
        takeError(display);
        return client ? client : child;
    }

    bool windowShown(uint64_t window) override {
        std::lock_guard lk(xlock);
        if (!display || !window) return false;
        XWindowAttributes a{};
        const Status ok = XGetWindowAttributes(display, Window(window), &a);
        const bool failed = takeError(display) != 0;
        return ok && !failed && a.map_state == IsViewable;
    }

private:
    void poke() {
        if (wake[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
        }
    }

    void closeDisplay() {
        if (!display) return;
        takeError(display);
        Errors::forget(display);
        XCloseDisplay(display);
        display = nullptr;
    }

    // The client window of a top-level frame: the frame itself or the first window below it that
    // the window manager marked with its state; 0 when none.
    Window clientOf(Window w, int depth) {
        if (hasState(w)) return w;
        if (depth > 4) return 0;
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = count; i-- > 0 && !found;) found = clientOf(children[i], depth + 1);
        if (children) XFree(children);
        return found;
    }

    bool hasState(Window w) {
        if (wmState == None) wmState = XInternAtom(display, "WM_STATE", False);
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const int r = XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &n,
                                         &after, &data);
        if (data) XFree(data);
        return r == Success && type != None;
    }

    void applyGrab() {
        const Window root = DefaultRootWindow(display);
        if (wantGrab && !grabbed && (retryGrab || state != HookStatus::Conflict)) {
            retryGrab = false;
            takeError(display);
            XGrabButton(display, Button1, AnyModifier, root, False, kGrabMask, GrabModeSync, GrabModeAsync, None, None);
            if (takeError(display) == BadAccess) {
                XUngrabButton(display, Button1, AnyModifier, root);
                takeError(display);
                state = HookStatus::Conflict;
                if (!conflictTold) {
                    conflictTold = true;
                    core::debugLog("Mouse hook: another program holds the mouse buttons");
                }
                return;
            }
            grabbed = true;
            state = HookStatus::Running;
        } else if (!wantGrab && grabbed) {
            XUngrabButton(display, Button1, AnyModifier, root);
            takeError(display);
            grabbed = false;
            state = HookStatus::Paused;
        } else if (!wantGrab && state != HookStatus::Paused) {
            state = HookStatus::Paused;
        }
    }

    // The clicks asked for go to the window under the pointer with the button let go meanwhile, so
    // that their presses never come back here: a late one can never be taken for the user's.
    void injectClicks() {
        const Window root = DefaultRootWindow(display);
        if (grabbed) {
            XUngrabButton(display, Button1, AnyModifier, root);
            grabbed = false;
        }
        for (; pendingClicks > 0; --pendingClicks) {
            if (!hasXTest) continue;
            XTestFakeButtonEvent(display, Button1, True, CurrentTime);
            XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        }
        applyGrab();   // the button is held again (when not paused meanwhile)
    }

    bool ask(uint32_t message, int x, int y, Time time) {
        if (!callback) return true;
        try {
            return callback(HookEvent{message, x, y, uint32_t(time)});
        } catch (...) {
            return true;
        }
    }

    void handle(XEvent& e) {
        if (e.type == ButtonPress) {
            const XButtonEvent& b = e.xbutton;
            bool pass = true;
            if (b.button == Button1) pass = ask(kHookLeftDown, b.x_root, b.y_root, b.time);
            else if (b.button == Button3) pass = ask(kHookRightDown, b.x_root, b.y_root, b.time);
            // A frozen press goes on to its window or stays with the grab; for a press inside an
            // active grab nothing is frozen and this does nothing.
            XAllowEvents(display, pass ? ReplayPointer : AsyncPointer, b.time);
        } else if (e.type == ButtonRelease) {
            const XButtonEvent& b = e.xbutton;
            if (b.button == Button1) ask(kHookLeftUp, b.x_root, b.y_root, b.time);
        } else if (e.type == MotionNotify) {
            // Only the latest of the moves that waited is worth a dab line each: all are passed on,
            // as the stroke joins its points anyway.
            const XMotionEvent& m = e.xmotion;
            ask(kHookMove, m.x_root, m.y_root, m.time);
        }
    }

    void run() {
        core::nameThisThread("mouse-hook");
        const int xfd = ConnectionNumber(display);
        while (!stopping) {
            {
                std::lock_guard lk(xlock);
                applyGrab();
                while (XPending(display)) {
                    XEvent e;
                    XNextEvent(display, &e);
                    handle(e);
                }
                if (pendingClicks > 0) injectClicks();
                XFlush(display);
            }
            pollfd fds[2] = {{xfd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // Asleep until the server or the owner (a pause, a resume, a click to inject, the stop) has
            // something; a look each second all the same, in case a call from another thread read
            // events into the connection's queue meanwhile.
            if (::poll(fds, 2, 1000) > 0 && (fds[1].revents & POLLIN)) {
                char buf[64];
                while (::read(wake[0], buf, sizeof buf) > 0) {}
            }
        }
        std::lock_guard lk(xlock);
        if (grabbed) {
            const Window root = DefaultRootWindow(display);
            XAllowEvents(display, AsyncPointer, CurrentTime);
            XUngrabButton(display, Button1, AnyModifier, root);
            XUngrabPointer(display, CurrentTime);
            takeError(display);
            grabbed = false;
        }
    }

    Display* display = nullptr;
    bool hasXTest = false;
    Atom wmState = None;
    std::recursive_mutex xlock;   // the callback may ask for windows on the hook's own thread
    int wake[2] = {-1, -1};
    HookCallback callback;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<bool> wantGrab{false};
    std::atomic<bool> retryGrab{false};
    std::atomic<int> pendingClicks{0};
    std::atomic<HookStatus> state{HookStatus::Off};
    bool grabbed = false;
    bool conflictTold = false;
};

} // namespace

std::unique_ptr<MouseHook> makeX11MouseHook() { return std::make_unique<X11MouseHook>(); }

} // namespace plat::input
