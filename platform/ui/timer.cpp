/*
 * Runs each Timer on the service that was in force when its current run began: toolkit timers in
 * the event loop, or a clock moved by hand. Enabling, disabling or a new interval while enabled
 * ends the old run and begins another, possibly on a different service. Services enter themselves
 * in a shared set for as long as they exist, so a Timer that outlives its service can tell and
 * skips the stop.
 */
#include "platform/ui/timer.h"

#include <QTimer>

#include <memory>
#include <set>

namespace plat::ui {

namespace {

std::set<const TimerService*>& liveServices()
{
    static std::set<const TimerService*> s;   // main thread only
    return s;
}

class LoopTimers : public TimerService {
public:
    int start(uint32_t intervalMs, std::function<void()> fire) override
    {
        auto t = std::make_unique<QTimer>();
        t->setInterval(int(intervalMs));
        QObject::connect(t.get(), &QTimer::timeout, std::move(fire));
        t->start();
        const int id = nextId++;
        timers[id] = std::move(t);
        return id;
    }
    void stop(int id) override
    {
        auto it = timers.find(id);
        if (it == timers.end())
            return;
        // A timer may stop itself from its own handler: let the loop drop it.
        it->second->stop();
        it->second.release()->deleteLater();
        timers.erase(it);
    }

private:
    std::map<int, std::unique_ptr<QTimer>> timers;
    int nextId = 1;
};

LoopTimers* g_loop = nullptr;
TimerService* g_current = nullptr;

} // namespace

TimerService& timerService()
{
    if (g_current)
        return *g_current;
    if (!g_loop)
        g_loop = new LoopTimers();   // lives until the program ends
    return *g_loop;
}

ScopedTimerService::ScopedTimerService(TimerService& s) : previous(g_current) { g_current = &s; }
ScopedTimerService::~ScopedTimerService() { g_current = previous; }

int ManualTimers::start(uint32_t intervalMs, std::function<void()> fire)
{
    const int id = nextId_++;
    // An interval of 0 would leave the due time where it is, and advance would never end.
    const uint32_t iv = intervalMs ? intervalMs : 1;
    timers_[id] = {iv, now_ + iv, std::move(fire)};
    return id;
}

void ManualTimers::stop(int id) { timers_.erase(id); }

void ManualTimers::advance(uint64_t ms)
{
    const uint64_t end = now_ + ms;
    for (;;) {
        int id = 0;
        // One past the end, so a timer due exactly at the end still fires. With interval 30 from
        // time 0, advance(100) fires at 30, 60 and 90 and leaves the next due time at 120. Of
        // timers due together, the lowest id goes first.
        uint64_t due = end + 1;
        for (const auto& [i, e] : timers_)
            if (e.due < due) {
                due = e.due;
                id = i;
            }
        if (!id || due > end)
            break;
        // The clock stands at the due time during the handler, so a timer started there counts
        // from that moment.
        now_ = due;
        auto fire = timers_[id].fire;   // the handler may stop or restart its timer
        // Moved on before the handler runs, since the handler may erase this entry.
        timers_[id].due += timers_[id].interval;
        fire();
    }
    now_ = end;
}

TimerService::TimerService() { liveServices().insert(this); }

TimerService::~TimerService() { liveServices().erase(this); }

// Compares the address without following it, so s may point to a destroyed service.
bool TimerService::alive(const TimerService* s) { return s && liveServices().count(s) > 0; }

Timer::~Timer()
{
    if (id_ && TimerService::alive(service_))
        service_->stop(id_);
}

void Timer::restart()
{
    if (id_ && TimerService::alive(service_))
        service_->stop(id_);
    id_ = 0;
    service_ = nullptr;
    // With interval 0 the timer stays enabled but idle; a later nonzero interval starts it.
    if (!enabled_ || interval_ == 0)
        return;
    service_ = &timerService();
    id_ = service_->start(interval_, [this] {
        if (onTimer)
            onTimer(*this);
    });
}

void Timer::setEnabled(bool e)
{
    if (e == enabled_)
        return;
    enabled_ = e;
    restart();
}

void Timer::setInterval(uint32_t ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_)
        restart();
}

} // namespace plat::ui
