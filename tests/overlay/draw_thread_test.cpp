// The stroke thread: its renderers pixel by pixel on small bitmaps, the point r rules, and its
// pacing and teardown against the main-thread dispatcher.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "overlay/u_EDrawThread.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/gfx/recording_canvas.h"

using namespace lumi::overlay;
using plat::gfx::Bitmap;
using plat::gfx::Color32;
using plat::gfx::IntRect;

namespace {

// The test's own thread is the main thread, before any stroke thread asks the dispatcher.
const bool kBoundToMain = (plat::core::Dispatcher::main().bindToCurrentThread(), true);

constexpr TColor kRedValue = 0x0000FF;   // colour value: red in the low byte
constexpr Color32 kWhite = 0xFFFFFFFFu;
constexpr Color32 kBlack = 0xFF000000u;

RDrawData record(TPenTool tool, TRealPoint sp, TRealPoint ep, float thickness = 1, TColor color = kRedValue) {
    RDrawData d;
    d.Tool = tool;
    d.Color = color;
    d.Thickness = thickness;
    d.SP = sp;
    d.EP = ep;
    return d;
}

struct Renderer : ::testing::Test {
    Bitmap draw{40, 40, kWhite};
    Bitmap base{40, 40, kBlack};
    std::vector<IntRect> reports;
    std::unique_ptr<TDrawThread> t;

    void make(bool transparent, plat::gfx::Canvas* canvas = nullptr, int w = 40, int h = 40) {
        draw = Bitmap(w, h, transparent ? plat::gfx::kTransparent : kWhite);
        base = Bitmap(w, h, kBlack);
        reports.clear();
        t = std::make_unique<TDrawThread>(canvas, false, transparent);
        t->SetDrawBitmap(&draw);
        t->SetBaseBitmap(&base);
        t->Callback_Drawing = [this](const IntRect& r) { reports.push_back(r); };
    }
    void SetUp() override { make(false); }
    int changedPixels(Color32 background = kWhite) const {
        int n = 0;
        for (int y = 0; y < draw.height(); ++y)
            for (int x = 0; x < draw.width(); ++x) n += draw.pixel(x, y) != background;
        return n;
    }
    bool painted(int x, int y) const { return draw.pixel(x, y) != kWhite; }
};

TEST_F(Renderer, PenDabConeFollowsTheOpacityCap) {
    struct Case {
        float r;
        Color32 centre, next, diagonal2;   // at (10,10), (11,10), (12,12)
    };
    // Red over white: green and blue fall to 255 * (100 - o) / 100.
    const Case cases[] = {
        {0, kWhite, kWhite, kWhite},                       // cap 0 draws nothing
        {50, 0xFFFF7F7Fu, 0xFFFF7F7Fu, 0xFFFFEFEFu},       // cone cut at 50 %
        {200, 0xFFFF0000u, 0xFFFF5454u, 0xFFFFEFEFu},      // full cone: 100, 67, 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        make(false);
        reports.clear();
        t->Draw_Move({10, 10, 0});
        t->PenDab(kRedValue, 3, 10, 10, c.r);
        EXPECT_EQ(draw.pixel(10, 10), c.centre);
        EXPECT_EQ(draw.pixel(11, 10), c.next);
        EXPECT_EQ(draw.pixel(12, 12), c.diagonal2);
        EXPECT_EQ(draw.pixel(13, 10), kWhite);   // distance 3 = the width: outside the cone
        EXPECT_EQ(reports.size(), c.r > 0 ? 1u : 0u);
        if (c.r > 0) {
            EXPECT_EQ(reports[0], (IntRect{7, 7, 13, 13}));
        }
        EXPECT_EQ(t->LastDab(), (TRealPoint{10, 10, c.r}));
    }
}

TEST_F(Renderer, DabCentreIsSmoothedTowardTheLastDab) {
    t->Draw_Move({10, 10, 0});
    t->PenDab(kRedValue, 1, 14, 10, 100);   // centre halfway: (12, 10)
    EXPECT_EQ(draw.pixel(12, 10), 0xFFFF0000u);
    EXPECT_EQ(changedPixels(), 1);
    EXPECT_EQ(t->LastDab(), (TRealPoint{12, 10, 100}));
}

TEST_F(Renderer, BrushRadiusAndStrengthFromR) {
    t->Draw_Move({10, 10, 0});
    t->BrushDab(kRedValue, 3, 10, 10, 0.5f);   // radius 1 at half strength: only the centre
    EXPECT_EQ(draw.pixel(10, 10), 0xFFFF7F7Fu);
    EXPECT_EQ(changedPixels(), 1);

    make(false);
    t->Draw_Move({10, 10, 0});
    t->BrushDab(kRedValue, 1, 10, 10, 3);      // radius 3, the width argument unused
    EXPECT_EQ(draw.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(draw.pixel(11, 10), 0xFFFF5454u);
    EXPECT_EQ(draw.pixel(13, 10), kWhite);     // at the radius: opacity 0
    EXPECT_EQ(reports.back(), (IntRect{7, 7, 13, 13}));
}

TEST_F(Renderer, TransparentDrawingAccumulatesAlphaAndKeepsTheColour) {
    make(true);
    const uint8_t expected[] = {127, 254, 255};
    for (uint8_t alpha : expected) {
        t->Draw_Move({10, 10, 0});
        t->PenDab(0x00302010, 3, 10, 10, 50);
        EXPECT_EQ(draw.pixel(10, 10), 0x00102030u | (Color32(alpha) << 24));
    }
}

TEST_F(Renderer, EraserRestoresTheBackgroundOrClearsTransparentPixels) {
    t->EraserDab(3, 10, 10, 100);
    EXPECT_EQ(draw.pixel(10, 10), kBlack);          // o 100: the background itself
    EXPECT_EQ(draw.pixel(11, 10), 0xFF545454u);     // o 67 toward black
    EXPECT_EQ(draw.pixel(13, 10), kWhite);

    make(true);
    draw.clear(0xFFFF0000u);
    t->EraserDab(3, 10, 10, 100);
    EXPECT_EQ(draw.pixel(10, 10), 0u);
    EXPECT_EQ(draw.pixel(12, 12), 0u);               // o only 6, still cleared completely
    EXPECT_EQ(draw.pixel(13, 10), 0xFFFF0000u);
}

TEST_F(Renderer, FirstRowAndColumnNeverChangeButTheLastDo) {
    t->Draw_Move({0, 0, 0});
    t->PenDab(kRedValue, 3, 0, 0, 100);
    t->EraserDab(3, 0, 0, 100);
    t->Draw_Move({39, 39, 0});
    t->PenDab(kRedValue, 3, 39, 39, 100);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(draw.pixel(i, 0), kWhite) << i;
        EXPECT_EQ(draw.pixel(0, i), kWhite) << i;
    }
    EXPECT_NE(draw.pixel(1, 1), kWhite);
    EXPECT_EQ(draw.pixel(39, 39), 0xFFFF0000u);
}

TEST_F(Renderer, SegmentDabsEveryStepButLeavesItsEndPoint) {
    t->Draw_Move({5, 5, 0});
    t->DrawSegment(dtPen, kRedValue, 1, 5, 5, 100, 5, 5, 100);
    EXPECT_EQ(changedPixels(), 1);               // coincident ends: one dab
    EXPECT_EQ(reports.size(), 1u);

    make(false);
    t->Draw_Move({2, 20, 0});
    t->DrawSegment(dtPen, kRedValue, 1, 2, 20, 100, 20, 20, 100);
    for (int x = 2; x <= 17; ++x) EXPECT_TRUE(painted(x, 20)) << x;
    EXPECT_FALSE(painted(20, 20));               // left to the next segment
    EXPECT_EQ(reports.size(), 18u);              // dabs at x = 2 .. 19

    // The opacity steps from R1 to R2: the far end of a 0 -> 100 ramp is darker.
    make(false);
    t->Draw_Move({2, 10, 0});
    t->DrawSegment(dtPen, kRedValue, 2, 2, 10, 0, 32, 10, 100);
    EXPECT_LT(plat::gfx::greenOf(draw.pixel(28, 10)), plat::gfx::greenOf(draw.pixel(10, 10)));
}

TEST_F(Renderer, FinishedSegmentsAreCopiedToTheDisplay) {
    plat::gfx::RecordingCanvas display(40, 40);
    make(false, &display);
    t->Draw_Move({5, 5, 0});
    t->DrawSegment(dtPen, kRedValue, 1, 5, 5, 100, 20, 8, 100);
    ASSERT_EQ(display.lines().size(), 1u);
    EXPECT_EQ(display.lines()[0], "drawBitmap 40x40 src=0,0,30,18 dst=0,0,30,18 o=1 fast");
}

TEST_F(Renderer, FreehandBridgesJumpsOverFiftyPixelsWithACurve) {
    struct Case {
        float to;
        float previousX;   // the stroke's new previous point
    };
    // 50 px: straight to the midpoint. 51 px: ten curve steps ending at t = 0.9 of the curve
    // from (10,10) to the midpoint 35.5 (10 + 0.9^3 * 25.5).
    const Case cases[] = {{60, 35}, {61, 28.5895f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        make(false, nullptr, 80, 20);
        t->Draw_Move({10, 10, 100});
        t->Render(record(ptPen, {}, {c.to, 10, 100}));
        EXPECT_NEAR(t->PreviousPoint().x, c.previousX, 0.001);
        EXPECT_EQ(t->PreviousPoint().y, 10);
        EXPECT_EQ(t->PreviousPoint().r, 100);
        for (int x = 10; x < int(c.previousX) - 1; ++x) EXPECT_TRUE(painted(x, 10)) << x;
        EXPECT_FALSE(painted(int(c.previousX) + 2, 10));
    }
}

TEST_F(Renderer, FreehandStrokeHasNoGapsAndToolsPickTheirDab) {
    struct Case {
        TPenTool tool;
        float r;
    };
    const Case cases[] = {{ptPen, 100}, {ptBrush, 2}, {ptMarker, 100}, {ptAdjustFigure, 100}, {ptAccent, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        make(false);
        t->Draw_Move({4, 20, c.r});
        for (float x = 8; x <= 36; x += 4) t->Render(record(c.tool, {}, {x, 20, c.r}, 2));
        for (int x = 5; x <= 30; ++x) EXPECT_TRUE(painted(x, 20)) << x;
        EXPECT_FALSE(painted(20, 26));
    }
    // The eraser tool restores the background along the same path.
    make(false);
    t->Draw_Move({4, 20, 100});
    for (float x = 8; x <= 36; x += 4) t->Render(record(ptEraser, {}, {x, 20, 100}, 2));
    for (int x = 5; x <= 30; ++x) EXPECT_LT(plat::gfx::redOf(draw.pixel(x, 20)), 16) << x;
    EXPECT_EQ(draw.pixel(20, 23), kWhite);
}

TEST_F(Renderer, ShapesDrawTheirOutlineOnly) {
    t->Render(record(ptLine, {5, 20, 1}, {35, 20, 1}));
    for (int x = 5; x <= 33; ++x) EXPECT_TRUE(painted(x, 20)) << x;
    EXPECT_EQ(changedPixels(), 29);

    make(false);
    t->Render(record(ptRectangle, {5, 5, 1}, {30, 25, 1}));
    for (auto [x, y] : std::vector<std::pair<int, int>>{{18, 5}, {30, 15}, {18, 25}, {5, 15}, {5, 5}, {30, 25}})
        EXPECT_TRUE(painted(x, y)) << x << "," << y;
    EXPECT_FALSE(painted(18, 15));
    EXPECT_FALSE(painted(18, 7));

    make(false);
    t->Render(record(ptCircle, {5, 5, 1}, {35, 25, 1}));   // centre (20,15), semi-axes 15 and 10
    for (auto [x, y] : std::vector<std::pair<int, int>>{{35, 15}, {20, 5}, {5, 15}, {20, 25}, {31, 22}})
        EXPECT_TRUE(painted(x, y)) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{20, 15}, {34, 6}, {6, 24}, {20, 8}})
        EXPECT_FALSE(painted(x, y)) << x << "," << y;
}

TEST_F(Renderer, UnderlineWavesWithPeriodTwentyAndIsCutAtItsBuffer) {
    make(false, nullptr, 60, 40);
    t->Render(record(ptUnderline, {45, 20, 1}, {5, 20, 1}));   // starts at the left end
    auto rows = [&](int x) {
        std::set<int> ys;
        for (int y = 0; y < draw.height(); ++y)
            if (painted(x, y)) ys.insert(y);
        return ys;
    };
    // Crests near x = 10 and 30 (below the line), troughs near x = 20 and 40 (above it).
    for (int x : {10, 30}) EXPECT_EQ(*rows(x).rbegin(), 22) << x;
    for (int x : {20, 40}) EXPECT_EQ(*rows(x).begin(), 18) << x;
    EXPECT_TRUE(rows(50).empty());

    make(false, nullptr, 1100, 30);
    t->Render(record(ptUnderline, {0, 15, 1}, {1100, 15, 1}));
    EXPECT_FALSE(rows(1000).empty());
    EXPECT_TRUE(rows(1030).empty());   // 512 wave points reach x = 1022
}

TEST_F(Renderer, EraseRectangle) {
    plat::gfx::RecordingCanvas display(40, 40);
    make(false, &display);
    t->Render(record(ptEraserRect, {2, 3, 1}, {6.4f, 5.5f, 1}));   // (2,3) .. (6,6)
    EXPECT_EQ(draw.pixel(2, 3), kBlack);
    EXPECT_EQ(draw.pixel(5, 5), kBlack);
    EXPECT_EQ(draw.pixel(6, 5), kWhite);
    EXPECT_EQ(draw.pixel(5, 6), kWhite);
    EXPECT_EQ(changedPixels(), 12);
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(display.lines().size(), 1u);
    EXPECT_EQ(display.lines()[0], "drawBitmap 40x40 src=0,0,16,16 dst=0,0,16,16 o=1 fast");

    make(true);
    draw.clear(0xFF00FF00u);
    t->Render(record(ptEraserRect, {6, 6, 1}, {2, 3, 1}));   // dragged up and left
    EXPECT_EQ(draw.pixel(2, 3), 0u);
    EXPECT_EQ(draw.pixel(6, 5), 0xFF00FF00u);
    EXPECT_EQ(changedPixels(0xFF00FF00u), 12);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (IntRect{2, 3, 6, 6}));
}

TEST_F(Renderer, DamagedRecordsDrawNothingAndDoNotHang) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    RDrawData unknownTool = record(ptLine, {5, 5, 1}, {20, 20, 1});
    unknownTool.Tool = TPenTool(kPenToolCount);
    const RDrawData damaged[] = {
        record(ptLine, {1, 1, 1}, {3e9f, 5, 1}),
        record(ptLine, {nan, 1, 1}, {5, 5, 1}),
        record(ptRectangle, {1, 1, 1}, {inf, 5, 1}),
        record(ptPen, {}, {1e30f, 1e30f, 100}, 1e30f),
        record(ptUnderline, {-inf, 5, 1}, {inf, 5, 1}),
        record(ptEraserRect, {nan, nan, 1}, {inf, -inf, 1}),
        record(ptPen, {}, {20, 20, 100}, 5000),             // huge width on the canvas
        record(ptCircle, {5, 5, 1}, {30, 30, 1}, 250),
        record(ptPen, {}, {20, 20, nan}),
        record(ptBrush, {}, {20, 20, 4000}, 3),              // huge brush radius
        record(ptPen, {}, {20, 200, 100}),                   // far outside the 40 x 40 drawing
        record(ptPosition, {nan, 3, 1}, {}),
        unknownTool,
    };
    for (const RDrawData& d : damaged) {
        SCOPED_TRACE(testing::PrintToString(int(d.Tool)) + " " + testing::PrintToString(d.Thickness));
        EXPECT_FALSE(t->Accepts(d));
        t->Draw_Move({20, 20, 100});
        EXPECT_FALSE(t->Render(d));
        EXPECT_EQ(changedPixels(), 0);
        EXPECT_TRUE(reports.empty());
    }
    // The widest pen that is not damaged still draws, and a point just off the drawing is kept.
    EXPECT_TRUE(t->Render(record(ptPen, {}, {20, 20, 100}, TDrawThread::kMaxThickness)));
    EXPECT_GT(changedPixels(), 0);
    EXPECT_TRUE(t->Accepts(record(ptLine, {-30, 5, 1}, {70, 60, 1})));
}

// Every renderer's output on fixed paths, pinned by checksums of the pixels: a faster renderer
// must draw exactly the same pixels (integer blend, dab spacing, curves, shapes; a stroke ended by
// the next one's start reaches its last point).
TEST_F(Renderer, OutputOnFixedPathsIsPinned) {
    auto checksum = [&] {
        uint64_t h = 1469598103934665603ull;   // FNV-1a over the pixels
        for (int y = 0; y < draw.height(); ++y)
            for (int x = 0; x < draw.width(); ++x) {
                h ^= draw.pixel(x, y);
                h *= 1099511628211ull;
            }
        return h;
    };
    auto freehand = [&](TPenTool tool, float width) {
        t->Draw_Move({12, 15, 40});
        // Short moves, a long jump bridged by a curve, rising and falling r, fractional points.
        const TRealPoint path[] = {{20.5f, 18, 60}, {31, 24.25f, 90}, {44, 33, 100}, {120, 70, 100},
                                   {126.75f, 81, 70}, {118, 96.5f, 35}, {60, 110, 80}, {52, 112, 100}};
        for (const TRealPoint& p : path) t->Render(record(tool, {}, p, width, 0x3060C0));
    };
    struct Case {
        const char* name;
        bool transparent;
        std::function<void()> draw;
        uint64_t expected;
    };
    const Case cases[] = {
        {"pen", false, [&] { freehand(ptPen, 6); }, 5238174112393381328ull},
        {"pen transparent", true, [&] { freehand(ptPen, 6); }, 10258782212204191891ull},
        {"brush", false, [&] { freehand(ptBrush, 6); }, 4142406779679301888ull},
        {"brush transparent", true, [&] { freehand(ptBrush, 6); }, 13637766087289320259ull},
        {"marker", false, [&] { freehand(ptMarker, 5); }, 7911271662842775176ull},
        {"marker transparent", true, [&] { freehand(ptMarker, 5); }, 8186883607628920195ull},
        {"eraser", false, [&] { freehand(ptPen, 9); freehand(ptEraser, 4); }, 7422569208654370470ull},
        {"eraser transparent", true, [&] { freehand(ptPen, 9); freehand(ptEraser, 4); }, 8620430084489457907ull},
        {"shapes", false, [&] {
             t->Render(record(ptLine, {10, 140, 3}, {150, 120.5f, 3}, 3, 0x00FF00));
             t->Render(record(ptRectangle, {20, 20, 4}, {90, 70, 4}, 4, 0xFF0000));
             t->Render(record(ptCircle, {60, 40, 2}, {150, 130, 2}, 2.5f, 0x0000FF));
             t->Render(record(ptUnderline, {15, 100, 2}, {140, 100, 2}, 2, 0x808080));
         }, 518530882649724857ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.transparent, nullptr, 160, 150);
        c.draw();
        EXPECT_EQ(checksum(), c.expected) << std::hex << checksum();
    }
}

TEST_F(Renderer, PositionRecordKeepsStrokesApart) {
    for (bool position : {false, true}) {
        SCOPED_TRACE(position);
        make(false);
        t->Draw_Move({5, 5, 100});
        t->Render(record(ptPen, {}, {10, 10, 100}));
        t->Render(record(ptPen, {}, {10, 10, 100}));
        if (position) t->Render(record(ptPosition, {30, 30, 100}, {}));
        t->Render(record(ptPen, {}, {30, 30, 100}));
        EXPECT_EQ(painted(18, 18), !position);
    }
}

TEST_F(Renderer, TheInkIsAtTheRestingPointerAndTheStrokeGoesOnAsIfItHadNotRested) {
    auto pen = [&](float x) { return std::make_unique<TDrawData>(record(ptPen, {}, {x, 20, 100}, 3)); };
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        const Color32 blank = transparent ? plat::gfx::kTransparent : kWhite;
        auto inked = [&](int x, int y) { return draw.pixel(x, y) != blank; };
        auto steps = [&] {   // as the worker runs them until nothing is queued
            for (int n = 0; !t->Completed() && n < 100; ++n) t->ProcessStep();
        };
        // The same stroke drawn straight through and ended...
        make(transparent, nullptr, 120, 40);
        t->Draw_Move({10, 20, 100});
        for (int i = 1; i <= 9; ++i) t->Render(record(ptPen, {}, {10.f + 10 * i, 20, 100}, 3));
        t->Flush();
        const Bitmap straight = draw;
        EXPECT_TRUE(inked(100, 20));   // it ends where the pointer was lifted

        // ...and with the pointer resting halfway: a step that leaves nothing queued shows the ink
        // at the pointer; the next records take that back and the stroke goes on as before.
        make(transparent, nullptr, 120, 40);
        t->Draw_Move({10, 20, 100});
        for (int i = 1; i <= 5; ++i) t->Push(pen(10.f + 10 * i));
        steps();
        EXPECT_TRUE(t->ProvisionalShown());
        EXPECT_TRUE(inked(60, 20));
        EXPECT_FALSE(inked(66, 20));
        for (int i = 6; i <= 9; ++i) t->Push(pen(10.f + 10 * i));
        steps();
        EXPECT_TRUE(inked(100, 20));
        t->Draw_Move({10, 35, 100});   // the next stroke begins
        EXPECT_FALSE(t->ProvisionalShown());
        int differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) differing += draw.pixel(x, y) != straight.pixel(x, y);
        EXPECT_EQ(differing, 0);

        // What something else did to the pixels meanwhile (an undo, erasing all) is never undone
        // by taking the provisional way back.
        t->Push(pen(40));
        steps();
        ASSERT_TRUE(t->ProvisionalShown());
        draw.clear(blank);
        t->Push(std::make_unique<TDrawData>(record(ptPen, {}, {40, 36, 100}, 3)));
        steps();
        for (int x = 0; x < 120; ++x) EXPECT_EQ(draw.pixel(x, 20), blank) << x;
    }
}

TEST(PointR, TabletAndMouseRules) {
    const TTabletInfo tablet{"", "", 1000, 0, 0, 15};
    struct Case {
        TPenTool tool;
        TPointKind kind;
        float expected;
    };
    const Case withTablet[] = {
        {ptPen, TPointKind::Move, 45},           // 90 * 500 / 1000
        {ptBrush, TPointKind::Move, 3},          // width 6 * 500 / 1000
        {ptMarker, TPointKind::Press, 60},
        {ptLine, TPointKind::Press, 500},
        {ptEraser, TPointKind::Release, 500},
        {ptEraser, TPointKind::Move, 0},
    };
    for (const Case& c : withTablet)
        EXPECT_FLOAT_EQ(TabletPointR(c.tool, 500, c.kind, 6, tablet), c.expected) << int(c.tool);
    // A tablet without a pressure range gives the mouse's values instead of dividing by zero.
    const TTabletInfo broken{"", "", 0, 0, 0, 15};
    EXPECT_EQ(TabletPointR(ptPen, 500, TPointKind::Move, 6, broken), 100);
    EXPECT_EQ(TabletPointR(ptBrush, 500, TPointKind::Move, 6, broken), 1);

    EXPECT_EQ(MousePointR(ptPen, TPointKind::Move, 4), 100);
    EXPECT_EQ(MousePointR(ptMarker, TPointKind::Move, 4), 100);
    EXPECT_EQ(MousePointR(ptBrush, TPointKind::Move, 4), 4);
    EXPECT_EQ(MousePointR(ptBrush, TPointKind::Press, 4), 1);
    EXPECT_EQ(MousePointR(ptBrush, TPointKind::Release, 4), 1);
}

TEST(PointR, BrushSpeedWidthThinsFastMovesWithAnIntegerAnchor) {
    TSpeedWidth s;
    s.Press(0, 0);
    EXPECT_FLOAT_EQ(s.Move(40, 0, 10, 10), 8);      // midpoint 20 px away: 10 - 20/10
    EXPECT_EQ(s.FOldMoveX, 20);
    EXPECT_FLOAT_EQ(s.Move(20, 0, 10, 10), 10);     // standing still: the full width
    EXPECT_FLOAT_EQ(s.Move(4000, 0, 10, 10), 1);    // never below 1
    EXPECT_FLOAT_EQ(s.Move(4000, 0, 10, 1000), 9.005f);   // higher sensitivity thins less
    // The anchor halves with integer division toward zero.
    s.Press(0, 0);
    s.Move(3, 0, 10, 1);
    EXPECT_EQ(s.FOldMoveX, 1);
    EXPECT_FLOAT_EQ(s.Move(1, 0, 10, 1), 10);
    s.Press(0, 0);
    s.Move(-3, 0, 10, 1);
    EXPECT_EQ(s.FOldMoveX, -1);
}

// The thread against the main-thread dispatcher, on a manual clock.
struct StrokeThread : ::testing::Test {
    plat::core::ManualClock clock;
    plat::core::ScopedClock scoped{clock};
    Bitmap draw{40, 40, kWhite};
    Bitmap base{40, 40, kBlack};
    std::vector<uint64_t> renderTicks;   // the tick of each change report

    std::unique_ptr<TDrawThread> make(bool loop) {
        auto t = std::make_unique<TDrawThread>(nullptr, loop, false);
        t->SetDrawBitmap(&draw);
        t->SetBaseBitmap(&base);
        t->Callback_Drawing = [this](const IntRect&) {
            EXPECT_TRUE(plat::core::Dispatcher::main().isMainThread());
            if (renderTicks.empty() || renderTicks.back() != plat::core::tickMs())
                renderTicks.push_back(plat::core::tickMs());
        };
        return t;
    }
    static TDrawDataPtr line(float y) { return std::make_unique<TDrawData>(record(ptLine, {5, y, 1}, {30, y, 1})); }
};

TEST_F(StrokeThread, AStepRendersEverythingQueuedOnTheMainThread) {
    clock.setTick(1000);
    auto t = make(false);
    for (float y : {5.f, 10.f, 15.f}) t->Push(line(y));
    t->Start();
    plat::core::Dispatcher::main().pumpWhile([&] { return !t->Completed(); });
    EXPECT_EQ(renderTicks, (std::vector<uint64_t>{1000}));   // no pause between records
    EXPECT_EQ(t->Steps(), 1u);
    t.reset();
    for (int y : {5, 10, 15}) EXPECT_NE(draw.pixel(10, y), kWhite) << y;
}

TEST_F(StrokeThread, AStepEndsWhenItsTimeIsSpentAndTheNextTakesTheRest) {
    // Each record costs 1 ms of the step's time: a step takes what its budget allows.
    auto t = make(false);
    std::vector<size_t> perStep;
    size_t rendered = 0;
    t->Callback_Drawing = [&](const IntRect&) {
        ++rendered;
        clock.advance(1);
    };
    int idle = 0;
    t->SetOnIdle([&] {
        ++idle;
        EXPECT_TRUE(t->Completed());
    });
    constexpr int kRecords = 20;
    for (int i = 0; i < kRecords; ++i)
        t->Push(std::make_unique<TDrawData>(record(ptLine, {float(2 + i), 5, 1}, {float(2 + i), 5, 1})));
    t->Start();
    plat::core::Dispatcher::main().pumpWhile([&] { return !t->Completed(); });
    EXPECT_EQ(rendered, size_t(kRecords));
    const uint64_t budget = plat::core::PacedWorker::kStepBudgetMs;
    EXPECT_EQ(t->Steps(), (kRecords + budget - 1) / budget);
    EXPECT_EQ(idle, 1);   // only the step that drew the last record
}

TEST_F(StrokeThread, AnIdleWorkerSleepsUntilARecordIsQueued) {
    auto t = make(false);
    int idle = 0;
    t->SetOnIdle([&] {
        EXPECT_TRUE(plat::core::Dispatcher::main().isMainThread());
        ++idle;
    });
    t->Push(line(5));
    t->Push(line(10));
    t->Start();
    plat::core::Dispatcher::main().pumpWhile([&] { return idle < 1; });
    // Nothing queued: no step and no idle call, however long the main thread waits.
    const uint64_t steps = t->Steps();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    plat::core::Dispatcher::main().pumpWhile([&] { return std::chrono::steady_clock::now() < until; });
    EXPECT_EQ(t->Steps(), steps);
    EXPECT_EQ(idle, 1);
    // A record wakes it at once; a removed idle callback is not called.
    t->Push(line(15));
    plat::core::Dispatcher::main().pumpWhile([&] { return idle < 2; });
    EXPECT_NE(draw.pixel(10, 15), kWhite);
    t->SetOnIdle({});
    t->Push(line(20));
    plat::core::Dispatcher::main().pumpWhile([&] { return !t->Completed(); });
    EXPECT_EQ(idle, 2);
}

TEST_F(StrokeThread, LoopingThreadEndsWhenItsQueueIsEmpty) {
    auto t = make(true);
    t->Push(line(5));
    t->Push(line(10));
    t->Start();
    t->WaitFor();
    EXPECT_TRUE(t->Finished());
    EXPECT_EQ(renderTicks.size(), 1u);
    EXPECT_NE(draw.pixel(10, 10), kWhite);
}

TEST_F(StrokeThread, NewStrokeFinishesQueuedRecordsFirst) {
    auto t = make(false);
    for (float y : {5.f, 10.f, 15.f}) t->Push(line(y));
    EXPECT_FALSE(t->Completed());
    t->Draw_Move({20, 20, 100});
    EXPECT_TRUE(t->Completed());
    for (int y : {5, 10, 15}) EXPECT_NE(draw.pixel(12, y), kWhite) << y;   // nothing dropped
    EXPECT_EQ(t->PreviousPoint(), (TRealPoint{20, 20, 100}));
    EXPECT_EQ(t->LastDab(), (TRealPoint{20, 20, 100}));
}

TEST_F(StrokeThread, DestroyWhileRunningStopsWithoutRenderingFurther) {
    // Destroyed while its worker waits for the main thread (nobody pumped yet), and destroyed
    // after it drew: either way it ends, and nothing renders after it is gone.
    for (bool pumpFirst : {false, true}) {
        SCOPED_TRACE(pumpFirst);
        renderTicks.clear();
        auto t = make(false);
        t->Push(line(5));
        t->Push(line(10));
        t->Start();
        if (pumpFirst) plat::core::Dispatcher::main().pumpWhile([&] { return !t->Completed(); });
        t.reset();
        const size_t rendered = renderTicks.size();
        EXPECT_EQ(rendered, pumpFirst ? 1u : 0u);
        plat::core::Dispatcher::main().processPending();
        EXPECT_EQ(renderTicks.size(), rendered);
    }
}

TEST(StrokeThreadRealClock, DestroyWhileRunning) {
    Bitmap draw{20, 20, kWhite};
    auto t = std::make_unique<TDrawThread>(nullptr, false, true);
    t->SetDrawBitmap(&draw);
    t->Start();
    t->Push(std::make_unique<TDrawData>(record(ptLine, {2, 5, 1}, {15, 5, 1})));
    plat::core::Dispatcher::main().pumpWhile([&] { return !t->Completed(); });
    t->Push(std::make_unique<TDrawData>(record(ptLine, {2, 9, 1}, {15, 9, 1})));
    t.reset();
    SUCCEED();
}

} // namespace
