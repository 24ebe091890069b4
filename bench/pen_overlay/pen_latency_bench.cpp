// Stroke latency of the transparent pen on a 1920 x 1080 virtual X server without a compositor,
// at a pointer's real rates: a drag made through the XTest extension by a thread of its own at 125,
// 500 and 1000 motions per second, for two seconds each, while the main thread runs its event loop
// as the program does. For each motion: the time until its pixels were shown (its record drawn
// and every changed tile pushed, the server having answered). The path is the whole pen: the hook
// module's thread, the main thread's gesture, the stroke thread's step, the renderer, the tile copy
// and the push. Every motion is a sample: one not shown within the wait counts with the whole
// wait, and the count of such motions is printed.
//
// The peer, measured at the same rates in the same run: a window of the screen's size that draws
// each pointer motion it gets as a painter line of the same width and shows it at once.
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

// The pointer's path: back and forth across the screen, 12 px a motion.
std::pair<int, int> pathPoint(int i) {
    const int span = (kW - 400) / 12;
    const int k = i % (2 * span);
    const int x = 200 + 12 * (k < span ? k : 2 * span - k);
    return {x, 300 + (i / (2 * span)) * 40 % 600};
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

// Every motion a sample; one never shown counts with the whole wait.
Figures figuresOf(const Sender& s, const std::vector<Clock::time_point>& shown, Clock::time_point end) {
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

// One drag at the rate while the event loop runs; shown[i] is filled by the caller's callbacks
// when motion i is on screen.
Figures burst(int rate, Sender& s, std::vector<Clock::time_point>& shown) {
    s.start(rate);
    shown.assign(size_t(s.count()) + 1, {});
    runLoopUntil([&] { return s.tid != 0; }, Clock::now() + std::chrono::seconds(1));
    const ThreadTimes before = bench::threadTimes();
    const auto t0 = Clock::now();
    runLoopUntil([&] { return s.done.load(); }, Clock::now() + kBurst + std::chrono::seconds(5));
    const ThreadTimes after = bench::threadTimes();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto waitEnd = Clock::now() + kSettle;
    runLoopUntil([&] { return shown.back() != Clock::time_point{}; }, waitEnd);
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

std::map<int, Figures> peerFigures;   // by rate, for the pen's row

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

void PenStroke(benchmark::State& st) {
    const int rate = int(st.range(0));
    if (!startPen(st)) return;
    pen->ResumeActive();   // paused while the peer ran
    runLoopUntil([] { return pen->HookStatus() == plat::input::HookStatus::Running; }, Clock::now() + std::chrono::seconds(3));
    TTransparentCanvas& canvas = pen->Canvas();
    Figures f;
    for (auto _ : st) {
        canvas.EraserAll();
        Sender s;
        std::vector<Clock::time_point> shown;
        // The stroke's n-th record is its n-th motion (the press queues none). When a step has
        // drawn everything and its tiles are all shown, every record drawn so far is on screen.
        uint64_t firstRecord = 0;
        bool pressed = false;
        canvas.Callback_MouseDown = [&](TMouseButton, TShiftState, int, int) {
            firstRecord = canvas.DrawThread().Rendered() + 1;
            pressed = true;
        };
        canvas.DrawThread().SetOnIdle([&] {
            canvas.FlushTiles();
            if (!pressed || canvas.DirtyTileCount() != 0) return;
            const auto now = Clock::now();
            const uint64_t drawn = canvas.DrawThread().Rendered();
            for (uint64_t r = firstRecord; r <= drawn && r - firstRecord + 1 < shown.size(); ++r)
                if (shown[size_t(r - firstRecord + 1)] == Clock::time_point{}) shown[size_t(r - firstRecord + 1)] = now;
        });
        f = burst(rate, s, shown);
        runLoopUntil([&] { return canvas.DrawThread().Completed(); }, Clock::now() + std::chrono::seconds(1));
        canvas.Callback_MouseDown = nullptr;
        canvas.DrawThread().SetOnIdle([&canvas] { canvas.FlushTiles(); });
    }
    report(st, f);
    if (const auto peer = peerFigures.find(rate); peer != peerFigures.end() && peer->second.median > 0) {
        st.counters["peer_median_ms"] = peer->second.median;
        st.counters["peer_p99_ms"] = peer->second.p99;
        st.counters["ratio_median"] = f.median / peer->second.median;
        st.counters["ratio_p99"] = f.p99 / std::max(peer->second.p99, 1e-3);
    }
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
    std::function<void(QPoint)> onShown;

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
        const int m = int(kPenWidth) + 2;
        repaint(QRect(last, at).normalized().adjusted(-m, -m, m, m));
        QGuiApplication::sync();
        last = at;
        if (onShown) onShown(at);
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
        Sender s;
        std::vector<Clock::time_point> shown;
        int next = 1;
        // Motions that waited may come as one: the one shown and every motion before it.
        w.onShown = [&](QPoint at) {
            const auto now = Clock::now();
            // Only motions sent so far: the path passes the same points again later.
            for (int j = next; j <= s.sentCount; ++j)
                if (pathPoint(j) == std::pair{at.x(), at.y()}) {
                    for (int k = next; k <= j; ++k) shown[size_t(k)] = now;
                    next = j + 1;
                    break;
                }
        };
        f = burst(rate, s, shown);
        w.onShown = nullptr;
    }
    report(st, f);
    peerFigures[rate] = f;
}

BENCHMARK(PeerPainterLine)->Arg(125)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PenStroke)->Arg(125)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPainterLine)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PenStroke)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPainterLine)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PenStroke)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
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
