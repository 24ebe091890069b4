// The picture object: upright and rotated paints, the screen limit of its work bitmap, and
// pictures that cannot be drawn.
#include "board/u_KESTACanvasDrawObject.h"

#include "platform/core/temp_dir.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumi::board;

namespace {

// A small two-coloured picture is assigned to various rectangles and painted. Most paints go to a
// RecordingCanvas, whose log line gives the size of the work bitmap, the source and the
// destination. That log cannot tell which way the content was turned, so the rotation test also
// paints real pixels and looks at the colours. The picture file is written anew for each test.
constexpr plat::gfx::Color32 kRed = 0xFFFF0000u;
constexpr plat::gfx::Color32 kBlue = 0xFF0000FFu;

class PictureObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen size is shared state outside the object and caps the work bitmap, so it is
        // set before each test instead of relying on what another test left.
        DrawObjectEnvironment().ScreenWidth = 1920;
        DrawObjectEnvironment().ScreenHeight = 1080;
        // left half red, right half blue
        plat::gfx::Bitmap pic(100, 50, kBlue);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                pic.setPixel(x, y, kRed);
        ASSERT_TRUE(pic.saveToFile(file));
    }
    // Must stay above file, whose initializer calls dir.file.
    plat::core::TempDir dir{"board_picture"};
    std::string file = dir.file("halves.png");
};

TEST_F(PictureObject, UprightPictureIsDrawnIntoItsBoundsWithoutRotation)
{
    TCustomDrawObject_Image pic;
    pic.Assign(file, {10, 20, 110, 70});
    EXPECT_EQ(pic.Filename(), file);
    plat::gfx::RecordingCanvas rc(200, 200);
    pic.Drawing(rc, 200, 200);
    EXPECT_EQ(rc.text(), "drawBitmap 100x50 src=0,0,100,50 dst=10,20,110,70 o=1 fast");
    EXPECT_TRUE(pic.Bitmap().empty());   // not kept decoded between paints
    EXPECT_EQ(pic.BoundRect(), (TvgRect{10, 20, 110, 70}));
    EXPECT_TRUE(pic.ptIn({110, 70}));   // edges included
    EXPECT_FALSE(pic.ptIn({111, 70}));
    EXPECT_TRUE(pic.RectIn({110, 70, 120, 80}));   // touching counts
    EXPECT_FALSE(pic.RectIn({111, 70, 120, 80}));
}

TEST_F(PictureObject, RotatedPictureIsDrawnTurnedAndItsCornersAreRefitted)
{
    TCustomDrawObject_Image pic;
    pic.Assign(file, {10, 20, 110, 70});
    pic.setRotate({60, 45}, 90);
    EXPECT_FLOAT_EQ(pic.RotateAngle(), 90);
    plat::gfx::RecordingCanvas rc(200, 200);
    pic.Drawing(rc, 200, 200);
    // A quarter turn about the centre (60, 45) swaps the half sizes 50 and 25: x runs over 60 ± 25
    // = 35..85 and y over 45 ± 50 = -5..95.
    EXPECT_EQ(rc.text(), "drawBitmap 50x100 src=0,0,50,100 dst=35,-5,85,95 o=1 fast");
    // The corners keep their order through the turn, so the list starts with the former top left:
    // (10, 20) lies at (-50, -25) from the centre, turns to (25, -50) and lands on (85, -5).
    const TvgPolygon expected = {{85, -5}, {85, 95}, {35, 95}, {35, -5}};
    ASSERT_EQ(pic.Corners().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(pic.Corners()[i].x, expected[i].x, 1e-3);
        EXPECT_NEAR(pic.Corners()[i].y, expected[i].y, 1e-3);
    }

    // turned clockwise: the red left half is now on top
    plat::gfx::Bitmap target(200, 200);
    plat::gfx::PainterCanvas canvas(target);
    pic.Drawing(canvas, 200, 200);
    EXPECT_EQ(target.pixel(60, 15), kRed);
    EXPECT_EQ(target.pixel(60, 75), kBlue);
    EXPECT_EQ(target.pixel(20, 45), 0u);   // outside the turned bounds nothing is drawn

    // The angle is added to the present one: 90 + 300 = 390, which wraps to 30.
    pic.setRotate({60, 45}, 300);
    EXPECT_FLOAT_EQ(pic.RotateAngle(), 30);   // kept in 0..360
}

TEST_F(PictureObject, TheWorkBitmapIsNoLargerThanTheScreen)
{
    struct Case { TvgRect r; const char* expected; };
    // One factor shrinks both sides until the bitmap fits 1920x1080, while the destination keeps
    // its full size. 4000x100 takes 1920/4000 = 0.48 and gives 1920x48; 100x3000 takes 1080/3000 =
    // 0.36 and gives 36x1080; for 4000x4000 the smaller factor, 0.27, decides and gives 1080x1080.
    const Case cases[] = {
        {{0, 0, 4000, 100}, "drawBitmap 1920x48 src=0,0,1920,48 dst=0,0,4000,100 o=1 fast"},
        {{0, 0, 100, 3000}, "drawBitmap 36x1080 src=0,0,36,1080 dst=0,0,100,3000 o=1 fast"},
        {{0, 0, 4000, 4000}, "drawBitmap 1080x1080 src=0,0,1080,1080 dst=0,0,4000,4000 o=1 fast"},
    };
    for (const Case& c : cases) {
        TCustomDrawObject_Image pic;
        pic.Assign(file, c.r);
        plat::gfx::RecordingCanvas rc(10, 10);
        pic.Drawing(rc, 10, 10);
        EXPECT_EQ(rc.text(), c.expected);
    }
}

TEST_F(PictureObject, PicturesThatCannotBeDrawnDrawNothing)
{
    plat::gfx::RecordingCanvas rc(200, 200);
    TCustomDrawObject_Image missing;
    missing.Assign(dir.file("none.png"), {0, 0, 10, 10});
    EXPECT_TRUE(missing.Filename().empty());   // no such file: not assigned
    missing.Drawing(rc, 200, 200);

    TCustomDrawObject_Image removed;
    // Assigned while the file still exists and painted after its removal: the picture is read
    // again at the paint, which must then pass quietly.
    removed.Assign(file, {0, 0, 10, 10});
    std::filesystem::remove(file);
    removed.Drawing(rc, 200, 200);

    const std::string damaged = dir.file("damaged.png");
    // The file exists and begins like a PNG, so the failure comes from decoding and not from a
    // missing file.
    plat::core::writeFile(damaged, "\x89PNG but not really");
    TCustomDrawObject_Image broken;
    broken.Assign(damaged, {0, 0, 10, 10});
    broken.Drawing(rc, 200, 200);
    EXPECT_TRUE(rc.lines().empty()) << rc.text();

    // a picture whose top edge has no length (only a stream can make one)
    TCustomDrawObject_Image flat;
    // A new file is needed because the shared one was removed above.
    const std::string again = dir.file("again.png");
    ASSERT_TRUE(plat::gfx::Bitmap(4, 4, kRed).saveToFile(again));
    // Left and right are both 5, so the top edge runs from (5, 5) to (5, 5) and gives neither a
    // width nor a direction.
    flat.Assign(again, {5, 5, 5, 20});
    flat.setScale({0, 1});
    flat.Drawing(rc, 200, 200);
    EXPECT_TRUE(rc.lines().empty()) << rc.text();
}

} // namespace
