// The program's memory: the real window of the 13M AF edition on a private virtual X server,
// previewing the virtual camera, through its modes, the compare panel's web side opened and closed,
// and a loop of lessons repeated. Memory is the proportional set size of the program and of every
// process it started (the web engine's), so that pages shared between them count once; a step's
// peak is the highest such sum seen while it ran (sampled every 50 ms), its settled figure the sum
// after the step has rested. One line per figure, with its goal where it has one.
#include "app/u_main.h"
#include "app/u_program.h"
#include "bench/support/main_loop.h"
#include "bench/support/program_folder.h"
#include "bench/support/scratch_home.h"
#include "bench/support/virtual_display.h"
#include "foundation/u_Config.h"
#include "platform/core/units.h"
#include "platform/media/record/mixer.h"
#include "platform/sys/power.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/web/web_view.h"
#include "support/stand_ins/mixer.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1920, kScreenH = 1080;

double numberFromEnv(const char* name, double fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// This process and every process below it.
std::vector<pid_t> processTree()
{
    std::map<pid_t, pid_t> parent;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
            const size_t close = stat.rfind(')');
            int ppid = 0;
            if (close != std::string::npos && std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1)
                parent[pid] = pid_t(ppid);
        }
        closedir(d);
    }
    std::vector<pid_t> out{getpid()};
    for (const auto& [pid, pp] : parent)
        for (pid_t p = pp; p > 1; p = parent.count(p) ? parent[p] : 0)
            if (p == getpid()) {
                out.push_back(pid);
                break;
            }
    return out;
}

double pssMb(pid_t pid)
{
    const std::string s = readAll("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const size_t at = s.find("\nPss:");
    return at == std::string::npos ? 0.0 : std::atof(s.c_str() + at + 5) / 1024.0;
}

struct Memory {
    double program = 0, others = 0;
    size_t processes = 0;
    double total() const { return program + others; }
};

Memory memoryNow()
{
    Memory m;
    for (pid_t p : processTree()) {
        const double mb = pssMb(p);
        if (p == getpid())
            m.program = mb;
        else
            m.others += mb;
    }
    m.processes = processTree().size() - 1;
    return m;
}

// Runs the main loop for the time given, sampling the memory; the highest sum seen.
double runSampling(double seconds, double peak = 0)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        bench::runMainLoop(0.05);
        peak = std::max(peak, memoryNow().total());
    }
    return peak;
}

struct Step {
    double peak = 0;
    Memory settled;
};

// A step's work, then rest; the peak over both, the memory at the end of the rest.
template <class Work>
Step measure(Work work, double rest)
{
    Step s;
    s.peak = memoryNow().total();
    work(s.peak);
    s.peak = runSampling(rest, s.peak);
    s.settled = memoryNow();
    s.peak = std::max(s.peak, s.settled.total());
    return s;
}

void printStep(const char* name, const Step& s)
{
    std::printf("memory: %-44s peak %6.0f MB, settled %6.0f MB (program %.0f MB, %zu processes of its own %.0f MB)\n",
                name, s.peak, s.settled.total(), s.settled.program, s.settled.processes, s.settled.others);
    std::fflush(stdout);
}

void printGoal(const char* name, double value, double reference, const char* referenceName)
{
    const double change = reference > 0 ? (value - reference) / reference * 100 : 0;
    std::printf("memory: %-44s %6.0f MB, %+.1f %% of %s (%.0f MB); goal within 10 %%: %s\n", name, value, change,
                referenceName, reference, change <= 10 ? "met" : "MISSED");
    std::fflush(stdout);
}

int runWindow(int argc, char** argv)
{
    plat::ui::ScriptedDialogs dialogs;   // any question is answered at once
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
    const double rest = numberFromEnv("LUMI_BENCH_MEMORY_REST", 3);
    const double linger = numberFromEnv("LUMI_BENCH_WEB_LINGER", 60);
    const int lessons = int(numberFromEnv("LUMI_BENCH_LESSONS", 10));
    plat::ui::setWebEngineLinger(std::chrono::milliseconds(int(linger * 1000)));
    int rc = 0;
    {
        TMainForm form(edition);
        form.Halt = [](int) {};
        form.show();
        Step preview = measure(
            [&](double& peak) {
                if (!bench::runMainLoopUntil([&] { return !form.FBusy && form.FFIrstShow && form.FVideoCap; }, 60))
                    rc = 1;
                peak = std::max(peak, memoryNow().total());
            },
            rest);
        if (rc) {
            std::fprintf(stderr, "memory bench: the window did not start\n");
            return rc;
        }
        printStep("preview", preview);

        const std::string page = fs::path(std::getenv("HOME")) / "lesson.html";
        std::ofstream(page) << "<html><body style=\"font-size:40px\"><h1>수업 자료</h1><p>오늘의 실험: 물의 끓는점</p>"
                               "<ul><li>준비물</li><li>순서</li><li>정리</li></ul></body></html>";
        Config->Common.DefaultURL = "file://" + page;

        struct Mode {
            const char* name;
            TCustomMenuKind kind;
        };
        const Mode modes[] = {{"mode: drawing board", cmkDraw}, {"mode: player", cmkPlayer},
                              {"mode: advanced", cmkAdvanced}, {"mode: preview again", cmkPreview}};
        for (const Mode& m : modes)
            printStep(m.name, measure([&](double&) { form.SetMenuKind(m.kind); }, rest));

        auto openWeb = [&] {
            form.SetCompare(true);
            form.SetCompareWeb(true);
            bench::runMainLoopUntil([&] { return form.WebBrowser() && form.WebBrowser()->locationUrl() == "file://" + page; }, 120);
        };
        auto closeWeb = [&] {
            form.SetCompareWeb(false);
            form.SetCompare(false);
        };
        printStep("web side open", measure([&](double&) { openWeb(); }, rest));
        printStep("web side closed, engine still there", measure([&](double&) { closeWeb(); }, rest));
        const Step ended = measure(
            [&](double& peak) {
                peak = runSampling(linger, peak);
                bench::runMainLoopUntil([&] { return !form.WebBrowser() || !form.WebBrowser()->engineRunning(); }, 60);
            },
            rest);
        printStep("web side closed a while, engine ended", ended);
        printGoal("web side opened and closed, settled", ended.settled.total(), preview.settled.total(),
                  "the preview's");

        // The lessons: every mode, the compare panel's picture and web sides, the spotlight and
        // the blind, back to the preview; the memory after each once it has rested.
        std::vector<double> after;
        double loopPeak = 0;
        for (int i = 0; i < lessons; ++i) {
            const Step s = measure(
                [&](double& peak) {
                    form.SetMenuKind(cmkDraw);
                    peak = runSampling(0.5, peak);
                    form.SetMenuKind(cmkPlayer);
                    peak = runSampling(0.5, peak);
                    form.SetMenuKind(cmkPreview);
                    form.SetSpotlight(true);
                    peak = runSampling(0.3, peak);
                    form.SetSpotlight(false);
                    form.SetBlind(true);
                    peak = runSampling(0.3, peak);
                    form.SetBlind(false);
                    form.SetCompare(true);
                    peak = runSampling(0.3, peak);
                    openWeb();
                    peak = runSampling(0.5, peak);
                    closeWeb();
                },
                rest);
            loopPeak = std::max(loopPeak, s.peak);
            after.push_back(s.settled.total());
            std::printf("memory: lesson %-37d settled %6.0f MB\n", i + 1, after.back());
            std::fflush(stdout);
        }
        if (!after.empty()) {
            std::printf("memory: %-44s peak %6.0f MB\n", "lesson loop", loopPeak);
            printGoal(("after " + std::to_string(after.size()) + " lessons, settled").c_str(), after.back(), after.front(),
                      "the first lesson's");
        }
        form.SetCompare(false);
    }
    units.finishAll();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv);

    const pid_t server = bench::startVirtualDisplay(kScreenW, kScreenH);
    if (server <= 0) {
        std::fprintf(stderr, "memory bench: no virtual X server (Xvfb), nothing measured\n");
        return 0;
    }
    bench::useBuildProgramFolder();
    const fs::path scratch = bench::useScratchHome("lumi-memory-bench");
    std::printf("memory bench: the 13M AF window on a %dx%d virtual display, FHD preview of the virtual camera; "
                "web engine ends %.0f s after the web side closed; %d lessons\n",
                kScreenW, kScreenH, numberFromEnv("LUMI_BENCH_WEB_LINGER", 60), int(numberFromEnv("LUMI_BENCH_LESSONS", 10)));
    std::fflush(stdout);
    // The window in a fresh process of its own, so that its memory is the program's alone.
    const pid_t child = fork();
    if (child == 0) {
        const std::string self = fs::read_symlink("/proc/self/exe");
        execl(self.c_str(), self.c_str(), "--window", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    bench::stopVirtualDisplay(server);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
