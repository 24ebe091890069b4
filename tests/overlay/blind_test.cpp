// The blind over a video panel: moving by the body, resizing by the four corners with the
// opposite corner fixed, the repaint requests for the picture below, the colour dialog and the
// close button.
#include "overlay/u_CustomBlind.h"

#include "overlay_fixture.h"
#include "platform/scene/testing/driver.h"

using namespace plat;
using plat::scene::MouseButton;
using plat::scene::testing::Driver;

namespace {

// Drives a blind on a video panel with simulated mouse input and compares its left, top, width and
// height with worked-out numbers. The fixture shows a 300 x 300 blind at (100, 100) and counts its
// repaint and close callbacks. Most drags go straight into the blind's scene through the fixture's
// own helper, while clicks and one full drag go through the driver. A drag leaves the blind where
// it ended, so tests that drag more than once set the bounds again in between.
struct Geometry {
    int left, top, width, height;
    friend bool operator==(const Geometry&, const Geometry&) = default;
    // Lets googletest print the bounds readably when a comparison fails.
    friend std::ostream& operator<<(std::ostream& o, const Geometry& g)
    {
        return o << "(" << g.left << ", " << g.top << ", " << g.width << " x " << g.height << ")";
    }
};

struct BlindTest : OverlayFixture {
    TCustomBlind blind{"#FFE0E0E0"};
    // Takes the blind's window, so it must stay declared after the blind: members are built in
    // this order and destroyed in reverse.
    Driver driver{*blind.window()};
    int updates = 0;
    int closes = 0;

    BlindTest()
    {
        blind.SetParent(panel);
        blind.SetBounds(100, 100, 300, 300);
        blind.OnBackgroundUpdate = [this] { ++updates; };
        blind.OnClose = [this] { ++closes; };
        form.show();
        blind.SetVisible(true);
        driver.pump();
        // Showing the blind may ask for repaints too. Counting starts after that, so a test can
        // expect an exact number.
        updates = 0;
    }

    Geometry geometry() { return {blind.Left(), blind.Top(), blind.Width(), blind.Height()}; }

    // A drag as the window system delivers it: the pointer moves on the screen, the blind's window
    // moves under it, and each event comes in the coordinates of the blind's scene at that moment.
    void drag(scene::Object* part, scene::Point pressLocal, float dx, float dy, int steps,
              MouseButton b = MouseButton::Left)
    {
        auto& s = blind.scene();
        // The press point in the blind's scene, then in the panel: scene x 150 on a blind at left
        // 100 gives gx 250. The path is worked out in panel coordinates because the scene's own
        // origin moves during the drag.
        const scene::Point a = part->localToAbsolute(pressLocal);
        const float gx = float(blind.Left()) + a.x, gy = float(blind.Top()) + a.y;
        s.mouseDown(b, b == MouseButton::Left ? scene::ShiftLeft : scene::ShiftRight, a.x, a.y);
        for (int i = 1; i <= steps; ++i) {
            // Each point is measured from the press, not from the previous point, so rounding does
            // not add up and the last step lands exactly on dx, dy.
            const float px = gx + dx * float(i) / float(steps), py = gy + dy * float(i) / float(steps);
            // Left() and Top() are read again for every event, because the previous one may have
            // moved the blind. The left button is reported as held even in a right-button drag, so
            // there only the kind of press can keep the blind still.
            s.mouseMove(scene::ShiftLeft, px - float(blind.Left()), py - float(blind.Top()));
        }
        // The release comes at the same panel point as the last move, so it adds no distance of
        // its own.
        s.mouseUp(b, 0, gx + dx - float(blind.Left()), gy + dy - float(blind.Top()));
    }
};

TEST_F(BlindTest, BodyAndCornersMoveAndResizeByTheTable)
{
    struct Case {
        int tag;
        float dx, dy;
        Geometry expected;
    };
    // All cases start from (100, 100, 300 x 300), with right and bottom edges at 400. Left-bottom
    // by (-10, 30) gives left 90 and width 310, so the right edge stays at 400, while the top
    // stays at 100 and the height grows to 330.
    const Case cases[] = {
        {TCustomBlind::kBodyTag, 25, -10, {125, 90, 300, 300}},
        {TCustomBlind::kLeftTopTag, 10, 10, {110, 110, 290, 290}},      // bottom-right fixed
        {TCustomBlind::kRightTopTag, 20, 10, {100, 110, 320, 290}},
        {TCustomBlind::kLeftBottomTag, -10, 30, {90, 100, 310, 330}},
        {TCustomBlind::kRightBottomTag, 40, -20, {100, 100, 340, 280}},  // top-left fixed
    };
    for (const Case& c : cases) {
        for (int steps : {1, 5}) {   // small steps add up to the one big step
            blind.SetBounds(100, 100, 300, 300);
            scene::Object* part = c.tag == TCustomBlind::kBodyTag ? static_cast<scene::Object*>(blind.Body())
                                                                  : blind.Corner(c.tag);
            const scene::Point press = c.tag == TCustomBlind::kBodyTag ? scene::Point{150, 200} : scene::Point{7, 8};
            // Setting the bounds can ask for a repaint itself, so the count is cleared after it
            // and just before the drag.
            updates = 0;
            drag(part, press, c.dx, c.dy, steps);
            EXPECT_EQ(geometry(), c.expected) << "tag " << c.tag << ", " << steps << " steps";
            EXPECT_EQ(updates, steps + 1) << "one repaint per step and one at the release";
            // The tag is non-zero only while a drag runs. Left set after the release, it would
            // mean that the blind still follows the pointer.
            EXPECT_EQ(blind.Tag(), 0);
        }
    }
}

TEST_F(BlindTest, TheCornerHandlesStayInTheirCornersAfterAResize)
{
    blind.SetBounds(100, 100, 240, 180);
    EXPECT_EQ(blind.Corner(TCustomBlind::kLeftTopTag)->position(), (scene::Point{0, 0}));
    // The handles sit 15 in from the right and bottom edges: 240 - 15 = 225 and 180 - 15 = 165.
    EXPECT_EQ(blind.Corner(TCustomBlind::kRightTopTag)->position(), (scene::Point{225, 0}));
    EXPECT_EQ(blind.Corner(TCustomBlind::kLeftBottomTag)->position(), (scene::Point{0, 165}));
    EXPECT_EQ(blind.Corner(TCustomBlind::kRightBottomTag)->position(), (scene::Point{225, 165}));
    // The close button keeps its distance of 45 from the right edge, so it moves with the width.
    // The colour button is tied to the top-left corner and stays.
    EXPECT_EQ(blind.BtnClose()->position(), (scene::Point{240 - 45, 20}));
    EXPECT_EQ(blind.BtnColor()->position(), (scene::Point{20, 20}));
    EXPECT_EQ(updates, 1);   // the resize asked for one repaint
}

TEST_F(BlindTest, CornerDragsStopAtTheSmallestSizeWithTheOppositeCornerFixed)
{
    drag(blind.Corner(TCustomBlind::kRightBottomTag), {7, 7}, -500, -500, 10);
    EXPECT_EQ(geometry(), (Geometry{100, 100, TCustomBlind::kMinWidth, TCustomBlind::kMinHeight}));
    // The first drag left the blind at its smallest size, from which the second could not show any
    // shrinking.
    blind.SetBounds(100, 100, 300, 300);
    drag(blind.Corner(TCustomBlind::kLeftTopTag), {7, 7}, 500, 500, 10);
    // The right and bottom edges stay at 100 + 300 = 400, so the smallest blind must start at 400
    // minus its own size. A left edge that followed the pointer further would push the whole blind
    // away.
    EXPECT_EQ(geometry(), (Geometry{400 - TCustomBlind::kMinWidth, 400 - TCustomBlind::kMinHeight,
                                    TCustomBlind::kMinWidth, TCustomBlind::kMinHeight}));
}

TEST_F(BlindTest, ARightButtonPressStartsNoDrag)
{
    drag(blind.Body(), {150, 150}, 60, 60, 3, MouseButton::Right);
    EXPECT_EQ(geometry(), (Geometry{100, 100, 300, 300}));
    EXPECT_EQ(blind.Tag(), 0);
}

// Moved or enlarged towards and past the panel's edges (800 x 600), the blind stops at them, its
// other corner fixed, so that its close and colour buttons stay on the picture.
TEST_F(BlindTest, DragsKeepTheBlindAndItsButtonsWithinTheVideoPanel)
{
    struct Case {
        int part;
        float dx, dy;
        Geometry after;
    } cases[] = {
        {TCustomBlind::kBodyTag, -1000, 900, {0, 300, 300, 300}},
        {TCustomBlind::kBodyTag, 1000, -500, {500, 0, 300, 300}},
        {TCustomBlind::kRightBottomTag, 1000, 1000, {100, 100, 700, 500}},
        {TCustomBlind::kLeftTopTag, -500, -500, {0, 0, 400, 400}},
        {TCustomBlind::kRightTopTag, 600, -300, {100, 0, 700, 400}},
        {TCustomBlind::kLeftBottomTag, -300, 400, {0, 100, 400, 500}},
    };
    for (const Case& k : cases) {
        blind.SetBounds(100, 100, 300, 300);
        scene::Object* part = k.part == TCustomBlind::kBodyTag ? static_cast<scene::Object*>(blind.Body()) : blind.Corner(k.part);
        drag(part, k.part == TCustomBlind::kBodyTag ? scene::Point{150, 150} : scene::Point{7, 7}, k.dx, k.dy, 5);
        EXPECT_EQ(geometry(), k.after) << k.part << " by " << k.dx << ", " << k.dy;
        for (scene::Object* b : {static_cast<scene::Object*>(blind.BtnClose()), static_cast<scene::Object*>(blind.BtnColor())}) {
            // The rectangle is in the blind's own scene; adding the blind's place turns it into
            // panel coordinates.
            const scene::Rect r = b->absoluteRect();
            EXPECT_GE(blind.Left() + r.left, 0) << b->name();
            EXPECT_LE(blind.Left() + r.right, 800) << b->name();
            EXPECT_LE(blind.Top() + r.bottom, 600) << b->name();
        }
    }
    // After the last case the blind fills the panel's lower left part, and its close button must
    // still take a click there.
    ASSERT_TRUE(driver.click(blind.BtnClose())) << driver.lastError();
    EXPECT_EQ(closes, 1);
}

// A panel that became smaller takes the blind back in: moved, and only as much smaller as it must.
TEST_F(BlindTest, KeepInParentBringsTheBlindWhollyIntoASmallerPanel)
{
    struct Case {
        Geometry before;
        int panelWidth, panelHeight;
        Geometry after;
    } cases[] = {
        {{100, 100, 300, 300}, 800, 600, {100, 100, 300, 300}},
        {{400, 300, 300, 300}, 640, 480, {340, 180, 300, 300}},
        {{-50, -20, 300, 300}, 640, 480, {0, 0, 300, 300}},
        {{400, 300, 300, 300}, 200, 150, {0, 0, 200, 150}},
    };
    // At 640 x 480 a blind at (400, 300) would reach 700 and 600, so it moves to 640 - 300 = 340
    // and 480 - 300 = 180. Only the 200 x 150 panel, smaller than the blind itself, makes it
    // shrink.
    for (const Case& k : cases) {
        panel.setBounds(0, 0, k.panelWidth, k.panelHeight);
        blind.SetBounds(k.before.left, k.before.top, k.before.width, k.before.height);
        blind.KeepInParent();
        EXPECT_EQ(geometry(), k.after) << k.panelWidth << " x " << k.panelHeight;
    }
}

TEST_F(BlindTest, DraggingThroughTheWindowSystemMovesTheWindow)
{
    ASSERT_TRUE(driver.pressAt(blind.Body(), {150, 150})) << driver.lastError();
    EXPECT_EQ(blind.Tag(), 1);
    // The window follows, so the pointer stays at the pressed point of the body.
    ASSERT_TRUE(driver.moveTo(blind.Body(), {150 + 30, 150 + 20})) << driver.lastError();
    // The body has moved by (30, 20) under the pointer, so body point (150, 150) is now where the
    // pointer already is. Releasing at (180, 170) would mean a further move.
    ASSERT_TRUE(driver.releaseAt(blind.Body(), {150, 150})) << driver.lastError();
    EXPECT_EQ(geometry(), (Geometry{130, 120, 300, 300}));
    EXPECT_EQ(blind.Tag(), 0);
    const gfx::Bitmap shot = driver.screenshot();
    // The blind now covers 130 to 430 across and 120 to 420 down. The second point, (110, 110),
    // was under it before the drag and must show the camera picture again.
    EXPECT_EQ(shot.pixel(300, 300), 0xFFE0E0E0u);   // the blind's body
    EXPECT_EQ(shot.pixel(110, 110), kCamera);       // where it was
}

TEST_F(BlindTest, TheColourDialogSetsAnOpaqueColourAndCancelKeepsIt)
{
    // The dialog's answer is queued before the click that opens it.
    dialogs.pushCancel();
    ASSERT_TRUE(driver.click(blind.BtnColor())) << driver.lastError();
    EXPECT_EQ(blind.Color(), 0xFFE0E0E0u);
    EXPECT_EQ(blind.BtnColor()->tagString(), "#FFE0E0E0");

    // The chosen colour comes with alpha 0. The blind must set it to FF, or it would be
    // see-through; the button's text carries the same opaque value.
    dialogs.pushColor(0x00123456u);
    ASSERT_TRUE(driver.click(blind.BtnColor())) << driver.lastError();
    EXPECT_EQ(blind.Color(), 0xFF123456u);
    EXPECT_EQ(blind.BtnColor()->tagString(), "#FF123456");
    // The cancelled dialog is logged as well, so the accepted one is entry 1.
    ASSERT_EQ(dialogs.log().size(), 2u);
    EXPECT_EQ(dialogs.log()[1].kind, "color");
    EXPECT_EQ(driver.screenshot().pixel(250, 300), 0xFF123456u);
    EXPECT_EQ(closes, 0);
}

TEST_F(BlindTest, TheCloseButtonHidesTheBlindThenCallsOnClose)
{
    bool hiddenAtClose = false;
    blind.OnClose = [&] {
        ++closes;
        // Visibility is read inside the callback, because afterwards the order of hiding and
        // calling could no longer be told.
        hiddenAtClose = !blind.Visible();
    };
    ASSERT_TRUE(driver.click(blind.BtnClose())) << driver.lastError();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(hiddenAtClose);
    // Place and colour stay for the next show.
    blind.SetVisible(true);
    EXPECT_EQ(geometry(), (Geometry{100, 100, 300, 300}));
}

TEST_F(BlindTest, AnUnreadableColourTextGivesTheUsualGrey)
{
    // No colour can be read from this text, so the default applies; the readable text below must
    // not fall back to it.
    TCustomBlind odd("grey");
    EXPECT_EQ(odd.Color(), 0xFFE0E0E0u);
    TCustomBlind red("#FFFF0000");
    EXPECT_EQ(red.Color(), 0xFFFF0000u);
    EXPECT_EQ(red.BtnColor()->tagString(), "#FFFF0000");
}

} // namespace
