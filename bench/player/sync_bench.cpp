// How far the player's pictures are from its sound: a 10 s file with a white flash and a click
// at the same time in every second (made by the ffmpeg program), played by the player's engine
// with the sound written by the disk sound output in real time. A flash counts when the engine
// makes it the picture shown. Offset = picture minus sound: above 0 the picture comes late.
// Goal: within 40 ms either way (what viewers do not notice).
//
// What a real device hears: the engine takes a real output to hold, beyond the buffer its callback
// has just filled, one more buffer of the size the sound system reported when the device was
// opened (the sample count SDL gives back, here 1024 samples, 23.2 ms at 44100 Hz): a sound card
// plays one period while the next is written. The disk output holds none: it writes each buffer
// as soon as it takes it. So a click is heard when the output took its buffer, plus the one
// buffer a real device still plays before it, plus its place inside its buffer. The disk output's
// own moment (no device buffer) is printed too.
// The peer is the same figure for a clock at the last sample handed to the output, as the engine
// had before: that clock runs ahead of what is heard by the sound still waiting in the buffers.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/figure.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "player/media_engine.h"

namespace {

constexpr int kRate = 44100, kChannels = 2, kBufferSamples = 1024;
// the buffer a real device plays before the one just written (see above)
constexpr int64_t kDeviceBufferUs = int64_t(kBufferSamples) * 1000000 / kRate;

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Write {
    int64_t atUs;
    int64_t size;
};

int64_t fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

} // namespace

int main()
{
    plat::core::TempDir dir("player-sync");
    const std::string clip = dir.file("flashes.mkv"), out = dir.file("sound.raw");
    const std::string when = "between(mod(t\\,1)\\,0.519\\,0.521)", click = "between(mod(t\\,1)\\,0.52\\,0.53)";
    const std::string tone = "if(" + click + "\\,0.8*sin(2*PI*1000*t)\\,0)";
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=black:s=160x120:r=25:d=10,"
                            "drawbox=c=white:t=fill:enable='" + when + "'\" -f lavfi -i \"aevalsrc='" + tone + "|" +
                            tone + "':s=44100:d=10\" -c:v mpeg4 -q:v 2 -c:a pcm_s16le '" + clip + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the clip with the ffmpeg program\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);

    auto engine = player::createMediaEngine();
    engine->loadLibraries("libav");
    engine->setFast(true);
    bool ended = false;
    engine->onPlayState = [&](int s) { ended = ended || s == player::psEnd; };
    if (!engine->open(clip)) {
        std::fprintf(stderr, "the engine cannot open the clip\n");
        return 1;
    }
    std::vector<int64_t> flashes;
    std::vector<Write> writes{{nowUs(), 0}};
    std::shared_ptr<const player::Picture> last;
    bool bright = false;
    const int64_t giveUp = nowUs() + 20000000;
    while (!ended && nowUs() < giveUp) {
        const int64_t t = nowUs();
        if (auto pic = engine->picture(); pic && pic != last) {
            last = pic;
            const uint32_t px = pic->pixels[size_t(pic->height / 2) * size_t(pic->width) + size_t(pic->width / 2)];
            const bool white = ((px >> 16) & 0xFF) > 128;
            if (white && !bright)
                flashes.push_back(t);
            bright = white;
        }
        if (const int64_t size = fileSize(out); size != writes.back().size)
            writes.push_back({t, size});
        plat::core::Dispatcher::main().processPending();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    engine.reset();
    plat::core::Dispatcher::main().processPending();

    // the clicks in what the output took, and when it took them
    FILE* f = std::fopen(out.c_str(), "rb");
    std::vector<int16_t> pcm;
    if (f) {
        int16_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, sizeof(int16_t), 4096, f)) > 0)
            pcm.insert(pcm.end(), buf, buf + n);
        std::fclose(f);
    }
    std::vector<int64_t> clicks;
    int64_t quietSince = 0;
    for (size_t i = 0; i < pcm.size(); i += kChannels) {
        const int64_t frame = int64_t(i / kChannels);
        if (std::abs(int(pcm[i])) > 4000) {
            if (frame - quietSince > kRate / 4) {
                const int64_t byte = frame * kChannels * 2;
                auto w = std::upper_bound(writes.begin(), writes.end(), byte,
                                          [](int64_t b, const Write& x) { return b < x.size; });
                if (w != writes.end() && w != writes.begin()) {
                    const int64_t bufferStart = std::max<int64_t>(w->size - kBufferSamples * kChannels * 2, 0);
                    clicks.push_back(w->atUs + kDeviceBufferUs + (byte - bufferStart) / (kChannels * 2) * 1000000 / kRate);
                }
            }
            quietSince = frame;
        }
    }

    std::vector<double> offsets;
    for (int64_t fl : flashes) {
        auto best = std::min_element(clicks.begin(), clicks.end(),
                                     [&](int64_t a, int64_t b) { return std::llabs(a - fl) < std::llabs(b - fl); });
        if (best != clicks.end() && std::llabs(*best - fl) < 500000)
            offsets.push_back(double(fl - *best) / 1000.0);
    }
    if (offsets.empty()) {
        std::fprintf(stderr, "no flash met its click (%zu flashes, %zu clicks)\n", flashes.size(), clicks.size());
        return 1;
    }
    double sum = 0, lo = offsets[0], hi = offsets[0];
    for (double o : offsets) {
        sum += o;
        lo = std::min(lo, o);
        hi = std::max(hi, o);
    }
    const double mean = sum / double(offsets.size());
    // the clock at the last sample handed runs ahead by the buffer handed and the device's own
    const double handedAheadMs = 2.0 * kBufferSamples * 1000.0 / kRate;
    const double deviceMs = double(kDeviceBufferUs) / 1000.0;

    std::printf("\nPicture minus sound on a file with flashes and clicks, %zu pairs, output buffer %d samples "
                "at %d Hz; a real device is taken to play one more buffer (%.1f ms) before the one written "
                "(ms; goal within +-40)\n", offsets.size(), kBufferSamples, kRate, deviceMs);
    std::printf("%-44s %9s %9s %9s\n", "clock", "mean", "min", "max");
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "ours: sound heard on a real device", mean, lo, hi);
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "ours: sound taken by the disk output", mean + deviceMs,
                lo + deviceMs, hi + deviceMs);
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "peer: last sample handed (derived)", mean - handedAheadMs,
                lo - handedAheadMs, hi - handedAheadMs);
    // The goal is two-sided: the picture within 40 ms of its sound, early or late; the figure is the
    // farthest pair of the run.
    bench::figure("player: picture minus sound, farthest pair of a run (either way)", std::max(std::fabs(lo), std::fabs(hi)),
                  "ms", bench::atMost(40));
    bench::figure("player: picture minus sound, mean of a run", mean, "ms", bench::noGoal());
    return 0;
}
