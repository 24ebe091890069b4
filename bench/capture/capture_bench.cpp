// Frame costs at 3840 x 2160 on one thread: the grabber's effects against OpenCV's nearest
// equivalents and a memcpy of the frame, the MJPEG decode and the rotation of the filter modules.
// Then the windowless renderer's painting of a frame into a panel at the sizes a user's screen
// takes (FHD and 4K frames into FHD and 4K panels, at 100 % and fitted), each beside OpenCV doing
// the same (the same part of the frame into the same part of the panel: a colour conversion at
// 100 %, a nearest-neighbour resize and a colour conversion when fitted), the two called in turns
// and timed by the thread's processor clock, each case repeated LUMI_BENCH_RUNS times (5). Prints each figure beside its peer.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "camera/u_CustomVideocap.h"
#include "platform/core/dynlib.h"
#include "platform/core/program_dir.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/filter_plugin.h"
#include "platform/media/capture/video_panel.h"
#include "platform/media/capture/graph.h"
#include "platform/media/capture/media_type.h"
#include "bench/support/figure.h"

#include <chrono>
#include <memory>

namespace {

constexpr int W = 3840, H = 2160;
constexpr size_t kBytes = size_t(W) * H * 3;

std::vector<uint8_t>& page() {
    static std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(kBytes);
        plat::capture::drawTestPage(v.data(), W, H, 0, 0);
        return v;
    }();
    return p;
}

enum Effect { None, Invert, Grey, FlipH, FlipV, FlipBoth, Tint };

void BM_Grabber(benchmark::State& st) {
    const auto e = Effect(st.range(0));
    TSampleGrabberCB cb;
    cb.SetVideoSize(W, H);
    cb.SetInvertColor(e == Invert);
    cb.SetGrayscale(e == Grey);
    cb.SetFlipHorz(e == FlipH || e == FlipBoth);
    cb.SetFlipVert(e == FlipV || e == FlipBoth);
    if (e == Tint) {
        cb.SetSelectionMode(true);
        cb.SetSelectionRect({0, 0, W, H});
    }
    std::vector<uint8_t> f = page();
    for (auto _ : st) {
        cb.BufferCB(0, f.data(), long(f.size()));
        benchmark::ClobberMemory();
    }
}

void BM_Memcpy(benchmark::State& st) {
    std::vector<uint8_t> a = page(), b(kBytes);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::ClobberMemory();
    }
}

void BM_CvInvert(benchmark::State& st) {
    cv::Mat m(H, W, CV_8UC3, page().data());
    cv::Mat f = m.clone();
    for (auto _ : st) cv::bitwise_not(f, f);
}

void BM_CvGrey(benchmark::State& st) {
    cv::Mat f(H, W, CV_8UC3, page().data()), g, out = f.clone();
    for (auto _ : st) {
        cv::cvtColor(out, g, cv::COLOR_BGR2GRAY);
        cv::cvtColor(g, out, cv::COLOR_GRAY2BGR);
    }
}

void BM_CvFlip(benchmark::State& st) {
    cv::Mat f = cv::Mat(H, W, CV_8UC3, page().data()).clone(), out(H, W, CV_8UC3);
    const int code = int(st.range(0));
    for (auto _ : st) cv::flip(f, out, code);
}

void BM_CvTint(benchmark::State& st) {
    cv::Mat f = cv::Mat(H, W, CV_8UC3, page().data()).clone();
    for (auto _ : st) cv::multiply(f, cv::Scalar(0.6, 0.6, 1.0), f);
}

struct Module {
    plat::core::DynamicLibrary lib;
    const LumiFilterFactory* fac = nullptr;
    LumiFilterInstance* inst = nullptr;
    Module(const char* file, const char* cls) {
        // The program folder; run straight from the build, the benchmarks lie beside it.
        if (!lib.open(plat::core::programFile(file)) && !lib.open(plat::core::programDir() + "/../bin/" + file)) return;
        auto fn = lib.function<LumiFilterFactoryFn>(LUMI_FILTER_FACTORY_SYMBOL);
        if (fn && fn(cls, &fac) == 0) inst = fac->create();
    }
    ~Module() {
        if (inst) fac->destroy(inst);
    }
};

void BM_DecodeMjpeg(benchmark::State& st) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, page().data(), W, W * 3, H, TJPF_BGR, &jpeg, &size, TJSAMP_422, 85, 0);
    tjDestroy(tj);
    Module m("lumi_mjpeg_decoder.so", "lumi.mjpeg-decoder");
    if (!m.inst) {
        st.SkipWithError("decoder module missing");
        return;
    }
    LumiVideoFormat in{}, out{};
    in.fourcc = 'M' | 'J' << 8 | 'P' << 16 | uint32_t('G') << 24;
    in.width = W;
    in.height = H;
    in.bitCount = 16;
    m.fac->accept_input(m.inst, &in, &out);
    std::vector<uint8_t> dst(kBytes);
    size_t len = 0;
    for (auto _ : st) m.fac->process(m.inst, jpeg, size, dst.data(), dst.size(), &len);
    st.counters["jpeg_bytes"] = double(size);
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    tjFree(jpeg);
}

// The rotate module set to a turn, its input format taken; false (and the bench skipped) without it.
bool setUpRotate(benchmark::State& st, Module& m, uint32_t rotation) {
    if (!m.inst) {
        st.SkipWithError("rotate module missing");
        return false;
    }
    m.fac->set_control(m.inst, rotation);
    LumiVideoFormat in{}, out{};
    in.width = W;
    in.height = H;
    in.bitCount = 24;
    m.fac->accept_input(m.inst, &in, &out);
    return true;
}

void BM_Rotate90(benchmark::State& st) {
    Module m("lumi_video_rotate.so", "lumi.video-rotate");
    if (!setUpRotate(st, m, 1)) return;
    std::vector<uint8_t> dst(kBytes);
    size_t len = 0;
    for (auto _ : st) m.fac->process(m.inst, page().data(), kBytes, dst.data(), dst.size(), &len);
}

// Half a turn where the frame lies, as the filter does it for a frame that keeps its shape.
void BM_Rotate180InPlace(benchmark::State& st) {
    Module m("lumi_video_rotate.so", "lumi.video-rotate");
    if (!setUpRotate(st, m, 2)) return;
    std::vector<uint8_t> f = page();
    size_t len = 0;
    for (auto _ : st) {
        m.fac->process_in_place(m.inst, f.data(), f.size(), &len);
        benchmark::ClobberMemory();
    }
}

void BM_CvRotate90(benchmark::State& st) {
    cv::Mat f(H, W, CV_8UC3, page().data()), out;
    for (auto _ : st) cv::rotate(f, out, cv::ROTATE_90_CLOCKWISE);
}

// ---- the renderer at a user's sizes -------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// A source that hands the renderer one bottom-up BGR frame, as the camera's decoder does.
struct FrameSource : plat::capture::Filter {
    FrameSource(int w, int h) : w(w), h(h) { addPin(plat::capture::PinDirection::Output, "Out"); }
    int w, h;
    std::vector<plat::capture::MediaType> proposedTypes(const plat::capture::Pin&) override {
        return {plat::capture::rgb24Type(w, h)};
    }
    void push(std::vector<uint8_t>& b) {
        plat::capture::Sample s{b.data(), b.size(), 0};
        deliver(*pins()[0], s);
    }
};

struct RenderCase {
    int fw, fh, pw, ph;
    bool fitted;
    const char* name;
};

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds of processor time a call of ours and of peer, the two called in turns for about
// half a second, so that both meet the machine's changing load alike.
template <class F, class G>
std::pair<double, double> msPerCallInTurns(F&& ours, G&& peer) {
    ours();
    peer();
    int n = 0;
    double a = 0, b = 0;
    const auto t0 = Clock::now();
    do {
        const double c0 = threadMs();
        ours();
        const double c1 = threadMs();
        peer();
        a += c1 - c0;
        b += threadMs() - c1;
        ++n;
    } while (Clock::now() - t0 < std::chrono::milliseconds(500));
    return {a / n, b / n};
}

void rendererAtUserSizes() {
    const RenderCase cases[] = {
        {1920, 1080, 1920, 1080, false, "FHD frame, FHD panel, 100 %"},
        {3840, 2160, 1920, 1080, false, "4K frame, FHD panel, 100 % (middle part shown)"},
        {3840, 2160, 1920, 1080, true, "4K frame, FHD panel, fitted"},
        {1920, 1080, 3840, 2160, false, "FHD frame, 4K panel, 100 %"},
        {1920, 1080, 3840, 2160, true, "FHD frame, 4K panel, fitted"},
        {3840, 2160, 3840, 2160, false, "4K frame, 4K panel, 100 %"},
    };
    const int reps = bench::repetitions();
    std::printf("\nThe windowless renderer painting a frame into the camera panel, one thread (ms of processor time a frame,\n"
                "%d repetitions)\n", reps);
    std::printf("%-50s %9s %9s %9s\n", "case", "ours", "OpenCV", "ours/peer");
    for (const RenderCase& c : cases) {
        std::vector<uint8_t> frame(size_t(c.fw) * c.fh * 3);
        plat::capture::drawTestPage(frame.data(), c.fw, c.fh, 0, 0);
        plat::capture::FilterGraph g;
        auto src = std::make_shared<FrameSource>(c.fw, c.fh);
        auto wr = std::make_shared<plat::capture::WindowlessRenderer>();
        g.addFilter(src, "src");
        g.addFilter(wr, "renderer");
        if (g.connect(*src->pins()[0], *wr->pins()[0]) != plat::capture::kOk) {
            std::printf("%-50s not measured: the renderer took no frame\n", c.name);
            continue;
        }
        g.run();
        std::vector<uint8_t> copy = frame;
        src->push(copy);
        // The picture's place as the camera control sets it: at its own size or scaled to fit (its
        // shape kept), in the middle of the panel.
        const double k = c.fitted ? std::min(double(c.pw) / c.fw, double(c.ph) / c.fh) : 1.0;
        const int dw = int(std::lround(c.fw * k)), dh = int(std::lround(c.fh * k));
        const int dx = (c.pw - dw) / 2, dy = (c.ph - dh) / 2;
        wr->setVideoPosition({0, 0, c.fw, c.fh}, {dx, dy, dx + dw, dy + dh});
        std::vector<uint32_t> panel(size_t(c.pw) * c.ph);
        // The peer: the shown part of the frame into the shown part of the panel.
        const int vx = std::max(dx, 0), vy = std::max(dy, 0), vw = std::min(dx + dw, c.pw) - vx, vh = std::min(dy + dh, c.ph) - vy;
        cv::Mat whole(c.fh, c.fw, CV_8UC3, frame.data()), out(c.ph, c.pw, CV_8UC4, panel.data()), scaled;
        cv::Mat shownPanel = out(cv::Rect(vx, vy, vw, vh));
        auto peer = [&] {
            if (!c.fitted) {
                cv::cvtColor(whole(cv::Rect(vx - dx, vy - dy, vw, vh)), shownPanel, cv::COLOR_BGR2BGRA);
            } else {
                cv::resize(whole, scaled, cv::Size(dw, dh), 0, 0, cv::INTER_NEAREST);
                cv::cvtColor(scaled, shownPanel, cv::COLOR_BGR2BGRA);
            }
        };
        auto ours = [&] { wr->paint(panel.data(), c.pw, c.ph, c.pw); };
        for (int r = 0; r < reps; ++r) {
            const auto [o, q] = msPerCallInTurns(ours, peer);
            std::printf("%-50s %9.3f %9.3f %9.2f\n", c.name, o, q, o / q);
            bench::figure(std::string("camera renderer, ") + c.name + ": ours / OpenCV", o / q, "x", bench::atMost(1.2),
                          "OpenCV", q, "ms");
            if (c.fw == 3840 && c.pw == 1920 && c.fitted)
                bench::figure("camera renderer, 4K frame fitted into an FHD panel", o, "ms", bench::atMost(8));
        }
        g.stop();
    }
}

// Collects the time per iteration of every run (each repetition's).
class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                ms[r.run_name.str()].push_back(r.GetAdjustedRealTime() / 1e6 * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1));
    }
};

}  // namespace

BENCHMARK(BM_Grabber)->Arg(None)->Arg(Invert)->Arg(Grey)->Arg(FlipH)->Arg(FlipV)->Arg(FlipBoth)->Arg(Tint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvInvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvGrey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvFlip)->Arg(1)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvTint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMjpeg)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate180InPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRotate90)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    Collect rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto all = [&](const std::string& n) { return rep.ms.count(n) ? rep.ms[n] : std::vector<double>{}; };
    auto t = [&](const std::string& n) { return rep.ms.count(n) ? rep.ms[n].front() : 0.0; };
    const double mem = t("BM_Memcpy");
    struct Row { const char* what; const char* ours; const char* peer; };
    const Row rows[] = {
        {"invert", "BM_Grabber/1", "BM_CvInvert"},      {"grey", "BM_Grabber/2", "BM_CvGrey"},
        {"flip horizontal", "BM_Grabber/3", "BM_CvFlip/1"}, {"flip vertical", "BM_Grabber/4", "BM_CvFlip/0"},
        {"both flips", "BM_Grabber/5", "BM_CvFlip/-1"},  {"60 % tint", "BM_Grabber/6", "BM_CvTint"},
        {"no effect", "BM_Grabber/0", "BM_Memcpy"},      {"rotate 90", "BM_Rotate90", "BM_CvRotate90"},
        {"rotate 180 where it lies", "BM_Rotate180InPlace", "BM_CvFlip/-1"},
    };
    std::printf("\n3840x2160 BGR24, one thread (ms per frame)\n");
    std::printf("%-30s %9s %9s %9s %11s\n", "step", "ours", "peer", "ours/peer", "ours/memcpy");
    for (const Row& r : rows) {
        std::printf("%-30s %9.3f %9.3f %9.2f %11.2f\n", r.what, t(r.ours), t(r.peer),
                    t(r.peer) > 0 ? t(r.ours) / t(r.peer) : 0.0, mem > 0 ? t(r.ours) / mem : 0.0);
        bench::figure(std::string("4K frame step, ") + r.what, t(r.ours), "ms", bench::noGoal(),
                      std::string(r.peer).rfind("BM_Cv", 0) == 0 ? "OpenCV" : "memcpy", t(r.peer));
    }
    for (double dec : all("BM_DecodeMjpeg")) {
        std::printf("%-30s %9.3f   (%.1f frames/s on one core; target >= 30)\n", "MJPEG decode to BGR24", dec,
                    dec > 0 ? 1000.0 / dec : 0.0);
        bench::figure("MJPEG decode of a 4K frame on one core", dec > 0 ? 1000.0 / dec : NAN, "frames/s", bench::atLeast(30));
    }
    std::printf("%-30s %9.3f\n", "memcpy of the frame", mem);
    rendererAtUserSizes();
    return 0;
}
