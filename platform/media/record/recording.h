#pragma once
// Inside the encoder: one recording (a task once started), its output file and its threads, and
// what its worker shares with the frame requests it sends to the main thread.
extern "C" {
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/file_write.h"
#include "platform/media/record/audio_input.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/encoder_options.h"
#include "platform/media/record/frame_source.h"

namespace plat::record {

// FFmpeg's text for an error code.
std::string avError(int e);
// A failure of the output file, for the user: the file's name and why (in Korean where the
// system said why).
std::string fileError(const std::string& file, int avErrorValue);
// Tells the test observer that a frame was asked of the main thread.
void observeRequest();

// What the worker and its main-thread frame requests share; it outlives the recording while a
// request is still queued or running.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    // the frame request in flight
    uint64_t serial = 0;
    bool done = false;
    int result = -1;
    bool sourceGone = false;
    std::vector<uint8_t> buffer;
    FrameInfo info;
    // sound read by the reader thread, not yet encoded
    std::deque<std::vector<uint8_t>> audio;
    bool audioEnded = false;
};

// One started (or ready to start) task: the output file and its threads.
struct Recording {
    // what the task asked for
    int64_t sourceId = 0;
    bool bottomUp = true;
    int inW = 0, inH = 0;
    Rate inRate;
    OutputOptions out;
    std::string fileName;
    bool withVideo = true;
    std::unique_ptr<AudioInput> audio;     // opened; null without sound
    AudioStreamInfo audioInfo;

    // FFmpeg state
    AVFormatContext* oc = nullptr;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    int outW = 0, outH = 0;
    // The output file, written through our own I/O context under a temporary name beside its
    // target; it takes the target's place with its first fragment, so that a recording that fails
    // before (a disk full at once, a source that goes before its first frame) leaves a file of that
    // name as it was. From then on a crash leaves the recording under its own name, playable up to
    // its last fragment.
    core::PendingFile file;
    int64_t headerBytes = 0;   // the file's size after its header
    bool packetsMuxed = false;   // a packet went to the muxer: what the file holds past its header is pictures or sound
    bool headerWritten = false;
    std::atomic<bool> finished{false};

    std::shared_ptr<Shared> sh = std::make_shared<Shared>();
    std::thread worker;
    std::thread reader;
    std::atomic<bool> runningFlag{false};
    std::atomic<bool> stopAsked{false};
    // Called on the worker when the recording ended by itself with an error.
    std::function<void(const std::string&)> endedWithError;

    mutable std::mutex statsMutex;
    Encoder::Stats st;
    std::string error;

    // frame timing
    int64_t firstTs = -1;
    int64_t prevTs = 0;
    bool requested = false;
    std::chrono::steady_clock::time_point firstRequest;
    bool havePicture = false;
    int64_t audioPts = 0;
    std::vector<float> silence;

    ~Recording() { release(); }

    bool open(int threads, std::string& err);
    bool start(std::string& err);
    void requestStop();
    void join();
    void release();

private:
    void run();
    void readSound();
    bool requestFrame();
    void encodePicture();
    void sendVideo(AVFrame* f);
    void sendAudio(AVFrame* f);
    void writePackets(AVCodecContext* enc, AVStream* st);
    void drainAudio(bool final);
    void encodeFifo(bool final);
    void finish();
    int openOutput();
    int closeOutput();
    void placeOnceItHoldsAFragment();
    static int writeAll(void* opaque, uint8_t* data, int size);
    static int64_t seekFile(void* opaque, int64_t offset, int whence);
    void fail(const std::string& text)
    {
        std::lock_guard lk(statsMutex);
        if (error.empty())
            error = text;
    }
    // A failure of the output file: told with the file's name and the reason.
    void failFile(int errnoValue) { fail(fileError(fileName, AVERROR(errnoValue))); }
};

} // namespace plat::record
