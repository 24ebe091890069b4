// Touch contacts of a scene's window through the window system's touch path: the digitizer check,
// contacts with their ids, screen positions and states in order, the sequence the system cancels
// or ends releasing every contact still held (of that device only), a contact pressed again or a
// device that goes releasing its contacts, and touches not claimed going on as the system's mouse.
#include "platform/input/touch_input.h"

#include "platform/scene/host.h"
#include "platform/scene/scene.h"
#include "platform/scene/shapes.h"
#include "platform/scene/testing/driver.h"

#include "platform/core/dispatcher.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <set>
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

// A control on the left half of the window, counting its clicks, and the touch input claiming the
// right half.
struct ControlBesideClaimed {
    plat::scene::Rectangle button;
    int clicks = 0;
    plat::input::TouchInput in;
    explicit ControlBesideClaimed(TouchWindow& t) : button(&t.scene.root()), in(*t.host)
    {
        button.setBounds(0, 0, 150, 200);
        button.onClick = [this](plat::scene::Object&) { ++clicks; };
        t.scene.setSize(300, 200);
        in.onContacts = [&t](const std::vector<TouchContact>& c) { t.events.push_back(c); };
        const float middle = t.host->mapToScreen({150, 0}).x;
        in.claims = [middle](float x, float) { return x >= middle; };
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

TEST_F(TouchWindow, OnlyTouchesBeginningWhereClaimedAreTakenTheOthersReachTheWindowAsItsMouse)
{
    ControlBesideClaimed w(*this);
    int& clicks = w.clicks;
    plat::input::TouchInput& in = w.in;
    ASSERT_TRUE(in.start());
    TouchScreen screen(*host);

    // a tap on the control: nothing taken, the control is clicked
    screen.press(1, {40, 50});
    screen.commit();
    screen.release(1, {40, 50});
    screen.commit();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(clicks, 1);

    // a stroke that begins in the claimed area is taken whole, also where it crosses the control
    screen.press(2, {200, 50});
    screen.commit();
    screen.move(2, {100, 60});
    screen.commit();
    screen.release(2, {100, 60});
    screen.commit();
    EXPECT_EQ(log(), "2P 2M 2R");
    EXPECT_EQ(clicks, 1);
}

// A finger on a control while another finger draws: the control is pressed and released once,
// whichever finger came first and whichever is lifted first, and is never left held.
TEST_F(TouchWindow, EveryPressOnAControlGetsItsReleaseInAnyOrderOfFingers)
{
    ControlBesideClaimed w(*this);
    int& clicks = w.clicks;
    plat::input::TouchInput& in = w.in;
    ASSERT_TRUE(in.start());
    TouchScreen screen(*host);
    for (bool tapFirst : {false, true})
        for (bool tapLiftedFirst : {false, true}) {
            SCOPED_TRACE(std::string(tapFirst ? "tap pressed first" : "drawing finger pressed first") +
                         (tapLiftedFirst ? ", tap lifted first" : ", drawing finger lifted first"));
            clicks = 0;
            events.clear();
            if (tapFirst) {
                screen.press(1, {40, 50});
                screen.commit();
                screen.press(2, {200, 50}).stationary(1);
                screen.commit();
            } else {
                screen.press(2, {200, 50});
                screen.commit();
                screen.press(1, {40, 50}).stationary(2);
                screen.commit();
            }
            screen.move(2, {220, 60}).stationary(1);
            screen.commit();
            const int first = tapLiftedFirst ? 1 : 2, second = tapLiftedFirst ? 2 : 1;
            const plat::scene::Point at[] = {{}, {40, 50}, {220, 60}};
            screen.release(first, at[first]).stationary(second);
            screen.commit();
            screen.release(second, at[second]);
            screen.commit();
            plat::core::Dispatcher::main().processPending();
            QCoreApplication::processEvents();
            EXPECT_EQ(clicks, 1);
            EXPECT_EQ(scene.captured(), nullptr);   // not left held
            EXPECT_EQ(log(), "2P 2M 2R");           // the drawing finger's contact, whole
            EXPECT_EQ(in.heldCount(), 0u);
        }
}

// A pen that the touch screen itself reports is no finger: touches of its pointer are not taken,
// and its mouse is not marked as a touch's copy.
TEST_F(TouchWindow, APenReportedByTheTouchScreenIsNotTakenAsAFinger)
{
    plat::input::TouchInput in(*host);
    in.onContacts = [&](const std::vector<TouchContact>& c) { events.push_back(c); };
    ASSERT_TRUE(in.start());
    plat::scene::Rectangle pad(&scene.root());
    pad.setBounds(0, 0, 300, 200);
    std::vector<bool> touchFlags;
    pad.onMouseDown = [&](plat::scene::Object&, plat::scene::MouseButton, plat::scene::ShiftState s, float, float) {
        touchFlags.push_back((s & plat::scene::ShiftTouch) != 0);
    };
    scene.setSize(300, 200);
    TouchScreen screenPen(*host, TouchScreen::PenPointer{});
    screenPen.press(1, {40, 50});
    screenPen.commit();
    screenPen.release(1, {40, 50});
    screenPen.commit();
    EXPECT_TRUE(events.empty());
    plat::scene::testing::Stylus pen(*host, true);
    pen.press({40, 50});
    pen.release({40, 50});
    ASSERT_FALSE(touchFlags.empty());
    EXPECT_FALSE(touchFlags.back());
}

TEST_F(TouchWindow, AContactPressedAgainOrWhoseDeviceGoesIsReleasedFirst)
{
    TouchScreen::install();
    plat::input::TouchInput in(*host);
    in.onContacts = [&](const std::vector<TouchContact>& c) { events.push_back(c); };
    ASSERT_TRUE(in.start());
    {
        TouchScreen screen(*host);
        screen.press(5, {10, 20});
        screen.commit();
        // the release of 5 never came; the system gives the same id to a new touch
        screen.press(5, {60, 70});
        screen.commit();
        screen.release(5, {60, 70});
        screen.commit();
    }
    EXPECT_EQ(log(), "5P 5R5P 5R");
    ASSERT_EQ(events[1].size(), 2u);
    EXPECT_FLOAT_EQ(events[1][0].x, host->mapToScreen({10, 20}).x);   // released where it was
    EXPECT_EQ(in.heldCount(), 0u);

    // a second touch screen held, then unplugged: its contacts end with it, the first one's stay
    events.clear();
    TouchScreen first(*host);
    TouchScreen second(*host, 1);
    first.press(1, {10, 10});
    first.commit();
    second.press(1, {100, 100}).press(2, {120, 100});
    second.commit();
    EXPECT_EQ(in.heldCount(), 3u);
    std::set<int> ids;
    for (const auto& e : events)
        for (const TouchContact& c : e)
            ids.insert(c.id);
    EXPECT_EQ(ids.size(), 3u);   // ids never clash between devices
    second.unplug();
    EXPECT_EQ(in.heldCount(), 1u);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].size(), 2u);
    for (const TouchContact& c : events[2])
        EXPECT_EQ(c.state, TouchContact::Released);
    first.release(1, {10, 10});
    first.commit();
    EXPECT_EQ(in.heldCount(), 0u);
}

TEST_F(TouchWindow, TheEndOfOneDevicesSequenceReleasesOnlyItsOwnContacts)
{
    plat::input::TouchInput in(*host);
    in.onContacts = [&](const std::vector<TouchContact>& c) { events.push_back(c); };
    ASSERT_TRUE(in.start());
    TouchScreen first(*host);
    TouchScreen second(*host, 2);
    first.press(1, {10, 10});
    first.commit();
    second.press(7, {100, 100});
    second.commit();
    second.release(7, {100, 100});
    second.commit();   // the second device's sequence ends
    EXPECT_EQ(in.heldCount(), 1u);
    first.move(1, {20, 10});
    first.commit();
    EXPECT_EQ(log(), "1P 7P 7R 1M");

    // stopping the input releases what is held
    in.stop();
    EXPECT_EQ(log(), "1P 7P 7R 1M 1R");
}

} // namespace
