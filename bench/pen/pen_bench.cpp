// Speed of the stroke renderers on a full-HD drawing: one freehand stroke of 100 records across
// the picture per iteration, per tool, and the same path drawn as a painter line of the same width
// (the peer, measured in the same run; the ratio is the renderer's time over the painter's).
#include "overlay/u_EDrawThread.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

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
}
BENCHMARK(Stroke)->Arg(ptPen)->Arg(ptBrush)->Arg(ptMarker)->Arg(ptEraser)->Unit(benchmark::kMicrosecond);

void PainterPeer(benchmark::State& st) {
    plat::gfx::Bitmap draw(kW, kH, plat::gfx::kWhite);
    for (auto _ : st) painterStroke(draw);
    st.SetItemsProcessed(st.iterations() * (kPoints - 1));
}
BENCHMARK(PainterPeer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
