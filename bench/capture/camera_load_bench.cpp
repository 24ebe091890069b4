// The program's load with a 4K document camera: the real camera control previews a 3840 x 2160
// MJPEG virtual camera with the grey effect while a second control (as the second-camera window
// does) records a 1920 x 1080 camera with sound. Prints the process's CPU time per second of
// video, thread by thread, beside the sum of its parts measured alone: MJPEG decode of both
// cameras, the grey effect at 4K, and the encoding of the 1920 x 1080 recording with its sound.
#include <unistd.h>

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

#include "bench/support/camera_bench_setup.h"
#include "bench/support/cpu_parts.h"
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

using bench::cpuPerCall;
using bench::cpuSeconds;
using bench::decodeCpu;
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

void pumpFor(double seconds) {
    const auto end = Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
    plat::core::Dispatcher::main().pumpWhile([&] { return Clock::now() < end; }, 2);
}

double greyCpu(int w, int h) {
    auto page = testPage(w, h);
    TSampleGrabberCB cb;
    cb.SetVideoSize(w, h);
    cb.SetGrayscale(true);
    return cpuPerCall([&] { cb.BufferCB(0, page.data(), long(page.size())); }, 20);
}

// The recording's encoder alone: a 1920 x 1080 picture asked for 30 times a second, written at 20
// frames/s with the microphone's sound, as the camera control sets it up. CPU seconds per second.
double encodeCpuPerSecond(const std::string& file, double seconds) {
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
    RegisterWaveCapture();
    enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 1920x1080");
    enc.addInput(0, "0", "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16");
    enc.setOutput(0, file, "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 1920x1080 -vsync -1 -map 0:0 -map 1:0");
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    if (!enc.start(1)) return 0;
    pumpFor(seconds);
    enc.stop(true);
    return (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// The parts alone, per frame (the encoder per second of video).
struct Parts {
    double dec4k = 0, decFhd = 0, grey = 0, enc = 0;
};

Parts measureParts(const fs::path& scratch, const char* tag) {
    Parts p;
    p.dec4k = decodeCpu(3840, 2160);
    p.decFhd = decodeCpu(1920, 1080);
    p.grey = greyCpu(3840, 2160);
    p.enc = encodeCpuPerSecond((scratch / (std::string("encode_alone_") + tag + ".mp4")).string(), 3.0);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything the bench needs it sets itself: a headless display, the two virtual cameras and
    // no real one, and the virtual microphone.
    bench::CameraBenchSetup setup("camload", "Cameras=2\n[Camera1]\nFormats=3840x2160 MJPG\n"
                                             "[Camera2]\nFormats=1920x1080 MJPG\nName=Second Camera\n");
    const fs::path& scratch = setup.scratch();
    plat::ui::Application app(argc, argv);
    bench::CameraBenchSetup::loadFilterModules();
    plat::record::VirtualMicrophones mics;
    plat::record::ScopedAudioBackends useMics({&mics});

    // The parts are measured before and after the program and averaged, so that a machine whose
    // load changes meanwhile weighs on both sides alike.
    const Parts before = measureParts(scratch, "before");

    const double measure = 5.0;
    double programCpu = 0, previewFps = 0, rate4k = 0, rateFhd = 0;
    uint64_t recorded = 0;
    std::map<std::string, double> threads;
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
        rec.OnRecording = [&](TCustomVideoCap*, int64_t) { ++recorded; };
        const bool recording = rec.StartRecord();
        if (!uhd || !fhd || !previewing || !recording || !preview.ClassicWindow()) {
            std::fprintf(stderr, "camera load bench: could not set up (4K %d, FHD %d, preview %d, record %d)\n", uhd,
                         fhd, previewing, recording);
            return 1;
        }
        pumpFor(1.5);   // both graphs and the encoder settle
        // Frames each camera's decoder handed on: the rates the parts run at.
        auto decoded = [](TCustomVideoCap& c) {
            auto f = c.Graph() ? c.Graph()->findFilter("KESTAMJPEG") : nullptr;
            auto* n = f ? f->query<plat::capture::FrameCounter>() : nullptr;
            return n ? double(n->frameCounts().delivered) : 0.0;
        };
        const double d4k = decoded(preview), dFhd = decoded(rec);
        const uint64_t f0 = preview.ClassicWindow()->framesReceived();
        const auto t0Threads = cpuByThread();
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        pumpFor(measure);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        programCpu = (cpuSeconds() - c0) / wall;
        for (const auto& [name, cpu] : cpuByThread()) {
            auto it = t0Threads.find(name);
            threads[name] = (cpu - (it == t0Threads.end() ? 0.0 : it->second)) / wall;
        }
        previewFps = double(preview.ClassicWindow()->framesReceived() - f0) / wall;
        rate4k = (decoded(preview) - d4k) / wall;
        rateFhd = (decoded(rec) - dFhd) / wall;
        rec.StopRecord();
        preview.StopPreview();
    }

    const Parts after = measureParts(scratch, "after");
    const double dec4k = (before.dec4k + after.dec4k) / 2, decFhd = (before.decFhd + after.decFhd) / 2,
                 grey = (before.grey + after.grey) / 2, enc = (before.enc + after.enc) / 2;
    const double parts = rate4k * (dec4k + grey) + rateFhd * decFhd + enc;
    const double nominal = 30 * (dec4k + grey) + 30 * decFhd + enc;
    std::printf("\nCamera load: 3840x2160 grey preview + 1920x1080 recording with sound (CPU seconds per second of video)\n");
    std::printf("%-46s %7.3f   (4K frames %.1f/s decoded, %.1f/s shown; 1920x1080 frames %.1f/s; %llu asked by the encoder)\n",
                "the program", programCpu, rate4k, previewFps, rateFhd, (unsigned long long)recorded);
    for (const auto& [name, cpu] : threads)
        if (cpu >= 0.005) std::printf("    %-42s %7.3f\n", ("thread " + name).c_str(), cpu);
    std::printf("%-46s %7.3f   (%.1f ms a frame)\n", "  decode 3840x2160 MJPEG at the rate seen", rate4k * dec4k, dec4k * 1000);
    std::printf("%-46s %7.3f   (%.1f ms a frame)\n", "  grey effect 3840x2160 at the rate seen", rate4k * grey, grey * 1000);
    std::printf("%-46s %7.3f   (%.1f ms a frame)\n", "  decode 1920x1080 MJPEG at the rate seen", rateFhd * decFhd, decFhd * 1000);
    std::printf("%-46s %7.3f\n", "  encode 1920x1080 at 20 frames/s with sound", enc);
    std::printf("%-46s %7.3f   program / parts %.2f (goal <= 1.20)\n", "sum of the parts measured alone", parts,
                parts > 0 ? programCpu / parts : 0.0);
    std::printf("%-46s %7.3f   (both cameras at their full 30 frames/s)\n", "the parts at 30 frames/s", nominal);
    bench::CameraBenchSetup::printLoad();
    return 0;
}
