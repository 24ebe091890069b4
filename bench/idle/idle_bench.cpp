// Processor time of the programs while nobody uses them, on a 1920 x 1080 virtual X server of
// their own, thread by thread, each figure beside its goal (in cores: 0.005 is half a percent of
// one core):
// - the tray program, run as itself from a folder of its own beside a stand-in main program (this
//   benchmark's own file under the main program's name, which waits until it is ended): idle
//   while the main program does not run (goal under 0.005), the time from an F11 press to the
//   main program's start (goal at most 100 ms), and idle while the main program runs (goal under
//   0.005);
// - the main program's window in the drawing mode with nothing drawn, as the program runs it
//   (units, virtual camera, compare panel's web page when the engine is there): the whole process
//   (goal under 0.02), the camera's frame pool (decoding nothing is the goal), and the
//   transparent pen's mouse hook, which exists from the window's start (goal at most 0.0055, its
//   cost before);
// - the threads of the main program in each mode (preview, drawing, player without a file,
//   compare), one figure per mode with their count (shown, no goal), their names in the log.
// The per-thread lines go to the error output.
#include "bench/support/figure.h"
#include "bench/support/program_folder.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/virtual_display.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "platform/ui/dialogs.h"
#include "overlay/u_transparent.h"

#include <benchmark/benchmark.h>

// (after the toolkit's headers: the window system's macros would break them)
#include "bench/support/drawing_mode_program.h"
#include "bench/support/main_loop.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kMainProgram = "lumivue-uhd-13m-af";
constexpr double kTrayGoal = 0.005, kBoardGoal = 0.02, kHookGoal = 0.0055, kF11GoalMs = 100;


// Cores used by each thread of pid (summed by name) and by all of them over `seconds`.
struct Usage {
    double total = 0;
    std::map<std::string, double> byName;
};

Usage measure(int pid, double seconds, const std::function<void(double)>& wait)
{
    const auto a = bench::threadTimes(pid);
    const auto t0 = Clock::now();
    wait(seconds);
    const auto b = bench::threadTimes(pid);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    Usage u;
    for (const auto& [id, t] : b) {
        const auto was = a.find(id);
        const uint64_t before = was == a.end() ? 0 : was->second.ns;
        const double cores = double(t.ns - std::min(before, t.ns)) / 1e9 / secs;
        u.byName[t.name] += cores;
        u.total += cores;
    }
    return u;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void print(const char* what, const Usage& u, double goal)
{
    std::fprintf(stderr, "%s: %.4f cores (goal under %.4f) %s; by thread:", what, u.total, goal,
                 u.total < goal ? "met" : "MISSED");
    std::vector<std::pair<double, std::string>> names;
    for (const auto& [n, c] : u.byName)
        names.push_back({c, n});
    std::sort(names.rbegin(), names.rend());
    for (const auto& [c, n] : names)
        std::fprintf(stderr, " %s %.4f", n.c_str(), c);
    std::fprintf(stderr, "\n");
}

// The processes running the file exe.
std::vector<int> running(const std::string& exe)
{
    std::vector<int> pids;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            std::error_code ec;
            const auto target = fs::read_symlink(fs::path("/proc") / e->d_name / "exe", ec);
            if (!ec && target == exe)
                pids.push_back(std::atoi(e->d_name));
        }
        closedir(d);
    }
    return pids;
}

pid_t spawn(const std::string& exe, const std::vector<std::string>& env)
{
    std::vector<char*> envp;
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string key = v.substr(0, v.find('='));
        if (key != "LUMI_PROGRAM_DIR" && key != "XDG_RUNTIME_DIR" && key != "QT_QPA_PLATFORM")
            all.push_back(v);
    }
    for (auto& v : all)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = exe;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t files;   // the program's own messages would mix with the figures
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &files, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The tray program as it runs all day.
void TrayIdle(benchmark::State& st)
{
    plat::core::TempDir dir("bench-idle-tray");
    const std::string tray = dir.file("lumivue-tray"), mainProgram = dir.file(kMainProgram);
    const std::string runtime = dir.file("runtime");
    std::error_code ec;
    fs::copy_file(fs::path(std::getenv("LUMI_PROGRAM_DIR")) / "lumivue-tray", tray, ec);
    fs::copy_file(fs::read_symlink("/proc/self/exe"), mainProgram, ec);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const pid_t trayPid = spawn(tray, {"XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb"});
    if (trayPid <= 0) {
        st.SkipWithError("the tray program did not start");
        return;
    }
    Display* dpy = XOpenDisplay(nullptr);
    for (auto _ : st) {
        sleepFor(2.0);   // its start is done
        const Usage quiet = measure(trayPid, 5.0, sleepFor);
        print("Tray idle, main program not running", quiet, kTrayGoal);
        st.counters["tray_idle_cores"] = quiet.total;
        bench::figure("tray idle, main program not running", quiet.total, "cores", bench::atMost(kTrayGoal));

        // F11 as the desktop sends it, until the main program runs.
        const KeyCode f11 = dpy ? XKeysymToKeycode(dpy, XK_F11) : 0;
        double startMs = -1;
        if (f11) {
            const auto t0 = Clock::now();
            XTestFakeKeyEvent(dpy, f11, True, CurrentTime);
            XTestFakeKeyEvent(dpy, f11, False, CurrentTime);
            XFlush(dpy);
            while (running(mainProgram).empty() && Clock::now() - t0 < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (!running(mainProgram).empty())
                startMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        }
        std::fprintf(stderr, "Tray: F11 to the main program's start %.1f ms (goal at most %.0f) %s\n", startMs,
                     kF11GoalMs, startMs >= 0 && startMs <= kF11GoalMs ? "met" : "MISSED");
        st.counters["f11_start_ms"] = startMs;
        bench::figure("tray: F11 to the main program's start", startMs >= 0 ? startMs : NAN, "ms", bench::atMost(kF11GoalMs));

        sleepFor(3.0);   // the tray's looks after the start are done
        const Usage withMain = measure(trayPid, 5.0, sleepFor);
        print("Tray idle, main program running", withMain, kTrayGoal);
        st.counters["tray_idle_main_running_cores"] = withMain.total;
        bench::figure("tray idle, main program running", withMain.total, "cores", bench::atMost(kTrayGoal));
        for (int pid : running(mainProgram))
            kill(pid, SIGTERM);
    }
    if (dpy)
        XCloseDisplay(dpy);
    end(trayPid);
    for (int pid : running(mainProgram))
        kill(pid, SIGKILL);
}

// The main program's window in the drawing mode, nothing drawn.
void BoardIdle(benchmark::State& st)
{
    bench::DrawingModeProgram program;
    if (!program.start()) {
        st.SkipWithError(program.error.c_str());
        program.stop();
        return;
    }
    auto runLoop = [](double seconds) { bench::runMainLoop(seconds); };
    for (auto _ : st) {
        runLoop(2.0);   // the camera's picture has reached the board
        const Usage u = measure(int(getpid()), 5.0, runLoop);
        print("Drawing mode idle, whole process", u, kBoardGoal);
        const double pool = u.byName.count("frame-pool") ? u.byName.at("frame-pool") : 0.0;
        std::fprintf(stderr, "Drawing mode idle: frame pool %.4f cores (goal 0)\n", pool);
        st.counters["board_idle_cores"] = u.total;
        st.counters["frame_pool_cores"] = pool;
        bench::figure("drawing mode idle, whole program", u.total, "cores", bench::atMost(kBoardGoal));
        bench::figure("drawing mode idle, camera's frame pool", pool, "cores", bench::atMost(0));

        // The transparent pen switched on, its mouse hook running, the mouse left alone.
        TMainForm& form = *program.form;
        form.SetTransparentPen(true);
        const bool running = program.pumpUntil(
            [&] { return form.FTransparentForm->HookStatus() == plat::input::HookStatus::Running; }, 5000);
        if (!running) {
            std::fprintf(stderr, "Transparent pen: the mouse hook did not run, not measured\n");
            bench::figure("transparent pen idle, its mouse hook", NAN, "cores", bench::atMost(kHookGoal));
        } else {
            runLoop(1.0);
            const Usage p = measure(int(getpid()), 5.0, runLoop);
            const double hook = p.byName.count("mouse-hook") ? p.byName.at("mouse-hook") : 0.0;
            std::fprintf(stderr, "Transparent pen idle: mouse hook %.4f cores (goal at most %.4f) %s\n", hook,
                         kHookGoal, hook <= kHookGoal ? "met" : "MISSED");
            print("Transparent pen idle, whole process", p, kBoardGoal);
            st.counters["mouse_hook_cores"] = hook;
            bench::figure("transparent pen idle, its mouse hook", hook, "cores", bench::atMost(kHookGoal));
        }
        form.SetTransparentPen(false);
    }
    program.stop();
}

// The threads of the main program in each of its modes, entered as the mode buttons enter them,
// after the mode has settled.
void ModeThreads(benchmark::State& st)
{
    plat::ui::ScriptedDialogs dialogs;   // the player's file dialog is cancelled
    plat::ui::ScopedDialogService scopedDialogs(dialogs);
    bench::DrawingModeProgram program;
    if (!program.start()) {
        st.SkipWithError(program.error.c_str());
        program.stop();
        return;
    }
    TMainForm& form = *program.form;
    const std::pair<const char*, TCustomMenuKind> modes[] = {
        {"preview", cmkPreview}, {"drawing", cmkDraw}, {"player", cmkPlayer}, {"compare", cmkAdvanced}};
    for (auto _ : st) {
        for (const auto& [mode, kind] : modes) {
            form.SetMenuKind(kind);
            program.pumpUntil([&] { return form.FCustomMenuKind == kind && !form.FBusy; }, 10000);
            program.pump(2000);   // what the mode starts has started
            std::map<std::string, int> names;
            int count = 0;
            for (const auto& [id, t] : bench::threadTimes()) {
                ++names[t.name];
                ++count;
            }
            std::fprintf(stderr, "Threads in %s mode: %d:", mode, count);
            for (const auto& [n, k] : names)
                std::fprintf(stderr, k > 1 ? " %s x%d" : " %s", n.c_str(), k);
            std::fprintf(stderr, "\n");
            st.counters[std::string(mode) + "_threads"] = count;
            bench::figure(std::string("threads in ") + mode + " mode", count, "", bench::noGoal());
        }
    }
    program.stop();
}

BENCHMARK(TrayIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BoardIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModeThreads)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Started by the tray under the main program's name: the stand-in waits until it is ended.
    if (fs::path(argv[0]).filename() == kMainProgram) {
        pause();
        return 0;
    }
    return bench::runOnVirtualDisplay("bench_idle", 1920, 1080, [&](pid_t) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
}
