// Geometry helpers, vector maths and the plotter: tables of exact results, and the plotter's
// halo-then-core drawing checked call by call through the recording canvas.
#include "board/u_GraphicsMathLibrary.h"
#include "board/u_GraphicsPrimitivesLibrary.h"
#include "board/u_KESTACanvasDrawLib.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumi::board;

namespace {

// Ends each entry with a newline, the last one included, so every expected log below must finish
// with "\n" too.
std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// The rows fit a wanted width of maximum minus three times length, approached by at most 0.3 per
// call, then raised to 1 and finally capped at the maximum. The cap comes last and beats the other
// two limits: from 1 with a maximum of 0.5, a fall of 0.3 would stop at 0.7, yet 0.5 is expected.
TEST(BrushWidthStep, MovesByAtMostThreeTenthsBetweenOneAndTheMaximum)
{
    struct Case { float previous, maximum, length, expected; };
    const Case cases[] = {
        {1, 10, 0, 1.3f},     // wants 10, rises by 0.3
        {5, 10, 3, 4.7f},     // wants 1, falls by 0.3
        {1, 0.5f, 0, 0.5f},   // never above the maximum
        {1, 10, 5, 1.0f},     // wants -5, 0.7 is raised to 1
        {5, 5.2f, 0, 5.2f},   // within 0.3: taken as it is
        {3, 10, 2.4f, 2.8f},  // 10 - 7.2 = 2.8: exactly in reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << "," << c.maximum << "," << c.length);
        EXPECT_FLOAT_EQ(BrushWidthStep(c.previous, c.maximum, c.length), c.expected);
    }
}

// The reach is half open: on the horizontal line with radius 5, y = -5 is a hit and y = 5 is not.
// Which side counts depends on the direction a segment runs, so reversing a point list can change
// results at the border.
TEST(PolylineHit, RegionsFollowTheStatedCornerRule)
{
    struct Case { const char* what; TvgPolygon points; TvgPoint p; float radius; bool hit; };
    const TvgPolygon horizontal = {{0, 0}, {100, 0}};
    const TvgPolygon diagonal = {{0, 0}, {100, 100}, {100, 300}};   // closing line far away
    // Closes from (100,100) back to (0,0), so the 45 degree line is walked the opposite way to the
    // one in diagonal and the favoured side swaps: here (50,47) is hit, while there (50,53) is hit
    // and (53,50) is missed.
    const TvgPolygon corner = {{0, 0}, {100, 0}, {100, 100}};
    const Case cases[] = {
        {"above, within the radius", horizontal, {50, -5}, 5, true},
        {"below, within the radius", horizontal, {50, 4}, 5, true},
        {"on the line", horizontal, {0, 0}, 5, true},
        {"below, at the radius", horizontal, {50, 5}, 5, false},
        {"above, beyond the radius", horizontal, {50, -6}, 5, false},
        {"before the start", horizontal, {-3, 0}, 5, false},
        {"45 degrees: the one side", diagonal, {50, 53}, 5, true},
        {"45 degrees: the mirror side", diagonal, {53, 50}, 5, false},
        {"along the line from the end back to the start", corner, {50, 47}, 5, true},
        {"away from every segment", corner, {50, 20}, 5, false},
        {"a single point is never hit", {{10, 10}}, {10, 10}, 5, false},
        {"an empty list is never hit", {}, {0, 0}, 5, false},
        {"the point is rounded first", horizontal, {50.4f, 4.4f}, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PolylineHit(c.p, c.points, c.radius), c.hit);
    }
}

TEST(SegmentsIntersect, Table)
{
    struct Case { const char* what; TvgPoint p1, q1, p2, q2; bool meet; };
    const Case cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"collinear, overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, true},
        {"collinear, apart", {0, 0}, {4, 0}, {5, 0}, {9, 0}, false},
        {"an end on the other segment", {0, 0}, {10, 0}, {5, 0}, {5, 5}, true},
        {"an end just off it", {0, 0}, {10, 0}, {5, 1}, {5, 5}, false},
        {"sharing an end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SegmentsIntersect(c.p1, c.q1, c.p2, c.q2), c.meet);
        // The same pair in swapped order must give the same answer, which exercises the
        // end-on-segment and collinear cases from both sides.
        EXPECT_EQ(SegmentsIntersect(c.p2, c.q2, c.p1, c.q1), c.meet);
    }
    // 0 means the three points are collinear. For the line from (0,0) to (4,4), a third point with
    // y smaller than x gives 1 and one with y larger than x gives 2.
    EXPECT_EQ(Orientation({0, 0}, {1, 1}, {2, 2}), 0);
    EXPECT_EQ(Orientation({0, 0}, {4, 4}, {2, 1}), 1);
    EXPECT_EQ(Orientation({0, 0}, {4, 4}, {1, 2}), 2);
    // The middle argument is the point under test and the outer two are the ends. In the next line
    // x = 11 falls outside 0 to 10.
    EXPECT_TRUE(OnSegment({0, 0}, {5, 5}, {10, 10}));
    EXPECT_FALSE(OnSegment({0, 0}, {11, 5}, {10, 10}));
}

// Testing for crossed edges alone is not enough, since a segment wholly inside crosses none and
// still counts. A single point forms no segment, so it does not count even when it lies inside.
TEST(PolylineIntersectsRect, EdgesEndsAndTheSinglePoint)
{
    const TvgRect r{0, 0, 10, 10};
    struct Case { const char* what; TvgPolygon points; bool meet; };
    const Case cases[] = {
        {"crossing the rectangle", {{-5, 5}, {15, 5}}, true},
        {"wholly inside", {{2, 2}, {3, 3}}, true},
        {"an end on the right edge", {{10, 5}, {20, 5}}, true},
        {"outside", {{20, 20}, {30, 30}}, false},
        {"passing by a corner", {{11, -1}, {20, 5}}, false},
        {"a single point inside", {{5, 5}}, false},
        {"no points", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PolylineIntersectsRect(r, c.points, 3), c.meet);
    }
}

TEST(DrawLib, BoundsPolarPointsBezierAndTheMarkerQuad)
{
    // With no points the bounds come back inside out, left greater than right, as starting values
    // that a first point would replace. Callers must check for an empty polygon before using the
    // width or height.
    const TvgRect empty = PolygonBounds(TvgPolygon{});
    EXPECT_EQ(empty.left, 2147483648.0f);
    EXPECT_EQ(empty.top, 2147483648.0f);
    EXPECT_EQ(empty.right, -2147483648.0f);
    EXPECT_EQ(empty.bottom, -2147483648.0f);
    EXPECT_EQ(PolygonBounds(TvgPolygon{{3, 4}, {-1, 9}}), (TvgRect{-1, 4, 3, 9}));
    // An empty path differs from an empty polygon: it gives a zero rectangle, which cannot be told
    // apart from a path with a single point at the origin.
    EXPECT_EQ(PathBounds(TvgPathData{}), (TvgRect{0, 0, 0, 0}));
    EXPECT_EQ(PathBounds(TvgPathData("M 1,2 L 5,-3 Z")), (TvgRect{1, -3, 5, 2}));
    TvgPolygon pts;
    // Z adds no point, and a second M carries on in the same list, so separate subpaths end up in
    // one polygon with nothing to mark the break.
    PathToPolygon(TvgPathData("M 1,2 L 5,-3 Z M 7,7"), pts);
    EXPECT_EQ(pts, (TvgPolygon{{1, 2}, {5, -3}, {7, 7}}));

    EXPECT_EQ(PolarPointRounded({10, 10}, 5, 90), (TvgPoint{15, 10}));
    EXPECT_EQ(PolarPointRounded({1.5f, 2.5f}, 0, 0), (TvgPoint{2, 2}));   // halves to even
    // The angle is in degrees, measured from +y towards +x: x = 2 * sin 30 = 1 and y = 2 * cos 30
    // = 1.732.
    const TvgPoint q = PolarPoint({0, 0}, 2, 30);
    EXPECT_FLOAT_EQ(q.x, 1.0f);
    EXPECT_NEAR(q.y, std::sqrt(3.0f), 1e-6);
    EXPECT_FLOAT_EQ(PointDistance({0, 0}, {3, 4}), 5.0f);

    EXPECT_EQ(BezierPoint({{0, 0}, {10, 20}}, 0.25f), (TvgPoint{2.5f, 5}));
    // At t = 0.5 the four weights are 1/8, 3/8, 3/8 and 1/8, so x = 3.75 + 1.25 = 5 and y = 3.75 +
    // 3.75 = 7.5.
    EXPECT_EQ(BezierPoint({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 0.5f), (TvgPoint{5, 7.5f}));
    EXPECT_EQ(BezierPoint({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1.0f), (TvgPoint{10, 0}));   // no division by zero

    TvgPolygon quad;
    // The nib angle follows the PolarPoint convention, so 0 puts half the width, 2, along +y. The
    // corners run along one side and back along the other, and the first is repeated to close the
    // outline.
    MarkerQuad({0, 0}, {10, 0}, 0, 4, quad);
    ASSERT_EQ(quad.size(), 5u);
    EXPECT_EQ(quad[0], (TvgPoint{0, 2}));
    EXPECT_EQ(quad[1], (TvgPoint{10, 2}));
    EXPECT_NEAR(quad[2].x, 10, 1e-5);
    EXPECT_FLOAT_EQ(quad[2].y, -2);
    EXPECT_NEAR(quad[3].x, 0, 1e-5);
    EXPECT_EQ(quad[4], quad[0]);

    TvgPolygon moved;
    OffsetPolygonCopy({{1, 1}}, moved, 2, 3);
    EXPECT_EQ(moved, (TvgPolygon{{3, 4}}));
    // Works in place on the already moved point: (3 * 2, 4 * -1) gives (6, -4).
    ScalePolygon(moved, 2, -1);
    EXPECT_EQ(moved, (TvgPolygon{{6, -4}}));
    auto path = OffsetPathCopy(TvgPathData("M 0,0 L 1,1"), 1, 2);
    EXPECT_EQ(path->text(), TvgPathData("M 1,2 L 2,3").text());

    EXPECT_EQ(PolygonArea({{0, 0}, {10, 0}, {10, 5}, {0, 5}}), 50);
    EXPECT_EQ(PolygonArea({{0, 0}, {0, 5}, {10, 5}, {10, 0}}), 50);   // either winding
    // areas beyond the int range (corners read from a stream) are held at its top
    const float big = 65536, huge = 3e38f;
    // 65536 * 32768 is 2147483648, one more than INT32_MAX, so this is the smallest overflow.
    EXPECT_EQ(PolygonArea({{0, 0}, {big, 0}, {big, big / 2}, {0, big / 2}}), INT32_MAX);
    // With the corners in reverse the signed area is -2147483648, which does fit an int while its
    // magnitude does not. The limit therefore has to hold after the sign is dropped.
    EXPECT_EQ(PolygonArea({{0, 0}, {0, big / 2}, {big, big / 2}, {big, 0}}), INT32_MAX);
    // The product is about 9e76, far beyond the float range, so this also covers sizes at which
    // float arithmetic would reach infinity.
    EXPECT_EQ(PolygonArea({{0, 0}, {huge, 0}, {huge, huge}, {0, huge}}), INT32_MAX);
    // The point comes first, then the centre. Unlike PolarPoint, the angle here starts at +x and
    // turns towards +y.
    const TvgPoint r = RotatePoint({10, 0}, {0, 0}, 90);
    EXPECT_NEAR(r.x, 0, 1e-5);
    EXPECT_NEAR(r.y, 10, 1e-5);   // clockwise on screen: +x turns to +y
}

TEST(MathLibrary, TransformsSnapAndProjections)
{
    EXPECT_EQ(SnapNearZero(1e-7), 0.0);
    EXPECT_EQ(SnapNearZero(-1e-5), -1e-5);
    TMatrix move;
    move.size = 3;
    move.matrix[0][0] = move.matrix[1][1] = move.matrix[2][2] = 1;
    // The translation sits in the third row, so vectors multiply from the left as rows: (1, 1, 1)
    // becomes x = 1 + 5 = 6 and y = 1 - 2 = -1.
    move.matrix[2][0] = 5;
    move.matrix[2][1] = -2;
    const TVector v = TransformVector(Vector2D(1, 1), move);
    EXPECT_EQ(v.size, 3);
    EXPECT_DOUBLE_EQ(v.x, 6);
    EXPECT_FLOAT_EQ(v.y, -1);
    EXPECT_FLOAT_EQ(v.z, 1);
    try {
        TransformVector(Vector3D(1, 1, 1), move);
        ADD_FAILURE() << "no error";
    } catch (const EMatrixError& e) {
        EXPECT_STREQ(e.what(), "Transform multiply error");
    }
    // This angle is in radians, whereas PolarPoint and RotatePoint take degrees.
    const TVector polar = PolarToCartesian(coordCylindrical, Vector2D(2, M_PI / 2));
    EXPECT_NEAR(polar.x, 0, 1e-6);
    EXPECT_NEAR(polar.y, 2, 1e-6);

    TPantoGraph p(nullptr, 10, 10);
    TVector out;
    p.Project(Vector3D(2, 4, 2), out);
    EXPECT_DOUBLE_EQ(out.x, 1.0);
    EXPECT_FLOAT_EQ(out.y, 1.5f);
    p.Project(Vector3D(2, 4, 0), out);
    EXPECT_DOUBLE_EQ(out.x, 0.5);
    // This projection drops x and maps y and z to the output's x and y.
    p.SetProjection(pOrthoYZ);
    p.Project(Vector3D(2, 4, 7), out);
    EXPECT_DOUBLE_EQ(out.x, 4);
    EXPECT_FLOAT_EQ(out.y, 7);
    // A 2D vector raises no error here, unlike the mismatch in TransformVector. The result's size
    // of 1 is what shows the difference.
    p.Project(Vector2D(1, 1), out);
    EXPECT_EQ(out.size, 1);
}

TEST(Plotter, BoardSetUpRoundsHalvesToEvenAndDoesNotFlip)
{
    TPantoGraph p(nullptr, roundToInt(800.4), roundToInt(600));
    BoardSetup(p, 800.4f, 600);
    EXPECT_EQ(p.IMax(), 800);
    // The pixel count is rounded but the world width is not, so the scale is slightly under one.
    // The divisor is widened from float because 800.4f is not exactly 800.4.
    EXPECT_DOUBLE_EQ(p.XPixel(), 800.0 / double(800.4f));
    EXPECT_DOUBLE_EQ(p.YPixel(), 1.0);
    float i, j;
    p.WorldToPixel(Vector2D(0, 10), i, j);
    EXPECT_FLOAT_EQ(i, 0);
    EXPECT_FLOAT_EQ(j, 10);   // rows grow with world y

    TPantoGraph q(nullptr, 5, 5);
    // The arguments are west, east, south and north as fractions of the 5 pixel size. South gets
    // the smaller row, in keeping with the unflipped y axis.
    q.ViewPort(0.5, 0.7, 0.3, 0.9);
    EXPECT_EQ(q.IWest(), 2);    // 2.5 -> 2
    EXPECT_EQ(q.IEast(), 4);    // 3.5 -> 4
    EXPECT_EQ(q.JSouth(), 2);   // 1.5 -> 2
    EXPECT_EQ(q.JNorth(), 4);   // 4.5 -> 4

    TPantoGraph flat(nullptr, 10, 10);
    flat.WorldCoordinatesRange(3, 3, 0, 1);   // an empty window does not divide by zero
    flat.WorldToPixel(Vector2D(7, 0), i, j);
    EXPECT_FLOAT_EQ(i, 0);
}

TEST(Plotter, ClipsAgainstTheWorldWindow)
{
    TPantoGraph p(nullptr, 10, 10);
    p.WorldCoordinatesRange(0, 10, 0, 10);
    TVector a = Vector2D(-5, 5), b = Vector2D(5, 5);
    bool visible = false;
    // Clip moves the end points in place, so both are set again before each later call.
    p.Clip(a, b, visible);
    EXPECT_TRUE(visible);
    EXPECT_DOUBLE_EQ(a.x, 0);
    EXPECT_FLOAT_EQ(a.y, 5);
    a = Vector2D(-5, -5);
    b = Vector2D(-1, -1);
    p.Clip(a, b, visible);
    EXPECT_FALSE(visible);
    // This line has slope 1 and meets the window only at its corner (0,10). It still counts as
    // visible, so the window's edges belong to it.
    a = Vector2D(-5, 5);
    b = Vector2D(5, 15);
    p.Clip(a, b, visible);
    EXPECT_TRUE(visible);
    EXPECT_DOUBLE_EQ(a.x, 0);
    EXPECT_FLOAT_EQ(b.y, 10);
}

class PlotterDrawing : public ::testing::Test {
protected:
    // Declared before the plotter because the plotter is built with its address; members are
    // created in this order and destroyed in reverse.
    plat::gfx::RecordingCanvas rc{100, 100};
    TPantoGraph p{&rc, 100, 100};
    void SetUp() override
    {
        BoardSetup(p, 100, 100);
        p.setStrokeThickness(3);
        p.setOpacity(0.5f);
        // Drops whatever the set-up calls recorded, so the expected logs start with the first
        // drawing call of a test.
        rc.clearLog();
    }
};

// The halo is 2 wider than the pen and uses a fixed faint opacity of 0.1; only the core takes the
// plotter's 0.5. MoveTo leaves no entry in the log.
TEST_F(PlotterDrawing, LineToDrawsTheHaloThenTheCoreAndMovesThePen)
{
    p.MoveTo(Vector2D(10, 10));
    p.LineTo(Vector2D(50, 20));
    EXPECT_EQ(joined(rc.lines()),
              "setCap round\n"
              "setJoin round\n"
              "setThickness 5\n"
              "drawLine 10,10 50,20 o=0.1 stroke=#FF000000 w=5 cap=round join=round dash=solid\n"
              "setThickness 3\n"
              "drawLine 10,10 50,20 o=0.5 stroke=#FF000000 w=3 cap=round join=round dash=solid\n");
    EXPECT_EQ(p.LastPoint(), (TvgPoint{50, 20}));
}

TEST_F(PlotterDrawing, PolygonsRectanglesEllipsesAndDots)
{
    p.SetColor(0x0000FF);   // red in the class library's order
    p.Polygon({{0, 0}, {10, 0}, {10, 10}});
    // FlushPolygon uses its own opacities, 0.5 for the halo and 1 for the core, in place of the
    // plotter's setting.
    p.FlushPolygon({{1, 1}, {2, 2}});
    // The corners are passed on as given, not sorted, while Ellipse below sorts its own. This call
    // also sets the fill style to none, which stays in force and shows as fill=none in the later
    // fills, so the order of these calls matters to the log.
    p.Rectangle(Vector2D(30, 30), Vector2D(20, 20));
    p.Ellipse(Vector2D(60, 60), Vector2D(40, 50));
    p.FillPolygon({{0, 0}, {5, 0}, {5, 5}});
    // The dot's diameter equals the stroke thickness of 3, so it spans 5.5 to 8.5 around x = 7. It
    // also moves the pen there.
    p.PointAt(Vector2D(7, 8));
    EXPECT_EQ(joined(rc.lines()),
              "setStrokeColor #FFFF0000\n"
              "setFillColor #FFFF0000\n"
              "setCap round\n"
              "setJoin round\n"
              "setThickness 5\n"
              "drawPath [M0,0 L10,0 L10,10] 0,0,10,10 o=0.1 stroke=#FFFF0000 w=5 cap=round join=round dash=solid\n"
              "setThickness 3\n"
              "drawPath [M0,0 L10,0 L10,10] 0,0,10,10 o=0.5 stroke=#FFFF0000 w=3 cap=round join=round dash=solid\n"
              "setCap round\n"
              "setJoin round\n"
              "setThickness 5\n"
              "drawPath [M1,1 L2,2] 1,1,2,2 o=0.5 stroke=#FFFF0000 w=5 cap=round join=round dash=solid\n"
              "setThickness 3\n"
              "drawPath [M1,1 L2,2] 1,1,2,2 o=1 stroke=#FFFF0000 w=3 cap=round join=round dash=solid\n"
              "setCap round\n"
              "setJoin round\n"
              "setFillStyle none\n"
              "setThickness 5\n"
              "drawRect 30,30,20,20 rx=0 ry=0 corners=15 o=0.2 stroke=#FFFF0000 w=5 cap=round join=round dash=solid\n"
              "setThickness 3\n"
              "drawRect 30,30,20,20 rx=0 ry=0 corners=15 o=0.5 stroke=#FFFF0000 w=3 cap=round join=round dash=solid\n"
              "setCap round\n"
              "setJoin round\n"
              "setThickness 5\n"
              "drawEllipse 40,50,60,60 o=0.1 stroke=#FFFF0000 w=5 cap=round join=round dash=solid\n"
              "setThickness 3\n"
              "drawEllipse 40,50,60,60 o=0.5 stroke=#FFFF0000 w=3 cap=round join=round dash=solid\n"
              "fillPolygon [0,0 5,0 5,5] o=0.5 fill=none\n"
              "fillPolygon [0,0 5,0 5,5] o=0.5 fill=none\n"
              "setCap round\n"
              "setJoin round\n"
              "fillEllipse 5.5,6.5,8.5,9.5 o=0.5 fill=none\n");
    EXPECT_EQ(p.LastPoint(), (TvgPoint{7, 8}));
    EXPECT_DOUBLE_EQ(p.LastWorldPoint().x, 7);
}

TEST(PlotterPixels, ATranslucentFillIsLaidDownTwice)
{
    plat::gfx::Bitmap bmp(20, 20);
    plat::gfx::PainterCanvas canvas(bmp);
    TPantoGraph p(&canvas, 20, 20);
    BoardSetup(p, 20, 20);
    p.SetColor(0x000000);
    p.setOpacity(0.1f);
    // The polygon covers the whole bitmap, so the sampled pixel lies well away from softened
    // edges. One layer would give about 25 and two give about 48, so the tolerance of 3 tells them
    // apart.
    p.FillPolygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    const int alpha = plat::gfx::alphaOf(bmp.pixel(10, 10));
    EXPECT_NEAR(alpha, 0.19 * 255, 3);   // 1 - 0.9 * 0.9
}

} // namespace
