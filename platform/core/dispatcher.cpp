/*
 * Keeps a locked queue of tasks that other threads fill and the main thread empties. post and send
 * append an item, signal the condition variable pumpWhile waits on and, when a Qt application
 * exists, queue a call of processPending in its event loop. A sender then blocks on its own
 * SendState until finish marks the item as run or cancelled. Tasks run, and dropped ones are
 * finished, with the queue's lock released, so they may call back into the dispatcher.
 */
#include "platform/core/dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace plat::core {

namespace {
// Shared by the waiting sender and the queued item, so it lives until the later of the two lets
// go.
struct SendState {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;
    std::exception_ptr error;
};

struct Item {
    Dispatcher::Task task;
    const void* owner = nullptr;
    std::shared_ptr<SendState> send;   // set for send(): finished or cancelled signals it
};

void finish(const std::shared_ptr<SendState>& s, bool ran, std::exception_ptr e = nullptr)
{
    if (!s)
        return;
    std::lock_guard lk(s->m);
    s->done = true;
    s->ran = ran;
    s->error = e;
    s->cv.notify_all();
}
} // namespace

struct Dispatcher::Impl {
    mutable std::mutex m;
    std::condition_variable cv;      // signalled on every new item
    std::deque<Item> queue;
    std::thread::id mainThread = std::this_thread::get_id();
    bool closed = false;
    std::atomic<bool> wakeQueued{false};
    // Copied into queued wake-ups; the destructor sets it to null, so a wake-up arriving later
    // does not touch a dead dispatcher.
    std::shared_ptr<std::atomic<Dispatcher*>> self;
};

Dispatcher& Dispatcher::main()
{
    static Dispatcher* d = new Dispatcher;   // never destroyed: workers may outlive statics
    return *d;
}

Dispatcher::Dispatcher() : d(std::make_unique<Impl>())
{
    d->self = std::make_shared<std::atomic<Dispatcher*>>(this);
}

Dispatcher::~Dispatcher()
{
    d->self->store(nullptr);
    shutdown();
}

void Dispatcher::bindToCurrentThread()
{
    std::lock_guard lk(d->m);
    d->mainThread = std::this_thread::get_id();
}

bool Dispatcher::isMainThread() const
{
    std::lock_guard lk(d->m);
    return d->mainThread == std::this_thread::get_id();
}

static void wakeEventLoop(const std::shared_ptr<std::atomic<Dispatcher*>>& self, std::atomic<bool>& wakeQueued)
{
    QCoreApplication* app = QCoreApplication::instance();
    // While one wake-up is outstanding, further posts rely on it. The app test comes first so that
    // the flag is not set when there is no loop to wake.
    if (!app || wakeQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(app, [self] {
        if (Dispatcher* disp = self->load())
            disp->processPending();
    }, Qt::QueuedConnection);
}

bool Dispatcher::post(Task task, const void* owner)
{
    {
        std::lock_guard lk(d->m);
        if (d->closed)
            return false;
        d->queue.push_back(Item{std::move(task), owner, nullptr});
    }
    d->cv.notify_all();
    wakeEventLoop(d->self, d->wakeQueued);
    return true;
}

bool Dispatcher::send(Task task, const void* owner)
{
    // Queueing here would block the very thread that has to run the task.
    if (isMainThread()) {
        task();
        return true;
    }
    auto st = std::make_shared<SendState>();
    {
        std::lock_guard lk(d->m);
        if (d->closed)
            return false;
        d->queue.push_back(Item{std::move(task), owner, st});
    }
    d->cv.notify_all();
    wakeEventLoop(d->self, d->wakeQueued);
    std::unique_lock lk(st->m);
    st->cv.wait(lk, [&] { return st->done; });
    if (st->error)
        std::rethrow_exception(st->error);
    return st->ran;
}

void Dispatcher::cancelOwner(const void* owner)
{
    std::deque<Item> dropped;
    {
        std::lock_guard lk(d->m);
        for (auto it = d->queue.begin(); it != d->queue.end();) {
            // A task already taken off the queue is not affected; a null owner matches the tasks
            // queued without one.
            if (it->owner == owner) {
                dropped.push_back(std::move(*it));
                it = d->queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& i : dropped)
        finish(i.send, false);
    // the tasks (and what they own) are destroyed here, outside the lock
}

size_t Dispatcher::processPending()
{
    // Cleared before counting, so a task posted from here on asks for a new wake-up and is not
    // stranded when this pass leaves it behind.
    d->wakeQueued.store(false);
    size_t n;
    {
        std::lock_guard lk(d->m);
        n = d->queue.size();
    }
    size_t ran = 0;
    // n caps the pass: with 3 tasks queued and the first posting a fourth, three run and the
    // fourth waits. The queue can also run empty early, when a task cancels others.
    for (; ran < n; ++ran) {
        Item item;
        {
            std::lock_guard lk(d->m);
            if (d->queue.empty())
                break;
            item = std::move(d->queue.front());
            d->queue.pop_front();
        }
        try {
            item.task();
            finish(item.send, true);
        } catch (...) {
            // A sender gets the exception rethrown in its own thread; a posted task has nobody
            // waiting, so its exception goes to the caller of processPending.
            if (item.send)
                finish(item.send, true, std::current_exception());
            else
                throw;
        }
    }
    return ran;
}

void Dispatcher::pumpWhile(const std::function<bool()>& pred, unsigned pollMs)
{
    while (pred()) {
        if (processPending() > 0)
            continue;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(pollMs));
        std::unique_lock lk(d->m);
        d->cv.wait_for(lk, std::chrono::milliseconds(pollMs), [&] { return !d->queue.empty() || d->closed; });
        // After shutdown the wait above returns at once, so the sleep below keeps the loop from
        // spinning until pred() turns false.
        if (d->closed && d->queue.empty()) {
            lk.unlock();
            if (!pred())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        }
    }
}

void Dispatcher::shutdown()
{
    std::deque<Item> dropped;
    {
        std::lock_guard lk(d->m);
        // Closing and emptying under one lock leaves no gap in which a late item could stay queued
        // with its sender waiting forever.
        d->closed = true;
        dropped.swap(d->queue);
    }
    d->cv.notify_all();
    for (auto& i : dropped)
        finish(i.send, false);
}

size_t Dispatcher::pendingCount() const
{
    std::lock_guard lk(d->m);
    return d->queue.size();
}

} // namespace plat::core
