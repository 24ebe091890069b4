/*
 * Keeps a scripted window list and a log of close requests under one mutex, so that worker threads
 * can be tested without a display.
 */
#include "platform/sys/desktop_windows.h"

namespace plat::sys {

WindowId FakeDesktopWindows::topWindowOfProcess(int pid)
{
    std::lock_guard lk(m);
    for (const auto& [w, p] : windows)
        if (p == pid)
            return w;
    return 0;
}

bool FakeDesktopWindows::postClose(WindowId window)
{
    std::lock_guard lk(m);
    // Logged even for window 0, which then returns false.
    closes.push_back(window);
    return window != 0;
}

void FakeDesktopWindows::addWindow(WindowId window, int pid)
{
    std::lock_guard lk(m);
    windows.emplace_back(window, pid);
}

std::vector<WindowId> FakeDesktopWindows::closeRequests() const
{
    std::lock_guard lk(m);
    return closes;
}

} // namespace plat::sys
