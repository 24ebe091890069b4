#pragma once
// A polling timer thread: calls OnTimer every Delay milliseconds while enabled, on its own thread
// or, when synchronised, on the main thread (through the main-thread dispatcher, waiting for the
// call to finish). Time and sleeping go through plat::core::clock().
//
// Destroying the timer stops it from firing, drops a call still queued for the main thread and
// joins the thread; it may be destroyed on the main thread while a tick waits there.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace lumi::board {

// The end of a worker thread that asks the main thread for calls (owner names its calls in the
// main-thread dispatcher). The worker calls MarkFinished as its last act; JoinCancelling, called
// after the worker was told to end, drops the owner's queued main-thread calls until the worker
// has finished (so a worker waiting for one returns), then joins it and drops any call left.
class TWorkerExit {
public:
    void MarkFinished();
    bool Finished() const { return FFinished.load(); }
    void JoinCancelling(std::thread& worker, const void* owner);

private:
    std::atomic<bool> FFinished{false};
    std::mutex FLock;
    std::condition_variable FCv;
};

class TCustomTimerThread {
public:
    // Created suspended and disabled; Resume starts the thread.
    TCustomTimerThread(int32_t ADelay, bool ASync, int32_t ASleep);
    ~TCustomTimerThread();
    TCustomTimerThread(const TCustomTimerThread&) = delete;
    TCustomTimerThread& operator=(const TCustomTimerThread&) = delete;

    void Resume();
    // The thread's own terminate request (ends the loop like isTerminate).
    void Terminate() { FTerminated.store(true); }
    bool Started() const { return FThread.joinable(); }

    bool Enabled() const { return FEnable.load(); }
    // Stores the value and restarts the period.
    void setEnabled(bool Value);
    bool isTerminate() const { return FIsTerminate.load(); }
    void setIsTerminate(bool Value);

    std::function<void()> OnTimer;   // set before Resume

    int32_t Delay() const { return FDelay; }
    int32_t SleepMs() const { return FSleep; }
    bool Sync() const { return FSync; }
    // A synchronised call is queued on the main thread and not yet run (for tests).
    bool CallQueued() const { return FQueued.load(); }

private:
    void Execute();
    void Fire();

    std::atomic<uint32_t> FTime{0};
    int32_t FDelay;
    std::atomic<bool> FIsTerminate{false};
    std::atomic<bool> FEnable{false};
    int32_t FSleep;
    bool FSync;
    std::mutex FCriticalSection;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FQueued{false};
    TWorkerExit FExit;
    std::thread FThread;
};

} // namespace lumi::board
