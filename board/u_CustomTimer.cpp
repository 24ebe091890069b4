/*
 * Runs a callback periodically, either from a timer on the main thread or from a loop on its own
 * thread. Resume picks the path: the synchronised one goes through Pace, which arms FMainTimer
 * with the interval that Period works out, while the other starts Execute, which polls the clock
 * and sleeps. Both paths end in Fire. The enable and end flags are atomics shared with the loop,
 * which notices a change at its next check.
 */
#include "board/u_CustomTimer.h"

#include "platform/core/clock.h"
#include "platform/core/log.h"

#include <algorithm>
#include <exception>

namespace lumi::board {

namespace {
uint32_t tickCount()
{
    return uint32_t(plat::core::tickMs());   // wraps like the system tick count
}
} // namespace

TCustomTimerThread::TCustomTimerThread(int32_t ADelay, bool ASync, int32_t ASleep)
    : FDelay(ADelay), FSleep(ASleep), FSync(ASync)
{
}

TCustomTimerThread::~TCustomTimerThread()
{
    FIsTerminate.store(true);
    FTerminated.store(true);
    if (FSync) {
        FMainTimer.setEnabled(false);
        return;
    }
    setEnabled(false);
    if (FThread.joinable())
        FThread.join();   // within one sleep
}

uint32_t TCustomTimerThread::Period(int32_t ADelay, int32_t ASleep)
{
    if (ASleep <= 0)
        return uint32_t(std::max<int64_t>(int64_t(ADelay) + 1, 1));
    // A negative delay has already passed at each check, so one sleep is the whole period.
    if (ADelay < 0)
        return uint32_t(ASleep);
    // Execute needs strictly more than the delay, hence the added step: with a sleep of 30, delays
    // of 90 and 100 both give (3 + 1) * 30 = 120.
    return uint32_t((int64_t(ADelay) / ASleep + 1) * ASleep);
}

void TCustomTimerThread::Resume()
{
    if (FResumed)
        return;
    FResumed = true;
    if (FSync) {
        FMainTimer.onTimer = [this](plat::ui::Timer&) { Fire(); };
        Pace();
        return;
    }
    FThread = std::thread([this] { Execute(); });
}

void TCustomTimerThread::Terminate()
{
    FTerminated.store(true);
    if (FSync)
        Pace();
}

void TCustomTimerThread::setEnabled(bool Value)
{
    {
        std::lock_guard lk(FCriticalSection);
        FTime.store(tickCount());   // before the flag: a loop that sees the new flag sees the new start
        FEnable.store(Value);
    }
    if (FSync)
        Pace();
}

void TCustomTimerThread::setIsTerminate(bool Value)
{
    {
        std::lock_guard lk(FCriticalSection);
        FIsTerminate.store(Value);
    }
    if (FSync)
        Pace();
}

void TCustomTimerThread::Pace()
{
    // Stopping first makes the enable below begin a fresh interval, and leaves the timer stopped
    // when a condition fails.
    FMainTimer.setEnabled(false);
    if (!FResumed || !FEnable.load() || FIsTerminate.load() || FTerminated.load())
        return;
    FMainTimer.setInterval(Period(FDelay, FSleep));
    FMainTimer.setEnabled(true);
}

void TCustomTimerThread::Fire()
{
    if (!OnTimer)
        return;
    // An exception that left the callback on the worker thread would end the whole process, so it
    // is logged and the timer goes on.
    try {
        OnTimer();
    } catch (const std::exception& e) {
        plat::core::debugLog(std::string("Timer error: ") + e.what());
    } catch (...) {
        plat::core::debugLog("Timer error");
    }
}

void TCustomTimerThread::Execute()
{
    FTime.store(tickCount());
    while (!FIsTerminate.load() && !FTerminated.load()) {
        if (FEnable.load()) {
            const uint32_t start = FTime.load();
            const uint32_t elapsed = tickCount() - start;   // unsigned: the tick's wrap is harmless
            if (int64_t(FDelay) < int64_t(elapsed)) {
                Fire();
                // The period restarts after the callback returns, so the callback's own running
                // time is not counted in the next one.
                FTime.store(tickCount());
            }
        }
        if (FIsTerminate.load() || FTerminated.load())
            break;
        plat::core::sleepMs(uint32_t(FSleep > 0 ? FSleep : 0));
    }
}

} // namespace lumi::board
