// Speed of the stroke renderers on a full-HD drawing: one freehand stroke of 100 records across
// the picture per iteration, per tool, and the same path drawn as a painter line of the same width
// (the peer, measured in the same run; the ratio is the renderer's time over the painter's).
// Then the transparent pen's main-thread work over its overlay tiles: a stroke, and one move of
// a dragged rectangle eraser, on a full-HD and a 4K desktop.
#include "bench/support/figure.h"
#include "overlay/u_EDrawThread.h"
#include "overlay/u_ETransparentCanvas.h"
#include "platform/core/dispatcher.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "support/stand_ins/mouse_hook.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace lumi::overlay;

namespace {

constexpr int kW = 1920, kH = 1080, kPoints = 100;
constexpr float kWidth = 6;

TRealPoint pathPoint(int i) {
    return {100 + float(i) * 17, 200 + float(i % 10) * 60, 100};
}

// The path as a painter line of the same width.
void painterStroke(plat::gfx::Bitmap& draw) {
    plat::gfx::Canvas& c = draw.canvas();
    c.setStrokeColor(0xFFFF0000u);
    c.setThickness(2 * kWidth);
    c.setCap(plat::gfx::LineCap::Round);
    for (int i = 1; i < kPoints; ++i) {
        const TRealPoint a = pathPoint(i - 1), b = pathPoint(i);
        c.drawLine({a.x, a.y}, {b.x, b.y});
    }
    benchmark::DoNotOptimize(draw.bits());
}

double secondsOf(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The renderer and the peer timed in turns, each figure the best of its turns, so that a busy
// machine slows both alike and a passing stall does not decide the ratio.
struct Figures {
    double own = 1e9, peer = 1e9;
};
Figures compare(const std::function<void()>& own, const std::function<void()>& peer, int turns = 7) {
    Figures f;
    for (int i = 0; i < turns; ++i) {
        f.peer = std::min(f.peer, secondsOf(peer));
        f.own = std::min(f.own, secondsOf(own));
    }
    return f;
}

void Stroke(benchmark::State& st) {
    const auto tool = TPenTool(st.range(0));
    const float r = tool == ptBrush ? kWidth : 100;
    plat::gfx::Bitmap draw(kW, kH, plat::gfx::kWhite), base(kW, kH, plat::gfx::kBlack);
    TDrawThread t(nullptr, false, false);
    t.SetDrawBitmap(&draw);
    t.SetBaseBitmap(&base);
    auto stroke = [&] {
        TRealPoint start = pathPoint(0);
        start.r = r;
        t.Draw_Move(start);
        for (int i = 1; i < kPoints; ++i) {
            RDrawData d{tool, 0x0000FF, kWidth, {}, pathPoint(i), 0};
            d.EP.r = r;
            t.Render(d);
        }
        benchmark::DoNotOptimize(draw.bits());
    };
    for (auto _ : st) stroke();
    st.SetItemsProcessed(st.iterations() * (kPoints - 1));
    plat::gfx::Bitmap peerDraw(kW, kH, plat::gfx::kWhite);
    const Figures f = compare(stroke, [&] { painterStroke(peerDraw); });
    st.counters["own_ms"] = f.own * 1000;
    st.counters["peer_ms"] = f.peer * 1000;
    st.counters["ratio"] = f.own / f.peer;
    static const char* const tools[] = {"pen", "brush", "marker", "eraser"};
    const int k = tool == ptPen ? 0 : tool == ptBrush ? 1 : tool == ptMarker ? 2 : 3;
    bench::figure(std::string("stroke renderer, ") + tools[k] + " (100 records, FHD): ours / painter line", f.own / f.peer, "x",
                  bench::noGoal(), "toolkit painter line", f.peer * 1000, "ms");
}
BENCHMARK(Stroke)->Arg(ptPen)->Arg(ptBrush)->Arg(ptMarker)->Arg(ptEraser)->Unit(benchmark::kMicrosecond);

void PainterPeer(benchmark::State& st) {
    plat::gfx::Bitmap draw(kW, kH, plat::gfx::kWhite);
    for (auto _ : st) painterStroke(draw);
    st.SetItemsProcessed(st.iterations() * (kPoints - 1));
}
BENCHMARK(PainterPeer)->Unit(benchmark::kMicrosecond);

// Overlay windows that take every push and keep nothing: the benchmark times the pen, not a screen.
struct NullScreen : plat::desktop::OverlayScreen {
    struct Window : plat::desktop::OverlayWindow {
        explicit Window(long& pushes) : pushes(pushes) {}
        void show() override {}
        void hide() override {}
        bool visible() const override { return true; }
        bool push(const plat::gfx::Bitmap& b, const plat::gfx::IntRect&) override {
            benchmark::DoNotOptimize(b.bits());
            ++pushes;
            return true;
        }
        long& pushes;
    };
    explicit NullScreen(plat::core::ScreenRect r) : desktop(r) {}
    plat::core::ScreenRect bounds() override { return desktop; }
    bool composited() override { return true; }
    std::unique_ptr<plat::desktop::OverlayWindow> createWindow(const plat::core::ScreenRect&) override {
        return std::make_unique<Window>(pushes);
    }
    plat::core::ScreenRect desktop;
    long pushes = 0;
};

// The transparent pen's whole main-thread path for one stroke: the renderer and the copy of each
// dab into the overlay tiles, and the tiles' pushes (to windows that keep nothing). Arguments: the
// screen's width (height 9/16 of it) and the tool.
void TransparentStroke(benchmark::State& st) {
    plat::core::Dispatcher::main().bindToCurrentThread();
    const int w = int(st.range(0)), h = w * 9 / 16;
    NullScreen screen{{0, 0, w, h}};
    plat::desktop::ScopedOverlayScreen scoped{screen};
    plat::input::ScopedFakeMouseHooks hooks;
    TTransparentCanvas canvas(0, screen.desktop);
    canvas.Clear();
    canvas.SetPenTool(TPenTool(st.range(1)));
    canvas.SetPenWidth(kWidth);
    for (auto _ : st) {
        const TRealPoint a = pathPoint(0);
        canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, int(a.x), int(a.y));
        for (int i = 1; i < kPoints; ++i) {
            const TRealPoint p = pathPoint(i);
            canvas.FOnMouseMove(ssLeft, int(p.x), int(p.y));
        }
        const TRealPoint z = pathPoint(kPoints - 1);
        canvas.FOnMouseUp(TMouseButton::mbLeft, 0, int(z.x), int(z.y));
        canvas.DrawThread().Flush();
        canvas.FlushTiles();
    }
    st.SetItemsProcessed(st.iterations() * (kPoints - 1));
    st.counters["pushes"] = double(screen.pushes) / double(st.iterations());
}
BENCHMARK(TransparentStroke)
    ->Args({1920, ptPen})
    ->Args({3840, ptPen})
    ->Args({1920, ptMarker})
    ->Args({3840, ptMarker})
    ->Unit(benchmark::kMicrosecond);

// One move of a dragged rectangle eraser on the transparent pen: the band's old and new outline
// into the band picture and the tiles under them. Argument: the screen's width.
void TransparentBandMove(benchmark::State& st) {
    plat::core::Dispatcher::main().bindToCurrentThread();
    const int w = int(st.range(0)), h = w * 9 / 16;
    NullScreen screen{{0, 0, w, h}};
    plat::desktop::ScopedOverlayScreen scoped{screen};
    plat::input::ScopedFakeMouseHooks hooks;
    TTransparentCanvas canvas(0, screen.desktop);
    canvas.Clear();
    canvas.SetPenTool(ptEraserRect);
    canvas.FOnMouseDown(TMouseButton::mbLeft, ssLeft, 100, 100);
    int i = 0;
    for (auto _ : st) {
        ++i;
        canvas.FOnMouseMove(ssLeft, w / 2 + i % 50, h / 2 + i % 30);
        canvas.FlushTiles();
    }
    canvas.FOnMouseUp(TMouseButton::mbLeft, 0, w / 2, h / 2);
    st.counters["pushes"] = double(screen.pushes) / double(st.iterations());
}
BENCHMARK(TransparentBandMove)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
