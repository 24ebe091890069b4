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
#include "bench/support/figure.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/codec.h"
#include "support/media/sample_clip.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include "support/stand_ins/mixer.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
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

// An unset or empty variable gives the fallback. Text that is no number gives 0, since atof
// reports no error: LUMI_BENCH_LESSONS=abc means no lessons, not 12.
double numberFromEnv(const char* name, double fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

// A file of /proc, or what could be read of it: a process may end while it is read (the stream
// library would throw there).
std::string readAll(const std::string& path)
{
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[4096];
    // Ends at the end of the file (0) and on an error (-1) alike, so a process that goes away
    // midway leaves the part already read.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    ::close(fd);
    return out;
}

// This process and every process below it.
std::vector<pid_t> processTree()
{
    // The parent of each process is noted in one pass over /proc; the tree is worked out
    // afterwards, because a child may be listed before its parent.
    std::map<pid_t, pid_t> parent;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            // Names that are no number, such as "self" or "meminfo", become 0 and are passed over.
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
            // The second field is the program's name in brackets, which may itself hold spaces and
            // brackets, so the fields after it are counted from the last ')'. Two characters on
            // stands the state letter, skipped by %*c, then the parent's number.
            const size_t close = stat.rfind(')');
            int ppid = 0;
            if (close != std::string::npos && std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1)
                parent[pid] = pid_t(ppid);
        }
        closedir(d);
    }
    std::vector<pid_t> out{getpid()};
    // Climbs from each process to its ancestors until it meets this one. With this process as 100,
    // 120 started by it and 130 started by 120, the climb for 130 goes 120, 100 and it is counted.
    // It gives up at process 1 or at a parent that was not seen; this process is not met on its
    // own climb, so it stays in the list once.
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
    // The line break before and the colon after keep out lines such as SwapPss: and Pss_Anon:. The
    // figure starts 5 characters on and is in kB, so 2048 gives 2.0 MB. A process that has ended,
    // or whose file cannot be read, counts as 0.
    const size_t at = s.find("\nPss:");
    return at == std::string::npos ? 0.0 : std::atof(s.c_str() + at + 5) / 1024.0;
}

// In MB: program is this process alone, others the sum over the processes below it, and processes
// the number of those.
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
    // One is taken off for this process, which processTree() puts in first, so the unsigned count
    // cannot fall below zero.
    m.processes = processTree().size() - 1;
    return m;
}

// Runs the main loop for the time given, sampling the memory; the highest sum seen.
double runSampling(double seconds, double peak = 0)
{
    // The time is checked before each piece of 0.05 s, so the last piece and its sample may run
    // past the end. A peak passed in is carried on and never lowered; with 0 seconds it comes back
    // unchanged, without a sample.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        bench::runMainLoop(0.05);
        peak = std::max(peak, memoryNow().total());
    }
    return peak;
}

// measure() keeps peak at or above the settled sum.
struct Step {
    double peak = 0;
    Memory settled;
};

// A step's work, then rest; the peak over both, the memory at the end of the rest.
template <class Work>
Step measure(Work work, double rest)
{
    Step s;
    // Starting from the memory before the work means that a step which mostly frees, such as
    // closing the web side, still reports at least what it started with. The work gets the peak by
    // reference and raises it where it samples; between its samples a short rise goes unseen.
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

// Growth alone can miss the goal: 450 MB against 400 MB is +12.5 % and MISSED, 430 MB is +7.5 %
// and met, and anything smaller than the reference is met. A reference of 0 skips the division and
// shows a change of 0.
void printGoal(const char* name, double value, double reference, const char* referenceName)
{
    const double change = reference > 0 ? (value - reference) / reference * 100 : 0;
    std::printf("memory: %-44s %6.0f MB, %+.1f %% of %s (%.0f MB); goal within 10 %%: %s\n", name, value, change,
                referenceName, reference, change <= 10 ? "met" : "MISSED");
    std::fflush(stdout);
}

// The main window's surroundings for a lesson: the files a user opens (a picture, a video, a page)
// and the answers of the dialogs the lesson meets.
struct Lesson {
    TMainForm& form;
    plat::ui::ScriptedDialogs& dialogs;
    std::string page, picture, video, saves;
    // Names the saved board and is raised by run() before its first step, so drawing() called
    // before the first lesson writes board-0.JPG.
    int number = 0;

    // The main loop for a while, the peak kept.
    void rest(double& peak, double seconds) { peak = runSampling(seconds, peak); }
    void waitCamera(double& peak)
    {
        // When the limit is reached the lesson simply goes on, as the result is not looked at. The
        // wait itself is not sampled; one sample follows it.
        bench::runMainLoopUntil([&] { return !form.FBusy && form.FVideoCap && form.FVideoCap->Previewing(); }, 30);
        peak = std::max(peak, memoryNow().total());
    }
    void openWeb(double& peak)
    {
        form.SetCompare(true);
        form.SetCompareWeb(true);
        bench::runMainLoopUntil([&] { return form.WebBrowser() && form.WebBrowser()->locationUrl() == "file://" + page; },
                                120);
        rest(peak, 0.5);
    }
    void closeWeb()
    {
        form.SetCompareWeb(false);
        form.SetCompare(false);
    }
    void comparePicture(double& peak)
    {
        form.SetCompare(true);
        // The answer has to be queued before the click that opens the dialog; the same order holds
        // for the video in player() and the file name in drawing().
        dialogs.pushText(picture);
        form.CompareMenuClick(*form.Button("btnCompareMenuImage_Open"));
        rest(peak, 0.5);
    }
    // Player mode asks for its file as it comes; the video plays a while.
    void player(double& peak)
    {
        dialogs.pushText(video);
        form.SetMenuKind(cmkPlayer);
        bench::runMainLoopUntil([&] { return form.FKESTAPlayer && form.PlayerHasFile(); }, 20);
        rest(peak, 2);
    }
    // With 0 strokes the mode is still entered and an empty board saved, which is how the drawing
    // mode is measured by itself.
    void drawing(double& peak, int strokes)
    {
        form.SetMenuKind(cmkDraw);
        rest(peak, 0.5);
        using plat::scene::MouseButton;
        auto& scene = form.scene();
        // The strokes are placed from the canvas's absolute position, so they stay on it if the
        // layout moves.
        const auto r = form.Control("LayoutCanvas")->absoluteRect();
        for (int i = 0; i < strokes; ++i) {
            // Fifteen rows 30 apart, then a new column 400 to the right; i / 15 is a whole-number
            // division. Stroke 17 is in row 2 of column 1, so it starts at left + 460, top + 100.
            const float y = r.top + 40 + float(i % 15) * 30, x0 = r.left + 60 + float(i / 15) * 400;
            scene.mouseDown(MouseButton::Left, plat::scene::ShiftLeft, x0, y);
            // Twelve moves of 25 make the 300 at which the button is released. The remainder moves
            // y by 0 to 19, for example 7, 14, 1 for the first three, so the line is not straight.
            for (int k = 1; k <= 12; ++k)
                scene.mouseMove(plat::scene::ShiftLeft, x0 + 25.f * float(k), y + float((k * 7) % 20));
            scene.mouseUp(MouseButton::Left, plat::scene::ShiftNone, x0 + 300, y + 10);
            // Lets the window handle and paint this stroke before the next one begins.
            bench::runMainLoop(0.02);
        }
        dialogs.pushText(saves + "/board-" + std::to_string(number) + ".JPG");
        form.DrawMenuClick(*form.Button("btnMenuDraw_Save"));
        rest(peak, 0.5);
    }
    void effects(double& peak)
    {
        // Each effect is switched on and off again before the next, with a wait for the camera
        // after both switches, so the two are not active together.
        for (auto set : {&TMainForm::SetInvertColor, &TMainForm::SetGrayscale}) {
            (form.*set)(true);
            waitCamera(peak);
            rest(peak, 0.5);
            (form.*set)(false);
            waitCamera(peak);
        }
    }
    void still(double& peak)
    {
        form.CaptureClick();
        rest(peak, 1);
    }
    void recording(double& peak)
    {
        form.StartRecord(22);
        rest(peak, 2);
        form.StopRecord();
        waitCamera(peak);
    }
    void overlays(double& peak)
    {
        form.SetSpotlight(true);
        rest(peak, 0.3);
        form.SetSpotlight(false);
        form.SetBlind(true);
        rest(peak, 0.3);
        form.SetBlind(false);
        form.SetTransparentPen(true);
        rest(peak, 0.5);
        form.SetTransparentPen(false);
        rest(peak, 0.2);
    }
    // The settings window, closed as the user closes it.
    void settings(double& peak)
    {
        // The timer is set before ShowSettings(), because the window is modal and that call
        // returns once it is closed; the timer fires inside the window's own event loop. Set
        // afterwards, it would come too late to close anything.
        QTimer::singleShot(700, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        form.ShowSettings();
        waitCamera(peak);
        rest(peak, 0.3);
    }
    // A whole lesson, back to the preview.
    void run(double& peak)
    {
        // The order matters: effects, still and recording need the preview the lesson starts in,
        // and the mode goes back to preview after the drawing and after the player, each time
        // waiting for the camera before the next step uses it.
        ++number;
        effects(peak);
        still(peak);
        recording(peak);
        drawing(peak, 30);
        form.SetMenuKind(cmkPreview);
        waitCamera(peak);
        comparePicture(peak);
        openWeb(peak);
        closeWeb();
        player(peak);
        form.SetMenuKind(cmkPreview);
        waitCamera(peak);
        overlays(peak);
        settings(peak);
    }
};

void figureStep(const std::string& name, const Step& s)
{
    bench::figure("memory: " + name + ", peak", s.peak, "MB", bench::noGoal());
    bench::figure("memory: " + name + ", settled", s.settled.total(), "MB", bench::noGoal());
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
    const double rest = numberFromEnv("LUMI_BENCH_MEMORY_REST", 6);
    const double linger = numberFromEnv("LUMI_BENCH_WEB_LINGER", 60);
    const int lessons = int(numberFromEnv("LUMI_BENCH_LESSONS", 12));
    const bool trimDiagnosis = numberFromEnv("LUMI_BENCH_MEMORY_TRIM", 0) != 0;
    // Seconds become whole milliseconds, 60 giving 60000. It is set before the window exists, so
    // it holds from the first opening of the web side.
    plat::ui::setWebEngineLinger(std::chrono::milliseconds(int(linger * 1000)));

    // HOME must be set, as a null pointer cannot become a path. main() calls useScratchHome()
    // before it starts this process, and the files below land wherever HOME points.
    const fs::path home = std::getenv("HOME");
    const std::string page = home / "lesson.html", picture = home / "page.png", video = home / "lesson.mp4",
                      saves = home / "boards";
    fs::create_directories(saves);
    std::ofstream(page) << "<html><body style=\"font-size:40px\"><h1>수업 자료</h1><p>오늘의 실험: 물의 끓는점</p>"
                                  "<ul><li>준비물</li><li>순서</li><li>정리</li></ul></body></html>";
    {
        // The block frees this picture of about 8 MB before the window is measured. Red grows from
        // left to right and blue from top to bottom, each multiplied before it is divided: x = 960
        // gives 960 * 255 / 1920 = 127.
        plat::gfx::Bitmap pic(1920, 1080);
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x)
                pic.row(y)[x] = 0xFF000000u | uint32_t((x * 255 / 1920) << 16) | uint32_t(y * 255 / 1080);
        if (!plat::gfx::writePicture(pic, picture)) {
            std::fprintf(stderr, "memory bench: cannot write the picture\n");
            return 1;
        }
    }
    if (!test_media::writeSampleClip(video, 1280, 720, 250, 25, {}, true)) {
        std::fprintf(stderr, "memory bench: cannot write the video\n");
        return 1;
    }
    Config->Common.DefaultURL = "file://" + page;

    int rc = 0;
    {
        TMainForm form(edition);
        // Replaced before show(), so a halt asked for by the window does not end the measurement.
        form.Halt = [](int) {};
        form.show();
        // The values follow the order of the fields. The last four are all strings, so a swapped
        // pair would still compile.
        Lesson l{form, dialogs, page, picture, video, saves};
        Step preview = measure(
            [&](double& peak) {
                // The work can hand back no result, so a failed start is noted in rc and acted on
                // once measure() has returned.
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
        figureStep("preview", preview);

        // The web side opened and closed for its while, against the preview just before it; each
        // mode and the compare panel's picture side: repeated.
        const int runs = bench::repetitions();
        for (int r = 0; r < runs; ++r) {
            // A new reference in each round, because the modes of the round before may have left
            // memory behind that the web side should not be blamed for.
            const Step before = measure([&](double& peak) {
                form.SetMenuKind(cmkPreview);
                l.waitCamera(peak);
            }, rest);
            printStep("preview, before the web side", before);
            const Step web = measure([&](double& peak) { l.openWeb(peak); }, rest);
            printStep("compare panel: web side", web);
            figureStep("compare panel, web side", web);
            // The label holds while the rest (6 by default) is shorter than the engine's linger
            // (60).
            printStep("web side closed, engine still there", measure([&](double&) { l.closeWeb(); }, rest));
            const Step ended = measure(
                [&](double& peak) {
                    // First the linger passes with sampling, then the engine gets up to 60 more to
                    // end; a browser that no longer exists counts as ended. The rest that follows
                    // lets the freed memory show in the settled figure.
                    peak = runSampling(linger, peak);
                    bench::runMainLoopUntil([&] { return !form.WebBrowser() || !form.WebBrowser()->engineRunning(); },
                                            60);
                },
                rest);
            printStep("web side closed a while, engine ended", ended);
            printGoal("web side opened and closed, settled", ended.settled.total(), before.settled.total(),
                      "the preview's before it");
            // The same comparison as the line above as a ratio: 300 MB before and 321 MB after
            // give 1.07, under the 1.1 that stands for 10 %.
            bench::figure("memory: web side opened and closed, settled after its while / the preview's before it",
                          ended.settled.total() / before.settled.total(), "x", bench::atMost(1.1));
            const Step draw = measure([&](double& peak) { l.drawing(peak, 0); }, rest);
            printStep("mode: drawing board", draw);
            figureStep("drawing mode", draw);
            const Step play = measure([&](double& peak) { l.player(peak); }, rest);
            printStep("mode: player, a video playing", play);
            figureStep("player mode, a video playing", play);
            form.SetMenuKind(cmkPreview);
            // This name hides the path of the same name, which is harmless to the step because
            // Lesson holds its own copy.
            const Step picture = measure([&](double& peak) {
                l.waitCamera(peak);
                l.comparePicture(peak);
            }, rest);
            printStep("compare panel: picture side", picture);
            figureStep("compare panel, picture side", picture);
            // Closed here so that the next round, or the first lesson, starts from the preview
            // without the panel.
            form.SetCompare(false);
        }

        // The lessons: the memory after each once it has rested, against the first lesson's.
        std::vector<Memory> after;
        double loopPeak = 0;
        for (int i = 0; i < lessons; ++i) {
            // With the default linger the web engine can still be running when a lesson has
            // rested; this applies to the first lesson too, so the later ones are compared with a
            // like figure.
            const Step s = measure([&](double& peak) { l.run(peak); }, rest);
            loopPeak = std::max(loopPeak, s.peak);
            after.push_back(s.settled);
            std::printf("memory: lesson %-37d settled %6.0f MB (program %.0f MB, %zu processes of its own %.0f MB), "
                        "peak %.0f MB\n",
                        i + 1, s.settled.total(), s.settled.program, s.settled.processes, s.settled.others, s.peak);
            std::fflush(stdout);
            if (trimDiagnosis) {
                // How much of the growth is memory freed but still held by the allocator.
                malloc_trim(0);
                const Memory trimmed = memoryNow();
                std::printf("memory: lesson %-37d after malloc_trim: program %.0f MB\n", i + 1, trimmed.program);
            }
            bench::figure("memory: a lesson, settled", s.settled.total(), "MB", bench::noGoal());
            bench::figure("memory: a lesson, peak", s.peak, "MB", bench::noGoal());
            // The first lesson is the reference and would give a plain 1, so ratios begin with the
            // second.
            if (i > 0) {
                bench::figure("memory: " + std::to_string(lessons) + " lessons, settled after each / after the first",
                              s.settled.total() / after.front().total(), "x", bench::atMost(1.1));
                // The program's own process alone, shown beside (the goal is the whole tree's).
                bench::figure("memory: " + std::to_string(lessons)
                                  + " lessons, the program's own process after each / after the first",
                              s.settled.program / after.front().program, "x", bench::noGoal());
            }
        }
        // With 0 lessons there is no first or last element to read.
        if (!after.empty()) {
            std::printf("memory: %-44s peak %6.0f MB\n", "lesson loop", loopPeak);
            printGoal(("after " + std::to_string(after.size()) + " lessons, settled").c_str(), after.back().total(),
                      after.front().total(), "the first lesson's");
        }
        form.SetCompare(false);
    }
    // Comes after the block above, so the window is destroyed while the units are still running.
    units.finishAll();
    return rc;
}

} // namespace

// Runs in two roles: without arguments it prepares the display and the scratch folder and starts
// its own file again; with --window it is that second process and does the measuring.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv);

    const pid_t server = bench::startVirtualDisplay(kScreenW, kScreenH);
    if (server <= 0) {
        std::fprintf(stderr, "memory bench: no virtual X server (Xvfb), nothing measured\n");
        // Without a display nothing was measured, which is reported but does not count as a
        // failure.
        return 0;
    }
    // Done before the fork, so the new process inherits the changed surroundings.
    bench::useBuildProgramFolder();
    const fs::path scratch = bench::useScratchHome("lumi-memory-bench");
    // The defaults 60 and 12 are read here separately from runWindow() and must be kept equal to
    // those there, or this line announces something else than what runs.
    std::printf("memory bench: the 13M AF window on a %dx%d virtual display, FHD preview of the virtual camera; "
                "web engine ends %.0f s after the web side closed; %d lessons\n",
                kScreenW, kScreenH, numberFromEnv("LUMI_BENCH_WEB_LINGER", 60), int(numberFromEnv("LUMI_BENCH_LESSONS", 12)));
    // Puts this line out before the second process writes to the same output.
    std::fflush(stdout);
    // The window in a fresh process of its own, so that its memory is the program's alone.
    const pid_t child = fork();
    if (child == 0) {
        const std::string self = fs::read_symlink("/proc/self/exe");
        // Returns only when it fails; _exit then ends the copy without running the exit handlers
        // it shares with this process, and 127 becomes the result.
        execl(self.c_str(), self.c_str(), "--window", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The display is stopped after the window's process has ended, since that process draws on it.
    bench::stopVirtualDisplay(server);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    // Passes on the window's result; an end by a signal has no exit code and counts as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
