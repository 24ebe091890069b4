#pragma once
// A drawing board of 400 x 300 in a headless scene of the same size, its draw threads stepped by
// hand; pointer input goes through the scene like a user's.
#include "board/u_KESTACanvas.h"

#include "platform/core/dispatcher.h"
#include "platform/gfx/color.h"
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

namespace board_test {

using namespace lumi::board;

constexpr int kBoardW = 400;
constexpr int kBoardH = 300;
constexpr TColor kBlue = 0x00FF0000;   // class-library colour: blue
constexpr TColor kRed = 0x000000FF;

// Opaque blue (within the anti-aliasing of a stroke's core).
inline bool isBlue(plat::gfx::Color32 c)
{
    return plat::gfx::alphaOf(c) > 200 && plat::gfx::blueOf(c) > 200 && plat::gfx::redOf(c) < 60;
}
inline bool isRed(plat::gfx::Color32 c)
{
    return plat::gfx::alphaOf(c) > 200 && plat::gfx::redOf(c) > 200 && plat::gfx::blueOf(c) < 60;
}
inline int alphaAt(const plat::gfx::Bitmap& b, int x, int y)
{
    return plat::gfx::alphaOf(b.pixel(x, y));
}
// Number of pixels in the rectangle that are not fully transparent.
inline int inkIn(const plat::gfx::Bitmap& b, int l, int t, int r, int btm)
{
    int n = 0;
    for (int y = t; y < btm; ++y)
        for (int x = l; x < r; ++x)
            n += plat::gfx::alphaOf(b.pixel(x, y)) > 0;
    return n;
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::core::Dispatcher::main().bindToCurrentThread();
        scene.setSize(kBoardW, kBoardH);
        board = makeBoard({});
    }
    void TearDown() override { board.reset(); }

    std::unique_ptr<TKESTACanvas> makeBoard(TKESTACanvasSetup setup)
    {
        board.reset();
        setup.StartThreads = false;
        auto b = std::make_unique<TKESTACanvas>(&scene, kBoardW, kBoardH, 80, 60, std::move(setup));
        b->SetParent(&scene.root());
        b->OnCmdPattern = [this](TKESTACanvas*) { ++cmdEvents; };
        b->OnChangePenTool = [this](TKESTACanvas*) { ++toolEvents; };
        return b;
    }

    // Runs the steps of every draw thread until all have handed over.
    void drain()
    {
        for (int round = 0; round < 4; ++round) {
            for (size_t i = 0; i <= TKESTACanvas::kThreadPoolSize; ++i) {
                TCustomDrawThread* t = i == 0 ? board->MainDrawThread() : board->PoolThread(i - 1);
                for (int n = 0; (t->QueueCount() > 0 || t->DrawObject()) && n < 5000; ++n)
                    t->ProcessStep();
            }
        }
    }
    // A mouse drag through the scene along the points, then drained.
    void drag(const std::vector<TvgPoint>& pts)
    {
        using plat::scene::MouseButton;
        using plat::scene::ShiftLeft;
        scene.mouseDown(MouseButton::Left, ShiftLeft, pts.front().x, pts.front().y);
        for (size_t i = 1; i < pts.size(); ++i)
            scene.mouseMove(ShiftLeft, pts[i].x, pts[i].y);
        scene.mouseUp(MouseButton::Left, plat::scene::ShiftNone, pts.back().x, pts.back().y);
        drain();
    }
    void click(float x, float y) { drag({{x, y}}); }
    // A stroke with the given tool from a to b in a few steps.
    void stroke(TCustomPenTool tool, TvgPoint a, TvgPoint b, int steps = 8)
    {
        board->SetPenTool(tool);
        std::vector<TvgPoint> pts;
        for (int i = 0; i <= steps; ++i)
            pts.push_back({a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
        drag(pts);
    }
    template <class T>
    int countOf() const
    {
        int n = 0;
        for (TCustomDrawObject* o : board->Objects())
            n += typeid(*o) == typeid(T);
        return n;
    }

    plat::scene::Scene scene;
    std::unique_ptr<TKESTACanvas> board;
    int cmdEvents = 0;
    int toolEvents = 0;
};

} // namespace board_test
