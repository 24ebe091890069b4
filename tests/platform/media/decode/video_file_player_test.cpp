/*
 * Drives a video file player through opening, playing, pausing, seeking, closing and destruction,
 * and compares the frames it delivers with a clip whose grey levels give each frame's index. The
 * player's worker queues frames on the main dispatcher, and they reach the test's frame list when
 * the test serves that queue, with processPending or pumpUntil. A test therefore decides when
 * frames arrive, and it must serve the queue before it looks at the list. Playback is timed by a
 * manual clock, while the waits that guard against hanging use real time.
 */
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "support/media/sample_clip.h"
#include "platform/media/decode/video_file_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace plat::media;
using namespace test_media;
namespace fs = std::filesystem;
using plat::core::Dispatcher;

namespace {

constexpr int kFrames = 10;
constexpr int kFps = 25;

// For a 64 x 36 frame this reads byte (18 * 64 + 32) * 4 + 1 = 4737. The frame must hold packed
// pixels of four bytes.
int level(const DecodedFrame& f)
{
    // centre pixel, green channel: the grey level the clip was painted with
    size_t i = (size_t(f.height / 2) * size_t(f.width) + size_t(f.width / 2)) * 4;
    return f.pixels[i + 1];
}

// The index of the clip frame whose grey level is nearest to the frame's.
int clipIndex(const DecodedFrame& f)
{
    // Nearest rather than equal, since a compressed level can be a little off. The strict
    // comparison keeps the lower index on a tie, and some index from 0 to 9 comes back for
    // whatever picture is given.
    int best = 0;
    for (int k = 1; k < kFrames; ++k)
        if (std::abs(sampleClipLevel(k, kFrames) - level(f)) < std::abs(sampleClipLevel(best, kFrames) - level(f)))
            best = k;
    return best;
}

// Serves the dispatcher until pred holds; fails the test instead of hanging.
bool pumpUntil(const std::function<bool()>& pred)
{
    // The deadline runs on the real clock, not on the fixture's manual one. The predicate is asked
    // once more after the loop, so a timeout returns false; it should have no side effects.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Dispatcher::main().pumpWhile([&] { return !pred() && std::chrono::steady_clock::now() < deadline; }, 2);
    return pred();
}

class VideoFilePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dispatcher::main().bindToCurrentThread();
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("lumi_decode_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        clip = (dir / "clip.avi").string();
        ASSERT_TRUE(writeSampleClip(clip, 64, 36, kFrames, kFps));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override
    {
        player = std::make_unique<VideoFilePlayer>();
        player->setFrameSink([this](const DecodedFrame& f) { frames.push_back(f); });
        player->setStateSink([this](PlayState, PlayState s) { states.push_back(s); });
    }
    void TearDown() override
    {
        // The sinks write to members declared after the player, which would be destroyed before
        // it, so the player has to go first here. Serving the queue afterwards leaves nothing for
        // the next test.
        player.reset();
        Dispatcher::main().processPending();
    }

    static inline fs::path dir;
    static inline std::string clip;
    plat::core::ManualClock clock;
    // Refers to clock, so it must be declared after it and is destroyed before it.
    plat::core::ScopedClock useClock{clock};
    std::unique_ptr<VideoFilePlayer> player;
    std::vector<DecodedFrame> frames;
    std::vector<PlayState> states;
};

TEST_F(VideoFilePlayerTest, RefusesWhatIsNotALocalVideoFile)
{
    std::string garbage = (dir / "garbage.mp4").string();
    std::ofstream(garbage) << "this is not a video at all";
    std::string empty = (dir / "empty.avi").string();
    std::ofstream{empty};
    // Besides bad files the list has a URL and an FFmpeg pipe name, which must not be opened as
    // input. The same player takes them one after another, so a refusal must leave it closed and
    // usable.
    for (const std::string& name : std::vector<std::string>{"", (dir / "missing.avi").string(), garbage, empty,
                                     "http://127.0.0.1/clip.avi", "pipe:0", dir.string()}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(player->open(name));
        EXPECT_EQ(player->state(), PlayState::Closed);
        EXPECT_EQ(player->videoWidth(), 0);
        player->play();   // harmless on a closed player
        EXPECT_EQ(player->state(), PlayState::Closed);
    }
    Dispatcher::main().processPending();
    EXPECT_TRUE(frames.empty());
}

TEST_F(VideoFilePlayerTest, OpenShowsTheStartFramePaused)
{
    // Start frames count from 1 and are clamped to the clip: 2 shows index 1, and 99 shows min(99,
    // 10) - 1 = 9. The player is opened again without a close in between.
    for (int start : {1, 2, 4, 99}) {
        SCOPED_TRACE(start);
        frames.clear();
        ASSERT_TRUE(player->open(clip, start));
        EXPECT_EQ(player->videoWidth(), 64);
        EXPECT_EQ(player->videoHeight(), 36);
        EXPECT_NEAR(double(player->durationMs()), 400.0, 40.0);
        EXPECT_EQ(player->state(), PlayState::Paused);
        Dispatcher::main().processPending();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].width, 64);
        EXPECT_EQ(frames[0].pixels.size(), size_t(64 * 36 * 4));
        EXPECT_EQ(frames[0].pixels[3], 255);
        EXPECT_EQ(clipIndex(frames[0]), std::min(start, kFrames) - 1);
    }
}

TEST_F(VideoFilePlayerTest, PlaysPacedToTheEndThenStopsOnTheLastFrame)
{
    ASSERT_TRUE(player->open(clip));
    Dispatcher::main().processPending();
    // The first frame was already shown by open(), so play() has the other nine to deliver.
    frames.clear();
    uint64_t started = clock.tickMs();
    player->play();
    EXPECT_EQ(player->state(), PlayState::Playing);
    ASSERT_TRUE(pumpUntil([&] { return player->state() == PlayState::Stopped; }));
    ASSERT_EQ(frames.size(), size_t(kFrames - 1));
    for (size_t i = 0; i < frames.size(); ++i) {
        // The first frame delivered after play() has index 1, number 2 and time 1 * 1000 / 25 = 40
        // ms.
        EXPECT_EQ(clipIndex(frames[i]), int(i) + 1);
        EXPECT_EQ(frames[i].number, int64_t(i) + 2);
        EXPECT_EQ(frames[i].timeMs, int64_t(i + 1) * 1000 / kFps);
    }
    // frames 2 to 10 are due one frame period apart: the player waited on the clock for them
    EXPECT_GE(clock.tickMs() - started, uint64_t(8 * 1000 / kFps));
    EXPECT_EQ(states, (std::vector<PlayState>{PlayState::Paused, PlayState::Playing, PlayState::Stopped}));

    // rewinding shows the first frame; the state stays
    frames.clear();
    player->setPositionMs(0);
    // Waits for the frame as well as for idle, because the frame still has to come through the
    // dispatcher.
    ASSERT_TRUE(pumpUntil([&] { return player->idle() && !frames.empty(); }));
    EXPECT_EQ(clipIndex(frames.back()), 0);
    EXPECT_EQ(player->state(), PlayState::Stopped);

    // and it plays again from there
    frames.clear();
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->state() == PlayState::Stopped; }));
    EXPECT_EQ(frames.size(), size_t(kFrames - 1));
}

TEST_F(VideoFilePlayerTest, PauseHoldsAndSeekLandsOnTheFrameAtThatTime)
{
    ASSERT_TRUE(player->open(clip));
    player->play();
    player->pause();
    ASSERT_TRUE(pumpUntil([&] { return player->idle(); }));
    Dispatcher::main().processPending();
    // Counted after the worker is idle and the queue is served, so a frame that turns up during
    // the sleep below must have been made after the pause.
    size_t shown = frames.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Dispatcher::main().processPending();
    EXPECT_EQ(frames.size(), shown);
    EXPECT_EQ(player->state(), PlayState::Paused);

    player->setPositionMs(200);   // frame 5 (index 5) starts at 200 ms
    ASSERT_TRUE(pumpUntil([&] { return player->idle(); }));
    Dispatcher::main().processPending();
    ASSERT_GT(frames.size(), shown);
    EXPECT_EQ(clipIndex(frames.back()), 5);
    player->setPositionMs(100000);   // past the end: the last frame
    ASSERT_TRUE(pumpUntil([&] { return player->idle(); }));
    Dispatcher::main().processPending();
    EXPECT_EQ(clipIndex(frames.back()), kFrames - 1);
}

TEST_F(VideoFilePlayerTest, DestroyingWithFramesQueuedDropsThem)
{
    ASSERT_TRUE(player->open(clip));
    player->play();
    // let the worker run ahead while the main thread takes nothing
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Dispatcher::main().pendingCount() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(Dispatcher::main().pendingCount(), 3u);
    // The queue still holds the start frame and those the worker added. Destroying the player has
    // to withdraw them, or they would later be delivered on behalf of an object that is gone.
    player.reset();
    EXPECT_EQ(Dispatcher::main().pendingCount(), 0u);
    Dispatcher::main().processPending();
    EXPECT_TRUE(frames.empty());
}

TEST_F(VideoFilePlayerTest, ADamagedFileIsRefusedOrPlaysToWhereItEnds)
{
    // a busy picture, so that the frames and not the headers make up most of the file
    const std::string busy = (dir / "busy.avi").string();
    ASSERT_TRUE(writeSampleClip(busy, 160, 90, 40, kFps, [](int k, uint8_t* px, int stride) {
        uint32_t seed = uint32_t(k) * 2654435761u + 1;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160 * 4; ++x) {
                // A fixed generator, seeded by the frame number, gives noise that is the same in
                // every run. The top byte is used because the low bits of such a generator repeat
                // after short periods.
                seed = seed * 1664525u + 1013904223u;
                px[y * stride + x] = uint8_t(seed >> 24);
            }
    }));
    std::string bytes;
    ASSERT_TRUE(plat::core::readFile(busy, bytes));
    const std::string cut = (dir / "cut.avi").string();
    ASSERT_TRUE(plat::core::writeFile(cut, bytes.substr(0, bytes.size() / 2)));
    std::string damaged = bytes;
    // Changes every fifth byte between 60 and 70 percent of the file, well behind the headers: in
    // a file of 1000000 bytes, 20000 of them from 600000 on. XOR with a non-zero value alters
    // every byte it touches.
    for (size_t i = damaged.size() * 6 / 10; i < damaged.size() * 7 / 10; i += 5)
        damaged[i] = char(damaged[i] ^ 0x5A);
    const std::string noisy = (dir / "noisy.avi").string();
    ASSERT_TRUE(plat::core::writeFile(noisy, damaged));
    const std::string header = (dir / "header.avi").string();
    ASSERT_TRUE(plat::core::writeFile(header, bytes.substr(0, 300)));

    struct Case { std::string name; bool opens; };
    // The header case comes last, so a refused open must also close a player that has just played
    // another file. The frame counts below include the start frame shown by open().
    for (const Case& c : {Case{cut, true}, Case{noisy, true}, Case{header, false}}) {
        SCOPED_TRACE(c.name);
        frames.clear();
        ASSERT_EQ(player->open(c.name), c.opens);
        if (!c.opens) {
            EXPECT_EQ(player->state(), PlayState::Closed);
            continue;
        }
        player->play();
        ASSERT_TRUE(pumpUntil([&] { return player->state() == PlayState::Stopped; }));
        EXPECT_GE(frames.size(), 5u);
        EXPECT_LE(frames.size(), 40u);
    }
}

TEST_F(VideoFilePlayerTest, CloseAndReopen)
{
    ASSERT_TRUE(player->open(clip, 3));
    player->close();
    EXPECT_EQ(player->state(), PlayState::Closed);
    EXPECT_FALSE(player->isOpen());
    Dispatcher::main().processPending();
    EXPECT_TRUE(frames.empty());   // the queued start frame went with the close
    // The start frame 3 of the earlier open must not carry over: this one shows index 0.
    ASSERT_TRUE(player->open(clip));
    Dispatcher::main().processPending();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(clipIndex(frames[0]), 0);
}

} // namespace
