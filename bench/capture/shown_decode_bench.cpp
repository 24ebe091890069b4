// A preview that decodes only what it shows: the whole program's CPU while the camera control
// previews a 3840 x 2160 MJPEG camera in the main window's camera panel on a 1920 x 1080 screen,
// at 100 % as it stands after the switch to UHD (a crop of the frame) and fitted, and a
// 1920 x 1080 camera in a 960 x 540 panel, fitted and at 100 %. The program runs on a private
// virtual X server (offscreen when there is none) by its own main loop, blocked until something
// happens; its figure is the whole process's CPU over steady-state seconds. No thread of the bench
// runs in its process while it is measured.
//
// Beside it, in the same seconds, a peer process decodes every frame the camera sends at full size,
// as peers do (TurboJPEG, the same flags, the virtual camera's own frames, at the camera's rate),
// and scales it to the screen (the shown crop converted at 100 %, the fitted picture scaled, into a
// picture of the panel's size). The peer's CPU per frame is set against the frames the program
// showed in those seconds, so both count the same frames. The ratio program / peer is printed with
// its goal, with the program decoding whole frames for scale, the X server's CPU for the program's
// frames, and the least any decoder does for the rows shown: the entropy decoding of every row
// down to the last one seen.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>
// jpeglib.h needs FILE and size_t before it.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/camera_bench_setup.h"
#include "bench/support/cpu_parts.h"
#include "bench/support/figure.h"
#include "bench/support/main_loop.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/virtual_display.h"
#include "camera/u_CustomVideocap.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/video_panel.h"
#include "platform/ui/application.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFps = 30;      // the virtual camera's rate
constexpr int kRing = 4;      // the virtual camera's frames, sent in turn

double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// ---- the peer, a process of its own ------------------------------------------------------------

// CPU seconds a frame's entropy decoding of rows [0, rows) takes alone: the least any decoder of
// these frames does to show those rows (their Huffman codes hold no marker to skip to, so every row
// above the last one seen is decoded, pixels or not).
double entropyFloor(const std::vector<std::vector<uint8_t>>& frames, int rows) {
    jpeg_decompress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    const int n = 8;
    std::vector<uint8_t> row;
    const double c0 = processCpu();
    for (int i = 0; i < n; ++i) {
        const std::vector<uint8_t>& f = frames[size_t(i % kRing)];
        jpeg_mem_src(&c, f.data(), (unsigned long)f.size());
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        // A skip to the picture's end decodes nothing: the last of the rows is read instead.
        const int skip = std::clamp(rows, 1, int(c.output_height)) - 1;
        if (skip > 0) jpeg_skip_scanlines(&c, JDIMENSION(skip));
        row.resize(size_t(c.output_width) * size_t(c.output_components));
        JSAMPROW at = row.data();
        jpeg_read_scanlines(&c, &at, 1);
        jpeg_abort_decompress(&c);
    }
    const double per = (processCpu() - c0) / n;
    jpeg_destroy_decompress(&c);
    return per;
}

// Decodes each frame whole and makes the shown picture of it: a w x h frame shown at sw x sh with
// its top-left corner at (x, y) of a pw x ph panel, at 100 % the seen crop converted pixel by
// pixel, otherwise scaled (both with the program's own conversion). Paced by the camera's clock;
// on the control pipe 'g' starts the measured seconds, 's' ends them and answers "cpu frames
// entropy", end of input ends the peer.
int runPeer(int w, int h, int x, int y, int sw, int sh, int pw, int ph, int control, int answer) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kRing; ++i) frames.push_back(bench::testPageJpeg(w, h, uint64_t(i)));   // the camera's frames
    // The rows down to the last one seen (fitted: all of them).
    const double least = entropyFloor(frames, sw == w && sh == h ? std::min(h, ph - y) : h);
    tjhandle d = tjInitDecompress();
    std::vector<uint8_t> frame(size_t(w) * h * 3);
    std::vector<uint32_t> screen(size_t(pw) * ph);
    auto show = [&] {
        if (sw == w && sh == h) {
            for (int r = std::max(0, y); r < std::min(ph, y + h); ++r) {
                const int c0 = std::max(0, x), c1 = std::min(pw, x + w);
                if (c0 >= c1) break;
                const uint8_t* s = frame.data() + size_t(h - 1 - (r - y)) * w * 3 + size_t(c0 - x) * 3;
                const int n = c1 - c0;   // a run of one row, converted as the program converts it
                plat::capture::scaleBgrToArgb(s, n, 1, false, screen.data() + size_t(r) * pw + c0, n, 1, n, false, false);
            }
        } else {
            plat::capture::scaleBgrToArgb(frame.data(), w, h, true, screen.data() + size_t(std::max(0, y)) * pw + std::max(0, x),
                                          std::min(sw, pw), std::min(sh, ph), pw, false, false);
        }
    };
    if (write(answer, "ready\n", 6) != 6) return 1;   // the program's warm-up starts now
    const auto period = std::chrono::microseconds(1000000 / kFps);
    auto next = Clock::now();
    bool measuring = false;
    double c0 = 0;
    long done = 0, index = 0;
    for (;;) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        pollfd p{control, POLLIN, 0};
        if (poll(&p, 1, int(std::max<int64_t>(0, wait))) > 0) {
            char c = 0;
            if (read(control, &c, 1) != 1) break;
            if (c == 'g') {
                measuring = true;
                done = 0;
                c0 = processCpu();
            } else if (c == 's') {
                const double cpu = processCpu() - c0;
                measuring = false;
                char line[64];
                const int n = std::snprintf(line, sizeof line, "%.6f %ld %.6f\n", cpu, done, least);
                if (write(answer, line, size_t(n)) != n) break;
            }
            continue;
        }
        const auto now = Clock::now();
        if (now < next) continue;
        const std::vector<uint8_t>& jpeg = frames[size_t(index++ % kRing)];
        tjDecompress2(d, jpeg.data(), (unsigned long)jpeg.size(), frame.data(), w, w * 3, h, TJPF_BGR,
                      TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
        show();
        if (measuring) ++done;
        next += period;
        if (next < now) next = now + period;   // late: skip ahead, as the camera does
    }
    tjDestroy(d);
    return 0;
}

class PeerProcess {
public:
    PeerProcess(int w, int h, int x, int y, int sw, int sh, int pw, int ph) {
        int c[2], a[2];
        if (pipe(c) != 0) return;
        if (pipe(a) != 0) {
            close(c[0]);
            close(c[1]);
            return;
        }
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--peer"};
        for (int v : {w, h, x, y, sw, sh, pw, ph, c[0], a[1]}) args.push_back(std::to_string(v));
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addclose(&files, c[1]);
        posix_spawn_file_actions_addclose(&files, a[0]);
        if (posix_spawn(&pid, self.c_str(), &files, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&files);
        close(c[0]);
        close(a[1]);
        control = c[1];
        answer = a[0];
    }
    ~PeerProcess() {
        if (control >= 0) close(control);
        if (answer >= 0) close(answer);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    bool running() const { return pid > 0; }
    // Whether the peer has made its frames and runs (looks without waiting).
    bool ready() {
        pollfd p{answer, POLLIN, 0};
        if (isReady || poll(&p, 1, 0) <= 0) return isReady;
        std::string line;
        char c = 0;
        while (read(answer, &c, 1) == 1 && c != '\n') line += c;
        return isReady = line == "ready";
    }
    void begin() { (void)!write(control, "g", 1); }
    // The peer's CPU seconds and frames since begin(), and its entropy decoding alone of one frame.
    bool end(double& cpu, long& frames, double& entropy) {
        if (write(control, "s", 1) != 1) return false;
        std::string line;
        char c = 0;
        while (read(answer, &c, 1) == 1 && c != '\n') line += c;
        return std::sscanf(line.c_str(), "%lf %ld %lf", &cpu, &frames, &entropy) == 3;
    }

private:
    pid_t pid = -1;
    int control = -1, answer = -1;
    bool isReady = false;
};

// ---- the program -------------------------------------------------------------------------------

struct Figure {
    double program = NAN, peer = NAN, fps = 0, server = 0;
    double entropy = NAN;   // the entropy decoding alone of the frames shown, cores
    std::map<std::string, double> threads;   // share of a core by thread name
};

// The program previewing a w x h camera in a pw x ph panel, fitted or at 100 % centred, for
// `seconds`, beside the peer; whole: the program's decoder decodes whole frames (as before).
Figure measure(int w, int h, int pw, int ph, bool fitted, bool whole, double seconds, pid_t server) {
    Figure f;
    TCustomVideoCap cap(TCustomCameraType::cct13M, TEdition::AF13M);
    cap.SetBounds(0, 0, pw, ph);
    cap.Window().setVisible(true);
    cap.Init();
    cap.SetVideoDeviceIndex(0);
    if (!cap.setVideoSize(w, h, "MJPG") || !cap.StartPreview() || !cap.Windowless()) {
        std::fprintf(stderr, "shown decode bench: the %dx%d preview did not start\n", w, h);
        return f;   // not measured: printed as nan
    }
    cap.SetZoom(1.0f);
    cap.Centre();
    if (fitted) cap.FitScreen();
    cap.Windowless()->setDecodeShownOnly(!whole);
    const plat::gfx::IntRect d = cap.Windowless()->destination();
    PeerProcess peer(w, h, d.left, d.top, d.width(), d.height(), pw, ph);
    // Steady state: the graph, the panel and the peer settled (a loaded machine gives the peer's
    // start more time).
    if (!peer.running() || !bench::runMainLoopUntil([&] { return peer.ready(); }, 120)) return f;
    bench::runMainLoop(2.0);
    const auto t0 = bench::threadTimes();
    const uint64_t x0 = server > 0 ? bench::processTime(server) : 0;
    const uint64_t f0 = cap.Windowless()->framesReceived();
    const double c0 = processCpu();
    const auto w0 = Clock::now();
    peer.begin();
    bench::runMainLoop(seconds);
    const double c1 = processCpu();
    const auto w1 = Clock::now();
    const uint64_t f1 = cap.Windowless()->framesReceived();
    double peerCpu = 0, entropy = 0;
    long peerFrames = 0;
    const bool peerOk = peer.end(peerCpu, peerFrames, entropy);
    const uint64_t x1 = server > 0 ? bench::processTime(server) : 0;
    const auto t1 = bench::threadTimes();
    const double wall = std::chrono::duration<double>(w1 - w0).count();
    f.fps = double(f1 - f0) / wall;
    f.program = (c1 - c0) / wall;
    if (peerOk && peerFrames > 0) f.peer = peerCpu / double(peerFrames) * f.fps;
    if (peerOk) f.entropy = entropy * f.fps;
    f.server = double(x1 - x0) / 1e9 / wall;
    for (const auto& [tid, t] : t1) {
        const auto before = t0.find(tid);
        f.threads[t.name] += double(t.ns - (before == t0.end() ? 0 : before->second.ns)) / 1e9 / wall;
    }
    cap.StopPreview();
    return f;
}

void printThreads(const Figure& f) {
    std::vector<std::pair<double, std::string>> busy;
    for (const auto& [name, share] : f.threads) busy.push_back({share, name});
    std::sort(busy.rbegin(), busy.rend());
    for (const auto& [share, name] : busy)
        if (share >= 0.001) std::printf("      %5.1f%% %s\n", share * 100, name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 12 && std::strcmp(argv[1], "--peer") == 0) {
        int v[10];
        for (int i = 0; i < 10; ++i) v[i] = std::atoi(argv[2 + i]);
        return runPeer(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    }
    // The screen the program shows on: a private virtual X server of 1920 x 1080 (offscreen only
    // when none can be started).
    const pid_t server = bench::startVirtualDisplay(1920, 1080);
    if (server > 0) setenv("QT_QPA_PLATFORM", "xcb", 1);
    {
        bench::CameraBenchSetup setup("showndecode", "Cameras=1\n[Camera1]\nFormats=3840x2160 MJPG,1920x1080 MJPG\n");
        plat::ui::Application app(argc, argv);
        bench::CameraBenchSetup::loadFilterModules();
        // The main window's camera panel maximised on a 1920 x 1080 screen (title, toolbar and frame
        // taken off), and a 960 x 540 panel.
        struct Case {
            const char* name;
            int w, h, pw, ph;
            bool fitted;
        };
        const Case cases[] = {{"3840x2160 at 100 % (after the switch to UHD)", 3840, 2160, 1908, 1004, false},
                              {"3840x2160 fitted", 3840, 2160, 1908, 1004, true},
                              {"1920x1080 at 100 % in 960x540", 1920, 1080, 960, 540, false},
                              {"1920x1080 fitted in 960x540", 1920, 1080, 960, 540, true}};
        const double seconds = 3.0;
        std::printf("\nPreview decoding only what it shows, on %s: the whole program's CPU (cores) beside a peer\n"
                    "process that decodes every frame whole and scales it to the screen, in the same seconds, for\n"
                    "the same frames; the X server's CPU for the program's frames beside; below each line the\n"
                    "program's threads (share of a core)\n",
                    server > 0 ? "a 1920x1080 virtual X server" : "the offscreen platform");
        for (const Case& c : cases) {
            const std::string name = std::string("preview ") + c.name + ": program / peer";
            for (int run = 0; run < bench::repetitions(); ++run) {
                const Figure now = measure(c.w, c.h, c.pw, c.ph, c.fitted, false, seconds, server);
                bench::figure(name, now.peer > 0 ? now.program / now.peer : NAN, "x", bench::atMost(0.5),
                              "a peer decoding every frame whole and scaling it", now.peer, "cores");
                if (server > 0)
                    bench::figure(std::string("preview ") + c.name + ": X server showing its frames", now.server,
                                  "cores", bench::noGoal());
                // Where the program's time goes: no decoder does less than the entropy decoding.
                bench::figure(std::string("preview ") + c.name + ": entropy decoding alone / peer",
                              now.peer > 0 ? now.entropy / now.peer : NAN, "x", bench::noGoal(),
                              "a peer decoding every frame whole and scaling it", now.peer, "cores");
                std::printf("  program %.3f cores, peer %.3f cores, entropy decoding alone %.3f cores, X server %.3f cores, "
                            "%.1f frames/s\n",
                            now.program, now.peer, now.entropy, now.server, now.fps);
                printThreads(now);
            }
            // For scale: the program decoding whole frames, as before.
            const Figure whole = measure(c.w, c.h, c.pw, c.ph, c.fitted, true, seconds, server);
            bench::figure(std::string("preview ") + c.name + " decoding whole frames: program / peer",
                          whole.peer > 0 ? whole.program / whole.peer : NAN, "x", bench::noGoal(),
                          "a peer decoding every frame whole and scaling it", whole.peer, "cores");
            std::printf("  decoding whole frames: program %.3f cores, peer %.3f cores, %.1f frames/s\n", whole.program,
                        whole.peer, whole.fps);
            printThreads(whole);
        }
        bench::CameraBenchSetup::printLoad();
    }
    bench::stopVirtualDisplay(server);
    return 0;
}
