#include "platform/core/monitors.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <atomic>

namespace plat::core {

ScreenRect intersectRect(const ScreenRect& a, const ScreenRect& b)
{
    ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.isEmpty())
        return ScreenRect{};
    return r;
}

bool rectsOverlap(const ScreenRect& a, const ScreenRect& b) { return !intersectRect(a, b).isEmpty(); }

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
    return primary;
}

ScreenRect FakeMonitors::bounds(int index) const
{
    std::lock_guard lk(m);
    return index >= 0 && index < int(list.size()) ? list[size_t(index)] : ScreenRect{};
}

ScreenRect FakeMonitors::workArea(int index) const { return bounds(index); }

} // namespace plat::core
