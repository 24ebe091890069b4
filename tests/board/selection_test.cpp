// The selection frame: objects moved into the frame and back, the press zones, moving, resizing
// with its limits, turning, the relative custom scale, the hit area above the frame, the repaint
// area around the knob, and the buttons.
#include "board/u_KESTACanvasSelection.h"

#include "platform/gfx/color.h"
#include "platform/gfx/recording_canvas.h"
#include "platform/scene/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace lumi::board;
using plat::scene::MouseButton;
using plat::scene::ShiftLeft;
using plat::scene::ShiftNone;
using plat::scene::ShiftTouch;

namespace {

// A pen stroke around a rectangle's outline, 4 wide, in red.
std::unique_ptr<TCustomDrawObject_Pen> penAround(const TvgRect& r)
{
    auto pen = std::make_unique<TCustomDrawObject_Pen>();
    pen->setThickness(4);
    pen->setColor(0x000000FF);
    pen->Assign({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
    return pen;
}

void expectPoints(const TvgPolygon& got, const TvgPolygon& want, float tolerance = 1e-3f)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << i;
    }
}

bool anyPixel(const plat::gfx::Bitmap& b)
{
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (plat::gfx::alphaOf(b.pixel(x, y)) > 0)
                return true;
    return false;
}

// A frame over the given rectangle of a 1000 x 800 board.
struct Frame {
    explicit Frame(const TvgRect& r)
    {
        board.setSize(1000, 800);
        sel = new TCustomSelection(&board);
        sel->SetCustomGrapSize(15);
        sel->setBounds(r.left, r.top, r.width(), r.height());
        sel->OnMouseMoveDOwn = [this](TCustomSelection*, bool v) { moves.push_back(v); };
    }
    // A left drag in frame coordinates of the press (each move given in the frame's coordinates
    // at that moment, as the scene delivers them).
    void press(TvgPoint p) { sel->mouseDown(MouseButton::Left, ShiftLeft, p.x, p.y); }
    void moveTo(TvgPoint parentPoint)
    {
        const TvgPoint l = sel->parentToLocal(parentPoint);
        sel->mouseMove(ShiftLeft, l.x, l.y);
    }
    void release()
    {
        sel->mouseUp(MouseButton::Left, ShiftLeft, 0, 0);
    }
    plat::scene::Object board;
    TCustomSelection* sel;
    std::vector<bool> moves;
};

} // namespace

TEST(Selection, ObjectsLieInTheFrameWhileSelectedAndReturnWithTheirHandlersInOrder)
{
    auto a = penAround({100, 50, 300, 150});
    auto b = penAround({150, 80, 200, 120});
    Frame f({100, 50, 300, 150});
    std::vector<std::string> calls;
    a->setOnDraw([&](TCustomDrawObject*) { calls.push_back("a"); });
    b->setOnDraw([&](TCustomDrawObject*) { calls.push_back("b"); });
    a->setSelected(true);
    b->setSelected(true);
    b->setChanged(false);
    f.sel->AddDrawObject(a.get());
    f.sel->AddDrawObject(b.get());
    expectPoints(a->Polygon(), {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    EXPECT_TRUE(anyPixel(f.sel->View()->bitmap()));
    EXPECT_EQ(f.sel->View()->bitmap().width(), 200);
    a->OnDraw()(a.get());   // the frame's handler now: the stroke is not a playing video
    EXPECT_TRUE(calls.empty());

    f.sel->ReleaseObjects();
    expectPoints(a->Polygon(), {{100, 50}, {300, 50}, {300, 150}, {100, 150}});
    expectPoints(b->Polygon(), {{150, 80}, {200, 80}, {200, 120}, {150, 120}});
    EXPECT_TRUE(f.sel->DrawObjectList().empty());
    for (auto* o : {a.get(), b.get()}) {
        EXPECT_FALSE(o->Selected());
        EXPECT_TRUE(o->Changed());
        o->OnDraw()(o);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
}

TEST(Selection, APressOnTheKnobTurnsTheFrameAndTheObjectsTakeTheAngleOnlyWhenReleased)
{
    auto pen = penAround({100, 100, 300, 200});
    Frame f({100, 100, 300, 200});   // centre (200, 150)
    f.sel->AddDrawObject(pen.get());
    f.press({100, -30});   // the knob's centre
    ASSERT_EQ(f.moves, (std::vector<bool>{false}));
    f.moveTo({200 + 60, 150 - 40});   // on the way round
    f.moveTo({200 + 80, 150});       // right of the centre: a quarter turn clockwise
    EXPECT_NEAR(f.sel->rotateAngle(), 90, 1e-2);
    EXPECT_EQ(f.sel->position(), (TvgPoint{100, 100}));   // the knob does not move the frame
    f.release();
    expectPoints(pen->Polygon(), {{0, 0}, {200, 0}, {200, 100}, {0, 100}});   // not turned yet

    // The frame's coordinates turn with it: each drag adds the angle of its own arc.
    f.press({100, -30});
    f.moveTo({200, 150 + 80});   // the knob from the right to below the centre: on clockwise
    EXPECT_NEAR(f.sel->rotateAngle(), 180, 1e-2);
    f.release();
    f.press({100, -30});
    f.moveTo({200 + 80, 150});   // and back, counter-clockwise
    EXPECT_NEAR(f.sel->rotateAngle(), 90, 1e-2);
    f.release();

    f.sel->ReleaseObjects();   // now the stroke sits where the frame showed it: turned about the centre
    expectPoints(pen->Polygon(), {{250, 50}, {250, 250}, {150, 250}, {150, 50}});
}

TEST(Selection, DraggingTheBodyMovesTheFrameWithThePressPointUnderThePointer)
{
    for (float angle : {0.f, 30.f}) {
        SCOPED_TRACE(angle);
        Frame f({100, 100, 300, 200});
        f.sel->setRotateAngle(angle);
        const TvgPoint pressAt{50, 40};
        const TvgPoint before = f.sel->localToParent(pressAt);
        f.press(pressAt);
        EXPECT_EQ(f.moves, (std::vector<bool>{true}));
        f.moveTo({before.x + 70, before.y - 25});
        const TvgPoint after = f.sel->localToParent(pressAt);
        EXPECT_NEAR(after.x, before.x + 70, 1e-3);
        EXPECT_NEAR(after.y, before.y - 25, 1e-3);
        f.release();
        EXPECT_FALSE(f.sel->IsDown());
    }
}

TEST(Selection, ProportionalResizeStopsAtTheMinimumSizeKeepingTheShape)
{
    struct Case { float w, h, wantW, wantH; };
    for (Case c : {Case{200, 100, 30, 15}, Case{100, 200, 15, 30}}) {
        Frame f({100, 100, 100 + c.w, 100 + c.h});
        f.sel->setProportional(true);
        f.press({c.w, c.h});   // the grip
        EXPECT_EQ(f.moves, (std::vector<bool>{false}));
        f.sel->mouseMove(ShiftLeft, -50, c.h / 2);   // left of the left edge
        EXPECT_EQ(f.sel->width(), c.wantW);
        EXPECT_EQ(f.sel->height(), c.wantH);
        EXPECT_EQ(f.sel->position(), (TvgPoint{100, 100}));
    }
}

TEST(Selection, AResizeScalesTheObjectsAtTheReleaseAndRedrawsTheirPicture)
{
    auto pen = penAround({100, 100, 300, 200});   // selected objects outlive their frame
    Frame f({100, 100, 300, 200});
    f.sel->AddDrawObject(pen.get());
    f.press({200, 100});
    f.sel->mouseMove(ShiftLeft, 300, 150);
    EXPECT_EQ(pen->Thickness(), 4);   // nothing happens to the objects while dragging
    f.release();
    EXPECT_EQ(f.sel->width(), 300);
    EXPECT_EQ(f.sel->height(), 150);
    EXPECT_EQ(pen->Thickness(), 6);
    expectPoints(pen->Polygon(), {{0, 0}, {300, 0}, {300, 150}, {0, 150}});
    const auto& view = f.sel->View()->bitmap();
    ASSERT_EQ(view.width(), 300);
    ASSERT_EQ(view.height(), 150);
    // The stroke along the right edge is in the new picture (the resize left it blank before).
    EXPECT_GT(plat::gfx::alphaOf(view.pixel(298, 75)), 0);
}

TEST(Selection, ResizeWithoutProportionOrWithFitScale)
{
    struct Case { bool fit; float x, y, wantW, wantH; };
    for (Case c : {Case{false, 250, 10, 250, 15}, Case{true, 300, 10, 300, 150}}) {
        Frame f({0, 0, 200, 100});
        f.sel->SetFitScale(c.fit);
        f.press({200, 100});
        f.sel->mouseMove(ShiftLeft, c.x, c.y);
        EXPECT_EQ(f.sel->width(), c.wantW);
        EXPECT_EQ(f.sel->height(), c.wantH);
    }
}

TEST(Selection, CustomScaleKeepsTheCentreIsRelativeAndStaysWithinOneAndAHalfScreens)
{
    DrawObjectEnvironment().ScreenWidth = 1920;
    DrawObjectEnvironment().ScreenHeight = 1080;
    auto pen = penAround({100, 100, 300, 200});
    Frame f({100, 100, 300, 200});
    f.sel->AddDrawObject(pen.get());
    f.sel->SetCustomScale(2);
    EXPECT_EQ(f.sel->width(), 400);
    EXPECT_EQ(f.sel->position(), (TvgPoint{0, 50}));   // the centre (200, 150) stays
    EXPECT_EQ(pen->Thickness(), 8);
    f.sel->SetCustomScale(2);   // again: twice the current size
    EXPECT_EQ(f.sel->width(), 800);
    EXPECT_EQ(f.sel->CustomScale(), 2);
    EXPECT_TRUE(anyPixel(f.sel->View()->bitmap()));   // the picture follows at once
    f.sel->SetCustomScale(2);
    EXPECT_EQ(f.sel->width(), 1600);
    f.sel->SetCustomScale(2);   // wider than three quarters of the screen: 3200 > 2880, ignored
    EXPECT_EQ(f.sel->width(), 1600);
    EXPECT_EQ(pen->Thickness(), 32);
    f.sel->SetCustomScale(0.5f);
    EXPECT_EQ(f.sel->width(), 800);
    EXPECT_EQ(f.sel->position(), (TvgPoint{-200, -50}));
}

TEST(Selection, TheBandAboveTheFrameBelongsToItAndTouchesAndLockedDragsAreIgnored)
{
    Frame f({100, 100, 300, 200});
    struct Case { TvgPoint p; bool inside; };
    for (Case c : {Case{{150, 70}, true}, Case{{150, 55}, false}, Case{{250, 150}, true}, Case{{90, 150}, false}}) {
        EXPECT_EQ(f.sel->ptIn(c.p), c.inside) << c.p.x << "," << c.p.y;
    }

    f.sel->mouseDown(MouseButton::Left, ShiftLeft | ShiftTouch, 50, 50);
    EXPECT_FALSE(f.sel->IsDown());
    EXPECT_TRUE(f.moves.empty());

    f.sel->SetMouseLock(true);
    f.press({50, 50});
    f.sel->mouseMove(ShiftLeft, 90, 90);
    EXPECT_EQ(f.sel->position(), (TvgPoint{100, 100}));
    f.sel->mouseMove(ShiftTouch, 90, 90);   // the board's touch drag still moves it
    EXPECT_EQ(f.sel->position(), (TvgPoint{140, 140}));
}

TEST(Selection, TheRepaintAreaCoversTheKnobWhereverTheFrameTurnsIt)
{
    for (float angle : {0.f, 90.f, 180.f, 270.f}) {
        SCOPED_TRACE(angle);
        Frame f({300, 300, 500, 400});
        f.sel->setRotateAngle(angle);
        const TvgPoint knob = f.sel->localToAbsolute({100, -30});
        const TvgRect r = f.sel->absoluteRect();
        EXPECT_LE(r.left, knob.x - 15);
        EXPECT_GE(r.right, knob.x + 15);
        EXPECT_LE(r.top, knob.y - 15);
        EXPECT_GE(r.bottom, knob.y + 15);
    }
}

TEST(Selection, ButtonsAndTheMoveToolsFrame)
{
    std::vector<std::string> loaded;
    SelectionPictureLoader() = [&](const std::string& name, plat::gfx::Bitmap& pic) {
        loaded.push_back(name);
        if (name == "SELECTION_BUTTON_STOP")
            return false;   // a store without this picture
        pic.setSize(64, 64);
        pic.clear(0xFF00FF00u);
        return true;
    };
    auto menu = std::make_unique<plat::scene::Object>();
    menu->setSize(20, 20);
    {
        Frame f({100, 100, 300, 200});
        auto pen = penAround({100, 100, 300, 200});
        f.sel->AddDrawObject(pen.get());
        f.sel->SetMenuIcon(menu.get());
        EXPECT_EQ(menu->parent(), f.sel);
        EXPECT_EQ(menu->position(), (TvgPoint{190, -10}));
        EXPECT_EQ(menu->tagObject(), pen.get());

        f.sel->SetisPlay(true);   // no button yet: nothing to show
        EXPECT_TRUE(loaded.empty());
        f.sel->SetShowPlayButton(true);
        int clicks = 0;
        f.sel->OnPlayClick = [&](TCustomSelection* s) { clicks += s == f.sel; };
        ASSERT_NE(f.sel->PlayButton(), nullptr);
        EXPECT_EQ(f.sel->PlayButton()->position(), (TvgPoint{68, 18}));   // centred
        f.sel->PlayButton()->click();
        EXPECT_EQ(clicks, 1);
        EXPECT_NO_THROW(f.sel->SetisPlay(true));   // its picture is missing: shown empty
        EXPECT_EQ(f.sel->PlayButton()->width(), 64);
        EXPECT_EQ(loaded, (std::vector<std::string>{"SELECTION_BUTTON_PLAY", "SELECTION_BUTTON_STOP"}));
        delete f.sel;
    }
    EXPECT_EQ(menu->parent(), nullptr);   // taken off the frame, not freed with it
    SelectionPictureLoader() = nullptr;

    plat::scene::Object board;
    board.setSize(500, 500);
    board.setHitTest(false);
    auto* mover = new TCustomMoveSelection(&board);
    mover->setBounds(10, 10, 100, 100);
    EXPECT_FALSE(mover->hitTest());
    EXPECT_EQ(board.objectByPoint({50, 50}), nullptr);
}

TEST(Selection, AVideoObjectsPlayStateReachesTheButtonWhileSelectedOnly)
{
    std::vector<std::string> loaded;
    SelectionPictureLoader() = [&](const std::string& name, plat::gfx::Bitmap& pic) {
        loaded.push_back(name);
        pic.setSize(64, 64);
        return true;
    };
    TCustomDrawObject_Movie movie;   // no file: a still, stopped video
    int before = 0;
    movie.setOnPlayState([&](TCustomDrawObject*) { ++before; });
    {
        Frame f({0, 0, 200, 100});
        f.sel->AddDrawObject(&movie);
        f.sel->SetShowPlayButton(true);
        ASSERT_TRUE(movie.OnPlayState());
        loaded.clear();
        movie.OnPlayState()(&movie);
        EXPECT_EQ(loaded, (std::vector<std::string>{"SELECTION_BUTTON_PLAY"}));   // isPlay False
        f.sel->ReleaseObjects();
        EXPECT_FALSE(movie.OnPlayState());   // cleared, not given back
        EXPECT_EQ(before, 0);
    }
    SelectionPictureLoader() = nullptr;
}

TEST(Selection, PaintsKnobFrameAndGripAndLeavesTheCanvasAsItFoundIt)
{
    Frame f({0, 0, 200, 100});
    plat::gfx::RecordingCanvas canvas(400, 400, false);
    f.sel->paint(canvas);
    const std::string text = canvas.text();
    EXPECT_EQ(canvas.savedStates(), 0);
    EXPECT_EQ(canvas.state(), plat::gfx::CanvasState{});
    EXPECT_NE(text.find("drawEllipse 85,-45,115,-15 o=1 stroke=#FF1072C5 w=2"), std::string::npos) << text;
    EXPECT_NE(text.find("drawRect 0.5,0.5,199.5,99.5 rx=5 ry=5 corners=15 o=1 stroke=#FFA65EBF w=2 cap=flat "
                        "join=miter dash=dash"), std::string::npos) << text;
    EXPECT_NE(text.find("fillRect 189,89,211,111 rx=0 ry=0 corners=15 o=0.8 fill=#FF000000"), std::string::npos)
        << text;

    canvas.clearLog();
    f.sel->setHideSelection(true);
    f.sel->paint(canvas);
    EXPECT_TRUE(canvas.lines().empty());
}
