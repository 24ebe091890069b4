#pragma once
// Transforms the frames of one stream on a small pool of workers and hands them on in the order
// they came. Each worker has a transform state of its own (a decoder handle), so frames are worked
// on side by side; the one whose turn it is goes on at once from the worker that finished it.
//
// At most three frames are between submit() and their hand-over (the pool has at most three
// workers): submit() waits for a free place, so a source faster than the pool is held back (a live
// camera then skips frames itself) rather than queued behind, and a frame never waits behind more
// than two others: at most two frames of added latency.
//
// Every submitted frame is delivered, skipped (the transform refused it: a damaged frame) or
// dropped (still in the pool when stop() came); counts() tells how many of each.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/capture/frame_view.h"

namespace plat::capture {

class FramePipeline {
public:
    // Runs on worker `worker` (0 .. workers-1, one state each); writes the result into out (resized
    // as needed) and returns false when the frame cannot be transformed. view (empty when the
    // call comes) tells, when set, that out is only a part of the frame or the frame at a
    // reduced scale.
    using Transform = std::function<bool(int worker, const uint8_t* in, size_t inLen, std::vector<uint8_t>& out,
                                         FrameView& view)>;
    // Takes a transformed frame on (one call at a time, in submit order). The vector is writable
    // and stays the pipeline's, but the taker may swap it for one of its own (of any size): the
    // frame then goes on without a copy.
    // The frame keeps the pause generation it was submitted with and gets the transform's view.
    using Deliver = std::function<void(std::vector<uint8_t>& frame, double time, uint64_t generation,
                                       const FrameView& view)>;

    static constexpr int kMostInPool = 3;

    // workers: 1 .. kMostInPool (beyond are not made).
    FramePipeline(int workers, Transform transform, Deliver deliver);
    ~FramePipeline();   // stop()
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    int workers() const { return int(threads.size()); }

    // Queues the frame (the streaming thread); waits while the pool is full. The frame is copied
    // in, or taken by a swap when `take` is the vector that holds it (the caller gets another
    // vector back). After stop() the frame is counted as dropped.
    void submit(const uint8_t* data, size_t len, double time, std::vector<uint8_t>* take = nullptr,
                uint64_t generation = kAnyGeneration);
    // Lets the frames in the pool finish, drops those not yet delivered and ends the workers;
    // nothing is delivered after it returns. start() makes the pool ready again.
    void stop();
    void start();

    struct Counts {
        uint64_t submitted = 0, delivered = 0, skipped = 0, dropped = 0;
    };
    Counts counts() const;

    // The number of workers a pool is given: one per core, at most kMostInPool.
    static int defaultWorkers();

private:
    enum class SlotState { Free, Queued, Working, Done, Failed };
    struct Slot {
        SlotState state = SlotState::Free;
        uint64_t seq = 0;
        double time = 0;
        uint64_t generation = kAnyGeneration;
        FrameView view;
        std::vector<uint8_t> in, out;
    };
    void work(int index);
    void deliverReady(std::unique_lock<std::mutex>& lk);

    Transform transform;
    Deliver deliverFn;
    mutable std::mutex m;
    std::condition_variable cv;
    std::vector<Slot> places;
    std::vector<std::thread> threads;
    int workerCount;
    bool stopping = true;
    bool delivering = false;
    uint64_t nextSeq = 0, nextDeliver = 0;
    Counts count;
};

}  // namespace plat::capture
