// The raster canvas: gestures into stroke records, the stroke stream, undo, zoom, background and
// output, with its stroke thread on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "overlay/u_EDrawCanvas.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "platform/gfx/outline.h"
#include "platform/input/pen_tablet.h"
#include "support/stand_ins/tablet.h"

using namespace lumi::overlay;
using plat::gfx::Bitmap;
using plat::gfx::IntRect;

namespace {

// The test's own thread is the main thread, before any stroke thread asks the dispatcher.
const bool kBoundToMain = (plat::core::Dispatcher::main().bindToCurrentThread(), true);

// A TColor keeps red in its low byte, while bitmap pixels keep alpha at the top and red above
// green and blue. This same value therefore reads back from the drawing as 0xFFFF0000, so the two
// kinds of literal in these tests must not be swapped.
constexpr TColor kRedValue = 0x0000FF;

// The member order matters: the manual clock is installed before the canvas is built and stays in
// place until after the canvas is destroyed, since members go in reverse order.
struct CanvasTest : ::testing::Test {
    plat::core::ManualClock clock;
    plat::core::ScopedClock scoped{clock};
    std::unique_ptr<TDrawCanvas> canvas = std::make_unique<TDrawCanvas>(60, 40, false);
    std::vector<TMsgData> msgs;

    void SetUp() override {
        canvas->Callback_DrawMsg = [this](const TMsgData& m) { msgs.push_back(m); };
    }
    // Records are drawn by the stroke thread after the mouse handlers return, so the main
    // dispatcher is pumped until that thread reports its queue done. Reading pixels without this
    // could catch a half-drawn stroke.
    void settle(TDrawCanvas& c) {
        plat::core::Dispatcher::main().pumpWhile([&] { return !c.DrawThread().Completed(); });
    }
    // Copies the records out by value, so a list taken here stays valid for comparison after the
    // canvas's own queue changes or is cleared.
    static std::vector<RDrawData> records(const TDrawCanvas& c) {
        std::vector<RDrawData> out;
        for (const auto& d : c.DrawEvents()) out.push_back(d->DrawInfo);
        return out;
    }
    // Sizes are compared first, so the pixel loop never reads outside the second bitmap.
    static bool samePixels(const Bitmap& a, const Bitmap& b) {
        if (a.width() != b.width() || a.height() != b.height()) return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return false;
        return true;
    }
    // The first point is the press, the last the release, and those between are moves; four points
    // give one press, two moves and one release. The list must not be empty, and two points give
    // no move at all. It settles at the end, so callers may look at pixels straight away.
    void stroke(TDrawCanvas& c, std::vector<std::pair<int, int>> pts) {
        c.FOnMouseDown(TMouseButton::mbLeft, ssLeft, pts[0].first, pts[0].second);
        for (size_t i = 1; i + 1 < pts.size(); ++i) c.FOnMouseMove(ssLeft, pts[i].first, pts[i].second);
        c.FOnMouseUp(TMouseButton::mbLeft, 0, pts.back().first, pts.back().second);
        settle(c);
    }
};

TEST_F(CanvasTest, FreehandGestureIsRecordedDrawnAndUndone) {
    canvas->SetPenColor(kRedValue);
    // A copy, because the drawing itself is about to change and Undo must bring back exactly these
    // pixels.
    const Bitmap before(canvas->DrawBitmap());
    stroke(*canvas, {{10, 20}, {20, 20}, {30, 20}, {40, 20}});
    auto recs = records(*canvas);
    // One record for each of the four mouse events: the press only sets the position, and the two
    // moves and the release each add a pen segment.
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].Tool, ptPosition);
    EXPECT_EQ(recs[0].SP, (TRealPoint{10, 20, 100}));
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(recs[i].Tool, ptPen);
        EXPECT_EQ(recs[i].Color, kRedValue);
        EXPECT_EQ(recs[i].Thickness, 3);
    }
    EXPECT_EQ(recs[3].EP, (TRealPoint{40, 20, 100}));
    // The checked span stops at 30, short of the release at 40, so the test does not pin down how
    // the stroke's tail is shaped.
    for (int x = 11; x <= 30; ++x) EXPECT_NE(canvas->DrawBitmap().pixel(x, 20), 0xFFFFFFFFu) << x;
    EXPECT_EQ(canvas->UndoCount(), 1u);
    canvas->Undo();
    EXPECT_TRUE(samePixels(canvas->DrawBitmap(), before));
    EXPECT_EQ(canvas->UndoCount(), 0u);
}

TEST_F(CanvasTest, PressesThatDoNotDraw) {
    int drags = 0, downs = 0;
    canvas->Callback_DragWindow = [&] { ++drags; };
    canvas->Callback_MouseDown = [&](TMouseButton, TShiftState, int, int) { ++downs; };
    canvas->FOnMouseDown(TMouseButton::mbLeft, ssShift | ssLeft, 5, 5);   // drags the window
    EXPECT_FALSE(canvas->IsDraw());
    EXPECT_EQ(drags, 1);
    canvas->FOnMouseDown(TMouseButton::mbRight, ssRight, 5, 5);
    EXPECT_FALSE(canvas->IsDraw());
    canvas->FOnMouseUp(TMouseButton::mbRight, 0, 9, 9);
    // The shifted press and the right press both reach the mouse callback, although neither starts
    // a stroke.
    EXPECT_EQ(downs, 2);
    EXPECT_TRUE(canvas->DrawEvents().empty());

    // With the move tool a plain left press drags the window, without Shift, and is also reported
    // as a dmMove message.
    canvas->SetPenTool(ptMove);
    canvas->FOnMouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
    EXPECT_EQ(drags, 2);
    EXPECT_FALSE(canvas->IsDraw());
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().Msg, dmMove);
}

TEST_F(CanvasTest, DraggedShapesAreNormalisedAndAreaIsReported) {
    struct Case {
        TPenTool tool;
        TRealPoint sp, ep;
    };
    // Dragged from (30,25) up-left to (10,5): shapes are normalised, the line keeps its direction.
    const Case cases[] = {
        {ptRectangle, {10, 5, 3}, {30, 25, 3}},
        {ptCircle, {10, 5, 3}, {30, 25, 3}},
        {ptEraserRect, {10, 5, 3}, {30, 25, 3}},
        {ptLine, {30, 25, 3}, {10, 5, 3}},
    };
    // The queue is cleared for each case so that record 0 belongs to the shape just drawn. The
    // gesture gives (10,5) both as its last move and as its release, so the result is the same
    // whichever of the two sets the final corner.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        canvas->ClearEvent();
        canvas->SetPenTool(c.tool);
        stroke(*canvas, {{30, 25}, {10, 5}, {10, 5}});
        auto recs = records(*canvas);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].Tool, c.tool);
        EXPECT_EQ(recs[0].SP, c.sp);
        EXPECT_EQ(recs[0].EP, c.ep);
    }
    std::vector<IntRect> picked;
    int once = 0;
    canvas->Callback_SelectRect = [&](const IntRect& r) { picked.push_back(r); };
    canvas->Callback_Once = [&] { ++once; };
    // Cleared first, so that the empty queue checked at the end shows that the area tool reports
    // its rectangle through the callback without recording anything.
    canvas->ClearEvent();
    canvas->SetPenTool(ptArea);
    stroke(*canvas, {{30, 25}, {10, 5}, {10, 5}});
    EXPECT_EQ(picked, (std::vector<IntRect>{{10, 5, 30, 25}}));
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(canvas->DrawEvents().empty());
}

TEST_F(CanvasTest, RubberBandFollowsTheDragAndLeavesNothingBehind) {
    for (TPenTool tool : {ptRectangle, ptCircle, ptLine, ptArea, ptEraserRect}) {
        SCOPED_TRACE(int(tool));
        // Both bitmaps start out equal. The canvas draws its bands on one, and the test draws just
        // the final band on the other, so any trace of the earlier band to (40,30) makes them
        // differ.
        Bitmap screen(60, 40, 0xFF808080u), alone(60, 40, 0xFF808080u);
        canvas->RubberBandTarget = &screen;
        canvas->SetPenTool(tool);
        canvas->FOnMouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
        canvas->FOnMouseMove(ssLeft, 40, 30);
        canvas->FOnMouseMove(ssLeft, 30, 20);
        // Only the band of the current corner is on screen.
        plat::gfx::invertOutline(alone, tool == ptCircle ? plat::gfx::OutlineShape::Ellipse
                                        : tool == ptLine ? plat::gfx::OutlineShape::Line
                                                         : plat::gfx::OutlineShape::Rectangle,
                                 {10, 10}, {30, 20}, 2, true);
        EXPECT_TRUE(samePixels(screen, alone));
        canvas->FOnMouseUp(TMouseButton::mbLeft, 0, 30, 20);
        EXPECT_TRUE(samePixels(screen, Bitmap(60, 40, 0xFF808080u)));
    }
    // The target bitmap lives for one pass of the loop only, so the canvas must not be left
    // pointing at it.
    canvas->RubberBandTarget = nullptr;
}

TEST_F(CanvasTest, StrokeStreamRoundTripReplaysTheDrawing) {
    // Old bytes are put in on purpose: sending an empty queue must still clear the buffer, not
    // append to it or leave it alone.
    std::vector<uint8_t> stream{1, 2, 3};
    EXPECT_EQ(canvas->SendPBFToStream(&stream), 0);
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(canvas->SendPBFToStream(nullptr), -1);

    canvas->SetPenColor(kRedValue);
    stroke(*canvas, {{10, 10}, {20, 15}, {30, 12}, {45, 30}});
    canvas->SetDrawEvent(ptRectangle, 0x00FF00, 2, {5, 5, 2}, {50, 35, 2});
    canvas->SetDrawEvent(ptUnderline, 0xFF0000, 1, {8, 32, 1}, {40, 32, 1});
    settle(*canvas);
    const auto sent = records(*canvas);
    // The result counts records, not bytes, whereas loading returns bytes. The stroke gives four
    // records and the two direct events one each, so 6 is returned and the stream holds 6 * 37 =
    // 222 bytes.
    ASSERT_EQ(canvas->SendPBFToStream(&stream), int(sent.size()));
    ASSERT_EQ(stream.size(), 37 * sent.size());
    EXPECT_EQ(records(*canvas), sent);   // sending leaves the queue as it was
    // Records have a fixed size, so the one at index i starts at byte 37 * i; the third starts at
    // byte 74.
    RDrawData third;
    ASSERT_TRUE(ReadDrawData(stream.data() + 2 * 37, third));
    EXPECT_EQ(third, sent[2]);

    TDrawCanvas replay(60, 40, false);
    EXPECT_EQ(replay.LoadPBFFromStream(stream), stream.size());
    settle(replay);
    auto again = records(replay);
    ASSERT_EQ(again.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        RDrawData a = again[i], b = sent[i];
        // The time is left out of the comparison; every other compared field must survive the
        // round trip.
        a.Time = b.Time = 0;
        EXPECT_EQ(a, b) << i;
    }
    EXPECT_TRUE(samePixels(replay.DrawBitmap(), canvas->DrawBitmap()));
}

TEST_F(CanvasTest, DamagedStreamReplaysItsWholeKnownRecords) {
    canvas->SetDrawEvent(ptLine, kRedValue, 1, {2, 2, 1}, {20, 2, 1});
    canvas->SetDrawEvent(ptLine, kRedValue, 1, {2, 9, 1}, {20, 9, 1});
    canvas->SetDrawEvent(ptLine, kRedValue, 1, {2, 16, 1}, {20, 16, 1});
    canvas->SetDrawEvent(ptLine, kRedValue, 1, {2, 23, 1}, {20, 23, 1});
    std::vector<uint8_t> stream;
    canvas->SendPBFToStream(&stream);
    // The tool is a record's first byte, so byte 37 is the tool of the second record.
    stream[37] = 200;                 // the second record's tool is unknown
    const float huge = 1e6f;          // the third one's width is far too wide for any canvas
    std::memcpy(&stream[2 * 37 + 5], &huge, 4);
    stream.resize(stream.size() - 5);  // the fourth is cut short
    TDrawCanvas replay(60, 40, false);
    // Of the 4 * 37 = 148 bytes 143 are left, which is three whole records, or 111 bytes. The two
    // refused records still count as consumed, so the return value does not tell how many were
    // accepted; here only one was.
    EXPECT_EQ(replay.LoadPBFFromStream(stream), 111u);
    ASSERT_EQ(replay.DrawEvents().size(), 1u);
    EXPECT_EQ(replay.DrawEvents()[0]->DrawInfo.SP.y, 2);
    settle(replay);
    EXPECT_TRUE(replay.DrawBitmap().pixel(10, 2) != 0xFFFFFFFFu);
    // None of the lines, at y = 2, 9, 16 and 23, passes through this pixel, but the third would
    // cover it if its damaged width were ever drawn.
    EXPECT_EQ(replay.DrawBitmap().pixel(10, 20), 0xFFFFFFFFu);
    // A program's damaged record is refused the same way.
    EXPECT_FALSE(replay.SetDrawEvent(ptPen, kRedValue, 5000, {}, {10, 10, 100}));
    EXPECT_EQ(replay.DrawEvents().size(), 1u);
}

TEST_F(CanvasTest, QuickStrokesAndUndoLoseNothingStillQueued) {
    // The same two strokes drawn at leisure and by a fast user, whose second press comes while
    // the first stroke is still queued: the pictures are the same.
    auto gesture = [](TDrawCanvas& c, int y) {
        // Unlike stroke(), this does not settle, so the caller decides whether the queue is empty
        // before the next press.
        c.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 5, y);
        for (int x = 10; x <= 50; x += 5) c.FOnMouseMove(ssLeft, x, y);
        c.FOnMouseUp(TMouseButton::mbLeft, 0, 55, y);
    };
    TDrawCanvas slow(60, 40, false), fast(60, 40, false);
    gesture(slow, 10);
    settle(slow);
    gesture(slow, 25);
    settle(slow);
    gesture(fast, 10);
    gesture(fast, 25);
    settle(fast);
    EXPECT_TRUE(samePixels(fast.DrawBitmap(), slow.DrawBitmap()));
    EXPECT_NE(fast.DrawBitmap().pixel(48, 10), 0xFFFFFFFFu);

    // Undoing the second stroke leaves the first whole, also where they come close and the
    // first was still queued at the second press.
    TDrawCanvas slowNear(60, 40, false), fastNear(60, 40, false);
    gesture(slowNear, 10);
    settle(slowNear);
    // The picture with the first stroke alone, fully drawn, is what undoing the second stroke must
    // give back.
    const Bitmap first(slowNear.DrawBitmap());
    gesture(fastNear, 10);
    gesture(fastNear, 16);
    settle(fastNear);
    fastNear.Undo();
    EXPECT_TRUE(samePixels(fastNear.DrawBitmap(), first));

    // Undo right after a stroke whose records are still queued takes all of it back.
    const Bitmap before(canvas->DrawBitmap());
    gesture(*canvas, 20);
    // Guards the test itself: if the queue had already run empty, the Undo below would not be
    // exercising pending records.
    ASSERT_FALSE(canvas->DrawThread().Completed());
    canvas->Undo();
    settle(*canvas);
    EXPECT_TRUE(samePixels(canvas->DrawBitmap(), before));
}

TEST_F(CanvasTest, IdleWorkInstalledByADerivedCanvasRunsWhenAStrokeIsDrawn) {
    struct FlushingCanvas : TDrawCanvas {
        int flushes = 0;
        FlushingCanvas() : TDrawCanvas(60, 40, true) { SetDrawIdle([this] { ++flushes; }); }
        // The idle function uses a member of the derived class, which is gone by the time the base
        // destructor runs, so it has to be removed here first.
        ~FlushingCanvas() override { SetDrawIdle({}); }
    } derived;
    derived.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    derived.FOnMouseMove(ssLeft, 30, 10);
    derived.FOnMouseUp(TMouseButton::mbLeft, 0, 40, 10);
    // Real time, because nothing advances the fixture's manual clock. The limit turns idle work
    // that never runs into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    plat::core::Dispatcher::main().pumpWhile(
        [&] { return derived.flushes < 1 && std::chrono::steady_clock::now() < deadline; });
    // One run for the whole gesture, not one for each record.
    EXPECT_EQ(derived.flushes, 1);
    EXPECT_TRUE(derived.DrawThread().Completed());
}

TEST_F(CanvasTest, SettingsAreClamped) {
    struct Case {
        int in, mouseSen, angle;
    };
    // Each input goes to both setters. Mouse sensitivity is held to 1..13 and the adjusting angle
    // to 100..150, so 120 becomes 13 for the first and stays 120 for the second.
    const Case cases[] = {{0, 1, 100}, {-5, 1, 100}, {20, 13, 100}, {90, 13, 100}, {120, 13, 120}, {200, 13, 150}};
    for (const Case& c : cases) {
        canvas->SetMouseSen(c.in);
        canvas->SetAdjustAngle(c.in);
        EXPECT_EQ(canvas->MouseSen(), c.mouseSen) << c.in;
        EXPECT_EQ(canvas->DrawThread().MouseSen, c.mouseSen) << c.in;
        EXPECT_EQ(canvas->AdjustAngle(), c.angle) << c.in;
    }
}

TEST_F(CanvasTest, ZoomStaysBetweenOneAndThreeTimes) {
    canvas->SetParentSize(60, 40);
    canvas->SetZoom(50);
    EXPECT_EQ(canvas->Scale(), 1);
    EXPECT_EQ(canvas->Width(), 60);
    // Zoom is given in percent and stops at 300, so the 60 x 40 canvas becomes 180 x 120, and both
    // of its bitmaps are resized with it.
    canvas->SetZoom(500);
    EXPECT_EQ(canvas->Scale(), 3);
    EXPECT_EQ(canvas->Width(), 180);
    EXPECT_EQ(canvas->DrawBitmap().width(), 180);
    EXPECT_EQ(canvas->BaseBitmap().height(), 120);
    canvas->SetPosition(-30, -20);
    // Emptied so that the count below covers the next call alone: setting the zoom it already has
    // still sends one message.
    msgs.clear();
    canvas->SetZoom(300);   // the current zoom: neither size nor position moves
    EXPECT_EQ(canvas->Width(), 180);
    EXPECT_EQ(canvas->Left(), -30);
    EXPECT_EQ(canvas->Top(), -20);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Data, 300);
}

TEST_F(CanvasTest, ZoomRectangle) {
    canvas->SetParentSize(60, 40);
    // A rectangle without width is refused with -1, and neither the zoom nor the message list is
    // touched.
    EXPECT_EQ(canvas->SetZoomRect({10, 10, 10, 30}), -1);
    EXPECT_EQ(canvas->Scale(), 1);
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(canvas->SetZoomRect({10, 10, 30, 20}), 300);
    EXPECT_EQ(canvas->Width(), 180);
    // The middle of the rectangle, (20,15), is brought to the middle of the parent, (30,20). At
    // three times that gives 30 - 60 = -30 and 20 - 45 = -25.
    EXPECT_EQ(canvas->Left(), 30 - 3 * (10 + 10));
    EXPECT_EQ(canvas->Top(), 20 - 3 * (10 + 5));
    // Two messages in a fixed order: the resulting zoom first, then the rectangle as it was asked
    // for, marked by -1 in Data.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].Data, 300);
    EXPECT_EQ(msgs[1].Data, -1);
    EXPECT_EQ(msgs[1].Rect, (TIntRect{10, 10, 30, 20}));

    // A rectangle dragged up-left centres the same area.
    TDrawCanvas other(60, 40, false);
    EXPECT_EQ(other.SetZoomRect({30, 20, 10, 10}), 300);
    EXPECT_EQ(other.Left(), canvas->Left());
    EXPECT_EQ(other.Top(), canvas->Top());
}

TEST_F(CanvasTest, ZoomedCanvasAlwaysCoversItsParent) {
    canvas->SetParentSize(60, 40);
    // Centring on (54,37) would put the canvas at -132, -91 and bare the parent's right and bottom
    // edges, so the position is held at -120, -80.
    EXPECT_EQ(canvas->SetZoomRect({50, 35, 58, 39}), 300);   // near the bottom-right corner
    EXPECT_EQ(canvas->Left(), 60 - 180);
    EXPECT_EQ(canvas->Top(), 40 - 120);
    canvas->SetZoom(100);
    EXPECT_EQ(canvas->Left(), 0);
    EXPECT_EQ(canvas->Top(), 0);
    canvas->SetParentSize(100, 40);   // narrower than the parent: centred
    // The canvas is 60 wide in a parent of 100, so the requested -7 is ignored and left becomes
    // (100 - 60) / 2 = 20.
    canvas->SetPosition(-7, 0);
    EXPECT_EQ(canvas->Left(), 20);
}

TEST_F(CanvasTest, MessagesApplyToTheCanvas) {
    canvas->SetDrawMsg(dmPenColor, 0x00123456, {}, {});
    EXPECT_EQ(canvas->PenColor(), 0x00123456);
    // The width travels as the third value of the point, not in Data, and has to reach the stroke
    // thread as well as the canvas.
    canvas->SetDrawMsg(dmPenThickness, -1, {}, {0, 0, 7.5f});
    EXPECT_EQ(canvas->PenWidth(), 7.5f);
    EXPECT_EQ(canvas->DrawThread().PenWidth, 7.5f);
    canvas->SetDrawMsg(dmZoom, 200, {}, {});
    EXPECT_EQ(canvas->Scale(), 2);
    // A board colour also drops the zoom from 2 back to 1, and fills the background and the
    // drawing alike.
    canvas->SetDrawMsg(dmColorBoard, 0x0000FF, {}, {});
    EXPECT_EQ(canvas->Scale(), 1);
    EXPECT_EQ(canvas->DrawBitmap().pixel(30, 20), 0xFFFF0000u);   // red
    EXPECT_EQ(canvas->BaseBitmap().pixel(30, 20), 0xFFFF0000u);
    canvas->SetDrawMsg(dmPenPosition, -1, {}, {12, 13, 100});
    EXPECT_EQ(canvas->DrawThread().PreviousPoint(), (TRealPoint{12, 13, 100}));
}

TEST_F(CanvasTest, EraserAllRestoresTheBackgroundAndForgetsTheStrokes) {
    canvas->SetPenColor(kRedValue);
    stroke(*canvas, {{10, 20}, {30, 20}, {40, 20}});
    // A second stroke still queued when everything is erased does not come back afterwards.
    canvas->FOnMouseDown(TMouseButton::mbLeft, ssLeft, 10, 30);
    canvas->FOnMouseMove(ssLeft, 30, 30);
    canvas->FOnMouseUp(TMouseButton::mbLeft, 0, 40, 30);
    canvas->EraserAll();
    // Settling after the erase gives any leftover record its chance to be drawn; comparing sooner
    // could miss a stroke that comes back late.
    settle(*canvas);
    EXPECT_TRUE(samePixels(canvas->DrawBitmap(), canvas->BaseBitmap()));
    EXPECT_TRUE(canvas->DrawEvents().empty());
    EXPECT_EQ(canvas->UndoCount(), 0u);
    EXPECT_EQ(msgs.back().Msg, dmEraserAll);
}

TEST_F(CanvasTest, PictureBackgroundIsCentredAndGrowsTheCanvas) {
    Bitmap picture(5, 4, 0xFF00FF00u);
    canvas->SetBackGround(picture);
    // left = 30 - round(2.6) = 27, top = 20 - round(2.1) = 18
    EXPECT_EQ(canvas->DrawBitmap().pixel(27, 18), 0xFF00FF00u);
    // The picture's last pixel: 27 + 5 - 1 = 31 across and 18 + 4 - 1 = 21 down. The two checks
    // after this lie just outside it.
    EXPECT_EQ(canvas->DrawBitmap().pixel(31, 21), 0xFF00FF00u);
    EXPECT_EQ(canvas->DrawBitmap().pixel(26, 18), 0xFFFFFFFFu);
    EXPECT_EQ(canvas->DrawBitmap().pixel(32, 21), 0xFFFFFFFFu);
    canvas->SetBackGround(Bitmap(100, 30, 0xFF0000FFu));
    // Each side grows on its own: the picture's 100 widens the canvas, while its 30 is less than
    // 40 and leaves the height alone.
    EXPECT_EQ(canvas->DrawBitmap().width(), 100);
    EXPECT_EQ(canvas->DrawBitmap().height(), 40);
    canvas->SetBackGround(TColor(0xFFFFFF));   // a colour goes back to the creation size
    EXPECT_EQ(canvas->DrawBitmap().width(), 60);
}

TEST_F(CanvasTest, PictureBackgroundSetWhileZoomedFollowsTheZoom) {
    Bitmap picture(16, 10, 0xFF00FF00u);
    // A single odd pixel off the middle, so that a shifted or wrongly scaled picture cannot pass
    // for the right one.
    picture.setPixel(3, 4, 0xFFFF0000u);
    TDrawCanvas zoomedFirst(60, 40, false), pictureFirst(60, 40, false);
    zoomedFirst.SetZoom(200);
    zoomedFirst.SetBackGround(picture);
    pictureFirst.SetBackGround(picture);
    pictureFirst.SetZoom(200);
    EXPECT_EQ(zoomedFirst.Scale(), 2);
    EXPECT_EQ(zoomedFirst.Width(), 120);
    EXPECT_TRUE(samePixels(zoomedFirst.BaseBitmap(), pictureFirst.BaseBitmap()));
    EXPECT_TRUE(samePixels(zoomedFirst.DrawBitmap(), pictureFirst.DrawBitmap()));
    // Unzoomed, the 16 x 10 picture starts at 30 - 8 = 22 and 20 - 5 = 15. The red pixel is thus
    // at (25,19), and at twice the size at (50,38).
    EXPECT_EQ(zoomedFirst.DrawBitmap().pixel(2 * (22 + 3), 2 * (15 + 4)), 0xFFFF0000u);
}

TEST_F(CanvasTest, OutputFiles) {
    plat::core::TempDir dir;
    canvas->SetPenColor(kRedValue);
    canvas->SetDrawEvent(ptLine, kRedValue, 2, {5, 5, 2}, {50, 5, 2});
    settle(*canvas);
    // An unsupported extension is refused before a file is created, and a missing folder makes
    // saving fail too. The extension's case does not matter, as the .BMP below shows.
    EXPECT_FALSE(canvas->SendToFile(dir.file("out.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
    EXPECT_FALSE(canvas->SendToFile(dir.file("missing/out.bmp")));
    ASSERT_TRUE(canvas->SendToFile(dir.file("out.BMP")));
    Bitmap back;
    ASSERT_TRUE(back.loadFromFile(dir.file("out.BMP")));
    EXPECT_EQ(back.width(), 60);
    // Only the colour is compared; the mask leaves alpha out.
    EXPECT_EQ(back.pixel(20, 5) & 0xFFFFFFu, canvas->DrawBitmap().pixel(20, 5) & 0xFFFFFFu);
    EXPECT_EQ(back.pixel(20, 30) & 0xFFFFFFu, 0xFFFFFFu);
}

// A tablet module whose packets stand in for the mouse position.
struct TabletPackets {
    // Static, because the module's functions are plain pointers with no object to carry the
    // packets.
    static inline std::vector<TPenPacket> next;
    static int32_t start(uintptr_t) { return 1; }
    static int32_t maxPressure() { return 1000; }
    // Hands over the waiting packets and empties the list, so each is delivered once. The call
    // carries no buffer size, so a test should queue only a few at a time.
    static int32_t get(TPenPacket* p) {
        const int32_t n = int32_t(next.size());
        for (int32_t i = 0; i < n; ++i) p[i] = next[size_t(i)];
        next.clear();
        return n;
    }
};

TEST_F(CanvasTest, TabletPacketsGivePositionAndPressure) {
    plat::input::FakeTabletSystem sys;
    plat::input::ScopedTabletSystem scopedTablet(sys);
    sys.deviceList = "N: Name=\"Pen\"\nB: KEY=1c03 0 0 0 0 0\nB: ABS=1000d000003\n";
    sys.modules[PenTabletModuleName] = {
        {"penmouse_start", reinterpret_cast<void*>(&TabletPackets::start)},
        {"penmouse_maxpressure", reinterpret_cast<void*>(&TabletPackets::maxPressure)},
        {"penmouse_getpackets", reinterpret_cast<void*>(&TabletPackets::get)}};
    ECanvasDefineStart();
    canvas->SetParentSize(200, 200);
    canvas->SetPosition(70, 80);   // centred: left 70, top 80
    ASSERT_EQ(canvas->Left(), 70);
    TabletPackets::next = {{100, 100, 200}, {110, 100, 500}};
    canvas->FOnMouseDown(TMouseButton::mbLeft, ssLeft, 1, 1);
    TabletPackets::next = {{120, 101, 600}, {130, 102, 700}};
    canvas->FOnMouseMove(ssLeft, 2, 2);
    TabletPackets::next = {{140, 103, 800}};
    canvas->FOnMouseUp(TMouseButton::mbLeft, 0, 3, 3);
    ECanvasDefineEnd();
    auto recs = records(*canvas);
    // The press's two packets make one record, the move's two make one each, and the release makes
    // one.
    ASSERT_EQ(recs.size(), 4u);
    // Press and release lie where the pointer is; the packets give their pressure.
    EXPECT_EQ(recs[0].SP, (TRealPoint{1, 1, 45}));        // the last packet's, 90 * 500 / 1000
    EXPECT_EQ(recs[1].EP, (TRealPoint{50, 21, 54}));      // every packet of a move, in order
    // Packets come in screen positions, so the canvas's offset is taken off: 130 - 70 = 60 and 102
    // - 80 = 22. The pressure is scaled to 90 * 700 / 1000 = 63.
    EXPECT_EQ(recs[2].EP, (TRealPoint{60, 22, 63}));
    EXPECT_EQ(recs[3].EP.x, 3);
    EXPECT_EQ(recs[3].EP.y, 3);
}

TEST(UndoStack, KeepsTheNewestThirty) {
    TUndoClass u;
    // One push more than the stack holds, so the oldest entry, with scale 1, is dropped without an
    // error.
    for (int i = 1; i <= 31; ++i) {
        auto d = std::make_unique<TUndoData>();
        d->Scale = float(i);
        u.Push(std::move(d));
    }
    EXPECT_EQ(u.Count(), 30u);
    EXPECT_EQ(u.Pop()->Scale, 31);
    // Keeps the last entry that was not null. Entries come out newest first, so this ends as the
    // oldest survivor, with scale 2.
    std::unique_ptr<TUndoData> last;
    while (auto d = u.Pop()) last = std::move(d);
    EXPECT_EQ(last->Scale, 2);
    EXPECT_EQ(u.Pop(), nullptr);
}

TEST_F(CanvasTest, DestroyedWhileStrokesAreQueued) {
    for (int i = 0; i < 20; ++i) canvas->SetDrawEvent(ptLine, kRedValue, 2, {5, 5, 2}, {50, float(i), 2});
    // Destroys the canvas without settling, while strokes may still be waiting. There is no
    // picture to check: the test passes if the destructor returns without a crash or a hang.
    canvas.reset();
    SUCCEED();
}

} // namespace
