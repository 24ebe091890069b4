// The "wavecapture" input: header validation and its log texts, buffer sizes, start and pause
// gating, the 1000 ms empty-queue rule, a device lost while recording, and a camera recording
// with sound through the encoder.
#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

#include "camera/WaveCapture.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/media/record/audio_devices.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/frame_source.h"
#include "support/media/media_probe.h"
#include "platform/media/record/pause_flag.h"
#include "platform/media/record/virtual_microphone.h"

using namespace plat::record;
using namespace test_media;

namespace {

VirtualMicSettings counterMic()
{
    VirtualMicSettings s;
    s.paced = false;
    s.signal = MicSignal::Counter;
    return s;
}

bool logged(const AudioInputContext& ctx, int level, const std::string& text)
{
    for (auto& [l, t] : ctx.logLines())
        if (l == level && t == text)
            return true;
    return false;
}

int16_t sampleAt(const std::vector<uint8_t>& p, size_t frame) { return int16_t(p[frame * 4] | (p[frame * 4 + 1] << 8)); }

} // namespace

TEST(WaveCapture, HeaderValidationTable)
{
    struct Row {
        const char* name;
        std::map<std::string, std::string> options;
        VirtualMicSettings mic;
        int result;
        int level;
        std::string line;
    };
    VirtualMicSettings ok = counterMic(), none = counterMic(), badOpen = counterMic(), badPrep = counterMic(),
                       badAdd = counterMic();
    none.count = 0;
    badOpen.failOpen = kWaveAllocated;
    badPrep.failPrepare = kWaveNoMemory;
    badAdd.failAdd = kWaveError;
    std::vector<Row> rows = {
        {"-1", {}, ok, 0, kLogInfo, "ready for recording...\n"},
        {"0", {{"sample_rate", "8000"}, {"channels", "2"}, {"sample_fmt", "s16"}}, ok, 0, kLogInfo, "ready for recording...\n"},
        {"abc", {}, ok, kErrInvalid, kLogError, "Invalid device identifier: \"abc\"\n"},
        {"", {}, ok, kErrInvalid, kLogError, "Invalid device identifier: \"\"\n"},
        {"-1", {{"sample_fmt", "flt"}}, ok, kErrInvalid, kLogError, "Invalid sample format: \"flt\", it should be u8 or s16\n"},
        {"-1", {{"sample_rate", "0"}}, ok, kErrInvalid, kLogError, "Invalid sample rate 0\n"},
        {"-1", {{"channels", "0"}}, ok, kErrInvalid, kLogError, "Invalid channels 0\n"},
        {"-1", {{"sample_rate", "-5"}}, ok, kErrInvalid, kLogError, "Value -5 for parameter 'sample_rate' out of range\n"},
        {"-1", {{"pause_pointer", "123456"}}, ok, kErrInvalid, kLogError, "Invalid pause flag 123456\n"},
        {"-1", {}, none, kErrIo, kLogError, "No wave audio recording devices found.\n"},
        {"7", {}, ok, kErrIo, kLogError, waveErrorText(kWaveBadDevice) + "\n"},
        {"-1", {}, badOpen, kErrIo, kLogError, waveErrorText(kWaveAllocated) + "\n"},
        {"-1", {}, badPrep, kErrIo, kLogError, waveErrorText(kWaveNoMemory) + "\n"},
        {"-1", {}, badAdd, kErrIo, kLogError, waveErrorText(kWaveError) + "\n"},
    };
    for (const Row& r : rows) {
        VirtualMicrophones mics(r.mic);
        ScopedAudioBackends scope({&mics});
        AudioInputContext ctx(WaveCaptureClassName);
        ctx.inputName = r.name;
        ctx.options = r.options;
        TWaveCapture in;
        EXPECT_EQ(in.readHeader(ctx), r.result) << r.line;
        EXPECT_TRUE(logged(ctx, r.level, r.line)) << r.line << " / " << ctx.lastErrorLine();
        in.readClose();
        EXPECT_EQ(mics.openCount(), 0) << "a failed open leaves nothing open: " << r.line;
    }
}

TEST(WaveCapture, SampleFormatsAndBufferSizes)
{
    VirtualMicrophones mics(counterMic());
    ScopedAudioBackends scope({&mics});
    struct Row {
        std::map<std::string, std::string> options;
        int bits;
        uint32_t bufferLength;
        int blockAlign;
    } rows[] = {
        {{{"sample_fmt", "u8"}, {"channels", "2"}}, 8, 4096, 2},
        {{{"bufsize", "0"}}, 16, 4096, 4},
        {{{"bufsize", "1001"}, {"channels", "2"}}, 16, 1000, 4},
        {{{"sample_fmt", ""}, {"channels", "1"}, {"bufsize", "1001"}}, 16, 1000, 2},
    };
    for (const Row& r : rows) {
        AudioInputContext ctx(WaveCaptureClassName);
        ctx.inputName = "-1";
        ctx.options = r.options;
        TWaveCapture in;
        ASSERT_EQ(in.readHeader(ctx), 0) << ctx.lastErrorLine();
        EXPECT_EQ(in.streamInfo().bitsPerSample, r.bits);
        EXPECT_EQ(in.Data.CodecId, r.bits == 8 ? wcPcmU8 : wcPcmS16LE);
        EXPECT_EQ(in.Data.Headers[0].bufferLength, r.bufferLength);
        EXPECT_EQ(in.Data.WaveFormat.blockAlign, r.blockAlign);
    }
}

TEST(WaveCapture, DataBeforeTheFirstReadAndWhilePausedIsDropped)
{
    VirtualMicrophones mics(counterMic());
    ScopedAudioBackends scope({&mics});
    PauseFlag pause(1);
    AudioInputContext ctx(WaveCaptureClassName);
    ctx.inputName = "-1";
    ctx.options = {{"sample_rate", "8000"}, {"bufsize", "400"}, {"pause_pointer", pause.idText()}};
    ctx.nonBlocking = true;
    TWaveCapture in;
    ASSERT_EQ(in.readHeader(ctx), 0);
    EXPECT_EQ(mics.produce(2), 2);
    EXPECT_TRUE(logged(ctx, kLogDebug, "not started, skip wave data 400 bytes\n"));
    std::vector<uint8_t> p;
    EXPECT_EQ(in.readPacket(p), kErrAgain);   // starts; nothing was queued before
    EXPECT_TRUE(logged(ctx, kLogDebug, "non-block, need read again\n"));
    mics.produce(2);                          // paused
    EXPECT_EQ(in.readPacket(p), kErrAgain);
    pause.set(0);
    mics.produce(3);
    ASSERT_EQ(in.readPacket(p), 400);
    int16_t first = sampleAt(p, 0);
    EXPECT_EQ(first, 400);                    // the four buffers before were dropped
    for (int k = 1; k < 3; ++k) {
        ASSERT_EQ(in.readPacket(p), 400);
        EXPECT_EQ(sampleAt(p, 0), int16_t(first + 100 * k)) << "packets in order, none lost";
    }
    EXPECT_EQ(in.readPacket(p), kErrAgain);
}

TEST(WaveCapture, EmptyQueueGivesTryAgainAfter1000msOfTheClock)
{
    VirtualMicrophones mics(counterMic());
    ScopedAudioBackends scope({&mics});
    // Counts the reads of the clock: the reader's wait begins once it has taken its deadline and
    // looked at the clock again, and only then may the test move time on.
    struct CountingClock : plat::core::ManualClock {
        std::atomic<int> reads{0};
        uint64_t tickMs() override
        {
            ++reads;
            return ManualClock::tickMs();
        }
    } clock;
    plat::core::ScopedClock useClock(clock);
    AudioInputContext ctx(WaveCaptureClassName);
    ctx.inputName = "-1";
    TWaveCapture in;
    ASSERT_EQ(in.readHeader(ctx), 0);
    std::vector<uint8_t> p;
    clock.reads = 0;
    auto read = std::async(std::launch::async, [&] { return in.readPacket(p); });
    for (int i = 0; i < 5000 && clock.reads < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(clock.reads, 2) << "the reader never began to wait";
    clock.advance(999);
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(80)), std::future_status::timeout);
    clock.advance(1);
    ASSERT_EQ(read.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(read.get(), kErrAgain);   // not the end of the input
    EXPECT_TRUE(logged(ctx, kLogDebug, "wait timeout, need read again\n"));
    // a packet that arrives while the reader waits wakes it at once
    auto again = std::async(std::launch::async, [&] { return in.readPacket(p); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    mics.produce(1);
    ASSERT_EQ(again.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(again.get(), 4096);
}

TEST(WaveCapture, DeviceLostKeepsTheQueuedSoundThenEnds)
{
    VirtualMicSettings s = counterMic();
    s.loseAfterBuffers = 3;
    VirtualMicrophones mics(s);
    ScopedAudioBackends scope({&mics});
    AudioInputContext ctx(WaveCaptureClassName);
    ctx.inputName = "0";
    ctx.options = {{"bufsize", "400"}};
    ctx.nonBlocking = true;
    TWaveCapture in;
    ASSERT_EQ(in.readHeader(ctx), 0);
    std::vector<uint8_t> p;
    EXPECT_EQ(in.readPacket(p), kErrAgain);
    mics.produce(5);   // three buffers, then the device goes
    EXPECT_TRUE(logged(ctx, kLogInfo, "waveIn device closed.\n"));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(in.readPacket(p), 400) << "queued sound is read before the end";
    EXPECT_EQ(in.readPacket(p), kErrEof);
    EXPECT_EQ(in.readClose(), 0);
}

TEST(WaveCapture, CameraRecordingWithSound)
{
    // the camera's option texts, with the grabber's bottom-up frames and the virtual microphone
    VirtualMicrophones mics;   // paced tone
    ScopedAudioBackends scope({&mics});
    plat::core::Dispatcher::main().bindToCurrentThread();
    plat::record::Encoder enc;
    ASSERT_TRUE(enc.loadLibraries("libav"));
    registerFrameInput();
    RegisterWaveCapture();
    const int W = 160, H = 120;
    FrameSource ffia;
    std::chrono::steady_clock::time_point recStart;
    ffia.onReadFrameBmp = [&](FrameSource&, uint8_t* data, FrameInfo& info) {
        if (info.timeStamp == 0)
            recStart = std::chrono::steady_clock::now();
        std::memset(data, 128, size_t(info.bytesPerFrame));
        for (int y = H - 16; y < H; ++y)   // the top rows are the last rows of a bottom-up frame
            for (int x = 0; x < 16; ++x)
                data[size_t((y * W + x) * 3 + 2)] = 255, data[size_t((y * W + x) * 3)] = 0, data[size_t((y * W + x) * 3 + 1)] = 0;
        info.timeStamp = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - recStart).count() * 1000;
        return 0;
    };
    auto dir = std::filesystem::temp_directory_path() / ("lumi-wc-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "Main_test.mp4").string();
    ASSERT_EQ(enc.addTask(ffia.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 160x120"), 0) << enc.lastError();
    ASSERT_GE(enc.addInput(0, "0", "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16"), 0) << enc.lastError();
    ASSERT_GE(enc.setOutput(0, file, "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 160x120 -vsync -1 -map 0:0 -map 1:0"), 0)
        << enc.lastError();
    enc.setPreview(false);
    ASSERT_TRUE(enc.start(1));
    auto t0 = std::chrono::steady_clock::now();
    auto end = t0 + std::chrono::milliseconds(2000);
    plat::core::Dispatcher::main().pumpWhile([&] { return std::chrono::steady_clock::now() < end; });
    EXPECT_TRUE(enc.stop(true)) << enc.lastError();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    MediaProbe p = probeMediaFile(file, 0);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.width, W);
    EXPECT_EQ(p.height, H);
    EXPECT_NEAR(p.frameRate, 20, 0.01);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    EXPECT_NEAR(p.duration, wall, 0.4);
    EXPECT_NEAR(p.audioDuration, wall, 0.5);
    ASSERT_FALSE(p.picture.empty());
    EXPECT_GT(p.picture[size_t((4 * W + 4) * 3 + 2)], 200) << "upright: the marker is at the top left";
    EXPECT_EQ(mics.openCount(), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(WaveCapture, StopDoesNotWaitForSilentDevice)
{
    // a device that delivers nothing: the reader waits in its 1000 ms wait when the recording stops
    VirtualMicrophones mics(counterMic());
    ScopedAudioBackends scope({&mics});
    plat::core::Dispatcher::main().bindToCurrentThread();
    plat::record::Encoder enc;
    ASSERT_TRUE(enc.loadLibraries("libav"));
    registerFrameInput();
    RegisterWaveCapture();
    FrameSource src;
    src.onReadFrameBmp = [](FrameSource&, uint8_t*, FrameInfo& info) {
        info.timeStamp = info.timeStamp / 1000 * 1000;
        return 0;
    };
    auto dir = std::filesystem::temp_directory_path() / ("lumi-wc2-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.addInput(0, "-1", "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16"), 0);
    ASSERT_GE(enc.setOutput(0, (dir / "silent.mp4").string(), "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 64x48 -vsync -1 -map 0:0 -map 1:0"), 0);
    // The reader's wait follows a clock that does not move: only the stop can end it.
    plat::core::ManualClock clock;
    plat::core::ScopedClock useClock(clock);
    ASSERT_TRUE(enc.start(1));
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    plat::core::Dispatcher::main().pumpWhile([&] { return std::chrono::steady_clock::now() < end; });
    auto stopped = std::async(std::launch::async, [&] { return enc.stop(true); });
    // a guard against hanging, not a measure of speed
    const bool returned = stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the stop waits for the silent device";
    if (!returned)
        clock.advance(1000);   // lets the reader's wait end, so that the test itself ends
    EXPECT_TRUE(stopped.get());
    MediaProbe p = probeMediaFile((dir / "silent.mp4").string());
    EXPECT_TRUE(p.ok);
    EXPECT_GT(p.videoFrames, 2);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(WaveCapture, MicrophoneUnpluggedDuringARecording)
{
    VirtualMicSettings s;   // paced tone, 4096-byte buffers of 23 ms at 44100 Hz stereo
    VirtualMicrophones mics(s);
    ScopedAudioBackends scope({&mics});
    plat::core::Dispatcher::main().bindToCurrentThread();
    plat::record::Encoder enc;
    ASSERT_TRUE(enc.loadLibraries("libav"));
    registerFrameInput();
    RegisterWaveCapture();
    FrameSource src;
    src.onReadFrameCanvas = [](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        std::memset(c.pixels, 90, size_t(c.stride * c.height));
        info.timeStamp = info.timeStamp / 1000 * 1000;
        return 0;
    };
    auto dir = std::filesystem::temp_directory_path() / ("lumi-wc3-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "unplugged.mp4").string();
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.addInput(0, "-1", "-f wavecapture -ar 44100 -ac 2 -sample_fmt s16"), 0);
    ASSERT_GE(enc.setOutput(0, file, "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 64k -r 15/1 -s 64x48 -vsync -1 -map 0:0 -map 1:0"), 0);
    ASSERT_TRUE(enc.start(1));
    // Serves the main thread until done() holds; false when it still does not after a generous
    // while (a guard against hanging, not a measure of speed).
    auto pumpUntil = [](const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        plat::core::Dispatcher::main().pumpWhile([&] { return !done() && std::chrono::steady_clock::now() < guard; });
        return done();
    };
    // The microphone is unplugged once its sound reaches the file: what it records before the
    // first picture is skipped, and on a busy machine the first picture may come late.
    ASSERT_TRUE(pumpUntil([&] { return enc.stats(0).audioSamples > 0; }));
    mics.loseDevice();
    ASSERT_TRUE(pumpUntil([&] { return enc.stats(0).audioEnded; }));
    const long long recorded = mics.samplesProduced();   // all the device recorded, skipped buffers too
    // The picture goes on: past 0.9 s of frames at 15 a second.
    ASSERT_TRUE(pumpUntil([&] { return enc.stats(0).lastPts >= 14; }));
    EXPECT_TRUE(enc.running());
    EXPECT_TRUE(enc.stop(true));
    // The sound up to the unplugging and nothing after it: at most what the device recorded
    // before it went, with the encoder's last frame of padding (those samples that came before the
    // reader started are skipped, and where the file places the rest depends on when they came,
    // so the samples are counted).
    const double soundSeconds = double(enc.stats(0).audioSamples) / 44100;
    EXPECT_GT(soundSeconds, 0);
    EXPECT_LT(soundSeconds, double(recorded) / 44100 + 0.05);
    MediaProbe p = probeMediaFile(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streams, 2);
    EXPECT_GT(p.videoDuration, 0.8);
    EXPECT_GT(p.audioDuration, 0);
    EXPECT_LT(p.audioDuration, double(recorded) / 44100 + 0.05);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
