#pragma once
// A worker thread that paces work done on the main thread. It sleeps until it is woken with work,
// then has the main thread run one step at a time (through the dispatcher, waiting for each) for as
// long as work remains, and sleeps again: it never spins and never sleeps in fixed turns, so work
// that arrives is started at once and an idle worker costs nothing.
//
// A step takes all the work there is, but stops taking more once it has run for kStepBudgetMs
// (StepBudget): the main thread then handles input and painting before the next step. So a fast
// source of work (a 1000 Hz pointer) never builds a backlog, and a slow step never freezes the
// window.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace plat::core {

class PacedWorker {
public:
    static constexpr uint32_t kStepBudgetMs = 6;

    // hasWork: asked on the worker whether a step is wanted (so it must be thread-safe). step: run
    // on the main thread. endWhenIdle: the worker ends as soon as no work is left. name: the
    // thread's name as the system shows it (up to 15 characters).
    PacedWorker(std::function<bool()> hasWork, std::function<void()> step, bool endWhenIdle = false,
                const char* name = "paced");
    // stop(). Never from inside a step.
    ~PacedWorker();
    PacedWorker(const PacedWorker&) = delete;
    PacedWorker& operator=(const PacedWorker&) = delete;

    void start();
    // Any thread: work may have been added.
    void wake();
    // The loop ends at its next check and no step runs any more; one that is running completes.
    void terminate();
    bool terminated() const { return stopping.load(); }
    bool finished() const { return done.load(); }
    // Waits for the end (after terminate, or by itself with endWhenIdle). On the main thread it
    // keeps serving the worker's steps; elsewhere a step the worker waits for is dropped.
    void waitFor();
    // terminate, then waitFor. A step that was asked for and has not run is dropped.
    void stop();
    // The steps the main thread ran.
    uint64_t steps() const { return stepCount.load(); }

private:
    void run();
    void join();

    std::function<bool()> hasWork;
    std::function<void()> step;
    const bool endWhenIdle;
    const char* name;
    std::mutex m;
    std::condition_variable cv;
    bool woken = true;   // a worker started with work takes it at once
    std::atomic<bool> stopping{false};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> stepCount{0};
    std::thread worker;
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
