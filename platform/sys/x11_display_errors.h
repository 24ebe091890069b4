#pragma once
// Protocol errors of a private X11 connection (a window may vanish while it is looked at, another
// client may hold a grab): recorded per connection instead of ending the process, while the errors
// of every other connection go on to the handler that was in force before. Header only, so that a
// module of the program folder can use it without the rest of this folder; every copy chains to
// the one installed before it.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace plat::sys::x11 {

class DisplayErrors {
public:
    // Records the errors of d from now until forget(d).
    static void watch(Display* d) {
        std::lock_guard lk(state().m);
        auto& s = state();
        s.displays.push_back({d, 0});
        if (!s.installed) {
            s.previous = XSetErrorHandler(&DisplayErrors::record);
            s.installed = true;
        }
    }
    // Stops recording for d (before it is closed). When nothing is watched and the handler in
    // force is still this one, the previous handler comes back. Otherwise another handler was
    // installed on top and may still call this one: the code that holds it then stays loaded for
    // the rest of the process, even when its module is closed.
    static void forget(Display* d) {
        std::lock_guard lk(state().m);
        auto& s = state();
        s.displays.erase(std::remove_if(s.displays.begin(), s.displays.end(),
                                        [d](const Entry& e) { return e.display == d; }),
                         s.displays.end());
        if (!s.displays.empty() || !s.installed) return;
        XErrorHandler current = XSetErrorHandler(s.previous);
        if (current == &DisplayErrors::record) {
            s.installed = false;
            return;
        }
        XSetErrorHandler(current);
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&DisplayErrors::record), &info) && info.dli_fname)
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    // Waits for the server to answer every request of d so far; the first error code seen since
    // the last call (0: none).
    static int take(Display* d) {
        XSync(d, False);
        std::lock_guard lk(state().m);
        for (Entry& e : state().displays)
            if (e.display == d) {
                const int code = e.error;
                e.error = 0;
                return code;
            }
        return 0;
    }

private:
    struct Entry {
        Display* display;
        int error;
    };
    struct State {
        std::mutex m;
        std::vector<Entry> displays;
        XErrorHandler previous = nullptr;
        bool installed = false;
    };
    static State& state() {
        static State s;
        return s;
    }
    static int record(Display* d, XErrorEvent* e) {
        XErrorHandler previous = nullptr;
        {
            std::lock_guard lk(state().m);
            for (Entry& x : state().displays)
                if (x.display == d) {
                    if (!x.error) x.error = e->error_code;
                    return 0;
                }
            previous = state().previous;
        }
        return previous ? previous(d, e) : 0;
    }
};

} // namespace plat::sys::x11
