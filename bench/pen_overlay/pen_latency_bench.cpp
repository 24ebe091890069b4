// Stroke latency of the transparent pen on a 1920 x 1080 virtual X server without a compositor,
// at a pointer's real rates: a drag made through the XTest extension by a thread of its own at 125,
// 500 and 1000 motions per second, for two seconds each, while the main thread runs its event loop
// as the program does. For each motion: the time until the screen's pixels hold its ink at the
// motion's point, read from the X server by a thread of its own (bench/support/screen_ink.h, as the
// board's benchmark measures). The path is the whole pen: the hook module's thread, the main
// thread's gesture, the stroke thread's step, the renderer, the tile copy, the push and the
// server. Every motion is a sample: one not shown within the wait counts with the whole wait, and
// the count of such motions is printed. The pointer's path runs along rows of the screen, each row
// new, so that no motion's point holds ink before the motion is drawn.
//
// The peer, measured at the same rates in the same run by the same measure: a window of the
// screen's size that draws each pointer motion it gets as a painter line of the same colour and
// width and repaints the changed rectangle. Each rate is repeated LUMI_BENCH_RUNS times (5).
//
// Figures per rate: median, 99th percentile and largest latency in ms; complete_ms, the time from
// the last motion until all of the stroke was shown; the CPU of the whole process in cores over
// the burst, and per thread (main, pen-stroke, mouse-hook, the rest; the motion sender left out).
// Last, the pen shown and idle between strokes for two seconds: the process's CPU in percent of a
// core.
#include "bench/support/program_folder.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/virtual_display.h"
#include "overlay/u_transparent.h"
#include "platform/core/dispatcher.h"
#include "platform/desktop/overlay_window.h"
#include "platform/ui/timer.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "bench/support/figure.h"

#include "bench/support/screen_ink.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace lumi::overlay;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr float kPenWidth = 6;
constexpr auto kBurst = std::chrono::seconds(2);
constexpr auto kSettle = std::chrono::seconds(2);   // the longest wait for the last pixels

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The pointer's path: along a row of the screen, 12 px a motion, then down 24 px to the next row
// and back along it; every point is new ground (the rows lie further apart than the ink is wide).
std::pair<int, int> pathPoint(int i) {
    const int span = (kW - 400) / 12;
    const int row = i / span, k = i % span;
    const int x = row % 2 == 0 ? 200 + 12 * k : 200 + 12 * (span - 1 - k);
    return {x, 120 + 24 * (row % 38)};
}

using ThreadTimes = std::map<int, bench::ThreadTime>;

// CPU in cores between two readings over wall seconds, by thread group; the sender is left out.
std::map<std::string, double> cpuBetween(const ThreadTimes& a, const ThreadTimes& b, double seconds, long sender) {
    std::map<std::string, double> cores;
    const long mainTid = getpid();
    for (const auto& [tid, entry] : b) {
        if (tid == sender) continue;
        const auto was = a.find(tid);
        const uint64_t before = was == a.end() ? 0 : was->second.ns;
        const double c = double(entry.ns - before) / 1e9 / seconds;
        std::string group = "other";
        if (tid == mainTid) group = "main";
        else if (entry.name == "pen-stroke" || entry.name == "mouse-hook") group = entry.name;
        cores[group] += c;
        cores["total"] += c;
    }
    return cores;
}

// Sends the drag: a press, motions at the rate for the burst, a release. Times are kept per motion.
struct Sender {
    std::vector<Clock::time_point> sent;
    std::atomic<int> sentCount{0};   // sent[1 .. sentCount] are written
    std::atomic<long> tid{0};
    std::atomic<bool> done{false};
    std::thread thread;

    void start(int rate) {
        const int count = int(rate * std::chrono::duration<double>(kBurst).count());
        sent.assign(size_t(count) + 1, {});
        done = false;
        thread = std::thread([this, rate, count] {
            tid = long(syscall(SYS_gettid));
            Display* d = XOpenDisplay(nullptr);
            if (!d) {
                done = true;
                return;
            }
            auto [x0, y0] = pathPoint(0);
            XTestFakeMotionEvent(d, -1, x0, y0, CurrentTime);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto period = std::chrono::nanoseconds(1000000000LL / rate);
            const auto begin = Clock::now();
            for (int i = 1; i <= count; ++i) {
                std::this_thread::sleep_until(begin + period * (i - 1));
                auto [x, y] = pathPoint(i);
                sent[size_t(i)] = Clock::now();
                sentCount = i;
                XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
                XFlush(d);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            XCloseDisplay(d);
            done = true;
        });
    }
    int count() const { return int(sent.size()) - 1; }
};

// Runs the event loop until done() or the time has passed, checking done() every 10 ms (the
// figures come from the callbacks, not from this check). Without done(), the loop just runs.
void runLoopUntil(const std::function<bool()>& done, Clock::time_point until) {
    QEventLoop loop;
    QTimer check, end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [&] { loop.quit(); });
    end.start(int(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count())));
    if (done) {
        if (done()) return;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (done()) loop.quit();
        });
        check.start(10);
    }
    loop.exec();
}

struct Figures {
    double median = 0, p99 = 0, max = 0, complete = 0;
    int unshown = 0;
    std::map<std::string, double> cpu;
};

// When each motion's ink was seen on the screen (nanoseconds of the steady clock; 0: not yet).
using ShownTimes = std::vector<std::atomic<int64_t>>;

Clock::time_point shownAt(const ShownTimes& shown, size_t i) {
    return Clock::time_point(Clock::duration(shown[i].load()));
}

// Every motion a sample; one never shown counts with the whole wait.
Figures figuresOf(const Sender& s, const ShownTimes& shownTimes, Clock::time_point end) {
    std::vector<Clock::time_point> shown(shownTimes.size());
    for (size_t i = 0; i < shown.size(); ++i) shown[i] = shownAt(shownTimes, i);
    Figures f;
    std::vector<double> ms;
    Clock::time_point last{};
    for (int i = 1; i <= s.count(); ++i) {
        const bool seen = shown[size_t(i)] != Clock::time_point{};
        if (!seen) ++f.unshown;
        const Clock::time_point at = seen ? shown[size_t(i)] : end;
        ms.push_back(msBetween(s.sent[size_t(i)], at));
        last = std::max(last, at);
    }
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.max = ms.back();
    f.complete = msBetween(s.sent.back(), last);
    return f;
}

// One drag at the rate while the event loop runs; a thread reads the screen meanwhile and marks
// each motion shown when its ink is there.
Figures burst(int rate, Sender& s) {
    s.start(rate);
    ShownTimes shown(size_t(s.count()) + 1);
    for (auto& t : shown) t = 0;
    shown[0] = 1;   // the press: no motion
    std::atomic<bool> stopWatching{false};
    std::thread watcher([&] {
        bench::watchInk(
            bench::isRedInk, stopWatching, [&] { return s.sentCount.load() + 1; }, [](int i) { return pathPoint(i); },
            [&](int i) { return shown[size_t(i)].load() != 0; },
            [&](int i, Clock::time_point t) { shown[size_t(i)] = t.time_since_epoch().count(); });
    });
    runLoopUntil([&] { return s.tid != 0; }, Clock::now() + std::chrono::seconds(1));
    const ThreadTimes before = bench::threadTimes();
    const auto t0 = Clock::now();
    runLoopUntil([&] { return s.done.load(); }, Clock::now() + kBurst + std::chrono::seconds(5));
    const ThreadTimes after = bench::threadTimes();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto waitEnd = Clock::now() + kSettle;
    runLoopUntil([&] { return shown.back().load() != 0; }, waitEnd);
    stopWatching = true;
    watcher.join();
    s.thread.join();
    Figures f = figuresOf(s, shown, std::min(Clock::now(), waitEnd));
    f.cpu = cpuBetween(before, after, seconds, s.tid);
    return f;
}

void report(benchmark::State& st, const Figures& f) {
    st.counters["median_ms"] = f.median;
    st.counters["p99_ms"] = f.p99;
    st.counters["max_ms"] = f.max;
    st.counters["complete_ms"] = f.complete;
    st.counters["unshown"] = f.unshown;
    for (const auto& [group, cores] : f.cpu) st.counters["cpu_" + group] = cores;
}


// ---- the pen ----

std::unique_ptr<TtransparentForm> pen;
plat::ui::ManualTimers* penTimers = nullptr;

bool startPen(benchmark::State& st) {
    if (pen) return true;
    static plat::ui::ManualTimers timers;
    static plat::ui::ScopedTimerService scopedTimers(timers);
    penTimers = &timers;
    pen = std::make_unique<TtransparentForm>();
    pen->OnSetPenWidth(kPenWidth);
    pen->Show();   // makes the canvas, which loads the hook module
    if (!pen->HookLoaded()) {
        st.SkipWithError("mouse-hook module missing");
        pen.reset();
        return false;
    }
    timers.advance(TtransparentForm::kStartDelayMs);
    runLoopUntil([] { return pen->HookStatus() == plat::input::HookStatus::Running; }, Clock::now() + std::chrono::seconds(3));
    if (pen->HookStatus() != plat::input::HookStatus::Running) {
        st.SkipWithError("the hook did not start");
        return false;
    }
    return true;
}

std::map<int, std::vector<Figures>> peerRuns;   // by rate, each repetition's

void PenStroke(benchmark::State& st) {
    const int rate = int(st.range(0));
    if (!startPen(st)) return;
    pen->ResumeActive();   // paused while the peer ran
    runLoopUntil([] { return pen->HookStatus() == plat::input::HookStatus::Running; }, Clock::now() + std::chrono::seconds(3));
    TTransparentCanvas& canvas = pen->Canvas();
    Figures f;
    for (auto _ : st) {
        canvas.EraserAll();   // the last drag's ink gone from the screen before this one
        runLoopUntil(nullptr, Clock::now() + std::chrono::milliseconds(300));
        Sender s;
        f = burst(rate, s);
        runLoopUntil([&] { return canvas.DrawThread().Completed(); }, Clock::now() + std::chrono::seconds(1));
    }
    report(st, f);
    static std::map<int, int> done;   // repetitions of the rate so far
    const auto& peers = peerRuns[rate];
    const int k = done[rate]++;
    const Figures q = k < int(peers.size()) ? peers[size_t(k)] : Figures{NAN, NAN, NAN, NAN, 0, {}};
    if (q.median > 0) {
        st.counters["peer_median_ms"] = q.median;
        st.counters["peer_p99_ms"] = q.p99;
        st.counters["ratio_median"] = f.median / q.median;
        st.counters["ratio_p99"] = f.p99 / std::max(q.p99, 1e-3);
    }
    const std::string what = "transparent pen: ink on the screen after a motion at " + std::to_string(rate) + " motions/s, ";
    bench::figure(what + "median", f.median, "ms", bench::atMost(8), "toolkit painter line", q.median);
    bench::figure(what + "99th percentile", f.p99, "ms", bench::atMost(16), "toolkit painter line", q.p99);
}

// The pen shown, the hook running, nothing drawn: the process's CPU in percent of a core.
void PenIdle(benchmark::State& st) {
    if (!startPen(st)) return;
    std::map<std::string, double> cpu;
    for (auto _ : st) {
        runLoopUntil(nullptr, Clock::now() + std::chrono::milliseconds(200));
        const ThreadTimes before = bench::threadTimes();
        const auto t0 = Clock::now();
        runLoopUntil(nullptr, Clock::now() + std::chrono::seconds(2));
        cpu = cpuBetween(before, bench::threadTimes(), std::chrono::duration<double>(Clock::now() - t0).count(), 0);
    }
    for (const auto& [group, cores] : cpu) st.counters["cpu_pct_" + group] = cores * 100;
    bench::figure("transparent pen shown and idle, whole process", cpu["total"], "cores", bench::noGoal());
    pen.reset();
}

// ---- the peer ----

// A window the size of the screen showing a picture; each motion it gets is drawn into the picture
// as a painter line and the changed rectangle is shown at once.
class LineWindow : public QWidget {
public:
    LineWindow() : image(kW, kH, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::white);
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, kW, kH);
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.drawImage(e->rect(), image, e->rect());
    }
    void mousePressEvent(QMouseEvent* e) override { last = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 0, 0), 2 * kPenWidth, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(last, at);
        }
        const int m = 2 * int(kPenWidth) + 2;
        update(QRect(last, at).normalized().adjusted(-m, -m, m, m));
        last = at;
    }

private:
    QPoint last;
};

void PeerPainterLine(benchmark::State& st) {
    const int rate = int(st.range(0));
    if (pen) {
        // The pen keeps nothing meanwhile: the window gets the press.
        pen->PauseActive();
        runLoopUntil([] { return pen->HookStatus() == plat::input::HookStatus::Paused; }, Clock::now() + std::chrono::seconds(3));
    }
    LineWindow w;
    w.show();
    runLoopUntil([&] { return w.isVisible(); }, Clock::now() + std::chrono::milliseconds(500));
    runLoopUntil(nullptr, Clock::now() + std::chrono::milliseconds(200));
    Figures f;
    for (auto _ : st) {
        w.image.fill(Qt::white);   // the last drag's ink gone from the screen before this one
        w.repaint();
        QGuiApplication::sync();
        Sender s;
        f = burst(rate, s);
    }
    report(st, f);
    peerRuns[rate].push_back(f);
}

BENCHMARK(PeerPainterLine)->Arg(125)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);
BENCHMARK(PenStroke)->Arg(125)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPainterLine)->Arg(500)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);
BENCHMARK(PenStroke)->Arg(500)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPainterLine)->Arg(1000)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);
BENCHMARK(PenStroke)->Arg(1000)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);
BENCHMARK(PenIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const pid_t server = bench::startVirtualDisplay(kW, kH);
    if (server <= 0) {
        std::fprintf(stderr, "bench_pen_latency: no virtual X server, nothing measured\n");
        return 0;
    }
    bench::useBuildProgramFolder();   // the hook module
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    {
        QApplication app(argc, argv);
        plat::core::Dispatcher::main().bindToCurrentThread();
        // The overlay screen goes before the server does.
        std::unique_ptr<plat::desktop::OverlayScreen> screen = plat::desktop::openX11OverlayScreen();
        if (!screen) {
            std::fprintf(stderr, "bench_pen_latency: no X display, nothing measured\n");
        } else {
            plat::desktop::ScopedOverlayScreen scoped(*screen);
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            pen.reset();
        }
    }
    bench::stopVirtualDisplay(server);
    return 0;
}
