// Opening files by the player's engine, each in a process of its own so that its peak memory is
// its own: how long open() holds the calling thread (the window's), how long until the file plays
// or is refused, and the peak memory over the process before the open while the file opens and
// then plays for a second. Sound files whose headers claim rates from 1 Hz to 2^31 Hz (the same
// samples behind each header) and a 1920x1080 MPEG-4 clip; the plain 44100 Hz file is the peer.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <thread>

#include "bench/support/figure.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "support/media/sample_clip.h"
#include "player/media_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long peakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void paintPage(int k, uint8_t* bgra, int stride)
{
    for (int y = 0; y < 1080; ++y) {
        uint8_t* p = bgra + size_t(y) * size_t(stride);
        for (int x = 0; x < 1920; ++x, p += 4) {
            const bool block = x > k * 7 && x < k * 7 + 300 && y > 300 && y < 600;
            p[0] = uint8_t(block ? 40 : 200 + (x >> 6) % 40);
            p[1] = uint8_t(block ? 160 : 210 + (y >> 6) % 30);
            p[2] = 220;
            p[3] = 255;
        }
    }
}

// In the child: opens the file, waits until it plays or is refused, lets it play for a second.
// Its figures (open() ms, peak MiB) go to the parent through report.
int measure(const char* label, const std::string& file, int report)
{
    auto engine = player::createMediaEngine();
    engine->loadLibraries("");
    bool settled = false, plays = false;
    engine->onFileOpen = [&](int64_t, int, int) { settled = plays = true; };
    engine->onOpenFailed = [&](const std::string&) { settled = true; };
    const long before = peakKiB();
    const auto t0 = Clock::now();
    const bool asked = engine->open(file);
    const double held = msSince(t0);
    while (asked && !settled && msSince(t0) < 60000) {
        plat::core::Dispatcher::main().processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double opened = msSince(t0);
    const auto t1 = Clock::now();
    while (plays && msSince(t1) < 1000) {
        plat::core::Dispatcher::main().processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine.reset();
    const double peak = double(peakKiB() - before) / 1024.0;
    std::printf("%-34s %12.2f %14.1f %9s %12.1f\n", label, held, opened, !settled ? "no answer" : plays ? "plays" : "refused",
                peak);
    std::fflush(stdout);
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%.3f %.3f\n", held, settled ? peak : NAN);
    return write(report, line, size_t(n)) == n ? 0 : 1;
}

} // namespace

int main()
{
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);   // sound is played and timed, but not heard
    plat::core::TempDir dir("player-open-bench");
    struct Case {
        std::string label;
        std::string file;
    };
    std::vector<Case> cases;
    for (uint32_t rate : {44100u, 1u, 3999u, 4000u, 384000u, 384001u, 2147483647u}) {
        const std::string f = dir.file("tone-" + std::to_string(rate) + ".wav");
        if (!test_media::writeSampleWav(f, rate, 88200, 44100)) {   // 2 s at 44100 Hz
            std::fprintf(stderr, "cannot write %s\n", f.c_str());
            return 1;
        }
        cases.push_back({"sound file claiming " + std::to_string(rate) + " Hz", f});
    }
    const std::string clip = dir.file("page.mp4");
    if (!test_media::writeSampleClip(clip, 1920, 1080, 50, 25, paintPage)) {
        std::fprintf(stderr, "cannot write the clip\n");
        return 1;
    }
    cases.push_back({"1920x1080 MPEG-4 clip, 2 s", clip});

    std::printf("\nOpening a file (each in a process of its own; the 44100 Hz sound file is the peer)\n");
    std::printf("%-34s %12s %14s %9s %12s\n", "file", "open() ms", "answer in ms", "result", "peak MiB");
    // The figures: the longest hold of the window and the largest peak over the sound files, each
    // beside the plain 44100 Hz file (the first case) measured in the same run.
    double peerHeld = NAN, peerPeak = NAN, worstHeld = 0, worstPeak = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        int fd[2];
        if (pipe(fd) != 0)
            return 1;
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fd[0]);
            _exit(measure(c.label.c_str(), c.file, fd[1]));
        }
        close(fd[1]);
        char line[64] = {};
        const ssize_t n = read(fd[0], line, sizeof line - 1);
        close(fd[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        double held = NAN, peak = NAN;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || n <= 0 || std::sscanf(line, "%lf %lf", &held, &peak) != 2) {
            std::printf("%-34s failed\n", c.label.c_str());
            held = peak = NAN;
        }
        if (k == 0) {
            peerHeld = held;
            peerPeak = peak;
        }
        auto worse = [](double v, double w) { return std::isnan(v) || (!std::isnan(w) && v > w); };
        if (worse(held, worstHeld))
            worstHeld = held;
        if (worse(peak, worstPeak))
            worstPeak = peak;
    }
    bench::figure("player: open() of a file, longest hold of the window (sound headers of 1 Hz to 2^31 Hz, 1080p clip)",
                  worstHeld, "ms", bench::noGoal(), "plain 44100 Hz sound file", peerHeld);
    bench::figure("player: opening and playing a file for a second, largest peak memory (same files)", worstPeak, "MiB",
                  bench::atMost(1024), "plain 44100 Hz sound file", peerPeak);
    std::printf("open() ms: how long the call holds the window; answer: until the file plays or is refused;\n"
                "peak MiB: over the process before the open, until a second of playing has passed.\n");
    return 0;
}
