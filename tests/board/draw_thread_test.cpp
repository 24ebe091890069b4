// The draw threads: steps run by hand for the order of events and the life of the live object;
// real workers with the main-thread dispatcher for pacing, idling and ending.
#include "board/u_KESTACanvasDrawThread.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/gfx/recording_canvas.h"
#include "platform/scene/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace lumi::board;
using plat::core::Dispatcher;

namespace {

constexpr TColor kBlueColor = 0x00FF0000;

// Real time, with every sleep's length noted; a sleep lasts at most 1 ms so tests stay quick.
class NotingClock : public plat::core::Clock {
public:
    uint64_t tickMs() override { return real.tickMs(); }
    plat::core::LocalTime now() override { return real.now(); }
    void sleepMs(uint32_t ms) override
    {
        {
            std::lock_guard lk(m);
            sleeps.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(ms > 1 ? 1000 : 200));
    }
    std::vector<uint32_t> taken()
    {
        std::lock_guard lk(m);
        return sleeps;
    }
    plat::core::Clock& real = plat::core::clock();
    std::mutex m;
    std::vector<uint32_t> sleeps;
};

struct HandOver {
    TCustomPenTool tool;
    TvgPolygon points;
};

class DrawThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatcher::main().bindToCurrentThread();
        thread = std::make_unique<TCustomDrawThread>(&paintBox, &layer, 400, 300);
        thread->SetColor(kBlueColor);
        thread->SetThickness(4);
        thread->OnDrawEvent = [this](TCustomDrawThread* t, void* v) {
            EXPECT_EQ(t, thread.get());
            // the stamp hands over path data, every other tool points
            handOvers.push_back({t->PenTool(), t->PenTool() == cptVector ? TvgPolygon{} : *static_cast<TvgPolygon*>(v)});
        };
        thread->OnInvalidRect = [this](const TvgRect&) { ++invalidated; };
        thread->OnClearRect = [this](const TvgRect&) { ++cleared; };
    }
    void TearDown() override { thread.reset(); }

    void pushStroke(TCustomPenTool tool, const TvgPolygon& pts)
    {
        for (size_t i = 0; i < pts.size(); ++i)
            thread->Push(tool, i == 0 ? cdtDown : cdtMove, pts[i]);
        thread->Push(tool, cdtUp, pts.back());
    }
    // Steps by hand until the live object has handed over and nothing is queued.
    int stepUntilIdle(int limit = 1000)
    {
        int n = 0;
        while ((thread->QueueCount() > 0 || thread->DrawObject()) && n < limit) {
            thread->ProcessStep();
            ++n;
        }
        return n;
    }
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Dispatcher::main().pumpWhile([&] { return !done() && std::chrono::steady_clock::now() < deadline; }, 1);
        return done();
    }

    plat::scene::Layout paintBox;
    plat::gfx::RecordingCanvas layer{400, 300, false};
    std::unique_ptr<TCustomDrawThread> thread;
    std::vector<HandOver> handOvers;
    int invalidated = 0;
    int cleared = 0;
};

} // namespace

TEST_F(DrawThread, EventsPushedFasterThanStepsAreFedInOrderOneAStepAndTheObjectDrainsAfterwards)
{
    pushStroke(cptPen, {{10, 10}, {40, 10}, {40, 40}, {10, 40}});
    EXPECT_EQ(thread->QueueCount(), 5u);
    EXPECT_EQ(thread->DrawObject(), nullptr);   // nothing happens before a step

    thread->ProcessStep();
    auto* pen = dynamic_cast<TCustomThreadObject_Pen*>(thread->DrawObject());
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->Points(), (TvgPolygon{{10, 10}}));
    const TvgPolygon order{{10, 10}, {40, 10}, {40, 40}, {10, 40}};
    for (size_t i = 1; i < 4; ++i) {
        thread->ProcessStep();
        EXPECT_EQ(thread->QueueCount(), 4 - i);
        EXPECT_EQ(pen->Points().back(), order[i]);   // one event per step, in order
    }
    thread->ProcessStep();   // the release
    EXPECT_EQ(thread->QueueCount(), 0u);
    EXPECT_TRUE(pen->EndFlag());
    EXPECT_TRUE(handOvers.empty());
    const int drained = stepUntilIdle();
    EXPECT_GT(drained, 5);   // steps go on with an empty queue until the hand-over
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].tool, cptPen);
    EXPECT_EQ(handOvers[0].points.front(), (TvgPoint{10, 10}));
    EXPECT_EQ(thread->DrawObject(), nullptr);
    EXPECT_GT(invalidated, 0);
    EXPECT_EQ(layer.state().strokeColor, 0xFF0000FFu);   // the thread's colour, as ARGB
}

TEST_F(DrawThread, APressBeforeTheHandOverJoinsTheLiveStrokeAndOneAfterItStartsANewOne)
{
    pushStroke(cptPen, {{10, 10}, {60, 10}});
    for (int i = 0; i < 4; ++i)
        thread->ProcessStep();   // the stroke is draining
    ASSERT_NE(thread->DrawObject(), nullptr);
    pushStroke(cptPen, {{200, 200}});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].points.front(), (TvgPoint{10, 10}));
    const auto& joined = handOvers[0].points;
    EXPECT_NE(std::find(joined.begin(), joined.end(), TvgPoint{200, 200}), joined.end());

    pushStroke(cptPen, {{300, 100}});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 2u);
    EXPECT_EQ(handOvers[1].points, (TvgPolygon{{300, 100}}));
}

TEST_F(DrawThread, TheLiveClassFollowsTheLastPushedToolWhenTheStrokesFirstEventIsProcessed)
{
    struct Case { TCustomPenTool tool; const std::type_info* live; };
    const Case cases[] = {
        {cptPen, &typeid(TCustomThreadObject_Pen)},       {cptAccent, &typeid(TCustomThreadObject_Pen)},
        {cptBrush, &typeid(TCustomThreadObject_Brush)},   {cptMarker, &typeid(TCustomThreadObject_Marker)},
        {cptLine, &typeid(TCustomThreadObject_Line)},     {cptRectangle, &typeid(TCustomThreadObject_Rectangle)},
        {cptEllipse, &typeid(TCustomThreadObject_Ellipse)}, {cptVector, &typeid(TCustomThreadObject_Vector)},
        {cptEraserRect, &typeid(TCustomThreadObject_VectorSelect)},
        {cptSelect, &typeid(TCustomThreadObject_VectorSelect)},
        {cptArea, &typeid(TCustomThreadObject_VectorSelect)},
        {cptZoomRect, &typeid(TCustomThreadObject_VectorSelect)},
        {cptNone, nullptr}, {cptEraser, nullptr}, {cptMove, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        thread->Push(cptPen, cdtDown, {20, 20});
        thread->Push(c.tool, cdtMove, {30, 30});   // pushed before the first step: it decides
        thread->ProcessStep();
        if (c.live) {
            ASSERT_NE(thread->DrawObject(), nullptr);
            EXPECT_EQ(typeid(*thread->DrawObject()), *c.live);
        } else {
            EXPECT_EQ(thread->DrawObject(), nullptr);   // discarded without effect
            EXPECT_EQ(thread->QueueCount(), 1u);
        }
        thread->Push(c.tool, cdtUp, {30, 30});
        stepUntilIdle();
        EXPECT_EQ(thread->DrawObject(), nullptr);
        EXPECT_EQ(thread->QueueCount(), 0u);
    }
    EXPECT_EQ(handOvers.size(), 12u);
}

TEST_F(DrawThread, ResultsReachTheBoardUnderTheToolOfTheirOwnStroke)
{
    // A quick press with another tool while the pen stroke drains: the board must still see the
    // pen stroke's points as a pen stroke, not as the new tool's rectangle.
    pushStroke(cptPen, {{10, 10}, {80, 10}});
    for (int i = 0; i < 4; ++i)
        thread->ProcessStep();
    thread->Push(cptSelect, cdtDown, {100, 100});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].tool, cptPen);
    EXPECT_EQ(thread->PenTool(), cptSelect);   // the last pushed tool again afterwards

    thread->Push(cptSelect, cdtDown, {5, 5});
    thread->Push(cptSelect, cdtMove, {30, 30});
    thread->Push(cptSelect, cdtUp, {50, 60});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 2u);
    EXPECT_EQ(handOvers[1].tool, cptSelect);
    EXPECT_EQ(handOvers[1].points, (TvgPolygon{{5, 5}, {50, 60}}));
    EXPECT_GT(cleared, 0);   // the band's moves clear under its old outline
}

TEST_F(DrawThread, AFailingBoardHandlerStillReleasesTheLiveObject)
{
    int calls = 0;
    thread->OnDrawEvent = [&](TCustomDrawThread*, void*) {
        ++calls;
        throw std::runtime_error("no room for the stroke");
    };
    pushStroke(cptRectangle, {{10, 10}, {50, 50}});
    EXPECT_NO_THROW(stepUntilIdle());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread->DrawObject(), nullptr);
    EXPECT_EQ(paintBox.childCount(), 0u);   // its preview box went with it

    thread->OnDrawEvent = [&](TCustomDrawThread*, void* v) { handOvers.push_back({cptNone, *static_cast<TvgPolygon*>(v)}); };
    pushStroke(cptRectangle, {{70, 70}, {90, 95}});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].points, (TvgPolygon{{70, 70}, {90, 95}}));   // a new object, not the old one
}

TEST_F(DrawThread, CanvasSwitchesMoveTheLiveStrokeToTheOtherLayer)
{
    plat::gfx::RecordingCanvas drag(400, 300, false);
    pushStroke(cptPen, {{10, 10}, {60, 10}});
    thread->ProcessStep();
    thread->SetCanvas(&drag);
    EXPECT_EQ(thread->Canvas(), &drag);
    stepUntilIdle();
    EXPECT_TRUE(layer.lines().empty());
    EXPECT_FALSE(drag.lines().empty());
}

TEST_F(DrawThread, AWorkerStepsAStrokeThroughTheMainThreadAndThenSleepsInTenMillisecondSteps)
{
    NotingClock clock;
    plat::core::ScopedClock use(clock);
    thread->Start();
    pushStroke(cptPen, {{10, 10}, {30, 20}, {50, 10}, {70, 20}});
    ASSERT_TRUE(pumpUntil([&] { return !handOvers.empty(); }));
    EXPECT_EQ(handOvers[0].points.front(), (TvgPoint{10, 10}));

    // Idle again: no more steps are asked for, the worker looks again every 10 ms.
    const size_t before = clock.taken().size();
    ASSERT_TRUE(pumpUntil([&] { return clock.taken().size() >= before + 5; }));
    const uint64_t requests = thread->StepRequests();
    const size_t mark = clock.taken().size();
    ASSERT_TRUE(pumpUntil([&] { return clock.taken().size() >= mark + 5; }));
    EXPECT_EQ(thread->StepRequests(), requests);
    const auto sleeps = clock.taken();
    for (size_t i = mark; i < sleeps.size(); ++i)
        EXPECT_EQ(sleeps[i], kDrawIdleSleepMs);
    // While busy it paused for the short step pause between steps.
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), kDrawStepPauseMs), sleeps.end());
    EXPECT_EQ(handOvers.size(), 1u);
    thread.reset();   // the worker ends before the clock it sleeps on
}

TEST_F(DrawThread, AFailingStepIsSwallowedByTheWorkerWhichGoesOn)
{
    thread->SetVectorData("M 0,0 L 10,0 L 10,10 Z");
    int failures = 0;
    thread->OnClearRect = [&](const TvgRect&) {   // reached from the stamp's move, outside its drawing
        ++failures;
        throw std::runtime_error("layer gone");
    };
    TvgPathData fitted;
    thread->OnDrawEvent = [&](TCustomDrawThread*, void* v) { fitted = *static_cast<TvgPathData*>(v); };
    thread->Start();
    pushStroke(cptVector, {{100, 100}, {140, 120}, {160, 150}});
    ASSERT_TRUE(pumpUntil([&] { return !fitted.empty(); }));
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(fitted.bounds(), (TvgRect{100, 100, 160, 150}));
}

TEST_F(DrawThread, DestroyingRunningThreadsWithStrokesUnderWayNeverHangs)
{
    // Workers wait for the main thread, which is not serving them, when they are destroyed; some
    // steps have run, some are queued, some live objects exist.
    for (int round = 0; round < 100; ++round) {
        std::vector<std::unique_ptr<TCustomDrawThread>> pool;
        for (int i = 0; i < 6; ++i) {
            auto t = std::make_unique<TCustomDrawThread>(&paintBox, &layer, 400, 300);
            t->OnDrawEvent = [](TCustomDrawThread*, void*) {};
            t->Start();
            const TCustomPenTool tool = i % 3 == 0 ? cptPen : i % 3 == 1 ? cptEllipse : cptSelect;
            for (int k = 0; k < 8; ++k)
                t->Push(tool, k == 0 ? cdtDown : cdtMove, {float(10 + 5 * k), float(10 + i)});
            pool.push_back(std::move(t));
        }
        Dispatcher::main().processPending();
        if (round % 2 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        Dispatcher::main().processPending();
        if (round % 3 == 0) {
            for (auto& t : pool)
                t->Terminate();
            for (auto& t : pool)
                t->WaitFor();   // serving their steps while waiting
        }
        pool.clear();
        EXPECT_EQ(Dispatcher::main().pendingCount(), 0u);
        EXPECT_EQ(paintBox.childCount(), 0u);   // previews and bands freed with their threads
    }
}

TEST_F(DrawThread, TerminateEndsTheLoopAtItsNextLook)
{
    thread->Start();
    pushStroke(cptPen, {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}});
    Dispatcher::main().processPending();
    thread->Terminate();
    thread->WaitFor();
    const uint64_t requests = thread->StepRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Dispatcher::main().processPending();
    EXPECT_EQ(thread->StepRequests(), requests);
    EXPECT_GT(thread->QueueCount() + (thread->DrawObject() ? 1 : 0), 0u);   // work left undone
}
