// The transparent pen's canvas and host with a fake overlay screen and a fake hook: the tile grid,
// the tile pictures, the throttled pushes and the idle flush, pause and resume, the rubber band,
// and the host's start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/u_transparent.h"
#include "platform/core/dispatcher.h"
#include "support/stand_ins/overlay_screen.h"
#include "support/stand_ins/mouse_hook.h"

using namespace lumi::overlay;
using plat::core::ScreenRect;
using plat::desktop::FakeOverlayScreen;
using plat::gfx::IntRect;

namespace {

// The canvas with its change report in reach.
struct Probe : TTransparentCanvas {
    using TTransparentCanvas::DrawingChanged;
    using TTransparentCanvas::TTransparentCanvas;
};

struct TileTest : ::testing::Test {
    // The stroke thread hands its work to this thread.
    bool bound = (plat::core::Dispatcher::main().bindToCurrentThread(), true);
    FakeOverlayScreen screen{{0, 0, 1920, 1080}};
    plat::desktop::ScopedOverlayScreen scopedScreen{screen};
    plat::input::ScopedFakeMouseHooks hooks;

    void settle(TDrawCanvas& c) {
        plat::core::Dispatcher::main().pumpWhile([&] { return !c.DrawThread().Completed(); });
    }
    // A hook event as the hook's thread gives it, then the posted gesture on the main thread.
    void send(uint32_t msg, int x, int y, uint32_t t) {
        hooks.last->feed({msg, x, y, t});
        plat::core::Dispatcher::main().processPending();
    }
    static int pushesOf(const FakeOverlayScreen::Window& w) { return int(w.pushes.size()); }
};

TEST(TileGrid, CoversTheScreenExactlyOnceInRowsOfAbout200Pixels) {
    struct Case {
        int w, h;
        std::vector<int> widths, heights;
    } cases[] = {
        {1920, 1080, {213, 213, 213, 213, 213, 213, 213, 213, 216}, {216, 216, 216, 216, 216}},
        {1280, 1024, {213, 213, 213, 213, 213, 215}, {204, 204, 204, 204, 208}},
        {150, 90, {150}, {90}},   // smaller than one tile: one tile, no division by zero
        {399, 200, {399}, {200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto grid = TTransparentCanvas::TileGrid(c.w, c.h);
        ASSERT_EQ(grid.size(), c.widths.size() * c.heights.size());
        long area = 0;
        for (size_t i = 0; i < grid.size(); ++i) {
            const size_t row = i / c.widths.size(), col = i % c.widths.size();
            EXPECT_EQ(grid[i].width(), c.widths[col]);
            EXPECT_EQ(grid[i].height(), c.heights[row]);
            if (col > 0) EXPECT_EQ(grid[i].left, grid[i - 1].right);
            if (row > 0) EXPECT_EQ(grid[i].top, grid[i - c.widths.size()].bottom);
            area += long(grid[i].width()) * grid[i].height();
        }
        EXPECT_EQ(area, long(c.w) * c.h);
        EXPECT_EQ(grid.back().right, c.w);
        EXPECT_EQ(grid.back().bottom, c.h);
    }
    EXPECT_TRUE(TTransparentCanvas::TileGrid(0, 1080).empty());
}

TEST_F(TileTest, ChangesWaitForEveryFortiethOrTheIdleFlushAndAFailedPushStaysDirty) {
    Probe canvas(0, screen.desktop);
    ASSERT_EQ(screen.windows.size(), 45u);
    canvas.Clear();   // every tile pushed once, transparent
    for (const auto& w : screen.windows) ASSERT_EQ(pushesOf(*w), 1);
    screen.pushLog.clear();
    canvas.Speed = 0;

    const IntRect twoTiles{200, 10, 230, 20};   // across tiles 0 and 1
    for (int i = 1; i < 40; ++i) canvas.DrawingChanged(twoTiles);
    EXPECT_TRUE(screen.pushLog.empty());
    EXPECT_EQ(canvas.DirtyTileCount(), 2u);
    canvas.DrawingChanged(twoTiles);   // the 40th
    EXPECT_EQ(screen.pushLog, (std::vector<int>{0, 1}));
    EXPECT_EQ(canvas.DirtyTileCount(), 0u);
    EXPECT_EQ(canvas.Speed, 0);

    // Dirty tiles are pushed by the flush in the order they changed.
    canvas.DrawingChanged({1900, 1070, 1910, 1075});   // the last tile
    canvas.DrawingChanged({5, 5, 6, 6});
    screen.pushLog.clear();
    screen.failPushes = true;
    canvas.FlushTiles();
    EXPECT_EQ(canvas.DirtyTileCount(), 2u);   // nothing shown: both stay to be pushed
    screen.failPushes = false;
    canvas.FlushTiles();
    EXPECT_EQ(screen.pushLog, (std::vector<int>{44, 0}));
    EXPECT_EQ(canvas.DirtyTileCount(), 0u);
}

TEST_F(TileTest, AChangeReachesExactlyTheTilesItTouches) {
    // Screens whose last column and row are wider than the others, and one of a single tile.
    for (const ScreenRect desktop :
         {ScreenRect{0, 0, 1920, 1080}, ScreenRect{0, 0, 1280, 1024}, ScreenRect{0, 0, 150, 90}}) {
        SCOPED_TRACE(std::to_string(desktop.right) + "x" + std::to_string(desktop.bottom));
        FakeOverlayScreen own{desktop};
        plat::desktop::ScopedOverlayScreen scoped{own};
        Probe canvas(0, desktop);
        canvas.Clear();
        const int w = desktop.right, h = desktop.bottom;
        const IntRect changes[] = {
            {-20, -20, -2, -2},              // beside the desktop
            {0, 0, 1, 1},                    // the first pixel
            {w - 1, h - 1, w + 30, h + 30},  // the last pixel and beyond
            {212, 200, 216, 218},            // about a corner of four tiles on the larger screens
            {w - 220, h / 2, w - 200, h / 2 + 1},
            {5, h - 3, w - 5, h - 2},        // across the last row
            {-5, -5, w + 5, h + 5},          // all of it
        };
        for (const IntRect& r : changes) {
            SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                         std::to_string(r.bottom));
            // The change report takes one pixel more on every side.
            const IntRect grown{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
            std::vector<int> touched;
            for (size_t i = 0; i < own.windows.size(); ++i) {
                const ScreenRect& t = own.windows[i]->rect;
                if (!grown.intersected({t.left, t.top, t.right, t.bottom}).empty()) touched.push_back(int(i));
            }
            own.pushLog.clear();
            canvas.Speed = 0;
            canvas.DrawingChanged(r);
            canvas.FlushTiles();
            EXPECT_EQ(own.pushLog, touched);
        }
    }
}

TEST_F(TileTest, AStrokeShowsInTheTilesItCrossesPixelForPixel) {
    Probe canvas(0, screen.desktop);
    canvas.Clear();
    canvas.SetPenColor(0x0000FF);
    canvas.SetPenWidth(6);
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 190, 100);
    for (int x = 192; x <= 240; x += 4) canvas.FOnMouseMove(ssLeft, x, 100);
    canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 240, 100);
    settle(canvas);
    canvas.FlushTiles();
    const plat::gfx::Bitmap& drawing = canvas.DrawBitmap();
    int drawn = 0;
    for (int t : {0, 1}) {
        const auto& w = *screen.windows[size_t(t)];
        ASSERT_GE(pushesOf(w), 2);
        const plat::gfx::Bitmap& shown = w.pushes.back();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                ASSERT_EQ(shown.pixel(x, y), drawing.pixel(x + w.rect.left, y + w.rect.top));
                drawn += shown.pixel(x, y) >> 24 ? 1 : 0;
            }
    }
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(pushesOf(*screen.windows[2]), 1);   // untouched tiles are not pushed again
}

TEST_F(TileTest, TheRubberBandShowsInTheTilesAndLeavesNothingBehind) {
    Probe canvas(0, screen.desktop);
    canvas.Clear();
    canvas.SetPenTool(ptRectangle);
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 20, 20);
    canvas.FOnMouseMove(ssLeft, 120, 80);
    canvas.FlushTiles();
    auto opaqueIn = [&](const IntRect& r) {
        const plat::gfx::Bitmap& shown = screen.windows[0]->pushes.back();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += shown.pixel(x, y) == 0xFF000000u ? 1 : 0;
        return n;
    };
    EXPECT_GT(opaqueIn({20, 19, 121, 22}), 30);   // the top edge of the outline, black
    EXPECT_EQ(opaqueIn({25, 25, 115, 75}), 0);    // inside stays clear
    canvas.FOnMouseMove(ssLeft, 60, 60);
    canvas.FlushTiles();
    EXPECT_EQ(opaqueIn({65, 65, 125, 85}), 0);    // the old outline is gone
    EXPECT_GT(opaqueIn({20, 19, 61, 22}), 10);
    canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 60, 60);
    settle(canvas);
    canvas.FlushTiles();
    // Only the drawn rectangle remains: the tile equals the drawing.
    const plat::gfx::Bitmap& shown = screen.windows[0]->pushes.back();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(shown.pixel(x, y), canvas.DrawBitmap().pixel(x, y)) << x << "," << y;
}

TEST_F(TileTest, ALargeEraserBandShowsAlongItsEdgesOnlyAndLeavesNothingBehind) {
    Probe canvas(0, screen.desktop);
    canvas.Clear();
    canvas.SetPenTool(ptEraserRect);
    // What the tile under a point of the desktop shows now.
    auto shownAt = [&](int x, int y) {
        for (const auto& w : screen.windows)
            if (x >= w->rect.left && x < w->rect.right && y >= w->rect.top && y < w->rect.bottom)
                return w->pushes.back().pixel(x - w->rect.left, y - w->rect.top);
        return 0u;
    };
    auto pushesAt = [&](int x, int y) {
        for (const auto& w : screen.windows)
            if (x >= w->rect.left && x < w->rect.right && y >= w->rect.top && y < w->rect.bottom) return pushesOf(*w);
        return -1;
    };
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 100, 100);
    canvas.FOnMouseMove(ssLeft, 1500, 900);
    canvas.FlushTiles();
    auto bandNear = [&](int x, int y) {
        int n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) n += shownAt(x + dx, y + dy) == 0xFF000000u ? 1 : 0;
        return n;
    };
    for (auto [x, y] : {std::pair{100, 100}, {1500, 900}, {800, 100}, {800, 900}, {100, 500}, {1500, 500}})
        EXPECT_GT(bandNear(x, y), 0) << x << "," << y;
    EXPECT_EQ(pushesAt(800, 500), 1);   // inside the band: nothing to show again
    EXPECT_EQ(shownAt(800, 500), 0u);

    canvas.FOnMouseMove(ssLeft, 700, 400);
    canvas.FlushTiles();
    for (auto [x, y] : {std::pair{1500, 900}, {1100, 900}, {1500, 600}}) EXPECT_EQ(bandNear(x, y), 0) << x << "," << y;
    EXPECT_GT(bandNear(700, 400), 0);

    canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 700, 400);
    settle(canvas);
    canvas.FlushTiles();
    for (size_t i = 0; i < screen.windows.size(); ++i) {
        const auto& w = *screen.windows[i];
        const plat::gfx::Bitmap& shown = w.pushes.back();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), canvas.DrawBitmap().pixel(x + w.rect.left, y + w.rect.top)) << i;
    }
}

TEST_F(TileTest, TheHostStartsPausedShowsAfter300MsAndPausesAndResumes) {
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService scopedTimers{timers};
    TtransparentForm form;
    std::vector<TColor> colours;
    form.OnChangePenColor = [&](TColor c) { colours.push_back(c); };
    EXPECT_EQ(form.PenColor(), TtransparentForm::kDefaultPenColor);
    // Nothing is made before the pen is needed; what it is given meanwhile is kept.
    EXPECT_EQ(hooks.last, nullptr);
    EXPECT_TRUE(screen.windows.empty());
    form.OnSetPenTool(ptMarker);
    form.PauseHook();
    EXPECT_EQ(form.HookStatus(), plat::input::HookStatus::Off);

    form.Show();
    ASSERT_NE(hooks.last, nullptr);
    EXPECT_EQ(form.Canvas().PenTool(), ptMarker);
    EXPECT_EQ(form.Canvas().PenColor(), TtransparentForm::kDefaultPenColor);
    EXPECT_EQ(hooks.last->status(), plat::input::HookStatus::Paused);
    for (const auto& w : screen.windows) EXPECT_FALSE(w->visible);
    timers.advance(299);
    EXPECT_FALSE(screen.windows[0]->visible);
    timers.advance(1);
    EXPECT_EQ(hooks.last->status(), plat::input::HookStatus::Running);
    for (const auto& w : screen.windows) EXPECT_TRUE(w->visible);
    EXPECT_EQ(timers.running(), 0u);   // once

    // A drag over the desktop draws; the tiles keep it while paused and show it again.
    form.OnSetPenWidth(8);
    send(plat::input::kHookLeftDown, 300, 300, 0);
    for (int i = 1; i <= 10; ++i) send(plat::input::kHookMove, 300 + 10 * i, 300, uint32_t(10 * i));
    send(plat::input::kHookLeftUp, 400, 300, 200);
    settle(form.Canvas());
    EXPECT_NE(form.Canvas().DrawBitmap().pixel(350, 300) >> 24, 0u);

    form.PauseActive();
    for (const auto& w : screen.windows) EXPECT_FALSE(w->visible);
    EXPECT_EQ(hooks.last->status(), plat::input::HookStatus::Paused);
    EXPECT_TRUE(hooks.last->feed({plat::input::kHookLeftDown, 300, 300, 1000}));   // the click reaches the desktop
    form.ResumeActive();
    for (const auto& w : screen.windows) EXPECT_TRUE(w->visible);
    EXPECT_NE(form.Canvas().DrawBitmap().pixel(350, 300) >> 24, 0u);

    form.OnSetPenColor(0x00FF00);
    EXPECT_EQ(colours, (std::vector<TColor>{0x00FF00}));
    form.Close();
    EXPECT_FALSE(form.Visible());
    for (const auto& w : screen.windows) EXPECT_FALSE(w->visible);
}

TEST_F(TileTest, AGrownDesktopGetsANewGridAndKeepsTheDrawing) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        FakeOverlayScreen own{{0, 0, 1280, 1024}};
        plat::desktop::ScopedOverlayScreen scoped{own};
        Probe canvas(0, own.desktop);
        canvas.Clear();
        if (shown) canvas.ResumeActive();
        canvas.SetPenWidth(6);
        canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 100, 1000);
        for (int x = 110; x <= 300; x += 10) canvas.FOnMouseMove(ssLeft, x, 1000);
        canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 300, 1000);
        const size_t before = own.windows.size();
        // A projector beside the screen: the desktop grows to the right and down.
        own.setDesktop({0, 0, 3200, 1200});
        plat::core::Dispatcher::main().processPending();
        ASSERT_EQ(canvas.Desktop(), (ScreenRect{0, 0, 3200, 1200}));
        EXPECT_EQ(canvas.DrawBitmap().width(), 3200);
        const auto grid = TTransparentCanvas::TileGrid(3200, 1200);
        ASSERT_EQ(own.windows.size(), before + grid.size());
        for (size_t i = 0; i < before; ++i) EXPECT_FALSE(own.windows[i]->alive);
        for (size_t i = 0; i < grid.size(); ++i) {
            const auto& w = *own.windows[before + i];
            EXPECT_EQ(w.rect, grid[i]);
            EXPECT_EQ(w.visible, shown);
            ASSERT_FALSE(w.pushes.empty());
        }
        // The stroke is where it was, on the canvas and in its tile; the new area draws.
        EXPECT_NE(canvas.DrawBitmap().pixel(200, 1000) >> 24, 0u);
        const auto& tile = *own.windows[before + size_t(1000 / grid[0].height()) * 16 + 200 / grid[0].width()];
        EXPECT_NE(tile.pushes.back().pixel(200 - tile.rect.left, 1000 - tile.rect.top) >> 24, 0u);
        canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 2900, 1100);
        canvas.FOnMouseMove(ssLeft, 3000, 1100);
        canvas.FOnMouseUp(TMouseButton::mbLeft, 0, 3100, 1100);
        settle(canvas);
        EXPECT_NE(canvas.DrawBitmap().pixel(2980, 1100) >> 24, 0u);
    }
}

TEST_F(TileTest, ExceptWindowsMayLieOverTheTiles) {
    TtransparentForm form;
    const int first = form.AddExceptHandle(-1, 77);
    form.AddExceptHandle(-1, 78);
    EXPECT_EQ(screen.windowsAbove, (std::vector<uint64_t>{77, 78}));
    form.DelExceptHandle(first);
    EXPECT_EQ(screen.windowsAbove, (std::vector<uint64_t>{78}));
}

TEST_F(TileTest, ExceptEntriesGoToTheHookAndAnswerZeroWithoutOne) {
    {
        TtransparentForm form;
        EXPECT_EQ(form.AddExceptHandle(5, 77), 0);
        EXPECT_EQ(form.AddExceptHandle(5, 78), 1);
        form.DelExceptHandle(0);
        EXPECT_EQ(form.Canvas().RgnCanvas()->ExceptHandleCount(), 1u);
        EXPECT_EQ(form.AddExceptArea(-1, {0, 0, 10, 10}), 0);
    }
    plat::input::ScopedMouseHookFactory none{[](const std::string&) { return nullptr; }};
    TtransparentForm form;
    EXPECT_EQ(form.AddExceptHandle(5, 77), 0);
    EXPECT_FALSE(form.HookLoaded());
    EXPECT_EQ(form.AddExceptHandle(5, 78), 0);
}

} // namespace
