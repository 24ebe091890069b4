// The canvas: state stack, the recording canvas's exact log, and drawing on bitmaps.
#include "platform/gfx/bitmap.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"

#include <gtest/gtest.h>

using namespace plat::gfx;

// Checks the canvas interface through two implementations. The recording canvas turns calls into
// text lines, so the tests can compare exact calls and state without drawing; the one owned by a
// bitmap draws into its pixels, which are then read back. Both share the state model: colours,
// pen, font, matrix and clip are set first, used by later drawing calls, and saved and restored as
// a whole.
TEST(RecordingCanvas, LogsEveryCallWithTheStateItUses) {
    RecordingCanvas c(100, 50);
    c.setStrokeColor(0xFF102030u);
    c.setThickness(2.5f);
    c.setCap(LineCap::Round);
    c.setDash(DashStyle::Dash);
    c.drawLine({0, 0}, {10, 5}, 0.5f);
    c.saveState();
    c.translate(5, 6);
    // The corners are given in reverse and logged in order as 0,0,10,10. The clip is kept with the
    // matrix in force at this moment, which the log prints after the @.
    c.intersectClip({10, 10, 0, 0});
    c.setFillColor(0x80FFFFFFu);
    c.fillRect({1, 2, 3, 4}, 2, 2, CornerTopLeft | CornerBottomRight);
    // Matrix, clip and fill colour all go back: later lines carry no m= or clip= part, and the
    // text is filled with #FFFFFFFF, not #80FFFFFF.
    c.restoreState();
    c.setFillStyle(BrushStyle::None);
    c.fillEllipse({0, 0, 4, 4});
    c.setFont({"NanumGothic", 14, true});
    c.setFillStyle(BrushStyle::Solid);
    c.fillText({0, 0, 50, 20}, "가나 A", true, TextAlign::Center, TextAlign::Leading);
    Bitmap pic(8, 6);
    // The log names the bitmap by its size only, so different pixels would give the same line.
    c.drawBitmap(pic, {0, 0, 8, 6}, {10, 10, 26, 22}, 0.25f, Sampling::Smooth);
    c.drawPath({{PathKind::Move, {0, 0}}, {PathKind::Line, {1.5f, 2}}, {PathKind::Close, {}}}, {0, 0, 1.5f, 2});
    c.fillPolygon({{0, 0}, {4, 0}, {2, 3}});
    c.clear(kWhite);

    const std::vector<std::string> want = {
        "setStrokeColor #FF102030",
        "setThickness 2.5",
        "setCap round",
        "setDash dash",
        "drawLine 0,0 10,5 o=0.5 stroke=#FF102030 w=2.5 cap=round join=miter dash=dash",
        "saveState",
        "translate 5,6",
        "clip 0,0,10,10",
        "setFillColor #80FFFFFF",
        "fillRect 1,2,3,4 rx=2 ry=2 corners=9 o=1 fill=#80FFFFFF m=[1,0,0,1,5,6] clip=0,0,10,10@[1,0,0,1,5,6]",
        "restoreState",
        "setFillStyle none",
        "fillEllipse 0,0,4,4 o=1 fill=none",
        "setFont NanumGothic,14,b",
        "setFillStyle solid",
        "fillText 0,0,50,20 \"가나 A\" wrap h=center v=leading o=1 fill=#FFFFFFFF font=NanumGothic,14,b",
        "drawBitmap 8x6 src=0,0,8,6 dst=10,10,26,22 o=0.25 smooth",
        "drawPath [M0,0 L1.5,2 Z] 0,0,1.5,2 o=1 stroke=#FF102030 w=2.5 cap=round join=miter dash=dash",
        "fillPolygon [0,0 4,0 2,3] o=1 fill=#FFFFFFFF",
        "clear #FFFFFFFF",
    };
    EXPECT_EQ(c.lines(), want);
}

TEST(Canvas, StateStackRestoresEverythingAndIgnoresExtraRestores) {
    RecordingCanvas c(10, 10, false);
    const CanvasState initial = c.state();
    c.saveState();
    c.setStrokeColor(0xFF00FF00u);
    c.setThickness(4);
    c.setJoin(LineJoin::Round);
    c.setFont({"NanumMyeongjo", 20});
    c.rotate(90);
    c.intersectClip({0, 0, 5, 5});
    EXPECT_NE(c.state(), initial);
    c.restoreState();
    EXPECT_EQ(c.state(), initial);
    c.restoreState();   // nothing saved: no change, no crash
    EXPECT_EQ(c.state(), initial);
    EXPECT_TRUE(c.lines().empty());   // state calls not logged when asked so
}

TEST(Canvas, TransformsNestLikeLocalCoordinates) {
    RecordingCanvas c;
    // The order matters: with the two calls swapped, (1, 0) would move to (11, 0) first and then
    // turn to (0, 11).
    c.translate(10, 0);
    c.rotate(90);
    // A local point (1, 0) is rotated first, then moved: (10, 1).
    const PointF p = c.matrix().map({1, 0});
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 1);
    const PointF back = c.matrix().inverted().map(p);
    EXPECT_NEAR(back.x, 1, 1e-6);
    // An absolute tolerance is needed here, as EXPECT_FLOAT_EQ against 0 would accept hardly
    // anything but 0 itself.
    EXPECT_NEAR(back.y, 0, 1e-6);
}

TEST(PainterCanvas, FillsStraightAlphaHonoursClipMatrixAndOpacity) {
    Bitmap b(20, 20);
    Canvas& c = b.canvas();
    c.setFillColor(0xFFFF0000u);
    c.fillRect({0, 0, 10, 10});
    EXPECT_EQ(b.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(b.pixel(15, 15), kTransparent);

    // Half opacity onto transparent stays straight: red at alpha ~128.
    c.fillRect({10, 10, 20, 20}, 0.5f);
    const Color32 half = b.pixel(15, 15);
    // 0.5 * 255 is 127.5, so 127 and 128 are both accepted. Premultiplied storage would show in
    // the next check as a red near 128.
    EXPECT_NEAR(alphaOf(half), 128, 1);
    EXPECT_EQ(redOf(half), 255);

    b.clear();
    c.saveState();
    c.translate(10, 0);
    // Set after the translate, so local 0 to 5 means device 10 to 15.
    c.intersectClip({0, 0, 5, 20});
    c.setFillColor(0xFF0000FFu);
    c.fillRect({-10, 0, 10, 20});   // covers device x 0..20, clipped to device 10..15
    c.restoreState();
    EXPECT_EQ(b.pixel(9, 5), kTransparent);
    EXPECT_EQ(b.pixel(12, 5), 0xFF0000FFu);
    EXPECT_EQ(b.pixel(16, 5), kTransparent);

    // No fill style: nothing drawn.
    c.setFillStyle(BrushStyle::None);
    c.fillRect({0, 0, 20, 20});
    EXPECT_EQ(b.pixel(0, 0), kTransparent);
}

TEST(PainterCanvas, StrokesBitmapsAndText) {
    Bitmap b(40, 40);
    Canvas& c = b.canvas();
    c.setStrokeColor(kBlack);
    c.setThickness(4);
    c.drawLine({0, 20}, {40, 20});
    EXPECT_EQ(b.pixel(20, 20), kBlack);
    EXPECT_EQ(b.pixel(20, 10), kTransparent);

    Bitmap pic(2, 2);
    pic.setPixel(0, 0, 0xFFFF0000u);
    pic.setPixel(1, 0, 0xFF00FF00u);
    pic.setPixel(0, 1, 0xFF0000FFu);
    pic.setPixel(1, 1, 0xFFFFFFFFu);
    b.clear();
    // Each source pixel grows to a 10 by 10 block, so (17, 2) shows source (1, 0). Fast sampling
    // keeps the colours unmixed, which the exact comparisons need.
    c.drawBitmap(pic, {0, 0, 2, 2}, {0, 0, 20, 20}, 1, Sampling::Fast);
    EXPECT_EQ(b.pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(b.pixel(17, 2), 0xFF00FF00u);
    EXPECT_EQ(b.pixel(17, 17), 0xFFFFFFFFu);
    // A bitmap drawn onto itself.
    c.drawBitmap(b, {0, 0, 20, 20}, {20, 20, 40, 40});
    // The copy is shifted by 20 both ways, so this pixel comes from (17, 17).
    EXPECT_EQ(b.pixel(37, 37), 0xFFFFFFFFu);

    b.clear();
    c.setFillColor(kBlack);
    c.setFont({"NanumGothic", 24, true});
    c.fillText({0, 0, 40, 40}, "가", false, TextAlign::Center, TextAlign::Center);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) inked += alphaOf(b.pixel(x, y)) > 128;
    // A loose lower limit out of 1600 pixels, so the check does not depend on exact glyph shapes.
    EXPECT_GT(inked, 30);
    EXPECT_GT(c.textWidth("가나다"), c.textWidth("가"));
    EXPECT_GT(c.textHeight("가\n나"), c.textHeight("가"));
    const Path outline = textToPath(c.font(), {0, 0, 40, 40}, u"A", false, TextAlign::Leading, TextAlign::Leading);
    EXPECT_FALSE(outline.empty());
    const RectF ob = pathBounds(outline);
    EXPECT_GT(ob.width(), 5);
    EXPECT_GE(ob.left, 0);
}

TEST(PainterCanvas, PathsFitTheirBoundsAndFlatBoundsDoNotDivideByZero) {
    const Path tri = {{PathKind::Move, {0, 0}}, {PathKind::Line, {10, 0}}, {PathKind::Line, {0, 10}},
                      {PathKind::Close, {}}};
    // A box of 10 by 10 fitted to 20 by 20 doubles and then shifts by 5: (10, 0) becomes (25, 5).
    const Path moved = fitPath(tri, {5, 5, 25, 25});
    EXPECT_EQ(moved[1].point, (PointF{25, 5}));
    EXPECT_EQ(moved[2].point, (PointF{5, 25}));
    const Path flat = {{PathKind::Move, {0, 3}}, {PathKind::Line, {10, 3}}};
    // Source and target heights are both 0, so a vertical scale would be 0 / 0. The line is only
    // moved from y = 3 to y = 7, while x still doubles.
    const Path f = fitPath(flat, {0, 7, 20, 7});
    EXPECT_EQ(f[1].point, (PointF{20, 7}));

    Bitmap b(30, 30);
    b.canvas().setFillColor(kBlack);
    b.canvas().fillPath(tri, {0, 0, 30, 30});
    // Scaled to 30, the slanted side runs along x + y = 30: (3, 3) is inside, (27, 27) beyond it.
    EXPECT_EQ(b.pixel(3, 3), kBlack);
    EXPECT_EQ(b.pixel(27, 27), kTransparent);
    b.canvas().drawPath(flat, {0, 7, 20, 7});
}
