// Speed of the graphics layer on full-HD pictures (the camera's usual size).
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/transfer.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace plat::gfx;

namespace {

// Each channel keeps the low 8 bits of its sum, so the picture repeats every 256 pixels and alpha
// varies too: at (300, 5) alpha is 297 - 256 = 41, red 44, green 5, blue 305 - 256 = 49.
Bitmap pattern(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, argb(uint8_t(x ^ y), uint8_t(x), uint8_t(y), uint8_t(x + y)));
    return b;
}

void NearestHalving(benchmark::State& st) {
    const Bitmap src = pattern(1920, 1080);
    Bitmap dst(960, 540);
    for (auto _ : st) {
        // The source is exactly twice the target in both directions, so one target pixel stands
        // for a 2 x 2 block.
        stretchTransfer(dst, dst.bounds(), src, src.bounds(), Combine{});
        benchmark::DoNotOptimize(dst.bits());
    }
    st.SetItemsProcessed(st.iterations() * 960 * 540);
}
BENCHMARK(NearestHalving);

void BlendMasterAlpha(benchmark::State& st) {
    const Bitmap src = pattern(1920, 1080);
    Bitmap dst(1920, 1080, kWhite);
    // The target is filled with white once, outside the loop, so each round after the first blends
    // over the previous result.
    const Combine c{DrawMode::Blend, 180, {}};
    for (auto _ : st) {
        blockTransfer(dst, 0, 0, src, src.bounds(), c);
        benchmark::DoNotOptimize(dst.bits());
    }
    st.SetItemsProcessed(st.iterations() * 1920 * 1080);
}
BENCHMARK(BlendMasterAlpha);

void CanvasFillEllipse(benchmark::State& st) {
    Bitmap b(1920, 1080);
    Canvas& c = b.canvas();
    c.setFillColor(0x80FF0000u);
    for (auto _ : st) c.fillEllipse({100, 100, 1800, 1000});
}
BENCHMARK(CanvasFillEllipse);

void EncodeDecode(benchmark::State& st) {
    const Bitmap src = pattern(640, 480);
    const auto format = PictureFormat(st.range(0));
    for (auto _ : st) {
        // Bytes and picture are new in each round, so their allocation is part of the time.
        std::vector<uint8_t> bytes;
        encodePicture(src, format, bytes);
        Bitmap back;
        decodePicture(bytes.data(), bytes.size(), back);
        benchmark::DoNotOptimize(back.bits());
    }
}
BENCHMARK(EncodeDecode)
    ->Arg(int(PictureFormat::Png))
    ->Arg(int(PictureFormat::Jpeg))
    ->Arg(int(PictureFormat::Gif))
    ->Arg(int(PictureFormat::Bmp));

} // namespace

int main(int argc, char** argv) {
    // Qt takes the options it knows out of argc and argv first; the benchmark library then reads
    // what is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
