// The pen-tablet module of the program folder ("Penbridge.so"): reads the tablets that the kernel
// lists through their event devices and hands their packets (screen pixels of the X display and
// pressure) to the program. Without a display, or without a readable tablet, it reports no packets.
#include "platform/input/evdev_tablet.h"
#include "platform/input/pen_tablet.h"

#include <X11/Xlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct Bridge {
    plat::input::PenEventReader reader;
    plat::input::TabletAxes axes;
    std::string model;
};

std::mutex bridgeLock;
Bridge* bridge = nullptr;   // between start and end

bool screenSize(int& w, int& h) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    w = DisplayWidth(d, DefaultScreen(d));
    h = DisplayHeight(d, DefaultScreen(d));
    XCloseDisplay(d);
    return w > 0 && h > 0;
}

std::string firstTabletName() {
    std::ifstream in("/proc/bus/input/devices", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& d : plat::input::parseInputDevices(text))
        if (d.isTablet()) return d.name;
    return {};
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t penmouse_start(uintptr_t) {
    std::lock_guard lk(bridgeLock);
    if (bridge) return 1;
    auto b = std::make_unique<Bridge>();
    int w = 0, h = 0;
    if (screenSize(w, h)) plat::input::openTablets(b->reader, w, h, &b->axes, plat::input::x11TabletTransform);
    b->model = firstTabletName();
    b->reader.start();
    bridge = b.release();
    return 1;
}

__attribute__((visibility("default"))) const char* penmouse_device() {
    std::lock_guard lk(bridgeLock);
    return bridge ? bridge->model.c_str() : "";
}

__attribute__((visibility("default"))) int32_t penmouse_maxpressure() {
    std::lock_guard lk(bridgeLock);
    return bridge ? bridge->axes.maxPressure : 0;
}

__attribute__((visibility("default"))) int32_t penmouse_maxx() {
    std::lock_guard lk(bridgeLock);
    return bridge ? bridge->axes.maxX : 0;
}

__attribute__((visibility("default"))) int32_t penmouse_maxy() {
    std::lock_guard lk(bridgeLock);
    return bridge ? bridge->axes.maxY : 0;
}

__attribute__((visibility("default"))) int32_t penmouse_getpackets(plat::input::PenPacket* buffer) {
    std::lock_guard lk(bridgeLock);
    if (!bridge || !buffer) return 0;
    return bridge->reader.take(buffer, 1024);
}

__attribute__((visibility("default"))) void penmouse_snd() {
    std::lock_guard lk(bridgeLock);
    delete bridge;   // stops and joins the reader
    bridge = nullptr;
}

} // extern "C"
