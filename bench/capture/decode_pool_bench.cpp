// Motion-JPEG decoding of a 3840 x 2160 camera: the decoder filter on its pool of workers (as the
// program runs it: a source pushing frames into the filter, a sink taking the BGR24 frames)
// against bare single-threaded TurboJPEG on the same frames, in frames per second; the pool on one,
// two and four cores (the threads held to that many cores; at most three frames are in the pool);
// and the latency the pool adds to a camera paced at 30 frames/s, in frames.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/figure.h"
#include "platform/core/program_dir.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/filters.h"

using namespace plat::capture;
using Clock = std::chrono::steady_clock;

namespace {

// Each benchmark leaves its results as named counters. Collect copies them into a map while the
// console output is printed, and main builds its table, ratios and goal figures from that map. A
// key is a benchmark's name with its arguments, so the names spelled in main have to agree with
// the registrations above it. The pool benchmarks build a Chain, push frames through Source on the
// benchmark's own thread, and wait until Sink has counted them all before they compute anything.
// CPU cost is the whole process's, so a benchmark is charged for its helper threads too.
double processCpuSeconds() {
    rusage u{};
    // RUSAGE_SELF adds up the threads of the process, so decoding done on pool workers is counted
    // as well as the work of the pushing thread.
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The first field of the file is the one-minute average. It is kept as text because it is only
// printed, and it stays empty if the file can't be read.
std::string loadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a;
    f >> a;
    return a;
}

constexpr int W = 3840, H = 2160;

// Eight frames of the test page as the virtual camera sends them (4:2:2, quality 85).
const std::vector<std::vector<uint8_t>>& frames() {
    // Built once, on the first call, and only read afterwards, so the threads of
    // BM_TurboJpegThreads can share it without a lock. The references handed out stay valid until
    // the process ends.
    static const std::vector<std::vector<uint8_t>> f = [] {
        std::vector<std::vector<uint8_t>> v;
        std::vector<uint8_t> page(size_t(W) * H * 3);
        tjhandle tj = tjInitCompress();
        for (int i = 0; i < 8; ++i) {
            drawTestPage(page.data(), W, H, uint64_t(i), 0);
            // A null pointer with size 0 makes TurboJPEG allocate the output itself. That buffer
            // has to go back through tjFree, after its bytes have been copied into v.
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            tjCompress2(tj, page.data(), W, W * 3, H, TJPF_BGR, &jpeg, &size, TJSAMP_422, 85, TJFLAG_FASTDCT);
            v.emplace_back(jpeg, jpeg + size);
            tjFree(jpeg);
        }
        tjDestroy(tj);
        return v;
    }();
    return f;
}

// The peer: one TurboJPEG handle on one thread, the decoder module's flags.
void BM_TurboJpegOneThread(benchmark::State& st) {
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> out(size_t(W) * H * 3);
    size_t i = 0;
    // Taken after the handle and the output buffer exist, so their setup is not charged to the
    // frames.
    const double cpu0 = processCpuSeconds();
    for (auto _ : st) {
        const auto& f = frames()[i++ % frames().size()];
        tjDecompress2(tj, f.data(), (unsigned long)f.size(), out.data(), W, W * 3, H, TJPF_BGR,
                      TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
    }
    st.counters["cpu_ms_per_frame"] = (processCpuSeconds() - cpu0) * 1000 / double(st.iterations());
    tjDestroy(tj);
    // kIsRate divides the count by the elapsed time, which is wall time here because the benchmark
    // is registered with UseRealTime.
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

// The ideal of side-by-side decoding on this machine now: n threads with a handle each decoding
// frames with no order kept and nothing handed on (what the cores give, whatever else runs).
void BM_TurboJpegThreads(benchmark::State& st) {
    const int n = int(st.range(0));
    // Kept outside the benchmark loop together with seconds, so both add up over all iterations
    // and their quotient is the overall rate.
    std::atomic<int64_t> done{0};
    double seconds = 0;
    for (auto _ : st) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        const auto t0 = Clock::now();
        for (int k = 0; k < n; ++k)
            threads.emplace_back([&, k] {
                tjhandle tj = tjInitDecompress();
                std::vector<uint8_t> out(size_t(W) * H * 3);
                // stop is looked at only between frames, so a frame already begun is finished and
                // then counted. Thread k starts at frame k, which spreads the threads over
                // different pictures.
                for (size_t i = size_t(k); !stop; ++i, ++done) {
                    const auto& f = frames()[i % frames().size()];
                    tjDecompress2(tj, f.data(), (unsigned long)f.size(), out.data(), W, W * 3, H, TJPF_BGR,
                                  TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
                }
                tjDestroy(tj);
            });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        stop = true;
        for (auto& t : threads) t.join();
        // The time runs until the joins are over, because frames finished after stop was set are
        // in done as well. Stopping the clock at two seconds would make the rate too high.
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    st.counters["fps"] = double(done) / seconds;
}

struct Source : Filter {
    Source() { addPin(PinDirection::Output, "Out"); }
    std::vector<MediaType> proposedTypes(const Pin&) override {
        return {videoType(subtype::MJPG(), W, H, 16, 333333)};
    }
    void push(const std::vector<uint8_t>& f, double t) {
        // The sample points straight at the JPEG bytes held by frames(); nothing is copied here.
        // The cast is there because Sample takes a pointer to non-const data. Its time field
        // carries the frame number, which BM_PacedLatency later uses as an index.
        Sample s{const_cast<uint8_t*>(f.data()), f.size(), t};
        deliver(*pins()[0], s);
    }
};

struct Sink : Filter {
    Sink() { addPin(PinDirection::Input, "In"); }
    // Taking this one type means the chain connects only if the decoder's output is RGB24.
    bool acceptsInput(const Pin&, const MediaType& t) override { return t.subType == subtype::RGB24(); }
    void receive(Pin&, Sample& s) override {
        std::lock_guard<std::mutex> g(lock);
        arrivals.push_back({s.time, Clock::now()});
        // Raised after the entry is stored. Once waitFor sees count reach n, arrivals holds at
        // least n entries, and BM_PacedLatency relies on this when it reads them without the lock.
        ++count;
    }
    std::mutex lock;
    std::vector<std::pair<double, Clock::time_point>> arrivals;   // frame number, hand-over
    std::atomic<int64_t> count{0};
};

// The decoder filter between a source and a sink, its threads held to `cores` cores.
struct Chain {
    // Declared first and therefore destroyed last: the decoder and the graph holding it are
    // released before the module they came from.
    FilterModule module{"lumi_mjpeg_decoder.so", "lumi.mjpeg-decoder"};
    std::shared_ptr<FilterGraph> graph = std::make_shared<FilterGraph>();
    std::shared_ptr<Source> src = std::make_shared<Source>();
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    FilterPtr dec;
    cpu_set_t oldMask{};
    bool ok = false;

    // Any failing step leaves ok false, and callers must check it before they push. The destructor
    // runs in that case too, so the thread's core mask is restored either way.
    Chain(int workers, int cores) {
        sched_getaffinity(0, sizeof oldMask, &oldMask);
        cpu_set_t mask;
        CPU_ZERO(&mask);
        // Takes the first cores this thread is already allowed on. With cores 2, 3, 6 and 7
        // allowed and two wanted, the mask becomes 2 and 3. Asking for CPU_SETSIZE keeps all the
        // allowed ones.
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cores; ++c)
            if (CPU_ISSET(c, &oldMask)) CPU_SET(c, &mask), ++taken;
        sched_setaffinity(0, sizeof mask, &mask);   // the workers made below inherit it
        const std::string dir = plat::core::programDir();
        if (!module.load(dir) && !module.load(dir + "/../bin")) return;
        module.setWorkers(workers);
        if (module.create(dec) != kOk) return;
        graph->addFilter(src, "src");
        graph->addFilter(dec, "KESTAMJPEG");
        graph->addFilter(sink, "sink");
        // The order matters: the source is joined to the decoder first, then the decoder to the
        // sink, and the graph runs only when both connections succeeded.
        ok = graph->connect(*src->pins()[0], *findFreePin(*dec, PinDirection::Input)) == kOk &&
             graph->connect(*findFreePin(*dec, PinDirection::Output), *sink->pins()[0]) == kOk &&
             graph->run() == kOk;
    }
    ~Chain() {
        graph->stop();
        sched_setaffinity(0, sizeof oldMask, &oldMask);
    }
    // Polls until the sink has n frames. There is no time limit, so n must not exceed the number
    // of frames pushed.
    void waitFor(int64_t n) {
        while (sink->count < n) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

// Frames pushed as fast as the pool takes them.
void BM_DecoderPool(benchmark::State& st) {
    Chain c(int(st.range(0)), int(st.range(1)));
    if (!c.ok) {
        st.SkipWithError("decoder module missing");
        return;
    }
    int64_t pushed = 0;
    const auto t0 = Clock::now();
    const double cpu0 = processCpuSeconds();
    for (auto _ : st) {
        c.src->push(frames()[size_t(pushed) % frames().size()], double(pushed));
        ++pushed;
    }
    c.waitFor(pushed);   // the frames still in the pool belong to this run
    // Computed by hand because the library's own clock stops when the loop ends, before the wait
    // for the last frames.
    st.counters["fps"] = double(pushed) / std::chrono::duration<double>(Clock::now() - t0).count();
    // CPU of every thread per frame: what the pool costs beyond the bare decode
    st.counters["cpu_ms_per_frame"] = (processCpuSeconds() - cpu0) * 1000 / double(pushed);
    st.counters["workers"] = double(c.dec->query<FrameCounter>()->frameWorkers());
}

// A camera at 30 frames/s: how much later than one bare decode each frame is handed on, in frames.
void BM_PacedLatency(benchmark::State& st) {
    // Mean time of one bare decode over the eight frames, measured before the chain exists so that
    // its workers can't compete for the cores.
    const double single = [] {
        tjhandle tj = tjInitDecompress();
        std::vector<uint8_t> out(size_t(W) * H * 3);
        const auto t0 = Clock::now();
        for (const auto& f : frames())
            tjDecompress2(tj, f.data(), (unsigned long)f.size(), out.data(), W, W * 3, H, TJPF_BGR,
                          TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
        tjDestroy(tj);
        return std::chrono::duration<double>(Clock::now() - t0).count() / double(frames().size());
    }();
    Chain c(0, CPU_SETSIZE);
    if (!c.ok) {
        st.SkipWithError("decoder module missing");
        return;
    }
    const double period = 1.0 / 30;
    std::vector<Clock::time_point> sent;
    for (auto _ : st) {
        const auto start = Clock::now();
        for (int i = 0; i < 60; ++i) {
            // Each deadline is counted from start, not from the previous frame, so a late wake-up
            // doesn't shift the frames after it. Frame 1 is due at 33333 microseconds.
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i * period * 1e6)));
            // Stamped before the push, so time spent inside push counts as latency. The entry's
            // index is the number sent along with the frame.
            sent.push_back(Clock::now());
            c.src->push(frames()[size_t(i) % frames().size()], double(sent.size() - 1));
        }
    }
    c.waitFor(int64_t(sent.size()));
    double sum = 0, worst = 0;
    for (const auto& [n, at] : c.sink->arrivals) {
        // With a bare decode of 20 ms, a frame handed on 50 ms after it was sent gives (0.050 -
        // 0.020) / (1/30) = 0.9 frames. The result is negative for a frame that beats the mean
        // decode, but worst starts at 0 and never goes below it.
        const double added = (std::chrono::duration<double>(at - sent[size_t(n)]).count() - single) / period;
        sum += added;
        worst = std::max(worst, added);
    }
    st.counters["added_frames_mean"] = sum / double(c.sink->arrivals.size());
    st.counters["added_frames_max"] = worst;
    st.counters["single_ms"] = single * 1000;
}

class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<std::string, double>> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Cutting at the first option turns "BM_PacedLatency/iterations:1/real_time" into
            // "BM_PacedLatency", while arguments such as "/workers:1/cores:1" come earlier and
            // stay in the key.
            std::string name = r.benchmark_name();   // without the run options
            for (const char* opt : {"/min_time", "/iterations", "/real_time"})
                if (auto at = name.find(opt); at != std::string::npos) name.erase(at);
            for (const auto& [k, v] : r.counters) counters[name][k] = v.value;
        }
    }
};

}  // namespace

BENCHMARK(BM_TurboJpegOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecoderPool)->Args({1, 1})->Args({2, 2})->Args({3, 4})->Args({0, CPU_SETSIZE})
    ->ArgNames({"workers", "cores"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// One iteration is enough, as each already decodes for two seconds.
BENCHMARK(BM_TurboJpegThreads)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PacedLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Encodes the frames up front, so that no benchmark has the encoding in its time.
    frames();
    const std::string loadBefore = loadAverage();
    Collect rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // A benchmark that didn't run, for instance because of a filter option, has no entry and reads
    // as 0. This is why the divisions by peer are guarded.
    auto fps = [&](const std::string& n) { return rep.counters[n]["fps"]; };
    const double peer = fps("BM_TurboJpegOneThread");
    std::printf("\nMJPEG 3840x2160 to BGR24 (frames/s)\n");
    std::printf("%-36s %9.1f   %.1f ms CPU a frame\n", "TurboJPEG, one thread (peer)", peer,
                rep.counters["BM_TurboJpegOneThread"]["cpu_ms_per_frame"]);
    struct Row { const char* what; const char* name; };
    const Row rows[] = {{"decoder filter, 1 worker on 1 core", "BM_DecoderPool/workers:1/cores:1"},
                        {"decoder filter, 2 workers on 2 cores", "BM_DecoderPool/workers:2/cores:2"},
                        {"decoder filter, 3 workers on 4 cores", "BM_DecoderPool/workers:3/cores:4"}};
    for (const Row& r : rows)
        std::printf("%-36s %9.1f   %.2fx the peer, %.1f ms CPU a frame\n", r.what, fps(r.name),
                    peer > 0 ? fps(r.name) / peer : 0.0, rep.counters[r.name]["cpu_ms_per_frame"]);
    std::printf("%-36s %9.1f   %.2fx the peer: what the cores give now\n", "TurboJPEG, 3 free threads (ideal)",
                fps("BM_TurboJpegThreads/3"), peer > 0 ? fps("BM_TurboJpegThreads/3") / peer : 0.0);
    const std::string def = "BM_DecoderPool/workers:0/cores:" + std::to_string(CPU_SETSIZE);
    std::printf("%-36s %9.1f   %.0f workers (the program's choice)\n", "decoder filter, every core", fps(def),
                rep.counters[def]["workers"]);
    std::printf("targets: >= 60 frames/s on four cores, >= 1.8x the peer on two (where those cores are free:\n"
                "load average %s before the run, %s after, on %u cores)\n",
                loadBefore.c_str(), loadAverage().c_str(), std::thread::hardware_concurrency());
    auto& lat = rep.counters["BM_PacedLatency"];
    std::printf("added latency at 30 frames/s: mean %.2f, worst %.2f frames (target <= 2)\n",
                lat["added_frames_mean"], lat["added_frames_max"]);
    const double four = fps("BM_DecoderPool/workers:3/cores:4"), two = fps("BM_DecoderPool/workers:2/cores:2");
    bench::figure("MJPEG 4K decoder filter, 3 workers on 4 cores", four, "frames/s", bench::atLeast(60),
                  "TurboJPEG, one thread", peer);
    // An unmeasured peer gives NAN here, not the 0.0 of the table, so a missing ratio isn't passed
    // on as a measured zero.
    bench::figure("MJPEG 4K decoder filter, 2 workers on 2 cores / one thread", peer > 0 ? two / peer : NAN, "x",
                  bench::atLeast(1.8), "TurboJPEG, one thread", peer, "frames/s");
    bench::figure("MJPEG 4K decoder filter at 30 frames/s: added latency, worst", lat["added_frames_max"], "frames",
                  bench::atMost(2));
    return 0;
}
