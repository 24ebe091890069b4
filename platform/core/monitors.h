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
