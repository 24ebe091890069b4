#include "platform/core/paced_worker.h"

#include <chrono>
#include <exception>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/thread_name.h"

namespace plat::core {

PacedWorker::PacedWorker(std::function<bool()> hasWork, std::function<void()> step, bool endWhenIdle,
                         const char* name)
    : hasWork(std::move(hasWork)), step(std::move(step)), endWhenIdle(endWhenIdle), name(name) {}

PacedWorker::~PacedWorker() { stop(); }

void PacedWorker::start() {
    if (worker.joinable() || done) return;
    // Started on the main thread: the dispatcher learns that thread before the worker asks for it.
    Dispatcher::main();
    worker = std::thread([this] { run(); });
}

void PacedWorker::wake() {
    {
        std::lock_guard lk(m);
        woken = true;
    }
    cv.notify_one();
}

void PacedWorker::terminate() {
    {
        std::lock_guard lk(m);
        stopping = true;
    }
    cv.notify_one();
}

void PacedWorker::run() {
    nameThisThread(name);
    Dispatcher& dispatcher = Dispatcher::main();
    for (;;) {
        {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return woken || stopping; });
            if (stopping) break;
            woken = false;   // work added from now on wakes the worker again
        }
        while (!stopping && hasWork()) {
            try {
                dispatcher.send(
                    [this] {
                        if (stopping) return;
                        ++stepCount;
                        step();
                    },
                    this);
            } catch (const std::exception& e) {
                debugLog(std::string("Paced step failed: ") + e.what());
            } catch (...) {
                debugLog("Paced step failed");
            }
        }
        if (endWhenIdle && !stopping && !hasWork()) break;
    }
    std::lock_guard lk(m);
    done = true;
    cv.notify_all();
}

void PacedWorker::waitFor() {
    if (!worker.joinable()) return;
    Dispatcher& dispatcher = Dispatcher::main();
    if (dispatcher.isMainThread()) dispatcher.pumpWhile([this] { return !done.load(); }, 1);
    join();
}

void PacedWorker::stop() {
    terminate();
    join();
}

void PacedWorker::join() {
    if (!worker.joinable()) return;
    // The worker may wait for the main thread to run a step: dropping it lets the worker go.
    Dispatcher& dispatcher = Dispatcher::main();
    std::unique_lock lk(m);
    while (!done) {
        lk.unlock();
        dispatcher.cancelOwner(this);
        lk.lock();
        cv.wait_for(lk, std::chrono::milliseconds(1), [&] { return done.load(); });
    }
    lk.unlock();
    worker.join();
    dispatcher.cancelOwner(this);
}

StepBudget::StepBudget(uint32_t ms) : end(tickMs() + ms) {}

bool StepBudget::spent() const { return tickMs() >= end; }

} // namespace plat::core
