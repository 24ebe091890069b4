#pragma once
// Timers of the main thread. A Timer fires onTimer every interval milliseconds while enabled; it
// runs on the timer service in force: the event loop's, or in tests a ManualTimers that fires only
// when the test moves time on.
#include <cstdint>
#include <functional>
#include <map>

namespace plat::ui {

class TimerService {
public:
    TimerService();
    virtual ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;
    // Whether s is a service that still exists: a timer started on a service that went (a test's
    // ManualTimers) has nothing left to stop.
    static bool alive(const TimerService* s);
    // Starts a periodic timer; returns its id (never 0).
    virtual int start(uint32_t intervalMs, std::function<void()> fire) = 0;
    virtual void stop(int id) = 0;
};

// The service in force: the event loop's unless a test installed another.
TimerService& timerService();

class ScopedTimerService {
public:
    explicit ScopedTimerService(TimerService& s);
    ~ScopedTimerService();
    ScopedTimerService(const ScopedTimerService&) = delete;
    ScopedTimerService& operator=(const ScopedTimerService&) = delete;
private:
    TimerService* previous;
};

// Time moves only by advance(); due timers fire in time order (a timer due several times in one
// advance fires each time).
class ManualTimers : public TimerService {
public:
    int start(uint32_t intervalMs, std::function<void()> fire) override;
    void stop(int id) override;
    void advance(uint64_t ms);
    uint64_t now() const { return now_; }
    size_t running() const { return timers_.size(); }

private:
    struct Entry {
        uint32_t interval;
        uint64_t due;
        std::function<void()> fire;
    };
    std::map<int, Entry> timers_;
    int nextId_ = 1;
    uint64_t now_ = 0;
};

class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    uint32_t interval() const { return interval_; }
    // Restarts the count when the timer runs.
    void setInterval(uint32_t ms);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    std::function<void(Timer&)> onTimer;

private:
    void restart();
    bool enabled_ = false;
    uint32_t interval_ = 1000;
    int tag_ = 0;
    int id_ = 0;
    TimerService* service_ = nullptr;
};

} // namespace plat::ui
