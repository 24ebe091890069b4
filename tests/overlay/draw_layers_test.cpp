// The raster canvas's layers: pictures put down into the drawing, stamps, blinking accents, cut
// areas, and the figure tool's recognition of drawn squares, circles and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fstream>
#include <vector>

#include "overlay/u_EDrawCanvas.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "platform/ui/timer.h"
#include "support/damaged_picture_files.h"

using namespace lumi::overlay;
using plat::gfx::Bitmap;
using plat::gfx::Color32;
using plat::gfx::IntRect;

namespace {

// The test's own thread is the main thread, before any stroke thread asks the dispatcher.
const bool kBoundToMain = (plat::core::Dispatcher::main().bindToCurrentThread(), true);

constexpr Color32 kWhite = 0xFFFFFFFFu;
constexpr Color32 kGreen = 0xFF00FF00u;
constexpr TColor kRedValue = 0x0000FF;

std::vector<TAdjustInfo> along(std::vector<TAdjustInfo> corners, int step) {
    std::vector<TAdjustInfo> pts{corners[0]};
    for (size_t i = 1; i < corners.size(); ++i) {
        const TAdjustInfo a = corners[i - 1], b = corners[i];
        const int n = std::max(std::abs(b.X - a.X), std::abs(b.Y - a.Y)) / step;
        for (int k = 1; k <= n; ++k) pts.push_back({a.X + (b.X - a.X) * k / n, a.Y + (b.Y - a.Y) * k / n});
    }
    return pts;
}

bool near(const TAdjustInfo& p, const TAdjustInfo& q, int d) {
    return std::abs(p.X - q.X) <= d && std::abs(p.Y - q.Y) <= d;
}

TEST(FigureRecognition, DrawnShapesBecomeFigures) {
    std::vector<TAdjustInfo> v;

    // A square drawn round: a closed polyline with a vertex at each corner.
    const std::vector<TAdjustInfo> corners{{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}};
    ASSERT_EQ(RecogniseFigure(along(corners, 4), 100, v), fkPolyline);
    ASSERT_EQ(v.size(), 5u);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(near(v[i], corners[i], 4)) << i;

    // A circle: the ellipse of its box.
    std::vector<TAdjustInfo> circle;
    for (int i = 0; i <= 72; ++i)
        circle.push_back({int(std::lround(50 + 30 * std::cos(i * M_PI / 36))),
                          int(std::lround(50 + 30 * std::sin(i * M_PI / 36)))});
    ASSERT_EQ(RecogniseFigure(circle, 100, v), fkEllipse);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(near(v[0], {20, 20}, 1));
    EXPECT_TRUE(near(v[1], {80, 80}, 1));

    // A straight line: its two ends. Along (1, 5) the cosine of the straight turn computes to just
    // below -1, which must still count as straight.
    std::vector<TAdjustInfo> line;
    for (int i = 0; i <= 20; ++i) line.push_back({i, 5 * i});
    ASSERT_EQ(RecogniseFigure(line, 100, v), fkPolyline);
    EXPECT_EQ(v, (std::vector<TAdjustInfo>{{0, 0}, {20, 100}}));

    // A scribble keeps its shape: a vertex after each of its sharp turns, no ellipse.
    const std::vector<TAdjustInfo> tips{{0, 0}, {10, 40}, {20, 0}, {30, 40}, {40, 0}};
    ASSERT_EQ(RecogniseFigure(along(tips, 2), 100, v), fkPolyline);
    ASSERT_EQ(v.size(), tips.size());
    for (size_t i = 0; i < tips.size(); ++i) EXPECT_TRUE(near(v[i], tips[i], 2)) << i;

    // Three points or fewer are no figure.
    EXPECT_EQ(RecogniseFigure({{0, 0}, {10, 10}, {20, 0}}, 100, v), fkNone);
    EXPECT_TRUE(v.empty());
}

TEST(FigureRecognition, AWiderCornerAngleKeepsMoreCorners) {
    // Gentle bends of about 35 degrees: corners only for the wider angle.
    const auto path = along({{0, 0}, {60, 0}, {110, 35}, {170, 35}, {220, 70}}, 5);
    std::vector<TAdjustInfo> narrow, wide;
    ASSERT_EQ(RecogniseFigure(path, 100, narrow), fkPolyline);
    ASSERT_EQ(RecogniseFigure(path, 150, wide), fkPolyline);
    EXPECT_GT(wide.size(), narrow.size());
}

TEST(Blink, AlphaRunsDownAndUpWithAPeriodOfTwentyTwoSteps) {
    int count = TBlinkThread::kFirstCount;
    uint8_t a = 255;
    std::vector<int> seen;
    for (int i = 0; i < 23; ++i) seen.push_back(a = TBlinkThread::NextAlpha(a, count));
    EXPECT_EQ(seen[0], 230);
    EXPECT_EQ(seen[9], 5);
    EXPECT_EQ(seen[10], 0);
    EXPECT_EQ(seen[11], 25);
    EXPECT_EQ(seen[20], 250);
    EXPECT_EQ(seen[21], 255);
    EXPECT_EQ(seen[22], 230);
}

struct LayersTest : ::testing::Test {
    plat::core::ManualClock clock;
    plat::core::ScopedClock scoped{clock};
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService useTimers{timers};
    TDrawCanvas canvas{60, 40, false};

    void settle() {
        plat::core::Dispatcher::main().pumpWhile([&] { return !canvas.DrawThread().Completed(); });
    }
    void click(int x, int y) {
        canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, x, y);
        canvas.FOnMouseUp(TMouseButton::mbLeft, 0, x, y);
    }
    void drag(std::vector<std::pair<int, int>> pts) {
        canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, pts[0].first, pts[0].second);
        for (size_t i = 1; i + 1 < pts.size(); ++i) canvas.FOnMouseMove(ssLeft, pts[i].first, pts[i].second);
        canvas.FOnMouseUp(TMouseButton::mbLeft, 0, pts.back().first, pts.back().second);
        settle();
    }
    Bitmap shown() {
        Bitmap out(canvas.DrawBitmap().width(), canvas.DrawBitmap().height());
        canvas.PaintTo(out, out.bounds());
        return out;
    }
    static Bitmap picture(int w, int h, Color32 fill, Color32 corner) {
        Bitmap b(w, h, fill);
        b.setPixel(0, 0, corner);
        return b;
    }
    static bool same(const Bitmap& a, const Bitmap& b) {
        if (a.width() != b.width() || a.height() != b.height()) return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return false;
        return true;
    }
};

TEST_F(LayersTest, PictureIsShownThenPutDownMovedAndUndone) {
    // 10 x 6 green with a blue pixel at (0,0) and a keyed white one at (1,0).
    Bitmap pic = picture(10, 6, kGreen, 0xFF0000FFu);
    pic.setPixel(1, 0, kWhite);
    canvas.SetBackGround(TColor(0x000000));   // black, so that the keyed pixel shows
    const Bitmap black(canvas.DrawBitmap());
    ASSERT_TRUE(canvas.LoadImage(pic, true, 0xFFFFFF));
    ASSERT_EQ(canvas.UserLayerCount(), 1);
    EXPECT_EQ(canvas.Layers()[0]->Bounds(), (IntRect{25, 17, 35, 23}));   // centred in the parent
    EXPECT_TRUE(same(canvas.DrawBitmap(), black));                         // only shown, not drawn
    EXPECT_EQ(shown().pixel(25, 17), 0xFF0000FFu);
    EXPECT_EQ(shown().pixel(26, 17), 0xFF000000u);                         // keyed out

    // Dragged by 5, 3 and put down by a press elsewhere.
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 30, 20);
    canvas.FOnMouseMove(ssLeft, 35, 23);
    canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 35, 23);
    EXPECT_EQ(canvas.Layers()[0]->Bounds(), (IntRect{30, 20, 40, 26}));
    EXPECT_EQ(canvas.UndoCount(), 0u);
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
    EXPECT_FALSE(canvas.IsDraw());                                         // no stroke begins
    EXPECT_EQ(canvas.UserLayerCount(), 0);
    EXPECT_EQ(canvas.DrawBitmap().pixel(30, 20), 0xFF0000FFu);
    EXPECT_EQ(canvas.DrawBitmap().pixel(31, 20), 0xFF000000u);
    EXPECT_EQ(canvas.DrawBitmap().pixel(39, 25), kGreen);
    EXPECT_EQ(canvas.UndoCount(), 1u);
    canvas.Undo();
    EXPECT_TRUE(same(canvas.DrawBitmap(), black));
}

TEST_F(LayersTest, ResizedAtItsGripAndPutDownByADoubleClick) {
    ASSERT_TRUE(canvas.LoadImage(Bitmap(10, 6, kGreen), false, 0));
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 34, 22);   // the bottom-right corner
    canvas.FOnMouseMove(ssLeft, 44, 25);
    canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 44, 25);
    EXPECT_EQ(canvas.Layers()[0]->Bounds(), (IntRect{25, 17, 45, 26}));
    canvas.FOnDblClick();
    EXPECT_EQ(canvas.UserLayerCount(), 0);
    EXPECT_EQ(canvas.DrawBitmap().pixel(44, 25), kGreen);       // stretched to its new size
    EXPECT_EQ(canvas.DrawBitmap().pixel(45, 25), kWhite);
}

TEST_F(LayersTest, OnePictureAtATimeUnlessMultiLoad) {
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        canvas.Clear();
        canvas.SetMultiLoadImage(multi);
        canvas.LoadImage(Bitmap(4, 4, kGreen), false, 0);
        canvas.LoadImage(Bitmap(6, 6, 0xFF0000FFu), false, 0);
        EXPECT_EQ(canvas.UserLayerCount(), multi ? 2 : 1);
    }
}

TEST_F(LayersTest, PictureMadeWhileZoomedIsPutDownWhereItShows) {
    canvas.SetZoom(200);
    ASSERT_TRUE(canvas.LoadImage(Bitmap(10, 6, kGreen), false, 0));
    const IntRect at = canvas.Layers()[0]->Bounds();
    canvas.FlattenLayers(true);
    EXPECT_EQ(canvas.DrawBitmap().pixel(at.left, at.top), kGreen);
    EXPECT_EQ(canvas.DrawBitmap().pixel(at.right - 1, at.bottom - 1), kGreen);
    EXPECT_EQ(canvas.DrawBitmap().pixel(at.right, at.bottom), kWhite);
}

TEST_F(LayersTest, StampFollowsThePointerAndEachClickStampsIt) {
    // 5 x 5 red on white: the white of its top-left pixel is keyed out.
    Bitmap stamp = picture(5, 5, kWhite, kWhite);
    for (int i = 0; i < 5; ++i) stamp.setPixel(2, i, 0xFFFF0000u);
    ASSERT_TRUE(canvas.SetStamp(stamp));
    EXPECT_EQ(canvas.PenTool(), ptStamp);
    canvas.SetBackGround(TColor(0x00FF00));
    ASSERT_TRUE(canvas.SetStamp(stamp));   // a new background took the layers; stamp again
    canvas.FOnMouseMove(0, 20, 20);
    EXPECT_EQ(canvas.FindStampLayer()->Bounds(), (IntRect{18, 18, 23, 23}));
    click(20, 20);
    canvas.FOnMouseMove(0, 40, 10);
    click(40, 10);
    EXPECT_EQ(canvas.DrawBitmap().pixel(20, 18), 0xFFFF0000u);
    EXPECT_EQ(canvas.DrawBitmap().pixel(19, 20), kGreen);   // the keyed white is not stamped
    EXPECT_EQ(canvas.DrawBitmap().pixel(40, 8), 0xFFFF0000u);
    EXPECT_EQ(canvas.UndoCount(), 2u);
    canvas.SetPenTool(ptPen);                               // stamping ends
    EXPECT_EQ(canvas.FindStampLayer(), nullptr);
    canvas.Undo();                                          // the second stamp only
    EXPECT_EQ(canvas.DrawBitmap().pixel(40, 8), kGreen);
    EXPECT_EQ(canvas.DrawBitmap().pixel(20, 18), 0xFFFF0000u);
}

TEST_F(LayersTest, CutMovesTheAreaOntoALayerAndKeepsTheRest) {
    canvas.SetPenColor(kRedValue);
    drag({{5, 30}, {20, 30}, {40, 30}, {55, 30}});
    drag({{5, 8}, {20, 8}, {30, 8}});
    const size_t strokes = canvas.DrawEvents().size();
    canvas.SetPenTool(ptCopy);
    drag({{2, 2}, {20, 14}, {34, 14}});   // the last move's corner counts: (2,2) .. (20,14)
    ASSERT_EQ(canvas.UserLayerCount(), 1);
    EXPECT_EQ(canvas.PenTool(), ptPen);
    EXPECT_EQ(canvas.DrawBitmap().pixel(15, 8), kWhite);        // cut out
    EXPECT_NE(canvas.DrawBitmap().pixel(30, 30), kWhite);       // the rest stays
    EXPECT_EQ(canvas.DrawEvents().size(), strokes);
    const TCanvasLayer& piece = *canvas.Layers()[0];
    EXPECT_EQ(piece.Bitmap.width(), 18);
    EXPECT_NE(piece.Bitmap.pixel(13, 6), kWhite);               // the stroke went with it
    canvas.FlattenLayers(false);
    canvas.Undo();                                              // the cut is taken back
    EXPECT_NE(canvas.DrawBitmap().pixel(15, 8), kWhite);
}

TEST_F(LayersTest, AccentBlinksUntilTheNextPress) {
    canvas.SetPenColor(kRedValue);
    canvas.SetPenTool(ptAccent);
    const Bitmap before(canvas.DrawBitmap());
    drag({{10, 20}, {20, 20}, {30, 20}, {40, 20}});
    EXPECT_TRUE(same(canvas.DrawBitmap(), before));   // the stroke is on the blinking layer only
    ASSERT_EQ(canvas.Layers().size(), 1u);
    const TCanvasLayer& accent = *canvas.Layers()[0];
    EXPECT_NE(shown().pixel(25, 20), kWhite);
    EXPECT_EQ(accent.Bitmap.pixel(0, 0), 0u);         // untouched pixels are fully transparent
    timers.advance(TBlinkThread::kStepMs - 1);
    EXPECT_EQ(accent.Bitmap.masterAlpha(), 255);
    timers.advance(1);
    EXPECT_EQ(accent.Bitmap.masterAlpha(), 230);
    timers.advance(TBlinkThread::kStepMs);
    EXPECT_EQ(accent.Bitmap.masterAlpha(), 205);
    canvas.SetPenTool(ptPen);
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 5, 35);
    EXPECT_TRUE(canvas.Layers().empty());
    EXPECT_EQ(timers.running(), 0u) << "the blinking ends with its layer";
}

TEST_F(LayersTest, AccentInTheColourAlreadyThereLeavesAnEmptyLayer) {
    canvas.SetPenColor(0xFFFFFF);
    canvas.SetPenTool(ptAccent);
    drag({{10, 20}, {20, 20}, {30, 20}});
    ASSERT_EQ(canvas.Layers().size(), 1u);
    const Bitmap& b = canvas.Layers()[0]->Bitmap;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) ASSERT_EQ(b.pixel(x, y), 0u) << x << "," << y;
}

TEST_F(LayersTest, AccentShowsOnATransparentDrawing) {
    TDrawCanvas pen(60, 40, true);
    pen.SetBackGround(TColor(0));
    pen.DrawBitmap().clear(0);
    pen.SetPenTool(ptAccent);
    pen.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 10, 20);
    pen.FOnMouseMove(ssLeft, 30, 20);
    pen.FOnMouseUp(TMouseButton::mbLeft, 0, 40, 20);
    ASSERT_EQ(pen.Layers().size(), 1u);
    const Bitmap& b = pen.Layers()[0]->Bitmap;
    int visible = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) visible += (b.pixel(x, y) >> 24) > 0;
    EXPECT_GT(visible, 20);
}

TEST_F(LayersTest, FigureToolDrawsTheRecognisedFigure) {
    canvas.SetPenColor(kRedValue);
    canvas.SetPenTool(ptAdjustFigure);
    // A wobbly horizontal stroke becomes one straight line from its start to its end.
    drag({{5, 20}, {15, 21}, {25, 20}, {35, 21}, {45, 20}, {55, 20}});
    std::vector<RDrawData> lines;
    for (const auto& d : canvas.DrawEvents())
        if (d->DrawInfo.Tool == ptLine) lines.push_back(d->DrawInfo);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].SP.x, 5);
    EXPECT_EQ(lines[0].EP.x, 55);
    EXPECT_NE(canvas.DrawBitmap().pixel(30, 20), kWhite);
    EXPECT_EQ(canvas.DrawBitmap().pixel(35, 23), kWhite);   // the wobble's preview is gone
    EXPECT_EQ(canvas.UndoCount(), 1u);   // the preview's snapshot was taken back with it
    canvas.Undo();
    EXPECT_EQ(canvas.DrawBitmap().pixel(30, 20), kWhite);

    // A stroke of three points draws nothing.
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    canvas.FOnMouseMove(ssLeft, 20, 10);
    canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 30, 10);
    settle();
    EXPECT_EQ(canvas.DrawBitmap().pixel(20, 10), kWhite);
}

// Metafiles, missing files and damaged pictures (cut short, their middle gone) are refused by the
// picture tools and the background, each told with its file; the drawing, the layers and the tool
// stay. A file of a kind the pen does not read is left alone without a word.
TEST_F(LayersTest, PicturesThatCannotBeReadAreRefusedAndTold) {
    plat::core::TempDir dir;
    std::vector<std::string> told;
    canvas.Callback_PictureNotRead = [&](const std::string& f) { told.push_back(f); };
    const std::string wmf = dir.path() + "/drawing.wmf";
    std::ofstream(wmf) << "not readable here";
    std::vector<std::string> files = {wmf, dir.path() + "/missing.bmp"};
    for (const std::string& f : test_support::writeDamagedPictures(dir.path(), {".JPG", ".BMP"})) files.push_back(f);
    ASSERT_EQ(files.size(), 5u);
    canvas.SetBackGround(picture(60, 40, kGreen, kGreen));
    drag({{5, 5}, {20, 5}, {30, 5}, {40, 5}});
    const Bitmap before = shown();
    const std::function<bool(const std::string&)> uses[] = {
        [&](const std::string& f) { return canvas.LoadImage(f, false, 0); },
        [&](const std::string& f) { return canvas.SetStamp(f); },
        [&](const std::string& f) { canvas.SetBackGround(f); return false; },
    };
    for (const auto& use : uses)
        for (const std::string& f : files) {
            SCOPED_TRACE(f);
            told.clear();
            EXPECT_FALSE(use(f));
            EXPECT_EQ(told, std::vector<std::string>{f});
            EXPECT_EQ(canvas.UserLayerCount(), 0);
            EXPECT_EQ(canvas.PenTool(), ptPen);
            EXPECT_TRUE(same(shown(), before));
        }
    told.clear();
    EXPECT_FALSE(canvas.LoadImage(dir.path() + "/page.png", false, 0));
    EXPECT_TRUE(told.empty());
    const std::string good = dir.path() + "/good.BMP";
    ASSERT_TRUE(test_support::detailedPicture(20, 10).saveToFile(good));
    EXPECT_TRUE(canvas.LoadImage(good, false, 0));
    EXPECT_EQ(canvas.UserLayerCount(), 1);
    EXPECT_TRUE(told.empty());
}

} // namespace
