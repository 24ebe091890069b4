// The polling timer: its thread paced by a manual clock that only its own sleeps move forward,
// and the synchronised kind by manual main-thread timers.
#include "board/u_CustomTimer.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/ui/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace lumi::board;
using plat::core::Dispatcher;

namespace {

bool waitFor(const std::function<bool()>& pred)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

class TimerThread : public ::testing::Test {
protected:
    void SetUp() override { Dispatcher::main().bindToCurrentThread(); }

    // Runs an unsynchronised timer until it fired `calls` times; returns the tick of every call.
    std::vector<uint64_t> firings(int32_t delay, int32_t sleep, int calls)
    {
        TCustomTimerThread t(delay, false, sleep);
        std::mutex m;
        std::vector<uint64_t> ticks;
        t.OnTimer = [&] {
            std::lock_guard lk(m);
            ticks.push_back(clock.tickMs());
            if (int(ticks.size()) == calls)
                t.setIsTerminate(true);
        };
        start = clock.tickMs();
        t.setEnabled(true);
        t.Resume();
        EXPECT_TRUE(waitFor([&] { std::lock_guard lk(m); return int(ticks.size()) >= calls; }));
        std::lock_guard lk(m);
        return ticks;
    }

    plat::core::ManualClock clock;
    plat::core::ScopedClock use{clock};
    uint64_t start = 0;
};

TEST_F(TimerThread, FiresOnceThePeriodHasStrictlyPassed)
{
    struct Case { int32_t delay, sleep; uint64_t gap; };
    for (Case c : {Case{100, 10, 110}, Case{50, 10, 60}, Case{45, 10, 50}, Case{-1, 10, 10}}) {
        SCOPED_TRACE(c.delay);
        const auto ticks = firings(c.delay, c.sleep, 4);
        ASSERT_EQ(ticks.size(), 4u);
        EXPECT_EQ(ticks[0] - start, c.delay < 0 ? 0 : c.gap);   // a negative delay fires at once
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_EQ(ticks[i] - ticks[i - 1], c.gap);
    }
}

TEST_F(TimerThread, TheWrapOfTheTickCountIsHarmless)
{
    clock.setTick(0xFFFFFFFFull - 50);   // the 32-bit tick count wraps after 50 ms
    const auto ticks = firings(100, 10, 3);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0] - start, 110u);
    EXPECT_EQ(ticks[1] - ticks[0], 110u);
    EXPECT_EQ(ticks[2] - ticks[1], 110u);
}

TEST_F(TimerThread, DisabledNeverFiresAndReEnablingWaitsAFullPeriod)
{
    TCustomTimerThread t(100, false, 10);
    std::atomic<int> calls{0};
    std::atomic<uint64_t> firstTick{0};
    t.OnTimer = [&] {
        if (calls.fetch_add(1) == 0)
            firstTick.store(clock.tickMs());
    };
    t.Resume();
    const uint64_t begin = clock.tickMs();
    ASSERT_TRUE(waitFor([&] { return clock.tickMs() > begin + 5000; }));
    EXPECT_EQ(calls.load(), 0);
    const uint64_t enabled = clock.tickMs();   // the period starts at this tick or later
    t.setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return calls.load() > 0; }));
    EXPECT_GT(firstTick.load() - enabled, 100u);   // never before a whole period
}

TEST_F(TimerThread, AnErrorInOnTimerDoesNotEndTheThread)
{
    TCustomTimerThread t(-1, false, 10);
    std::atomic<int> calls{0};
    t.OnTimer = [&] {
        calls.fetch_add(1);
        throw std::runtime_error("handler failed");
    };
    t.setEnabled(true);
    t.Resume();
    EXPECT_TRUE(waitFor([&] { return calls.load() >= 3; }));
}

// A synchronised timer is paced by a timer of the main thread: it fires there after the same
// period as the polling loop, only while resumed, enabled and not ended, and each change of
// Enabled starts the period anew.
TEST_F(TimerThread, SynchronisedTimerRunsOnTheMainThreadTimers)
{
    struct Case { int32_t delay, sleep; uint32_t gap; };
    for (Case c : {Case{100, 10, 110}, Case{50, 10, 60}, Case{45, 10, 50}, Case{-1, 10, 10}}) {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(TCustomTimerThread::Period(c.delay, c.sleep), c.gap);
    }
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService useTimers(timers);
    std::vector<uint64_t> at;
    {
        TCustomTimerThread t(100, true, 10);
        t.OnTimer = [&] { at.push_back(timers.now()); };
        t.setEnabled(true);
        timers.advance(500);
        EXPECT_TRUE(at.empty()) << "not before Resume";
        t.Resume();
        EXPECT_TRUE(t.Started());
        timers.advance(230);
        EXPECT_EQ(at, (std::vector<uint64_t>{610, 720}));
        t.setEnabled(false);
        timers.advance(1000);
        EXPECT_EQ(at.size(), 2u);
        t.setEnabled(true);   // a whole period from here
        timers.advance(110);
        EXPECT_EQ(at.back(), 1840u);
        t.setEnabled(true);   // enabling again restarts the period
        timers.advance(100);
        t.setIsTerminate(true);
        timers.advance(1000);
        EXPECT_EQ(at.size(), 3u);
        t.setIsTerminate(false);
        timers.advance(110);
        EXPECT_EQ(at.size(), 4u);
        t.Terminate();
        timers.advance(1000);
        EXPECT_EQ(at.size(), 4u);
        EXPECT_EQ(timers.running(), 0u);
    }
    {
        TCustomTimerThread t(20, true, 10);
        t.OnTimer = [&] { throw std::runtime_error("handler failed"); };
        t.setEnabled(true);
        t.Resume();
        timers.advance(90);   // an error is logged; the timer goes on
        EXPECT_EQ(timers.running(), 1u);
    }
    EXPECT_EQ(timers.running(), 0u) << "destroyed: nothing left to fire";
}

} // namespace
