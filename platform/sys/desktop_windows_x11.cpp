// Top-level windows on X11. The stacking order comes from the window manager's client list when
// one runs, else from the root window's children (their client windows under a reparenting
// manager). A window belongs to the process named by its _NET_WM_PID; it has an owner when it
// names one in WM_TRANSIENT_FOR; it accepts a close request when WM_DELETE_WINDOW is among its
// protocols, and the request is that protocol's client message, as a close box sends it.
#include "platform/sys/desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/sys/x11_error_trap.h"

namespace plat::sys {

namespace {

class X11DesktopWindows final : public DesktopWindows {
public:
    ~X11DesktopWindows() override
    {
        if (d)
            XCloseDisplay(d);
    }

    WindowId topWindowOfProcess(int pid) override
    {
        std::lock_guard lk(m);
        if (!open())
            return 0;
        x11::ErrorTrap trap;
        for (Window w : topFirst())
            if (long(pidOf(w)) == pid && !hasOwner(w) && acceptsClose(w))
                return w;
        return 0;
    }

    bool postClose(WindowId window) override
    {
        std::lock_guard lk(m);
        if (!window || !open())
            return false;
        x11::ErrorTrap trap;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = Window(window);
        ev.xclient.message_type = atom("WM_PROTOCOLS");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, Window(window), False, NoEventMask, &ev);
        return trap.sync(d) == 0;
    }

private:
    bool open()
    {
        if (!d && !tried) {
            tried = true;
            d = XOpenDisplay(nullptr);
        }
        return d != nullptr;
    }

    Atom atom(const char* name) { return XInternAtom(d, name, False); }

    // The 32-bit items of a property (longs, as Xlib hands them out), empty when it is missing.
    std::vector<unsigned long> property(Window w, Atom name, Atom type)
    {
        std::vector<unsigned long> out;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, name, 0, 65536, False, type, &actualType, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            auto* items = reinterpret_cast<unsigned long*>(data);
            out.assign(items, items + count);
        }
        if (data)
            XFree(data);
        return out;
    }

    bool hasProperty(Window w, Atom name)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w, name, 0, 0, False, AnyPropertyType, &actualType, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return actualType != None;
    }

    unsigned long pidOf(Window w)
    {
        auto v = property(w, atom("_NET_WM_PID"), XA_CARDINAL);
        return v.empty() ? 0 : v[0];
    }

    bool hasOwner(Window w)
    {
        Window owner = None;
        return XGetTransientForHint(d, w, &owner) && owner != None;
    }

    bool acceptsClose(Window w)
    {
        auto v = property(w, atom("WM_PROTOCOLS"), XA_ATOM);
        return std::find(v.begin(), v.end(), atom("WM_DELETE_WINDOW")) != v.end();
    }

    std::vector<Window> children(Window w)
    {
        Window root = None, parent = None, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(d, w, &root, &parent, &kids, &n) && kids)
            out.assign(kids, kids + n);   // bottom first
        if (kids)
            XFree(kids);
        return out;
    }

    // The client window inside a frame of the window manager (the frame itself when it is one).
    Window clientOf(Window w, int depth)
    {
        if (hasProperty(w, atom("WM_STATE")) || hasProperty(w, atom("_NET_WM_PID")))
            return w;
        if (depth == 0)
            return None;
        for (Window c : children(w))
            if (Window found = clientOf(c, depth - 1))
                return found;
        return None;
    }

    std::vector<Window> topFirst()
    {
        Window root = DefaultRootWindow(d);
        std::vector<Window> order;
        for (unsigned long w : property(root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW))
            order.push_back(Window(w));
        if (order.empty()) {
            for (Window w : children(root))
                if (Window c = clientOf(w, 2))
                    order.push_back(c);
        }
        std::reverse(order.begin(), order.end());
        return order;
    }

    std::mutex m;
    Display* d = nullptr;
    bool tried = false;
};

} // namespace

std::unique_ptr<DesktopWindows> makeDesktopWindows() { return std::make_unique<X11DesktopWindows>(); }

} // namespace plat::sys
