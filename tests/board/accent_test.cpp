// The accent: rendered once, drawn with a pulsing opacity, never stored.
#include "board/u_KESTACanvasDrawObject.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/gfx/recording_canvas.h"
#include "platform/ui/timer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lumi::board;
using plat::core::Dispatcher;

namespace {

TEST(Accent, OpacityPulsesBetweenZeroAndOneAndEveryStepFlushes)
{
    TCustomDrawObject_Accent accent;
    int flushes = 0;
    // The handler counts before it throws, so the count of 42 below also shows that the exception
    // never leaves Pulse() and does not stop later flushes.
    accent.setOnFlush([&](TCustomDrawObject* sender) {
        EXPECT_EQ(sender, &accent);
        ++flushes;
        throw std::runtime_error("a failing handler is swallowed");
    });
    EXPECT_FLOAT_EQ(accent.Opacity(), 1.0f);
    std::vector<float> seen;
    for (int i = 0; i < 42; ++i) {
        accent.Pulse();
        seen.push_back(accent.Opacity());
    }
    EXPECT_EQ(flushes, 42);
    EXPECT_FLOAT_EQ(seen[0], 0.9f);
    // down to about 0, back up to about 1, in about 21 steps per cycle
    const auto low = std::min_element(seen.begin(), seen.begin() + 15);
    EXPECT_NEAR(*low, 0.0f, 1e-5);
    // The first pulse already gives 0.9, so with steps of 0.1 the tenth pulse, index 9, reaches 0.
    EXPECT_EQ(low - seen.begin(), 9);
    EXPECT_GT(seen[10], seen[9]);
    // The search starts after the low point and ends before index 25, so high + 1 still lies
    // within the 42 values.
    const auto high = std::max_element(seen.begin() + 10, seen.begin() + 25);
    EXPECT_NEAR(*high, 1.0f, 1e-5);
    EXPECT_LT(*(high + 1), *high);
    for (float o : seen) {
        // Repeated float steps may miss 0 or 1 by a hair, so the range allows one extra step
        // before the direction turns.
        EXPECT_GE(o, -0.1f);
        EXPECT_LE(o, 1.1f);
    }
}

TEST(Accent, RendersOnceAndDrawsAtItsOpacity)
{
    Dispatcher::main().bindToCurrentThread();
    TCustomDrawObject_Accent accent;
    accent.setThickness(4);
    accent.setColor(0x000000FF);
    TvgPolygon stroke = {{0, 0}, {10, 10}};
    accent.Assign(stroke);
    EXPECT_EQ(stroke, (TvgPolygon{{0, 0}, {10, 10}}));   // the caller's list is left as it was
    // The points span 10, and half the thickness of 4 is added on each side: 2 + 10 + 2 = 14.
    // Bitmap pixel (7, 7) is therefore point (5, 5), on the diagonal.
    EXPECT_EQ(accent.Bitmap().width(), 14);
    EXPECT_EQ(accent.Bitmap().height(), 14);
    EXPECT_EQ(plat::gfx::alphaOf(accent.Bitmap().pixel(7, 7)), 255);   // the stroke, opaque
    EXPECT_EQ(plat::gfx::redOf(accent.Bitmap().pixel(7, 7)), 255);
    EXPECT_EQ(accent.Bitmap().pixel(12, 1), 0u);
    EXPECT_TRUE(accent.Timer().Enabled());
    EXPECT_TRUE(accent.Timer().Started());

    plat::gfx::RecordingCanvas rc(100, 100);
    accent.Pulse();
    accent.Drawing(rc, 100, 100);
    EXPECT_EQ(rc.text(), "saveState\ndrawBitmap 14x14 src=0,0,14,14 dst=-2,-2,12,12 o=0.9 smooth\nrestoreState");
    rc.clearLog();
    // The offset counts before the scale: (-2 + 2) * 0.5 = 0 and (12 + 2) * 0.5 = 7. Opacity stays
    // 0.9 because drawing does not advance the pulse.
    accent.ScaleDrawing(rc, 50, 50, {2, 2}, {0.5f, 0.5f});
    EXPECT_EQ(rc.text(), "saveState\ndrawBitmap 14x14 src=0,0,14,14 dst=0,0,7,7 o=0.9 smooth\nrestoreState");
}

TEST(Accent, TheTimerPulsesOnTheMainThreadUntilTheAccentGoes)
{
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService useTimers(timers);
    auto accent = std::make_unique<TCustomDrawObject_Accent>();
    EXPECT_EQ(accent->Timer().Delay(), 50);
    EXPECT_EQ(accent->Timer().SleepMs(), 10);
    EXPECT_TRUE(accent->Timer().Sync());
    EXPECT_FALSE(accent->Timer().Started());   // suspended until Assign
    int flushes = 0;
    accent->setOnFlush([&](TCustomDrawObject*) { ++flushes; });
    timers.advance(1000);
    EXPECT_EQ(flushes, 0);
    accent->Assign({{0, 0}, {5, 5}});
    timers.advance(180);   // a pulse every 60 ms: the first check after 50 ms
    EXPECT_EQ(flushes, 3);
    // Three pulses of 0.1 down from 1.0.
    EXPECT_FLOAT_EQ(accent->Opacity(), 0.7f);
    accent.reset();
    // A timer outliving its accent would pulse a destroyed object, so destruction must also end
    // the timer.
    EXPECT_EQ(timers.running(), 0u);
    timers.advance(1000);
    EXPECT_EQ(flushes, 3);
}

} // namespace
