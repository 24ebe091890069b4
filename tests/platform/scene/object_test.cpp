// The object tree: hit testing (rotation, hidden, disabled, hit test off, clipping), coordinate
// conversion, alignment, opacity, pointer routing with capture and clicks, focus, deletion.
#include "platform/scene/object.h"
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace plat::scene;

namespace {

struct SceneFixture : ::testing::Test {
    Scene scene;
    SceneFixture() { scene.setSize(400, 300); }
    Object* box(Object* parent, float x, float y, float w, float h, const char* name)
    {
        auto* o = new Object(parent ? parent : &scene.root());
        o->setBounds(x, y, w, h);
        o->setName(name);
        return o;
    }
};

TEST_F(SceneFixture, HitTestingFollowsRotationAboutTheCentre)
{
    // 200 x 20 bar centred at (200, 150); turned by 90 degrees it stands upright.
    Object* bar = box(nullptr, 100, 140, 200, 20, "bar");
    EXPECT_EQ(scene.objectAt({290, 150}), bar);
    EXPECT_EQ(scene.objectAt({200, 240}), nullptr);

    bar->setRotateAngle(90);
    EXPECT_EQ(scene.objectAt({290, 150}), nullptr);
    EXPECT_EQ(scene.objectAt({200, 240}), bar);
    EXPECT_EQ(scene.objectAt({200, 60}), bar);
    const Rect r = bar->absoluteRect();
    EXPECT_NEAR(r.left, 190, 1e-3);
    EXPECT_NEAR(r.top, 50, 1e-3);
    EXPECT_NEAR(r.right, 210, 1e-3);
    EXPECT_NEAR(r.bottom, 250, 1e-3);

    // 45 degrees: the corner (100,140) of the unturned bar is no longer inside; a point on the
    // diagonal is.
    bar->setRotateAngle(45);
    EXPECT_EQ(scene.objectAt({105, 145}), nullptr);
    const float d = 80 / std::sqrt(2.0f);
    EXPECT_EQ(scene.objectAt({200 + d, 150 + d}), bar);   // clockwise on screen
    EXPECT_EQ(scene.objectAt({200 + d, 150 - d}), nullptr);

    // A child of the turned bar turns with it.
    Object* knob = box(bar, 180, 0, 20, 20, "knob");
    const Point c = knob->localToAbsolute({10, 10});
    EXPECT_EQ(scene.objectAt(c), knob);
    const Point back = knob->absoluteToLocal(c);
    EXPECT_NEAR(back.x, 10, 1e-3);
    EXPECT_NEAR(back.y, 10, 1e-3);
}

TEST_F(SceneFixture, HiddenDisabledAndHitTestOffObjectsLetThePointerThrough)
{
    Object* back = box(nullptr, 0, 0, 100, 100, "back");
    Object* front = box(nullptr, 0, 0, 100, 100, "front");
    EXPECT_EQ(scene.objectAt({50, 50}), front);
    front->setHitTest(false);
    EXPECT_EQ(scene.objectAt({50, 50}), back);
    front->setHitTest(true);
    front->setVisible(false);
    EXPECT_EQ(scene.objectAt({50, 50}), back);
    front->setVisible(true);
    front->setEnabled(false);
    EXPECT_EQ(scene.objectAt({50, 50}), back);

    // Children of a container without hit testing still take the pointer; a disabled container
    // takes its children out.
    Object* layout = box(nullptr, 200, 0, 100, 100, "layout");
    layout->setHitTest(false);
    Object* inner = box(layout, 10, 10, 20, 20, "inner");
    EXPECT_EQ(scene.objectAt({215, 15}), inner);
    EXPECT_EQ(scene.objectAt({250, 50}), nullptr);
    layout->setEnabled(false);
    EXPECT_EQ(scene.objectAt({215, 15}), nullptr);

    // Clipping parents hide the parts of children outside them from the pointer.
    Object* clip = box(nullptr, 0, 200, 50, 50, "clip");
    Object* wide = box(clip, 0, 0, 100, 50, "wide");
    EXPECT_EQ(scene.objectAt({80, 220}), wide);
    clip->setClipChildren(true);
    EXPECT_EQ(scene.objectAt({80, 220}), nullptr);
    EXPECT_EQ(scene.objectAt({20, 220}), wide);
}

TEST_F(SceneFixture, AlignmentWithPaddingAndMargins)
{
    Object* panel = box(nullptr, 0, 0, 300, 200, "panel");
    panel->setMargins({5, 5, 5, 5});
    Object* top = box(panel, 0, 0, 10, 20, "top");
    top->setAlign(Align::Top);
    Object* left = box(panel, 0, 0, 30, 10, "left");
    left->setAlign(Align::Left);
    left->setPadding({2, 0, 3, 0});
    Object* client = box(panel, 0, 0, 1, 1, "client");
    client->setAlign(Align::Client);
    Object* centre = box(panel, 0, 0, 40, 10, "centre");
    centre->setAlign(Align::Center);
    Object* corner = box(panel, 280, -5, 10, 10, "corner");
    corner->setAlign(Align::TopRight);

    EXPECT_EQ(top->position(), (Point{5, 5}));
    EXPECT_EQ(top->width(), 290);
    EXPECT_EQ(left->position(), (Point{7, 25}));
    EXPECT_EQ(left->height(), 170);
    EXPECT_EQ(client->position(), (Point{40, 25}));
    EXPECT_EQ(client->width(), 255);
    EXPECT_EQ(client->height(), 170);

    panel->setSize(400, 100);
    EXPECT_EQ(top->width(), 390);
    EXPECT_EQ(client->width(), 355);
    EXPECT_EQ(client->height(), 70);
    EXPECT_EQ(centre->position(), (Point{197.5f, 55}));   // centred in the room the docked ones left
    EXPECT_EQ(corner->position(), (Point{380, -5}));   // keeps its place at the top-right corner

    top->setVisible(false);   // a hidden docked object gives its room back
    EXPECT_EQ(client->position(), (Point{40, 5}));
}

TEST_F(SceneFixture, OpacityMultipliesDownTheTree)
{
    Object* a = box(nullptr, 0, 0, 10, 10, "a");
    Object* b = box(a, 0, 0, 10, 10, "b");
    a->setOpacity(0.5f);
    b->setOpacity(0.5f);
    EXPECT_FLOAT_EQ(b->absoluteOpacity(), 0.25f);
    setControlEnabled(*b, false);
    EXPECT_FALSE(b->hitTest());
    EXPECT_FLOAT_EQ(b->opacity(), 0.5f);
    setControlEnabled(*b, true);
    EXPECT_TRUE(b->hitTest());
    EXPECT_FLOAT_EQ(b->opacity(), 1);
}

TEST_F(SceneFixture, PressCapturesAndClickNeedsTheReleaseOnTheObject)
{
    Object* btn = box(nullptr, 10, 10, 50, 50, "btn");
    Object* other = box(nullptr, 100, 10, 50, 50, "other");
    int clicks = 0, ups = 0, otherUps = 0;
    Point lastMove{-1, -1};
    btn->onClick = [&](Object&) { ++clicks; };
    btn->onMouseUp = [&](Object&, MouseButton, ShiftState, float, float) { ++ups; };
    btn->onMouseMove = [&](Object&, ShiftState, float x, float y) { lastMove = {x, y}; };
    other->onMouseUp = [&](Object&, MouseButton, ShiftState, float, float) { ++otherUps; };

    scene.mouseDown(MouseButton::Left, ShiftLeft, 20, 20);
    EXPECT_TRUE(btn->isPressed());
    EXPECT_EQ(scene.captured(), btn);
    scene.mouseUp(MouseButton::Left, ShiftNone, 30, 30);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(btn->isPressed());

    // Pressed on the button, released over another object: the button gets the move and release
    // (local coordinates), nobody is clicked.
    scene.mouseDown(MouseButton::Left, ShiftLeft, 20, 20);
    scene.mouseMove(ShiftLeft, 120, 30);
    EXPECT_EQ(lastMove, (Point{110, 20}));
    EXPECT_TRUE(other->isMouseOver());
    scene.mouseUp(MouseButton::Left, ShiftNone, 120, 30);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(otherUps, 0);

    // A double click: one click (the first), then the double click; the second release is no click.
    int dbl = 0;
    btn->onDblClick = [&](Object&) { ++dbl; };
    scene.mouseDown(MouseButton::Left, ShiftLeft, 20, 20);
    scene.mouseUp(MouseButton::Left, ShiftNone, 20, 20);
    scene.mouseDown(MouseButton::Left, ShiftLeft | ShiftDouble, 20, 20);
    scene.mouseUp(MouseButton::Left, ShiftNone, 20, 20);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dbl, 1);

    // A right press is no click.
    scene.mouseDown(MouseButton::Right, ShiftRight, 20, 20);
    scene.mouseUp(MouseButton::Right, ShiftNone, 20, 20);
    EXPECT_EQ(clicks, 2);
}

// Two quick presses: an object with a double-click action takes the second as a double click and
// gives no click for it; every other object (a toolbar button) acts on each of them.
TEST_F(SceneFixture, TheSecondOfTwoQuickPressesIsADoubleClickOnlyWhereOneActs)
{
    struct Case {
        bool hasDoubleClickAction;
        int clicks, doubleClicks;
    };
    for (const Case c : {Case{false, 2, 0}, Case{true, 1, 1}}) {
        SCOPED_TRACE(c.hasDoubleClickAction);
        Object* btn = box(nullptr, 10, 10, 50, 50, "btn");
        int clicks = 0, dbl = 0;
        std::vector<ShiftState> downs;
        btn->onClick = [&](Object&) { ++clicks; };
        btn->onMouseDown = [&](Object&, MouseButton, ShiftState s, float, float) { downs.push_back(s & ShiftDouble); };
        if (c.hasDoubleClickAction)
            btn->onDblClick = [&](Object&) { ++dbl; };
        scene.mouseDown(MouseButton::Left, ShiftLeft, 20, 20);
        scene.mouseUp(MouseButton::Left, ShiftNone, 20, 20);
        scene.mouseDown(MouseButton::Left, ShiftLeft | ShiftDouble, 20, 20);
        EXPECT_TRUE(btn->isPressed());
        scene.mouseUp(MouseButton::Left, ShiftNone, 20, 20);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(dbl, c.doubleClicks);
        // the press itself tells a double click only to an object that takes it
        EXPECT_EQ(downs, (std::vector<ShiftState>{0, c.hasDoubleClickAction ? ShiftState(ShiftDouble) : 0u}));
        delete btn;
    }
}

TEST_F(SceneFixture, ObjectsDeletedDuringInputLeaveNoDanglingState)
{
    Object* btn = box(nullptr, 10, 10, 50, 50, "btn");
    btn->setCanFocus(true);
    btn->onMouseDown = [](Object& o, MouseButton, ShiftState, float, float) { delete &o; };
    scene.mouseDown(MouseButton::Left, ShiftLeft, 20, 20);
    EXPECT_EQ(scene.captured(), nullptr);
    EXPECT_EQ(scene.focused(), nullptr);
    EXPECT_EQ(scene.hovered(), nullptr);
    scene.mouseUp(MouseButton::Left, ShiftNone, 20, 20);   // nothing to deliver to

    Object* parent = box(nullptr, 0, 0, 100, 100, "parent");
    Object* kid = box(parent, 0, 0, 10, 10, "kid");
    int clicks = 0;
    kid->onClick = [&](Object&) { ++clicks; };
    scene.mouseDown(MouseButton::Left, ShiftLeft, 5, 5);
    delete parent;
    scene.mouseUp(MouseButton::Left, ShiftNone, 5, 5);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(scene.findByName("kid"), nullptr);
}

TEST_F(SceneFixture, TreeOrderReparentingAndInvalidation)
{
    Object* a = box(nullptr, 0, 0, 50, 50, "a");
    Object* b = box(nullptr, 0, 0, 50, 50, "b");
    EXPECT_EQ(scene.objectAt({5, 5}), b);
    a->bringToFront();
    EXPECT_EQ(scene.objectAt({5, 5}), a);
    b->setParent(a);   // a cycle is refused below
    a->setParent(b);
    EXPECT_EQ(a->parent(), &scene.root());
    EXPECT_EQ(scene.findByName("b"), b);

    scene.takeDirty();
    Object* c = box(nullptr, 200, 100, 10, 10, "c");
    const Rect d = scene.takeDirty();
    EXPECT_TRUE(rectContains(d, {200, 100}));
    EXPECT_TRUE(rectContains(d, {210, 110}));
    EXPECT_FALSE(rectContains(d, {100, 50}));
    c->setParent(nullptr);   // out of the tree: the caller owns it
    EXPECT_EQ(scene.findByName("c"), nullptr);
    delete c;

    // A shown child taken away repaints its parent; a hidden one showed nothing, so its going
    // repaints nothing (a large surface is not repainted whole when a hidden helper of it goes).
    Object* surface = box(nullptr, 0, 0, 300, 300, "surface");
    Object* shown = box(surface, 100, 100, 10, 10, "shown");
    Object* hidden = box(surface, 200, 200, 10, 10, "hidden");
    hidden->setVisible(false);
    scene.takeDirty();
    delete hidden;
    EXPECT_TRUE(rectEmpty(scene.takeDirty()));
    delete shown;
    EXPECT_TRUE(rectContains(scene.takeDirty(), {150, 150}));
}

TEST_F(SceneFixture, OnlyObjectsThatShowThePointerAreRepaintedWhenItPassesOrPresses)
{
    // a large surface that takes the pointer (a drawing board) and a button that lights up
    Object* surface = box(nullptr, 0, 0, 300, 300, "surface");
    struct Lit : Object {
        using Object::Object;
        bool showsPointerState() const override { return true; }
    };
    auto* button = new Lit(&scene.root());
    button->setBounds(320, 10, 40, 20);
    scene.takeDirty();

    scene.mouseMove(ShiftNone, 150, 150);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 150, 150);
    scene.mouseUp(MouseButton::Left, ShiftNone, 160, 150);
    EXPECT_TRUE(surface->isMouseOver());
    Rect d = scene.takeDirty();
    EXPECT_TRUE(rectEmpty(d)) << "the surface was repainted whole";

    scene.mouseMove(ShiftNone, 330, 20);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 330, 20);
    EXPECT_TRUE(button->isPressed());
    d = scene.takeDirty();
    EXPECT_TRUE(rectContains(d, {320, 10}));
    EXPECT_TRUE(rectContains(d, {360, 30}));
    EXPECT_FALSE(rectContains(d, {150, 150}));
    scene.mouseUp(MouseButton::Left, ShiftNone, 330, 20);
    EXPECT_TRUE(rectContains(scene.takeDirty(), {330, 20}));
}

} // namespace
