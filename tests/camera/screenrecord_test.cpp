// The screen recorder: its option texts, the monitor left of the primary, the pointer, the time
// stamps on the clock in force, its refusals, a recording with sound read back, and a disk that
// fills.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "camera/u_screenrecord.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/desktop/screen.h"
#include "platform/media/record/audio_devices.h"
#include "platform/media/record/encoder.h"
#include "support/media/media_probe.h"
#include "platform/media/record/pause_flag.h"
#include "platform/media/record/virtual_microphone.h"
#include "support/small_disk.h"

using namespace plat::record;
using namespace test_media;
using plat::core::Dispatcher;
using plat::desktop::VirtualScreen;
namespace fs = std::filesystem;

namespace {

class ScreenRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatcher::main().bindToCurrentThread();
        Encoder::setCallObserver([this](const std::string& line) {
            std::lock_guard lk(m);
            calls.push_back(line);
        });
        dir = fs::temp_directory_path() / ("lumi-scr-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        Encoder::setCallObserver(nullptr);
        Dispatcher::main().processPending();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void pump(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        Dispatcher::main().pumpWhile([&] { return std::chrono::steady_clock::now() < end; });
    }
    std::vector<std::string> callLines()
    {
        std::lock_guard lk(m);
        return calls;
    }
    void place(TKESTAScreenRecord& r, int l, int t, int w, int h)
    {
        r.SetRecLeft(l), r.SetRecTop(t), r.SetRecWidth(w), r.SetRecHeight(h);
    }

    // a red monitor left of a blue primary one
    VirtualScreen screen{{{{-320, 0, 0, 240}, 0, 0, 255, false}, {{0, 0, 320, 240}, 255, 0, 0, true}}};
    plat::desktop::ScopedScreen useScreen{screen};
    VirtualMicrophones mics;
    ScopedAudioBackends useMics{{&mics}};
    std::mutex m;
    std::vector<std::string> calls;
    fs::path dir;
};

const uint8_t* at(const MediaProbe& p, int x, int y) { return &p.picture[size_t((y * p.width + x) * 3)]; }

} // namespace

TEST_F(ScreenRecordTest, CreateDefaultsAndRefusals)
{
    TKESTAScreenRecord r;
    EXPECT_TRUE(r.Loaded());
    EXPECT_FALSE(r.Recording());
    EXPECT_EQ(r.RecordFrame(), 20);
    EXPECT_TRUE(r.RecordAudio());   // a microphone exists
    EXPECT_TRUE(r.ShowCursor());
    EXPECT_EQ(r.RecLeft() | r.RecTop() | r.RecWidth() | r.RecHeight(), 0);
    r.SetFilename("  " + (dir / "a b.mp4").string() + " \t");
    EXPECT_EQ(r.Filename(), (dir / "a b.mp4").string());
    r.Stop();   // never started: nothing
    EXPECT_FALSE(r.Recording());
    EXPECT_TRUE(callLines().empty());

    // sound asked for, but no microphone: the audio input is refused and nothing starts
    VirtualMicrophones none({0});
    ScopedAudioBackends noMics({&none});
    plat::core::LogCapture log;
    TKESTAScreenRecord r2;
    EXPECT_FALSE(r2.RecordAudio());
    r2.SetRecordAudio(true);
    place(r2, 0, 0, 64, 48);
    r2.SetFilename((dir / "none.mp4").string());
    r2.Start();
    EXPECT_FALSE(r2.Recording());
    EXPECT_FALSE(fs::exists(dir / "none.mp4"));
    EXPECT_FALSE(log.lines().empty());

    Encoder::setLibrariesMissing(true);
    TKESTAScreenRecord r3;
    Encoder::setLibrariesMissing(false);
    EXPECT_FALSE(r3.Loaded());
    place(r3, 0, 0, 64, 48);
    r3.SetFilename((dir / "nolib.mp4").string());
    r3.Start();
    EXPECT_FALSE(r3.Recording());
    EXPECT_FALSE(fs::exists(dir / "nolib.mp4"));
}

TEST_F(ScreenRecordTest, OptionTexts)
{
    struct Row {
        bool audio;
        int rate, w, h;
        std::vector<std::string> expected;   // with %P for the pause flag's number
    } rows[] = {
        {true, 15, 1920, 1080,
         {"addInput \"-1\" \"-f wavecapture -pause_pointer %P -ar 44100 -ac 2 -sample_fmt s16\"",
          "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 64k -r 15/1 -s 1920x1080 -vsync -1 -map 0:0 -map 1:0\""}},
        {false, 10, 1280, 720, {"\"-c:v mpeg4 -b:v 3000k -r 10/1 -s 1280x720\""}},
    };
    for (const Row& row : rows) {
        {
            std::lock_guard lk(m);
            calls.clear();
        }
        TKESTAScreenRecord r;
        place(r, 0, 0, row.w, row.h);
        r.SetRecordFrame(row.rate);
        r.SetRecordAudio(row.audio);
        r.SetFilename((dir / "opts.mp4").string());
        r.Start();
        EXPECT_TRUE(r.Recording());
        auto lines = callLines();
        ASSERT_EQ(lines.size(), row.audio ? 3u : 2u);
        EXPECT_EQ(lines[0].substr(0, 9), "addTask \"");
        EXPECT_NE(lines[0].find("\" \"-f frameinput -input_type canvas -pix_fmt bgr24 -r 30/1 -s " + std::to_string(row.w) + "x"
                                + std::to_string(row.h) + "\""), std::string::npos)
            << lines[0];
        // the video input is named by a registered number, not by an address
        std::string name = lines[0].substr(9, lines[0].find('"', 9) - 9);
        EXPECT_LT(name.size(), 10u);
        if (row.audio) {
            size_t p = lines[1].find("-pause_pointer ") + 15;
            int64_t flagId = std::stoll(lines[1].substr(p));
            std::string expect = row.expected[0];
            expect.replace(expect.find("%P"), 2, std::to_string(flagId));
            EXPECT_EQ(lines[1], expect);
            auto flag = PauseFlag::find(flagId);
            ASSERT_TRUE(flag);
            EXPECT_EQ(flag->load(), 1);   // no sound before the first picture
        }
        EXPECT_NE(lines.back().find(row.expected.back()), std::string::npos) << lines.back();
        r.Stop();
        EXPECT_TRUE(r.Recording());   // stays true until the recorder goes
    }
}

TEST_F(ScreenRecordTest, StampsFollowTheClockAndThePauseFlagOpensAtTheFirstFrame)
{
    plat::core::ManualClock clock;
    clock.setTick(5000);
    plat::core::ScopedClock useClock(clock);
    TKESTAScreenRecord r;
    std::vector<int64_t> stamps;
    r.OnRecording = [&](int64_t t) { stamps.push_back(t); };
    place(r, 0, 0, 64, 48);
    r.SetFilename((dir / "clock.mp4").string());
    r.Start();
    ASSERT_TRUE(r.Recording());
    auto lines = callLines();
    int64_t flagId = std::stoll(lines[1].substr(lines[1].find("-pause_pointer ") + 15));
    auto flag = PauseFlag::find(flagId);
    Dispatcher::main().pumpWhile([&] { return stamps.empty(); });
    EXPECT_EQ(stamps[0], 0);
    EXPECT_EQ(flag->load(), 0);
    clock.advance(37);
    Dispatcher::main().pumpWhile([&] { return stamps.size() < 2; });
    EXPECT_EQ(stamps[1], 37000);   // the real elapsed time, not a nominal frame period
    clock.advance(1000);
    Dispatcher::main().pumpWhile([&] { return stamps.size() < 3; });
    EXPECT_EQ(stamps[2], 1037000);
}

TEST_F(ScreenRecordTest, MonitorLeftOfThePrimaryWithThePointer)
{
    auto r = std::make_unique<TKESTAScreenRecord>();
    place(*r, -320, 0, 320, 240);
    r->SetRecordAudio(false);
    r->SetRecordFrame(10);
    screen.setPointer(-200, 100);   // on the left monitor: at (120, 100) in the picture
    r->SetFilename((dir / "left.mp4").string());
    r->Start();
    ASSERT_TRUE(r->Recording());
    pump(400);
    r->Stop();
    r.reset();   // the owner frees the recorder after Stop: the file is finished then
    MediaProbe p = probeMediaFile((dir / "left.mp4").string(), 0);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_NEAR(p.frameRate, 10, 0.01);
    EXPECT_EQ(p.streams, 1);
    ASSERT_FALSE(p.picture.empty());
    EXPECT_GT(at(p, 3, 3)[1], 200);       // the left monitor's white corner marker: upright, left monitor
    EXPECT_GT(at(p, 60, 200)[2], 200);    // red: the left monitor
    EXPECT_LT(at(p, 60, 200)[0], 60);
    EXPECT_GT(at(p, 136, 116)[1], 200);   // the green pointer box from (120, 100)
    EXPECT_LT(at(p, 136, 116)[2], 80);
    EXPECT_LT(at(p, 110, 116)[1], 80);    // left of it: red again
}

TEST_F(ScreenRecordTest, RecordingWithSoundReadsBack)
{
    auto file = (dir / "Scr_test.mp4").string();
    auto t0 = std::chrono::steady_clock::now();
    {
        TKESTAScreenRecord r;
        place(r, 0, 0, 320, 240);
        r.SetRecordFrame(15);
        r.SetFilename(file);
        r.Start();
        ASSERT_TRUE(r.Recording());
        pump(2000);
        r.Stop();
    }   // freed: the file is finished
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    MediaProbe p = probeMediaFile(file, 0);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.width, 320);
    EXPECT_NEAR(p.frameRate, 15, 0.01);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    EXPECT_NEAR(p.duration, wall, 0.4);
    EXPECT_NEAR(p.audioDuration, p.videoDuration, 0.35);
    ASSERT_FALSE(p.picture.empty());
    EXPECT_GT(at(p, 3, 3)[1], 200);   // the primary's marker at the top left: upright
    EXPECT_GT(at(p, 100, 100)[0], 200);
}

// The canvas was sized when the recording started: a rectangle changed while recording does not
// make the copy run past it.
TEST_F(ScreenRecordTest, ARectangleChangedWhileRecordingCopiesTheCanvasSizeOnly)
{
    auto r = std::make_unique<TKESTAScreenRecord>();
    place(*r, 0, 0, 64, 48);
    r->SetRecordAudio(false);
    r->SetRecordFrame(10);
    int frames = 0;
    r->OnRecording = [&](int64_t) { ++frames; };
    r->SetFilename((dir / "moved.mp4").string());
    r->Start();
    ASSERT_TRUE(r->Recording());
    Dispatcher::main().pumpWhile([&] { return frames < 2; });
    place(*r, -320, 0, 640, 240);   // larger than the canvas, from the other monitor
    const int before = frames;
    Dispatcher::main().pumpWhile([&] { return frames < before + 3; });
    r->Stop();
    r.reset();
    MediaProbe p = probeMediaFile((dir / "moved.mp4").string(), 0);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
}

// A disk that fills part-way through a recording, or whose room ends before the stop writes the
// last part: the recorder tells it once (OnError, on the main thread), however often the encoder
// and the stop meet the error afterwards.
TEST_F(ScreenRecordTest, ADiskThatFillsIsToldOnce)
{
    // Narrow stripes of two colours: pictures that take room at once.
    std::vector<VirtualScreen::Monitor> stripes;
    for (int i = 0; i < 32; ++i)
        stripes.push_back({{i * 20, 0, i * 20 + 20, 480}, uint8_t(i % 2 ? 250 : 10), 128, uint8_t(i % 2 ? 10 : 250), i == 0});
    VirtualScreen striped(stripes);
    plat::desktop::ScopedScreen useStriped(striped);
    enum Fault { PartWay, AtTheStop };
    for (Fault fault : {PartWay, AtTheStop}) {
        SCOPED_TRACE(fault == PartWay ? "part-way" : "at the stop");
        test_support::SmallDisk disk(dir / (fault == PartWay ? "small" : "large"), fault == PartWay ? 8 << 10 : 32 << 20);
        TKESTAScreenRecord r;
        place(r, 0, 0, 640, 480);
        r.SetRecordAudio(false);
        int frames = 0;
        r.OnRecording = [&](int64_t) { ++frames; };
        std::vector<std::string> errors;
        r.OnError = [&](const std::string& reason) { errors.push_back(reason); };
        r.SetFilename(disk.file("Scr.mp4"));
        r.Start();
        ASSERT_TRUE(r.Recording());
        if (fault == PartWay) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            Dispatcher::main().pumpWhile([&] { return errors.empty() && std::chrono::steady_clock::now() < end; });
            ASSERT_EQ(errors.size(), 1u) << "told while recording";
            r.Stop();
        } else {
            // less than one fragment: the disk holds the header only
            Dispatcher::main().pumpWhile([&] { return frames < 3; });
            disk.fill();
            r.Stop();
            EXPECT_EQ(errors.size(), 1u) << "told by the stop";
        }
        pump(100);
        ASSERT_EQ(errors.size(), 1u) << "once";
        EXPECT_TRUE(r.Failed());
        EXPECT_FALSE(errors[0].empty());
    }
}
