// Bitmaps, frames, colours and block transfers.
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/outline.h"
#include "platform/gfx/qimage_view.h"
#include "platform/gfx/transfer.h"

#include <gtest/gtest.h>

using namespace plat::gfx;

// Exercises colour conversion, pixel storage, block transfers and inverted outlines on small
// bitmaps whose pixels can be worked out by hand. Colours are straight-alpha 32-bit values written
// as 0xAARRGGBB, and rectangles are left, top, right, bottom with the right and bottom edges left
// out. A bitmap can be reached through its own accessors, a Qt image view or its canvas, so the
// tests write by one path and read by another. Transfers copy a source rectangle under a Combine,
// which carries a master alpha and an optional per-pixel callback.
TEST(Color, ClassColoursTextsAndSystemTable) {
    EXPECT_EQ(fromClassColor(0x00332211), 0xFF112233u);          // $00BBGGRR: red in the low byte
    EXPECT_EQ(toClassColor(0x80112233u), 0x00332211);
    EXPECT_EQ(fromClassColor(syscolor::BtnFace), 0xFFF0F0F0u);
    EXPECT_EQ(fromClassColor(syscolor::Window), kWhite);
    EXPECT_EQ(fromClassColor(int32_t(0xFF0000FFu)), kBlack);    // unknown system index
    EXPECT_EQ(fromClassColor(0x1FFFFFFF), kTransparent);         // "none"

    // The digits are read as one number, so six of them leave alpha at 0: #FF0000 is a fully
    // transparent red. Nine digits are refused, not cut to eight.
    struct {
        const char* text;
        std::optional<Color32> value;
    } cases[] = {
        {"#FF112233", 0xFF112233u}, {"$80ABCDEF", 0x80ABCDEFu}, {"  #ff0000ff ", 0xFF0000FFu},
        {"#FF0000", 0x00FF0000u},   {"#", std::nullopt},         {"FF112233", std::nullopt},
        {"#GG112233", std::nullopt}, {"#1FF112233", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseColorText(c.text), c.value) << c.text;
    EXPECT_EQ(colorText(0x0A0B0C0Du), "#0A0B0C0D");
    EXPECT_EQ(parseColorText(colorText(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(Bitmap, SizeClearAndPixelsKeepBgraLayout) {
    Bitmap b(4, 3);
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(b.pixel(0, 0), kTransparent);
    b.setPixel(1, 2, 0x11223344u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(b.row(2) + 1);
    EXPECT_EQ(bytes[0], 0x44);   // B
    EXPECT_EQ(bytes[1], 0x33);   // G
    EXPECT_EQ(bytes[2], 0x22);   // R
    EXPECT_EQ(bytes[3], 0x11);   // A
    EXPECT_EQ(b.pixel(-1, 0), 0u);
    b.setPixel(4, 0, kWhite);    // outside: ignored
    b.clear(kWhite);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.pixel(3, 2), kWhite);
    // The rectangle reaches past the 4 by 3 bitmap and is cut to columns 2 to 3 and rows 1 to 2;
    // (1, 1) lies just left of it.
    b.clearRect({2, 1, 10, 10});
    EXPECT_EQ(b.pixel(1, 1), kWhite);
    EXPECT_EQ(b.pixel(2, 1), kTransparent);
    EXPECT_EQ(b.pixel(3, 2), kTransparent);
    b.setSize(0, 5);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.width(), 0);
}

TEST(Bitmap, QImageViewSharesPixelsAndCanvasOutlivesResize) {
    Bitmap b(5, 5);
    QImage view = qimageView(b);
    ASSERT_EQ(view.format(), QImage::Format_ARGB32);
    EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar*>(b.bits()));
    view.setPixel(2, 3, 0x80FF0000u);
    EXPECT_EQ(b.pixel(2, 3), 0x80FF0000u);   // straight alpha, no premultiplying

    // This reference is held through the resize, assignment and move below. The canvas must keep
    // its address and follow the bitmap's current pixels, or a caller holding it would draw into
    // storage the bitmap has given up.
    Canvas& c = b.canvas();
    b.setSize(20, 10);
    EXPECT_EQ(&b.canvas(), &c);
    EXPECT_EQ(c.width(), 20);
    c.setFillColor(0xFF00FF00u);
    c.fillRect({0, 0, 20, 10});
    EXPECT_EQ(b.pixel(19, 9), 0xFF00FF00u);

    // Assignments bring new pixels under the same canvas and change hook.
    int changes = 0;
    b.onChanged = [&] { ++changes; };
    b = Bitmap(3, 3, kWhite);
    EXPECT_EQ(&b.canvas(), &c);
    c.clear(kBlack);
    EXPECT_EQ(b.pixel(2, 2), kBlack);
    b.changed();
    // A total of one also means that neither the assignment nor the canvas clear ran the hook.
    EXPECT_EQ(changes, 1);
    // A moved-from bitmap is empty and its canvas still its own.
    Bitmap moved(std::move(b));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(moved.pixel(2, 2), kBlack);
    EXPECT_NE(&moved.canvas(), &c);
    EXPECT_EQ(c.width(), 0);
    c.fillRect({0, 0, 5, 5});   // drawing on an empty bitmap does nothing

    const Bitmap fromImage = fromQImage(QImage(3, 2, QImage::Format_RGB888));
    EXPECT_EQ(fromImage.width(), 3);
    EXPECT_TRUE(fromQImage(QImage()).empty());
}

TEST(Transfer, NearestCentreSamplingUndoesWholeFactorScaling) {
    Bitmap src(7, 5);
    // Steps of 30 and 40 stay within a byte (at most 180 and 160) and give each source pixel its
    // own colour, so a sample from a wrong neighbour shows.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) src.setPixel(x, y, argb(255, uint8_t(x * 30), uint8_t(y * 40), 7));
    for (int factor : {2, 3, 4}) {
        const Bitmap big = resampled(src, 7 * factor, 5 * factor);
        // The last column and first row of the block grown from (3, 2). With factor 2 that is (7,
        // 4), whose centre maps back to 7.5 / 2 = 3.75 and 4.5 / 2 = 2.25.
        EXPECT_EQ(big.pixel(factor * 3 + factor - 1, factor * 2), src.pixel(3, 2));
        const Bitmap back = resampled(big, 7, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(back.pixel(x, y), src.pixel(x, y)) << factor;
    }
    // Centre sampling: 3 source pixels onto 2 take source 0 and 2 (not 0 and 1).
    Bitmap row(3, 1);
    row.setPixel(0, 0, 1);
    row.setPixel(1, 0, 2);
    row.setPixel(2, 0, 3);
    // The target centres map to 0.5 * 3 / 2 = 0.75 and 1.5 * 3 / 2 = 2.25, cut down to 0 and 2.
    const Bitmap two = resampled(row, 2, 1);
    EXPECT_EQ(two.pixel(0, 0), 1u);
    EXPECT_EQ(two.pixel(1, 0), 3u);
}

TEST(Transfer, BlendUsesPixelAlphaTimesMasterAlpha) {
    EXPECT_EQ(blendPixel(0xFFFF0000u, 0xFF0000FFu, 255), 0xFFFF0000u);
    EXPECT_EQ(blendPixel(0xFFFF0000u, 0xFF0000FFu, 0), 0xFF0000FFu);
    // Red becomes 255 * 128 / 255 = 128 (0x80) and blue 255 * 127 / 255 = 127 (0x7F). The next
    // line reaches the same weight through the master alpha.
    EXPECT_EQ(blendPixel(0x80FF0000u, 0xFF0000FFu, 255), 0xFF80007Fu);
    EXPECT_EQ(blendPixel(0xFFFF0000u, 0xFF0000FFu, 128), 0xFF80007Fu);
    EXPECT_EQ(blendPixel(0x00FF0000u, 0x40123456u, 255), 0x40123456u);
    // Onto transparent: the source colour with its own (scaled) alpha.
    EXPECT_EQ(blendPixel(0xFFFF0000u, 0x00000000u, 128), 0x80FF0000u);

    Bitmap dst(4, 4, 0xFF0000FFu);
    Bitmap src(2, 2, 0xFFFF0000u);
    src.setDrawMode(DrawMode::Blend);
    src.setMasterAlpha(128);
    blockTransfer(dst, 1, 1, src, src.bounds(), Combine::of(src));
    EXPECT_EQ(dst.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.pixel(1, 1), 0xFF80007Fu);
    EXPECT_EQ(dst.pixel(2, 2), 0xFF80007Fu);
    EXPECT_EQ(dst.pixel(3, 3), 0xFF0000FFu);
}

TEST(Transfer, ClipsToBothBitmapsAndTheClipRect) {
    Bitmap dst(4, 4);
    Bitmap src(3, 3);
    // Values run from 1 to 23, so a 0 in the destination means nothing was written there. Their
    // alpha is 0, so the default Combine has to copy without looking at alpha.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) src.setPixel(x, y, Color32(10 * y + x + 1));
    // Source rect sticking out on the left, destination partly off the right edge.
    blockTransfer(dst, 2, 0, src, {-1, 0, 3, 3}, Combine{});
    EXPECT_EQ(dst.pixel(2, 0), 0u);    // the part of the source rect outside the source
    EXPECT_EQ(dst.pixel(3, 0), 1u);    // source (0,0) lands one pixel further right
    EXPECT_EQ(dst.pixel(3, 2), 21u);
    Bitmap d2(4, 4);
    // The clip holds the single pixel (1, 1), which gets 10 * 1 + 1 + 1 = 12.
    blockTransfer(d2, 0, 0, src, src.bounds(), Combine{}, {1, 1, 2, 2});
    EXPECT_EQ(d2.pixel(0, 0), 0u);
    EXPECT_EQ(d2.pixel(1, 1), 12u);
    EXPECT_EQ(d2.pixel(2, 2), 0u);
    // Overlapping copy inside one bitmap reads the source as it was.
    Bitmap self(4, 1);
    for (int x = 0; x < 4; ++x) self.setPixel(x, 0, Color32(x + 1));
    // Copying left to right in place would read pixels already overwritten and spread the first
    // value, giving 1, 1, 1, 1.
    blockTransfer(self, 1, 0, self, {0, 0, 3, 1}, Combine{});
    EXPECT_EQ(self.pixel(1, 0), 1u);
    EXPECT_EQ(self.pixel(2, 0), 2u);
    EXPECT_EQ(self.pixel(3, 0), 3u);
}

TEST(Transfer, CallbackSeesEachPixelPairAndMasterAlpha) {
    Bitmap dst(3, 2, 0x00000005u);
    Bitmap src(3, 2, 0x00000002u);
    int calls = 0;
    Combine c;
    c.masterAlpha = 7;
    c.callback = [&](Color32 s, Color32& d, uint8_t m) {
        ++calls;
        d = d * 10 + s + m;
    };
    stretchTransfer(dst, {0, 0, 3, 2}, src, {0, 0, 3, 2}, c);
    EXPECT_EQ(calls, 6);
    // 5 * 10 + 2 + 7 = 59; a second call on the same pixel would multiply again and miss this
    // value.
    EXPECT_EQ(dst.pixel(2, 1), 59u);
}

TEST(Transfer, RotationGrowsToTheTurnedBoundsAndQuarterTurnsAreExact) {
    Bitmap src(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.setPixel(x, y, Color32(0xFF000000u | (y * 3 + x + 1)));
    // Clockwise on screen: the left column becomes the top row.
    const Bitmap r90 = rotated(src, 90);
    ASSERT_EQ(r90.width(), 2);
    ASSERT_EQ(r90.height(), 3);
    // A source pixel (x, y) lands at (height - 1 - y, x): (0, 0) goes to (1, 0) and (2, 1) to (0,
    // 2).
    EXPECT_EQ(r90.pixel(1, 0), src.pixel(0, 0));
    EXPECT_EQ(r90.pixel(0, 0), src.pixel(0, 1));
    EXPECT_EQ(r90.pixel(0, 2), src.pixel(2, 1));
    const Bitmap r180 = rotated(src, -180);
    EXPECT_EQ(r180.pixel(0, 0), src.pixel(2, 1));
    const Bitmap back = rotated(rotated(r90, 450), 180);   // 90 + 450 + 180 = 720
    ASSERT_EQ(back.width(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(back.pixel(x, y), src.pixel(x, y));

    Bitmap square(20, 10, kWhite);
    const Bitmap r45 = rotated(square, 45);
    EXPECT_EQ(r45.width(), 22);   // ceil((20 + 10) * cos 45)
    EXPECT_EQ(r45.height(), 22);
    EXPECT_EQ(r45.pixel(0, 0), kTransparent);
    EXPECT_EQ(r45.pixel(11, 11), kWhite);
}

TEST(Outline, InvertingTwiceRestoresAndCoversTheShape) {
    Bitmap b(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) b.setPixel(x, y, argb(uint8_t(x * 6), uint8_t(y * 8), uint8_t(x + y), 200));
    const Bitmap before = b;
    for (OutlineShape s : {OutlineShape::Rectangle, OutlineShape::Ellipse, OutlineShape::Line}) {
        for (bool dotted : {false, true}) {
            invertOutline(b, s, {30, 25}, {5, 4}, 2, dotted);   // corners in either order
            int changed = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) changed += b.pixel(x, y) != before.pixel(x, y);
            EXPECT_GT(changed, 20);
            // The shape's box is 25 by 21, so a filled rectangle would change about 525 pixels;
            // the limit of 400 tells an outline from a filled shape.
            EXPECT_LT(changed, 400);
            invertOutline(b, s, {30, 25}, {5, 4}, 2, dotted);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) ASSERT_EQ(b.pixel(x, y), before.pixel(x, y));
        }
    }
    invertOutline(b, OutlineShape::Rectangle, {5, 4}, {30, 25});
    // The whole 32-bit value is flipped, alpha too: 200 becomes 55. A flip is its own inverse,
    // which is why a repeated call restores the picture.
    EXPECT_EQ(b.pixel(5, 10), ~before.pixel(5, 10));    // on the left edge
    EXPECT_EQ(b.pixel(17, 14), before.pixel(17, 14));   // inside: untouched
    Bitmap empty;
    invertOutline(empty, OutlineShape::Line, {0, 0}, {5, 5});
}

TEST(Outline, AShapeReachingPastTheBitmapIsDrawnUpToItsEdges) {
    const Bitmap before(40, 30, 0xFF808080u);
    auto changedIn = [&](const Bitmap& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += b.pixel(x, y) != before.pixel(x, y);
        return n;
    };
    struct Case {
        const char* what;
        OutlineShape shape;
        PointF from, to;
    } cases[] = {
        {"rectangle past the bottom right", OutlineShape::Rectangle, {20, 15}, {60, 50}},
        {"line far past both sides", OutlineShape::Line, {-1e9f, 12}, {1e9f, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap b = before;
        invertOutline(b, c.shape, c.from, c.to);
        // The two areas are summed because each case touches only one: the line crosses column 0
        // near row 12, while the rectangle's left side meets the bottom row near column 20.
        EXPECT_GT(changedIn(b, 0, 11, 1, 14) + changedIn(b, 19, 29, 22, 30), 0);   // at the bitmap's edge
        EXPECT_GT(changedIn(b, 39, 11, 40, 17), 0);
        invertOutline(b, c.shape, c.from, c.to);
        EXPECT_EQ(changedIn(b, 0, 0, 40, 30), 0);
    }
}
