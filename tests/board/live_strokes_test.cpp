// Live strokes driven event by event, as a draw thread feeds them: the pen's smoothing and
// recording, the brush's width rule, the marker's nib, the shapes' previews, the stamp and the
// rubber band, with their hand-overs and reported rectangles.
#include "board/u_KESTACanvasThreadObject.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/color.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace lumi::board;

namespace {

constexpr TColor kRedColor = 0x000000FF;   // 0x00BBGGRR

// Keeps the core strokes (not the faint halos) with the thickness they were drawn with.
class StrokeLog : public plat::gfx::RecordingCanvas {
public:
    StrokeLog() : RecordingCanvas(400, 400, false) {}
    struct Line { TvgPoint a, b; float width; };
    std::vector<Line> lines;
    std::vector<TvgPolygon> fills;
    std::vector<float> fillOpacities;
    void drawLine(plat::gfx::PointF a, plat::gfx::PointF b, float o) override
    {
        if (o != 0.1f)
            lines.push_back({a, b, thickness()});
        RecordingCanvas::drawLine(a, b, o);
    }
    void fillPolygon(const plat::gfx::Polygon& p, float o) override
    {
        fills.push_back(p);
        fillOpacities.push_back(o);
        RecordingCanvas::fillPolygon(p, o);
    }
};

// A live object on a board-set-up plotter, with its hand-over and reported rectangles caught.
struct Rig {
    explicit Rig(plat::gfx::Canvas& canvas) : plotter(&canvas, canvas.width(), canvas.height())
    {
        BoardSetup(plotter, float(canvas.width()), float(canvas.height()));
    }
    template <class T, class... A>
    T& make(A... args)
    {
        auto o = std::make_unique<T>(args...);
        T& ref = *o;
        live = std::move(o);
        live->OnInvalidRect = [this](const TvgRect& r) { rects.push_back(r); };
        live->OnAddEvent = [this](void* v) {
            ++handOvers;
            if (polygonResult)
                points = *static_cast<TvgPolygon*>(v);
            else
                path = *static_cast<TvgPathData*>(v);
        };
        return ref;
    }
    // Feeds events as a thread does: each event, then one drawing step.
    void feed(TCustomDrawType kind, TvgPoint p)
    {
        live->Event(kind, p);
        live->Drawing();
    }
    void stroke(const TvgPolygon& pts)
    {
        for (size_t i = 0; i < pts.size(); ++i)
            feed(i == 0 ? cdtDown : cdtMove, pts[i]);
        feed(cdtUp, pts.back());
    }
    // Drawing steps until the hand-over; returns how many it took (0: none within the limit).
    int drain(int limit = 1000)
    {
        for (int i = 1; i <= limit; ++i) {
            live->Drawing();
            if (handOvers > 0)
                return i;
        }
        return 0;
    }

    TPantoGraph plotter;
    std::unique_ptr<TCustomThreadObject> live;
    std::vector<TvgRect> rects;
    int handOvers = 0;
    bool polygonResult = true;
    TvgPolygon points;
    TvgPathData path;
};

bool samePoint(TvgPoint a, TvgPoint b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

TEST(LivePen, ATapDrawsFiveZeroLengthSegmentsAndHandsOverThePressPoint)
{
    StrokeLog canvas;
    Rig rig(canvas);
    auto& pen = rig.make<TCustomThreadObject_Pen>(&rig.plotter, kRedColor, 4.f);
    rig.feed(cdtDown, {50, 60});
    rig.feed(cdtUp, {50, 60});   // the release repeats the press: not added
    EXPECT_EQ(pen.Points().size(), 1u);
    EXPECT_EQ(rig.drain(), 4);   // the step after the release was the first of five
    ASSERT_EQ(canvas.lines.size(), 5u);
    for (const auto& l : canvas.lines) {
        EXPECT_TRUE(samePoint(l.a, {50, 60}) && samePoint(l.b, {50, 60}));
        EXPECT_EQ(l.width, 4.f);
    }
    EXPECT_EQ(rig.points, (TvgPolygon{{50, 60}}));
    EXPECT_TRUE(pen.LayerPoints().empty());
    EXPECT_TRUE(pen.EndFlag());
}

TEST(LivePen, AShortStrokeFollowsTheCurveToZeroPointFourThenGoesOnToItsReleasePoint)
{
    StrokeLog canvas;
    Rig rig(canvas);
    rig.make<TCustomThreadObject_Pen>(&rig.plotter, kRedColor, 4.f);
    rig.feed(cdtDown, {0, 0});
    rig.feed(cdtMove, {10, 0});
    rig.feed(cdtUp, {10, 0});
    // Window (0,0)-(10,0) gives 0, 1, 2, 3, 4; the last window is the release point itself, so
    // the line goes on from 4 to 10 and the stroke ends where the pointer was lifted.
    EXPECT_EQ(rig.drain(), 9);
    EXPECT_EQ(rig.points, (TvgPolygon{{0, 0}, {2, 0}, {4, 0}, {10, 0}}));
    ASSERT_EQ(canvas.lines.size(), 10u);
    const std::vector<std::pair<float, float>> segments = {{0, 0}, {0, 1}, {0, 2}, {2, 3}, {2, 4},
                                                           {4, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}};
    for (size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(canvas.lines[i].a.x, segments[i].first, 1e-5);
        EXPECT_NEAR(canvas.lines[i].b.x, segments[i].second, 1e-5);
        EXPECT_EQ(canvas.lines[i].a.y, 0);
    }
    // Each step reports the rectangle from the line's end to the new curve point, widened by half
    // the pen width.
    ASSERT_EQ(rig.rects.size(), 10u);
    EXPECT_EQ(rig.rects[0], (TvgRect{-2, -2, 2, 2}));
    EXPECT_NEAR(rig.rects[3].left, 0, 1e-5);
    EXPECT_NEAR(rig.rects[3].right, 5, 1e-5);
    EXPECT_EQ(rig.rects[3].top, -2);
}

TEST(LivePen, DrawsOnlyWhenMoreThanThreePointsWaitWhileThePointerIsDown)
{
    StrokeLog canvas;
    Rig rig(canvas);
    auto& pen = rig.make<TCustomThreadObject_Pen>(&rig.plotter, kRedColor, 2.f);
    rig.feed(cdtDown, {10, 10});
    rig.feed(cdtMove, {20, 10});
    rig.feed(cdtMove, {30, 10});
    EXPECT_FALSE(pen.NeedDrawing());
    rig.live->Drawing();
    EXPECT_TRUE(canvas.lines.empty());
    EXPECT_TRUE(rig.rects.empty());

    rig.feed(cdtMove, {40, 10});   // four waiting: this step draws, and so does every next one
    EXPECT_EQ(canvas.lines.size(), 1u);
    for (int i = 0; i < 4; ++i)
        rig.live->Drawing();
    EXPECT_EQ(canvas.lines.size(), 5u);
    EXPECT_EQ(pen.Points().size(), 3u);   // the window slid: three wait again
    rig.live->Drawing();
    EXPECT_EQ(canvas.lines.size(), 5u);
    EXPECT_EQ(rig.handOvers, 0);
}

TEST(LivePen, EveryWindowYieldsFivePointsAndTheStrokeIsHandedOverWhenTheInputRunsOut)
{
    StrokeLog canvas;
    Rig rig(canvas);
    TvgPolygon input;
    for (int i = 0; i < 12; ++i)
        input.push_back({float(20 + 15 * i), float(100 + ((i % 3) - 1) * 20)});
    rig.make<TCustomThreadObject_Pen>(&rig.plotter, kRedColor, 3.f);
    rig.stroke(input);
    ASSERT_EQ(rig.handOvers, 0);
    rig.drain();
    EXPECT_EQ(canvas.lines.size(), 5 * input.size());   // one input point slides per five steps
    ASSERT_GE(rig.points.size(), 2u);
    EXPECT_TRUE(samePoint(rig.points.front(), input.front()));
    for (size_t i = 1; i < rig.points.size(); ++i) {   // recorded at least 2 whole pixels apart
        const TvgPoint a = rig.points[i - 1], b = rig.points[i];
        EXPECT_TRUE(std::abs(roundToInt(a.x) - roundToInt(b.x)) >= 2 || std::abs(roundToInt(a.y) - roundToInt(b.y)) >= 2) << i;
    }
    // The smoothed line lags while drawing, and ends at the release point.
    EXPECT_TRUE(samePoint(rig.points.back(), input.back()));
    EXPECT_TRUE(samePoint(canvas.lines.back().b, input.back()));
    // The drawn line is connected: every segment starts at or within a pixel of a recorded point
    // that an earlier segment reached.
    for (size_t i = 1; i < canvas.lines.size(); ++i)
        EXPECT_LT(PointDistance(canvas.lines[i].a, canvas.lines[i - 1].b), 2 * std::sqrt(2.f)) << i;
}

TEST(LivePen, PointsThatDoNotMoveAWholePixelAreNeitherAddedTwiceNorRecorded)
{
    // A pointer that never leaves the press pixel's neighbourhood records only the press.
    StrokeLog canvas;
    Rig rig(canvas);
    auto& pen = rig.make<TCustomThreadObject_Pen>(&rig.plotter, kRedColor, 4.f);
    rig.stroke({{100, 100}, {100.6f, 100.4f}, {100.6f, 100.4f}, {101, 101}, {99.5f, 100}});
    EXPECT_EQ(pen.Points().size(), 4u);   // the exact repeat is dropped
    rig.drain();
    EXPECT_EQ(rig.points, (TvgPolygon{{100, 100}}));
    EXPECT_EQ(canvas.lines.size(), 20u);   // drawn all the same
}

TEST(LiveStrokes, AnExceptionInAStepIsContainedAndTheNextStepTriesAgain)
{
    StrokeLog canvas;
    Rig rig(canvas);
    rig.make<TCustomThreadObject_Pen>(&rig.plotter, kRedColor, 4.f);
    int calls = 0;
    rig.live->OnInvalidRect = [&](const TvgRect&) {
        if (++calls == 1)
            throw std::runtime_error("board busy");
    };
    rig.feed(cdtDown, {5, 5});
    EXPECT_NO_THROW(rig.feed(cdtUp, {5, 5}));
    EXPECT_EQ(rig.drain(), 5);   // the failed step did not advance the curve
    EXPECT_EQ(rig.points, (TvgPolygon{{5, 5}}));
}

TEST(LiveBrush, WidthStaysWithinOneAndThePenWidthLessThreeAndMovesByAtMostPointThree)
{
    struct Case { float width; float limit; float grows; };
    for (Case c : {Case{4, 1, 1}, Case{19, 16, 10}, Case{30, 27, 12}}) {
        SCOPED_TRACE(c.width);
        StrokeLog canvas;
        Rig rig(canvas);
        auto& brush = rig.make<TCustomThreadObject_Brush>(&rig.plotter, kRedColor, c.width, 3.f);
        // Slow (2 px a point), fast (60 px), then slow again.
        TvgPolygon input;
        float x = 10;
        for (int i = 0; i < 120; ++i) {
            input.push_back({x, 200});
            x += (i > 40 && i < 60) ? 60 : 2;
        }
        rig.stroke(input);
        rig.drain(5000);
        ASSERT_EQ(rig.handOvers, 1);
        ASSERT_GT(canvas.lines.size(), 10u);
        float previous = 1, widest = 0;
        size_t widestAt = 0;
        for (size_t i = 0; i < canvas.lines.size(); ++i) {
            const auto& l = canvas.lines[i];
            EXPECT_GE(l.width, 1.f);
            EXPECT_LE(l.width, c.limit + 1e-4f);
            EXPECT_LE(std::fabs(l.width - previous), 0.3f + 1e-4f);
            // only drawn to a point at least 2 whole pixels on, so at least a pixel long
            EXPECT_GE(PointDistance(l.a, l.b), 1.f);
            previous = l.width;
            if (l.width > widest && i < canvas.lines.size() / 2) {
                widest = l.width;
                widestAt = i;
            }
        }
        EXPECT_GE(widest, c.grows);   // slow movement lets it grow
        float thinnest = widest;
        for (size_t i = widestAt; i < canvas.lines.size(); ++i)
            thinnest = std::min(thinnest, canvas.lines[i].width);
        if (c.width > 4)
            EXPECT_EQ(thinnest, 1.f);   // and fast movement thins it down to a pixel
        EXPECT_EQ(brush.LastPressure(), canvas.lines.back().width);
    }
}

TEST(LiveBrush, CurvePointsWithinAPixelOfTheLastAreNotDrawn)
{
    StrokeLog canvas;
    Rig rig(canvas);
    rig.make<TCustomThreadObject_Brush>(&rig.plotter, kRedColor, 10.f, 3.f);
    rig.stroke({{100, 100}, {100.6f, 100.4f}, {101, 101}, {99.5f, 100}});
    rig.drain();
    EXPECT_TRUE(canvas.lines.empty());
    EXPECT_EQ(rig.points, (TvgPolygon{{100, 100}}));
}

namespace {
// How wide the painted band is across the point m, measured along the unit direction n.
int bandWidth(const plat::gfx::Bitmap& bmp, TvgPoint m, TvgPoint n)
{
    int count = 0;
    for (int s = -40; s <= 40; ++s) {
        const int x = int(std::lround(m.x + n.x * s)), y = int(std::lround(m.y + n.y * s));
        if (plat::gfx::alphaOf(bmp.pixel(x, y)) > 0)
            ++count;
    }
    return count;
}
} // namespace

TEST(LiveMarker, TheBandIsAsWideAsTheNibAcrossItsSlantAndAlmostNothingAlongIt)
{
    const float rad = 35 * float(M_PI) / 180;
    const TvgPoint along{-std::sin(rad), std::cos(rad)};   // down and to the left
    const TvgPoint across{std::cos(rad), std::sin(rad)};
    struct Case { TvgPoint dir; int least, most; };
    for (Case c : {Case{along, 0, 2}, Case{across, 19, 23}}) {
        plat::gfx::Bitmap bmp(300, 300);
        plat::gfx::PainterCanvas canvas(bmp);
        Rig rig(canvas);
        rig.make<TCustomThreadObject_Marker>(&rig.plotter, kRedColor, 20.f);
        TvgPolygon input;
        for (int i = 0; i <= 30; ++i)
            input.push_back({150 + c.dir.x * (4 * i - 60), 150 + c.dir.y * (4 * i - 60)});
        rig.stroke(input);
        rig.drain();
        ASSERT_EQ(rig.handOvers, 1);
        const TvgPoint normal = samePoint(c.dir, along) ? across : along;
        const int w = bandWidth(bmp, {150, 150}, normal);
        EXPECT_GE(w, c.least);
        EXPECT_LE(w, c.most);
    }
}

TEST(LiveMarker, FillsTranslucentChiselQuadsAndReportsThemWidened)
{
    StrokeLog canvas;
    Rig rig(canvas);
    rig.make<TCustomThreadObject_Marker>(&rig.plotter, kRedColor, 10.f);
    rig.stroke({{50, 50}, {60, 50}});
    rig.drain();
    // as the stored marker draws: one quad from each recorded point to the next, two fills at 0.1
    // each; a curve point that is not recorded (within a pixel) adds no quad
    ASSERT_GE(rig.points.size(), 3u);
    ASSERT_EQ(canvas.fills.size(), 2 * (rig.points.size() - 1));
    for (float o : canvas.fillOpacities)
        EXPECT_EQ(o, 0.1f);
    for (size_t i = 0; i + 1 < rig.points.size(); ++i) {
        const TvgPolygon& q = canvas.fills[2 * i];
        TvgPolygon expected;
        MarkerQuad(rig.points[i], rig.points[i + 1], 35, 10, expected);
        ASSERT_EQ(q.size(), 5u);
        for (size_t k = 0; k < q.size(); ++k) {
            EXPECT_NEAR(q[k].x, expected[k].x, 0.01);
            EXPECT_NEAR(q[k].y, expected[k].y, 0.01);
            // each corner with half the nib around it lies in a reported rectangle
            const TvgPoint p = q[k];
            EXPECT_TRUE(std::any_of(rig.rects.begin(), rig.rects.end(), [&](const TvgRect& r) {
                return r.left <= p.x - 5 && p.x + 5 <= r.right && r.top <= p.y - 5 && p.y + 5 <= r.bottom;
            }));
        }
    }
}

TEST(LivePen, AStrokeOnABitmapIsContinuousInThePenColour)
{
    plat::gfx::Bitmap bmp(200, 100);
    plat::gfx::PainterCanvas canvas(bmp);
    Rig rig(canvas);
    rig.make<TCustomThreadObject_Pen>(&rig.plotter, kRedColor, 3.f);
    TvgPolygon input;
    for (int x = 20; x <= 180; x += 8)
        input.push_back({float(x), 50});
    rig.stroke(input);
    rig.drain();
    ASSERT_EQ(rig.handOvers, 1);
    const int end = roundToInt(rig.points.back().x);
    EXPECT_GT(plat::gfx::alphaOf(bmp.pixel(end, 50)), 128);
    for (int x = 20; x < end; ++x) {
        const auto c = bmp.pixel(x, 50);
        EXPECT_EQ(plat::gfx::alphaOf(c), 255) << x;
        EXPECT_EQ(plat::gfx::redOf(c), 255) << x;
        EXPECT_EQ(plat::gfx::blueOf(c), 0) << x;
    }
    EXPECT_EQ(bmp.pixel(end + 6, 50), 0u);   // nothing beyond the end of the smoothed line
    EXPECT_EQ(bmp.pixel(100, 56), 0u);       // nor beyond the stroke and its halo
}

TEST(LiveShapes, HandOverTheTwoCornersAndDrawTheShapeOnceAtTheRelease)
{
    struct Case { TCustomPenTool tool; const char* drawCall; };
    for (Case c : {Case{cptLine, "drawPath"}, Case{cptRectangle, "drawRect"}, Case{cptEllipse, "drawEllipse"}}) {
        SCOPED_TRACE(c.drawCall);
        for (bool moved : {false, true}) {
            plat::scene::Layout parent;   // outlives the live object, as the board's paint box does
            plat::gfx::RecordingCanvas canvas(400, 400, false);
            Rig rig(canvas);
            TCustomThreadObject_Shape* shape = nullptr;
            if (c.tool == cptLine)
                shape = &rig.make<TCustomThreadObject_Line>(&parent, &rig.plotter, kRedColor, 4.f);
            else if (c.tool == cptRectangle)
                shape = &rig.make<TCustomThreadObject_Rectangle>(&parent, &rig.plotter, kRedColor, 4.f);
            else
                shape = &rig.make<TCustomThreadObject_Ellipse>(&parent, &rig.plotter, kRedColor, 4.f);
            rig.feed(cdtDown, {100, 80});
            if (moved) {
                rig.feed(cdtMove, {60, 120});
                rig.feed(cdtMove, {40, 150});
                EXPECT_EQ(shape->PaintBox()->position(), (TvgPoint{40, 80}));   // the preview follows
                EXPECT_EQ(shape->PaintBox()->width(), 60);
                EXPECT_EQ(shape->PaintBox()->height(), 70);
            }
            EXPECT_TRUE(canvas.lines().empty());   // nothing in the layer while dragging
            EXPECT_EQ(rig.handOvers, 0);
            rig.feed(cdtUp, moved ? TvgPoint{40, 150} : TvgPoint{100, 80});
            EXPECT_EQ(rig.handOvers, 1);
            const TvgPolygon expected = moved ? TvgPolygon{{100, 80}, {40, 150}} : TvgPolygon{{100, 80}, {100, 80}};
            EXPECT_EQ(rig.points, expected);
            ASSERT_EQ(canvas.lines().size(), 2u);   // halo and core, once
            EXPECT_EQ(canvas.lines()[1].rfind(c.drawCall, 0), 0u) << canvas.lines()[1];
            EXPECT_NE(canvas.lines()[1].find("o=1 stroke=#FFFF0000 w=4"), std::string::npos) << canvas.lines()[1];
            rig.live.reset();
            EXPECT_EQ(parent.childCount(), 0u);   // the preview box leaves with the live object
        }
    }
}

TEST(LiveShapes, ThePreviewIsADashedOutlineTwoPixelsWideInsideTheBox)
{
    plat::scene::Layout parent;
    plat::gfx::RecordingCanvas layer(400, 400, false);
    Rig rig(layer);
    auto& rect = rig.make<TCustomThreadObject_Rectangle>(&parent, &rig.plotter, kRedColor, 8.f);
    rig.feed(cdtDown, {100, 100});
    rig.feed(cdtMove, {150, 130});
    plat::gfx::RecordingCanvas box(50, 30, false);
    rect.PaintBox()->paint(box);
    ASSERT_EQ(box.lines().size(), 2u);
    EXPECT_EQ(box.lines()[1], "drawRect 1,1,49,29 rx=0 ry=0 corners=15 o=1 stroke=#FFFF0000 w=2 cap=round "
                              "join=round dash=dash");
    EXPECT_EQ(box.savedStates(), 0);   // the state is restored: no dash left behind
    EXPECT_EQ(box.state().dash, plat::gfx::DashStyle::Solid);
}

TEST(LiveStamp, IsStretchedOverTheDraggedRectangleAndHandedOverFitted)
{
    struct Case { const char* data; const char* fitted; };
    const Case cases[] = {
        {"M 10,10 L 20,10 L 20,30 Z", "M100,100 L150,100 L150,140 Z"},
        {"M 0,5 L 10,5", "M0,0 L10,0"},   // no height: handed over unfitted (moved to 0,0)
        {"not a path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        plat::scene::Layout parent;
        plat::gfx::RecordingCanvas canvas(400, 400, false);
        Rig rig(canvas);
        rig.polygonResult = false;
        auto& stamp = rig.make<TCustomThreadObject_Vector>(&parent, &rig.plotter, kRedColor, 4.f);
        stamp.SetData(c.data);
        rig.feed(cdtDown, {150, 140});
        rig.feed(cdtMove, {120, 120});
        rig.feed(cdtMove, {100, 100});
        EXPECT_EQ(stamp.Path()->position(), (TvgPoint{100, 100}));
        EXPECT_EQ(stamp.Path()->width(), 50);
        ASSERT_EQ(rig.rects.size(), 2u);   // each move clears under the outline it had
        EXPECT_LE(rig.rects[1].left, 120);
        EXPECT_GE(rig.rects[1].right, 150);
        EXPECT_EQ(rig.handOvers, 0);
        rig.feed(cdtUp, {100, 100});
        EXPECT_FALSE(stamp.Path()->visible());
        EXPECT_EQ(rig.handOvers, 1);
        EXPECT_EQ(rig.path, plat::scene::PathData(c.fitted));
    }
}

TEST(LiveRubberBand, HandsOverThePressAndTheLastPointEvenWithoutMovement)
{
    struct Case { TvgPolygon moves; TvgPoint release; TvgPolygon expected; };
    const Case cases[] = {
        {{}, {30, 40}, {{30, 40}, {30, 40}}},
        {{{50, 60}, {80, 20}}, {80, 20}, {{30, 40}, {80, 20}}},
        {{{50, 60}}, {70, 10}, {{30, 40}, {70, 10}}},
    };
    for (const Case& c : cases) {
        plat::scene::Layout parent;
        plat::gfx::RecordingCanvas canvas(400, 400, false);
        Rig rig(canvas);
        auto& band = rig.make<TCustomThreadObject_VectorSelect>(&parent, &rig.plotter, kRedColor, 4.f);
        rig.feed(cdtDown, {30, 40});
        for (TvgPoint p : c.moves)
            rig.feed(cdtMove, p);
        EXPECT_EQ(rig.handOvers, 0);
        rig.feed(cdtUp, c.release);
        EXPECT_EQ(rig.handOvers, 1);
        EXPECT_EQ(rig.points, c.expected);
        EXPECT_FALSE(band.ShadowPath()->visible());
        EXPECT_TRUE(canvas.lines().empty());   // the band is a scene outline, never layer pixels
    }
}

TEST(LiveRubberBand, IsAWhiteDashedRectangleWithABlackOneAPixelInside)
{
    plat::scene::Layout parent;
    plat::gfx::RecordingCanvas canvas(400, 400, false);
    Rig rig(canvas);
    auto& band = rig.make<TCustomThreadObject_VectorSelect>(&parent, &rig.plotter, kRedColor, 4.f);
    rig.feed(cdtDown, {10, 10});
    rig.feed(cdtMove, {110, 60});
    const auto& outer = band.Path()->style();
    const auto& inner = band.ShadowPath()->style();
    EXPECT_EQ(outer.stroke, 0xFFFFFFFFu);
    EXPECT_EQ(inner.stroke, 0xFF000000u);
    EXPECT_EQ(outer.dash, plat::gfx::DashStyle::Dash);
    EXPECT_EQ(inner.dash, plat::gfx::DashStyle::Dash);
    EXPECT_EQ(band.ShadowPath()->position(), (TvgPoint{1, 1}));
    EXPECT_EQ(band.ShadowPath()->width(), 98);
    EXPECT_EQ(band.ShadowPath()->height(), 48);
    EXPECT_EQ(band.Path()->data().count(), band.ShadowPath()->data().count());
    EXPECT_EQ(band.Path()->data().bounds().left, 0);
}
