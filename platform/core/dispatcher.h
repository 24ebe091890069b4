#pragma once
// The main-thread dispatcher. Workers hand work to the main thread with post (asynchronous, in
// order) or send (blocks the worker until the main thread ran it). The main thread waits for a
// worker with pumpWhile, which keeps serving queued work so that the two never deadlock.
//
// With a Qt application object the queue is drained from the event loop by itself; without one
// (tests) the main thread calls processPending or pumpWhile.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace plat::core {

class Dispatcher {
public:
    using Task = std::function<void()>;

    // The process-wide dispatcher of the main thread. Its main thread is the first thread that
    // asks for it, unless bindToCurrentThread moves it.
    static Dispatcher& main();

    Dispatcher();
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void bindToCurrentThread();
    bool isMainThread() const;

    // Queues task; owner (any address) lets cancelOwner drop it. Returns false when the
    // dispatcher is shut down (the task is destroyed, not run).
    bool post(Task task, const void* owner = nullptr);

    // Runs task on the main thread and waits for it. On the main thread it runs at once.
    // Returns true when it ran, false when it was cancelled (cancelOwner, shutdown).
    // An exception thrown by task is rethrown in the caller.
    bool send(Task task, const void* owner = nullptr);

    // Drops every queued task of owner; senders waiting on them return false.
    void cancelOwner(const void* owner);

    // Main thread: runs the queued tasks present now (not those they queue). Returns how many ran.
    size_t processPending();

    // Main thread: serves the queue until pred() is false. pollMs bounds each idle wait.
    void pumpWhile(const std::function<bool()>& pred, unsigned pollMs = 5);

    // Refuses new work and cancels queued work (program end).
    void shutdown();

    size_t pendingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace plat::core
