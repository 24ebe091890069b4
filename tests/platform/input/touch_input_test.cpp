// Touch contacts of a scene's window through the window system's touch path: the digitizer check,
// contacts with their ids, screen positions and states in order, and the sequence the system
// cancels or ends releasing every contact still held.
#include "platform/input/touch_input.h"

#include "platform/scene/host.h"
#include "platform/scene/scene.h"
#include "platform/scene/testing/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::input::TouchContact;
using plat::scene::testing::TouchScreen;

std::string states(const std::vector<TouchContact>& cs)
{
    std::string s;
    for (const TouchContact& c : cs)
        s += std::to_string(c.id) + "PMR"[c.state];
    return s;
}

struct TouchWindow : ::testing::Test {
    plat::scene::Scene scene;
    std::unique_ptr<plat::scene::Host> host;
    std::vector<std::vector<TouchContact>> events;

    void SetUp() override
    {
        host = std::make_unique<plat::scene::Host>(scene);
        host->setGeometry(30, 40, 300, 200);
        host->show();
    }
    std::string log() const
    {
        std::string s;
        for (const auto& e : events)
            s += (s.empty() ? "" : " ") + states(e);
        return s;
    }
};

TEST_F(TouchWindow, ATouchScreenIsListedOnceTheSystemHasOne)
{
    EXPECT_FALSE(plat::input::hasTouchScreen());
    TouchScreen::install();
    EXPECT_TRUE(plat::input::hasTouchScreen());
}

TEST_F(TouchWindow, ContactsArriveInOrderWithIdsScreenPointsAndStates)
{
    plat::input::TouchInput in(*host);
    in.onContacts = [&](const std::vector<TouchContact>& c) { events.push_back(c); };
    ASSERT_TRUE(in.start());
    TouchScreen screen(*host);
    screen.press(3, {10, 20});
    screen.commit();
    screen.press(4, {100, 50}).move(3, {15, 25});
    screen.commit();
    screen.release(3, {15, 25}).stationary(4);
    screen.commit();
    EXPECT_EQ(in.heldCount(), 1u);
    screen.release(4, {100, 50});
    screen.commit();
    EXPECT_EQ(log(), "3P 3M4P 3R 4R");
    const plat::scene::Point origin = host->mapToScreen({0, 0});
    ASSERT_EQ(events[1].size(), 2u);
    const TouchContact& moved = events[1][0].id == 3 ? events[1][0] : events[1][1];
    EXPECT_FLOAT_EQ(moved.x, origin.x + 15);
    EXPECT_FLOAT_EQ(moved.y, origin.y + 25);
    EXPECT_EQ(in.heldCount(), 0u);

    // no mouse was made of any of it
    EXPECT_EQ(scene.captured(), nullptr);
}

TEST_F(TouchWindow, ACancelledSequenceReleasesEveryHeldContactAtItsLastPoint)
{
    plat::input::TouchInput in(*host);
    in.onContacts = [&](const std::vector<TouchContact>& c) { events.push_back(c); };
    ASSERT_TRUE(in.start());
    TouchScreen screen(*host);
    screen.press(11, {10, 20}).press(12, {50, 60});
    screen.commit();
    screen.move(12, {70, 80});
    screen.commit();
    screen.cancel();
    ASSERT_EQ(events.size(), 3u);
    ASSERT_EQ(events[2].size(), 2u);
    for (const TouchContact& c : events[2])
        EXPECT_EQ(c.state, TouchContact::Released);
    const TouchContact& last = events[2][0].id == 12 ? events[2][0] : events[2][1];
    EXPECT_FLOAT_EQ(last.x, host->mapToScreen({70, 80}).x);
    EXPECT_EQ(in.heldCount(), 0u);

    // stopped: nothing more arrives
    in.stop();
    screen.press(13, {10, 10});
    screen.commit();
    EXPECT_EQ(events.size(), 3u);
}

} // namespace
