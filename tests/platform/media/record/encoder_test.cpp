// The recording encoder: option texts, the frame input on the main thread, constant frame rate
// from wall-clock stamps, sound, stopping in every situation, and the file read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/core/dispatcher.h"
#include "platform/core/file_write.h"
#include "platform/media/record/audio_input.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/encoder_options.h"
#include "platform/media/record/frame_source.h"
#include "support/media/media_probe.h"
#include "support/small_disk.h"

using namespace plat::record;
using namespace test_media;
using plat::core::Dispatcher;
namespace fs = std::filesystem;

namespace {

// A sound input for these tests: a 440 Hz tone, 20 ms per packet, paced in real time; it can
// end after some packets (a device that goes away).
struct ToneInput : AudioInput {
    // Length of the sound in packets of 20 ms; a negative value means it does not end. Static,
    // because the encoder gets its inputs from a registered factory and the tests hold no pointer
    // to them.
    static inline int endAfter = -1;
    static inline int openInputs = 0;   // header read, not yet closed
    AudioStreamInfo info;
    int packets = 0;
    int64_t produced = 0;   // sample frames handed out
    std::chrono::steady_clock::time_point begun;
    // The missing device fails before the count goes up and while closed is still true, so the
    // later destructor does not take away an opening that was never counted.
    int readHeader(AudioInputContext& ctx) override
    {
        info.sampleRate = ctx.options.count("sample_rate") ? std::stoi(ctx.options["sample_rate"]) : 44100;
        info.channels = ctx.options.count("channels") ? std::stoi(ctx.options["channels"]) : 2;
        if (ctx.inputName == "missing") {
            ctx.log(kLogError, "No such device.\n");
            return kErrIo;
        }
        ++openInputs;
        closed = false;
        return 0;
    }
    // Hands out interleaved 16-bit samples as real time makes them due. At 44100 Hz the first read
    // gives 20 ms, 882 sample frames or 3528 bytes in stereo. If the next read ends 30 ms later,
    // 2205 are due in all and it gives the missing 1323, so a slow reader loses no sound.
    int readPacket(std::vector<uint8_t>& p) override
    {
        // Five packets at 44100 Hz make 5 * 44100 / 50 = 4410 sample frames. The limit counts
        // samples and not calls, because a late read returns more than 20 ms at once.
        const int64_t limit = endAfter >= 0 ? int64_t(endAfter) * info.sampleRate / 50 : std::numeric_limits<int64_t>::max();   // 20 ms a packet
        if (produced >= limit)
            return kErrEof;
        // Like a sound card: every sample due since the first read, however late this read is.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = std::chrono::steady_clock::now();
        // The start is set back by the sleep just done, so that the first packet already has 20 ms
        // due.
        if (packets == 0)
            begun = now - std::chrono::milliseconds(20);
        const int64_t due = std::chrono::duration_cast<std::chrono::microseconds>(now - begun).count() * info.sampleRate / 1000000;
        // At least one sample frame, so no packet is empty, and no more than is left before the
        // limit. The limit wins without giving zero, as produced is below it here.
        const int frames = int(std::min(std::max<int64_t>(due - produced, 1), limit - produced));
        produced += frames;
        p.assign(size_t(frames * info.channels * 2), 0);
        for (int i = 0; i < frames * info.channels; ++i) {
            // produced has already moved on, so produced - frames is the first sample of this
            // packet and the tone runs on without a jump between packets. The integer division i /
            // channels gives all channels of a sample frame the same value.
            int16_t v = int16_t(8000 * std::sin(2 * M_PI * 440 * double(produced - frames + i / info.channels) / info.sampleRate));
            // Low byte first, as little-endian 16-bit samples are laid out.
            p[size_t(2 * i)] = uint8_t(v & 0xFF);
            p[size_t(2 * i + 1)] = uint8_t(uint16_t(v) >> 8);
        }
        ++packets;
        return int(p.size());
    }
    // May be called more than once: closed lets the count drop one time per opening, whether the
    // encoder closes the input, the destructor does, or both.
    int readClose() override
    {
        if (!closed)
            --openInputs;
        closed = true;
        return 0;
    }
    ~ToneInput() override { readClose(); }
    // Starts true, so an input whose header was never read leaves openInputs alone when it is
    // destroyed.
    bool closed = true;
    AudioStreamInfo streamInfo() const override { return info; }
    std::string className() const override { return "ToneInput"; }
};

// A picture whose top-left 16 x 16 block is red and the rest grey, top row first.
std::vector<uint8_t> testPicture(int w, int h)
{
    // Three bytes a pixel in the order blue, green, red, with no padding between rows; 64 x 48
    // takes 9216 bytes. Both sides must be at least 16, or the red block would run outside the
    // picture.
    std::vector<uint8_t> p(size_t(w * h * 3), 128);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* px = &p[size_t((y * w + x) * 3)];
            px[0] = 0, px[1] = 0, px[2] = 255;
        }
    return p;
}

// Tells an upright picture from one that is upside down. In a picture 240 rows high it looks at
// rows 4 and 235, both within 16 rows of an edge, so a flipped picture has grey where red is
// wanted and fails. The wide ranges around 255 and 128 allow for what lossy compression does to
// the colours. A probe without a picture counts as a failure.
bool redTopLeft(const MediaProbe& p)
{
    if (p.picture.empty())
        return false;
    auto at = [&](int x, int y) { return &p.picture[size_t((y * p.width + x) * 3)]; };
    const uint8_t* tl = at(4, 4);
    const uint8_t* bl = at(4, p.height - 5);
    return tl[2] > 200 && tl[0] < 60 && bl[2] < 160 && bl[2] > 90;
}

// Gives each test an encoder, a frame source and an empty list of failures. Frame requests come
// from the encoder's worker and are answered on the main thread, so a recording gets pictures
// while the test serves the dispatcher, by pump() or pumpWhile(), and stands still while the test
// does something else.
class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatcher::main().bindToCurrentThread();
        registerFrameInput();
        registerAudioInputKind("testtone", [] { return std::make_unique<ToneInput>(); });
        // These two are shared by all inputs of the program, so what an earlier test left in them
        // must be cleared.
        ToneInput::endAfter = -1;
        ToneInput::openInputs = 0;
        enc.onTerminate = [this](int task, const std::string& error) { terminations.push_back({task, error}); };
        dir = fs::temp_directory_path() / ("lumi-enc-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // libraries being loaded.
        ASSERT_TRUE(enc.loadLibraries("libav"));
    }
    void TearDown() override
    {
        // Calls that are still queued run while the members they may write to, such as
        // terminations, exist.
        Dispatcher::main().processPending();
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // fail the test.
        fs::remove_all(dir, ec);
    }
    // Serves the main thread for ms milliseconds.
    static void pump(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        Dispatcher::main().pumpWhile([&] { return std::chrono::steady_clock::now() < end; });
    }
    // The camera's way: bottom-up rows, stamps from the wall clock in whole milliseconds.
    void cameraSource(int w, int h)
    {
        picture = testPicture(w, h);
        // The handler outlives this function, so the picture it copies is kept in a member. It
        // returns 0 for a frame delivered; other tests return 1 or -1 when they have none.
        src.onReadFrameBmp = [this, w, h](FrameSource&, uint8_t* data, FrameInfo& info) {
            // A zero stamp on entry marks the beginning and sets the origin of the recording's
            // time.
            if (info.timeStamp == 0)
                start = std::chrono::steady_clock::now();
            for (int y = 0; y < h; ++y)   // bottom row first
                std::memcpy(data + size_t(y * w * 3), &picture[size_t((h - 1 - y) * w * 3)], size_t(w * 3));
            // Stamps are in microseconds but cut to whole milliseconds: 33.4 ms becomes 33000.
            info.timeStamp = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() * 1000;
            ++events;
            return 0;
        };
    }
    std::string file(const std::string& name) { return (dir / name).string(); }

    Encoder enc;
    FrameSource src;
    fs::path dir;
    std::vector<uint8_t> picture;
    std::chrono::steady_clock::time_point start;
    // Calls of the cameraSource handler; it is raised before the handler returns, so a wrapper can
    // act on a given call.
    int events = 0;
    std::vector<std::pair<int, std::string>> terminations;   // onTerminate calls
};

} // namespace

TEST(EncoderOptions, TheRecordersTextsAreAccepted)
{
    InputOptions in;
    std::string err;
    ASSERT_TRUE(parseInputOptions("-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 1920x1080", "frameinput", in, err)) << err;
    EXPECT_EQ(in.inputType, "bmp");
    EXPECT_EQ(in.rate.num, 30);
    EXPECT_EQ(in.width, 1920);
    EXPECT_EQ(in.height, 1080);
    // The same object is parsed into again, so the format of the first text must be replaced.
    // Options of a source other than the frame input are kept under their long names, -ar as
    // sample_rate and -ac as channels, the keys ToneInput looks up.
    ASSERT_TRUE(parseInputOptions("-f wavecapture -pause_pointer 7 -ar 44100 -ac 2 -sample_fmt s16", "frameinput", in, err)) << err;
    EXPECT_EQ(in.format, "wavecapture");
    EXPECT_EQ(in.sourceOptions.at("pause_pointer"), "7");
    EXPECT_EQ(in.sourceOptions.at("sample_rate"), "44100");
    EXPECT_EQ(in.sourceOptions.at("channels"), "2");
    EXPECT_EQ(in.sourceOptions.at("sample_fmt"), "s16");
    OutputOptions out;
    ASSERT_TRUE(parseOutputOptions("-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 1920x1080 -vsync -1 -map 0:0 -map 1:0", out, err)) << err;
    // The suffix k counts as 1000, not 1024.
    EXPECT_EQ(out.videoBitRate, 3000000);
    EXPECT_EQ(out.audioBitRate, 128000);
    EXPECT_EQ(out.sampleRate, 44100);
    EXPECT_EQ(out.rate.num, 20);
    EXPECT_TRUE(out.vsyncAuto);
    ASSERT_EQ(out.maps.size(), 2u);
    EXPECT_EQ(out.maps[1], std::make_pair(1, 0));
    // Parsed into the object that still holds the text before: its audio codec and its two maps
    // must be gone, or a recording without sound would inherit them.
    ASSERT_TRUE(parseOutputOptions("-c:v mpeg4 -b:v 3000k -r 15/1 -s 1280x720", out, err)) << err;
    EXPECT_EQ(out.audioCodec, "");
    EXPECT_TRUE(out.maps.empty());
}

TEST(EncoderOptions, OtherOptionsAreRefused)
{
    // Among these are a value the frame input does not take, a sound option on a picture source
    // and the reverse, a rate of zero, an option whose value is absent and a text that names no
    // format.
    const char* inputs[] = {
        "-f frameinput -input_type png -s 10x10", "-f frameinput -pix_fmt rgb24 -s 10x10",
        "-f frameinput -s 10x10 -ar 8000", "-f frameinput -r 0/1 -s 10x10", "-f frameinput -s 10",
        "-f frameinput -s 10x10 -r", "-f wavecapture -s 10x10", "-f wavecapture -threads 2", "-input_type bmp",
    };
    for (const char* t : inputs) {
        // A fresh error string for each text, so that a message left by the one before cannot
        // satisfy the check.
        InputOptions in;
        std::string err;
        EXPECT_FALSE(parseInputOptions(t, "frameinput", in, err)) << t;
        EXPECT_FALSE(err.empty()) << t;
    }
    // The map needs both an input and a stream number, so 0 alone is refused where 0:0 is
    // accepted.
    const char* outputs[] = {
        "-c:v libx264", "-c:a mp3", "-b:v fast", "-preset fast", "-vsync 2", "-map 0", "-ar 1", "-s 0x0", "-r 20/1 -s",
    };
    for (const char* t : outputs) {
        OutputOptions out;
        std::string err;
        EXPECT_FALSE(parseOutputOptions(t, out, err)) << t;
        EXPECT_FALSE(err.empty()) << t;
    }
}

TEST_F(EncoderTest, LibrariesMissingSwitch)
{
    // The switch is static and acts on every encoder. It must be set back below, or loadLibraries
    // would fail in the SetUp of later tests; the checks in between are therefore EXPECTs, which
    // do not leave the test early.
    Encoder::setLibrariesMissing(true);
    Encoder e;
    EXPECT_FALSE(e.loadLibraries("/opt/x/libav"));
    EXPECT_NE(e.lastError().find("libav"), std::string::npos);
    EXPECT_LT(e.addTask(src.idText(), "-f frameinput -s 64x48"), 0);
    Encoder::setLibrariesMissing(false);
    // The encoder that was refused before must succeed now, so a failed load is not remembered.
    EXPECT_TRUE(e.loadLibraries("libav"));
}

TEST_F(EncoderTest, InputsAreNamedOnlyByLiveIdentities)
{
    const std::string opts = "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 64x48";
    // The decimal address of a source that does exist has to be refused like any other unknown
    // text: a name is looked up and must not be turned into a pointer. The name with a space added
    // shows that the match is exact.
    auto address = std::to_string(reinterpret_cast<uintptr_t>(&src));
    for (const std::string& name : {std::string("abc"), std::string(""), std::string("0"), address, src.idText() + " "}) {
        EXPECT_LT(enc.addTask(name, opts), 0) << name;
        EXPECT_FALSE(enc.lastError().empty());
    }
    EXPECT_LT(enc.addTask(src.idText(), "-f rawvideo -s 64x48"), 0);
    // The refused attempts used up no number, so the first task that succeeds is 0.
    EXPECT_EQ(enc.addTask(src.idText(), opts), 0);
    EXPECT_LT(enc.addInput(0, "-1", "-f nosuchkind"), 0);
    EXPECT_LT(enc.addInput(0, "missing", "-f testtone"), 0);
    EXPECT_NE(enc.lastError().find("No such device."), std::string::npos) << enc.lastError();
    EXPECT_LT(enc.addInput(5, "-1", "-f testtone"), 0);
    // a map to an input the task does not have
    EXPECT_LT(enc.setOutput(0, file("x.mp4"), "-c:v mpeg4 -map 0:0 -map 1:0"), 0);
    EXPECT_LT(enc.setOutput(0, file("nofolder/x.mp4"), "-c:v mpeg4 -b:v 3000k -r 20/1 -s 64x48"), 0);
    EXPECT_FALSE(fs::exists(file("x.mp4")));
    enc.removeTask(0);
    EXPECT_EQ(enc.taskCount(), 0);
    EXPECT_FALSE(enc.start(1));
}

TEST_F(EncoderTest, CameraRecordingWithSoundReadsBack)
{
    cameraSource(320, 240);
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 320x240"), 0) << enc.lastError();
    // The tone is made at 8000 Hz while the output asks for 44100, so the sound has to be
    // resampled on its way to the file.
    ASSERT_GE(enc.addInput(0, "-1", "-f testtone -ar 8000 -ac 2 -sample_fmt s16"), 0) << enc.lastError();
    ASSERT_GE(enc.setOutput(0, file("cam.mp4"),
                            "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 320x240 -vsync -1 -map 0:0 -map 1:0"), 0)
        << enc.lastError();
    enc.setPreview(false);
    ASSERT_TRUE(enc.start(1)) << enc.lastError();
    auto t0 = std::chrono::steady_clock::now();
    pump(2000);
    EXPECT_TRUE(enc.stop(true)) << enc.lastError();
    // Measured after the stop, since frames may still be requested until it returns; the limit
    // below would be 65 requests for exactly 2 s.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(enc.running());
    auto st = enc.stats(0);
    EXPECT_GT(st.framesRequested, 0);
    EXPECT_LE(st.framesRequested, 30 * wall + 5);   // asked about 30 times a second, not as fast as possible

    MediaProbe p = probeMediaFile(file("cam.mp4"), 0);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_NEAR(p.frameRate, 20.0, 0.01);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    // The file holds what was delivered, and sound and picture end together.
    EXPECT_EQ(p.videoFrames, st.framesEncoded);
    // 0.06 s is a little more than one output frame of 0.05 s, so being one frame out is tolerated
    // and two are not.
    EXPECT_NEAR(p.videoDuration, st.framesEncoded / 20.0, 0.06);
    EXPECT_NEAR(p.audioDuration, st.audioSamples / 44100.0, 0.06);
    EXPECT_GT(p.videoDuration, 0.5);
    EXPECT_NEAR(p.audioDuration, p.videoDuration, 0.3);
    EXPECT_TRUE(p.videoStampsIncrease);
    EXPECT_TRUE(redTopLeft(p)) << "the picture is upside down";
    // Serves the queue first, so that a termination posted by mistake would be in the list when it
    // is checked.
    Dispatcher::main().processPending();
    EXPECT_TRUE(terminations.empty()) << "a stop asked for is no failure";
    EXPECT_EQ(ToneInput::openInputs, 0);
}

TEST_F(EncoderTest, ScreenStyleCanvasWithoutSound)
{
    auto pic = testPicture(96, 64);
    int64_t t = 0;
    // The handler refers to locals of this test although src lives longer, so the recording must
    // have ended before they go; stop(true) sees to that. The stamps are counted up instead of
    // read from a clock, which makes the repeat and drop counts independent of the machine's
    // speed.
    src.onReadFrameCanvas = [&](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        EXPECT_EQ(c.width, 96);
        for (int y = 0; y < c.height; ++y)   // top row first
            std::memcpy(c.pixels + size_t(y * c.stride), &pic[size_t(y * 96 * 3)], 96 * 3);
        info.timeStamp = t;
        t += 50000;   // a picture every 50 ms of "wall time": one output frame each at 20/s
        return 0;
    };
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 96x64"), 0);
    ASSERT_GE(enc.setOutput(0, file("scr.mp4"), "-c:v mpeg4 -b:v 3000k -r 20/1 -s 96x64"), 0) << enc.lastError();
    ASSERT_TRUE(enc.start(1));
    pump(400);
    EXPECT_TRUE(enc.stop(true));
    auto st = enc.stats(0);
    EXPECT_EQ(st.framesRepeated, 0);
    EXPECT_EQ(st.framesDropped, 0);
    MediaProbe p = probeMediaFile(file("scr.mp4"), 0);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streams, 1);
    EXPECT_EQ(p.audioCodec, "");
    EXPECT_EQ(p.videoFrames, st.framesEncoded);
    EXPECT_TRUE(redTopLeft(p));
}

TEST_F(EncoderTest, WallClockStampsGiveAConstantRate)
{
    // stamps in ms: a gap (repeats), two on one output frame (drop), one going back (drop)
    std::vector<int64_t> stamps = {0, 50, 100, 260, 270, 240, 300, 350};
    size_t i = 0;
    auto pic = testPicture(64, 48);
    src.onReadFrameCanvas = [&](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        // Once the list is used up the source stays alive but delivers nothing, so the later
        // requests must not add frames.
        if (i >= stamps.size())
            return 1;   // no frame
        // A single copy of the whole picture requires rows without padding, a stride of 64 * 3 =
        // 192 bytes.
        std::memcpy(c.pixels, pic.data(), pic.size());
        info.timeStamp = stamps[i++] * 1000;
        return 0;
    };
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.setOutput(0, file("cfr.mp4"), "-c:v mpeg4 -b:v 3000k -r 20/1 -s 64x48"), 0);
    ASSERT_TRUE(enc.start(1));
    Dispatcher::main().pumpWhile([&] { return i < stamps.size(); });
    pump(100);
    enc.stop(true);
    auto st = enc.stats(0);
    // output frames 0,1,2, then 3 and 4 repeated before 5 (260 ms), 270 and 240 dropped, 6, 7
    EXPECT_EQ(st.framesRepeated, 2);
    EXPECT_EQ(st.framesDropped, 2);
    EXPECT_EQ(st.lastPts, 7);
    // Eight stamps, less two dropped, plus two repeated. At 20 frames a second that is the 0.4 s
    // checked below.
    EXPECT_EQ(st.framesEncoded, 8);
    MediaProbe p = probeMediaFile(file("cfr.mp4"));
    EXPECT_EQ(p.videoFrames, 8);
    EXPECT_TRUE(p.videoStampsIncrease);
    EXPECT_NEAR(p.duration, 0.4, 0.01);
}

TEST_F(EncoderTest, StopFromInsideTheFrameEvent)
{
    cameraSource(64, 48);
    // A copy taken before the handler is replaced; calling src.onReadFrameBmp from the new handler
    // would call itself.
    auto inner = src.onReadFrameBmp;
    bool stopped = false;
    src.onReadFrameBmp = [&](FrameSource& s, uint8_t* d, FrameInfo& info) {
        int r = inner(s, d, info);
        if (events == 5) {
            // The encoder is still waiting for the answer of this very event. A stop that waited
            // for that answer would not return, as it can come only after the handler is left.
            EXPECT_TRUE(enc.stop(true));   // the window that stops from its frame handler
            stopped = true;
        }
        return r;
    };
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.setOutput(0, file("inner.mp4"), "-c:v mpeg4 -b:v 3000k -r 20/1 -s 64x48"), 0);
    ASSERT_TRUE(enc.start(1));
    Dispatcher::main().pumpWhile([&] { return !stopped; });
    EXPECT_FALSE(enc.running());
    MediaProbe p = probeMediaFile(file("inner.mp4"), 0);
    ASSERT_TRUE(p.ok);
    // Five pictures asked for at 30 a second span about 133 ms, which covers output frames 0 to 2
    // at 20 a second; the others share a frame with a neighbour and are dropped.
    EXPECT_GE(p.videoFrames, 3);
    EXPECT_TRUE(redTopLeft(p));
}

TEST_F(EncoderTest, StopWhileTheMainThreadIsBusy)
{
    cameraSource(64, 48);
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.addInput(0, "-1", "-f testtone -ar 44100 -ac 2 -sample_fmt s16"), 0);
    ASSERT_GE(enc.setOutput(0, file("busy.mp4"), "-c:v mpeg4 -b:v 3000k -c:a aac -b:a 64k -r 20/1 -s 64x48 -vsync -1 -map 0:0 -map 1:0"), 0);
    ASSERT_TRUE(enc.start(1));
    pump(300);
    // the main thread does other work; a frame request waits for it
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(Dispatcher::main().pendingCount(), 0u);
    auto t0 = std::chrono::steady_clock::now();
    // The main thread is inside stop() and cannot answer the request meanwhile. The stop has to
    // take the request back instead of waiting for it, which the limit of 2 s proves.
    EXPECT_TRUE(enc.stop(true));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(Dispatcher::main().pendingCount(), 0u);   // the request was withdrawn
    MediaProbe p = probeMediaFile(file("busy.mp4"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streams, 2);
    EXPECT_GT(p.videoFrames, 2);
}

TEST_F(EncoderTest, AFrameAnsweredBeforeAStopIsInTheFile)
{
    // A busy machine: the main thread answers a frame request and then stops the recording before
    // the worker has woken for the answer. The frame was handed over (its event was raised), so
    // the file has it.
    auto pic = testPicture(64, 48);
    int answered = 0;
    src.onReadFrameCanvas = [&](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        std::memcpy(c.pixels, pic.data(), pic.size());
        // The six pictures are stamped 0 to 250000 us, which are output frames 0 to 5.
        info.timeStamp = int64_t(answered++) * 50000;   // one output frame each at 20/s
        return 0;
    };
    // The worker is held after posting its sixth request, until the stop has been asked.
    std::mutex m;
    std::condition_variable cv;
    int requests = 0;
    bool held = true;
    // Called on the worker once a request is posted. The wait holds the worker there, so the main
    // thread can answer the sixth request while the worker has not yet looked for the answer.
    Encoder::setFrameRequestObserver([&] {
        std::unique_lock lk(m);
        if (++requests == 6)
            cv.wait(lk, [&] { return !held; });
    });
    // Frees the worker even when a failed ASSERT leaves the test early; otherwise it would wait
    // for ever on locals that are going away. It is declared after the mutex, the condition and
    // the flags, so it is destroyed before them. Running it a second time, after the explicit call
    // below, changes nothing.
    struct Release {
        std::function<void()> f;
        ~Release() { f(); }
    } release{[&] {
        {
            // held changes under the mutex, so the worker cannot check it, miss the notification
            // and then go to sleep.
            std::lock_guard lk(m);
            held = false;
        }
        cv.notify_all();
        Encoder::setFrameRequestObserver(nullptr);
    }};
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.setOutput(0, file("answered.mp4"), "-c:v mpeg4 -b:v 3000k -r 20/1 -s 64x48"), 0) << enc.lastError();
    ASSERT_TRUE(enc.start(1));
    Dispatcher::main().pumpWhile([&] { return answered < 6; });
    // Asks for the stop without waiting. With true here the test would block, since the worker is
    // let go in the next line.
    EXPECT_TRUE(enc.stop(false));
    release.f();
    // Now waits for the worker to finish, so the figures and the file below are final.
    EXPECT_TRUE(enc.stop(true)) << enc.lastError();
    EXPECT_EQ(answered, 6);
    auto st = enc.stats(0);
    EXPECT_EQ(st.framesRequested, 6);
    EXPECT_EQ(st.lastPts, 5) << "the last answered frame is written";
    EXPECT_EQ(st.framesEncoded, 6);
    MediaProbe p = probeMediaFile(file("answered.mp4"));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoFrames, 6);
    EXPECT_NEAR(p.videoDuration, 0.3, 0.01);
}

TEST_F(EncoderTest, EndsCleanlyWhenSoundOrSourceGoes)
{
    ToneInput::endAfter = 5;   // the microphone is unplugged after 100 ms
    auto pic = testPicture(64, 48);
    // On the heap, so that the test can destroy it in the middle of a recording; the fixture's src
    // would last until the end.
    auto source = std::make_unique<FrameSource>();
    int64_t t = 0;
    source->onReadFrameCanvas = [&](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        std::memcpy(c.pixels, pic.data(), pic.size());
        info.timeStamp = t;
        t += 34000;
        return 0;
    };
    ASSERT_EQ(enc.addTask(source->idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.addInput(0, "-1", "-f testtone -ar 44100 -ac 2"), 0);
    ASSERT_GE(enc.setOutput(0, file("lost.mp4"), "-c:v mpeg4 -b:v 3000k -c:a aac -b:a 64k -r 20/1 -s 64x48 -vsync -1 -map 0:0 -map 1:0"), 0);
    ASSERT_TRUE(enc.start(1));
    pump(400);
    EXPECT_TRUE(enc.stats(0).audioEnded);
    EXPECT_TRUE(enc.running());   // the picture goes on without sound
    source.reset();               // then the frame source goes too
    Dispatcher::main().pumpWhile([&] { return enc.running(); });
    // The failure is told through the dispatcher, so running() can be false before onTerminate has
    // been called.
    Dispatcher::main().processPending();
    ASSERT_EQ(terminations.size(), 1u) << "the end is told";
    EXPECT_NE(terminations[0].second.find("frame source"), std::string::npos);
    // Stopping a recording that has already ended by itself reports its failure, and the reason
    // can still be read afterwards.
    EXPECT_FALSE(enc.stop(true));
    EXPECT_NE(enc.lastError().find("frame source"), std::string::npos);
    MediaProbe p = probeMediaFile(file("lost.mp4"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streams, 2);
    EXPECT_NEAR(p.audioDuration, 0.1, 0.05);
    EXPECT_GT(p.videoDuration, 0.3);
}

TEST_F(EncoderTest, WriteErrorLeavesAPlayableFile)
{
    // a disk that fills part-way (a small tmpfs, or a file-size limit as on a FAT32 stick)
    test_support::SmallDisk disk(dir / "disk", 400 * 1024);
    auto pic = testPicture(320, 240);
    int64_t t = 0;
    src.onReadFrameCanvas = [&](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        // The stamp is part of the pattern, so each picture differs from the last and compresses
        // badly. Byte 1, which is 0 in the picture, becomes 7919 >> 3 = 989, cut to 221, at time
        // 0, and 7969 >> 3 = 996, cut to 228, at 50 ms.
        for (size_t k = 0; k < pic.size(); ++k)
            c.pixels[k] = uint8_t(pic[k] ^ ((t / 1000 + k * 7919) >> 3));   // changing noise: large packets
        info.timeStamp = t;
        t += 50000;
        return 0;
    };
    const std::string out = disk.file("limit.mp4");
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 320x240"), 0);
    ASSERT_GE(enc.addInput(0, "-1", "-f testtone -ar 8000 -ac 2 -sample_fmt s16"), 0) << enc.lastError();
    ASSERT_GE(enc.setOutput(0, out, "-c:v mpeg4 -b:v 3000k -c:a aac -b:a 128k -ar 44100 -r 20/1 -s 320x240 -vsync -1 -map 0:0 -map 1:0"), 0)
        << enc.lastError();
    ASSERT_TRUE(enc.start(1)) << enc.lastError();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // First waits to be told of the failure, then for the recording to have ended. Both waits
    // share one deadline of 10 s, so an encoder that does neither fails the checks instead of
    // hanging the test.
    Dispatcher::main().pumpWhile([&] { return terminations.empty() && std::chrono::steady_clock::now() < end; });
    Dispatcher::main().pumpWhile([&] { return enc.running() && std::chrono::steady_clock::now() < end; });
    disk.release();
    ASSERT_EQ(terminations.size(), 1u) << "the failure is told once, without a stop";
    EXPECT_EQ(terminations[0].first, 0);
    EXPECT_FALSE(terminations[0].second.empty());
    EXPECT_FALSE(enc.running());
    EXPECT_EQ(ToneInput::openInputs, 0) << "the sound device is free again";
    // The recording is over, yet a later stop must still return the failure rather than report
    // success.
    EXPECT_FALSE(enc.stop(true));
    EXPECT_TRUE(enc.stats(0).writeError);
    EXPECT_FALSE(enc.lastError().empty());
    MediaProbe p = probeMediaFile(out, 0);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    // Several frames must have survived: what was stored before the disk filled stays readable
    // although the file was not finished in the normal way.
    EXPECT_GT(p.videoFrames, 5);
    EXPECT_FALSE(p.picture.empty());
}

TEST_F(EncoderTest, AStartThatCannotWriteKeepsNoFileAndNoSoundDevice)
{
    test_support::SmallDisk disk(dir / "full", 64 * 1024);
    // Filled before the output is set, so the recording finds no room from its very beginning.
    disk.fill();
    cameraSource(320, 240);
    const std::string out = disk.file("full.mp4");
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 320x240"), 0);
    ASSERT_GE(enc.addInput(0, "-1", "-f testtone -ar 8000 -ac 2 -sample_fmt s16"), 0) << enc.lastError();
    ASSERT_GE(enc.setOutput(0, out, "-c:v mpeg4 -b:v 3000k -c:a aac -b:a 128k -ar 44100 -r 20/1 -s 320x240 -vsync -1 -map 0:0 -map 1:0"), 0)
        << enc.lastError();
    // Adding the input opens the device, ahead of the start. A start that fails must therefore
    // close it itself, as no stop follows.
    EXPECT_EQ(ToneInput::openInputs, 1);
    EXPECT_FALSE(enc.start(1));
    EXPECT_FALSE(enc.lastError().empty());
    EXPECT_EQ(ToneInput::openInputs, 0) << "the sound device is free again";
    EXPECT_FALSE(fs::exists(out)) << "no empty file stays";
    EXPECT_FALSE(enc.running());
}

namespace {

// A file that cannot be opened reads as an empty string.
std::string readWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWhole(const fs::path& p, const std::string& data)
{
    // Truncates and writes into the existing file instead of replacing it, so its permission bits
    // and its other hard links stay. The temporary stream is closed at the end of the statement,
    // and the data is then complete for the next reader.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

// Files of the folder other than the ones named: leftovers of a recording.
std::vector<std::string> othersIn(const fs::path& folder, std::initializer_list<std::string> known)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (std::find(known.begin(), known.end(), n) == known.end())
            out.push_back(n);
    }
    return out;
}

} // namespace

// A recording that ends before it has a picture (it cannot start on a full disk, its source goes
// before its first frame, it is dropped before it starts) leaves an earlier file of its name as
// it was, byte for byte, and nothing else behind.
TEST_F(EncoderTest, AFailedRecordingLeavesAnEarlierFileOfItsNameAsItWas)
{
    const std::string earlier = "an earlier lesson\n" + std::string(5000, 'L');
    enum class Way { FullDisk, SourceGoesFirst, DroppedBeforeStart };
    for (const Way way : {Way::FullDisk, Way::SourceGoesFirst, Way::DroppedBeforeStart}) {
        SCOPED_TRACE(int(way));
        test_support::SmallDisk disk(dir / "disk", 256 * 1024);
        const std::string out = disk.file("lesson.mp4");
        writeWhole(out, earlier);
        auto source = std::make_unique<FrameSource>();
        // The source answers but has no picture, so the recording runs without a first frame.
        source->onReadFrameBmp = [](FrameSource&, uint8_t*, FrameInfo&) { return -1; };   // no picture yet
        ASSERT_EQ(enc.addTask(source->idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
        // The disk is full before setOutput, which must succeed all the same; the failure is
        // expected from start().
        if (way == Way::FullDisk)
            disk.fill();
        ASSERT_GE(enc.setOutput(0, out, "-c:v mpeg4 -b:v 3000k -r 20/1 -s 64x48"), 0) << enc.lastError();
        switch (way) {
        case Way::FullDisk:
            EXPECT_FALSE(enc.start(1));
            break;
        case Way::SourceGoesFirst: {
            ASSERT_TRUE(enc.start(1)) << enc.lastError();
            pump(100);
            source.reset();   // the camera is unplugged before its first frame
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            Dispatcher::main().pumpWhile([&] { return enc.running() && std::chrono::steady_clock::now() < end; });
            EXPECT_FALSE(enc.running());
            // Confirms that the source went before anything was encoded, which is the situation
            // this pass is meant to test.
            EXPECT_EQ(enc.stats(0).framesEncoded, 0);
            break;
        }
        case Way::DroppedBeforeStart:
            break;
        }
        // Drops the task before the folder is looked at, so a temporary file would have to be gone
        // by now. It also frees the number 0, which addTask must return again in the next pass.
        enc.clearTasks();
        source.reset();
        Dispatcher::main().processPending();
        disk.release();
        EXPECT_EQ(readWhole(out), earlier);
        // filler is let through because it belongs to the small disk and not to the recording.
        EXPECT_EQ(othersIn(disk.path(), {"lesson.mp4", "filler"}), std::vector<std::string>{});
        // A failure told in this pass must not be counted in the next one.
        terminations.clear();
    }
}

// With the fixed file name of the settings a recording replaces the earlier one of that name: it
// takes that name with its first fragment (a crash from then on leaves it there, playable), and
// the file keeps the earlier one's permission bits.
TEST_F(EncoderTest, ARecordingOverAnEarlierFileReplacesItKeepingItsMode)
{
    const fs::path out = dir / "lesson.mp4";
    writeWhole(out, "an earlier lesson");
    // Mode 0640, chosen so that a file newly made with the usual 0644 or 0600 would be noticed.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto pic = testPicture(64, 48);
    int64_t t = 0;
    src.onReadFrameCanvas = [&](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        std::memcpy(c.pixels, pic.data(), pic.size());
        info.timeStamp = t;
        t += 50000;
        return 0;
    };
    ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
    ASSERT_GE(enc.setOutput(0, out.string(), "-c:v mpeg4 -b:v 3000k -r 20/1 -s 64x48"), 0) << enc.lastError();
    ASSERT_TRUE(enc.start(1));
    // Long enough for the recording to be under way and too short for its first fragment, so the
    // old content must still be under the name.
    pump(150);
    EXPECT_EQ(readWhole(out), "an earlier lesson") << "nothing recorded yet: the earlier file stays";
    // Running on: the recording takes the name while it is being made.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Watches the content under the name until it changes. After 20 s it gives up, and the probe
    // below then fails on the old text.
    Dispatcher::main().pumpWhile([&] {
        return readWhole(out) == "an earlier lesson" && std::chrono::steady_clock::now() < end;
    });
    ASSERT_TRUE(enc.running());
    // Probed while the encoder is still writing, as a player would find the file after a crash at
    // this moment.
    MediaProbe partial = probeMediaFile(out.string(), 0);
    EXPECT_TRUE(partial.ok) << "plays up to its last fragment: " << partial.error;
    EXPECT_GT(partial.videoFrames, 0);
    pump(200);
    EXPECT_TRUE(enc.stop(true)) << enc.lastError();
    MediaProbe p = probeMediaFile(out.string(), 0);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoFrames, enc.stats(0).framesEncoded);
    EXPECT_TRUE(redTopLeft(p));
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(othersIn(dir, {"lesson.mp4"}), std::vector<std::string>{});
}

// A recording that cannot take its name (a folder took it meanwhile) keeps what it recorded under
// its temporary name, and the failure names the file and why; a recording over a file with two
// names writes into that file, so both names hold it.
TEST_F(EncoderTest, ARecordingThatCannotTakeItsNameIsKeptAndTold)
{
    auto pic = testPicture(64, 48);
    int64_t t = 0;
    src.onReadFrameCanvas = [&](FrameSource&, FrameCanvas& c, FrameInfo& info) {
        std::memcpy(c.pixels, pic.data(), pic.size());
        info.timeStamp = t;
        t += 50000;
        return 0;
    };
    const fs::path out = dir / "lesson.mp4", other = dir / "second-name.mp4";
    // The blocked pass comes first and removes the folder at its end, so the name is free when the
    // second pass writes a file there.
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked);
        if (!blocked) {
            writeWhole(out, "an earlier lesson");
            // Gives the earlier file its second name before the recording is set up.
            fs::create_hard_link(out, other);
        }
        ASSERT_EQ(enc.addTask(src.idText(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s 64x48"), 0);
        ASSERT_GE(enc.setOutput(0, out.string(), "-c:v mpeg4 -b:v 3000k -r 20/1 -s 64x48"), 0) << enc.lastError();
        // Made after setOutput, which found the name free, so the obstacle is met later, when the
        // recording wants to take its name.
        if (blocked)
            fs::create_directory(out);
        ASSERT_TRUE(enc.start(1)) << enc.lastError();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Dispatcher::main().pumpWhile([&] {
            // 30 frames at 50 ms are 1.5 s of recorded time. The check of running() ends the wait
            // early if the blocked recording gives up by itself.
            return enc.running() && enc.stats(0).framesEncoded < 30 && std::chrono::steady_clock::now() < end;
        });
        const bool finished = enc.stop(true);
        if (blocked) {
            EXPECT_FALSE(finished);
            const std::vector<std::string> kept = othersIn(dir, {"lesson.mp4"});
            ASSERT_EQ(kept.size(), 1u);
            // A search backwards from position 0 can match at the start alone, so this tests for a
            // prefix; the rest of the temporary name is left open.
            EXPECT_EQ(kept[0].rfind("lesson.mp4.tmp", 0), 0u) << kept[0];
            const std::string error = enc.lastError();
            EXPECT_NE(error.find(out.string()), std::string::npos) << error;
            // The message must also name the temporary file, since that is where the user finds
            // what was recorded.
            EXPECT_NE(error.find(kept[0]), std::string::npos) << error;
            EXPECT_NE(error.find(plat::core::failureReason(EISDIR)), std::string::npos) << error;
            MediaProbe p = probeMediaFile((dir / kept[0]).string(), 0);
            EXPECT_TRUE(p.ok) << "what was recorded plays: " << p.error;
            EXPECT_TRUE(fs::is_directory(out));
            // Clears the folder and the kept recording away, or the second pass could not write
            // its earlier file and would find a leftover.
            fs::remove(out);
            fs::remove(dir / kept[0]);
        } else {
            EXPECT_TRUE(finished) << enc.lastError();
            // Renaming a new file over the old one would leave the two names on different files,
            // each with a count of 1. A count of 2 with equal content shows that the recording
            // went into the shared file.
            EXPECT_EQ(fs::hard_link_count(out), 2u);
            EXPECT_EQ(readWhole(out), readWhole(other));
            MediaProbe p = probeMediaFile(other.string(), 0);
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(p.videoFrames, enc.stats(0).framesEncoded);
            EXPECT_EQ(othersIn(dir, {"lesson.mp4", "second-name.mp4"}), std::vector<std::string>{});
        }
        enc.clearTasks();
        Dispatcher::main().processPending();
        // The handler goes on from t, so the next recording needs it back at zero to begin with
        // its first output frame.
        t = 0;
    }
}
