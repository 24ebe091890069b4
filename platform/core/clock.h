#pragma once
// Time sources: a monotonic millisecond tick, a local wall clock and sleeping, all replaceable in
// tests so that long waits cost nothing.
#include <cstdint>

namespace plat::core {

struct LocalTime {
    int year = 0, month = 0, day = 0;             // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0, msec = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t tickMs() = 0;          // monotonic, milliseconds since some start
    virtual LocalTime now() = 0;            // local date and time
    virtual void sleepMs(uint32_t ms) = 0;  // blocks the calling thread
};

// The clock in force (the system clock unless a test installed another).
Clock& clock();
inline uint64_t tickMs() { return clock().tickMs(); }
inline LocalTime localNow() { return clock().now(); }
inline void sleepMs(uint32_t ms) { clock().sleepMs(ms); }

// Installs c for the lifetime of the guard, then restores the previous clock.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
private:
    Clock* previous;
};

// A clock that moves only when told to; sleeping advances it at once.
class ManualClock : public Clock {
public:
    uint64_t tickMs() override;
    LocalTime now() override;
    // A sleep moves time on at once, whichever thread sleeps.
    void sleepMs(uint32_t ms) override;
    // From now on only the calling thread's sleeps move time on; other threads (workers pacing
    // themselves, as a whole window's are) sleep in real time and leave the test's time alone.
    void advanceOnlyFromThisThread();
    void advance(uint64_t ms);
    void setTick(uint64_t ms);
    void setLocal(const LocalTime& t);   // the local time at the current tick; moves with advance()
private:
    struct State;
    State& st();
    State* s = nullptr;
public:
    ManualClock();
    ~ManualClock() override;
};

} // namespace plat::core
