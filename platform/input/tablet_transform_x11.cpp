// The tablet's mapping as X holds it: the "Coordinate Transformation Matrix" property of the X
// input device of the same name (some drivers add a tool word, as in "<name> stylus").
#include "platform/input/evdev_tablet.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <cstring>

#include "platform/sys/x11_display_errors.h"

namespace plat::input {

namespace {

// The character after the prefix must be the end or a space: "Pen A" matches "Pen A stylus" but
// not "Pen AB". Reading xName[n] stays in bounds because the first n characters matched.
bool sameDevice(const char* xName, const std::string& name) {
    if (!xName || name.empty()) return false;
    const size_t n = name.size();
    return std::strncmp(xName, name.c_str(), n) == 0 && (xName[n] == 0 || xName[n] == ' ');
}

bool readMatrix(Display* d, int device, ScreenTransform& out) {
    // True looks the atom up without creating it, so None means the server does not know the name.
    const Atom prop = XInternAtom(d, "Coordinate Transformation Matrix", True);
    const Atom floatType = XInternAtom(d, "FLOAT", True);
    if (prop == None || floatType == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Status st = XIGetProperty(d, device, prop, 0, 9, False, floatType, &type, &format, &count, &after, &data);
    bool ok = st == Success && type == floatType && format == 32 && count == 9 && data;
    if (ok) {
        // Items of 32 bits each, packed.
        float m[9];
        std::memcpy(m, data, sizeof m);
        for (float v : m) ok = ok && std::isfinite(v);
        // Written only when all nine values are finite, so a failed read leaves the caller's
        // transform as it was.
        if (ok) std::memcpy(out.m, m, sizeof m);
    }
    if (data) XFree(data);
    return ok;
}

} // namespace

// Opens its own connection for each call and returns a default-constructed transform when no
// display, XInput 2 or matching matrix is found.
ScreenTransform x11TabletTransform(const std::string& name) {
    ScreenTransform t;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return t;
    sys::x11::DisplayErrors::watch(d);
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(d, "XInputExtension", &opcode, &event, &error) && XIQueryVersion(d, &major, &minor) == Success) {
        int n = 0;
        if (XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &n)) {
            for (int i = 0; i < n; ++i) {
                if (devices[i].use != XISlavePointer || !sameDevice(devices[i].name, name)) continue;
                // A matching device without a usable matrix does not end the search; a later match
                // may have one.
                if (readMatrix(d, devices[i].deviceid, t)) break;
            }
            XIFreeDeviceInfo(devices);
        }
    }
    // Both calls come before XCloseDisplay, which makes d invalid.
    sys::x11::DisplayErrors::take(d);
    sys::x11::DisplayErrors::forget(d);
    XCloseDisplay(d);
    return t;
}

} // namespace plat::input
