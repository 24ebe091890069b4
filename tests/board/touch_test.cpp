// The board under real touch input: the window system's touch screen touching the board's host
// window, through the touch handler and its manipulations to the draw threads; and the handler's
// routing of contacts fed to it directly.
#include "board_fixture.h"

#include "board/u_Touchhandler.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/scene/host.h"
#include "platform/scene/shapes.h"
#include "platform/ui/timer.h"
#include "platform/scene/testing/driver.h"
#include "support/scene_picture.h"

namespace board_test {
namespace {

using plat::input::TouchContact;
using plat::scene::testing::TouchScreen;

class TouchBoard : public BoardTest {
protected:
    void SetUp() override
    {
        TouchScreen::install();
        plat::core::Dispatcher::main().bindToCurrentThread();
        host = std::make_unique<plat::scene::Host>(scene);
        host->setGeometry(0, 0, kBoardW, kBoardH);
        host->show();
        scene.setSize(kBoardW, kBoardH);
        TKESTACanvasSetup setup;
        setup.TouchHandler = MakeTouchHandler;
        board = makeBoard(std::move(setup));
        ASSERT_NE(board->TouchHandler(), nullptr);
        screen = std::make_unique<TouchScreen>(*host);
    }
    void TearDown() override
    {
        screen.reset();
        board.reset();
        host.reset();
    }
    TSceneTouchHandler& handler() { return static_cast<TSceneTouchHandler&>(*board->TouchHandler()); }
    // A toolbar button above the board's corner, as the main window has them, counting its clicks.
    std::unique_ptr<plat::scene::Rectangle> toolbarButton(int& clicks)
    {
        auto button = std::make_unique<plat::scene::Rectangle>(&scene.root());
        button->setBounds(0, 0, 120, 40);
        button->onClick = [&clicks](plat::scene::Object&) { ++clicks; };
        return button;
    }

    // Two fingers moving together from a1, b1 to a2, b2 in steps, one touch event per step.
    void twoFingers(TvgPoint a1, TvgPoint a2, TvgPoint b1, TvgPoint b2, int steps = 10)
    {
        screen->press(1, a1).press(2, b1);
        screen->commit();
        for (int i = 1; i <= steps; ++i) {
            const float f = float(i) / float(steps);
            screen->move(1, {a1.x + (a2.x - a1.x) * f, a1.y + (a2.y - a1.y) * f});
            screen->move(2, {b1.x + (b2.x - b1.x) * f, b1.y + (b2.y - b1.y) * f});
            screen->commit();
        }
    }
    void oneFinger(int id, TvgPoint a, TvgPoint b, int steps = 10, bool lift = true)
    {
        screen->press(id, a);
        screen->commit();
        for (int i = 1; i <= steps; ++i) {
            const float f = float(i) / float(steps);
            screen->move(id, {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
            screen->commit();
        }
        if (lift) {
            screen->release(id, b);
            screen->commit();
        }
    }
    bool allThreadsFree() const
    {
        for (size_t i = 0; i < TKESTACanvas::kThreadPoolSize; ++i)
            if (board->PoolThread(i)->PenID() != -1)
                return false;
        return board->MainDrawThread()->PenID() == -1;
    }

    std::unique_ptr<plat::scene::Host> host;
    std::unique_ptr<TouchScreen> screen;
};

TEST_F(TouchBoard, TwoFingersDrawTwoStrokesAtOnce)
{
    board->SetSingleDraw(false);
    board->SetPenTool(cptPen);
    twoFingers({50, 60}, {350, 60}, {50, 200}, {350, 200});
    // both draw on threads of their own while they are held
    EXPECT_NE(board->PoolThread(0)->PenID(), -1);
    EXPECT_NE(board->PoolThread(1)->PenID(), -1);
    screen->release(1, {350, 60}).release(2, {350, 200});
    screen->commit();
    drain();

    ASSERT_EQ(countOf<TCustomDrawObject_Pen>(), 2);
    EXPECT_EQ(board->Objects().size(), 2u);
    EXPECT_EQ(board->UndoCount(), 2);
    for (float y : {60.f, 200.f})
        for (float x : {60.f, 200.f, 320.f})
            EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(int(x), int(y)))) << x << "," << y;
    EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 100, kBoardW, 160), 0);   // nothing joins them
    EXPECT_TRUE(allThreadsFree());
}

TEST_F(TouchBoard, APinchOnASelectedObjectScalesItsFrame)
{
    ASSERT_TRUE(board->AddVector("M 0,0 L 100,0 L 100,100 L 0,100 Z", {150, 100, 250, 200}, true));
    ASSERT_EQ(board->Selections().size(), 1u);
    TCustomSelection* frame = board->Selections()[0];
    const float w0 = frame->width(), h0 = frame->height();
    const TvgPoint c0{frame->position().x + w0 / 2, frame->position().y + h0 / 2};

    // the second finger joins the first on the frame; the first spreads away from it
    screen->press(1, {190, 150});
    screen->commit();
    screen->press(2, {210, 150});
    screen->commit();
    for (int x = 185; x >= 160; x -= 5) {
        screen->move(1, {float(x), 150});
        screen->commit();
    }
    screen->release(1, {160, 150}).release(2, {210, 150});
    screen->commit();
    drain();

    // the mean distance went from 10 to 25 pixels: two and a half times the size, centre kept
    EXPECT_NEAR(frame->width() / w0, 2.5f, 0.1f);
    EXPECT_NEAR(frame->height() / h0, 2.5f, 0.1f);
    EXPECT_NEAR(frame->position().x + frame->width() / 2, c0.x, 1.f);
    EXPECT_NEAR(frame->position().y + frame->height() / 2, c0.y, 1.f);
    EXPECT_EQ(countOf<TCustomDrawObject_Pen>(), 0);   // no finger drew
    EXPECT_TRUE(allThreadsFree());
}

TEST_F(TouchBoard, ACancelledTouchReleasesEveryContactAndTheBoardDrawsOn)
{
    board->SetSingleDraw(false);
    board->SetPenTool(cptPen);
    twoFingers({50, 60}, {350, 60}, {50, 200}, {350, 200});
    screen->cancel();
    drain();
    EXPECT_EQ(countOf<TCustomDrawObject_Pen>(), 2);   // what was drawn is kept
    EXPECT_TRUE(allThreadsFree());

    oneFinger(7, {50, 130}, {350, 130});
    drain();
    EXPECT_EQ(countOf<TCustomDrawObject_Pen>(), 3);
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(300, 130)));
}

TEST_F(TouchBoard, TheSystemsMouseCopyOfATouchDoesNotDrawASecondStroke)
{
    board->SetSingleDraw(false);   // the mouse has the main thread to itself
    board->SetPenTool(cptPen);
    screen->press(1, {50, 100});
    screen->commit();
    screen->systemMouse(0, {50, 100});
    for (int x = 80; x <= 350; x += 30) {
        screen->move(1, {float(x), 100});
        screen->commit();
        screen->systemMouse(1, {float(x), 100});
    }
    screen->release(1, {350, 100});
    screen->commit();
    screen->systemMouse(2, {350, 100});
    drain();
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(board->UndoCount(), 1);

    // a real mouse still draws
    drag({{50, 250}, {200, 250}, {350, 250}});
    EXPECT_EQ(board->Objects().size(), 2u);
}

TEST_F(TouchBoard, AFingerPressedWhileTheLastStrokeFinishesKeepsItsOwnStroke)
{
    board->SetPenTool(cptPen);   // single draw: every finger on the main thread
    oneFinger(1, {50, 60}, {350, 60});
    screen->press(2, {50, 200});   // before the first stroke has been handed over
    screen->commit();
    TCustomDrawThread* t = board->MainDrawThread();
    for (int n = 0; board->Objects().empty() && n < 5000; ++n)
        t->ProcessStep();
    ASSERT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(t->PenID(), 2);   // the second finger still holds the thread

    for (int x = 60; x <= 350; x += 10) {
        screen->move(2, {float(x), 200});
        screen->commit();
    }
    screen->release(2, {350, 200});
    screen->commit();
    drain();
    ASSERT_EQ(countOf<TCustomDrawObject_Pen>(), 2);
    for (float x : {100.f, 200.f, 320.f})
        EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(int(x), 200))) << x;
    EXPECT_TRUE(allThreadsFree());
}

TEST_F(TouchBoard, WithSeveralFingersANewFingerTakesAThreadThatIsNotStillFinishingAStroke)
{
    board->SetSingleDraw(false);
    board->SetPenTool(cptPen);
    oneFinger(1, {50, 60}, {350, 60});   // its stroke is still to be drawn
    oneFinger(2, {50, 200}, {350, 200}, 30);
    drain();
    ASSERT_EQ(countOf<TCustomDrawObject_Pen>(), 2);
    EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 90, kBoardW, 170), 0);   // neither stroke reaches the other
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(200, 200)));
}

TEST_F(TouchBoard, ATapOnAControlBesideTheBoardPressesItAndNeverDraws)
{
    int clicks = 0;
    const auto button = toolbarButton(clicks);
    board->SetPenTool(cptPen);
    screen->press(1, {60, 20});
    screen->commit();
    screen->release(1, {60, 20});
    screen->commit();
    // and a finger that starts on it and slides onto the board belongs to the button
    oneFinger(2, {30, 30}, {300, 200});
    drain();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(board->Objects().empty());
    EXPECT_EQ(board->UndoCount(), 0);
    EXPECT_TRUE(allThreadsFree());

    // a finger that starts on the board draws there
    oneFinger(3, {150, 100}, {350, 100});
    drain();
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(clicks, 1);
}

TEST_F(TouchBoard, WhileOneFingerDrawsAnotherFingersTapOnAControlPressesIt)
{
    int clicks = 0;
    const auto button = toolbarButton(clicks);
    board->SetPenTool(cptPen);
    screen->press(1, {150, 100});
    screen->commit();
    screen->move(1, {200, 100});
    screen->commit();
    // the tap, and the drawing finger moving on in the event of the tap's release
    screen->press(2, {60, 20}).stationary(1);
    screen->commit();
    screen->release(2, {60, 20}).move(1, {250, 100});
    screen->commit();
    EXPECT_EQ(clicks, 1);
    screen->move(1, {350, 100});
    screen->commit();
    screen->release(1, {350, 100});
    screen->commit();
    drain();
    ASSERT_EQ(board->Objects().size(), 1u);
    for (float x : {160.f, 240.f, 340.f})
        EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(int(x), 100))) << x;
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(allThreadsFree());
}

// A second finger's tap on a toolbar button that starts the board anew (erase all, an opened
// picture, a listed capture) while the first finger rests on the board: the resting stroke's
// provisional end goes with the old board, the stroke ends without an object, and nothing lands
// when the first finger lifts. The tap's release reaches the button whichever finger lifts first.
TEST_F(TouchBoard, ABoardStartedAnewUnderARestingFingerKeepsNothingOfItsStroke)
{
    struct Renewal {
        const char* name;
        std::function<void()> run;
    };
    const Renewal renewals[] = {
        {"erase all", [&] { board->EraserAll(); }},
        {"an opened picture", [&] { board->setBackground(plat::gfx::Bitmap(60, 40, 0xFF808080u)); }},
        {"a new board", [&] { board->New(); }},
    };
    for (bool drawingLiftsFirst : {false, true})
        for (const Renewal& r : renewals) {
            SCOPED_TRACE(std::string(r.name) + (drawingLiftsFirst ? ", drawing finger lifted first" : ""));
            board->New();
            board->SetPenTool(cptPen);
            int clicks = 0;
            const auto button = toolbarButton(clicks);
            button->onClick = [&](plat::scene::Object&) {
                ++clicks;
                r.run();
            };
            TCustomDrawThread* t = board->MainDrawThread();
            screen->press(1, {150, 150});
            screen->commit();
            for (float x = 170; x <= 250; x += 20) {
                screen->move(1, {x, 150});
                screen->commit();
            }
            for (int n = 0; t->ProcessStep() && n < 1000; ++n) {
            }
            ASSERT_TRUE(t->ProvisionalRect());   // the ink reaches the resting finger
            screen->press(2, {60, 20}).stationary(1);
            screen->commit();
            if (drawingLiftsFirst) {
                screen->move(1, {260, 150}).stationary(2);
                screen->commit();
                screen->release(1, {260, 150}).stationary(2);
                screen->commit();
                screen->release(2, {60, 20});
                screen->commit();
            } else {
                screen->release(2, {60, 20}).stationary(1);
                screen->commit();
                EXPECT_FALSE(t->ProvisionalRect());
                const plat::gfx::Bitmap shown = test_support::scenePicture(scene);
                for (int x = 140; x < 300; x += 2) {   // no ink left
                    const plat::gfx::Color32 c = shown.pixel(x, 150);
                    EXPECT_LT(int(plat::gfx::blueOf(c)) - int(plat::gfx::redOf(c)), 20) << x;
                }
                screen->move(1, {280, 150});
                screen->commit();
                screen->release(1, {280, 150});
                screen->commit();
            }
            plat::core::Dispatcher::main().processPending();
            EXPECT_EQ(clicks, 1);
            EXPECT_EQ(scene.captured(), nullptr);   // the button is not left held
            drain();
            EXPECT_FALSE(t->ProvisionalRect());
            EXPECT_TRUE(board->Objects().empty());
            EXPECT_EQ(board->UndoCount(), 0);
            EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 0, kBoardW, kBoardH), 0);
            EXPECT_EQ(inkIn(board->DrawingLayer()->bitmap(), 0, 0, kBoardW, kBoardH), 0);
            EXPECT_TRUE(allThreadsFree());

            // the board draws on as ever
            oneFinger(3, {50, 250}, {350, 250});
            drain();
            EXPECT_EQ(board->Objects().size(), 1u);
        }
}

// A pen that the touch screen reports through its own device is a pointer like the mouse, not a
// finger (whose mouse copies the board leaves alone): it draws, and a finger then draws as ever.
TEST_F(TouchBoard, APenReportedByTheTouchScreenIsTakenAsAPenNotAFinger)
{
    board->SetPenTool(cptPen);
    plat::scene::testing::Stylus pen(*host, true);
    pen.press({50, 150});
    for (float x = 80; x <= 350; x += 30) {
        pen.move({x, 150});
        EXPECT_EQ(board->MainDrawThread()->PenID(), -1) << "no finger's contact";
    }
    pen.release({350, 150});
    drain();
    ASSERT_EQ(board->Objects().size(), 1u);
    for (float x : {60.f, 200.f, 340.f})
        EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(int(x), 150))) << x;
    oneFinger(2, {50, 250}, {350, 250});
    drain();
    EXPECT_EQ(board->Objects().size(), 2u);
    EXPECT_TRUE(allThreadsFree());
}

// Drawing one pointer at a time: a finger that lands while the mouse button is held neither joins
// the mouse's stroke nor starts one.
TEST_F(TouchBoard, InSingleDrawATouchDuringAMouseStrokeIsLeftOut)
{
    using plat::scene::MouseButton;
    board->SetPenTool(cptPen);
    ASSERT_TRUE(board->SingleDraw());
    scene.mouseDown(MouseButton::Left, plat::scene::ShiftLeft, 50, 60);
    scene.mouseMove(plat::scene::ShiftLeft, 150, 60);
    oneFinger(1, {50, 200}, {350, 200});
    scene.mouseMove(plat::scene::ShiftLeft, 350, 60);
    scene.mouseUp(MouseButton::Left, plat::scene::ShiftNone, 350, 60);
    drain();
    ASSERT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(board->UndoCount(), 1);
    for (float x : {60.f, 200.f, 340.f})
        EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(int(x), 60))) << x;
    EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 90, kBoardW, kBoardH), 0);   // nothing of the finger
    EXPECT_TRUE(allThreadsFree());
}

// On a machine with a touch screen a pen tablet's stylus is a pointer like the mouse: it draws.
TEST_F(TouchBoard, AStylusDrawsBesideTheTouchScreen)
{
    board->SetPenTool(cptPen);
    plat::scene::testing::Stylus pen(*host);
    pen.press({50, 150});
    for (float x = 80; x <= 350; x += 30)
        pen.move({x, 150});
    pen.release({350, 150});
    drain();
    ASSERT_EQ(board->Objects().size(), 1u);
    for (float x : {60.f, 200.f, 340.f})
        EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(int(x), 150))) << x;
}

TEST_F(TouchBoard, AContactWhoseReleaseNeverComesEndsItsStrokeAndBlocksNothing)
{
    board->SetPenTool(cptPen);   // single draw: a held finger keeps the mouse away
    auto expectFreeAndStrokes = [&](size_t strokes) {
        drain();
        EXPECT_TRUE(allThreadsFree());
        EXPECT_EQ(board->Objects().size(), strokes);
        EXPECT_EQ(board->UndoCount(), int(strokes));
    };

    // the drawing mode ends while the finger is down
    oneFinger(1, {50, 40}, {350, 40}, 10, false);
    board->SetEnableDrawing(false);
    expectFreeAndStrokes(1);
    board->SetEnableDrawing(true);
    screen->release(1, {350, 40});   // its release comes too late: nothing happens
    screen->commit();
    expectFreeAndStrokes(1);

    // a release reported at the screen's origin ends the contact where it was
    oneFinger(2, {50, 100}, {350, 100}, 10, false);
    board->TouchUp(2, 0, 0);
    expectFreeAndStrokes(2);
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(340, 100)));
    EXPECT_EQ(alphaAt(board->DrawBitmap(), 5, 5), 0);   // no line to the origin

    // the same id pressed again: the old contact ends first, the new one draws on its own
    auto at = [&](float x, float y) { return host->mapToScreen({x, y}); };
    board->TouchDown(3, at(50, 160).x, at(50, 160).y);
    board->TouchMove(3, at(200, 160).x, at(200, 160).y);
    board->TouchDown(3, at(300, 250).x, at(300, 250).y);
    board->TouchMove(3, at(350, 250).x, at(350, 250).y);
    board->TouchUp(3, at(350, 250).x, at(350, 250).y);
    expectFreeAndStrokes(4);
    EXPECT_EQ(inkIn(board->DrawBitmap(), 210, 170, 290, 240), 0);   // nothing joins them

    // the touch screen is unplugged with a finger down
    oneFinger(4, {50, 280}, {150, 280}, 10, false);
    screen->unplug();
    expectFreeAndStrokes(5);

    // and the mouse draws again
    drag({{200, 200}, {250, 200}, {300, 200}});
    EXPECT_EQ(board->Objects().size(), 6u);
}

TEST_F(TouchBoard, APinchNeverScalesAFrameToNothingAndASlowPinchAddsUp)
{
    ASSERT_TRUE(board->AddVector("M 0,0 L 100,0 L 100,100 L 0,100 Z", {40, 20, 360, 280}, true));
    ASSERT_EQ(board->Selections().size(), 1u);
    TCustomSelection* frame = board->Selections()[0];
    const float w0 = frame->width();

    // a slow pinch: fingers 310 pixels apart spread a pixel at a time (about 1.003 a step)
    screen->press(1, {45, 150});
    screen->commit();
    screen->press(2, {355, 150});
    screen->commit();
    for (int x = 44; x >= 15; --x) {
        screen->move(1, {float(x), 150});
        screen->commit();
    }
    EXPECT_NEAR(frame->width() / w0, 340.f / 310.f, 0.02f);

    // a pinch whose step rounds to 0: the frame shrinks but keeps a size...
    screen->move(1, {354, 150});
    screen->commit();
    screen->release(1, {354, 150}).release(2, {355, 150});
    screen->commit();
    const float small = frame->width();
    EXPECT_GT(small, 0.f);
    EXPECT_GT(frame->height(), 0.f);
    EXPECT_LT(small, w0 / 10);

    // ...so that a pinch on it can bring it back
    const float cx = frame->position().x + small / 2, cy = frame->position().y + frame->height() / 2;
    screen->press(3, {cx - 1, cy});
    screen->commit();
    screen->press(4, {cx + 1, cy});
    screen->commit();
    screen->move(3, {cx - 41, cy});
    screen->commit();
    screen->release(3, {cx - 41, cy}).release(4, {cx + 1, cy});
    screen->commit();
    EXPECT_GT(frame->width(), 10 * small);
    drain();
    EXPECT_EQ(countOf<TCustomDrawObject_Pen>(), 0);
}

// --- the handler's routing, with contacts fed directly ----------------------------------------

class TouchRouting : public ::testing::Test {
protected:
    struct Call {
        char kind;   // 'd' down, 'm' move, 'u' up, 'g' gesture
        int id;
        float x, y, scale;
    };
    void SetUp() override
    {
        scene.setSize(400, 300);
        h.Callback_InhertiaDown = [this](int id, float x, float y) { calls.push_back({'d', id, x, y, 0}); };
        h.Callback_InhertiaMove = [this](int id, float x, float y) { calls.push_back({'m', id, x, y, 0}); };
        h.Callback_InhertiaUp = [this](int id, float x, float y) { calls.push_back({'u', id, x, y, 0}); };
        h.Callback_Gesture = [this](TvgObject*, float x, float y, float s, float) {
            calls.push_back({'g', -1, x, y, s});
        };
    }
    void feed(int id, float x, float y, TouchContact::State s, uint32_t t = 0)
    {
        h.HandleContacts({TouchContact{id, x, y, s, t}});
    }
    plat::scene::Scene scene;
    TSceneTouchHandler h{&scene};
    std::vector<Call> calls;
};

TEST_F(TouchRouting, OneFingerGivesOneDownAMovePerChangeAndOneUpOnWholePixels)
{
    feed(5, 123.45f, 60.9f, TouchContact::Pressed);
    feed(5, 130.2f, 60.9f, TouchContact::Moved);
    feed(5, 130.7f, 60.2f, TouchContact::Moved);   // the same pixel: no change
    feed(5, 140.f, 70.f, TouchContact::Moved);
    feed(5, 140.f, 70.f, TouchContact::Released);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, 'd');
    EXPECT_EQ(calls[0].x, 123.f);
    EXPECT_EQ(calls[0].y, 60.f);
    EXPECT_EQ(calls[1].kind, 'm');
    EXPECT_EQ(calls[1].x, 130.f);
    EXPECT_EQ(calls[2].kind, 'm');
    EXPECT_EQ(calls[2].x, 140.f);
    EXPECT_EQ(calls[2].y, 70.f);
    EXPECT_EQ(calls[3].kind, 'u');
    for (const Call& c : calls)
        EXPECT_EQ(c.id, 5);

    // the id comes again: the same touch object serves it
    feed(5, 10, 10, TouchContact::Pressed);
    feed(5, 10, 10, TouchContact::Released);
    EXPECT_EQ(h.TouchObjects().size(), 1u);
    EXPECT_EQ(calls.size(), 6u);
}

TEST_F(TouchRouting, WithProcessOffTouchIsTakenWithoutEffect)
{
    h.Process = false;
    feed(1, 10, 10, TouchContact::Pressed);
    feed(1, 20, 10, TouchContact::Moved);
    feed(1, 20, 10, TouchContact::Released);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(h.TouchObjects().empty());
}

TEST_F(TouchRouting, FingersOnDifferentObjectsOrOnNothingAreIndependent)
{
    plat::scene::Object a(nullptr), b(nullptr);
    h.Callback_ObjectByPoint = [&](float x, float) -> TvgObject* { return x < 100 ? &a : x < 200 ? &b : nullptr; };
    feed(1, 50, 50, TouchContact::Pressed);
    feed(2, 150, 50, TouchContact::Pressed);
    feed(3, 250, 50, TouchContact::Pressed);
    for (int id = 1; id <= 3; ++id)
        feed(id, 100.f * id - 40, 80, TouchContact::Moved);
    for (int id = 1; id <= 3; ++id)
        feed(id, 100.f * id - 40, 80, TouchContact::Released);
    EXPECT_EQ(h.TouchObjects().size(), 3u);
    for (int id = 1; id <= 3; ++id) {
        std::string seq;
        for (const Call& c : calls)
            if (c.id == id)
                seq += c.kind;
        EXPECT_EQ(seq, "dmu") << id;
    }
}

TEST_F(TouchRouting, ASecondFingerOnTheSameObjectMakesAGestureUntilRelease)
{
    plat::scene::Object frame(nullptr);
    h.Callback_ObjectByPoint = [&](float, float) -> TvgObject* { return &frame; };
    feed(1, 100, 100, TouchContact::Pressed);
    feed(2, 120, 100, TouchContact::Pressed);   // joins the first finger's manipulation
    feed(1, 90, 100, TouchContact::Moved);      // distance 20 -> 30
    feed(1, 80, 100, TouchContact::Moved);      // 30 -> 40
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, 'd');
    EXPECT_EQ(calls[1].kind, 'g');
    EXPECT_NEAR(calls[1].scale, 1.5f, 1e-4f);
    EXPECT_EQ(calls[2].kind, 'g');
    EXPECT_NEAR(calls[2].scale, 40.f / 30.f, 1e-4f);
    feed(1, 80, 100, TouchContact::Released);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].kind, 'u');
    EXPECT_EQ(calls[3].id, 1);
}

TEST_F(TouchRouting, WithInertiaAllowedAFlickGoesOnOnTheTenMillisecondTimerUntilItComesToRest)
{
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService use(timers);
    plat::scene::Object thing(nullptr);
    h.AllowInertia = true;
    h.Callback_ObjectByPoint = [&](float, float) -> TvgObject* { return &thing; };
    feed(1, 100, 100, TouchContact::Pressed, 0);
    feed(1, 110, 100, TouchContact::Moved, 10);   // 1 pixel per ms
    feed(1, 110, 100, TouchContact::Released, 10);
    ASSERT_EQ(h.TouchObjects().size(), 1u);
    EXPECT_TRUE(h.TouchObjects()[0]->InertiaRunning());
    ASSERT_EQ(calls.size(), 2u);   // down and one move; the up waits for the inertia

    timers.advance(10);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].kind, 'm');
    EXPECT_GT(calls[2].x, 110);
    timers.advance(2000);
    EXPECT_FALSE(h.TouchObjects()[0]->InertiaRunning());
    ASSERT_EQ(calls.back().kind, 'u');
    // it came to rest within the boundary plus margin (the scene's width less 50, plus 100)
    EXPECT_GT(calls.back().x, 300);
    EXPECT_LE(calls.back().x, 450);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind == 'u'; }), 1);

    // on empty board (no object under the finger) nothing carries on
    h.Callback_ObjectByPoint = nullptr;
    calls.clear();
    feed(2, 100, 100, TouchContact::Pressed, 100);
    feed(2, 110, 100, TouchContact::Moved, 110);
    feed(2, 110, 100, TouchContact::Released, 110);
    EXPECT_EQ(calls.back().kind, 'u');
    EXPECT_EQ(timers.running(), 0u);
}

} // namespace
} // namespace board_test
