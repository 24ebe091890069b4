// The draw threads: steps run by hand for the order of events, the end of each stroke and the life
// of the live object; their pacing on the main thread's work queue for stepping, idling and ending.
#include "board/u_KESTACanvasDrawThread.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/gfx/recording_canvas.h"
#include "platform/scene/shapes.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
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

// A drawn line of the recording canvas: its two ends and its stroke colour.
struct Drawn {
    TvgPoint a, b;
    std::string stroke;
};
std::vector<Drawn> drawnLines(const plat::gfx::RecordingCanvas& c)
{
    std::vector<Drawn> out;
    for (const std::string& l : c.lines()) {
        Drawn d;
        char colour[16] = {};
        if (std::sscanf(l.c_str(), "drawLine %f,%f %f,%f o=%*s stroke=%9s", &d.a.x, &d.a.y, &d.b.x, &d.b.y, colour) == 5) {
            d.stroke = colour;
            out.push_back(d);
        }
    }
    return out;
}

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

TEST_F(DrawThread, OneStepTakesEveryQueuedEventInOrderAndAReleasedStrokeEndsAtItsReleasePoint)
{
    const TvgPolygon pts{{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 70}};
    for (size_t i = 0; i < pts.size(); ++i)
        thread->Push(cptPen, i == 0 ? cdtDown : cdtMove, pts[i]);
    EXPECT_EQ(thread->QueueCount(), 5u);
    EXPECT_EQ(thread->DrawObject(), nullptr);   // nothing happens before a step

    // While the pointer is down the line follows as far as the smoothing lets it: three input
    // points wait for the next one.
    while (thread->ProcessStep()) {
    }
    EXPECT_EQ(thread->QueueCount(), 0u);
    auto* pen = dynamic_cast<TCustomThreadObject_Pen*>(thread->DrawObject());
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->Points().size(), 3u);
    EXPECT_EQ(pen->Points().back(), (TvgPoint{10, 70}));
    EXPECT_GT(invalidated, 0);
    EXPECT_TRUE(handOvers.empty());

    // The release: the same step draws the rest, on to the release point, and hands it over.
    thread->Push(cptPen, cdtUp, {10, 90});
    EXPECT_FALSE(thread->ProcessStep());   // nothing left for another step
    EXPECT_EQ(thread->DrawObject(), nullptr);
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].tool, cptPen);
    EXPECT_EQ(handOvers[0].points.front(), (TvgPoint{10, 10}));
    EXPECT_EQ(handOvers[0].points.back(), (TvgPoint{10, 90}));
    const std::vector<Drawn> lines = drawnLines(layer);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().b, (TvgPoint{10, 90}));   // the line reaches where the pointer was lifted
    EXPECT_EQ(lines.back().stroke, "#FF0000FF");     // the thread's colour, as ARGB

    // A tap hands over its one point.
    pushStroke(cptPen, {{300, 100}});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 2u);
    EXPECT_EQ(handOvers[1].points, (TvgPolygon{{300, 100}}));
}

TEST_F(DrawThread, APressFinishesTheStrokeBeforeItSoStrokesNeverJoin)
{
    // Three strokes queued before any step, the way quick writing comes: each ends at its own
    // release, is handed over on its own, and no line joins one to the next.
    const float xs[] = {50, 150, 250};
    for (float x : xs)
        pushStroke(cptPen, {{x, 200}, {x, 170}, {x, 140}, {x, 110}, {x, 80}});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(handOvers[i].points.front(), (TvgPoint{xs[i], 200}));
        EXPECT_EQ(handOvers[i].points.back(), (TvgPoint{xs[i], 80}));
        for (const TvgPoint& p : handOvers[i].points)
            EXPECT_EQ(p.x, xs[i]);
    }
    for (const Drawn& d : drawnLines(layer))
        EXPECT_EQ(d.a.x, d.b.x) << "a line from " << d.a.x << " to " << d.b.x;

    // A press while the stroke before it still waits for its release (the release was lost):
    // that stroke ends at its last point.
    thread->Push(cptPen, cdtDown, {20, 20});
    thread->Push(cptPen, cdtMove, {60, 20});
    thread->Push(cptPen, cdtMove, {100, 20});
    while (thread->ProcessStep()) {
    }
    ASSERT_NE(thread->DrawObject(), nullptr);
    pushStroke(cptPen, {{300, 250}, {340, 250}});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 5u);
    EXPECT_EQ(handOvers[3].points.back(), (TvgPoint{100, 20}));
    EXPECT_EQ(handOvers[4].points.front(), (TvgPoint{300, 250}));
    EXPECT_EQ(handOvers[4].points.back(), (TvgPoint{340, 250}));
    EXPECT_EQ(thread->DrawObject(), nullptr);

    // FinishStroke does the same for a stroke left without a release.
    thread->Push(cptMarker, cdtDown, {20, 280});
    thread->Push(cptMarker, cdtMove, {80, 280});
    while (thread->ProcessStep()) {
    }
    thread->FinishStroke();
    ASSERT_EQ(handOvers.size(), 6u);
    EXPECT_EQ(handOvers[5].tool, cptMarker);
    EXPECT_EQ(handOvers[5].points.back(), (TvgPoint{80, 280}));
    EXPECT_EQ(thread->DrawObject(), nullptr);
}

TEST_F(DrawThread, AStrokeIsDrawnWithTheToolColourAndWidthOfItsOwnPress)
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
        thread->Push(c.tool, cdtDown, {20, 20});
        thread->Push(cptPen, cdtMove, {30, 30});   // another tool pushed meanwhile: the press decides
        while (thread->ProcessStep()) {
        }
        if (c.live) {
            ASSERT_NE(thread->DrawObject(), nullptr);
            EXPECT_EQ(typeid(*thread->DrawObject()), *c.live);
        } else {
            // discarded without effect (the move then starts a stroke of its own)
            EXPECT_TRUE(thread->DrawObject() == nullptr ||
                        typeid(*thread->DrawObject()) == typeid(TCustomThreadObject_Pen));
        }
        thread->Push(c.tool, cdtUp, {30, 30});
        stepUntilIdle();
        thread->FinishStroke();
        EXPECT_EQ(thread->DrawObject(), nullptr);
        EXPECT_EQ(thread->QueueCount(), 0u);
    }

    // The colour and width written after a press belong to the next stroke, however late the
    // step comes.
    layer.clearLog();
    handOvers.clear();
    thread->SetColor(kBlueColor);
    thread->SetThickness(4);
    pushStroke(cptPen, {{10, 100}, {60, 100}, {110, 100}});
    thread->SetColor(0x000000FF);   // red
    thread->SetThickness(10);
    pushStroke(cptPen, {{10, 200}, {60, 200}, {110, 200}});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 2u);
    for (const Drawn& d : drawnLines(layer))
        EXPECT_EQ(d.stroke, d.a.y < 150 ? "#FF0000FF" : "#FFFF0000") << d.a.y;
}

TEST_F(DrawThread, ResultsReachTheBoardUnderTheToolOfTheirOwnStroke)
{
    // A quick press with another tool before the pen stroke was drawn: the board must still see
    // the pen stroke's points as a pen stroke, not as the new tool's rectangle.
    pushStroke(cptPen, {{10, 10}, {80, 10}});
    thread->Push(cptSelect, cdtDown, {100, 100});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].tool, cptPen);
    EXPECT_EQ(thread->PenTool(), cptSelect);   // the last pushed tool again afterwards

    // the next press ends the band that got no release, where it was
    thread->Push(cptSelect, cdtDown, {5, 5});
    thread->Push(cptSelect, cdtMove, {30, 30});
    thread->Push(cptSelect, cdtUp, {50, 60});
    stepUntilIdle();
    ASSERT_EQ(handOvers.size(), 3u);
    EXPECT_EQ(handOvers[1].tool, cptSelect);
    EXPECT_EQ(handOvers[1].points, (TvgPolygon{{100, 100}, {100, 100}}));
    EXPECT_EQ(handOvers[2].tool, cptSelect);
    EXPECT_EQ(handOvers[2].points, (TvgPolygon{{5, 5}, {50, 60}}));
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
    thread->Push(cptPen, cdtDown, {10, 10});
    thread->ProcessStep();
    thread->SetCanvas(&drag);
    EXPECT_EQ(thread->Canvas(), &drag);
    thread->Push(cptPen, cdtMove, {60, 10});
    thread->Push(cptPen, cdtUp, {60, 10});
    stepUntilIdle();
    EXPECT_TRUE(layer.lines().empty());
    EXPECT_FALSE(drag.lines().empty());
}

TEST_F(DrawThread, AWorkerStepsWhenEventsArriveAndOtherwiseWaitsWithoutAskingForSteps)
{
    thread->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Dispatcher::main().processPending();
    EXPECT_EQ(thread->StepRequests(), 0u);

    pushStroke(cptPen, {{10, 10}, {30, 20}, {50, 10}, {70, 20}});
    ASSERT_TRUE(pumpUntil([&] { return !handOvers.empty(); }));
    EXPECT_EQ(handOvers[0].points.front(), (TvgPoint{10, 10}));
    EXPECT_EQ(handOvers[0].points.back(), (TvgPoint{70, 20}));
    // the whole stroke in at most one step per event pushed, usually one
    EXPECT_LE(thread->StepRequests(), 5u);

    // Idle again: no step is asked for however long nothing happens.
    const uint64_t requests = thread->StepRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Dispatcher::main().processPending();
    EXPECT_EQ(thread->StepRequests(), requests);
    EXPECT_EQ(Dispatcher::main().pendingCount(), 0u);
    EXPECT_EQ(handOvers.size(), 1u);
}

// The threads of this process as the system lists them.
size_t systemThreads()
{
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

TEST_F(DrawThread, ThePacingIsTheMainThreadsOwnAndStartsNoThreadOfTheSystem)
{
    const size_t before = systemThreads();
    std::vector<std::unique_ptr<TCustomDrawThread>> board;   // the main one and the pool of five
    for (int i = 0; i < 6; ++i) {
        board.push_back(std::make_unique<TCustomDrawThread>(&paintBox, &layer, 400, 300));
        board.back()->Start();
    }
    thread->Start();
    pushStroke(cptPen, {{10, 10}, {30, 20}, {50, 10}, {70, 20}});
    ASSERT_TRUE(pumpUntil([&] { return !handOvers.empty(); }));
    EXPECT_LE(systemThreads(), before);   // (a thread of an earlier test may have ended meanwhile)
    // every step ran on the main thread, asked for by the pacing itself
    EXPECT_GE(thread->StepRequests(), 1u);
}

TEST_F(DrawThread, AStepKeepsToItsTimeAndLeavesTheRestToTheNextWithNothingLost)
{
    // far more events than one step may take
    thread->Push(cptPen, cdtDown, {0, 0});
    constexpr int kMoves = 5000;
    for (int i = 1; i <= kMoves; ++i)
        thread->Push(cptPen, cdtMove, {float(i % 400), float((i / 400) % 300)});
    thread->Push(cptPen, cdtUp, {399, 299});
    EXPECT_TRUE(thread->ProcessStep());   // work is left
    EXPECT_GT(thread->QueueCount(), 0u);
    EXPECT_LT(thread->QueueCount(), size_t(kMoves));
    int steps = 1;
    while (thread->ProcessStep())
        ++steps;
    EXPECT_GT(steps, 1);
    EXPECT_EQ(thread->QueueCount(), 0u);
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].points.back(), (TvgPoint{399, 299}));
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
    thread->Terminate();
    thread->WaitFor();
    pushStroke(cptPen, {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Dispatcher::main().processPending();
    EXPECT_EQ(thread->StepRequests(), 0u);
    EXPECT_EQ(thread->QueueCount(), 6u);   // work left undone
}
