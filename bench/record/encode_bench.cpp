// CPU time of recording 1920x1080 at 20 frames/s with AAC sound, per second of video: our encoder
// (frame copies handed over on the main thread, BGR to YUV, MPEG-4 at 3000 kbit/s, sound 8000 Hz
// stereo resampled to 44100 Hz AAC at 128 kbit/s, MP4) against the ffmpeg program encoding the
// same raw frames and sound with the same codec settings, measured in the same run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/figure.h"
#include "platform/core/dispatcher.h"
#include "platform/media/record/audio_input.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/frame_source.h"
#include "support/media/media_probe.h"

using namespace plat::record;
using namespace test_media;
namespace fs = std::filesystem;

namespace {

// The 200 pictures recorded are 20 distinct ones used ten times each; one is 6,220,800 bytes, so
// the 20 take about 124 MB.
constexpr int W = 1920, H = 1080, Fps = 20, Seconds = 10, Frames = Fps * Seconds, Distinct = 20;
constexpr int AudioRate = 8000, AudioBytes = 4096;   // one packet: 1024 stereo 16-bit frames, 128 ms

// Pictures encoded so far, set by ours() and read by PacedSound to decide how much sound may go
// out; atomic, so the reader may run on another thread.
std::atomic<int> framesDone{0};

// A moving page: gradients, text-like stripes and a block that travels across.
std::vector<std::vector<uint8_t>> makeFrames()
{
    std::vector<std::vector<uint8_t>> frames(Distinct, std::vector<uint8_t>(size_t(W) * H * 3));
    for (int f = 0; f < Distinct; ++f) {
        uint8_t* p = frames[size_t(f)].data();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x, p += 3) {
                // One in four of the 12-row bands carries stripes: two of each three 9-pixel cells
                // are dark, and the pattern moves 7 pixels left with each picture.
                bool stripe = (y / 12) % 4 == 0 && ((x + f * 7) / 9) % 3 != 0;
                // The block moves 80 pixels right with each picture; at f = 19 it spans 1520 to
                // 1820, still inside the 1920 columns.
                bool block = x > f * 80 && x < f * 80 + 300 && y > 300 && y < 600;
                // The bytes are blue, green, red, and the block wins over a stripe. x >> 6 reaches
                // 29 and y >> 6 reaches 16, so the ground peaks at 229 and 226 and fits a byte.
                p[0] = uint8_t(block ? 40 : stripe ? 30 : 200 + (x >> 6) % 40);
                p[1] = uint8_t(block ? 160 : stripe ? 30 : 210 + (y >> 6) % 30);
                p[2] = uint8_t(block ? 220 : stripe ? 30 : 220);
            }
    }
    return frames;
}

std::vector<uint8_t> makeSound()
{
    std::vector<uint8_t> s(size_t(AudioRate) * Seconds * 4);
    for (size_t i = 0; i < s.size() / 4; ++i) {
        int16_t v = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / AudioRate));
        // Low byte first in both channels, the s16le that peer() names to ffmpeg: -2 is stored as
        // FE FF.
        for (int c = 0; c < 2; ++c)
            s[i * 4 + size_t(c) * 2] = uint8_t(v & 0xFF), s[i * 4 + size_t(c) * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return s;
}

// Sound that keeps pace with the pictures written so far (the bench runs faster than real time).
struct PacedSound : AudioInput {
    // Borrowed, not owned: the vector must outlive each input made from it.
    const std::vector<uint8_t>* sound = nullptr;
    size_t pos = 0;
    int readHeader(AudioInputContext&) override { return 0; }
    int readPacket(std::vector<uint8_t>& p) override
    {
        while (true) {
            // Each picture done frees 8000 x 4 / 20 = 1600 bytes, so the first 4096-byte packet
            // has to wait for the third picture (4800 bytes).
            size_t allowed = size_t(framesDone.load()) * AudioRate * 4 / Fps;
            if (pos + AudioBytes <= allowed && pos + AudioBytes <= sound->size())
                break;
            // Only whole packets go out: the 320,000 bytes of sound give 78, and 512 bytes are
            // left over when the end is reported.
            if (pos + AudioBytes > sound->size())
                return kErrEof;
            // The pictures are behind: the short sleep keeps repeated calls from spinning, which
            // would add CPU time to the measurement.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return kErrAgain;
        }
        p.assign(sound->begin() + long(pos), sound->begin() + long(pos + AudioBytes));
        pos += AudioBytes;
        return AudioBytes;
    }
    int readClose() override { return 0; }
    AudioStreamInfo streamInfo() const override { return {AudioRate, 2, 16}; }
    std::string className() const override { return "PacedSound"; }
};

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Records the pictures through Encoder inside this process and returns the CPU seconds of all its
// threads from start to the end of stop, or -1 if the output cannot be set. framesDone goes back
// to 0 first, as the value left by an earlier repetition would release all the sound at once.
double ours(const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint8_t>& sound, const std::string& out)
{
    plat::core::Dispatcher::main().bindToCurrentThread();
    framesDone = 0;
    registerFrameInput();
    registerAudioInputKind("benchsound", [&sound] {
        auto s = std::make_unique<PacedSound>();
        s->sound = &sound;
        return s;
    });
    Encoder enc;
    enc.loadLibraries("libav");
    FrameSource src;
    int n = 0;
    src.onReadFrameBmp = [&](FrameSource&, uint8_t* data, FrameInfo& info) {
        // Returns 1 without a picture once all 200 are out. n is shared with the first pumpWhile,
        // which ends when it gets there.
        if (n >= Frames)
            return 1;
        std::memcpy(data, frames[size_t(n % Distinct)].data(), size_t(info.bytesPerFrame));   // the grabber's copy
        // Time stamps follow the video's pace and not the bench's: 50,000 microseconds apart, so n
        // = 3 gets 150,000.
        info.timeStamp = int64_t(n) * 1000000 / Fps;
        ++n;
        return 0;
    };
    std::string size = std::to_string(W) + "x" + std::to_string(H);
    // the input is asked for frames as fast as it answers, so the run takes less than real time
    enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 1000/1 -s " + size);
    // benchsound picks the kind registered above; as the second input it is the 1:0 that the
    // output maps, beside 0:0 for the pictures.
    enc.addInput(0, "-1", "-f benchsound");
    if (enc.setOutput(0, out, "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s " + size
                                  + " -vsync -1 -map 0:0 -map 1:0") < 0) {
        std::fprintf(stderr, "setOutput: %s\n", enc.lastError().c_str());
        return -1;
    }
    rusage a{}, b{};
    // Read after the set-up calls and before start, so that only the recording is counted.
    getrusage(RUSAGE_SELF, &a);
    enc.start(1);
    plat::core::Dispatcher::main().pumpWhile([&] {
        // Each check of the condition also moves framesDone on; without that PacedSound would hold
        // its sound back.
        framesDone = int(enc.stats(0).framesEncoded);
        return n < Frames;
    });
    // let the worker encode the last picture, then finish
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    plat::core::Dispatcher::main().pumpWhile([&] {
        framesDone = int(enc.stats(0).framesEncoded);
        return std::chrono::steady_clock::now() < until;
    });
    // Frees the rest of the sound whatever the encoder's count has reached: 200 x 1600 bytes is
    // the whole of it. The pause below leaves time for it to be read before stop.
    framesDone = Frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    enc.stop(true);
    getrusage(RUSAGE_SELF, &b);
    return cpuSeconds(b) - cpuSeconds(a);
}

// Runs ffmpeg as a child, feeds it the pictures through a pipe and the sound from a file, and
// returns the CPU seconds of that child; the writing done here is not counted. The result is -1 if
// the pipe fails or ffmpeg ends with anything but exit code 0.
double peer(const std::vector<std::vector<uint8_t>>& frames, const std::string& soundFile, const std::string& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        // The child must drop its copy of the write end, or it would never see the input end when
        // the parent closes its own.
        close(fds[1]);
        std::string size = std::to_string(W) + "x" + std::to_string(H);
        // Input options stand before the -i they describe. -nostdin only turns off ffmpeg's key
        // commands; pipe:0 is still read.
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads", "1", "-f", "rawvideo", "-pix_fmt",
               "bgr24", "-s", size.c_str(), "-r", "20", "-i", "pipe:0", "-f", "s16le", "-ar", "8000", "-ac", "2", "-i",
               soundFile.c_str(), "-c:v", "mpeg4", "-b:v", "3000k", "-c:a", "aac", "-strict", "experimental", "-b:a",
               "128k", "-ar", "44100", "-r", "20", "-threads", "1", "-filter_threads", "1", out.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    for (int n = 0; n < Frames; ++n) {
        // frames go in top row first, as ffmpeg's raw input expects
        const auto& f = frames[size_t(n % Distinct)];
        size_t off = 0;
        // write may take fewer bytes than asked, so the loop carries on from off.
        while (off < f.size()) {
            ssize_t w = write(fds[1], f.data() + off, f.size() - off);
            if (w <= 0)
                break;
            off += size_t(w);
        }
    }
    // The end of input lets ffmpeg finish its file; waiting for it before this close would leave
    // both sides waiting for each other.
    close(fds[1]);
    int status = 0;
    rusage r{};
    wait4(pid, &status, 0, &r);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(r);
}

} // namespace

int main()
{
    fs::path dir = fs::temp_directory_path() / ("lumi-bench-rec-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto frames = makeFrames();
    auto sound = makeSound();
    std::string soundFile = (dir / "sound.raw").string();
    // The temporary stream closes at the end of this statement, so the file is whole before ffmpeg
    // opens it.
    std::ofstream(soundFile, std::ios::binary).write(reinterpret_cast<const char*>(sound.data()), long(sound.size()));

    // the two sides in turns, each pair a repetition (the machine may be shared: both see its load)
    double peerCpu = 0, ourCpu = 0;
    for (int run = 0, runs = bench::repetitions(); run < runs; ++run) {
        // Both times and both files are overwritten in each repetition, so the summary after the
        // loop describes the last one.
        peerCpu = peer(frames, soundFile, (dir / "peer.mp4").string());
        ourCpu = ours(frames, sound, (dir / "ours.mp4").string());
        std::printf("  repetition %d: ours %.3f, ffmpeg %.3f s CPU per s of video, ratio %.2f\n", run + 1, ourCpu / Seconds,
                    peerCpu / Seconds, peerCpu > 0 ? ourCpu / peerCpu : 0.0);
        bench::figure("recording 1920x1080 MPEG-4 with AAC sound: ours / the ffmpeg program", peerCpu > 0 ? ourCpu / peerCpu : NAN,
                      "x", bench::atMost(1.2), "the ffmpeg program", peerCpu / Seconds, "cores");
    }
    MediaProbe p = probeMediaFile((dir / "ours.mp4").string());
    MediaProbe q = probeMediaFile((dir / "peer.mp4").string());
    std::printf("recording 1920x1080 at 20 frames/s, MPEG-4 3000k + AAC 128k, %d s of video\n", Seconds);
    std::printf("  ours:   %.3f s CPU per s of video (%lld frames, %.2f s, %.2f frames/s, %s/%s, %.0f kB)\n", ourCpu / Seconds,
                (long long)p.videoFrames, p.duration, p.averageFrameRate, p.videoCodec.c_str(), p.audioCodec.c_str(),
                double(fs::file_size(dir / "ours.mp4")) / 1024);
    std::printf("  ffmpeg: %.3f s CPU per s of video (%lld frames, %.2f s, %.2f frames/s, %s/%s, %.0f kB)\n", peerCpu / Seconds,
                (long long)q.videoFrames, q.duration, q.averageFrameRate, q.videoCodec.c_str(), q.audioCodec.c_str(),
                double(fs::file_size(dir / "peer.mp4")) / 1024);
    std::printf("  ratio ours/ffmpeg: %.2f (target: at most 1.20)\n", peerCpu > 0 ? ourCpu / peerCpu : 0.0);
    std::error_code ec;
    // With ec, a failed clean-up does not throw and the bench still ends normally.
    fs::remove_all(dir, ec);
    return 0;
}
