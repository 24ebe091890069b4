// Opening files by the player's engine, each in a process of its own so that its peak memory is
// its own: how long open() holds the calling thread (the window's), how long until the file plays
// or is refused, and the peak memory over the process before the open while the file opens and
// then plays for a second. Sound files whose headers claim rates from 1 Hz to 2^31 Hz (the same
// samples behind each header) and a 1920x1080 MPEG-4 clip; the plain 44100 Hz file is the peer.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <thread>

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
int measure(const char* label, const std::string& file)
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
    std::printf("%-34s %12.2f %14.1f %9s %12.1f\n", label, held, opened, !settled ? "no answer" : plays ? "plays" : "refused",
                double(peakKiB() - before) / 1024.0);
    std::fflush(stdout);
    return 0;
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
    for (const Case& c : cases) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0)
            _exit(measure(c.label.c_str(), c.file));
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%-34s failed\n", c.label.c_str());
    }
    std::printf("open() ms: how long the call holds the window; answer: until the file plays or is refused;\n"
                "peak MiB: over the process before the open, until a second of playing has passed.\n");
    return 0;
}
