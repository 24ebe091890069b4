/*
 * Transforms frames on several threads and hands them on in the order they were submitted. A frame
 * occupies one slot, which goes from Free through Queued and Working to Done or Failed and back to
 * Free. submit() fills a slot, work() transforms it and deliverReady() passes it on when its
 * sequence number is due. One mutex guards slot states, numbers and counts, but is released during
 * the transform and the delivery, when the slot's state keeps others off its buffers.
 */
#include "platform/media/capture/frame_pipeline.h"

#include <algorithm>

#include "platform/core/thread_name.h"
#include "platform/media/capture/frame_bytes.h"

namespace plat::capture {

FramePipeline::FramePipeline(int workers, Transform t, Deliver d)
    : transform(std::move(t)), deliverFn(std::move(d)), workerCount(std::clamp(workers, 1, kMostInPool)) {
    places.resize(size_t(workerCount));
    start();
}

FramePipeline::~FramePipeline() { stop(); }

int FramePipeline::defaultWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that 1.
    return int(std::clamp(cores, 1u, unsigned(kMostInPool)));
}

void FramePipeline::start() {
    std::lock_guard<std::mutex> g(m);
    if (!stopping) return;
    stopping = false;
    for (int i = 0; i < workerCount; ++i) threads.emplace_back([this, i] { work(i); });
}

// Must not be called from a pool thread, which would then join itself. The mutex is free during
// the joins because the workers need it to finish.
void FramePipeline::stop() {
    {
        std::lock_guard<std::mutex> g(m);
        if (stopping && threads.empty()) return;
        stopping = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    std::lock_guard<std::mutex> g(m);
    threads.clear();
    for (Slot& s : places)
        if (s.state != SlotState::Free) {
            ++count.dropped;
            s.state = SlotState::Free;
        }
    // Skips the numbers of dropped frames. If 7 to 9 were still in the pool, delivery resumes at
    // 10; otherwise it would wait for 7 forever.
    nextDeliver = nextSeq;
}

void FramePipeline::submit(const uint8_t* data, size_t len, double time, std::vector<uint8_t>* take,
                           uint64_t generation) {
    std::unique_lock<std::mutex> lk(m);
    ++count.submitted;
    Slot* free = nullptr;
    cv.wait(lk, [&] {
        if (stopping) return true;
        for (Slot& s : places)
            if (s.state == SlotState::Free) return (free = &s), true;
        return false;
    });
    if (stopping) {
        ++count.dropped;
        return;
    }
    free->state = SlotState::Queued;
    free->seq = nextSeq++;
    free->time = time;
    free->generation = generation;
    free->view = {};
    keepFrameBytes(data, len, take, free->in);
    lk.unlock();
    cv.notify_all();
}

void FramePipeline::work(int index) {
    core::nameThisThread("frame-pool");
    std::unique_lock<std::mutex> lk(m);
    while (true) {
        Slot* next = nullptr;
        cv.wait(lk, [&] {
            if (stopping) return true;
            // The oldest queued frame goes first, as later ones cannot be delivered before it.
            for (Slot& s : places)
                if (s.state == SlotState::Queued && (!next || s.seq < next->seq)) next = &s;
            return next != nullptr;
        });
        if (stopping) return;
        next->state = SlotState::Working;
        lk.unlock();
        bool ok = false;
        try {
            ok = transform(index, next->in.data(), next->in.size(), next->out, next->view);
        } catch (...) {
            ok = false;   // a frame that cannot be transformed is skipped, the stream goes on
        }
        lk.lock();
        next->state = ok ? SlotState::Done : SlotState::Failed;
        deliverReady(lk);
    }
}

// Hands on every finished frame whose turn it is; one worker at a time does it, and it also
// takes the frames that others finished meanwhile.
void FramePipeline::deliverReady(std::unique_lock<std::mutex>& lk) {
    // The thread already delivering looks for the next due frame again under the mutex, so it
    // finds this one too.
    if (delivering) return;
    delivering = true;
    while (!stopping) {
        Slot* s = nullptr;
        // If frame 5 finishes before frame 4, it waits here as Done. Failed frames take their turn
        // as well, or the ones behind them would be stuck.
        for (Slot& c : places)
            if ((c.state == SlotState::Done || c.state == SlotState::Failed) && c.seq == nextDeliver) s = &c;
        if (!s) break;
        if (s->state == SlotState::Done) {
            lk.unlock();
            try {
                deliverFn(s->out, s->time, s->generation, s->view);
            } catch (...) {
                // what goes wrong downstream stays there; the stream goes on
            }
            lk.lock();
            ++count.delivered;
        } else {
            ++count.skipped;
        }
        s->state = SlotState::Free;
        ++nextDeliver;
        cv.notify_all();
    }
    delivering = false;
}

FramePipeline::Counts FramePipeline::counts() const {
    std::lock_guard<std::mutex> g(m);
    return count;
}

}  // namespace plat::capture
