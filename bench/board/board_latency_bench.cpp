// Stroke latency of the drawing board in the main program's real drawing mode, on a 1920 x 1080
// virtual X server of its own without a compositor. The main window runs as the program runs it
// (its units, the virtual camera, the web page of the compare panel, the board) and
// is put into the drawing mode by a click on its mode button; strokes are made through the XTest
// extension by a thread of their own at 125, 500 and 1000 pointer motions a second, the pen lifted
// between strokes.
//
// A motion counts as shown when the screen's pixels hold ink at that motion's own place: a thread
// of its own reads the stroke's row from the X server's screen (XGetImage of the root window, which
// holds what the windows show, the pointer's picture left out) every few hundred microseconds and
// takes the time of the first reading that holds the pen's ink at the motion's point (the reading's
// end: the figures are rather too long than too short). Figures, in milliseconds: the median and
// 99th percentile of every motion of every stroke (a slow sample is a result: none is dropped; one
// never shown is counted apart), beside the goals (median 8, 99th percentile 16: the ink within
// one frame of the motion), and the longest time from a stroke's last motion to the stroke stored
// and shown complete (its release follows the last motion by one motion interval). Beside them,
// the processor time in cores while drawing of the whole process, of the main thread (which runs
// the board's drawing steps, paced on its own work queue) and of the X server, and what the repaints covered (pixels, longest repaint,
// longest wait for the server).
//
// The peer, measured first in the same run: a painter line of the pen's width drawn into a window
// of the screen's size at each motion, through the same pointer path and the same measure; the
// board's figures are printed beside the peer's and the goals.
// The idle board: the process and its threads over a few seconds of drawing mode with no stroke
// (nothing of the board may use the processor while nothing is drawn).
//
// The processor times by thread name are printed on the error output. Without the browser
// engine's page process (QTWEBENGINEPROCESS_PATH naming a missing file) the window has no web
// page, as on a machine without the engine.
#include "bench/support/figure.h"
#include "bench/support/program_folder.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/virtual_display.h"
#include "app/u_Edition.h"
#include "app/u_main.h"
#include "app/u_program.h"
#include "board/u_KESTACanvas.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "platform/core/units.h"
#include "platform/scene/host.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

// (after the toolkit's headers: the window system's macros would break them)
#include "bench/support/drawing_mode_program.h"
#include "bench/support/screen_ink.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace lumi::board;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kMotions = 150;   // a stroke's motions after its press
constexpr int kStrokes = 3;     // strokes a rate
constexpr int kStep = 10;       // pixels a motion moves
constexpr int kPenWidth = 4;    // the board's default width
constexpr double kGoalMedianMs = 8, kGoalP99Ms = 16;   // the ink within one frame of its motion

pid_t gServer = -1;   // the virtual X server


// --- processor time ------------------------------------------------------------------------

// Processor time in nanoseconds of the process, of each of its threads and of the X server.
struct ThreadTimes {
    std::map<int, bench::ThreadTime> byId;
    uint64_t process = 0;
    uint64_t server = 0;
    Clock::time_point at;
};

ThreadTimes readTimes()
{
    ThreadTimes t;
    t.at = Clock::now();
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    t.process = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    t.server = bench::processTime(gServer);
    t.byId = bench::threadTimes();
    return t;
}

// Cores used between two readings: the process, the threads of a name, the main thread, and every
// thread name with its share (threads that ended in between are left out of the per-name shares).
struct Usage {
    double process = 0, main = 0, server = 0;
    std::map<std::string, double> byName;
};

Usage usage(const ThreadTimes& a, const ThreadTimes& b)
{
    Usage u;
    const double secs = std::chrono::duration<double>(b.at - a.at).count();
    if (secs <= 0)
        return u;
    u.process = double(b.process - a.process) / 1e9 / secs;
    u.server = double(b.server - std::min(a.server, b.server)) / 1e9 / secs;
    const int self = int(getpid());
    for (const auto& [id, nt] : b.byId) {
        const auto before = a.byId.find(id);
        const uint64_t was = before == a.byId.end() ? 0 : before->second.ns;
        const double cores = double(nt.ns - std::min(was, nt.ns)) / 1e9 / secs;
        u.byName[nt.name] += cores;
        if (id == self)
            u.main += cores;
    }
    return u;
}

void printUsage(const char* what, const Usage& u)
{
    std::vector<std::pair<double, std::string>> names;
    for (const auto& [n, c] : u.byName)
        names.push_back({c, n});
    std::sort(names.rbegin(), names.rend());
    std::fprintf(stderr, "%s: process %.3f cores (X server %.3f); by thread name:", what, u.process, u.server);
    for (size_t i = 0; i < names.size() && i < 8; ++i)
        std::fprintf(stderr, " %s %.3f", names[i].second.c_str(), names[i].first);
    std::fprintf(stderr, "\n");
}

// --- the pointer -------------------------------------------------------------------------------

struct Sample {
    Clock::time_point sent{};
    Clock::time_point shown{};   // the screen's pixels hold ink at its place
};

// One stroke from its press point to the right, kStep pixels a motion, then its release (screen
// coordinates).
struct Stroke {
    int x0 = 0, y = 0;
    std::vector<Sample> samples = std::vector<Sample>(kMotions + 1);   // 0: the press
    std::atomic<int> sentCount{0};   // samples whose sent time is written (published by the sender)
    Clock::time_point lastMotion{}, complete{};
    std::atomic<bool> completeSeen{false};
    int xOf(int motion) const { return x0 + kStep * motion; }
};

// Makes the stroke through XTest on a display connection of its own, one motion every 1 / rate
// seconds on the clock (late turns are not made up), then ends the event loop.
void injectStroke(Stroke& s, double rate, QEventLoop& loop)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        return;
    }
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    XTestFakeMotionEvent(dpy, -1, s.x0, s.y, CurrentTime);
    XFlush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.samples[0].sent = Clock::now();
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XFlush(dpy);
    s.sentCount.store(1);
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= kMotions; ++i) {
        std::this_thread::sleep_until(start + i * interval);
        s.samples[i].sent = Clock::now();
        XTestFakeMotionEvent(dpy, -1, s.xOf(i), s.y, CurrentTime);
        XFlush(dpy);
        s.sentCount.store(i + 1);
    }
    s.lastMotion = s.samples[kMotions].sent;
    std::this_thread::sleep_until(start + (kMotions + 1) * interval);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    // the stroke completes meanwhile (a stroke that never does is a result too)
    const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
    while (!s.completeSeen.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
}

// Reads the stroke's row of the screen until told to stop, and marks each sent motion shown at the
// first reading whose pixels hold the pen's blue ink at its point.
void watchPixels(Stroke& s, const std::atomic<bool>& stop)
{
    bench::watchInk(
        bench::isBlueInk, stop, [&] { return s.sentCount.load(); }, [&](int i) { return std::pair{s.xOf(i), s.y}; },
        [&](int i) { return s.samples[i].shown != Clock::time_point{}; },
        [&](int i, Clock::time_point t) { s.samples[i].shown = t; });
}

// Watches a window's repaints for what they cost and for the stroke's completion: before each it
// asks whether the stroke is complete; after that repaint has reached the X server, the stroke
// counts as complete.
class RepaintWatch : public QObject {
public:
    RepaintWatch(QWidget* window, std::function<bool()> complete) : window_(window), complete_(std::move(complete))
    {
        window_->installEventFilter(this);
        for (QWidget* w : window_->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    ~RepaintWatch() override
    {
        window_->removeEventFilter(this);
        for (QWidget* w : window_->findChildren<QWidget*>())
            w->removeEventFilter(this);
    }
    Stroke* stroke = nullptr;
    // The longest repaint (with its flush) and the longest wait for the server's answer after one.
    double longestPaintMs = 0, longestSyncMs = 0;
    int repaints = 0;

    // Pixels repainted: the largest repaint and all of them.
    double paintedMax = 0, paintedAll = 0;
    // Pointer motions the window was given (the toolkit may merge motions that queue up).
    int moves = 0;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove && stroke && o->isWidgetType())
            ++moves;
        if (e->type() == QEvent::Paint && stroke) {
            double px = 0;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                px += double(r.width()) * r.height();
            paintedMax = std::max(paintedMax, px);
            paintedAll += px;
            return false;
        }
        if (o != window_ || e->type() != QEvent::UpdateRequest || inside_ || !stroke)
            return false;
        const bool done = complete_();
        const Clock::time_point t0 = Clock::now();
        inside_ = true;
        QCoreApplication::sendEvent(o, e);   // the repaint and its flush to the server
        inside_ = false;
        const Clock::time_point t1 = Clock::now();
        QGuiApplication::sync();             // the server has it
        const Clock::time_point now = Clock::now();
        ++repaints;
        longestPaintMs = std::max(longestPaintMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
        longestSyncMs = std::max(longestSyncMs, std::chrono::duration<double, std::milli>(now - t1).count());
        if (done && stroke->complete == Clock::time_point{}) {
            stroke->complete = now;
            stroke->completeSeen.store(true);
        }
        return true;
    }

private:
    QWidget* window_;
    std::function<bool()> complete_;
    bool inside_ = false;
};

// The median and 99th percentile of each rate's motions, by the measure's name.
struct Figures {
    double median = 0, p99 = 0;
};
std::map<std::string, std::map<int, std::vector<Figures>>> gFigures;   // each repetition's

// Runs the strokes at the rate, the event loop serving the window meanwhile; fills the figures.
void runStrokes(benchmark::State& st, const char* name, RepaintWatch& watch, const std::vector<Stroke*>& strokes,
                double rate, const std::function<void()>& beforeStroke)
{
    std::vector<double> ms;
    double worstComplete = 0;
    watch.longestPaintMs = watch.longestSyncMs = 0;
    watch.repaints = 0;
    watch.paintedMax = watch.paintedAll = 0;
    watch.moves = 0;
    int incomplete = 0, unshown = 0;
    const ThreadTimes before = readTimes();
    for (Stroke* s : strokes) {
        beforeStroke();
        watch.stroke = s;
        QEventLoop loop;
        std::atomic<bool> stopWatching{false};
        std::thread pixels([&] { watchPixels(*s, stopWatching); });
        std::thread injector([&] { injectStroke(*s, rate, loop); });
        loop.exec();
        injector.join();
        stopWatching.store(true);
        pixels.join();
        watch.stroke = nullptr;
        for (int i = 1; i <= kMotions; ++i) {
            const Sample& smp = s->samples[i];
            if (smp.shown == Clock::time_point{})
                ++unshown;
            else
                ms.push_back(std::chrono::duration<double, std::milli>(smp.shown - smp.sent).count());
        }
        if (s->complete == Clock::time_point{})
            ++incomplete;
        else
            worstComplete = std::max(worstComplete, std::chrono::duration<double, std::milli>(s->complete - s->lastMotion).count());
    }
    const Usage u = usage(before, readTimes());
    if (ms.empty()) {
        st.SkipWithError("no motion was shown");
        return;
    }
    std::sort(ms.begin(), ms.end());
    const Figures f{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
    gFigures[name][int(rate)].push_back(f);
    st.counters["median_ms"] = f.median;
    st.counters["p99_ms"] = f.p99;
    st.counters["max_ms"] = ms.back();
    st.counters["complete_ms"] = worstComplete;
    st.counters["samples"] = double(ms.size());
    st.counters["not_shown"] = double(unshown);
    st.counters["not_complete"] = double(incomplete);
    st.counters["cpu_cores"] = u.process;
    st.counters["main_thr_cores"] = u.main;
    st.counters["xserver_cores"] = u.server;
    st.counters["repaints"] = double(watch.repaints);
    st.counters["paint_max_ms"] = watch.longestPaintMs;
    st.counters["sync_max_ms"] = watch.longestSyncMs;
    st.counters["painted_max_kpx"] = watch.paintedMax / 1000;
    st.counters["painted_kpx"] = watch.paintedAll / 1000;
    st.counters["moves_given"] = double(watch.moves);
    char what[64];
    std::snprintf(what, sizeof what, "%s at %.0f motions/s", name, rate);
    printUsage(what, u);
}

// --- the peer ----------------------------------------------------------------------------------

// A window the size of the screen showing a picture; the painter draws each motion's line into the
// picture and the changed rectangle is repainted.
class LineWindow : public QWidget {
public:
    LineWindow() : image(kW, kH, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::white);
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, kW, kH);
    }
    QImage image;
    bool released = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.drawImage(e->rect(), image, e->rect());
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        last_ = e->position();
        draw(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            draw(e->position());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        draw(e->position());
        released = true;
        update(0, 0, 1, 1);   // a repaint marks the end
    }

private:
    void draw(QPointF to)
    {
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 0, 255), kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(last_, to);
        }
        const QRectF r = QRectF(last_, to).normalized().adjusted(-kPenWidth, -kPenWidth, kPenWidth, kPenWidth);
        update(r.toAlignedRect());
        last_ = to;
    }
    QPointF last_;
};

void PeerPainterLine(benchmark::State& st)
{
    const double rate = double(st.range(0));
    LineWindow w;
    w.show();
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until)
        QApplication::processEvents();
    RepaintWatch watch(&w, [&] { return w.released; });
    std::vector<Stroke> strokes(kStrokes);
    std::vector<Stroke*> list;
    for (int s = 0; s < kStrokes; ++s) {
        strokes[s].x0 = 150;
        strokes[s].y = 200 + 60 * s;
        list.push_back(&strokes[s]);
    }
    const size_t done = gFigures["PeerPainterLine"][int(rate)].size();
    for (auto _ : st)
        runStrokes(st, "PeerPainterLine", watch, list, rate, [&] { w.released = false; });
    if (gFigures["PeerPainterLine"][int(rate)].size() == done)
        gFigures["PeerPainterLine"][int(rate)].push_back({NAN, NAN});
}

// --- the board in the real drawing mode -----------------------------------------------------------

using Program = bench::DrawingModeProgram;

Program* gProgram = nullptr;

Program* program(benchmark::State& st)
{
    if (!gProgram) {
        gProgram = new Program;
        if (!gProgram->start())
            std::fprintf(stderr, "bench_board_latency: %s\n", gProgram->error.c_str());
    }
    if (!gProgram->error.empty()) {
        st.SkipWithError(gProgram->error.c_str());
        return nullptr;
    }
    return gProgram;
}

void BoardIdle(benchmark::State& st)
{
    Program* p = program(st);
    if (!p)
        return;
    for (auto _ : st) {
        const ThreadTimes a = readTimes();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, [&] { loop.quit(); });
        loop.exec();
        const Usage u = usage(a, readTimes());
        st.counters["cpu_cores"] = u.process;
        st.counters["main_thr_cores"] = u.main;
        st.counters["xserver_cores"] = u.server;
        printUsage("BoardIdle in the drawing mode", u);
    }
}

void BoardStroke(benchmark::State& st)
{
    const double rate = double(st.range(0));
    Program* p = program(st);
    if (!p)
        return;
    TKESTACanvas& board = p->board();
    const QPointF origin = p->boardOrigin();
    const auto bounds = board.PaintBox()->absoluteRect();
    static int row = 0;
    // A row of the screen holds ink only from this repetition's strokes: the board is wiped when its
    // rows come round again, and its wiping is shown before the strokes start.
    if (row % int((bounds.height() - 160) / 40) + kStrokes > int((bounds.height() - 160) / 40)) {
        board.EraserAll();
        row = 0;
        p->pump(500);
    }
    std::vector<Stroke> strokes(kStrokes);
    std::vector<Stroke*> list;
    for (int s = 0; s < kStrokes; ++s) {
        strokes[s].x0 = int(origin.x()) + 150;
        strokes[s].y = int(origin.y()) + 80 + 40 * (row++ % int((bounds.height() - 160) / 40));
        list.push_back(&strokes[s]);
    }
    size_t objectsBefore = 0;
    RepaintWatch watch(p->window(), [&] { return board.Objects().size() > objectsBefore; });
    const size_t done = gFigures["BoardStroke"][int(rate)].size();
    for (auto _ : st)
        runStrokes(st, "BoardStroke", watch, list, rate, [&] { objectsBefore = board.Objects().size(); });
    if (gFigures["BoardStroke"][int(rate)].size() == done)   // nothing shown: a result too
        gFigures["BoardStroke"][int(rate)].push_back({NAN, NAN});
    std::fprintf(stderr, "BoardStroke at %.0f motions/s: %zu objects, %d undo entries on the board\n", rate,
                 board.Objects().size(), board.UndoCount());
    // This repetition's figures beside the peer's repetition of the same number.
    const auto& mine = gFigures["BoardStroke"][int(rate)];
    const auto& peer = gFigures["PeerPainterLine"][int(rate)];
    const Figures b = mine.back();
    const Figures q = peer.size() >= mine.size() && !mine.empty() ? peer[mine.size() - 1] : Figures{NAN, NAN};
    std::printf("motion to ink on the screen at %4.0f motions/s: board median %6.2f ms (goal <= %.0f), p99 %6.2f ms "
                "(goal <= %.0f); peer median %6.2f ms, p99 %6.2f ms\n",
                rate, b.median, kGoalMedianMs, b.p99, kGoalP99Ms, q.median, q.p99);
    char what[96];
    std::snprintf(what, sizeof what, "board: ink on the screen after a motion at %.0f motions/s, median", rate);
    bench::figure(what, b.median, "ms", bench::atMost(kGoalMedianMs), "toolkit painter line", q.median);
    std::snprintf(what, sizeof what, "board: ink on the screen after a motion at %.0f motions/s, 99th percentile", rate);
    bench::figure(what, b.p99, "ms", bench::atMost(kGoalP99Ms), "toolkit painter line", q.p99);
}

// Each figure repeated (LUMI_BENCH_RUNS, 5): the peer's repetitions first, the board's after them.
BENCHMARK(PeerPainterLine)->Arg(125)->Arg(500)->Arg(1000)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);
BENCHMARK(BoardIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BoardStroke)->Arg(125)->Arg(500)->Arg(1000)->Iterations(1)->Repetitions(bench::repetitions())->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runOnVirtualDisplay("bench_board_latency", kW, kH, [&](pid_t server) {
        gServer = server;
        benchmark::Initialize(&argc, argv);
        // The peer runs before the program's window exists; that window is made by the first
        // benchmark of the board and lives until all have run.
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (gProgram) {
            gProgram->stop();
            delete gProgram;
        }
    });
}
