/*
 * Chooses the monitor a rectangle belongs to and moves or shrinks windows to fit on it. The
 * geometry functions work on any Monitors object; placeOnMonitorOf takes the one in force, which
 * is the Qt screens unless a ScopedMonitors has put another in the shared pointer. The Qt service
 * asks Qt afresh on each call, while FakeMonitors answers from a list guarded by its mutex.
 */
#include "platform/core/monitors.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <cstdint>

namespace plat::core {

ScreenRect intersectRect(const ScreenRect& a, const ScreenRect& b)
{
    ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Without overlap the edges may cross and give negative sizes; callers get the all-zero
    // rectangle instead.
    if (r.isEmpty())
        return ScreenRect{};
    return r;
}

bool rectsOverlap(const ScreenRect& a, const ScreenRect& b) { return !intersectRect(a, b).isEmpty(); }

int monitorIndexOf(const Monitors& monitors, const ScreenRect& r)
{
    const int n = monitors.count();
    int best = -1;
    int64_t bestArea = 0;
    for (int i = 0; i < n; ++i) {
        const ScreenRect o = intersectRect(r, monitors.bounds(i));
        // Widened before multiplying, since the product of two int sizes can overflow. For r
        // {1800,0,2200,100} over screens 0..1920 and 1920..3840 the areas are 12000 and 28000, so
        // index 1 wins.
        const int64_t area = o.isEmpty() ? 0 : int64_t(o.width()) * o.height();
        // Strictly greater: equal overlaps keep the lower index, and an empty r matches nothing
        // and goes on to the centre test.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best >= 0 || n <= 0)
        return best;
    // On none: the nearest by the centres.
    const int primary = std::clamp(monitors.primaryIndex(), 0, n - 1);
    best = primary;
    int64_t bestDist = -1;
    for (int k = 0; k < n; ++k) {
        // Visits the primary first, then the rest in order, so the strict comparison below leaves
        // ties to it. With primary 2 of 4 the order is 2, 0, 1, 3.
        const int i = k == 0 ? primary : (k <= primary ? k - 1 : k);
        const ScreenRect m = monitors.bounds(i);
        // The edge sums are taken in 64 bits because two large int coordinates can overflow.
        const int64_t dx = (int64_t(m.left) + m.right) / 2 - (int64_t(r.left) + r.right) / 2;
        const int64_t dy = (int64_t(m.top) + m.bottom) / 2 - (int64_t(r.top) + r.bottom) / 2;
        if (bestDist < 0 || dx * dx + dy * dy < bestDist) {
            bestDist = dx * dx + dy * dy;
            best = i;
        }
    }
    return best;
}

ScreenRect fitRectInto(const ScreenRect& r, const ScreenRect& area)
{
    if (area.isEmpty())
        return r;
    // Limiting the size first keeps each clamp's upper bound at or above its lower one, as
    // std::clamp requires. Example: {1900,100,2300,400} in {0,0,1920,1080} keeps 400 by 300, left
    // is clamped to 1520, and the result is {1520,100,1920,400}.
    const int w = std::min(std::max(0, r.width()), area.width());
    const int h = std::min(std::max(0, r.height()), area.height());
    const int left = std::clamp(r.left, area.left, area.right - w);
    const int top = std::clamp(r.top, area.top, area.bottom - h);
    return {left, top, left + w, top + h};
}

ScreenRect placeOnMonitorOf(const ScreenRect& r, const ScreenRect& anchor)
{
    const Monitors& mons = monitors();
    const int i = monitorIndexOf(mons, anchor);
    if (i < 0)
        return r;
    ScreenRect area = mons.workArea(i);
    if (area.isEmpty())
        area = mons.bounds(i);
    return fitRectInto(r, area);
}

namespace {

ScreenRect fromQRect(const QRect& q)
{
    // QRect's right() is the last pixel inside; ours is the first outside.
    return ScreenRect{q.x(), q.y(), q.x() + q.width(), q.y() + q.height()};
}

class QtMonitors final : public Monitors {
public:
    int count() const override { return qGuiApp ? int(QGuiApplication::screens().size()) : 0; }
    int primaryIndex() const override
    {
        if (!qGuiApp)
            return 0;
        int i = int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
        // indexOf gives -1 when the primary screen is not in the list; 0 keeps the result usable
        // as an index.
        return i < 0 ? 0 : i;
    }
    ScreenRect bounds(int index) const override
    {
        QScreen* s = screen(index);
        return s ? fromQRect(s->geometry()) : ScreenRect{};
    }
    ScreenRect workArea(int index) const override
    {
        QScreen* s = screen(index);
        return s ? fromQRect(s->availableGeometry()) : ScreenRect{};
    }
private:
    static QScreen* screen(int index)
    {
        if (!qGuiApp)
            return nullptr;
        const auto list = QGuiApplication::screens();
        return index >= 0 && index < list.size() ? list[index] : nullptr;
    }
};

QtMonitors& qtMonitors()
{
    static QtMonitors m;
    return m;
}

std::atomic<Monitors*> current{nullptr};

} // namespace

Monitors& monitors()
{
    Monitors* m = current.load(std::memory_order_acquire);
    return m ? *m : qtMonitors();
}

// Remembers what was installed before, so nested scopes must end in reverse order; m must outlive
// the scope.
ScopedMonitors::ScopedMonitors(Monitors& m) : previous(current.exchange(&m)) {}
ScopedMonitors::~ScopedMonitors() { current.store(previous); }

FakeMonitors::FakeMonitors(std::vector<ScreenRect> screens, int primaryIdx)
{
    set(std::move(screens), primaryIdx);
}

void FakeMonitors::set(std::vector<ScreenRect> screens, int primaryIdx)
{
    std::lock_guard lk(m);
    list = std::move(screens);
    primary = primaryIdx;
}

int FakeMonitors::count() const
{
    std::lock_guard lk(m);
    return int(list.size());
}

int FakeMonitors::primaryIndex() const
{
    std::lock_guard lk(m);
    // Returned as it was set, even outside the list; monitorIndexOf clamps it.
    return primary;
}

ScreenRect FakeMonitors::bounds(int index) const
{
    std::lock_guard lk(m);
    return index >= 0 && index < int(list.size()) ? list[size_t(index)] : ScreenRect{};
}

ScreenRect FakeMonitors::workArea(int index) const { return bounds(index); }

} // namespace plat::core
