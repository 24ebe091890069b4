// Path data: the text syntax both ways, the ellipse, bounds and fitting.
#include "platform/scene/path_data.h"

#include <gtest/gtest.h>

using namespace plat::scene;

namespace {

const char* kCross =
    "M 357.503,351.270 L 346.879,351.270 L 320.325,325.811 L 294.101,351.270 L 283.147,351.270 "
    "L 283.147,340.957 L 309.372,315.176 L 283.147,289.717 L 283.147,279.082 L 294.101,279.082 "
    "L 320.325,304.541 L 346.879,279.082 L 357.503,279.082 L 357.503,289.717 L 331.279,315.176 "
    "L 357.503,340.635 Z";

TEST(PathData, ParsesTheShapeTextsOfTheProgram)
{
    PathData tri("M 351.860,328.926 L 281.046,328.926 L 316.451,294.551 Z");
    ASSERT_EQ(tri.count(), 4u);
    EXPECT_EQ(tri[0].kind, PathKind::Move);
    EXPECT_FLOAT_EQ(tri[0].point.x, 351.860f);
    EXPECT_FLOAT_EQ(tri[0].point.y, 328.926f);
    EXPECT_EQ(tri[1].kind, PathKind::Line);
    EXPECT_EQ(tri[2].kind, PathKind::Line);
    EXPECT_EQ(tri[3].kind, PathKind::Close);
    EXPECT_EQ(tri[3].point, tri[0].point);   // a close goes back to the figure's start

    PathData cross(kCross);
    EXPECT_EQ(cross.count(), 17u);
    const Rect b = cross.bounds();
    EXPECT_FLOAT_EQ(b.left, 283.147f);
    EXPECT_FLOAT_EQ(b.top, 279.082f);
    EXPECT_FLOAT_EQ(b.right, 357.503f);
    EXPECT_FLOAT_EQ(b.bottom, 351.270f);

    // One C stores three points of kind Curve, two controls and then the end point. The count is 1
    // move + 3 + 1 line + 1 close = 6, and the curve ends at index 3.
    PathData circle("M 351.860,313.135 C 351.860,321.661 348.745,328.949 342.511,334.998 L 342.511,334.998 Z");
    ASSERT_EQ(circle.count(), 6u);
    EXPECT_EQ(circle[1].kind, PathKind::Curve);
    EXPECT_EQ(circle[3].kind, PathKind::Curve);
    EXPECT_FLOAT_EQ(circle[3].point.x, 342.511f);
    EXPECT_EQ(circle[4].kind, PathKind::Line);
}

TEST(PathData, TextRoundTripIsExact)
{
    // The points are compared, not the strings: 1e-3 may be written in another form as long as it
    // reads back to the same float.
    for (const char* t : {kCross, "M 0,0 C 1.5,2.25 3,4 5,6 Z M -1,-2 L 1e-3,7"}) {
        PathData a(t);
        ASSERT_FALSE(a.empty()) << t;
        PathData b(a.text());
        EXPECT_EQ(a, b) << a.text();
    }
    PathData p;
    p.moveTo({1, 2});
    p.curveTo({3, 4}, {5, 6}, {7, 8});
    p.lineTo({-0.5f, 0});
    p.closePath();
    EXPECT_EQ(p.text(), "M 1,2 C 3,4 5,6 7,8 L -0.5,0 Z");
}

TEST(PathData, SeparatorsRelativeCommandsAndImplicitLines)
{
    struct Case { const char* text; std::vector<PathPoint> want; };
    const Case cases[] = {
        {"M1 2L3 4", {{PathKind::Move, {1, 2}}, {PathKind::Line, {3, 4}}}},
        {"M 1,2 3,4 5,6", {{PathKind::Move, {1, 2}}, {PathKind::Line, {3, 4}}, {PathKind::Line, {5, 6}}}},
        {"m 1,1 l 2,0 0,2 z", {{PathKind::Move, {1, 1}}, {PathKind::Line, {3, 1}}, {PathKind::Line, {3, 3}},
                               {PathKind::Close, {1, 1}}}},
        {"M 0,0 H 5 V 7", {{PathKind::Move, {0, 0}}, {PathKind::Line, {5, 0}}, {PathKind::Line, {5, 7}}}},
        {"  ", {}},
    };
    // Relative pairs each start from the point before: from (1,1), "l 2,0 0,2" gives (3,1) and
    // then (3,3). Blank text is valid and gives no points, unlike the malformed texts below.
    for (const Case& c : cases) {
        PathData p;
        EXPECT_TRUE(p.setText(c.text)) << c.text;
        EXPECT_EQ(p.points(), c.want) << c.text;
    }
}

TEST(PathData, MalformedTextGivesEmptyDataAndFalse)
{
    for (const char* t : {"M 1", "L", "M 1,2 C 1,2 3", "X 1,2", "1,2", "M 1,2 Z 3", "M 1,nan", "M 1,2 L a,b"}) {
        // The data starts with a figure in it, so a failed parse must also drop the old points and
        // those read before the error, such as the move in "M 1,2 Z 3".
        PathData p("M 0,0 L 1,1");
        EXPECT_FALSE(p.setText(t)) << t;
        EXPECT_TRUE(p.empty()) << t;
    }
}

TEST(PathData, EllipseHasThirteenPointsFromTheLeftMiddle)
{
    // Four curves of three points after the start make 13. The centre is (100,50) and the radii
    // are 100 and 50, so the first control lies straight above the left middle and the second
    // straight left of the top.
    const Polygon e = ellipsePoints({0, 0, 200, 100});
    ASSERT_EQ(e.size(), 13u);
    EXPECT_EQ(e[0], (Point{0, 50}));
    EXPECT_EQ(e[3], (Point{100, 0}));    // top
    EXPECT_EQ(e[6], (Point{200, 50}));   // right
    EXPECT_EQ(e[9], (Point{100, 100}));  // bottom
    EXPECT_EQ(e[12], e[0]);
    EXPECT_FLOAT_EQ(e[1].y, 50 - 50 * kEllipseControl);
    EXPECT_FLOAT_EQ(e[2].x, 100 - 100 * kEllipseControl);

    PathData p;
    p.addEllipse({0, 0, 200, 100});
    ASSERT_EQ(p.count(), 14u);
    for (size_t i = 0; i < e.size(); ++i)
        EXPECT_EQ(p[i].point, e[i]) << i;
    EXPECT_EQ(p[13].kind, PathKind::Close);
}

} // namespace
