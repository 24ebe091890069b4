/*
 * Routes messages to handlers through a process-wide table from handle to handler and dispatcher.
 * Posting or sending first finds the target's dispatcher, then gives it a closure holding only the
 * handle and the message; the handler is looked up again when that closure runs. The table's mutex
 * is never held while a handler or a dispatcher call runs.
 */
#include "platform/core/messages.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace plat::core {

namespace {
struct Entry {
    MessageTarget::Handler handler;
    Dispatcher* dispatcher;
};

std::mutex& regMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_map<Handle, Entry>& registry()
{
    static auto* r = new std::unordered_map<Handle, Entry>;
    // Allocated once and not freed, so targets destroyed during static destruction still find the
    // table.
    return *r;
}
std::atomic<Handle> nextHandle{1};

// Looks the handler up at delivery time, on the main thread: a target destroyed meanwhile is
// simply not found.
intptr_t deliver(Handle target, const Message& msg)
{
    MessageTarget::Handler h;
    {
        std::lock_guard lk(regMutex());
        auto it = registry().find(target);
        if (it == registry().end())
            return 0;
        // Copied so that the handler runs without the lock: it may post, or create and destroy
        // targets, itself included.
        h = it->second.handler;
    }
    return h ? h(msg) : 0;
}

Dispatcher* dispatcherOf(Handle target)
{
    std::lock_guard lk(regMutex());
    auto it = registry().find(target);
    return it == registry().end() ? nullptr : it->second.dispatcher;
}
} // namespace

MessageTarget::MessageTarget(Handler handler, Dispatcher& dispatcher)
    : h(nextHandle.fetch_add(1)), disp(dispatcher)
{
    std::lock_guard lk(regMutex());
    registry().emplace(h, Entry{std::move(handler), &dispatcher});
}

MessageTarget::~MessageTarget()
{
    {
        std::lock_guard lk(regMutex());
        registry().erase(h);
    }
    // After the erase, new posts find no handle; this drops those already queued under the handle,
    // which serves as owner tag and is never dereferenced.
    disp.cancelOwner(reinterpret_cast<const void*>(uintptr_t(h)));
}

bool postMessage(Handle target, uint32_t id, intptr_t wParam, intptr_t lParam, std::unique_ptr<Payload> payload)
{
    Dispatcher* disp = dispatcherOf(target);
    if (!disp)
        return false;
    // Shared, because the closure is copied and a unique_ptr would make it uncopyable.
    Message msg{id, wParam, lParam, std::shared_ptr<Payload>(std::move(payload))};
    return disp->post([target, msg] { deliver(target, msg); }, reinterpret_cast<const void*>(uintptr_t(target)));
}

intptr_t sendMessage(Handle target, uint32_t id, intptr_t wParam, intptr_t lParam, std::unique_ptr<Payload> payload)
{
    Dispatcher* disp = dispatcherOf(target);
    if (!disp)
        return 0;
    Message msg{id, wParam, lParam, std::shared_ptr<Payload>(std::move(payload))};
    intptr_t result = 0;
    disp->send([&] { result = deliver(target, msg); }, reinterpret_cast<const void*>(uintptr_t(target)));
    return result;
}

} // namespace plat::core
