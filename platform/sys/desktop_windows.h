#pragma once
// The top-level windows of the desktop as other programs see them: finding the first window of a
// process and asking a window to close, as its own close box would (the program may still refuse
// or ask its user). Every call may come from any thread.
// The real service works on the X11 display; tests use FakeDesktopWindows.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::sys {

using WindowId = uint64_t;   // 0: no window

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // The first window, from the top of the stacking order down, that belongs to pid, has no
    // owner window (not a dialog or popup of another window) and accepts a close request; 0 when
    // there is none (or no display).
    virtual WindowId topWindowOfProcess(int pid) = 0;
    // Asks the window to close; false when it could not be asked.
    virtual bool postClose(WindowId window) = 0;
};

// The X11 desktop; without a display no window is found.
std::unique_ptr<DesktopWindows> makeDesktopWindows();

class FakeDesktopWindows : public DesktopWindows {
public:
    WindowId topWindowOfProcess(int pid) override;
    bool postClose(WindowId window) override;

    // Windows from the top of the stacking order down.
    void addWindow(WindowId window, int pid);
    std::vector<WindowId> closeRequests() const;

private:
    mutable std::mutex m;
    std::vector<std::pair<WindowId, int>> windows;
    std::vector<WindowId> closes;
};

} // namespace plat::sys
