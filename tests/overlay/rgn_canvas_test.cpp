// The pen's mouse hook decisions with a fake hook: clicks handed through, the drag threshold,
// right presses, except areas and windows, and the gestures reaching the main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/u_ERgnCanvas.h"
#include "platform/core/dispatcher.h"
#include "platform/core/program_dir.h"
#include "support/stand_ins/mouse_hook.h"

using namespace lumi::overlay;
using plat::input::FakeMouseHook;
using plat::input::HookEvent;

namespace {

// Feeds timed mouse events into a fake hook and checks what comes out: whether each event passes
// on to the desktop, which gestures are reported, and how many clicks are injected. A left press
// outside the except areas is held back. Movement beyond the threshold then turns it into a drag
// with move and up gestures, while a release without such movement injects a click instead. The
// fixture sets the callbacks before it activates the canvas, and the fake hook keeps its counter
// and log for the whole test, so checks inside loops compare against a value read beforehand.
struct RgnTest : ::testing::Test {
    // Declared before the canvas, so it is destroyed after it and the fake hook factory outlives
    // its user.
    plat::input::ScopedFakeMouseHooks hooks;
    std::unique_ptr<TRgnCanvas> rgn;
    std::vector<std::string> gestures;

    void SetUp() override {
        rgn = std::make_unique<TRgnCanvas>(0, TIntRect{});
        // The constructor alone must ask for the module, exactly once; activation comes later.
        ASSERT_EQ(hooks.paths.size(), 1u);   // the module of the program folder, by absolute path
        EXPECT_EQ(hooks.paths[0], plat::core::programFile("Glasshook.so"));
        rgn->Callback_MouseDown = [this](TMouseButton, TShiftState, int x, int y) { add("down", x, y); };
        rgn->Callback_MouseMove = [this](TShiftState, int x, int y) { add("move", x, y); };
        rgn->Callback_MouseUp = [this](TMouseButton, TShiftState, int x, int y) { add("up", x, y); };
        rgn->SetActive(true);
    }
    void add(const char* what, int x, int y) {
        gestures.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    // Returns the hook's verdict: true lets the event go on, false keeps it. Pending main-thread
    // work is run before returning, so a test can compare the gestures right after the call.
    bool send(uint32_t msg, int x, int y, uint32_t t) {
        const bool pass = hooks.last->feed(HookEvent{msg, x, y, t});
        plat::core::Dispatcher::main().processPending();
        return pass;
    }
};

TEST_F(RgnTest, AClickIsKeptThenHandedThroughAsOneInjectedClick) {
    EXPECT_FALSE(send(plat::input::kHookLeftDown, 100, 100, 1000));   // kept
    EXPECT_TRUE(send(plat::input::kHookLeftUp, 100, 100, 1050));
    EXPECT_EQ(hooks.last->injectedClicks, 1);   // for the window below; the hook never sees it
    EXPECT_EQ(gestures, (std::vector<std::string>{"down 100,100"}));   // a press, no release
    // The user's next press is kept again, however soon or late it comes: nothing waits.
    for (uint32_t t : {1051u, 1300u, 9000u}) {
        // 1051 comes one tick after the first release at 1050, so a canvas that swallowed or let
        // through the next press after a click would fail here.
        EXPECT_FALSE(send(plat::input::kHookLeftDown, 100, 100, t));
        EXPECT_TRUE(send(plat::input::kHookLeftUp, 100, 100, t + 1));
    }
    // One click from above plus three from the loop.
    EXPECT_EQ(hooks.last->injectedClicks, 4);
}

// The distance is taken per axis, not along the diagonal: (9, -9) is about 12.7 pixels away and
// still a click, while (10, 0) draws.
TEST_F(RgnTest, ADragStartsBeyondNinePixelsHoweverLateItStarts) {
    struct Case {
        int dx, dy;
        uint32_t dt;
        bool draws;
    } cases[] = {{9, 0, 100, false}, {10, 0, 100, true},   {0, -10, 100, true}, {9, -9, 100, false},
                 {10, 0, 299, true}, {10, 0, 300, true},   {-10, 0, 0, true},
                 // A pen that rests on the tablet before it moves still draws.
                 {10, 0, 2000, true}, {0, 40, 60000, true}};
    // Times near the wrap of the 32-bit clock must not matter.
    for (uint32_t t0 : {1000u, 0xFFFFFF80u}) {
        // With t0 = 0xFFFFFF80, 128 ticks before the wrap, a delay of 299 gives the time 171,
        // smaller than that of the press.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " after " + std::to_string(c.dt));
            gestures.clear();
            const int clicks = hooks.last->injectedClicks;
            ASSERT_FALSE(send(plat::input::kHookLeftDown, 500, 500, t0));
            // Moves pass even while the press is kept, so only the button is withheld from the
            // desktop.
            EXPECT_TRUE(send(plat::input::kHookMove, 500 + c.dx, 500 + c.dy, t0 + c.dt));
            // Back to 3 pixels from the press. A drag once begun must go on reporting moves here,
            // and a press that never crossed the threshold must still end as a click.
            EXPECT_TRUE(send(plat::input::kHookMove, 503, 503, t0 + c.dt + 10));
            EXPECT_TRUE(send(plat::input::kHookLeftUp, 503, 503, t0 + c.dt + 20));
            if (c.draws) {
                const std::string first = "move " + std::to_string(500 + c.dx) + "," + std::to_string(500 + c.dy);
                EXPECT_EQ(gestures, (std::vector<std::string>{"down 500,500", first, "move 503,503", "up 503,503"}));
                EXPECT_EQ(hooks.last->injectedClicks, clicks);   // the release injects nothing
            } else {
                EXPECT_EQ(gestures, (std::vector<std::string>{"down 500,500"}));
                EXPECT_EQ(hooks.last->injectedClicks, clicks + 1);
            }
        }
    }
}

// The five points surround the left press at (100, 100): on it, at 9 pixels on both axes, at 10 on
// one axis, and far off.
TEST_F(RgnTest, TheRightButtonAlwaysGoesThroughAndInjectsNothing) {
    // Near the last left press and far from it, after a drag and after a click.
    for (bool afterDrag : {true, false})
        for (auto [x, y] : {std::pair{100, 100}, {109, 91}, {110, 100}, {100, 90}, {900, 700}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + (afterDrag ? " after a drag" : " after a click"));
            uint32_t t = 0;
            send(plat::input::kHookLeftDown, 100, 100, t += 1000);
            if (afterDrag) send(plat::input::kHookMove, 200, 200, t += 10);
            send(plat::input::kHookLeftUp, 200, 200, t += 10);
            const int clicks = hooks.last->injectedClicks;
            // The right press itself passes, so an injected click on top of it would reach the
            // window twice.
            EXPECT_TRUE(send(plat::input::kHookRightDown, x, y, t += 10));
            EXPECT_EQ(hooks.last->injectedClicks, clicks);
            // The next left drag draws: nothing waits for a press that never comes.
            gestures.clear();
            EXPECT_FALSE(send(plat::input::kHookLeftDown, 300, 300, t += 500));
            send(plat::input::kHookMove, 350, 300, t += 10);
            send(plat::input::kHookLeftUp, 350, 300, t += 10);
            EXPECT_EQ(gestures, (std::vector<std::string>{"down 300,300", "move 350,300", "up 350,300"}));
        }
}

TEST_F(RgnTest, ExceptAreasAndShownExceptWindowsGetTheMouse) {
    // Windows 8 and 7 overlap from 350 to 400. At (360, 360) both contain the point, but the upper
    // one, 8, is not excepted, so the press is kept.
    hooks.last->windows = {{8, 350, 350, 500, 500, true}, {7, 300, 300, 400, 400, true}};   // top first
    rgn->AddExceptRect({0, 0, 50, 50});
    rgn->AddExceptHandle(7);
    // The right and bottom edges of an except rectangle lie outside it: 49 is in, 50 is out.
    struct Case {
        int x, y;
        bool passes;
    } cases[] = {{0, 0, true},      {49, 49, true},     {50, 49, false},   {49, 50, false},
                 {310, 310, true},  // the except window
                 {360, 360, false}, // another window lies over it
                 {450, 450, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(send(plat::input::kHookLeftDown, c.x, c.y, 0), c.passes);
        // Ends the gesture of a kept press, so that no case starts with a button still down.
        send(plat::input::kHookLeftUp, c.x, c.y, 10);
    }
    hooks.last->windows[1].shown = false;   // a hidden except window does not count
    EXPECT_FALSE(send(plat::input::kHookLeftDown, 310, 310, 100));
}

// Except areas are judged at the press only: this one starts outside, and its move and release at
// (20, 20) inside the area still belong to the drag.
TEST_F(RgnTest, AKeptGestureEndsWhereverItsReleaseHappens) {
    rgn->AddExceptRect({0, 0, 50, 50});
    ASSERT_FALSE(send(plat::input::kHookLeftDown, 100, 100, 0));
    send(plat::input::kHookMove, 80, 80, 10);
    send(plat::input::kHookMove, 20, 20, 20);
    send(plat::input::kHookLeftUp, 20, 20, 30);
    EXPECT_EQ(gestures, (std::vector<std::string>{"down 100,100", "move 80,80", "move 20,20", "up 20,20"}));
}

// An index outside the list appends and the new position is returned: -1 on the empty list gives
// 0, then 5 gives 1. A valid index replaces in place, so the count stays at 2.
TEST_F(RgnTest, ExceptListsReplaceOrAppendByIndex) {
    EXPECT_EQ(rgn->ModifyExceptRect(-1, {0, 0, 1, 1}), 0);
    EXPECT_EQ(rgn->ModifyExceptRect(5, {0, 0, 2, 2}), 1);
    EXPECT_EQ(rgn->ModifyExceptRect(0, {0, 0, 3, 3}), 0);
    EXPECT_EQ(rgn->ExceptRectCount(), 2u);
    // Deleting with an index outside the list is ignored.
    rgn->DeleteExceptRect(7);
    rgn->DeleteExceptRect(-1);
    EXPECT_EQ(rgn->ExceptRectCount(), 2u);
    rgn->DeleteExceptRect(0);
    EXPECT_EQ(rgn->ExceptRectCount(), 1u);
    EXPECT_EQ(rgn->ModifyExceptHandle(3, 42), 0);
    EXPECT_EQ(rgn->AddExceptHandle(43), 1);
    rgn->DeleteExceptHandle(0);
    EXPECT_EQ(rgn->ExceptHandleCount(), 1u);
}

TEST_F(RgnTest, PausedOrInactiveTheHookKeepsNothing) {
    rgn->PauseHook();
    EXPECT_TRUE(send(plat::input::kHookLeftDown, 100, 100, 0));
    rgn->ResumeHook();
    EXPECT_FALSE(send(plat::input::kHookLeftDown, 100, 100, 10));
    send(plat::input::kHookLeftUp, 100, 100, 20);
    rgn->SetActive(false);
    // Called on the canvas directly, since the hook has been stopped by now; an inactive canvas
    // must let the press pass by its own check.
    EXPECT_TRUE(rgn->HookMouseEvent({plat::input::kHookLeftDown, 100, 100, 40}));
    // The single "click" comes from the press and release after the resume; the press made while
    // paused leaves no entry.
    EXPECT_EQ(hooks.last->log, (std::vector<std::string>{"start", "pause", "resume", "click", "stop"}));
}

// Does without the fixture, whose setup requires a module to be created. With a factory that
// returns null, starting reports false, and pausing and resuming are harmless calls that leave the
// status at Off.
TEST(RgnMissingModule, WithoutTheModuleNothingIsHookedAndNothingBreaks) {
    plat::input::ScopedMouseHookFactory none{[](const std::string&) { return nullptr; }};
    TRgnCanvas rgn(0, {});
    EXPECT_FALSE(rgn.Loaded());
    EXPECT_FALSE(rgn.StartHook());
    rgn.PauseHook();
    rgn.ResumeHook();
    EXPECT_EQ(rgn.Status(), plat::input::HookStatus::Off);
}

} // namespace
