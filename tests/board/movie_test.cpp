// The video object on a small clip that the test writes itself: the fit, the first frame, the
// end of the file, hiding, the stream, and destruction with a tick queued.
#include "board/u_KESTACanvasDrawObject.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/temp_dir.h"
#include "platform/gfx/recording_canvas.h"
#include "support/media/sample_clip.h"
#include "platform/media/decode/video_file_player.h"
#include "platform/ui/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace lumi::board;
using plat::core::Dispatcher;
using plat::media::PlayState;

namespace {

// The tests drive a TCustomDrawObject_Movie over a real player and a real clip, written once for
// the whole suite, while its repaint tick runs on hand-driven timers. Two kinds of time are
// therefore at work. Decoding runs in real time and its results come in through the main
// dispatcher, so a test calls settle or pumpUntil before it looks at the picture. The tick moves
// only through timers.advance, which makes the repaint counts exact.
constexpr int kFrames = 50;   // two seconds at 25 frames a second

class MovieObject : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new plat::core::TempDir("board_movie");
        clip = dir->file("clip.avi");
        // ASSERT_TRUE returns from the enclosing function, so it can stand only in one that
        // returns void, as here and in settle.
        ASSERT_TRUE(test_media::writeSampleClip(clip, 64, 36, kFrames, 25));
    }
    static void TearDownTestSuite() { delete dir; }
    // The tests pump the queue themselves, so the dispatcher has to belong to the thread that runs
    // the test body.
    void SetUp() override { Dispatcher::main().bindToCurrentThread(); }

    static bool pumpUntil(const std::function<bool()>& pred)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The limit is taken from steady_clock, so the fixture's ManualClock cannot stretch or
        // freeze it. The predicate is asked once more after the pump: a timeout gives false, and a
        // predicate must bear being called again after it was true.
        Dispatcher::main().pumpWhile([&] { return !pred() && std::chrono::steady_clock::now() < deadline; }, 1);
        return pred();
    }
    // The clip frame the object's picture shows, by its grey level.
    static int shownFrame(TCustomDrawObject_Movie& m)
    {
        const auto& b = m.Bitmap();
        // Until a frame has arrived the picture is a 10 pixel wide black placeholder, which has no
        // frame number and gives -1.
        if (b.width() != 64)
            return -1;
        const int level = plat::gfx::greenOf(b.pixel(32, 18));
        // The nearest level wins, not an equal one, so a slightly shifted grey still finds its
        // frame. On a tie the strict comparison keeps the lower frame number.
        int best = 0;
        for (int k = 1; k < kFrames; ++k)
            if (std::abs(test_media::sampleClipLevel(k, kFrames) - level) <
                std::abs(test_media::sampleClipLevel(best, kFrames) - level))
                best = k;
        return best;
    }
    // Serves the main thread until the player has nothing left to do.
    static void settle(TCustomDrawObject_Movie& m)
    {
        // A timeout here fails the test but leaves only this helper; the calling test body runs
        // on.
        ASSERT_TRUE(pumpUntil([&] { return m.Player().idle(); }));
        // An idle player may still have left a finished frame in the queue, and the picture
        // changes only once that is handled.
        Dispatcher::main().processPending();
    }

    static inline plat::core::TempDir* dir = nullptr;
    static inline std::string clip;
    // Members are built in this order and destroyed in reverse, so the clock and the timers exist
    // before their scoped users and outlast them.
    plat::core::ManualClock clock;
    plat::core::ScopedClock use{clock};
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService useTimers{timers};
};

TEST_F(MovieObject, AssignFitsTheVideoAndShowsItsStartFramePaused)
{
    TCustomDrawObject_Movie movie;
    EXPECT_EQ(movie.ObjectType(), 9);
    movie.Assign(clip, {0, 0, 400, 400});
    EXPECT_EQ(movie.VideoWidth(), 64);
    EXPECT_EQ(movie.VideoHeight(), 36);
    // The 64x36 video is scaled by 400/64 = 6.25 to 400x225; the spare height of 175 is split into
    // 87.5 above and below.
    EXPECT_EQ(movie.Corners(), (TvgPolygon{{0, 87.5f}, {400, 87.5f}, {400, 312.5f}, {0, 312.5f}}));
    EXPECT_FALSE(movie.isPlay());
    EXPECT_EQ(movie.Player().state(), PlayState::Paused);
    EXPECT_TRUE(movie.FrameTimer().Enabled());
    settle(movie);
    EXPECT_EQ(shownFrame(movie), 1);   // opened at its second frame

    plat::gfx::RecordingCanvas rc(400, 400);
    movie.Drawing(rc, 400, 400);
    EXPECT_EQ(rc.text(), "drawBitmap 400x225 src=0,0,400,225 dst=0,87.5,400,312.5 o=1 fast");
    EXPECT_EQ(movie.Bitmap().width(), 64);   // the frame stays: it is not reloaded from the file
}

TEST_F(MovieObject, WhilePlayingTheTickAsksForARepaint)
{
    TCustomDrawObject_Movie movie;
    movie.Assign(clip, {0, 0, 64, 36});
    int draws = 0;
    movie.setOnDraw([&](TCustomDrawObject* sender) {
        EXPECT_EQ(sender, &movie);
        ++draws;
    });
    settle(movie);
    EXPECT_EQ(draws, 0);   // paused: the tick passes without a repaint
    // The same step of 110 yields one repaint after Play, so a count of zero here means that the
    // tick came and asked for nothing.
    timers.advance(110);
    EXPECT_EQ(draws, 0);
    movie.Play();
    timers.advance(110);   // one tick
    EXPECT_TRUE(movie.isPlay());
    EXPECT_EQ(draws, 1);
    // The handler refers to draws, which is declared after movie and so goes first; clearing it
    // keeps the destructor from reaching a dead counter.
    movie.setOnDraw(nullptr);
}

TEST_F(MovieObject, AtTheEndItRestsOnTheFirstFramePaused)
{
    TCustomDrawObject_Movie movie;
    movie.Assign(clip, {0, 0, 64, 36});
    int draws = 0;
    movie.setOnDraw([&](TCustomDrawObject*) { ++draws; });
    settle(movie);
    bool played = false;
    movie.Play();
    EXPECT_TRUE(movie.isPlay());
    // No timer is advanced here, so playback does not hang on the repaint tick. The wait also asks
    // for an idle player, because the return to the first frame needs decoding after isPlay has
    // turned false.
    ASSERT_TRUE(pumpUntil([&] {
        played = played || movie.isPlay();
        return !movie.isPlay() && movie.Player().idle();
    }));
    Dispatcher::main().processPending();
    EXPECT_TRUE(played);
    EXPECT_EQ(movie.Player().state(), PlayState::Paused);
    EXPECT_FALSE(movie.isPlay());
    EXPECT_EQ(shownFrame(movie), 0);

    // no repaints are asked for while it rests
    const int before = draws;
    timers.advance(1000);
    EXPECT_EQ(draws, before);
}

TEST_F(MovieObject, HidingAPlayingVideoStopsIt)
{
    TCustomDrawObject_Movie movie;
    movie.Assign(clip, {0, 0, 64, 36});
    settle(movie);
    movie.Play();
    ASSERT_TRUE(movie.isPlay());
    movie.setVisible(false);
    EXPECT_FALSE(movie.Visible());
    EXPECT_FALSE(movie.isPlay());
    // Stopping takes effect at once in isPlay, but the start frame still has to be decoded and
    // delivered before the picture can be checked.
    settle(movie);
    EXPECT_EQ(movie.Player().state(), PlayState::Paused);
    EXPECT_EQ(shownFrame(movie), 0);   // a stopped video waits at its start
    movie.setVisible(true);
    EXPECT_FALSE(movie.isPlay());
}

TEST_F(MovieObject, DestroyingAPlayingMovieEndsItsTicks)
{
    // Held by pointer so that it can be destroyed in mid-test, while the timers, the dispatcher
    // and draws live on to be checked.
    auto movie = std::make_unique<TCustomDrawObject_Movie>();
    int draws = 0;
    movie->setOnDraw([&](TCustomDrawObject*) { ++draws; });
    movie->Assign(clip, {0, 0, 64, 36});
    movie->Play();
    timers.advance(110);
    EXPECT_EQ(draws, 1);
    movie.reset();   // frames may still be queued for the freed object
    EXPECT_EQ(timers.running(), 0u);
    EXPECT_EQ(Dispatcher::main().pendingCount(), 0u);
    // Both routes back into the object are tried, the tick and the queue; a leftover of either
    // would touch freed memory or raise draws.
    timers.advance(1000);
    Dispatcher::main().processPending();
    EXPECT_EQ(draws, 1);
}

TEST_F(MovieObject, LoadingFromTheStreamReopensTheFile)
{
    TCustomDrawObject_Movie movie;
    movie.Assign(clip, {0, 0, 400, 400});
    TMemoryStream s;
    movie.SaveToStream(s);
    // Saving leaves the position behind the written data, so it goes back to the start before
    // loading.
    s.SetPosition(0);
    TCustomDrawObject_Movie loaded;
    loaded.LoadFromStream(s);
    EXPECT_EQ(loaded.ObjectID(), movie.ObjectID());
    EXPECT_EQ(loaded.Filename(), clip);
    EXPECT_EQ(loaded.Corners(), movie.Corners());
    EXPECT_EQ(loaded.Bitmap().width(), 10);   // black until the first frame arrives
    EXPECT_EQ(loaded.Bitmap().pixel(5, 5), plat::gfx::kBlack);
    EXPECT_EQ(loaded.VideoWidth(), 64);
    EXPECT_TRUE(loaded.FrameTimer().Enabled());
    settle(loaded);
    EXPECT_EQ(shownFrame(loaded), 1);
}

TEST_F(MovieObject, OnlyLocalFilesAreOpened)
{
    // Each refused name must leave the object as if nothing had been assigned: no size, a closed
    // player, an empty file name and no output when painted.
    for (const std::string name : {"http://127.0.0.1/clip.avi", "pipe:0", "", "/no/such/clip.avi"}) {
        SCOPED_TRACE(name);
        TCustomDrawObject_Movie movie;
        movie.Assign(name, {0, 0, 100, 100});
        EXPECT_EQ(movie.VideoWidth(), 0);
        EXPECT_EQ(movie.Player().state(), PlayState::Closed);
        EXPECT_TRUE(movie.Filename().empty());
        plat::gfx::RecordingCanvas rc(100, 100);
        movie.Drawing(rc, 100, 100);
        EXPECT_TRUE(rc.lines().empty());
    }
}

} // namespace
