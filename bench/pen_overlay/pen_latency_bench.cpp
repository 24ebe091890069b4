// Stroke latency of the transparent pen on a 1920 x 1080 virtual X server without a compositor:
// during a drag made through the XTest extension, the time from each pointer motion to the moment
// the overlay tiles have been shown with its new pixels (the server answered the last push).
// The path is the whole pen: the hook module's thread, the main thread's gesture, the stroke
// thread's turn, the renderer, the tile copy and the push. The peer, measured in the same run, is
// a painter line of the same width drawn into a window of the screen's size and shown.
// Figures: median and 99th percentile in milliseconds.
#include "overlay/u_transparent.h"
#include "platform/core/dispatcher.h"
#include "platform/desktop/overlay_window.h"
#include "platform/ui/timer.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace lumi::overlay;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1920, kH = 1080, kSamples = 300;
constexpr float kPenWidth = 6;

Display* display = nullptr;

// The real overlay screen, noting when each window's last push was answered.
class TimedScreen : public plat::desktop::OverlayScreen {
public:
    explicit TimedScreen(plat::desktop::OverlayScreen& real) : real(real) {}
    plat::core::ScreenRect bounds() override { return real.bounds(); }
    bool composited() override { return real.composited(); }
    std::unique_ptr<plat::desktop::OverlayWindow> createWindow(const plat::core::ScreenRect& r) override {
        auto inner = real.createWindow(r);
        if (!inner) return nullptr;
        return std::make_unique<Window>(std::move(inner), pushed[rectKey(r)]);
    }
    // The last answered push of any window.
    Clock::time_point lastPush() const {
        Clock::time_point latest{};
        for (const auto& [key, at] : pushed) latest = std::max(latest, at);
        return latest;
    }

private:
    using Key = std::pair<std::pair<int, int>, std::pair<int, int>>;
    static Key rectKey(const plat::core::ScreenRect& r) { return {{r.left, r.top}, {r.right, r.bottom}}; }
    struct Window : plat::desktop::OverlayWindow {
        Window(std::unique_ptr<plat::desktop::OverlayWindow> w, Clock::time_point& at) : inner(std::move(w)), at(at) {}
        void show() override { inner->show(); }
        void hide() override { inner->hide(); }
        bool visible() const override { return inner->visible(); }
        bool push(const plat::gfx::Bitmap& b, const plat::gfx::IntRect& changed) override {
            const bool ok = inner->push(b, changed);   // waits for the server's answer
            if (ok) at = Clock::now();
            return ok;
        }
        std::unique_ptr<plat::desktop::OverlayWindow> inner;
        Clock::time_point& at;
    };
    plat::desktop::OverlayScreen& real;
    std::map<Key, Clock::time_point> pushed;
};

void report(benchmark::State& st, std::vector<double> ms) {
    if (ms.empty()) {
        st.SkipWithError("no sample");
        return;
    }
    std::sort(ms.begin(), ms.end());
    st.counters["median_ms"] = ms[ms.size() / 2];
    st.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    st.counters["samples"] = double(ms.size());
}

// The pointer's path: back and forth across the screen, 12 px a motion.
std::pair<int, int> pathPoint(int i) {
    const int span = (kW - 400) / 12;
    const int k = i % (2 * span);
    const int x = 200 + 12 * (k < span ? k : 2 * span - k);
    return {x, 300 + (i / (2 * span)) * 40 % 600};
}

void motion(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

void PenStrokeLatency(benchmark::State& st) {
    std::unique_ptr<plat::desktop::OverlayScreen> real = plat::desktop::openX11OverlayScreen();
    if (!real) {
        st.SkipWithError("no X display");
        return;
    }
    TimedScreen timed(*real);
    plat::desktop::ScopedOverlayScreen scoped(timed);
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService scopedTimers(timers);
    auto& dispatcher = plat::core::Dispatcher::main();
    TtransparentForm form;
    form.OnSetPenWidth(kPenWidth);
    form.Show();   // makes the canvas, which loads the hook module
    if (!form.HookLoaded()) {
        st.SkipWithError("mouse-hook module missing");
        return;
    }
    timers.advance(TtransparentForm::kStartDelayMs);
    auto pumpUntil = [&](const std::function<bool()>& done, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done() && Clock::now() < end) {
            dispatcher.processPending();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return done();
    };
    if (!pumpUntil([&] { return form.HookStatus() == plat::input::HookStatus::Running; }, 3000)) {
        st.SkipWithError("the hook did not start");
        return;
    }
    std::vector<double> ms, drawnMs;
    Clock::time_point drawnAt{};
    form.Canvas().Callback_Drawing = [&](const plat::gfx::IntRect&) {
        if (drawnAt == Clock::time_point{}) drawnAt = Clock::now();
    };
    for (auto _ : st) {
        ms.clear();
        auto [x0, y0] = pathPoint(0);
        motion(x0, y0);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        pumpUntil([] { return false; }, 20);
        for (int i = 1; i <= kSamples; ++i) {
            auto [x, y] = pathPoint(i);
            const auto t0 = Clock::now();
            drawnAt = {};
            motion(x, y);
            // Done when the motion's pixels were shown: something was pushed since, nothing waits
            // to be drawn and no tile waits to be shown.
            auto shown = [&] {
                return timed.lastPush() > t0 && form.Canvas().DrawThread().Completed() &&
                       form.Canvas().DirtyTileCount() == 0;
            };
            if (pumpUntil(shown, 1000))
            {
                ms.push_back(std::chrono::duration<double, std::milli>(timed.lastPush() - t0).count());
                drawnMs.push_back(std::chrono::duration<double, std::milli>(drawnAt - t0).count());
            }
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        pumpUntil([&] { return form.Canvas().DrawThread().Completed(); }, 1000);
        form.EraserAll();
    }
    report(st, ms);
    // Of which: until the first pixel was drawn into the canvas.
    std::sort(drawnMs.begin(), drawnMs.end());
    if (!drawnMs.empty()) st.counters["drawn_median_ms"] = drawnMs[drawnMs.size() / 2];
}

// A window the size of the screen showing a picture; the painter draws the line into the picture
// and the changed rectangle is shown at once.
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
};

void PeerPainterLineLatency(benchmark::State& st) {
    LineWindow w;
    w.show();
    QApplication::processEvents();
    std::vector<double> ms;
    for (auto _ : st) {
        ms.clear();
        auto [px, py] = pathPoint(0);
        for (int i = 1; i <= kSamples; ++i) {
            auto [x, y] = pathPoint(i);
            const auto t0 = Clock::now();
            QRect changed;
            {
                QPainter p(&w.image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(QColor(255, 0, 0), 2 * kPenWidth, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(px, py, x, y);
                changed = QRect(QPoint(std::min(px, x), std::min(py, y)), QPoint(std::max(px, x), std::max(py, y)))
                              .adjusted(-int(kPenWidth) - 2, -int(kPenWidth) - 2, int(kPenWidth) + 2, int(kPenWidth) + 2);
            }
            w.repaint(changed);
            QApplication::sync();
            XSync(display, False);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            px = x;
            py = y;
        }
    }
    report(st, ms);
}

BENCHMARK(PenStrokeLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPainterLineLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

pid_t startServer() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                     "-screen", "0", std::to_string(kW) + "x" + std::to_string(kH) + "x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    const pid_t server = startServer();
    if (server <= 0) {
        std::fprintf(stderr, "bench_pen_latency: no virtual X server, nothing measured\n");
        return 0;
    }
    // The hook module lies in the program folder beside the programs.
    if (!std::getenv("LUMI_PROGRAM_DIR")) {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe");
        setenv("LUMI_PROGRAM_DIR", (exe.parent_path().parent_path() / "bin").c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 0;
    {
        QApplication app(argc, argv);
        plat::core::Dispatcher::main().bindToCurrentThread();
        display = XOpenDisplay(nullptr);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (display) XCloseDisplay(display);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return rc;
}
