// The test clock: sleeps move its time on; once a test keeps it to its own thread, workers that
// pace themselves sleep in real time and leave the test's time alone.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/clock.h"

namespace {

TEST(ManualClock, SleepsMoveTimeOnFromEveryThreadUntilKeptToOne)
{
    plat::core::ManualClock clock;
    plat::core::ScopedClock use(clock);
    const uint64_t t0 = plat::core::tickMs();
    std::thread([] { plat::core::sleepMs(40); }).join();
    EXPECT_EQ(plat::core::tickMs(), t0 + 40) << "a worker's sleep moves time on by default";

    clock.advanceOnlyFromThisThread();
    std::thread([] {
        for (int i = 0; i < 5; ++i)
            plat::core::sleepMs(2);
    }).join();
    EXPECT_EQ(plat::core::tickMs(), t0 + 40) << "a worker's pacing leaves the test's time alone";
    plat::core::sleepMs(1000);
    EXPECT_EQ(plat::core::tickMs(), t0 + 1040) << "the test's own wait is not waited";
}

}  // namespace
