// The media player library as the program uses it: loaded from the program folder, driven
// through its exported functions, playing video and sound files that the tests write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <dlfcn.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();   // the address checker's count
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/core/temp_dir.h"
#include "platform/core/text.h"
#include "support/media/sample_clip.h"
#include "player/player_library.h"
#include "tests/player/av_clip.h"

namespace {

using player_test::writeNumberedClip;

// The number of the frame a capture shows (-1 without one).
int frameNumber(PlayerBitmap* b)
{
    if (!b)
        return -1;
    const uint8_t* p = playerBitmapPixels(b) + (b->height / 2) * b->stride + (b->width / 2) * 4;
    int n = player_test::numberOfColour(p[1], p[0]);
    std::free(b);
    return n;
}

// A mono 16-bit sound file of a 440 Hz tone.
bool writeToneWav(const std::string& path, int rate, double seconds)
{
    return test_media::writeSampleWav(path, uint32_t(rate), int(rate * seconds), uint32_t(rate));
}

struct Events {
    std::vector<int> states;
    std::vector<std::pair<int64_t, int64_t>> positions;
    std::vector<std::tuple<int64_t, int, int>> opens;
    std::vector<std::string> failures;   // files that could not be opened
    int offThread = 0;
    int wrongData = 0;
    // what the player said while it reported the end
    int statusAtEnd = -1;
    size_t positionsAtEnd = 0;
    bool playingAtEnd = true;
    PlayerExports* lib = nullptr;
    bool frameAtPosition = false;   // capture the frame shown at every position event
    std::vector<int> frames;

    void check(void* data)
    {
        wrongData += data != this;
        offThread += QThread::currentThread() != qApp->thread();
    }
    static void onState(void* data, int32_t s)
    {
        auto* e = static_cast<Events*>(data);
        e->check(data);
        e->states.push_back(s);
        if (s == 5) {
            e->positionsAtEnd = e->positions.size();
            e->statusAtEnd = e->lib->getPlayStatus();
            e->playingAtEnd = e->lib->Playing();
        }
    }
    static void onPosition(void* data, int64_t v, int64_t m)
    {
        auto* e = static_cast<Events*>(data);
        e->check(data);
        e->positions.emplace_back(v, m);
        if (e->frameAtPosition)
            e->frames.push_back(frameNumber(e->lib->Capture()));
    }
    static void onOpen(void* data, int64_t d, int32_t w, int32_t h)
    {
        auto* e = static_cast<Events*>(data);
        e->check(data);
        e->opens.emplace_back(d, w, h);
    }
    static void onOpenFailed(void* data, const char16_t* name)
    {
        auto* e = static_cast<Events*>(data);
        e->check(data);
        e->failures.push_back(name ? plat::core::utf16ToUtf8(name) : std::string("(null)"));
    }
};

// Serves the event loop until pred holds; false when it still does not after a generous while
// (a guard against hanging, not a measure of speed).
template <class Pred>
bool pumpUntil(Pred pred, int guardMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > guardMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::u16string u16(const std::string& s) { return plat::core::utf8ToUtf16(s); }

struct PlayerFixture : ::testing::Test {
    static PlayerLibrary lib;
    static plat::core::TempDir* media;
    static std::string clip1s, clip10s, tone, brokenAvi, withSound;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(lib.load()) << lib.lastError();
        media = new plat::core::TempDir("player-media");
        clip1s = media->file("one second.mp4");
        clip10s = media->file("ten-seconds.mp4");
        tone = media->file("tone.wav");
        std::string avi = media->file("whole.avi");
        ASSERT_TRUE(writeNumberedClip(clip1s, 160, 120, 25, 25));
        ASSERT_TRUE(writeNumberedClip(clip10s, 160, 120, 100, 10));
        ASSERT_TRUE(writeToneWav(tone, 22050, 0.6));
        withSound = media->file("recording.mp4");
        ASSERT_TRUE(player_test::writeClipWithSound(withSound, 160, 120, 50, 25));
        // an AVI cut off in the middle: its index and its second half are gone
        ASSERT_TRUE(writeNumberedClip(avi, 160, 120, 50, 25));
        std::string bytes;
        ASSERT_TRUE(plat::core::readFile(avi, bytes));
        brokenAvi = media->file("cut.avi");
        ASSERT_TRUE(plat::core::writeFile(brokenAvi, bytes.substr(0, bytes.size() / 2)));
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    QWidget parent;
    Events ev;
    QWidget* window = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(lib.loaded());
        parent.resize(800, 600);
        ev.lib = &lib;
    }
    void TearDown() override
    {
        lib.Release();
        EXPECT_EQ(ev.offThread, 0);
        EXPECT_EQ(ev.wrongData, 0);
    }
    void create()
    {
        window = static_cast<QWidget*>(lib.Create(&parent, u"libav"));
        ASSERT_NE(window, nullptr);
        lib.setEvent_ChangeStatus(reinterpret_cast<void*>(&Events::onState), &ev);
        lib.setEvent_ChangePosition(reinterpret_cast<void*>(&Events::onPosition), &ev);
        lib.setEvent_OpenFile(reinterpret_cast<void*>(&Events::onOpen), &ev);
        lib.setEvent_OpenFailed(reinterpret_cast<void*>(&Events::onOpenFailed), &ev);
    }
    // Asks for a file and waits until the player has opened it or said that it cannot.
    void open(const std::string& file)
    {
        const size_t settled = ev.opens.size() + ev.failures.size();
        lib.setFilename(u16(file).c_str());
        ASSERT_TRUE(pumpUntil([&] { return ev.opens.size() + ev.failures.size() > settled; })) << file;
    }
    std::string filename() const
    {
        const char16_t* n = lib.getFilename();
        return n ? plat::core::utf16ToUtf8(n) : std::string("(null)");
    }
    bool sawState(int s) const { return std::find(ev.states.begin(), ev.states.end(), s) != ev.states.end(); }
};

PlayerLibrary PlayerFixture::lib;
plat::core::TempDir* PlayerFixture::media = nullptr;
std::string PlayerFixture::clip1s, PlayerFixture::clip10s, PlayerFixture::tone, PlayerFixture::brokenAvi,
    PlayerFixture::withSound;

TEST_F(PlayerFixture, ExportsExactlyThePlayersFunctions)
{
    const PlayerExports& e = lib;
    const void* all[] = {
        (void*)e.GetVersion, (void*)e.Create, (void*)e.Release, (void*)e.Pause, (void*)e.Stop, (void*)e.Play,
        (void*)e.Rewind, (void*)e.Forward, (void*)e.UpdateScreen, (void*)e.setFilename, (void*)e.getFilename,
        (void*)e.setPlayTime, (void*)e.getPlayTime, (void*)e.getTotalTime, (void*)e.setAudioVolume,
        (void*)e.getAudioVolume, (void*)e.Playing, (void*)e.getPlayStatus, (void*)e.setEvent_ChangeStatus,
        (void*)e.setEvent_ChangePosition, (void*)e.setEvent_OpenFile, (void*)e.setSeek, (void*)e.setVisible,
        (void*)e.getVisible, (void*)e.setBounds, (void*)e.Capture, (void*)e.setEvent_OpenFailed};
    for (size_t i = 0; i < std::size(all); ++i)
        EXPECT_NE(all[i], nullptr) << "export " << i;
    // the library's own code stays hidden
    void* h = dlopen(PlayerLibrary::defaultPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dlsym(h, "_ZN13TCustomPlayer4PlayEv"), nullptr);
    EXPECT_EQ(dlsym(h, "_ZN4plat4core10Dispatcher4mainEv"), nullptr);
    dlclose(h);
    EXPECT_EQ(std::u16string(lib.GetVersion()), u"v1.2");
}

TEST_F(PlayerFixture, WithoutAPlayerEveryExportDoesNothing)
{
    auto idle = [&] {
        lib.Play();
        lib.Pause();
        lib.Stop();
        lib.Rewind();
        lib.Forward();
        lib.UpdateScreen();
        lib.setFilename(u16(clip1s).c_str());
        lib.setFilename(nullptr);
        lib.setPlayTime(5);
        lib.setAudioVolume(50);
        lib.setSeek(1, 2);
        lib.setVisible(true);
        lib.setBounds(PlayerRect{0, 0, 10, 10});
        lib.setEvent_ChangeStatus(reinterpret_cast<void*>(&Events::onState), &ev);
        EXPECT_EQ(lib.getFilename(), nullptr);
        EXPECT_EQ(lib.getPlayTime(), 0);
        EXPECT_EQ(lib.getTotalTime(), 0);
        EXPECT_EQ(lib.getAudioVolume(), 0);
        EXPECT_FALSE(lib.Playing());
        EXPECT_EQ(lib.getPlayStatus(), 0);
        EXPECT_FALSE(lib.getVisible());
        EXPECT_EQ(lib.Capture(), nullptr);
    };
    idle();   // before Create
    create();
    lib.Release();
    idle();   // after Release
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(ev.states.empty());
    EXPECT_TRUE(ev.opens.empty());
}

TEST_F(PlayerFixture, PlaysToTheEndAndRestsPausedAtTheStart)
{
    create();
    EXPECT_EQ(window->parentWidget()->parentWidget(), &parent);
    open(clip1s);
    // the file-open event comes with the name set, and the file plays at once
    ASSERT_EQ(ev.opens.size(), 1u);
    EXPECT_NEAR(double(std::get<0>(ev.opens[0])), 1000000.0, 50000.0);
    EXPECT_EQ(std::get<1>(ev.opens[0]), 160);
    EXPECT_EQ(std::get<2>(ev.opens[0]), 120);
    EXPECT_TRUE(lib.Playing());
    EXPECT_EQ(filename(), clip1s);
    EXPECT_NEAR(double(lib.getTotalTime()), 1000.0, 50.0);

    ASSERT_TRUE(pumpUntil([&] { return sawState(5); }));
    EXPECT_EQ(ev.states.front(), 0);
    EXPECT_EQ(ev.statusAtEnd, 1);   // already paused when the end is reported
    EXPECT_FALSE(ev.playingAtEnd);
    // positions rose through the file, each with the duration
    ASSERT_GE(ev.positionsAtEnd, 5u);
    EXPECT_GE(ev.positions[ev.positionsAtEnd - 1].first, 800000);
    EXPECT_EQ(ev.positions[ev.positionsAtEnd - 1].second, std::get<0>(ev.opens[0]));
    // and it goes back to the first frame
    ASSERT_TRUE(pumpUntil([&] { return ev.positions.back().first == 0; }));
    EXPECT_EQ(frameNumber(lib.Capture()), 0);
    EXPECT_FALSE(lib.Playing());
    EXPECT_EQ(lib.getPlayTime(), 0);
}

TEST_F(PlayerFixture, SeekReturnsWithThePictureAtTheTarget)
{
    create();
    open(clip10s);
    lib.Pause();
    lib.setSeek(50, 100);   // half of 10 s
    EXPECT_EQ(frameNumber(lib.Capture()), 50);
    ASSERT_TRUE(pumpUntil([&] { return !ev.positions.empty() && ev.positions.back().first == 5000000; }));
    EXPECT_EQ(lib.getPlayTime(), 5000);

    lib.setSeek(20, 100);
    ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() == 2000; }));
    lib.Rewind();   // 2 s in: goes to the start
    ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() == 0; }));
    EXPECT_EQ(frameNumber(lib.Capture()), 0);
    lib.Forward();
    ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() == 5000; }));
    EXPECT_EQ(frameNumber(lib.Capture()), 50);
    EXPECT_EQ(lib.getPlayStatus(), 1);   // seeking kept the pause

    // While playing, the waiting seek returns with the picture at the target too (playing goes on
    // from there: some pictures later on a busy machine, but never a second).
    lib.Play();
    for (float at : {20.f, 50.f, 30.f}) {
        lib.setSeek(at, 100);
        const int frame = frameNumber(lib.Capture());
        EXPECT_GE(frame, int(at));
        EXPECT_LT(frame, int(at) + 10);
    }
    EXPECT_TRUE(lib.Playing());
}

// Forward near the end goes to the end and rests there, playing or paused; it never wraps to the
// start, and Rewind never goes before it.
TEST_F(PlayerFixture, ForwardAndRewindStayWithinTheFile)
{
    create();
    open(clip10s);
    lib.Pause();
    lib.setSeek(100, 100);   // the last picture, as a waiting seek to the end shows it
    const int lastFrame = frameNumber(lib.Capture());
    ASSERT_GT(lastFrame, 90);
    ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() > 9000; }));
    const int64_t endMs = lib.getPlayTime();
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        lib.Pause();
        lib.setSeek(75, 100);
        ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() >= 7000 && lib.getPlayTime() < 8000; }))
            << lib.getPlayTime();
        if (playing)
            lib.Play();
        const size_t ends = size_t(std::count(ev.states.begin(), ev.states.end(), 5));
        lib.Forward();   // within 5 s of the end: to the last picture, paused
        ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() == endMs; })) << lib.getPlayTime();
        EXPECT_EQ(frameNumber(lib.Capture()), lastFrame);
        pumpUntil([] { return false; }, 300);   // it does not go on to end and back to the start
        EXPECT_EQ(lib.getPlayTime(), endMs);
        EXPECT_EQ(frameNumber(lib.Capture()), lastFrame);
        EXPECT_EQ(lib.getPlayStatus(), 1);
        EXPECT_EQ(size_t(std::count(ev.states.begin(), ev.states.end(), 5)), ends);
    }
    lib.setSeek(20, 100);
    ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() >= 1500 && lib.getPlayTime() < 2500; }));
    lib.Rewind();
    ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() == 0; }));
    EXPECT_EQ(frameNumber(lib.Capture()), 0);
}

TEST_F(PlayerFixture, PauseResumeStopAndPlayAgain)
{
    create();
    open(clip10s);
    lib.Pause();
    EXPECT_FALSE(lib.Playing());
    lib.Play();
    EXPECT_TRUE(lib.Playing());
    lib.Stop();
    EXPECT_EQ(lib.getPlayStatus(), 4);
    EXPECT_FALSE(lib.Playing());
    EXPECT_EQ(frameNumber(lib.Capture()), -1);   // a stopped player has no picture
    // A stopped file is at its start: its position says so.
    ASSERT_TRUE(pumpUntil([&] { return !ev.positions.empty() && ev.positions.back().first == 0; }));
    EXPECT_EQ(lib.getPlayTime(), 0);
    EXPECT_EQ(ev.positions.back().second, std::get<0>(ev.opens[0]));
    lib.Play();   // opens the file again, which then plays
    ASSERT_TRUE(pumpUntil([&] { return lib.Playing() && ev.states.size() >= 5; }));
    EXPECT_EQ(ev.states, (std::vector<int>{0, 1, 2, 4, 0}));
    EXPECT_EQ(ev.opens.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return frameNumber(lib.Capture()) >= 0; }));
}

TEST_F(PlayerFixture, DamagedOrMissingFilesLeaveThePlayerAsItWas)
{
    std::string empty = media->file("empty.mp4"), junk = media->file("junk.mp4"), text = media->file("notes.avi");
    ASSERT_TRUE(plat::core::writeFile(empty, ""));
    ASSERT_TRUE(plat::core::writeFile(text, "this is not a video\n"));
    std::string noise(64 * 1024, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919u) >> 3);
    ASSERT_TRUE(plat::core::writeFile(junk, noise));
    // pictures wider than any picture may be: skipped, never allocated, so nothing is left to play
    std::string wide = media->file("wide.nut");
    ASSERT_TRUE(player_test::runFfmpeg(
        {"-f", "lavfi", "-i", "color=gray:s=16400x2:r=5:d=0.4", "-c:v", "rawvideo", "-pix_fmt", "gray", wide}));

    create();
    open(clip10s);
    lib.Pause();
    // Each is told by the name given, once; the file before plays on.
    const std::vector<std::string> bad = {media->file("missing.mp4"), empty, junk, text, media->path(), wide};
    for (const std::string& file : bad) {
        open(file);
        ASSERT_FALSE(ev.failures.empty());
        EXPECT_EQ(ev.failures.back(), file);
        EXPECT_EQ(filename(), clip10s) << file;
        EXPECT_EQ(lib.getPlayStatus(), 1) << file;
    }
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(ev.failures, bad);
    EXPECT_EQ(ev.opens.size(), 1u);
}

TEST_F(PlayerFixture, ACutOffFilePlaysWhatIsThereAndEnds)
{
    create();
    open(brokenAvi);
    ASSERT_EQ(ev.opens.size(), 1u) << "the half that is there opens";
    EXPECT_TRUE(ev.failures.empty());
    ASSERT_TRUE(pumpUntil([&] { return sawState(5); }));
    EXPECT_FALSE(lib.Playing());
}

TEST_F(PlayerFixture, SoundOnlyFilePlaysToItsEnd)
{
    create();
    open(tone);
    ASSERT_EQ(ev.opens.size(), 1u);
    EXPECT_NEAR(double(std::get<0>(ev.opens[0])), 600000.0, 30000.0);
    EXPECT_EQ(std::get<1>(ev.opens[0]), 0);
    EXPECT_EQ(std::get<2>(ev.opens[0]), 0);
    EXPECT_TRUE(lib.Playing());
    ASSERT_TRUE(pumpUntil([&] { return sawState(5); }));
    bool rose = false;
    for (const auto& p : ev.positions)
        rose = rose || p.first >= 300000;
    EXPECT_TRUE(rose);
    EXPECT_EQ(lib.Capture(), nullptr);
}

// Sound files by the rate their header claims: rates that sound is recorded at play; rates beyond
// them (a damaged header) are told as a file that cannot be played, at once and without the
// gigabytes that following them would take (a resampler for 2^31 Hz, hours of sound per packet at
// 1 Hz); the file playing before plays on.
TEST_F(PlayerFixture, SoundRatesBeyondWhatIsRecordedAreADamagedFile)
{
    struct Case {
        uint32_t rate;
        bool plays;
    } cases[] = {{1, false}, {100, false}, {3999, false}, {4000, true},    {8000, true},
                 {44100, true}, {384000, true}, {384001, false}, {2147483647u, false}, {4294967295u, false}};
    create();
    open(clip10s);
    lib.Pause();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string wav = media->file("rate-" + std::to_string(c.rate) + ".wav");
        ASSERT_TRUE(test_media::writeSampleWav(wav, c.rate, 4000, 44100));
        const size_t opened = ev.opens.size(), failed = ev.failures.size();
        open(wav);
        EXPECT_EQ(ev.opens.size(), opened + (c.plays ? 1 : 0));
        EXPECT_EQ(ev.failures.size(), failed + (c.plays ? 0 : 1));
        if (c.plays) {
            EXPECT_EQ(filename(), wav);
            EXPECT_TRUE(lib.Playing());
            lib.Stop();   // at once, whatever the rate
            EXPECT_FALSE(lib.Playing());
            open(clip10s);
            lib.Pause();
        } else {
            EXPECT_EQ(filename(), clip10s);
            EXPECT_EQ(lib.getPlayStatus(), 1);
        }
    }
}

TEST_F(PlayerFixture, VolumeBoundsAndVisibility)
{
    create();
    lib.setAudioVolume(300);
    EXPECT_EQ(lib.getAudioVolume(), 44);
    lib.setAudioVolume(102);
    EXPECT_EQ(lib.getAudioVolume(), 102);

    QWidget* panel = window->parentWidget();
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 800, 600));   // fills its parent at first
    lib.setBounds(PlayerRect{10, 20, 650, 500});
    EXPECT_EQ(panel->geometry(), QRect(10, 20, 640, 480));
    parent.resize(900, 700);
    EXPECT_EQ(panel->geometry(), QRect(10, 20, 640, 480));   // the caller's bounds stay

    lib.setVisible(false);
    EXPECT_FALSE(lib.getVisible());
    lib.setVisible(true);
    EXPECT_TRUE(lib.getVisible());

    open(clip10s);
    lib.UpdateScreen();
    EXPECT_EQ(window->geometry(), QRect(0, 0, 640, 480));
}

TEST_F(PlayerFixture, ReleaseOrASecondCreateEndsAPlayingPlayer)
{
    create();
    open(clip10s);
    QPointer<QWidget> first = window;
    QPointer<QWidget> firstPanel = window->parentWidget();
    ASSERT_TRUE(pumpUntil([&] { return ev.positions.size() >= 3; }));
    create();   // the first player is released, not left running
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstPanel.isNull());
    EXPECT_EQ(lib.getFilename(), std::u16string());
    open(clip10s);
    EXPECT_TRUE(lib.Playing());
    lib.Release();
    EXPECT_FALSE(lib.Playing());
    size_t seen = ev.positions.size();
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(ev.positions.size(), seen);   // nothing more arrives from a released player
}

TEST_F(PlayerFixture, TheCallersWindowMayGoBeforeRelease)
{
    auto* host = new QWidget;
    host->resize(320, 240);
    ASSERT_NE(lib.Create(host, u"libav"), nullptr);
    lib.setFilename(u16(clip10s).c_str());
    ASSERT_TRUE(pumpUntil([&] { return lib.Playing(); }));
    delete host;   // frees the panel and the player with it
    EXPECT_FALSE(lib.Playing());
    EXPECT_EQ(lib.Capture(), nullptr);
    lib.Release();
}

TEST_F(PlayerFixture, PictureAndSoundPlayInStep)
{
    ev.frameAtPosition = true;
    create();
    open(withSound);
    ASSERT_EQ(ev.opens.size(), 1u);
    EXPECT_NEAR(double(std::get<0>(ev.opens[0])), 2000000.0, 100000.0);
    ASSERT_TRUE(pumpUntil([&] { return sawState(5); }));
    ev.frameAtPosition = false;
    // every position reported is that of a picture shown: the one on the screen when the event
    // is handled is that picture or, when the main thread was slow, one a little later
    size_t ended = ev.positionsAtEnd;
    for (size_t i = 0; i < ev.frames.size() && i < ended; ++i) {
        int expected = int(std::lround(double(ev.positions[i].first) * 25 / 1e6));
        EXPECT_GE(ev.frames[i], expected) << i;
        EXPECT_LE(ev.frames[i], expected + 12) << i;
    }
    ASSERT_GE(ended, 10u);
    EXPECT_GE(ev.positions[ended - 1].first, 1900000);

    // sought while playing, it plays on from there
    lib.Play();
    lib.setSeek(50, 100);
    EXPECT_EQ(frameNumber(lib.Capture()), 25);
    size_t from = ev.positions.size();
    ASSERT_TRUE(pumpUntil([&] { return ev.positions.size() > from + 3; }));
    EXPECT_GE(ev.positions.back().first, 1000000);
    EXPECT_TRUE(lib.Playing());
}

// The sound output written to a file (the disk sound driver) while a sound file plays.
struct SoundOutFixture : PlayerFixture {
    std::string out;
    void SetUp() override
    {
        PlayerFixture::SetUp();
        out = media->file("sound-out.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "5", 1);
    }
    void TearDown() override
    {
        PlayerFixture::TearDown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

TEST_F(SoundOutFixture, SoundIsPlayedWholeAtTheSetVolume)
{
    struct Case {
        int volume;
        double peak;
    } cases[] = {{128, 8000}, {300, 8000.0 * 44 / 128}, {0, 0}};
    for (const auto& c : cases) {
        ev = Events{};
        ev.lib = &lib;
        create();
        lib.setAudioVolume(c.volume);
        open(tone);
        ASSERT_TRUE(pumpUntil([&] { return sawState(5); }));
        lib.Release();   // closes the output, and so the file
        std::string raw;
        ASSERT_TRUE(plat::core::readFile(out, raw));
        const auto* pcm = reinterpret_cast<const int16_t*>(raw.data());
        const size_t n = raw.size() / 2;
        size_t sounding = 0;
        int peak = 0;
        for (size_t i = 0; i < n; ++i) {
            int a = std::abs(int(pcm[i]));
            peak = std::max(peak, a);
            if (a > 0)
                ++sounding;
        }
        EXPECT_NEAR(peak, c.peak, c.peak * 0.05 + 1) << "volume " << c.volume;
        if (c.peak > 0) {
            // The output is mono at the file's rate: 0.6 s of tone, none lost and none twice. The
            // samples of the tone are counted (the tone is zero only at a few crossings), not its
            // span: a busy machine may starve the output, which then plays silence in between.
            EXPECT_NEAR(double(sounding) / 22050, 0.6, 0.02) << "volume " << c.volume;
        }
    }
}

TEST(PlayerLibraryLoading, AMissingOrUnloadableLibraryLeavesEveryExportUnbound)
{
    plat::core::TempDir dir("player-load");
    std::string notALibrary = dir.file(player_api::kLibraryFile);
    ASSERT_TRUE(plat::core::writeFile(notALibrary, "not a library"));
    for (const std::string& path : {dir.file("missing.so"), notALibrary, std::string(player_api::kLibraryFile)}) {
        PlayerLibrary l;
        EXPECT_FALSE(l.load(path)) << path;
        EXPECT_FALSE(l.loaded());
        EXPECT_EQ(l.Create, nullptr);
        EXPECT_EQ(l.Capture, nullptr);
        EXPECT_EQ(l.getPlayStatus, nullptr);
    }
}

// Memory allocated and not freed in this process, in MiB (freed blocks that the address checker
// keeps aside do not count).
double heapMiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return double(__sanitizer_get_current_allocated_bytes()) / 1048576.0;
#else
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
#endif
}

// Files the ffmpeg program makes, damaged as files met in the wild are.
struct DamagedFileFixture : PlayerFixture {
    static std::string shortVideo, coverOnly, wildStamp, sizeChange;
    static void SetUpTestSuite()
    {
        PlayerFixture::SetUpTestSuite();
        using player_test::runFfmpeg;
        // one second of pictures, ten minutes of stereo sound
        shortVideo = media->file("short video.mkv");
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=red:s=64x48:r=10:d=1", "-f", "lavfi", "-i",
                               "sine=f=440:r=44100:d=600", "-ac", "2", "-c:v", "mpeg4", "-c:a", "ac3", shortVideo}));
        // three seconds of sound whose only picture is its cover
        coverOnly = media->file("cover.mp3");
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:r=44100:d=3", "-f", "lavfi", "-i",
                               "color=red:s=64x48:d=1", "-map", "0", "-map", "1", "-frames:v", "1", "-c:a",
                               "libmp3lame", "-c:v", "mjpeg", "-disposition:v:0", "attached_pic", coverOnly}));
        // no duration (written to a pipe) and one picture stamped 28 hours on
        wildStamp = media->file("wild stamp.mkv");
        std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=blue:s=64x48:r=25:d=3 -c:v mpeg4 "
                          "-bsf:v 'setts=pts=if(eq(N\\,20)\\,PTS+100000000\\,PTS)' -f matroska pipe:1 > '" +
                          wildStamp + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // 160 x 120, then 320 x 120 in the same stream
        sizeChange = media->file("size change.ts");
        const std::string a = media->file("a.ts"), b = media->file("b.ts");
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=green:s=160x120:r=25:d=1", "-c:v", "mpeg2video", a}));
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=green:s=320x120:r=25:d=2", "-c:v", "mpeg2video", b}));
        std::string pa, pb;
        ASSERT_TRUE(plat::core::readFile(a, pa));
        ASSERT_TRUE(plat::core::readFile(b, pb));
        ASSERT_TRUE(plat::core::writeFile(sizeChange, pa + pb));
    }
};
std::string DamagedFileFixture::shortVideo, DamagedFileFixture::coverOnly, DamagedFileFixture::wildStamp,
    DamagedFileFixture::sizeChange;

// When the pictures stop and the sound plays on, the time shown goes on with the sound.
TEST_F(DamagedFileFixture, PositionEventsFollowTheSoundWhenThePicturesStop)
{
    for (const std::string* file : {&shortVideo, &coverOnly}) {
        SCOPED_TRACE(*file);
        ev = Events{};
        ev.lib = &lib;
        create();
        open(*file);
        ASSERT_EQ(ev.opens.size(), 1u);
        // a second and a half past the last picture (at most 1 s in)
        EXPECT_TRUE(pumpUntil([&] { return !ev.positions.empty() && ev.positions.back().first >= 2500000; }, 10000));
        EXPECT_TRUE(lib.Playing());
        int64_t last = -1;
        for (const auto& p : ev.positions) {
            EXPECT_GE(p.first, last);
            last = p.first;
        }
        lib.Release();
    }
}

TEST_F(DamagedFileFixture, AFarFutureStampInAFileOfUnknownLengthDoesNotHoldItBack)
{
    create();
    open(wildStamp);
    ASSERT_EQ(ev.opens.size(), 1u);
    EXPECT_EQ(std::get<0>(ev.opens[0]), 0);   // no duration known
    ASSERT_TRUE(pumpUntil([&] { return sawState(5); }));
    for (size_t i = 0; i < ev.positionsAtEnd; ++i)
        EXPECT_LT(ev.positions[i].first, 10000000) << i;
}

TEST_F(DamagedFileFixture, SoundStaysWithinItsLimitWhenThePicturesStop)
{
    create();
    const double before = heapMiB();
    open(shortVideo);
    ASSERT_EQ(ev.opens.size(), 1u);
    double most = before;
    auto watch = [&](int ms) {
        pumpUntil([&] {
            most = std::max(most, heapMiB());
            return false;
        }, ms);
    };
    watch(2000);
    // all ten minutes decoded would be 100 MiB
    EXPECT_LT(most - before, 40.0);
    EXPECT_TRUE(lib.Playing());

    // a waiting seek into the stretch without pictures returns with the last picture
    lib.setSeek(50, 100);
    PlayerBitmap* shown = lib.Capture();
    EXPECT_NE(shown, nullptr);
    std::free(shown);
    watch(1000);
    EXPECT_LT(most - before, 40.0);
    EXPECT_TRUE(lib.Playing());
}

TEST_F(DamagedFileFixture, TheLetterboxFollowsAFrameSizeThatChanges)
{
    create();
    open(sizeChange);
    ASSERT_EQ(ev.opens.size(), 1u);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(pumpUntil([&] { return window->geometry() == QRect(0, 150, 800, 300); }));
}

// Opens the clip of ten seconds from inside the open event of a shorter file.
void openOtherAtOpen(void* data, int64_t durationUs, int32_t, int32_t)
{
    if (durationUs < 5000000)
        static_cast<PlayerExports*>(data)->setFilename(plat::core::utf8ToUtf16(PlayerFixture::clip10s).c_str());
}

TEST_F(PlayerFixture, AnotherFileOpenedFromTheOpenEventTakesOver)
{
    create();
    lib.setEvent_OpenFile(reinterpret_cast<void*>(&openOtherAtOpen), static_cast<PlayerExports*>(&lib));
    lib.setFilename(u16(clip1s).c_str());
    ASSERT_TRUE(pumpUntil([&] { return filename() == clip10s && lib.Playing(); })) << filename();
    ASSERT_TRUE(pumpUntil([&] { return lib.getPlayTime() > 200; }));
    EXPECT_NEAR(double(lib.getTotalTime()), 10000.0, 150.0);
}

} // namespace
