#include "platform/core/paced_worker.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"

namespace plat::core {

// Read and cleared on the main thread only (queued steps run there, and the pacer goes there).
struct PacedWorker::Link {
    PacedWorker* pacer;
    explicit Link(PacedWorker* p) : pacer(p) {}
};

PacedWorker::PacedWorker(std::function<bool()> hasWork, std::function<void()> step, bool endWhenIdle)
    : hasWork(std::move(hasWork)), step(std::move(step)), endWhenIdle(endWhenIdle),
      link(std::make_shared<Link>(this)) {}

PacedWorker::~PacedWorker() {
    stop();
    link->pacer = nullptr;   // a step queued from another thread just now finds nothing
}

void PacedWorker::start() {
    if (started.exchange(true) || done) return;
    Dispatcher::main();   // the main thread is the one that starts the pacer
    schedule();           // a pacer started with work takes it at once
}

void PacedWorker::wake() { schedule(); }

void PacedWorker::schedule() {
    if (!started || stopping || done || queued.exchange(true)) return;
    std::shared_ptr<Link> l = link;
    Dispatcher::main().post(
        [l] {
            if (l->pacer) l->pacer->run();
        },
        link.get());
}

void PacedWorker::run() {
    queued = false;   // work added from now on queues another step
    if (stopping || done) return;
    if (hasWork()) {
        ++stepCount;
        try {
            step();
        } catch (const std::exception& e) {
            debugLog(std::string("Paced step failed: ") + e.what());
        } catch (...) {
            debugLog("Paced step failed");
        }
    }
    if (stopping) return;
    if (hasWork())
        schedule();
    else if (endWhenIdle)
        done = true;
}

void PacedWorker::terminate() {
    stopping = true;
    done = true;
    Dispatcher::main().cancelOwner(link.get());
}

void PacedWorker::waitFor() {
    if (!started) return;
    Dispatcher& dispatcher = Dispatcher::main();
    if (dispatcher.isMainThread()) {
        dispatcher.pumpWhile([this] { return !done.load(); }, 1);
        return;
    }
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PacedWorker::stop() { terminate(); }

StepBudget::StepBudget(uint32_t ms) : end(tickMs() + ms) {}

bool StepBudget::spent() const { return tickMs() >= end; }

} // namespace plat::core
