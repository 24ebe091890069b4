// The main window's cost with the camera's live picture: the real window of the 13M AF edition
// on a private 1920 x 1080 virtual X server, previewing the virtual camera at FHD and at 4K, with
// the compare panel closed, open on its picture side, open on its web side with a local page, and
// closed again after its web side was shown - the last beside the same steps in a copy of the
// program folder that lacks the web engine's module, so the engine can show what it leaves behind.
// Each case runs in a fresh process and is measured several times over (LUMI_BENCH_RUNS, 5); its
// figure is the CPU seconds per second of that process and of the processes it started (the web
// page's), beside the same picture's steps measured alone in the same seconds: the MJPEG decode
// and the renderer's painting exactly as the window's renderer paints (the same part of the
// picture, at the same scale, into a picture of the panel's size), at the rates the window ran
// them. The X server's processor time in the same seconds (it copies the program's frames to the
// screen) is given beside. Below each case every group of threads (threads of one process that
// share a name but for a number, such as the software renderer's) with its share of a core.
#include "app/u_main.h"
#include "app/u_program.h"
#include "bench/support/cpu_parts.h"
#include "bench/support/figure.h"
#include "bench/support/main_loop.h"
#include "bench/support/program_folder.h"
#include "bench/support/scratch_home.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/virtual_display.h"
#include "foundation/u_Config.h"
#include "platform/core/dispatcher.h"
#include "platform/core/units.h"
#include "platform/media/capture/filters.h"
#include "platform/media/capture/video_panel.h"
#include "platform/media/record/mixer.h"
#include "platform/scene/text_edit.h"
#include "platform/sys/power.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/web/web_host_protocol.h"
#include "platform/ui/web/web_view.h"
#include "support/stand_ins/mixer.h"

#include <dirent.h>
#include <pthread.h>
#include <turbojpeg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kScreenW = 1920, kScreenH = 1080;

double secondsFromEnv(const char* name, double fallback)
{
    const char* v = std::getenv(name);
    const double s = v ? std::atof(v) : 0;
    return s > 0 ? s : fallback;
}

// ---- CPU of a process tree, by thread -------------------------------------------------------

struct ThreadTime {
    std::string name;   // "process: thread"
    double seconds = 0;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fields after the command's closing parenthesis of a stat file.
std::vector<std::string> statFields(const std::string& stat)
{
    std::vector<std::string> f;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return f;
    std::istringstream in(stat.substr(close + 2));
    for (std::string x; in >> x;)
        f.push_back(x);
    return f;
}

std::string commOf(const std::string& dir)
{
    std::string c = readAll(dir + "/comm");
    while (!c.empty() && (c.back() == '\n' || c.back() == ' '))
        c.pop_back();
    return c;
}

std::vector<int> numbersIn(const std::string& dir)
{
    std::vector<int> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
                out.push_back(std::atoi(e->d_name));
        closedir(d);
    }
    return out;
}

// This process and every process below it.
std::vector<int> processTree()
{
    std::map<int, int> parent;
    for (int pid : numbersIn("/proc")) {
        const auto f = statFields(readAll("/proc/" + std::to_string(pid) + "/stat"));
        if (f.size() > 1)
            parent[pid] = std::atoi(f[1].c_str());
    }
    std::vector<int> tree{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, pp] : parent)
            if (std::find(tree.begin(), tree.end(), pp) != tree.end() && std::find(tree.begin(), tree.end(), pid) == tree.end()) {
                tree.push_back(pid);
                grew = true;
            }
    }
    return tree;
}

// CPU seconds of every thread of the tree, by process and thread id.
std::map<std::pair<int, int>, ThreadTime> threadTimes()
{
    std::map<std::pair<int, int>, ThreadTime> out;
    for (int pid : processTree()) {
        const std::string pdir = "/proc/" + std::to_string(pid);
        const std::string comm = commOf(pdir);
        const std::string program = pid == getpid() ? std::string("the program") : comm + " (" + std::to_string(pid) + ")";
        for (const auto& [tid, t] : bench::threadTimes(pid)) {
            // Threads that were given no name of their own carry the program's.
            const std::string name = tid == pid ? "main thread" : t.name == comm ? "thread " + std::to_string(tid) : t.name;
            out[{pid, tid}] = {program + ": " + name, double(t.ns) / 1e9};
        }
    }
    return out;
}

// The group a thread belongs to: its name without a trailing number ("llvmpipe-3", "thread 4711").
std::string groupName(std::string name)
{
    while (!name.empty() && ((name.back() >= '0' && name.back() <= '9') || name.back() == '-' || name.back() == '_' ||
                             name.back() == ' ' || name.back() == '#'))
        name.pop_back();
    if (name.size() >= 7 && name.compare(name.size() - 7, 7, ": thread") == 0)
        name += "s without a name";
    return name;
}

bool engineInProcess()
{
    return readAll("/proc/self/maps").find("libQt6WebEngineCore") != std::string::npos;
}

// ---- one case, in its own process -------------------------------------------------------------

enum class Panel { NoEngine, Closed, Picture, Web, WebClosed };

const char* panelName(Panel p)
{
    switch (p) {
    case Panel::NoEngine: return "web side shown, closed; no engine";
    case Panel::Closed: return "compare panel closed";
    case Panel::Picture: return "compare panel open, picture side";
    case Panel::Web: return "compare panel open, web page";
    case Panel::WebClosed: return "web side shown, then panel closed";
    }
    return "";
}

// The window is run by the main loop as in the program: blocked until something happens.
template <class Pred>
bool pumpUntil(plat::ui::Application&, Pred pred, double seconds)
{
    return bench::runMainLoopUntil(pred, seconds);
}

void pumpFor(plat::ui::Application&, double seconds)
{
    bench::runMainLoop(seconds);
}

double decoded(TCustomVideoCap& cap)
{
    auto f = cap.Graph() ? cap.Graph()->findFilter("KESTAMJPEG") : nullptr;
    auto* n = f ? f->query<plat::capture::FrameCounter>() : nullptr;
    return n ? double(n->frameCounts().delivered) : 0.0;
}

double shown(TCustomVideoCap& cap)
{
    if (auto* r = cap.Windowless())
        return double(r->framesReceived());
    if (auto* r = cap.ClassicWindow())
        return double(r->framesReceived());
    return 0;
}

// Where and how the window's renderer paints the picture: its destination in the panel (larger
// than the panel at 100 %, where only the part inside is painted), the letter box, the panel.
struct RenderGeometry {
    int panelW = 0, panelH = 0;
    int left = 0, top = 0, right = 0, bottom = 0;   // destination of the whole picture
    bool letterBox = false;
};

RenderGeometry geometryOf(TCustomVideoCap& cap, int panelW, int panelH)
{
    RenderGeometry g{panelW, panelH, 0, 0, panelW, panelH, cap.AspectRatio()};
    if (auto* r = cap.Windowless()) {
        const auto d = r->destination();
        g.left = d.left;
        g.top = d.top;
        g.right = d.right;
        g.bottom = d.bottom;
    }
    return g;
}

// The renderer's painting of a w x h bottom-up BGR picture into the panel-sized ARGB picture, done
// as the renderer does it: the letter box's bands filled, and of the picture only the part inside
// the panel converted (a row run at the picture's own size, a nearest-neighbour scale otherwise).
void paintAsRenderer(const uint8_t* bgr, int w, int h, const RenderGeometry& g, uint32_t* panel)
{
    const int pw = g.panelW, ph = g.panelH;
    int l = g.left, t = g.top, r = g.right, b = g.bottom;
    auto fill = [&](int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, pw), y1 = std::min(y1, ph);
        for (int y = y0; y < y1; ++y)
            std::fill(panel + size_t(y) * pw + x0, panel + size_t(y) * pw + std::max(x0, x1), 0xFF000000u);
    };
    if (g.letterBox) {
        const double k = std::min(double(r - l) / w, double(b - t) / h);
        const int sw = int(std::lround(w * k)), sh = int(std::lround(h * k));
        const int nl = l + (r - l - sw) / 2, nt = t + (b - t - sh) / 2;
        fill(l, t, r, nt);
        fill(l, nt + sh, r, b);
        fill(l, nt, nl, nt + sh);
        fill(nl + sw, nt, r, nt + sh);
        l = nl, t = nt, r = nl + sw, b = nt + sh;
    }
    // the panel outside the picture
    fill(0, 0, pw, t);
    fill(0, b, pw, ph);
    fill(0, std::max(t, 0), l, std::min(b, ph));
    fill(r, std::max(t, 0), pw, std::min(b, ph));
    const int x0 = std::max(l, 0), x1 = std::min(r, pw), y0 = std::max(t, 0), y1 = std::min(b, ph);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (r - l == w && b - t == h) {
        // 100 %: each shown row a run of neighbouring pixels of one source row (bottom-up)
        const int n = x1 - x0;
        for (int y = y1 - 1; y >= y0; --y) {   // the rows in the order they lie in memory, as it reads them
            const uint8_t* row = bgr + size_t(h - 1 - (y - t)) * w * 3 + size_t(x0 - l) * 3;
            plat::capture::scaleBgrToArgb(row, n, 1, false, panel + size_t(y) * pw + x0, n, 1, n, false, false);
        }
    } else if (x0 == l && y0 == t && x1 == r && y1 == b) {
        plat::capture::scaleBgrToArgb(bgr, w, h, true, panel + size_t(t) * pw + l, r - l, b - t, pw, false, false);
    } else {
        // A scaled picture that reaches out of the panel (the window at another zoom): its shown
        // rows scaled whole, more work than the renderer's (the ratio would favour the program;
        // none of the cases measured places the picture so, as each case's panel line shows).
        std::vector<uint32_t> line(size_t(r - l));
        for (int y = y1 - 1; y >= y0; --y) {
            const int sy = h - 1 - int((int64_t(y - t) * 2 + 1) * h / (int64_t(b - t) * 2));
            plat::capture::scaleBgrToArgb(bgr + size_t(sy) * w * 3, w, 1, false, line.data(), r - l, 1, r - l, false, false);
            std::copy(line.begin() + (x0 - l), line.begin() + (x1 - l), panel + size_t(y) * pw + x0);
        }
    }
}

// The picture's steps alone, run beside the program during its measured seconds on a thread of
// their own at the camera's 30 frames a second: MJPEG decode of the test page and the renderer's
// painting of it into the camera panel (paintAsRenderer), each timed by the thread's own CPU clock.
// Measured at the same moment as the program, so that a shared machine's changing speed (a third
// within minutes) counts in both.
struct PartsCost {
    double decode = 0, scale = 0;   // CPU seconds of one call
};

class PartsPeer {
public:
    static constexpr const char* kThreadName = "bench-parts";

    PartsPeer(int w, int h, const RenderGeometry& g)
    {
        thread = std::thread([this, w, h, g] { run(w, h, g); });
    }
    ~PartsPeer() { finish(); }

    PartsCost finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        PartsCost c;
        if (calls > 0) {
            c.decode = decodeSeconds / calls;
            c.scale = scaleSeconds / calls;
        }
        return c;
    }

private:
    static double threadSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    void run(int w, int h, const RenderGeometry& g)
    {
        pthread_setname_np(pthread_self(), kThreadName);
        auto page = bench::testPage(w, h);
        tjhandle c = tjInitCompress(), d = tjInitDecompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(c, page.data(), w, w * 3, h, TJPF_BGR, &jpeg, &size, TJSAMP_422, 85, TJFLAG_FASTDCT);
        std::vector<uint32_t> panel(size_t(std::max(g.panelW, 1)) * std::max(g.panelH, 1));
        auto next = Clock::now();
        while (!stop) {
            const double t0 = threadSeconds();
            tjDecompress2(d, jpeg, size, page.data(), w, w * 3, h, TJPF_BGR, TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
            const double t1 = threadSeconds();
            if (g.panelW > 0 && g.panelH > 0)
                paintAsRenderer(page.data(), w, h, g, panel.data());
            const double t2 = threadSeconds();
            decodeSeconds += t1 - t0;
            scaleSeconds += t2 - t1;
            ++calls;
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
        tjFree(jpeg);
        tjDestroy(c);
        tjDestroy(d);
    }

    std::atomic<bool> stop{false};
    double decodeSeconds = 0, scaleSeconds = 0;
    int calls = 0;
    std::thread thread;
};

// Runs one case and prints, for each repetition, its line: "RESULT cpu decoded/s shown/s panelW
// panelH engine processes", "PARTS cpu", "XSERVER cpu" and one "THREAD percent count name" line for
// each group of threads.
int runCase(bool uhd, Panel panel, double seconds, int reps, int argc, char** argv)
{
    plat::ui::ScriptedDialogs dialogs;   // any message is answered at once
    plat::ui::ScopedDialogService scopedDialogs(dialogs);
    plat::sys::FakePower power;
    plat::sys::ScopedPowerSource scopedPower(power);
    plat::record::FakeMixer mixer{1};
    plat::record::ScopedMixer scopedMixer(mixer);
    plat::ui::Application app(argc, argv);
    const TEditionInfo& edition = EditionInfo(TEdition::AF13M);
    SetCurrentEdition(edition);
    plat::core::UnitList units;
    AddProgramUnits(units, edition);
    units.startAll();
    int rc = 0;
    {
        TMainForm form(edition);
        form.Halt = [](int) {};
        form.show();
        if (!pumpUntil(app, [&] { return !form.FBusy && form.FFIrstShow && form.FVideoCap; }, 60)) {
            std::fprintf(stderr, "main window bench: the window did not start\n");
            rc = 1;
        }
        TCustomVideoCap* cap = form.FVideoCap.get();
        if (!rc && uhd) {
            form.SetResolution(crkUHD);
            if (!pumpUntil(app, [&] { return !form.FBusy && !form.lblWaiting()->visible() && cap->Previewing(); }, 60)) {
                std::fprintf(stderr, "main window bench: no 4K preview\n");
                rc = 1;
            }
        }
        const bool webSide = panel == Panel::Web || panel == Panel::WebClosed || panel == Panel::NoEngine;
        if (!rc && (panel == Panel::Picture || webSide)) {
            form.SetCompare(true);
            if (webSide) {
                const std::string page = fs::path(std::getenv("HOME")) / "lesson.html";
                std::ofstream(page) << "<html><body style=\"font-size:40px\"><h1>수업 자료</h1><p>오늘의 실험: "
                                       "물의 끓는점</p><ul><li>준비물</li><li>순서</li><li>정리</li></ul></body></html>";
                Config->Common.DefaultURL = "file://" + page;
                form.SetCompareWeb(true);
                auto* box = dynamic_cast<plat::scene::TextEditBase*>(form.Control("edtCompareMenuIE_Addr"));
                // Without the engine's module the web side says so and shows no page.
                if (panel != Panel::NoEngine &&
                    (!form.IsCompareWeb() || !pumpUntil(app, [&] { return box && !box->text().empty(); }, 120))) {
                    std::fprintf(stderr, "main window bench: the web page did not load\n");
                    rc = 1;
                }
            }
            if (panel == Panel::WebClosed || panel == Panel::NoEngine) {
                pumpFor(app, 1.0);
                form.SetCompare(false);
            }
        }
        const char* serverText = std::getenv("LUMI_BENCH_XSERVER");
        const int server = serverText ? std::atoi(serverText) : 0;
        if (!rc)
            pumpFor(app, 2.0);   // the graph and the page settle
        for (int rep = 0; rep < reps && !rc; ++rep) {
            const auto p = form.pnlVideo()->bounds();
            const RenderGeometry g = geometryOf(*cap, p.width(), p.height());
            PartsPeer peer(uhd ? 3840 : 1920, uhd ? 2160 : 1080, g);
            const auto t0 = threadTimes();
            const uint64_t x0 = server > 0 ? bench::processTime(server) : 0;
            const double d0 = decoded(*cap), s0 = shown(*cap);
            const auto w0 = Clock::now();
            pumpFor(app, seconds);
            const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
            const uint64_t x1 = server > 0 ? bench::processTime(server) : 0;
            const auto t1 = threadTimes();
            double total = 0;
            std::map<std::string, std::pair<double, int>> groups;   // share of a core, threads
            for (const auto& [id, t] : t1) {
                if (t.name.find(PartsPeer::kThreadName) != std::string::npos)
                    continue;   // the peer, not the program
                const auto before = t0.find(id);
                const double used = (t.seconds - (before == t0.end() ? 0 : before->second.seconds)) / wall;
                total += used;
                auto& g = groups[groupName(t.name)];
                g.first += used;
                ++g.second;
            }
            std::vector<std::pair<double, std::string>> busy;
            for (const auto& [name, g] : groups)
                busy.push_back({g.first, std::to_string(g.second) + " " + name});
            const double decodedRate = (decoded(*cap) - d0) / wall, shownRate = (shown(*cap) - s0) / wall;
            const PartsCost c = peer.finish();
            std::printf("RESULT %.4f %.2f %.2f %d %d %d %zu\n", total, decodedRate, shownRate, p.width(), p.height(),
                        engineInProcess() ? 1 : 0, processTree().size());
            std::printf("PARTS %.5f\n", decodedRate * c.decode + shownRate * c.scale);
            std::printf("XSERVER %.5f\n", double(x1 - x0) / 1e9 / wall);
            std::printf("GEOMETRY %dx%d picture at %d,%d-%d,%d%s\n", g.panelW, g.panelH, g.left, g.top, g.right, g.bottom,
                        g.letterBox ? " letter box" : "");
            std::sort(busy.rbegin(), busy.rend());
            for (const auto& [used, name] : busy)
                std::printf("THREAD %5.1f%% %s\n", used * 100, name.c_str());
            std::fflush(stdout);
        }
        form.SetCompare(false);
    }
    units.finishAll();
    return rc;
}

// ---- the parent: every case in a fresh process, then the steps alone ---------------------------

struct RepResult {
    double cpu = 0, decodedRate = 0, shownRate = 0, parts = 0, server = 0;
    int panelW = 0, panelH = 0, processes = 0;
    bool engine = false;
    std::string geometry;
    std::vector<std::string> threads;
};

struct CaseResult {
    std::vector<RepResult> reps;   // empty: the case did not run
};

CaseResult spawnCase(const std::string& self, bool uhd, Panel panel, double seconds, int reps, pid_t server,
                     const fs::path& folderWithoutEngine)
{
    CaseResult r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (panel == Panel::NoEngine)
            setenv("LUMI_PROGRAM_DIR", folderWithoutEngine.c_str(), 1);
        setenv("LUMI_BENCH_XSERVER", std::to_string(server).c_str(), 1);
        const std::string s = std::to_string(seconds);
        execl(self.c_str(), self.c_str(), "--case", uhd ? "uhd" : "fhd", std::to_string(int(panel)).c_str(), s.c_str(),
              std::to_string(reps).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("RESULT ", 0) == 0) {
            RepResult x;
            int engine = 0;
            if (std::sscanf(line.c_str() + 7, "%lf %lf %lf %d %d %d %d", &x.cpu, &x.decodedRate, &x.shownRate, &x.panelW,
                            &x.panelH, &engine, &x.processes) == 7) {
                x.engine = engine != 0;
                r.reps.push_back(x);
            }
        } else if (r.reps.empty()) {
            continue;
        } else if (line.rfind("PARTS ", 0) == 0) {
            r.reps.back().parts = std::atof(line.c_str() + 6);
        } else if (line.rfind("XSERVER ", 0) == 0) {
            r.reps.back().server = std::atof(line.c_str() + 8);
        } else if (line.rfind("GEOMETRY ", 0) == 0) {
            r.reps.back().geometry = line.substr(9);
        } else if (line.rfind("THREAD ", 0) == 0) {
            r.reps.back().threads.push_back(line.substr(7));
        }
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "--case") == 0)
        return runCase(std::strcmp(argv[2], "uhd") == 0, Panel(std::atoi(argv[3])), std::atof(argv[4]), std::atoi(argv[5]),
                       argc, argv);

    const double seconds = secondsFromEnv("LUMI_BENCH_SECONDS", 3);
    const int reps = bench::repetitions();
    const pid_t server = bench::startVirtualDisplay(kScreenW, kScreenH);
    if (server <= 0) {
        std::fprintf(stderr, "main window bench: no virtual X server (Xvfb), nothing measured\n");
        return 0;
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // The program folder of the build, a home and a runtime folder of the bench's own.
    bench::useBuildProgramFolder();
    const fs::path scratch = bench::useScratchHome("lumi-window-bench");
    // The same program folder without the web engine's program: a program installed without it.
    const fs::path withoutEngine = scratch / "program-without-web";
    fs::create_directories(withoutEngine);
    for (const auto& e : fs::directory_iterator(std::getenv("LUMI_PROGRAM_DIR")))
        if (e.path().filename() != plat::ui::webhost::kProgramFile)
            fs::copy(e.path(), withoutEngine / e.path().filename(), fs::copy_options::recursive);

    std::printf("\nMain window with the camera's live picture, 1920x1080 virtual display, %d repetitions of %.0f s a case\n"
                "(CPU seconds per second of the program and its page processes; parts: MJPEG decode and the\n"
                "renderer's painting of the same part of the picture at the same scale into the camera panel,\n"
                "alone, at the rates the window ran them, measured beside the program at the same time on a\n"
                "thread of their own; X server: its CPU in the same seconds; below each repetition every group\n"
                "of threads: share of a core, number of threads, process and name; goal: ratio at most 1.20)\n\n",
                reps, seconds);
    std::printf("%-4s %-38s %8s %8s %7s %8s %9s  %s\n", "", "case", "program", "parts", "ratio", "X server", "frames/s",
                "web engine (processes)");
    std::fflush(stdout);
    std::vector<double> afterWeb[2][2];   // [4K][with the engine]
    for (bool uhd : {false, true})
        for (Panel panel : {Panel::Closed, Panel::Picture, Panel::Web, Panel::WebClosed, Panel::NoEngine}) {
            const CaseResult c = spawnCase(self.string(), uhd, panel, seconds, reps, server, withoutEngine);
            const char* res = uhd ? "4K" : "FHD";
            const std::string what = std::string("main window, ") + res + " preview, " + panelName(panel);
            if (c.reps.empty()) {
                std::printf("%-4s %-38s   (not measured: the case did not run)\n", res, panelName(panel));
                bench::figure(what + ": program / its steps alone", NAN, "x", bench::atMost(1.2), "its steps alone", NAN,
                              "cores");
                continue;
            }
            for (const RepResult& r : c.reps) {
                std::printf("%-4s %-38s %8.3f %8.3f %7.2f %8.3f %9.1f  %s (%d)\n", res, panelName(panel), r.cpu, r.parts,
                            r.parts > 0 ? r.cpu / r.parts : 0.0, r.server, r.shownRate, r.engine ? "loaded" : "none",
                            r.processes);
                std::printf("%-4s   panel %s\n", "", r.geometry.c_str());
                for (const auto& t : r.threads)
                    std::printf("%-4s   %s\n", "", t.c_str());
                bench::figure(what + ": program / its steps alone", r.parts > 0 ? r.cpu / r.parts : NAN, "x",
                              bench::atMost(1.2), "its steps alone", r.parts, "cores");
                bench::figure(what + ": X server showing its frames", r.server, "cores", bench::noGoal());
                if (panel == Panel::NoEngine || panel == Panel::WebClosed)
                    afterWeb[uhd][panel == Panel::WebClosed].push_back(r.cpu);
            }
        }
    bench::stopVirtualDisplay(server);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    for (int uhd : {0, 1})
        for (size_t i = 0; i < std::min(afterWeb[uhd][0].size(), afterWeb[uhd][1].size()); ++i)
            std::printf("web side shown, panel closed, %s: with the engine / without its module %.2f\n", uhd ? "4K" : "FHD",
                        afterWeb[uhd][0][i] > 0 ? afterWeb[uhd][1][i] / afterWeb[uhd][0][i] : 0.0);
    std::printf("load average %s on %u cores\n", readAll("/proc/loadavg").substr(0, 14).c_str(),
                std::thread::hardware_concurrency());
    return 0;
}
