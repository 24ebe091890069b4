// The program's load with a 4K document camera: the real camera control previews a 3840 x 2160
// MJPEG virtual camera with the grey effect while a second control (as the second-camera window
// does) records a 1920 x 1080 camera with sound, the main thread running the program's event loop.
// Prints the process's CPU time per second of video in a steady state (the encoder's start and
// stop outside the measured seconds), thread by thread, beside the sum of its parts measured alone
// in the same seconds by a process of their own: MJPEG decode of both cameras and the grey effect
// at 4K (on a thread at 30 frames a second, each call timed, counted at the rates the program ran
// them) and the encoding of a 1920 x 1080 recording with its sound, as the camera control sets it
// up, its frames asked for by the encoder through a main loop that waits for them. Repeated
// LUMI_BENCH_RUNS times (5).
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cpu_parts.h"
#include "bench/support/figure.h"
#include "bench/support/main_loop.h"
#include "bench/support/thread_cpu.h"
#include "camera/u_CustomVideocap.h"
#include "camera/u_MJPEGFilter.h"
#include "camera/u_RotateFilter.h"
#include "camera/WaveCapture.h"
#include "platform/core/dispatcher.h"
#include "platform/core/program_dir.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/filters.h"
#include "platform/media/capture/video_panel.h"
#include "platform/media/record/audio_devices.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/frame_source.h"
#include "platform/media/record/virtual_microphone.h"
#include "platform/ui/application.h"

namespace {

using bench::cpuSeconds;
using bench::testPage;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// CPU seconds of the process's threads so far, summed by thread name (the main thread goes by
// the program's name).
std::map<std::string, double> cpuByThread() {
    std::map<std::string, double> by;
    const int self = int(::getpid());
    for (const auto& [tid, t] : bench::threadTimes(self))
        by[tid == self ? "main thread" : t.name] += double(t.ns) / 1e9;
    return by;
}

// ---- the parts alone, in a process of their own (started with --parts) ---------------------------

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// MJPEG of a w x h test page as the virtual camera sends it.
struct Jpeg {
    std::vector<uint8_t> page;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    int w, h;
    Jpeg(int width, int height) : page(testPage(width, height)), w(width), h(height) {
        tjhandle c = tjInitCompress();
        tjCompress2(c, page.data(), w, w * 3, h, TJPF_BGR, &data, &size, TJSAMP_422, 85, TJFLAG_FASTDCT);
        tjDestroy(c);
    }
    ~Jpeg() { tjFree(data); }
};

// The decode and effect steps on a thread at 30 frames a second; sums of CPU seconds and calls.
struct FrameSteps {
    std::atomic<bool> stop{false};
    std::mutex m;
    double dec4k = 0, grey = 0, decFhd = 0;
    int calls = 0;
    std::thread thread;

    FrameSteps() {
        thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "bench-parts");
            Jpeg uhd(3840, 2160), fhd(1920, 1080);
            tjhandle d = tjInitDecompress();
            TSampleGrabberCB cb;
            cb.SetVideoSize(3840, 2160);
            cb.SetGrayscale(true);
            auto next = Clock::now();
            while (!stop) {
                const double t0 = threadCpu();
                tjDecompress2(d, uhd.data, uhd.size, uhd.page.data(), 3840, 3840 * 3, 2160, TJPF_BGR,
                              TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
                const double t1 = threadCpu();
                cb.BufferCB(0, uhd.page.data(), long(uhd.page.size()));
                const double t2 = threadCpu();
                tjDecompress2(d, fhd.data, fhd.size, fhd.page.data(), 1920, 1920 * 3, 1080, TJPF_BGR,
                              TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
                const double t3 = threadCpu();
                {
                    std::lock_guard<std::mutex> g(m);
                    dec4k += t1 - t0;
                    grey += t2 - t1;
                    decFhd += t3 - t2;
                    ++calls;
                }
                next += std::chrono::microseconds(33333);
                std::this_thread::sleep_until(next);
            }
            tjDestroy(d);
        });
    }
    ~FrameSteps() {
        stop = true;
        thread.join();
    }
    struct Sums {
        double dec4k, grey, decFhd;
        int calls;
    };
    Sums sums() {
        std::lock_guard<std::mutex> g(m);
        return {dec4k, grey, decFhd, calls};
    }
};

// CPU seconds of this process's threads but the frame steps' thread.
double cpuBesides(const char* thread) {
    double s = 0;
    for (const auto& [tid, t] : bench::threadTimes(int(::getpid())))
        if (t.name != thread) s += double(t.ns) / 1e9;
    return s;
}

// The parts' process: on "BEGIN" and "END" lines of its input it takes the time; after each END it
// prints "PARTS dec4k grey decFhd encoder" (CPU seconds a frame, the encoder in cores); "QUIT" ends it.
int runParts(const std::string& file) {
    plat::core::Dispatcher::main().bindToCurrentThread();
    RegisterWaveCapture();
    plat::record::VirtualMicrophones mics;
    plat::record::ScopedAudioBackends useMics({&mics});
    const int w = 1920, h = 1080;
    auto page = testPage(w, h);
    plat::record::FrameSource src;
    auto start = Clock::now();
    src.onReadFrameBmp = [&](plat::record::FrameSource&, uint8_t* data, plat::record::FrameInfo& info) {
        if (info.timeStamp == 0) start = Clock::now();
        std::memcpy(data, page.data(), std::min(page.size(), size_t(info.bytesPerFrame)));
        info.timeStamp = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() * 1000;
        return 0;
    };
    plat::record::Encoder enc;
    enc.loadLibraries("libav");
    plat::record::registerFrameInput();
    enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 1920x1080");
    enc.addInput(0, "0", "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16");
    enc.setOutput(0, file, "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 1920x1080 -vsync -1 -map 0:0 -map 1:0");
    if (!enc.start(1)) {
        std::printf("FAILED\n");
        return 1;
    }
    FrameSteps steps;
    // The main thread serves the encoder's frame requests, waiting for them as a main loop does.
    std::atomic<bool> quit{false};
    std::mutex m;
    std::string command;
    std::thread reader([&] {
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            std::lock_guard<std::mutex> g(m);
            command = line;
            plat::core::Dispatcher::main().post([] {});   // wakes the main thread
            if (command.rfind("QUIT", 0) == 0) break;
        }
        quit = true;
        plat::core::Dispatcher::main().post([] {});
    });
    std::printf("READY\n");
    std::fflush(stdout);
    double c0 = 0;
    Clock::time_point t0;
    FrameSteps::Sums s0{};
    for (;;) {
        plat::core::Dispatcher::main().pumpWhile([&] {
            std::lock_guard<std::mutex> g(m);
            return command.empty() && !quit;
        }, 1000);
        std::string cmd;
        {
            std::lock_guard<std::mutex> g(m);
            cmd.swap(command);
        }
        if (cmd.rfind("BEGIN", 0) == 0) {
            c0 = cpuBesides("bench-parts");
            s0 = steps.sums();
            t0 = Clock::now();
        } else if (cmd.rfind("END", 0) == 0) {
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            const double enc = (cpuBesides("bench-parts") - c0) / wall;
            const FrameSteps::Sums s1 = steps.sums();
            const int n = std::max(1, s1.calls - s0.calls);
            std::printf("PARTS %.6f %.6f %.6f %.6f\n", (s1.dec4k - s0.dec4k) / n, (s1.grey - s0.grey) / n,
                        (s1.decFhd - s0.decFhd) / n, enc);
            std::fflush(stdout);
        } else if (quit || cmd.rfind("QUIT", 0) == 0) {
            break;
        }
    }
    reader.join();
    enc.stop(true);
    return 0;
}

// The parts' process, talked to through its input and output.
struct PartsProcess {
    pid_t pid = -1;
    FILE* in = nullptr;    // its commands
    FILE* out = nullptr;   // its figures

    bool start(const std::string& self, const std::string& file) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
            execl(self.c_str(), self.c_str(), "--parts", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = fdopen(toChild[1], "w");
        out = fdopen(fromChild[0], "r");
        return pid > 0 && readLine().rfind("READY", 0) == 0;
    }
    std::string readLine() {
        char line[256];
        return out && std::fgets(line, sizeof line, out) ? std::string(line) : std::string();
    }
    void say(const char* command) {
        std::fprintf(in, "%s\n", command);
        std::fflush(in);
    }
    void stop() {
        if (pid <= 0) return;
        say("QUIT");
        fclose(in);
        fclose(out);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--parts") == 0) return runParts(argv[2]);
    // Everything the bench needs it sets itself: a headless display, the two virtual cameras and
    // no real one, and the virtual microphone.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LUMI_VIRTUAL_CAMERA", "1", 1);
    const fs::path scratch = fs::temp_directory_path() / ("lumi-camload-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    {
        std::ofstream(scratch / "devices.ini") << "[Devices]\nRealCameras=0\nCameras=2\n[Camera1]\nFormats=3840x2160 MJPG\n"
                                                  "[Camera2]\nFormats=1920x1080 MJPG\nName=Second Camera\n";
    }
    setenv("LUMI_VIRTUAL_DEVICES", (scratch / "devices.ini").c_str(), 1);
    PartsProcess parts;   // started before the program's threads
    if (!parts.start(fs::read_symlink("/proc/self/exe").string(), (scratch / "encode_alone.mp4").string())) {
        std::fprintf(stderr, "camera load bench: the parts' process did not start\n");
        return 1;
    }
    plat::capture::reloadVirtualDevices();
    plat::ui::Application app(argc, argv);
    // The filter modules lie in the program folder; run from the build, beside it.
    for (const std::string& dir : {plat::core::programDir(), plat::core::programDir() + "/../bin"}) {
        LoadMJPEGFilterLibrary(dir);
        LoadRotateFilterLibrary(dir);
    }
    plat::record::VirtualMicrophones mics;
    plat::record::ScopedAudioBackends useMics({&mics});

    const double measure = 4.0;
    const int reps = bench::repetitions();
    std::printf("\nCamera load: 3840x2160 grey preview + 1920x1080 recording with sound (CPU seconds per second of video,\n"
                "%d repetitions of %.0f s; the parts measured alone in the same seconds by a process of their own)\n",
                reps, measure);
    {
        TCustomVideoCap preview(TCustomCameraType::cct8M, TEdition::UHD5M);
        preview.SetBounds(0, 0, 1280, 720);
        preview.Window().setVisible(true);
        preview.Init();
        preview.SetVideoDeviceIndex(0);
        const bool uhd = preview.setVideoSize(3840, 2160, "MJPG");
        preview.SetGrayscale(true);
        const bool previewing = preview.StartPreview();

        TCustomVideoCap rec(TCustomCameraType::cct8M, TEdition::UHD5M);
        rec.SetBounds(0, 0, 640, 360);
        rec.Window().setVisible(true);
        rec.Init();
        rec.SetVideoDeviceIndex(1);
        rec.SetAudioDeviceIndex(0);
        const bool fhd = rec.setVideoSize(1920, 1080, "MJPG");
        rec.SetRecordFilename((scratch / "Sub_bench.mp4").string());
        rec.SetRecordFrame(20);
        uint64_t recorded = 0;
        rec.OnRecording = [&](TCustomVideoCap*, int64_t) { ++recorded; };
        const bool recording = rec.StartRecord();
        if (!uhd || !fhd || !previewing || !recording || !preview.ClassicWindow()) {
            std::fprintf(stderr, "camera load bench: could not set up (4K %d, FHD %d, preview %d, record %d)\n", uhd,
                         fhd, previewing, recording);
            parts.stop();
            return 1;
        }
        bench::runMainLoop(1.5);   // both graphs and the encoder settle
        // Frames each camera's decoder handed on: the rates the parts run at.
        auto decoded = [](TCustomVideoCap& c) {
            auto f = c.Graph() ? c.Graph()->findFilter("KESTAMJPEG") : nullptr;
            auto* n = f ? f->query<plat::capture::FrameCounter>() : nullptr;
            return n ? double(n->frameCounts().delivered) : 0.0;
        };
        for (int r = 0; r < reps; ++r) {
            const double d4k = decoded(preview), dFhd = decoded(rec);
            const uint64_t f0 = preview.ClassicWindow()->framesReceived(), asked0 = recorded;
            const auto t0Threads = cpuByThread();
            parts.say("BEGIN");
            const double c0 = cpuSeconds();
            const auto t0 = Clock::now();
            bench::runMainLoop(measure);
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            const double programCpu = (cpuSeconds() - c0) / wall;
            parts.say("END");
            std::map<std::string, double> threads;
            for (const auto& [name, cpu] : cpuByThread()) {
                auto it = t0Threads.find(name);
                threads[name] = (cpu - (it == t0Threads.end() ? 0.0 : it->second)) / wall;
            }
            const double previewFps = double(preview.ClassicWindow()->framesReceived() - f0) / wall;
            const double rate4k = (decoded(preview) - d4k) / wall, rateFhd = (decoded(rec) - dFhd) / wall;
            double dec4k = 0, grey = 0, decFhd = 0, enc = 0;
            const std::string line = parts.readLine();
            const bool got = std::sscanf(line.c_str(), "PARTS %lf %lf %lf %lf", &dec4k, &grey, &decFhd, &enc) == 4;
            const double sum = rate4k * (dec4k + grey) + rateFhd * decFhd + enc;
            std::printf("\n%-46s %7.3f   (4K frames %.1f/s decoded, %.1f/s shown; 1920x1080 frames %.1f/s; %llu asked by the encoder)\n",
                        "the program", programCpu, rate4k, previewFps, rateFhd, (unsigned long long)(recorded - asked0));
            for (const auto& [name, cpu] : threads)
                if (cpu >= 0.005) std::printf("    %-42s %7.3f\n", ("thread " + name).c_str(), cpu);
            std::printf("%-46s %7.3f   (%.1f ms a frame)\n", "  decode 3840x2160 MJPEG at the rate seen", rate4k * dec4k, dec4k * 1000);
            std::printf("%-46s %7.3f   (%.1f ms a frame)\n", "  grey effect 3840x2160 at the rate seen", rate4k * grey, grey * 1000);
            std::printf("%-46s %7.3f   (%.1f ms a frame)\n", "  decode 1920x1080 MJPEG at the rate seen", rateFhd * decFhd, decFhd * 1000);
            std::printf("%-46s %7.3f\n", "  encode 1920x1080 at 20 frames/s with sound", enc);
            std::printf("%-46s %7.3f   program / parts %.2f (goal <= 1.20)\n", "sum of the parts in the same seconds", sum,
                        sum > 0 ? programCpu / sum : 0.0);
            bench::figure("4K grey preview with an FHD recording: program / its parts", got && sum > 0 ? programCpu / sum : NAN,
                          "x", bench::atMost(1.2), "its parts alone", sum, "cores");
        }
        rec.StopRecord();
        preview.StopPreview();
    }
    parts.stop();
    std::printf("load average %s on %u cores\n", [] {
        std::string a;
        std::ifstream("/proc/loadavg") >> a;
        return a;
    }().c_str(), std::thread::hardware_concurrency());
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
