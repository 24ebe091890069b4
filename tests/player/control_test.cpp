// The player control over a scripted engine: letterboxing, positioning arithmetic, the name rule
// of opening, the end of a file, volume, and the guards around them.
#include <gtest/gtest.h>

#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/temp_dir.h"
#include "platform/core/dispatcher.h"
#include "player/media_engine.h"
#include "player/u_CustomPlayer.h"
#include "tests/player/av_clip.h"
#include "player/worker_guard.h"

namespace {

// Records what the control asks of it; the test raises its events by hand.
class ScriptedEngine : public player::Engine {
public:
    std::vector<std::string>* log;
    explicit ScriptedEngine(std::vector<std::string>* l) : log(l) {}

    void setOption(const std::string& n, const std::string& v) override { log->push_back("option " + n + "=" + v); }
    bool loadLibraries(const std::string& folder) override
    {
        log->push_back("load " + folder);
        loaded = true;
        return true;
    }
    bool librariesLoaded() const override { return loaded; }
    void unloadLibraries() override { log->push_back("unload"); }
    void setFast(bool) override {}
    bool open(const std::string& name) override
    {
        log->push_back("open " + name);
        file = name;
        st = player::psPlay;
        return true;
    }
    void pause() override
    {
        log->push_back("pause");
        st = player::psPause;
    }
    void resume() override
    {
        log->push_back("resume");
        st = player::psResume;
    }
    void stop(bool wait) override
    {
        log->push_back(wait ? "stop wait" : "stop");
        st = player::psStop;
    }
    void seek(int64_t us, bool wait) override { log->push_back("seek " + std::to_string(us) + (wait ? " wait" : "")); }
    bool seeking() const override { return busySeeking; }
    bool currentPicture(player::Picture& out) const override
    {
        if (shown.pixels.empty())
            return false;
        out = shown;
        return true;
    }
    std::shared_ptr<const player::Picture> picture() const override
    {
        return shown.pixels.empty() ? nullptr : std::make_shared<const player::Picture>(shown);
    }
    void setScreenSize(int w, int h) override { log->push_back("screen " + std::to_string(w) + "x" + std::to_string(h)); }
    void updateScreenPosition() override {}
    void setAudioVolume(uint8_t v) override { vol = v; }
    uint8_t audioVolume() const override { return vol; }
    int playState() const override { return st; }
    std::string inputFileName() const override { return file; }

    bool loaded = false;
    bool busySeeking = false;
    int st = player::psStop;
    uint8_t vol = 0;
    std::string file;
    player::Picture shown;
};

struct ControlFixture : ::testing::Test {
    std::vector<std::string> log;
    QWidget panel;
    ScriptedEngine* engine = nullptr;
    TCustomPlayer* control = nullptr;

    void SetUp() override
    {
        panel.resize(800, 600);
        auto e = std::make_unique<ScriptedEngine>(&log);
        engine = e.get();
        control = new TCustomPlayer(&panel, "libs", std::move(e));
    }
    void TearDown() override { delete control; }

    // A file open of duration us and the given frame size, as the engine reports it.
    void opened(int64_t us, int w, int h) { engine->onFileOpen(us, w, h); }
    void at(int64_t us) { engine->onPosition(us); }
};

TEST_F(ControlFixture, CreationSetsProbeSizeLoadsLibrariesAndTeardownStopsThenUnloads)
{
    EXPECT_EQ(log[0], "option probesize=200000");
    EXPECT_EQ(log[1], "load libs");
    delete control;
    control = nullptr;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "stop wait");
    EXPECT_EQ(log.back(), "unload");
}

TEST_F(ControlFixture, VideoIsLetterboxedAndCentredInThePanel)
{
    struct Case {
        int panelW, panelH, frameW, frameH;
        int left, top, width, height;
    } cases[] = {
        {800, 600, 1920, 1080, 0, 75, 800, 450},
        {800, 600, 640, 480, 0, 0, 800, 600},
        {1000, 500, 640, 480, 167, 0, 667, 500},   // 666.67 rounds to 667; 500 - 333 = 167
        {300, 300, 600, 100, 0, 125, 300, 50},
        // 5 x 0.5 = 2.5 rounds to even 2; left 5 - 1 = 4
        {10, 10, 5, 20, 4, 0, 2, 10},
    };
    for (const auto& c : cases) {
        panel.resize(c.panelW, c.panelH);
        opened(1000000, c.frameW, c.frameH);
        EXPECT_EQ(control->geometry(), QRect(c.left, c.top, c.width, c.height))
            << c.frameW << "x" << c.frameH << " in " << c.panelW << "x" << c.panelH;
    }
    // the engine learns the control's size as its screen size
    EXPECT_EQ(log.back(), "screen 2x10");
}

TEST_F(ControlFixture, ALetterboxFollowsAFrameSizeThatChangesInTheStream)
{
    opened(1000000, 160, 120);
    EXPECT_EQ(control->geometry(), QRect(0, 0, 800, 600));
    auto show = [&](int w, int h) {
        engine->shown.width = w;
        engine->shown.height = h;
        engine->shown.pixels.assign(size_t(w) * size_t(h), 0xFF000000u);
        engine->onPicture();
    };
    show(320, 120);
    EXPECT_EQ(control->geometry(), QRect(0, 150, 800, 300));
    EXPECT_EQ(log.back(), "screen 800x300");
    size_t asked = log.size();
    show(320, 120);   // the same size again changes nothing
    EXPECT_EQ(log.size(), asked);
    show(120, 160);
    EXPECT_EQ(control->geometry(), QRect(175, 0, 450, 600));
}

TEST(WorkerGuard, WhateverTheWorkThrowsEndsInTheFailureStep)
{
    std::vector<std::string> failures;
    auto failed = [&](const char* what) { failures.emplace_back(what); };
    player::runGuarded([] { throw std::bad_alloc(); }, failed);
    player::runGuarded([] { throw std::runtime_error("damaged stream"); }, failed);
    player::runGuarded([] { throw 42; }, failed);
    player::runGuarded([] {}, failed);
    // a failure step that throws too is swallowed
    player::runGuarded([] { throw std::bad_alloc(); }, [](const char*) { throw std::runtime_error("again"); });
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[1], "damaged stream");
    EXPECT_EQ(failures[2], "unknown error");
    // on a thread of its own, as the player's worker runs it: the thread ends, the test goes on
    bool ended = false;
    std::thread t([&] { player::runGuarded([] { throw std::bad_alloc(); }, [&](const char*) { ended = true; }); });
    t.join();
    EXPECT_TRUE(ended);
}

// The real engine on a real file, with an error thrown on its worker at the fifth picture.
TEST(MediaEngineWorker, AnErrorOnTheWorkerEndsPlayingAsAtTheEndAndTheHostGoesOn)
{
    plat::core::TempDir dir("engine-fault");
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(player_test::writeClipWithSound(clip, 160, 120, 50, 25));
    int pictures = 0;
    player::testing::setPictureHook([&] {
        if (++pictures == 5)
            throw std::bad_alloc();
    });
    auto engine = player::createMediaEngine();
    engine->loadLibraries("");
    std::vector<int> states;
    engine->onPlayState = [&](int s) { states.push_back(s); };
    ASSERT_TRUE(engine->open(clip));
    for (int i = 0; i < 2000 && engine->playState() != player::psEnd; ++i) {
        plat::core::Dispatcher::main().processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    player::testing::setPictureHook({});
    EXPECT_EQ(engine->playState(), player::psEnd);
    EXPECT_EQ(states.back(), player::psEnd);
    EXPECT_EQ(pictures, 5);
    engine->seek(0, true);   // nothing serves it any more: returns at once
    EXPECT_FALSE(engine->seeking());
    // Nothing plays any more: pause and play leave it ended instead of reporting playing.
    const size_t said = states.size();
    engine->pause();
    engine->resume();
    plat::core::Dispatcher::main().processPending();
    EXPECT_EQ(engine->playState(), player::psEnd);
    EXPECT_EQ(states.size(), said);
    engine->stop(true);
    EXPECT_EQ(engine->playState(), player::psStop);
}

// The real engine: a stop takes the picture with the file and says so, so the screen does not go
// on showing a frame that a capture no longer finds.
TEST(MediaEngineStop, AStopTellsThatThePictureIsGone)
{
    plat::core::TempDir dir("engine-stop");
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(player_test::writeClipWithSound(clip, 160, 120, 50, 25));
    auto engine = player::createMediaEngine();
    engine->loadLibraries("");
    int told = 0, opened = 0;
    engine->onPicture = [&] { ++told; };
    engine->onFileOpen = [&](int64_t, int, int) { ++opened; };
    ASSERT_TRUE(engine->open(clip));
    for (int i = 0; i < 2000 && told < 3; ++i) {
        plat::core::Dispatcher::main().processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(told, 3);
    ASSERT_TRUE(engine->picture());
    for (bool wait : {false, true}) {
        if (!wait)
            engine->pause();   // paused on a picture: nothing new comes after the stop
        else
            ASSERT_TRUE(engine->open(clip));
        // opened on a thread of its own: wait until it plays
        for (int i = 0; i < 2000 && opened < (wait ? 2 : 1); ++i) {
            plat::core::Dispatcher::main().processPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(opened, wait ? 2 : 1);
        plat::core::Dispatcher::main().processPending();
        const int before = told;
        engine->stop(wait);
        plat::core::Dispatcher::main().processPending();
        EXPECT_FALSE(engine->picture()) << wait;
        player::Picture none;
        EXPECT_FALSE(engine->currentPicture(none)) << wait;
        EXPECT_GT(told, before) << wait;
    }
    // Stopping what is stopped tells nothing more.
    const int settled = told;
    engine->stop(false);
    plat::core::Dispatcher::main().processPending();
    EXPECT_EQ(told, settled);
}

TEST_F(ControlFixture, NoFrameSizeLeavesTheControlWhereItIs)
{
    control->setGeometry(1, 2, 3, 4);
    opened(1000000, 0, 0);   // a file with sound only
    control->UpdateScreen();
    EXPECT_EQ(control->geometry(), QRect(1, 2, 3, 4));
}

TEST_F(ControlFixture, PositionsAndJumpsAreMeasuredInMicroseconds)
{
    opened(10000000, 320, 240);
    std::vector<std::pair<int64_t, int64_t>> seen;
    control->SetOnPosition([&](int64_t v, int64_t m) { seen.emplace_back(v, m); });
    at(2000000);
    EXPECT_EQ(seen.back(), std::make_pair(int64_t(2000000), int64_t(10000000)));
    EXPECT_EQ(control->playTime(), 2000);
    EXPECT_EQ(control->MaxTime(), 10000);

    log.clear();
    control->Forward();   // from the last reported position, not from the sought one
    control->Forward();
    control->seek(50, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"seek 7000000", "seek 7000000", "seek 5000000 wait"}));
}

// Rewind and Forward stay within the file: never before its start; at or past its end they pause
// at the end instead of letting the file end (which would take it back to its start).
TEST_F(ControlFixture, JumpsStayWithinTheFile)
{
    struct Case {
        int64_t durationUs, atUs;
        bool forward;
        std::vector<std::string> expected;
    } cases[] = {
        {10000000, 2000000, false, {"seek 0"}},
        {10000000, 0, false, {"seek 0"}},
        {10000000, 7000000, false, {"seek 2000000"}},
        {10000000, 4000000, true, {"seek 9000000"}},
        {10000000, 4999999, true, {"seek 9999999"}},
        {10000000, 5000000, true, {"pause", "seek 10000000"}},
        {10000000, 8000000, true, {"pause", "seek 10000000"}},
        {10000000, 10000000, true, {"pause", "seek 10000000"}},
        {0, 8000000, true, {"seek 13000000"}},   // no length known: nothing to stop at
    };
    for (const auto& c : cases) {
        opened(c.durationUs, 320, 240);
        at(c.atUs);
        log.clear();
        if (c.forward)
            control->Forward();
        else
            control->Rewind();
        EXPECT_EQ(log, c.expected) << (c.forward ? "forward from " : "rewind from ") << c.atUs;
    }
}

// A stopped file is at its start: the position says so with the stop, and the play time is 0.
TEST_F(ControlFixture, AStopTakesThePositionBackToTheStart)
{
    opened(10000000, 320, 240);
    at(6000000);
    std::vector<std::string> seen;
    control->SetOnPlayState([&](int v) { seen.push_back("state " + std::to_string(v)); });
    control->SetOnPosition([&](int64_t v, int64_t m) {
        seen.push_back("position " + std::to_string(v) + " of " + std::to_string(m) + " at " +
                       std::to_string(control->playTime()));
    });
    engine->onPlayState(player::psPause);
    EXPECT_EQ(control->playTime(), 6000);
    engine->onPlayState(player::psStop);
    EXPECT_EQ(seen, (std::vector<std::string>{"state 1", "state 4", "position 0 of 10000000 at 0"}));
    EXPECT_EQ(control->MaxTime(), 10000);
}

TEST_F(ControlFixture, AFileThatCannotBePlayedIsToldByItsName)
{
    std::vector<std::string> told;
    engine->onOpenFailed("clips/broken.mp4");   // nobody listening: nothing happens
    control->SetOnOpenFailed([&](const std::string& name) { told.push_back(name); });
    engine->onOpenFailed("clips/broken.mp4");
    EXPECT_EQ(told, (std::vector<std::string>{"clips/broken.mp4"}));
}

TEST_F(ControlFixture, SeekWithAnEmptyRangeDoesNothing)
{
    opened(10000000, 320, 240);
    log.clear();
    control->seek(5, 0);
    control->seek(0, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ControlFixture, TrackSeekPausesAndResumesOnlyWhenItWasPlaying)
{
    opened(10000000, 320, 240);
    struct Case {
        int state;
        bool seeking;
        std::vector<std::string> expected;
    } cases[] = {
        {player::psPlay, false, {"pause", "seek 2500000 wait", "resume"}},
        {player::psResume, false, {"pause", "seek 2500000 wait", "resume"}},
        {player::psPause, false, {"pause", "seek 2500000 wait"}},
        {player::psPlay, true, {}},   // a seek running: ignored
    };
    for (const auto& c : cases) {
        engine->st = c.state;
        engine->busySeeking = c.seeking;
        log.clear();
        control->MoveFromCurrentPosition(25.0f, 100.0f);
        EXPECT_EQ(log, c.expected) << "state " << c.state;
    }
}

TEST_F(ControlFixture, EndOfFileIsReportedAfterReturningToTheStartPaused)
{
    opened(1000000, 320, 240);
    std::vector<std::string> atEvent;
    bool playingAtEvent = true;
    control->SetOnPlayState([&](int v) {
        atEvent = log;
        playingAtEvent = control->Playing();
        EXPECT_EQ(v, player::psEnd);
    });
    engine->st = player::psEnd;
    log.clear();
    engine->onPlayState(player::psEnd);
    // Paused before the seek: the sound decoded from the start is never heard.
    EXPECT_EQ(atEvent, (std::vector<std::string>{"pause", "seek 0"}));
    EXPECT_FALSE(playingAtEvent);
}

TEST_F(ControlFixture, OtherStatesPassThroughUntouched)
{
    std::vector<int> seen;
    control->SetOnPlayState([&](int v) { seen.push_back(v); });
    for (int s : {0, 1, 2, 3, 4})
        engine->onPlayState(s);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(std::find(log.begin(), log.end(), "pause") == log.end());
}

TEST_F(ControlFixture, PlayingOnlyInThePlayAndResumeStates)
{
    for (int s = 0; s <= 5; ++s) {
        engine->st = s;
        EXPECT_EQ(control->Playing(), s == player::psPlay || s == player::psResume) << s;
    }
}

TEST_F(ControlFixture, VolumeKeepsTheLowByte)
{
    struct Case {
        int set, read;
    } cases[] = {{0, 0}, {102, 102}, {128, 128}, {255, 255}, {300, 44}, {256, 0}, {-1, 255}};
    for (const auto& c : cases) {
        control->SetVolume(c.set);
        EXPECT_EQ(control->Volume(), c.read) << c.set;
    }
}

struct NameFixture : ControlFixture {
    plat::core::TempDir dir{"player-names"};
    std::string upperName, mixedName;
    void SetUp() override
    {
        ControlFixture::SetUp();
        // Names relative to the working folder, so that one of them has no lower-case letter.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ASSERT_EQ(::mkdir("CLIPS", 0700), 0);
        upperName = "CLIPS/A.MP4";
        mixedName = "CLIPS/b.mp4";
        ASSERT_TRUE(plat::core::writeFile(upperName, "x"));
        ASSERT_TRUE(plat::core::writeFile(mixedName, "x"));
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        ControlFixture::TearDown();
    }
    std::filesystem::path previous;
    int opens() const
    {
        int n = 0;
        for (const auto& l : log)
            n += l.rfind("open ", 0) == 0;
        return n;
    }
};

TEST_F(NameFixture, OpeningComparesTheUpperCasedCurrentNameWithTheGivenOne)
{
    control->SetFilename(mixedName);
    EXPECT_EQ(opens(), 1);
    control->SetFilename(mixedName);   // mixed case: differs from its upper-cased self, opens again
    EXPECT_EQ(opens(), 2);
    control->SetFilename(upperName);
    EXPECT_EQ(opens(), 3);
    control->SetFilename(upperName);   // all upper case: the same name, nothing happens
    EXPECT_EQ(opens(), 3);
    std::vector<std::string> told;
    control->SetOnOpenFailed([&](const std::string& name) { told.push_back(name); });
    control->SetFilename(dir.path() + "/missing.mp4");   // told at once, never tried
    control->SetFilename(dir.path());
    control->SetFilename("");                            // no name: nothing to tell
    EXPECT_EQ(opens(), 3);
    EXPECT_EQ(control->Filename(), upperName);
    EXPECT_EQ(told, (std::vector<std::string>{dir.path() + "/missing.mp4", dir.path()}));
}

TEST_F(NameFixture, PlayAfterStopOpensTheFileAgainWhateverTheCaseOfItsName)
{
    for (const std::string& name : {mixedName, upperName}) {
        control->SetFilename(name);
        control->Stop();
        log.clear();
        control->Play();
        EXPECT_EQ(log, (std::vector<std::string>{"open " + name, "resume"})) << name;
    }
    log.clear();
    engine->st = player::psPause;
    control->Play();   // not stopped: only resumes
    EXPECT_EQ(log, (std::vector<std::string>{"resume"}));

    // A stopped file removed meanwhile is told, not opened.
    std::vector<std::string> told;
    control->SetOnOpenFailed([&](const std::string& name) { told.push_back(name); });
    control->SetFilename(mixedName);
    control->Stop();
    std::filesystem::remove(mixedName);
    log.clear();
    control->Play();
    EXPECT_EQ(log, (std::vector<std::string>{"resume"}));
    EXPECT_EQ(told, (std::vector<std::string>{mixedName}));
}

TEST_F(ControlFixture, CaptureCopiesTheCurrentPicture)
{
    EXPECT_EQ(control->Capture(), nullptr);
    engine->shown.width = 3;
    engine->shown.height = 2;
    engine->shown.pixels = {1, 2, 3, 4, 5, 0xFF00FF00u};
    PlayerBitmap* b = control->Capture();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(b->stride, 12);
    const auto* px = reinterpret_cast<const uint32_t*>(playerBitmapPixels(b));
    EXPECT_EQ(px[5], 0xFF00FF00u);
    std::free(b);
}

} // namespace
