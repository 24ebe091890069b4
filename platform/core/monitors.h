#pragma once
// The monitors of the desktop: how many, which one is primary, and where each lies in screen
// pixels. The real service reads the Qt screens (primary first, as Qt lists them); tests install a
// FakeMonitors with any layout.
#include <mutex>
#include <vector>

namespace plat::core {

// A rectangle by its edges; right and bottom are exclusive (the pixel at right is outside).
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The common part of a and b; empty when they do not overlap.
ScreenRect intersectRect(const ScreenRect& a, const ScreenRect& b);
bool rectsOverlap(const ScreenRect& a, const ScreenRect& b);

class Monitors {
public:
    virtual ~Monitors() = default;
    virtual int count() const = 0;
    virtual int primaryIndex() const = 0;                 // 0 when there is no monitor
    virtual ScreenRect bounds(int index) const = 0;       // empty for an index out of range
    virtual ScreenRect workArea(int index) const = 0;     // bounds without task bars and docks
};

// The monitor that holds r: the one it overlaps most, or, when it lies on none, the one whose
// centre is nearest to its centre (the primary one first among equals); -1 without monitors.
int monitorIndexOf(const Monitors& monitors, const ScreenRect& r);
// r moved (and, where it is larger, shrunk) so that it lies within area; an empty area leaves r.
ScreenRect fitRectInto(const ScreenRect& r, const ScreenRect& area);
// Where a window of bounds r opens: within the work area (the bounds where it has none) of the
// monitor that holds anchor (its owner's bounds, or its own).
ScreenRect placeOnMonitorOf(const ScreenRect& r, const ScreenRect& anchor);

// The service in force: the Qt screens unless a test installed another. Without a Qt GUI
// application object the Qt service sees no monitor.
Monitors& monitors();

class ScopedMonitors {
public:
    explicit ScopedMonitors(Monitors& m);
    ~ScopedMonitors();
    ScopedMonitors(const ScopedMonitors&) = delete;
    ScopedMonitors& operator=(const ScopedMonitors&) = delete;
private:
    Monitors* previous;
};

class FakeMonitors : public Monitors {
public:
    FakeMonitors() = default;
    FakeMonitors(std::vector<ScreenRect> screens, int primary);
    void set(std::vector<ScreenRect> screens, int primary);
    int count() const override;
    int primaryIndex() const override;
    ScreenRect bounds(int index) const override;
    ScreenRect workArea(int index) const override;
private:
    mutable std::mutex m;
    std::vector<ScreenRect> list;
    int primary = 0;
};

} // namespace plat::core
