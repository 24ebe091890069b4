// A preview that decodes only what it shows: the whole program's CPU while the camera control
// previews a 3840 x 2160 MJPEG camera in the main window's camera panel on a 1920 x 1080 screen,
// at 100 % as it stands after the switch to UHD (a crop of the frame) and fitted, and a
// 1920 x 1080 camera in a 960 x 540 panel, fitted and at 100 %. Beside it, in the same seconds, a
// peer decodes every frame the camera sends at full size, as peers do (TurboJPEG, the same
// flags), and scales it to the screen (the shown crop copied, or the fitted picture scaled); the
// ratio program / peer is printed with its goal, and the program decoding whole frames for scale.
// The peer does the frames the program showed, so both work on as many frames in those seconds.
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/camera_bench_setup.h"
#include "bench/support/cpu_parts.h"
#include "bench/support/figure.h"
#include "camera/u_CustomVideocap.h"
#include "platform/core/dispatcher.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/video_panel.h"
#include "platform/ui/application.h"

namespace gfx = plat::gfx;

namespace {

using Clock = std::chrono::steady_clock;

void pumpFor(double seconds) {
    const auto end = Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
    plat::core::Dispatcher::main().pumpWhile([&] { return Clock::now() < end; }, 2);
}

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The peer: each frame the program shows is decoded whole and the shown picture made of it, a
// w x h picture shown at sw x sh with its top-left corner at (x, y) of a pw x ph screen area.
class Peer {
public:
    // frames: how many frames the program has shown so far; the peer does each of them.
    Peer(std::function<uint64_t()> frames, int w, int h, int x, int y, int sw, int sh, int pw, int ph)
        : frames(std::move(frames)), w(w), h(h), x(x), y(y), sw(sw), sh(sh), pw(pw), ph(ph) {
        jpeg = bench::testPageJpeg(w, h);
        worker = std::thread([this] { run(); });
    }
    ~Peer() {
        quit = true;
        worker.join();
    }
    // Starts and ends the measured seconds; end() gives the peer's CPU seconds in them.
    void begin() { measuring = true; }
    double end() {
        measuring = false;
        while (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return cpu;
    }
    uint64_t framesDone() const { return done; }

private:
    void run() {
        tjhandle d = tjInitDecompress();
        std::vector<uint8_t> frame(size_t(w) * h * 3);
        std::vector<uint32_t> screen(size_t(pw) * ph);
        uint64_t seen = frames();
        bool inside = false;
        double c0 = 0;
        while (!quit) {
            if (measuring != inside) {
                inside = measuring;
                if (inside) c0 = threadCpu();
                else cpu = threadCpu() - c0, reported = true;
            }
            if (frames() <= seen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            ++seen;
            tjDecompress2(d, jpeg.data(), (unsigned long)jpeg.size(), frame.data(), w, w * 3, h, TJPF_BGR,
                          TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
            show(frame, screen);
            if (inside) ++done;
        }
        tjDestroy(d);
    }
    // The shown picture: at 100 % the seen crop converted pixel by pixel, otherwise scaled.
    void show(const std::vector<uint8_t>& f, std::vector<uint32_t>& screen) {
        if (sw == w && sh == h) {
            for (int r = std::max(0, y); r < std::min(ph, y + h); ++r) {
                const uint8_t* s = f.data() + size_t(h - 1 - (r - y)) * w * 3;
                uint32_t* o = screen.data() + size_t(r) * pw;
                for (int c = std::max(0, x); c < std::min(pw, x + w); ++c) {
                    const uint8_t* p = s + size_t(c - x) * 3;
                    o[c] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
            }
        } else {
            plat::capture::scaleBgrToArgb(f.data(), w, h, true, screen.data() + size_t(std::max(0, y)) * pw + std::max(0, x),
                                          std::min(sw, pw), std::min(sh, ph), pw, false, false);
        }
    }
    std::function<uint64_t()> frames;
    int w, h, x, y, sw, sh, pw, ph;
    std::vector<uint8_t> jpeg;
    std::atomic<bool> quit{false}, measuring{false}, reported{false};
    std::atomic<double> cpu{0};
    std::atomic<uint64_t> done{0};
    std::thread worker;
};

struct Figure {
    double program = 0, peer = 0, fps = 0;
};

// The program previewing a w x h camera in a pw x ph panel, fitted or at 100 % centred, for
// `seconds`, beside the peer; whole: the program's decoder decodes whole frames (as before).
Figure measure(int w, int h, int pw, int ph, bool fitted, bool whole, double seconds) {
    Figure f;
    TCustomVideoCap cap(TCustomCameraType::cct13M, TEdition::AF13M);
    cap.SetBounds(0, 0, pw, ph);
    cap.Window().setVisible(true);
    cap.Init();
    cap.SetVideoDeviceIndex(0);
    if (!cap.setVideoSize(w, h, "MJPG") || !cap.StartPreview() || !cap.Windowless()) {
        std::fprintf(stderr, "shown decode bench: the %dx%d preview did not start\n", w, h);
        std::exit(1);
    }
    cap.SetZoom(1.0f);
    cap.Centre();
    if (fitted) cap.FitScreen();
    cap.Windowless()->setDecodeShownOnly(!whole);
    pumpFor(1.5);
    const gfx::IntRect d = cap.Windowless()->destination();
    plat::capture::WindowlessRenderer* shown = cap.Windowless();
    Peer peer([shown] { return shown->framesReceived(); }, w, h, d.left, d.top, d.width(), d.height(), pw, ph);
    pumpFor(0.5);
    const uint64_t f0 = cap.Windowless()->framesReceived();
    const double c0 = bench::cpuSeconds();
    const auto t0 = Clock::now();
    peer.begin();
    pumpFor(seconds);
    const double peerCpu = peer.end();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    f.program = (bench::cpuSeconds() - c0 - peerCpu) / wall;
    f.peer = peerCpu / wall;
    f.fps = double(cap.Windowless()->framesReceived() - f0) / wall;
    cap.StopPreview();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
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
    std::printf("\nPreview decoding only what it shows: the whole program's CPU (cores) beside a peer that decodes every\n"
                "frame whole and scales it to the screen, in the same seconds\n");
    for (const Case& c : cases) {
        const std::string name = std::string("preview ") + c.name + ": program / peer";
        for (int run = 0; run < bench::repetitions(); ++run) {
            const Figure now = measure(c.w, c.h, c.pw, c.ph, c.fitted, false, seconds);
            bench::figure(name, now.peer > 0 ? now.program / now.peer : NAN, "x", bench::atMost(0.5),
                          "a peer decoding every frame whole and scaling it", now.peer, "cores");
            std::printf("  program %.3f cores, peer %.3f cores, %.1f frames/s\n", now.program, now.peer, now.fps);
        }
        // For scale: the program decoding whole frames, as before.
        const Figure whole = measure(c.w, c.h, c.pw, c.ph, c.fitted, true, seconds);
        bench::figure(std::string("preview ") + c.name + " decoding whole frames: program / peer",
                      whole.peer > 0 ? whole.program / whole.peer : NAN, "x", bench::noGoal(),
                      "a peer decoding every frame whole and scaling it", whole.peer, "cores");
    }
    bench::CameraBenchSetup::printLoad();
    return 0;
}
