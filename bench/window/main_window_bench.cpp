// The main window's cost with the camera's live picture: the real window of the 13M AF edition
// on a private 1920 x 1080 virtual X server, previewing the virtual camera at FHD and at 4K, with
// the compare panel closed, open on its picture side, open on its web side with a local page, and
// closed again after its web side was shown - the last beside the same steps in a copy of the
// program folder that lacks the web engine's module, so the engine can show what it leaves behind.
// Each case runs in a fresh process; its figure is the CPU seconds per second of that process and
// of the processes it started (the web page's), beside the same picture's steps measured alone
// (MJPEG decode and the scaling into the camera panel, at the rates the window ran them). Below
// each case every group of threads (threads of one process that share a name but for a number,
// such as the software renderer's) with its share of a core.
#include "app/u_main.h"
#include "app/u_program.h"
#include "bench/support/cpu_parts.h"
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

// The picture's steps alone, run beside the program during its measured seconds on a thread of
// their own at the camera's 30 frames a second: MJPEG decode of the test page and its scaling into
// the camera panel, each timed by the thread's own CPU clock. Measured at the same moment as the
// program, so that a shared machine's changing speed (a third within minutes) counts in both.
struct PartsCost {
    double decode = 0, scale = 0;   // CPU seconds of one call
};

class PartsPeer {
public:
    static constexpr const char* kThreadName = "bench-parts";

    PartsPeer(int w, int h, int pw, int ph)
    {
        thread = std::thread([this, w, h, pw, ph] { run(w, h, pw, ph); });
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

    void run(int w, int h, int pw, int ph)
    {
        pthread_setname_np(pthread_self(), kThreadName);
        auto page = bench::testPage(w, h);
        tjhandle c = tjInitCompress(), d = tjInitDecompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(c, page.data(), w, w * 3, h, TJPF_BGR, &jpeg, &size, TJSAMP_422, 85, TJFLAG_FASTDCT);
        std::vector<uint32_t> panel(size_t(std::max(pw, 1)) * std::max(ph, 1));
        auto next = Clock::now();
        while (!stop) {
            const double t0 = threadSeconds();
            tjDecompress2(d, jpeg, size, page.data(), w, w * 3, h, TJPF_BGR, TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
            const double t1 = threadSeconds();
            if (pw > 0 && ph > 0)
                plat::capture::scaleBgrToArgb(page.data(), w, h, true, panel.data(), pw, ph, pw, false, false);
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

// Runs one case and prints its line: "RESULT cpu decoded/s shown/s panelW panelH engine processes"
// and one "THREAD percent count name" line for each group of threads.
int runCase(bool uhd, Panel panel, double seconds, int argc, char** argv)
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
        if (!rc) {
            pumpFor(app, 2.0);   // the graph and the page settle
            const auto p = form.pnlVideo()->bounds();
            PartsPeer peer(uhd ? 3840 : 1920, uhd ? 2160 : 1080, p.width(), p.height());
            const auto t0 = threadTimes();
            const double d0 = decoded(*cap), s0 = shown(*cap);
            const auto w0 = Clock::now();
            pumpFor(app, seconds);
            const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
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

struct CaseResult {
    bool ok = false;
    double cpu = 0, decodedRate = 0, shownRate = 0, parts = 0;
    int panelW = 0, panelH = 0, processes = 0;
    bool engine = false;
    std::vector<std::string> threads;
};

CaseResult spawnCase(const std::string& self, bool uhd, Panel panel, double seconds, const fs::path& folderWithoutEngine)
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
        const std::string s = std::to_string(seconds);
        execl(self.c_str(), self.c_str(), "--case", uhd ? "uhd" : "fhd", std::to_string(int(panel)).c_str(), s.c_str(),
              static_cast<char*>(nullptr));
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
            int engine = 0;
            r.ok = std::sscanf(line.c_str() + 7, "%lf %lf %lf %d %d %d %d", &r.cpu, &r.decodedRate, &r.shownRate, &r.panelW,
                               &r.panelH, &engine, &r.processes) == 7;
            r.engine = engine != 0;
        } else if (line.rfind("PARTS ", 0) == 0) {
            r.parts = std::atof(line.c_str() + 6);
        } else if (line.rfind("THREAD ", 0) == 0) {
            r.threads.push_back(line.substr(7));
        }
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--case") == 0)
        return runCase(std::strcmp(argv[2], "uhd") == 0, Panel(std::atoi(argv[3])), std::atof(argv[4]), argc, argv);

    const double seconds = secondsFromEnv("LUMI_BENCH_SECONDS", 8);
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

    struct Row {
        bool uhd;
        Panel panel;
        CaseResult r;
    };
    std::vector<Row> rows;
    for (bool uhd : {false, true})
        for (Panel p : {Panel::Closed, Panel::Picture, Panel::Web, Panel::WebClosed, Panel::NoEngine})
            rows.push_back({uhd, p, spawnCase(self.string(), uhd, p, seconds, withoutEngine)});
    bench::stopVirtualDisplay(server);
    std::error_code ec;
    fs::remove_all(scratch, ec);

    std::printf("\nMain window with the camera's live picture, 1920x1080 virtual display, %.0f s a case\n"
                "(CPU seconds per second of the program and its page processes; parts: MJPEG decode and scaling\n"
                "into the camera panel alone, at the rates the window ran them, measured beside the program at\n"
                "the same time on a thread of their own; below each case every group\n"
                "of threads: share of a core, number of threads, process and name; goal: ratio at most 1.20)\n\n", seconds);
    std::printf("%-4s %-38s %8s %8s %7s %9s  %s\n", "", "case", "program", "parts", "ratio", "frames/s", "web engine (processes)");
    double afterWebFhd[2] = {0, 0}, afterWebUhd[2] = {0, 0};
    for (const Row& row : rows) {
        const char* res = row.uhd ? "4K" : "FHD";
        if (!row.r.ok) {
            std::printf("%-4s %-38s   (not measured: the case did not run)\n", res, panelName(row.panel));
            continue;
        }
        const double parts = row.r.parts;
        std::printf("%-4s %-38s %8.3f %8.3f %7.2f %9.1f  %s (%d)\n", res, panelName(row.panel), row.r.cpu, parts,
                    parts > 0 ? row.r.cpu / parts : 0.0, row.r.shownRate, row.r.engine ? "loaded" : "none", row.r.processes);
        for (const auto& t : row.r.threads)
            std::printf("%-4s   %s\n", "", t.c_str());
        if (row.panel == Panel::NoEngine || row.panel == Panel::WebClosed)
            (row.uhd ? afterWebUhd : afterWebFhd)[row.panel == Panel::WebClosed] = row.r.cpu;
    }
    auto ratio = [](const double* c) { return c[0] > 0 ? c[1] / c[0] : 0.0; };
    std::printf("\nweb side shown, panel closed: with the engine / without its module: FHD %.2f, 4K %.2f\n",
                ratio(afterWebFhd), ratio(afterWebUhd));
    std::printf("load average %s on %u cores\n", readAll("/proc/loadavg").substr(0, 14).c_str(),
                std::thread::hardware_concurrency());
    return 0;
}
