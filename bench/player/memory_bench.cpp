// The player's peak memory on the largest pictures it plays: an 8192x8192 Motion-JPEG video (the
// largest picture size the program takes), opened and played to its end by the player's engine in
// a process of its own, beside its budget of 1 GB for any input. The peer is the same
// file's pictures decoded by plain FFmpeg one at a time (the least any player holds).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench/support/figure.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "player/media_engine.h"
#include "support/picture_cases.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMiB = 1024.0;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// In the child: the player's engine opens the file and plays it to its end (a minute at most).
int playByEngine(const std::string& file)
{
    auto engine = player::createMediaEngine();
    engine->loadLibraries("");
    bool settled = false, plays = false;
    int pictures = 0;
    engine->onFileOpen = [&](int64_t, int, int) { settled = plays = true; };
    engine->onOpenFailed = [&](const std::string&) { settled = true; };
    engine->onPicture = [&] { ++pictures; };
    const auto t0 = Clock::now();
    if (!engine->open(file))
        return 2;
    while (!settled && msSince(t0) < 60000) {
        plat::core::Dispatcher::main().processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto t1 = Clock::now();
    while (plays && engine->playState() != 5 && msSince(t1) < 60000) {   // 5: the end
        plat::core::Dispatcher::main().processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine.reset();
    std::printf("%s, %d pictures shown\n", plays ? "plays" : "refused", pictures);
    return 0;
}

// In the child: every picture of the file decoded by FFmpeg alone, one at a time.
int decodeByFFmpeg(const std::string& file)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0)
        return 2;
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = v >= 0 ? avcodec_find_decoder(fmt->streams[v]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, fmt->streams[v]->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
        return 2;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == v && avcodec_send_packet(dec, pkt) >= 0)
            while (avcodec_receive_frame(dec, frame) == 0) {
                ++pictures;
                av_frame_unref(frame);
            }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    std::printf("%d pictures decoded\n", pictures);
    return 0;
}

// Runs one measurement in a child process: its answer line and its peak memory.
bool inChild(int (*run)(const std::string&), const std::string& file, std::string& answer, double& peak)
{
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        const int r = run(file);
        std::fflush(stdout);
        _exit(r);
    }
    close(fd[1]);
    char out[64] = {};
    const ssize_t n = read(fd[0], out, sizeof out - 1);
    close(fd[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    answer = n > 0 ? std::string(out, size_t(n) - 1) : "died";
    peak = double(use.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main()
{
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat::core::TempDir dir("player-memory-bench");
    const std::string file = dir.file("large.avi");
    // One 8192x8192 JPEG picture (libjpeg), repeated for two seconds at 10 pictures a second into
    // a Motion-JPEG file by the ffmpeg program (the pictures copied, not coded again).
    const std::string picture = dir.file("large.jpg");
    {
        const std::string bytes = test_support::picture_cases_detail::jpeg(8192, 8192, {3, true, false, 85});
        FILE* f = std::fopen(picture.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            return 1;
        std::fclose(f);
    }
    const std::string make = "ffmpeg -nostdin -loglevel error -loop 1 -framerate 10 -t 2 -i '" + picture +
                             "' -c:v copy -y '" + file + "'";
    if (std::system(make.c_str()) != 0) {
        std::printf("player memory: the 8192x8192 Motion-JPEG file could not be made (the ffmpeg program)\n");
        return 1;
    }
    for (int rep = 0; rep < bench::repetitions(); ++rep) {
        std::string engineAnswer, peerAnswer;
        double enginePeak = 0, peerPeak = 0;
        const bool engineOk = inChild(playByEngine, file, engineAnswer, enginePeak);
        const bool peerOk = inChild(decodeByFFmpeg, file, peerAnswer, peerPeak);
        std::printf("\nPlayer memory, 8192x8192 Motion-JPEG video of 2 s played to its end (process peak, each in a process of its own)\n");
        std::printf("player: 8192x8192 MJPEG peak memory %.0f MiB (%s), goal at most %.0f MiB%s\n", enginePeak,
                    engineOk ? engineAnswer.c_str() : "failed", kBudgetMiB, enginePeak > kBudgetMiB ? "  OVER BUDGET" : "");
        std::printf("peer: FFmpeg decoding the same pictures one at a time, peak %.0f MiB (%s); player / peer %.2f\n",
                    peerPeak, peerOk ? peerAnswer.c_str() : "failed", peerPeak > 0 ? enginePeak / peerPeak : 0.0);
        // A player that failed or showed no picture has no figure to give (nan counts as the worst).
        const bool played = engineOk && engineAnswer.rfind("plays", 0) == 0 && engineAnswer.find(" 0 pictures") == std::string::npos;
        bench::figure("player: 8192x8192 Motion-JPEG video played to its end, peak memory", played ? enginePeak : NAN,
                      "MiB", bench::atMost(kBudgetMiB), "plain FFmpeg decoding one picture at a time",
                      peerOk ? peerPeak : NAN, "MiB");
    }
    return 0;
}
