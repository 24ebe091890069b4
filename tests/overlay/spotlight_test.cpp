// The spotlight over a video panel: the hole as a real hole in its window (the picture below shows
// and takes the mouse there), the handles around the hole, the radius limits through the size
// grip, the shape icons, the close button, and mouse forwarded from inside the hole.
#include "overlay/u_CustomSpotlight.h"

#include <algorithm>

#include "overlay_fixture.h"
#include "platform/scene/host_window.h"
#include "platform/scene/testing/driver.h"

using namespace plat;
using plat::scene::MouseButton;
using plat::scene::testing::Driver;

namespace {

struct SpotlightTest : OverlayFixture {
    TCustomSpotlight spotlight;
    TCustomSpotlightObject& spot = spotlight.Spotlight();
    Driver driver{*spotlight.window()};
    int closes = 0;

    SpotlightTest()
    {
        spotlight.SetParent(panel);
        spotlight.Callback_Close = [this] { ++closes; };
        form.show();
        spotlight.SetVisible(true);
        driver.pump();
        spot.MoveSpot(400, 300);
        driver.pump();
    }

    bool inRegion(int x, int y) { return scene::windowRegionContains(*spotlight.window(), x, y); }

    // Through the spotlight's scene, as its window hands it the pointer (scene pixels).
    void drag(MouseButton b, scene::Point from, scene::Point to, int steps = 4)
    {
        auto& s = spotlight.scene();
        s.mouseDown(b, b == MouseButton::Left ? scene::ShiftLeft : scene::ShiftRight, from.x, from.y);
        for (int i = 1; i <= steps; ++i) {
            const float k = float(i) / float(steps);
            s.mouseMove(scene::ShiftLeft, from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k);
        }
        s.mouseUp(b, 0, to.x, to.y);
    }
    scene::Point gripCentre()
    {
        auto* g = spot.SizeImage();
        return g->localToAbsolute({g->width() / 2, g->height() / 2});
    }
};

TEST_F(SpotlightTest, StartsWithACircularHoleOfRadius100OverAnOpaqueDarkLayer)
{
    TCustomSpotlight fresh;
    auto& o = fresh.Spotlight();
    EXPECT_EQ(o.Radius(), 100);
    EXPECT_EQ(o.SpotlightType(), stEllipse);
    EXPECT_EQ(o.HoleCenter().x, 960);   // the primary screen's centre
    EXPECT_EQ(o.HoleCenter().y, 540);
    EXPECT_EQ(o.bitmap().width(), 1920);
    EXPECT_EQ(o.bitmap().height(), 1080);
    EXPECT_EQ(o.bitmap().pixel(7, 7), 0xFF2F2F2Fu);
    EXPECT_EQ(o.opacity(), 1.0f);
    EXPECT_EQ(o.ShapePath(), scene::PathData(SpotlightEllipsePath));
    EXPECT_EQ(o.BtnEllipse()->style().fill, 0xFF16C1F3u);
    EXPECT_EQ(o.BtnRectangle()->style().fill, 0xFFA7A9ACu);
    EXPECT_TRUE(o.BtnShape()->visible());
    EXPECT_TRUE(o.SizeImage()->visible());
    EXPECT_EQ(o.BtnClose()->tag(), 999);
    EXPECT_FALSE(fresh.Visible());
}

TEST_F(SpotlightTest, HandlesSitAroundTheHoleWidenedByTheStrokeThickness)
{
    spot.SetSizeBitmap(gfx::Bitmap(32, 24, gfx::kWhite));
    spot.MoveSpot(400, 300);
    // The hole's square widened by 3: (297, 197) .. (503, 403).
    EXPECT_EQ(spot.SizeImage()->position(), (scene::Point{503 - 32, 403}));
    EXPECT_EQ(spot.BtnClose()->position(), (scene::Point{503 - 30, 197 - 30}));
    EXPECT_EQ(spot.BtnShape()->position(), (scene::Point{297, 197 - 35}));
    spot.SetStrokeThickness(10);
    EXPECT_EQ(spot.BtnShape()->position(), (scene::Point{290, 190 - 35}));
}

// A hole too large for the control, or dragged to its corner, keeps the close and shape buttons on
// the control, shown (the region keeps them even over a square hole) and taking clicks.
TEST_F(SpotlightTest, AnEnlargedOrCorneredHoleKeepsItsCloseAndShapeButtonsOnTheControl)
{
    struct Case {
        float x, y;
        int radius;
        TSpotlighType shape;
    };
    const Case cases[] = {{400, 300, 400, stRectangle}, {400, 300, 400, stEllipse}, {20, 15, 120, stRectangle},
                          {790, 10, 200, stEllipse}};
    const Case cases2[] = {{1000, 300, 100, stEllipse}, {-200, 300, 100, stRectangle}, {400, 900, 150, stEllipse}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(cases2), std::end(cases2));   // off the control: pushed together
    for (const Case& c : all) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius);
        spot.SetSpotlightType(c.shape);
        spot.SetRadius(c.radius);
        spot.MoveSpot(c.x, c.y);
        driver.pump();
        for (scene::Object* b : {static_cast<scene::Object*>(spot.BtnClose()), static_cast<scene::Object*>(spot.BtnShape()),
                                 static_cast<scene::Object*>(spot.SizeImage())}) {
            const scene::Rect r = b->absoluteRect();
            EXPECT_GE(r.left, 0) << b->name();
            EXPECT_GE(r.top, 0) << b->name();
            EXPECT_LE(r.right, 800) << b->name();
            EXPECT_LE(r.bottom, 600) << b->name();
            EXPECT_TRUE(inRegion(int(r.left + r.width() / 2), int(r.top + r.height() / 2))) << b->name();
        }
        const scene::Rect close = spot.BtnClose()->absoluteRect(), shape = spot.BtnShape()->absoluteRect();
        EXPECT_FALSE(close.left < shape.right && shape.left < close.right && close.top < shape.bottom &&
                     shape.top < close.bottom)
            << "the shape button covers the close button";
        // The grip, wherever it is kept, resizes by the pointer's movement.
        const scene::Point g = gripCentre();
        drag(MouseButton::Left, g, {g.x - 20, g.y});
        EXPECT_EQ(spot.Radius(), c.radius - 20);
        ASSERT_TRUE(driver.click(spot.BtnShape())) << driver.lastError();
        const int before = closes;
        ASSERT_TRUE(driver.click(spot.BtnClose())) << driver.lastError();
        EXPECT_EQ(closes, before + 1);
    }
    // Placed while the control has no size yet (the window lays it out later): the buttons follow
    // the size it then takes, above the hole's corners.
    spot.SetRadius(70);
    spot.setSize(0, 0);
    spot.MoveSpot(400, 300);
    spot.setSize(800, 600);
    // The hole's square widened by 3: (327, 227) .. (473, 373).
    EXPECT_EQ(spot.BtnClose()->position(), (scene::Point{473 - 30, 227 - 30}));
    EXPECT_EQ(spot.BtnShape()->position(), (scene::Point{327, 227 - 35}));
}

// Made for the whole screen (1920 x 1080), the spotlight opens with its hole on the panel it lies
// in, whatever the panel's size: part of the picture shows, and every handle is on the control.
TEST_F(SpotlightTest, OpensWithTheHoleOnThePanelAtAnySize)
{
    spotlight.SetVisible(false);
    struct Size {
        int w, h;
    } sizes[] = {{640, 400}, {300, 200}, {800, 600}, {1900, 950}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(testing::Message() << z.w << " x " << z.h);
        form.setBounds(0, 0, z.w, z.h);
        panel.setBounds(0, 0, z.w, z.h);
        TCustomSpotlight fresh;
        fresh.SetParent(panel);
        fresh.SetVisible(true);
        Driver d(*fresh.window());
        d.pump();
        TCustomSpotlightObject& o = fresh.Spotlight();
        const scene::Point c = o.HoleCenter();
        EXPECT_TRUE(c.x >= 0 && c.x < z.w && c.y >= 0 && c.y < z.h) << c.x << ", " << c.y;
        EXPECT_FALSE(scene::windowRegionContains(*fresh.window(), int(c.x), int(c.y)));
        for (scene::Object* b : {static_cast<scene::Object*>(o.BtnClose()), static_cast<scene::Object*>(o.BtnShape()),
                                 static_cast<scene::Object*>(o.SizeImage())}) {
            const scene::Rect r = b->absoluteRect();
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= z.w && r.bottom <= z.h) << b->name();
        }
        // Shown again after the panel became smaller, the hole comes back onto it.
        fresh.SetVisible(false);
        o.MoveSpot(float(z.w) - 10, float(z.h) - 10);
        panel.setBounds(0, 0, z.w / 2, z.h / 2);
        fresh.SetVisible(true);
        d.pump();
        EXPECT_TRUE(o.HoleCenter().x < float(z.w) / 2 && o.HoleCenter().y < float(z.h) / 2);
    }
}

TEST_F(SpotlightTest, TheWindowRegionIsTheRectangleMinusTheHole)
{
    // Hole square (300, 200) .. (500, 400), without the stroke widening.
    EXPECT_FALSE(inRegion(400, 300));
    EXPECT_TRUE(inRegion(5, 5));
    EXPECT_TRUE(inRegion(795, 595));
    EXPECT_FALSE(inRegion(495, 300));   // inside the circle near its edge
    EXPECT_TRUE(inRegion(503, 300));    // just outside it
    EXPECT_TRUE(inRegion(305, 205));    // a corner of the square lies outside the circle

    spot.SetSpotlightType(stRectangle);
    EXPECT_FALSE(inRegion(305, 205));
    EXPECT_FALSE(inRegion(499, 399));
    EXPECT_TRUE(inRegion(500, 300));
    EXPECT_TRUE(inRegion(400, 400));

    spot.SetSpotlightType(stNone);   // no hole is cut
    EXPECT_TRUE(inRegion(400, 300));

    spot.SetSpotlightType(stEllipse);
    spot.SetRadius(150);
    EXPECT_FALSE(inRegion(400 + 140, 300));
    EXPECT_TRUE(inRegion(400 + 155, 300));
}

TEST_F(SpotlightTest, TheCameraPictureShowsThroughTheHoleOnly)
{
    const gfx::Bitmap shot = driver.screenshot();
    ASSERT_GE(shot.width(), 800);
    EXPECT_EQ(shot.pixel(400, 300), kCamera);
    EXPECT_EQ(shot.pixel(400 + 90, 300), kCamera);
    EXPECT_EQ(shot.pixel(20, 580), 0xFF2F2F2Fu);
    EXPECT_EQ(shot.pixel(310, 210), 0xFF2F2F2Fu);   // corner of the square, outside the circle

    spot.SetSpotlightType(stRectangle);
    const gfx::Bitmap square = driver.screenshot();
    EXPECT_EQ(square.pixel(310, 210), kCamera);
}

TEST_F(SpotlightTest, TheRegionFollowsTheVideoPanelsSize)
{
    panel.setBounds(0, 0, 640, 480);
    driver.pump();
    EXPECT_EQ(scene::hostGeometry(*spotlight.window()), (gfx::IntRect{0, 0, 640, 480}));
    EXPECT_TRUE(inRegion(630, 470));
    EXPECT_FALSE(inRegion(700, 500));
    EXPECT_FALSE(inRegion(400, 300));
}

TEST_F(SpotlightTest, AHoleThatCannotBeBuiltKeepsTheRegionOfBefore)
{
    const auto before = scene::windowRegion(*spotlight.window());
    ASSERT_TRUE(before);
    EXPECT_FALSE(SetHoleRegion(stEllipse, {0, 0, 800, 600}, {10, 10, 10, 10}, spotlight.window()));
    EXPECT_FALSE(SetHoleRegion(stRectangle, {0, 0, 800, 600}, {10, 10, 5, 50}, spotlight.window()));
    EXPECT_FALSE(SetHoleRegion(stEllipse, {0, 0, 800, 600}, {0, 0, 50, 50}, nullptr));
    EXPECT_TRUE(*scene::windowRegion(*spotlight.window()) == *before);
}

TEST_F(SpotlightTest, TheSizeGripStopsAtRadius70And400)
{
    struct Case {
        float dx;
        int radius;
    };
    for (const Case c : {Case{40, 140}, Case{-1000, 70}, Case{2000, 400}, Case{-25, 375}}) {
        const scene::Point g = gripCentre();
        drag(MouseButton::Left, g, {g.x + c.dx, g.y + 37});   // the vertical movement does not count
        EXPECT_EQ(spot.Radius(), c.radius) << c.dx;
        EXPECT_EQ(spot.HoleCenter(), (scene::Point{400, 300}));
        EXPECT_FALSE(spot.Resizing());
    }
}

TEST_F(SpotlightTest, ARightButtonNeitherMovesNorResizes)
{
    const scene::Point g = gripCentre();
    drag(MouseButton::Right, g, {g.x + 80, g.y});
    EXPECT_EQ(spot.Radius(), 100);
    drag(MouseButton::Right, {50, 50}, {200, 150});
    EXPECT_EQ(spot.HoleCenter(), (scene::Point{400, 300}));
}

TEST_F(SpotlightTest, DraggingTheLayerPutsTheHolesCentreUnderThePointerEvenOffThePicture)
{
    drag(MouseButton::Left, {50, 50}, {120, 90});
    EXPECT_EQ(spot.HoleCenter(), (scene::Point{120, 90}));
    EXPECT_FALSE(inRegion(120, 90));
    drag(MouseButton::Left, {700, 500}, {-60, 650});
    EXPECT_EQ(spot.HoleCenter(), (scene::Point{-60, 650}));
    EXPECT_FALSE(spot.Moving());
}

TEST_F(SpotlightTest, APressInsideTheHoleReachesTheCameraAndForwardedMovesTheHoleLikeTheLayer)
{
    // The window below gets the mouse inside the hole and hands it on, as the main window does.
    camera->onMouseDown = [this](scene::Object&, MouseButton b, scene::ShiftState s, float x, float y) {
        cameraMouse.push_back({'d', b, x, y});
        spotlight.CustomMouseDown(b, s, x, y);
    };
    camera->onMouseMove = [this](scene::Object&, scene::ShiftState s, float x, float y) {
        cameraMouse.push_back({'m', MouseButton::Left, x, y});
        spotlight.CustomMouseMove(s, x, y, 0, 0);
    };
    camera->onMouseUp = [this](scene::Object&, MouseButton b, scene::ShiftState s, float x, float y) {
        cameraMouse.push_back({'u', b, x, y});
        spotlight.CustomMouseUp(b, s, x, y);
    };
    Driver cam(*scene::Host::of(panel.scene()));
    ASSERT_TRUE(cam.pressAt(camera, {410, 310})) << cam.lastError();
    const auto pressed = [this] {
        return std::any_of(cameraMouse.begin(), cameraMouse.end(), [](const MouseEvent& e) { return e.kind == 'd'; });
    };
    ASSERT_TRUE(pressed());
    ASSERT_TRUE(cam.moveTo(camera, {450, 330})) << cam.lastError();
    ASSERT_TRUE(cam.releaseAt(camera, {450, 330})) << cam.lastError();
    const scene::Point viaHole = spot.HoleCenter();
    EXPECT_EQ(viaHole, (scene::Point{450, 330}));
    EXPECT_FALSE(spot.Moving());

    // The same drag on the layer: the same place. The camera sees nothing of it.
    spot.MoveSpot(400, 300);
    driver.pump();
    cameraMouse.clear();
    ASSERT_TRUE(driver.pressAt(&spot, {100, 100})) << driver.lastError();
    ASSERT_TRUE(driver.moveTo(&spot, {450, 330})) << driver.lastError();
    ASSERT_TRUE(driver.releaseAt(&spot, {450, 330})) << driver.lastError();
    EXPECT_EQ(spot.HoleCenter(), viaHole);
    EXPECT_FALSE(pressed());
}

TEST_F(SpotlightTest, ShapeIconsChooseTheShapeAndShowTheChosenOne)
{
    const gfx::Color32 chosen = 0xFF16C1F3u, grey = 0xFFA7A9ACu;
    ASSERT_TRUE(driver.click(spot.BtnEllipse())) << driver.lastError();   // already circular
    EXPECT_EQ(spot.SpotlightType(), stEllipse);
    EXPECT_EQ(spot.BtnEllipse()->style().fill, chosen);
    EXPECT_EQ(spot.BtnRectangle()->style().fill, grey);

    ASSERT_TRUE(driver.click(spot.BtnRectangle())) << driver.lastError();
    EXPECT_EQ(spot.SpotlightType(), stRectangle);
    EXPECT_EQ(spot.ShapePath(), scene::PathData(SpotlightRectanglePath));
    EXPECT_EQ(spot.BtnRectangle()->style().fill, chosen);
    EXPECT_EQ(spot.BtnEllipse()->style().fill, grey);
    EXPECT_FALSE(inRegion(305, 205));

    spot.SetSpotlightType(stNone);
    EXPECT_EQ(spot.BtnRectangle()->style().fill, grey);
    EXPECT_EQ(spot.BtnEllipse()->style().fill, grey);
    EXPECT_TRUE(spot.ShapePath().empty());
}

TEST_F(SpotlightTest, TheCloseButtonCallsTheOwnersCloseOnly)
{
    ASSERT_TRUE(driver.click(spot.BtnShape())) << driver.lastError();
    EXPECT_EQ(closes, 0);
    ASSERT_TRUE(driver.click(spot.BtnClose())) << driver.lastError();
    EXPECT_EQ(closes, 1);
    spotlight.Callback_Close = nullptr;
    EXPECT_TRUE(driver.click(spot.BtnClose()));   // nothing assigned: nothing happens
}

TEST_F(SpotlightTest, SetSizeCentresTheHoleAndTheHoleKeepsItsStateWhileHidden)
{
    spot.SetSpotlightType(stRectangle);
    spot.SetRadius(180);
    spotlight.SetSize(600, 400);
    EXPECT_EQ(spot.HoleCenter(), (scene::Point{300, 200}));
    EXPECT_EQ(spot.bitmap().width(), 600);
    spotlight.SetVisible(false);
    driver.pump();
    EXPECT_FALSE(spotlight.Visible());
    spotlight.SetVisible(true);
    EXPECT_EQ(spot.Radius(), 180);
    EXPECT_EQ(spot.SpotlightType(), stRectangle);
    EXPECT_EQ(spot.HoleCenter(), (scene::Point{300, 200}));
}

TEST_F(SpotlightTest, OpacityStaysWithinHalfAndFull)
{
    for (const auto [in, out] : {std::pair{0.1f, 0.5f}, {0.7f, 0.7f}, {3.0f, 1.0f}}) {
        spot.SetOpacity(in);
        EXPECT_FLOAT_EQ(spot.opacity(), out);
    }
}

} // namespace
