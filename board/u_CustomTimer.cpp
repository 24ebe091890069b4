#include "board/u_CustomTimer.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"

#include <chrono>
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

void TWorkerExit::MarkFinished()
{
    std::lock_guard lk(FLock);
    FFinished.store(true);
    FCv.notify_all();
}

void TWorkerExit::JoinCancelling(std::thread& worker, const void* owner)
{
    if (!worker.joinable())
        return;
    // The worker may be waiting for the main thread to run one of its calls: drop those calls
    // until it has seen the end, so the main thread never waits for a thread that waits for it.
    std::unique_lock lk(FLock);
    while (!FFinished.load()) {
        lk.unlock();
        plat::core::Dispatcher::main().cancelOwner(owner);
        lk.lock();
        FCv.wait_for(lk, std::chrono::milliseconds(1), [&] { return FFinished.load(); });
    }
    lk.unlock();
    worker.join();
    plat::core::Dispatcher::main().cancelOwner(owner);
}

TCustomTimerThread::~TCustomTimerThread()
{
    setEnabled(false);
    FIsTerminate.store(true);
    FTerminated.store(true);
    FExit.JoinCancelling(FThread, this);
}

void TCustomTimerThread::Resume()
{
    if (FThread.joinable())
        return;
    // The owner resumes the timer on the main thread: make sure the dispatcher knows that thread
    // before the timer thread first asks for it.
    plat::core::Dispatcher::main();
    FThread = std::thread([this] { Execute(); });
}

void TCustomTimerThread::setEnabled(bool Value)
{
    std::lock_guard lk(FCriticalSection);
    FTime.store(tickCount());   // before the flag: a loop that sees the new flag sees the new start
    FEnable.store(Value);
}

void TCustomTimerThread::setIsTerminate(bool Value)
{
    std::lock_guard lk(FCriticalSection);
    FIsTerminate.store(Value);
}

void TCustomTimerThread::Fire()
{
    if (!OnTimer)
        return;
    try {
        if (!FSync) {
            OnTimer();
            return;
        }
        FQueued.store(true);
        plat::core::Dispatcher::main().send([this] {
            FQueued.store(false);
            // a tick that reaches the main thread after the end was asked for is not delivered
            if (!FIsTerminate.load() && !FTerminated.load() && OnTimer)
                OnTimer();
        }, this);
        FQueued.store(false);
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
                FTime.store(tickCount());
            }
        }
        if (FIsTerminate.load() || FTerminated.load())
            break;
        plat::core::sleepMs(uint32_t(FSleep > 0 ? FSleep : 0));
    }
    FExit.MarkFinished();
}

} // namespace lumi::board
