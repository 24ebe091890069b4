#pragma once
// A polling timer: calls OnTimer every Delay milliseconds while enabled, checking every Sleep
// milliseconds, so that it fires once more than Delay has passed. A synchronised timer calls on the
// main thread and is paced by a timer of the main thread (no thread of its own, nothing wakes while
// it is disabled); an unsynchronised one runs on a thread of its own, whose time and sleeping go
// through plat::core::clock().
//
// Destroying the timer stops it from firing (and joins its thread). A synchronised timer belongs to
// the main thread: its settings are changed there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ui/timer.h"

namespace lumi::board {

class TCustomTimerThread {
public:
    // Created suspended and disabled; Resume starts the thread.
    TCustomTimerThread(int32_t ADelay, bool ASync, int32_t ASleep);
    ~TCustomTimerThread();
    TCustomTimerThread(const TCustomTimerThread&) = delete;
    TCustomTimerThread& operator=(const TCustomTimerThread&) = delete;

    void Resume();
    // The thread's own terminate request (ends the loop like isTerminate).
    void Terminate();
    bool Started() const { return FResumed; }

    bool Enabled() const { return FEnable.load(); }
    // Stores the value and restarts the period.
    void setEnabled(bool Value);
    bool isTerminate() const { return FIsTerminate.load(); }
    void setIsTerminate(bool Value);

    std::function<void()> OnTimer;   // set before Resume

    int32_t Delay() const { return FDelay; }
    int32_t SleepMs() const { return FSleep; }
    bool Sync() const { return FSync; }
    // The time between two firings: the first check of the clock after Delay has passed.
    static uint32_t Period(int32_t ADelay, int32_t ASleep);

private:
    void Execute();
    void Fire();
    // A synchronised timer runs its main-thread timer while resumed, enabled and not ended; a
    // change of Enabled starts the period anew.
    void Pace();

    std::atomic<uint32_t> FTime{0};
    int32_t FDelay;
    std::atomic<bool> FIsTerminate{false};
    std::atomic<bool> FEnable{false};
    int32_t FSleep;
    bool FSync;
    std::mutex FCriticalSection;
    std::atomic<bool> FTerminated{false};
    bool FResumed = false;
    plat::ui::Timer FMainTimer;
    std::thread FThread;
};

} // namespace lumi::board
