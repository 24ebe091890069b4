// Time of a seek that waits for its picture (what the position track costs while it is dragged):
// the player's engine on a 10 s 1920x1080 MPEG-4 file at 25 frames/s, against plain FFmpeg seeking
// the same file to the same times, decoding to the target and converting the picture to BGRA, with
// the decoder set up as the engine sets up its own (the fast flag, the same number of threads).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench/recognition/timing.h"
#include "bench/support/figure.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "support/media/sample_clip.h"
#include "player/media_engine.h"
#include "platform/media/decode/media_reader.h"

namespace {

constexpr int W = 1920, H = 1080, Fps = 25, Frames = 250;
const std::vector<int64_t> kTargetsUs = {7300000, 1200000, 5480000, 9040000, 3000000, 640000, 8200000, 4400000};

// A page with stripes and a block that travels across, so that the frames cost real decoding.
void paintPage(int k, uint8_t* bgra, int stride)
{
    for (int y = 0; y < H; ++y) {
        uint8_t* p = bgra + size_t(y) * size_t(stride);
        for (int x = 0; x < W; ++x, p += 4) {
            bool stripe = (y / 12) % 4 == 0 && ((x + k * 7) / 9) % 3 != 0;
            bool block = x > k * 7 && x < k * 7 + 300 && y > 300 && y < 600;
            p[0] = uint8_t(block ? 40 : stripe ? 30 : 200 + (x >> 6) % 40);
            p[1] = uint8_t(block ? 160 : stripe ? 30 : 210 + (y >> 6) % 30);
            p[2] = uint8_t(block ? 220 : stripe ? 30 : 220);
            p[3] = 255;
        }
    }
}

// The peer: one open file, each seek decoded to its target and converted.
struct PlainSeeker {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    std::vector<uint8_t> bgra;

    explicit PlainSeeker(const std::string& path)
    {
        avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
        avformat_find_stream_info(fmt, nullptr);
        const AVCodec* c = nullptr;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &c, 0);
        dec = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
        // as the engine's reader opens its decoder when the player asks for speed (setFast)
        dec->flags2 |= AV_CODEC_FLAG2_FAST;
        dec->thread_count = plat::media::ReadOptions{}.threads;
        avcodec_open2(dec, c, nullptr);
        bgra.resize(size_t(W) * H * 4);
    }
    ~PlainSeeker()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
    void seek(int64_t us)
    {
        AVRational tb = fmt->streams[stream]->time_base;
        avformat_seek_file(fmt, -1, INT64_MIN, us, us, 0);
        avcodec_flush_buffers(dec);
        for (;;) {
            if (avcodec_receive_frame(dec, frame) == 0) {
                int64_t t = av_rescale_q(frame->best_effort_timestamp, tb, AVRational{1, 1000000});
                if (t + 20000 > us)
                    break;
                continue;
            }
            if (av_read_frame(fmt, pkt) < 0)
                return;
            if (pkt->stream_index == stream)
                avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
        }
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), W, H,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
        int ds[4] = {W * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, ds);
        av_frame_unref(frame);
    }
};

} // namespace

int main()
{
    plat::core::TempDir dir("player-bench");
    std::string clip = dir.file("page.mp4");
    if (!test_media::writeSampleClip(clip, W, H, Frames, Fps, paintPage)) {
        std::fprintf(stderr, "cannot write the clip\n");
        return 1;
    }
    // The machine may be busy with other work: both sides run in turns in the same process, each
    // run over the same eight targets, and the median of many runs is taken.
    const int runs = 15;

    auto engine = player::createMediaEngine();
    engine->loadLibraries("libav");
    engine->setFast(true);
    bool opened = false, failed = false;
    engine->onFileOpen = [&](int64_t, int, int) { opened = true; };
    engine->onOpenFailed = [&](const std::string&) { failed = true; };
    if (engine->open(clip))
        plat::core::Dispatcher::main().pumpWhile([&] { return !opened && !failed; });
    if (!opened) {
        std::fprintf(stderr, "the engine cannot open the clip\n");
        return 1;
    }
    engine->pause();
    PlainSeeker peer(clip);
    std::vector<double> oursMs, plainMs;
    for (int r = 0; r < runs; ++r) {
        oursMs.push_back(MedianMs(1, [&] {
            for (int64_t t : kTargetsUs)
                engine->seek(t, true);
            plat::core::Dispatcher::main().processPending();
        }) / double(kTargetsUs.size()));
        plainMs.push_back(MedianMs(1, [&] {
            for (int64_t t : kTargetsUs)
                peer.seek(t);
        }) / double(kTargetsUs.size()));
        bench::figure("player: waiting seek to a time and its picture (1080p MPEG-4), ours / peer",
                      oursMs.back() / plainMs.back(), "x", bench::atMost(1.2), "plain FFmpeg, same decoder set-up",
                      plainMs.back(), "ms");
    }
    engine.reset();
    plat::core::Dispatcher::main().processPending();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double ours = median(oursMs), plain = median(plainMs);
    const double oursBest = *std::min_element(oursMs.begin(), oursMs.end());
    const double plainBest = *std::min_element(plainMs.begin(), plainMs.end());

    std::printf("\nWaiting seek to a time and its picture, %dx%d MPEG-4 (ms per seek, median of %d runs of 8 seeks)\n", W, H, runs);
    std::printf("%-34s %9s %9s %9s %6s\n", "step", "ours", "peer", "ours/peer", "goal");
    std::printf("%-34s %9.2f %9.2f %9.2f %6s\n", "seek, decode to target, to BGRA", ours, plain, ours / plain, "1.20");
    std::printf("%-34s %9.2f %9.2f %9.2f %6s\n", "  the same, fastest run", oursBest, plainBest, oursBest / plainBest, "");
    std::printf("(both sides in turns in one process; the machine may be busy, so compare within this run)\n");
    return 0;
}
