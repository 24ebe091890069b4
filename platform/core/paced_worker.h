#pragma once
// Paces work done on the main thread, from the main thread's own work queue (the dispatcher): no
// thread of its own. When woken with work it queues one step; the step runs when the main thread
// comes to it, and queues the next one while work remains, behind whatever the main thread has
// been given meanwhile (pointer input, painting). Idle, nothing is queued and nothing wakes.
//
// A step takes all the work there is, but stops taking more once it has run for kStepBudgetMs
// (StepBudget): the main thread then handles input and painting before the next step. So a fast
// source of work (a 1000 Hz pointer) never builds a backlog, and a slow step never freezes the
// window.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace plat::core {

class PacedWorker {
public:
    static constexpr uint32_t kStepBudgetMs = 6;

    // hasWork: whether a step is wanted (asked on the main thread). step: one step, on the main
    // thread. endWhenIdle: the pacer ends as soon as no work is left after a step (or at its start).
    PacedWorker(std::function<bool()> hasWork, std::function<void()> step, bool endWhenIdle = false);
    // stop(). Never from inside a step.
    ~PacedWorker();
    PacedWorker(const PacedWorker&) = delete;
    PacedWorker& operator=(const PacedWorker&) = delete;

    // Main thread: from now on steps run while there is work.
    void start();
    // Any thread: work may have been added.
    void wake();
    // No step runs any more (one that is running completes); a step queued and not run is dropped.
    void terminate();
    bool terminated() const { return stopping.load(); }
    bool finished() const { return done.load(); }
    // Main thread: serves the steps until the pacer ended (after terminate, or by itself with
    // endWhenIdle). Elsewhere it only waits for that end.
    void waitFor();
    // terminate.
    void stop();
    // The steps the main thread ran.
    uint64_t steps() const { return stepCount.load(); }

private:
    // What a queued step reaches: the pacer while it exists (a step queued from another thread as
    // the pacer goes finds nothing).
    struct Link;
    void schedule();
    void run();

    std::function<bool()> hasWork;
    std::function<void()> step;
    const bool endWhenIdle;
    std::shared_ptr<Link> link;
    std::atomic<bool> started{false};
    std::atomic<bool> queued{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> stepCount{0};
};

// The time of one step: work is taken until the budget is spent (ticks of the clock in force, so
// a test's manual clock decides it).
class StepBudget {
public:
    explicit StepBudget(uint32_t ms = PacedWorker::kStepBudgetMs);
    bool spent() const;

private:
    uint64_t end;
};

} // namespace plat::core
