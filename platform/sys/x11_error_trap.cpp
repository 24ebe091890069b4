/*
 * Swaps in a recording error handler for the trap's lifetime; the constructor takes the
 * process-wide lock first, and the destructor restores the previous handler before the lock is
 * released.
 */
#include "platform/sys/x11_error_trap.h"

namespace plat::sys::x11 {

namespace {

std::mutex trapMutex;
int firstError = 0;

int record(Display*, XErrorEvent* e)
{
    if (!firstError)
        firstError = e->error_code;
    return 0;
}

} // namespace

ErrorTrap::ErrorTrap() : lock(trapMutex), previous(XSetErrorHandler(record)) { firstError = 0; }

ErrorTrap::~ErrorTrap() { XSetErrorHandler(previous); }

int ErrorTrap::sync(Display* d)
{
    XSync(d, False);
    int e = firstError;
    firstError = 0;
    return e;
}

} // namespace plat::sys::x11
