// Window regions of a scene host and the scene window that lies inside another widget: which
// pixels a region holds, that the widget below shows and takes the pointer outside the region,
// that a region without pixels hides everything, and the window following its parent's size.
#include "platform/scene/host_window.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/scene/shapes.h"
#include "platform/scene/testing/driver.h"

using namespace plat;
using namespace plat::scene;
using plat::scene::testing::Driver;

namespace {

TEST(Region, EllipsesRectanglesAndTheirExclusiveOr)
{
    const Region box = Region::rectangle({0, 0, 100, 100});
    EXPECT_TRUE(box.contains(0, 0));
    EXPECT_TRUE(box.contains(99, 99));
    // The right and bottom edges are exclusive: a box from 0 to 100 holds columns 0 to 99.
    EXPECT_FALSE(box.contains(100, 50));
    // Left equals right, so the rectangle spans no column and is empty in spite of its 45 rows.
    EXPECT_TRUE(Region::rectangle({5, 5, 5, 50}).isEmpty());

    // A box without width gives no ellipse at all, not an empty region, so the result has to be
    // tested before it is dereferenced.
    EXPECT_FALSE(Region::ellipse({10, 10, 10, 60}));
    const auto circle = Region::ellipse({20, 20, 80, 80});
    ASSERT_TRUE(circle);
    EXPECT_TRUE(circle->contains(50, 50));
    // The radius is 30 about (50, 50); this point is 28 away on both axes, about 39.6 in a
    // straight line.
    EXPECT_FALSE(circle->contains(22, 22));   // the square's corner
    EXPECT_EQ(box.boundingRect(), (gfx::IntRect{0, 0, 100, 100}));

    const Region holed = box.xored(*circle);
    EXPECT_FALSE(holed.contains(50, 50));
    EXPECT_TRUE(holed.contains(22, 22));
    EXPECT_TRUE(holed.contains(5, 95));
    // The circle lies wholly inside the box, so the exclusive or only takes pixels away and equals
    // the difference; adding the circle again restores the box.
    EXPECT_TRUE(holed == box.subtracted(*circle));
    EXPECT_TRUE(holed.united(*circle) == box);
}

// Members are destroyed in reverse order, so both hosts go before the scenes and the parent widget
// they were built on.
struct TwoLayers : ::testing::Test {
    QWidget parent;
    Scene below, above;
    std::unique_ptr<Host> lower, upper;
    int lowerPresses = 0, upperPresses = 0;

    TwoLayers()
    {
        parent.resize(200, 150);
        below.setFill(0xFF00FF00u);
        above.setFill(0xFF0000FFu);
        lower = std::make_unique<Host>(below, &parent);
        upper = std::make_unique<Host>(above, &parent);
        lower->setGeometry(0, 0, 200, 150);
        setFillParent(*upper, true);
        for (auto [s, n] : {std::pair{&below, &lowerPresses}, std::pair{&above, &upperPresses}}) {
            auto* r = new Rectangle(&s->root());
            r->setAlign(Align::Client);
            r->setFill(s->fill());
            r->setName(s == &below ? "lower" : "upper");
            // A plain copy of the pointer, since lambdas cannot capture structured bindings before
            // C++20; captured by value, it still points at the fixture's counter after the loop.
            int* counter = n;
            r->onMouseDown = [counter](Object&, MouseButton, ShiftState, float, float) { ++*counter; };
        }
        parent.show();
        Driver(*upper).pump();
    }
};

TEST_F(TwoLayers, OutsideTheRegionTheWidgetBelowShowsAndTakesThePointer)
{
    EXPECT_EQ(hostGeometry(*upper), (gfx::IntRect{0, 0, 200, 150}));
    // The inner square cancels out, leaving a frame with a hole over pixels 50 to 99 on both axes:
    // (60, 60) falls in it, (10, 10) does not.
    ASSERT_TRUE(setWindowRegion(*upper, Region::rectangle({0, 0, 200, 150}).xored(Region::rectangle({50, 50, 100, 100}))));
    EXPECT_TRUE(windowRegionContains(*upper, 10, 10));
    EXPECT_FALSE(windowRegionContains(*upper, 60, 60));
    EXPECT_FALSE(windowRegionContains(*upper, 250, 10));

    Driver d(*upper);
    const gfx::Bitmap shot = d.screenshot();
    EXPECT_EQ(shot.pixel(60, 60), 0xFF00FF00u);
    EXPECT_EQ(shot.pixel(10, 10), 0xFF0000FFu);

    ASSERT_TRUE(d.pressAt(below.findByName("lower"), {60, 60})) << d.lastError();
    ASSERT_TRUE(d.releaseAt(below.findByName("lower"), {60, 60})) << d.lastError();
    EXPECT_EQ(lowerPresses, 1);
    EXPECT_EQ(upperPresses, 0);

    // Clearing leaves no region set, so the whole window shows again, unlike a set region that is
    // empty.
    clearWindowRegion(*upper);
    EXPECT_FALSE(windowRegion(*upper));
    EXPECT_EQ(d.screenshot().pixel(60, 60), 0xFF0000FFu);
}

TEST_F(TwoLayers, ARegionWithoutPixelsShowsNothingOfTheWidget)
{
    ASSERT_TRUE(setWindowRegion(*upper, Region()));
    EXPECT_FALSE(windowRegionContains(*upper, 10, 10));
    EXPECT_EQ(Driver(*upper).screenshot().pixel(10, 10), 0xFF00FF00u);
}

TEST_F(TwoLayers, TheFillingWindowFollowsItsParentsSize)
{
    parent.resize(320, 90);
    Driver(*upper).pump();
    EXPECT_EQ(hostGeometry(*upper), (gfx::IntRect{0, 0, 320, 90}));
    EXPECT_EQ(above.width(), 320);
    // The window keeps its last size, 320, when the parent then shrinks to 100.
    setFillParent(*upper, false);
    parent.resize(100, 100);
    Driver(*upper).pump();
    EXPECT_EQ(hostGeometry(*upper).width(), 320);
}

TEST(SceneWindow, KeepsItsOwnVisibilityAndItsSceneTakesTheSizeAtOnce)
{
    QWidget parent;
    parent.resize(300, 200);
    SceneWindow w(0xFF101010u, 40, 30);
    EXPECT_EQ(w.scene().width(), 40);
    EXPECT_FALSE(w.isVisible());
    w.setParentWidget(&parent);
    w.setVisible(true);   // its parent is still hidden
    // This reports the window's own flag, whereas QWidget::isVisible() also needs the ancestors
    // shown.
    EXPECT_TRUE(w.isVisible());
    w.setGeometry(10, 20, 120, 60);
    // The setter takes a width and height, the getter returns edges: 10 + 120 = 130 and 20 + 60 =
    // 80.
    EXPECT_EQ(w.geometry(), (gfx::IntRect{10, 20, 130, 80}));
    EXPECT_EQ(w.scene().height(), 60);
    w.setParentWidget(nullptr);   // a new parent: hidden until shown again
    EXPECT_FALSE(w.isVisible());
}

} // namespace
