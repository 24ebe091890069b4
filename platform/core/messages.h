#pragma once
// Window messages. Every object that receives messages owns a MessageTarget, which gives it a
// handle; postMessage and sendMessage deliver to that object's handler on the main thread, in
// order. Ids are private to each target (the same id may mean different things on different
// targets). A payload travels with its message, is owned by it, and is freed even when the
// target is gone before delivery.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/dispatcher.h"

namespace plat::core {

using Handle = uint64_t;          // 0 is no target
constexpr uint32_t WM_USER = 0x0400;

struct Payload {
    virtual ~Payload() = default;
};

template <class T>
struct ValuePayload : Payload {
    explicit ValuePayload(T v) : value(std::move(v)) {}
    T value;
};

struct Message {
    uint32_t id = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    std::shared_ptr<Payload> payload;    // may be empty

    template <class T>
    T* payloadAs() const { return dynamic_cast<ValuePayload<T>*>(payload.get()) ? &static_cast<ValuePayload<T>*>(payload.get())->value : nullptr; }
};

// Owns a handle for as long as it lives. Create and destroy it on the main thread; messages still
// queued for it when it goes are dropped (their payloads freed).
class MessageTarget {
public:
    using Handler = std::function<intptr_t(const Message&)>;
    explicit MessageTarget(Handler handler, Dispatcher& dispatcher = Dispatcher::main());
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    Handle handle() const { return h; }

private:
    Handle h;
    Dispatcher& disp;
};

// Queues the message for the target's handler; false when the handle is unknown or the
// dispatcher is shut down (the payload is freed).
bool postMessage(Handle target, uint32_t id, intptr_t wParam = 0, intptr_t lParam = 0,
                 std::unique_ptr<Payload> payload = nullptr);

// Runs the handler on the main thread and returns its result (0 when the target is gone or the
// send was cancelled). From the main thread the handler runs at once.
intptr_t sendMessage(Handle target, uint32_t id, intptr_t wParam = 0, intptr_t lParam = 0,
                     std::unique_ptr<Payload> payload = nullptr);

} // namespace plat::core
