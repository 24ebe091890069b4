#pragma once
// Internal to the X11 services of this folder: while a trap exists, X11 protocol errors of this
// process are recorded instead of ending it (a window may vanish between two requests, a key may
// be taken by another client). One trap at a time in the process.
#include <X11/Xlib.h>

#include <mutex>

namespace plat::sys::x11 {

class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server to answer every request so far, then gives the first error code seen
    // since the trap was set (0: none) and clears it.
    int sync(Display* d);

private:
    std::unique_lock<std::mutex> lock;
    XErrorHandler previous;
};

} // namespace plat::sys::x11
