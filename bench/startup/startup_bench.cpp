// How quickly the program answers, measured from outside as a teacher sees it: each edition is
// started on a private 1920 x 1080 virtual X server with the virtual camera, and the screen is
// read back while it runs. Every run of a figure is a repetition in the report (LUMI_BENCH_RUNS, 5):
//   - start to the splash window and to the first live picture (the camera's test page seen in
//     the video area, found by its pixels): the first start of each edition after the build (its
//     files not yet read, its data folder made) apart, then warm starts, each beside a start of the
//     floor measured just before it - a minimal toolkit program that opens a window and paints one
//     picture (bench/startup/start_floor.cpp), seen by the same pixels (goal: at most twice the
//     floor);
//   - the compare panel's web side: from the click to the loading text and to the page;
//   - FHD to UHD: from the click to the first UHD picture (told from the FHD one by its size on
//     the screen) with the wait panel gone, and whether the video area went black on the way;
//   - the end with a web page open: from the Yes to the window gone and to the process ended,
//     and whether config.ini was complete after it.
// Clicks and keys go to the server through the XTest extension, as a pointer's and a keyboard's
// would (a few microseconds; a click through the xdotool program took 0.1 s, which every figure
// from a click carried); without Xvfb nothing is measured.
#include "app/u_Edition.h"
#include "bench/support/figure.h"
#include "bench/support/program_folder.h"
#include "bench/support/scratch_home.h"
#include "bench/support/virtual_display.h"
#include "platform/desktop/screen.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// (after the other headers: the window system's macros would break them)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using plat::core::ScreenRect;

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr double kNone = -1;   // not reached in time

// Where the things to look at and to click are on the maximised window of a 1920 x 1080 screen.
const ScreenRect kVideoArea{40, 110, 1880, 1040};          // the camera picture (compare panel closed)
const ScreenRect kTitleStrip{200, 4, 1700, 26};            // the window's title bar
const ScreenRect kCentre{760, 440, 1160, 640};             // where the splash and the wait panel lie
const ScreenRect kLoadingText{330, 570, 640, 620};         // the web side's loading text
const ScreenRect kPageHeading{14, 125, 340, 205};          // the test page's heading
// A strip that the FHD picture crosses with its checkered band and the UHD picture (twice as
// large at zoom 1) with plain colour.
const ScreenRect kBandStrip{300, 322, 1600, 338};
constexpr int kCompareX = 378, kCompareY = 47;             // preview toolbar: compare panel
constexpr int kWebSideX = 71, kWebSideY = 91;              // compare toolbar: web side
constexpr int kResolutionX = 1624, kResolutionY = 47;      // the resolution badge
constexpr int kUhdX = 1641, kUhdY = 86;                    // its popup: UHD
constexpr int kExitX = 1900, kExitY = 16;                  // title bar: exit

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ---- the screen --------------------------------------------------------------------------------

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> bgr;
    int total() const { return w * h; }
    template <class Pred>
    double share(Pred pred) const
    {
        if (total() == 0)
            return 0;
        int n = 0;
        for (int i = 0; i < total(); ++i)
            n += pred(bgr[size_t(i) * 3 + 2], bgr[size_t(i) * 3 + 1], bgr[size_t(i) * 3]) ? 1 : 0;
        return double(n) / total();
    }
};

Pixels grab(plat::desktop::ScreenSource& screen, const ScreenRect& r)
{
    Pixels p;
    p.w = r.width();
    p.h = r.height();
    p.bgr.resize(size_t(p.w) * p.h * 3);
    if (!screen.copy(r, p.bgr.data(), p.w * 3))
        p.w = p.h = 0;
    return p;
}

bool saturated(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 90; }
bool black(int r, int g, int b) { return r < 24 && g < 24 && b < 24; }
bool dark(int r, int g, int b) { return r < 128 && g < 128 && b < 128; }
bool white(int r, int g, int b) { return r > 235 && g > 235 && b > 235; }
bool waitBlue(int r, int g, int b) { return r < 40 && g > 140 && g < 200 && b > 200; }

// The camera's test page (strong colours) fills most of the video area.
bool livePicture(plat::desktop::ScreenSource& s) { return grab(s, kVideoArea).share(saturated) > 0.6; }
bool videoBlack(plat::desktop::ScreenSource& s) { return grab(s, kVideoArea).share(black) > 0.5; }
bool splashShown(plat::desktop::ScreenSource& s) { return grab(s, kCentre).share(black) < 0.5; }
bool waitPanelShown(plat::desktop::ScreenSource& s) { return grab(s, kCentre).share(waitBlue) > 0.12; }
bool uhdPicture(plat::desktop::ScreenSource& s)
{
    return grab(s, kBandStrip).share([](int r, int g, int b) { return saturated(r, g, b) && std::max({r, g, b}) > 150; }) > 0.9;
}
bool windowShown(plat::desktop::ScreenSource& s) { return grab(s, kTitleStrip).share(black) < 0.5; }
bool loadingText(plat::desktop::ScreenSource& s)
{
    const Pixels p = grab(s, kLoadingText);
    return p.share(white) > 0.5 && p.share(dark) > 0.01;
}
bool pageShown(plat::desktop::ScreenSource& s)
{
    const Pixels p = grab(s, kPageHeading);
    return p.share(white) > 0.3 && p.share(dark) > 0.05;
}

// Seconds from t0 until pred holds (polled every 3 ms), or kNone after limit seconds.
double waitUntil(Clock::time_point t0, double limit, const std::function<bool()>& pred)
{
    while (since(t0) < limit) {
        if (pred())
            return since(t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return kNone;
}

// ---- programs ----------------------------------------------------------------------------------

pid_t spawn(const std::vector<std::string>& args, bool quiet)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (quiet) {
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

Display* gDisplay = nullptr;   // the clicks' and keys' connection

void click(int x, int y)
{
    XTestFakeMotionEvent(gDisplay, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(gDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(gDisplay, 1, False, CurrentTime);
    XSync(gDisplay, False);
}

void key(const char* name)
{
    const KeyCode code = XKeysymToKeycode(gDisplay, XStringToKeysym(name));
    XTestFakeKeyEvent(gDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(gDisplay, code, False, CurrentTime);
    XSync(gDisplay, False);
}

// Whether the process ended within limit seconds (it is reaped then).
bool ended(pid_t pid, double limit)
{
    const auto t0 = Clock::now();
    int status = 0;
    while (since(t0) < limit) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!ended(pid, 10)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

double median(std::vector<double> v)
{
    v.erase(std::remove(v.begin(), v.end(), kNone), v.end());
    if (v.empty())
        return kNone;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string figure(double s)
{
    char b[32];
    if (s == kNone)
        return "  (not seen)";
    std::snprintf(b, sizeof b, "%9.3f s", s);
    return b;
}

struct Bench {
    plat::desktop::ScreenSource& screen;
    std::string programDir;
    fs::path home;

    std::string floorProgram;   // the minimal toolkit program

    std::string program(const TEditionInfo& e) const { return programDir + "/" + e.ExeName; }
    fs::path configFile(const TEditionInfo& e) const { return home / "Documents" / e.ProductName / "config.ini"; }

    // Starts the floor program; the seconds to its picture on the screen (kNone: not seen).
    double startFloor()
    {
        const auto t0 = Clock::now();
        const pid_t pid = spawn({floorProgram}, true);
        if (pid <= 0)
            return kNone;
        const double l = waitUntil(t0, 30, [&] { return livePicture(screen); });
        stop(pid);
        waitUntil(Clock::now(), 5, [&] { return !livePicture(screen); });   // gone from the screen
        return l;
    }

    // Starts an edition; splash and live are the seconds to the splash and to the live picture.
    pid_t start(const TEditionInfo& e, double* splash, double* live)
    {
        const auto t0 = Clock::now();
        const pid_t pid = spawn({program(e)}, true);
        if (pid <= 0)
            return -1;
        if (splash)
            *splash = waitUntil(t0, 20, [&] { return splashShown(screen); });
        const double l = waitUntil(t0, 30, [&] { return livePicture(screen); });
        if (live)
            *live = l;
        if (l == kNone) {
            stop(pid);
            return -1;
        }
        return pid;
    }

    // Started and through its first autofocus, ready for clicks; -1 when no picture came.
    pid_t startReady(const TEditionInfo& e)
    {
        const pid_t pid = start(e, nullptr, nullptr);
        if (pid > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return pid;
    }

    // The compare panel's web side on the test page; the seconds to the loading text and to the
    // page.
    bool openWebSide(double* text, double* page)
    {
        click(kCompareX, kCompareY);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const auto t0 = Clock::now();
        click(kWebSideX, kWebSideY);
        double t = kNone;
        const double p = waitUntil(t0, 30, [&] {
            if (t == kNone && loadingText(screen))
                t = since(t0);
            return pageShown(screen);
        });
        if (text)
            *text = t;
        if (page)
            *page = p;
        return p != kNone;
    }
};

} // namespace

int main()
{
    const int runs = bench::repetitions();
    const pid_t server = bench::startVirtualDisplay(kScreenW, kScreenH);
    if (server <= 0) {
        std::fprintf(stderr, "startup bench: no virtual X server (Xvfb), nothing measured\n");
        return 0;
    }
    auto screen = plat::desktop::openX11Screen();
    gDisplay = XOpenDisplay(nullptr);
    int xtest = 0, unused = 0;
    if (!screen || !gDisplay || !XQueryExtension(gDisplay, "XTEST", &xtest, &unused, &unused)) {
        std::fprintf(stderr, "startup bench: the screen cannot be read or has no XTest, nothing measured\n");
        bench::stopVirtualDisplay(server);
        return 0;
    }
    bench::useBuildProgramFolder();
    const fs::path scratch = bench::useScratchHome("lumi-startup-bench");
    const fs::path page = scratch / "lesson.html";
    std::ofstream(page) << "<html><body style=\"font-size:40px;background:#fff\"><h1 style=\"font-size:80px\">수업 자료"
                           "</h1><p>오늘의 실험: 물의 끓는점</p></body></html>";

    Bench b{*screen, std::getenv("LUMI_PROGRAM_DIR"), scratch / "home",
            (fs::read_symlink("/proc/self/exe").parent_path() / "helpers" / "lumi_start_floor").string()};

    std::printf("Quick answers of the program, measured from outside on a %dx%d virtual display with the\n"
                "virtual camera: medians of %d runs each (the machine's other load counts in)\n\n",
                kScreenW, kScreenH, runs);

    // Start per edition: the first start after the build apart (it reads the files cold and makes
    // the edition's data folder and settings), then warm starts, each beside the floor's start
    // just before it.
    std::printf("%-24s %14s %14s %14s %9s   %s\n", "start", "splash shown", "live picture", "floor", "ratio",
                "goals: splash 0.100 s, picture 0.600 s and at most 2x the floor");
    for (const TEditionInfo& e : Editions()) {
        const std::string name = e.ProductName;
        double s = kNone, l = kNone;
        stop(b.start(e, &s, &l));
        std::printf("%-24s %14s %14s   (first start after the build)\n", e.ProductName, figure(s).c_str(), figure(l).c_str());
        bench::figure("start to first live picture, " + name + ", first start after the build", l == kNone ? NAN : l, "s",
                      bench::noGoal());
        for (int i = 0; i < runs; ++i) {
            const double floor = b.startFloor();
            s = l = kNone;
            stop(b.start(e, &s, &l));
            const double ratio = l != kNone && floor != kNone && floor > 0 ? l / floor : NAN;
            std::printf("%-24s %14s %14s %14s %9.2f\n", e.ProductName, figure(s).c_str(), figure(l).c_str(),
                        figure(floor).c_str(), ratio);
            bench::figure("start to splash, " + name, s == kNone ? NAN : s, "s", bench::atMost(0.1));
            bench::figure("start to first live picture, " + name, l == kNone ? NAN : l, "s", bench::atMost(0.6),
                          "minimal toolkit program's picture", floor == kNone ? NAN : floor);
            bench::figure("start to first live picture, " + name + ", warm: program / floor", ratio, "x",
                          bench::atMost(2), "minimal toolkit program's picture", floor == kNone ? NAN : floor, "s");
        }
        std::fflush(stdout);
    }

    const TEditionInfo& af = EditionInfo(TEdition::AF13M);
    // Its settings as they are on disk; its home page made the test page.
    auto settings = [&] {
        std::ifstream in(b.configFile(af));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto useTestPage = [&](std::string ini) {
        const size_t at = ini.find("\nURL=");
        if (at != std::string::npos)
            ini.replace(at + 5, ini.find('\n', at + 1) - at - 5, "file://" + page.string());
        std::ofstream(b.configFile(af)) << ini;
    };
    useTestPage(settings());

    // The web side: its first opening in each run (a fresh process).
    std::vector<double> text, shown;
    for (int i = 0; i < runs; ++i) {
        const pid_t pid = b.startReady(af);
        if (pid <= 0)
            continue;
        double t = kNone, p = kNone;
        b.openWebSide(&t, &p);
        text.push_back(t);
        shown.push_back(p);
        bench::figure("web side: click to loading text", t == kNone ? NAN : t, "s", bench::atMost(0.1));
        bench::figure("web side: click to page", p == kNone ? NAN : p, "s", bench::atMost(1.5));
        stop(pid);
    }
    std::printf("\n%-40s %14s   goal: at once (under 0.100 s)\n", "web side: click to loading text", figure(median(text)).c_str());
    std::printf("%-40s %14s   goal: 1.500 s\n", "web side: click to page", figure(median(shown)).c_str());
    std::fflush(stdout);

    // FHD to UHD.
    std::vector<double> uhd;
    int blackRuns = 0, switchRuns = 0;
    for (int i = 0; i < runs; ++i) {
        const pid_t pid = b.startReady(af);
        if (pid <= 0)
            continue;
        click(kResolutionX, kResolutionY);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const auto t0 = Clock::now();
        click(kUhdX, kUhdY);
        bool sawBlack = false;
        const double done = waitUntil(t0, 20, [&] {
            sawBlack = sawBlack || videoBlack(*screen);
            return uhdPicture(*screen) && !waitPanelShown(*screen) && livePicture(*screen);
        });
        // A black picture right after the first new frame also counts.
        waitUntil(Clock::now(), 0.3, [&] {
            sawBlack = sawBlack || videoBlack(*screen);
            return false;
        });
        uhd.push_back(done);
        ++switchRuns;
        blackRuns += sawBlack ? 1 : 0;
        bench::figure("FHD to UHD: click to first UHD picture", done == kNone ? NAN : done, "s", bench::atMost(0.8));
        bench::figure("FHD to UHD: black picture on the way (1: yes)", sawBlack ? 1 : 0, "", bench::atMost(0));
        stop(pid);
    }
    std::printf("\n%-40s %14s   goal: 0.800 s\n", "FHD to UHD: click to first UHD picture", figure(median(uhd)).c_str());
    std::printf("%-40s %8d of %d   goal: none\n", "FHD to UHD: runs with a black picture", blackRuns, switchRuns);
    std::fflush(stdout);

    // The end, with a web page open.
    std::vector<double> gone, end;
    int complete = 0, ends = 0;
    for (int i = 0; i < runs; ++i) {
        const pid_t pid = b.startReady(af);
        if (pid <= 0)
            continue;
        b.openWebSide(nullptr, nullptr);
        click(kExitX, kExitY);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));   // the question
        std::error_code ec;
        fs::remove(b.configFile(af), ec);   // written anew by this end
        const auto t0 = Clock::now();
        key("Return");
        gone.push_back(waitUntil(t0, 10, [&] { return !windowShown(*screen); }));
        const double e = waitUntil(t0, 10, [&] { return waitpid(pid, nullptr, WNOHANG) == pid; });
        bench::figure("end after Yes: window gone", gone.back() == kNone ? NAN : gone.back(), "s", bench::atMost(0.1));
        bench::figure("end after Yes: process ended", e == kNone ? NAN : e, "s", bench::atMost(0.5));
        end.push_back(e);
        if (e == kNone)
            stop(pid);
        ++ends;
        const std::string ini = settings();
        // Its last section and key: the whole file was written.
        const size_t last = ini.find("[SUB_VIDEO]");
        const bool whole = last != std::string::npos && ini.find("AudioFormat=", last) != std::string::npos;
        complete += whole;
        bench::figure("end after Yes: config.ini complete (1: yes)", whole ? 1 : 0, "", bench::atLeast(1));
        useTestPage(ini);   // the home page again for the next run
    }
    std::printf("\n%-40s %14s   goal: at once (under 0.100 s)\n", "end after Yes: window gone", figure(median(gone)).c_str());
    std::printf("%-40s %14s   goal: 0.500 s\n", "end after Yes: process ended", figure(median(end)).c_str());
    std::printf("%-40s %8d of %d   goal: every run\n", "end after Yes: config.ini complete", complete, ends);

    // The figures start before a click is sent: its own time is inside them (on the bare screen
    // now, where no program runs).
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        click(5, 5);
        bench::figure("one click sent through XTest (inside every figure that starts at a click)", since(t0), "s",
                      bench::noGoal());
    }
    std::printf("load average %s\n", [] {
        std::ifstream in("/proc/loadavg");
        std::string s;
        std::getline(in, s);
        return s.substr(0, 14);
    }().c_str());
    screen.reset();
    XCloseDisplay(gDisplay);
    bench::stopVirtualDisplay(server);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
