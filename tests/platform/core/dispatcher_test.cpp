/*
 * Checks that work handed over by another thread waits in a Dispatcher until the test thread pumps
 * it, and that a cancelled or shut-down queue drops what it holds. A worker posts or sends; where
 * it does not block, it is joined before the queue is drained, so order and counts do not depend
 * on timing. Messages travel through the same queue, found by handle and carrying an owned
 * payload. The clock and log tests stand apart from it.
 */
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace plat::core;

TEST(Dispatcher, PostRunsInOrderOnlyWhenPumped)
{
    Dispatcher d;
    std::vector<int> seen;
    std::thread t([&] {
        for (int i = 0; i < 5; ++i)
            d.post([&seen, i] { seen.push_back(i); });
    });
    // Joined before pumping, so all five posts are queued by now and the empty list proves that
    // post itself runs nothing.
    t.join();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(d.processPending(), 5u);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Dispatcher, SendWaitsForMainThreadAndRethrows)
{
    Dispatcher d;
    std::atomic<int> stage{0};
    bool threw = false;
    std::thread t([&] {
        EXPECT_TRUE(d.send([&] { stage = 1; }));
        try {
            d.send([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        stage = 2;
    });
    // The worker blocks in send until this thread pumps, so joining first would deadlock. Stage
    // becomes 2 only after the exception has been caught over there.
    d.pumpWhile([&] { return stage.load() != 2; }, 1);
    t.join();
    EXPECT_TRUE(threw);
}

TEST(Dispatcher, CancelOwnerReleasesWaitingSender)
{
    Dispatcher d;
    int owner = 0;
    std::atomic<bool> queued{false};
    bool result = true;
    bool ran = false;
    std::thread t([&] {
        result = d.send([&] { ran = true; }, &owner);
    });
    // The cancel must find the send already queued, otherwise nothing would release the worker and
    // join would hang.
    while (d.pendingCount() == 0)
        std::this_thread::yield();
    d.cancelOwner(&owner);
    t.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    EXPECT_EQ(d.processPending(), 0u);
    (void)queued;
}

TEST(Dispatcher, ShutdownRefusesAndCancels)
{
    Dispatcher d;
    bool ran = false;
    d.post([&] { ran = true; });
    d.shutdown();
    EXPECT_FALSE(d.post([&] { ran = true; }));
    EXPECT_EQ(d.processPending(), 0u);
    EXPECT_FALSE(ran);
}

namespace {
// Counts destructions in the caller's int, which it does not own and which must outlive it.
struct Counted : Payload {
    explicit Counted(int* c) : count(c) {}
    ~Counted() override { ++*count; }
    int* count;
};
} // namespace

TEST(Messages, DeliveredInOrderPerTargetWithPayload)
{
    Dispatcher d;
    std::vector<std::pair<uint32_t, intptr_t>> got;
    int value = 0;
    MessageTarget target([&](const Message& m) -> intptr_t {
        got.emplace_back(m.id, m.wParam);
        if (auto* v = m.payloadAs<int>())
            value = *v;
        return 7;
    }, d);
    std::thread t([&] {
        postMessage(target.handle(), WM_USER + 1, 10);
        // Only this message carries a payload, so value stays 0 after the first one.
        postMessage(target.handle(), WM_USER + 2, 20, 0, std::make_unique<ValuePayload<int>>(42));
    });
    t.join();
    d.processPending();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, WM_USER + 1);
    EXPECT_EQ(got[1].second, 20);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(sendMessage(target.handle(), 1), 7);   // main thread: runs at once
}

TEST(Messages, PayloadFreedWhenTargetGoneBeforeDelivery)
{
    Dispatcher d;
    int freed = 0;
    bool delivered = false;
    Handle h;
    {
        MessageTarget target([&](const Message&) -> intptr_t { delivered = true; return 0; }, d);
        // The handle outlives its target, which goes at the end of this block with the message
        // still queued.
        h = target.handle();
        EXPECT_TRUE(postMessage(h, 1, 0, 0, std::make_unique<Counted>(&freed)));
    }
    d.processPending();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(freed, 1);
    // A refused post still consumes its payload, so the count goes from 1 to 2.
    EXPECT_FALSE(postMessage(h, 1, 0, 0, std::make_unique<Counted>(&freed)));
    EXPECT_EQ(freed, 2);
}

TEST(Clock, ManualClockMovesOnlyWhenTold)
{
    ManualClock mc;
    ScopedClock use(mc);
    uint64_t t0 = tickMs();
    sleepMs(5000);
    EXPECT_EQ(tickMs() - t0, 5000u);
    mc.setLocal(LocalTime{2025, 12, 31, 23, 59, 59, 500});
    // 23:59:59.500 plus 600 ms is 00:00:00.100 on 1 January 2026, so the carry runs through every
    // field up to the year.
    mc.advance(600);
    LocalTime n = localNow();
    EXPECT_EQ(n.year, 2026);
    EXPECT_EQ(n.month, 1);
    EXPECT_EQ(n.second, 0);
    EXPECT_EQ(n.msec, 100);
}

TEST(Log, CaptureSeesLinesFromAnyThread)
{
    LogCapture cap;
    std::thread t([] { debugLog("Grabber Fail"); });
    t.join();
    debugLog("VMR9 Fail");
    EXPECT_TRUE(cap.contains("Grabber Fail"));
    EXPECT_EQ(cap.lines().size(), 2u);
}
