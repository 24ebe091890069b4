/*
 * Supplies the system clock and a hand-driven clock behind one interface. clock() returns the
 * instance a ScopedClock put into current, or the system clock when that pointer is null.
 * ManualClock stores a tick and a reference point (base, baseMsec, baseTick) and computes the wall
 * time from the distance between them, so advancing the tick moves both.
 */
#include "platform/core/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace plat::core {

namespace {

class SystemClock final : public Clock {
public:
    uint64_t tickMs() override
    {
        using namespace std::chrono;
        // steady_clock, so setting the system's date does not make the ticks jump.
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    LocalTime now() override
    {
        using namespace std::chrono;
        // One reading feeds both the seconds and the milliseconds, so they cannot come from two
        // different seconds.
        auto t = system_clock::now();
        std::time_t secs = system_clock::to_time_t(t);
        std::tm tm{};
        localtime_r(&secs, &tm);
        LocalTime r;
        r.year = tm.tm_year + 1900;
        r.month = tm.tm_mon + 1;
        r.day = tm.tm_mday;
        r.hour = tm.tm_hour;
        r.minute = tm.tm_min;
        r.second = tm.tm_sec;
        r.msec = int(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
        return r;
    }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SystemClock& systemClock()
{
    static SystemClock c;
    return c;
}

std::atomic<Clock*> current{nullptr};

} // namespace

Clock& clock()
{
    Clock* c = current.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

// Nested guards must end in reverse order of creation, since each puts back the pointer it found;
// null means the system clock again.
ScopedClock::ScopedClock(Clock& c) : previous(current.exchange(&c)) {}
ScopedClock::~ScopedClock() { current.store(previous); }

struct ManualClock::State {
    std::mutex m;
    std::thread::id only;   // the one thread whose sleeps move time on, when set
    uint64_t tick = 1000;
    std::time_t base = 0;        // local seconds at baseTick
    int baseMsec = 0;
    uint64_t baseTick = 1000;
};

ManualClock::ManualClock() : s(new State)
{
    // 2024-01-02 03:04:05 local time by default: a fixed, unambiguous stamp.
    std::tm tm{};
    tm.tm_year = 124; tm.tm_mon = 0; tm.tm_mday = 2;
    tm.tm_hour = 3; tm.tm_min = 4; tm.tm_sec = 5; tm.tm_isdst = -1;
    s->base = std::mktime(&tm);
}
ManualClock::~ManualClock() { delete s; }

ManualClock::State& ManualClock::st() { return *s; }

uint64_t ManualClock::tickMs()
{
    std::lock_guard lk(st().m);
    return s->tick;
}

void ManualClock::sleepMs(uint32_t ms)
{
    std::thread::id only;
    {
        // Held for the read alone: advance takes the same non-recursive mutex and would deadlock
        // if it were still locked.
        std::lock_guard lk(st().m);
        only = s->only;
    }
    // A default id stands for no thread: advanceOnlyFromThisThread was not called, so whichever
    // thread sleeps moves time.
    if (only == std::thread::id() || only == std::this_thread::get_id())
        advance(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ManualClock::advanceOnlyFromThisThread()
{
    std::lock_guard lk(st().m);
    s->only = std::this_thread::get_id();
}

void ManualClock::advance(uint64_t ms)
{
    std::lock_guard lk(st().m);
    s->tick += ms;
}

void ManualClock::setTick(uint64_t ms)
{
    std::lock_guard lk(st().m);
    // Both move by the same amount: from tick 1000 to 5000, baseTick also grows by 4000 and now()
    // is unchanged. Going back works too, as the unsigned difference wraps.
    s->baseTick += ms - s->tick;   // keep the wall clock where it is
    s->tick = ms;
}

void ManualClock::setLocal(const LocalTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900; tm.tm_mon = t.month - 1; tm.tm_mday = t.day;
    tm.tm_hour = t.hour; tm.tm_min = t.minute; tm.tm_sec = t.second; tm.tm_isdst = -1;
    std::lock_guard lk(st().m);
    s->base = std::mktime(&tm);
    s->baseMsec = t.msec;
    s->baseTick = s->tick;
}

LocalTime ManualClock::now()
{
    std::lock_guard lk(st().m);
    // With base at 03:04:05, baseMsec 0 and 2500 ms since baseTick, total is 2500 and the result
    // 03:04:07.500.
    uint64_t total = uint64_t(s->baseMsec) + (s->tick - s->baseTick);
    std::time_t secs = s->base + std::time_t(total / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    LocalTime r;
    r.year = tm.tm_year + 1900; r.month = tm.tm_mon + 1; r.day = tm.tm_mday;
    r.hour = tm.tm_hour; r.minute = tm.tm_min; r.second = tm.tm_sec; r.msec = int(total % 1000);
    return r;
}

} // namespace plat::core
