#pragma once
// Events whose links end with the objects at either end.
//
// An Event<Args...> calls its handlers in the order they were attached. It has two ways in:
//   - assignment (ev = handler; ev = nullptr) sets the single handler of the object that owns the
//     source for its whole life, as an event property does;
//   - connect(handler) attaches a further handler and returns a Connection; the handler stays
//     attached while the Connection lives, so an object that holds its Connections as members is
//     unhooked when it goes, whichever of the two ends first.
//
// Calling the event is safe when a handler disconnects itself or another handler, destroys the
// object that holds its Connection, attaches new handlers (they are first called at the next
// raise) or destroys the event itself: a handler running now is kept alive until it returns, and
// a handler disconnected before its turn is not called. Main thread only, like every event.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace plat::core {

namespace event_detail {

struct SlotBase {
    virtual ~SlotBase() = default;
    // Detached: never called again; the handler is let go once no call of it runs.
    virtual void detach() = 0;
    bool live = true;
};

} // namespace event_detail

// A handler's attachment to an event: move-only, detaches on destruction. Disconnecting after the
// event went is harmless.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::weak_ptr<event_detail::SlotBase> slot) : slot_(std::move(slot)) {}
    ~Connection() { disconnect(); }
    Connection(Connection&& o) noexcept : slot_(std::move(o.slot_)) { o.slot_.reset(); }
    Connection& operator=(Connection&& o) noexcept
    {
        if (this != &o) {
            disconnect();
            slot_ = std::move(o.slot_);
            o.slot_.reset();
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void disconnect()
    {
        if (auto s = slot_.lock())
            s->detach();
        slot_.reset();
    }
    // Attached to an event that still exists.
    bool connected() const
    {
        auto s = slot_.lock();
        return s && s->live;
    }

private:
    std::weak_ptr<event_detail::SlotBase> slot_;
};

// Connections that end together (the links of one subscriber to several events).
class Connections {
public:
    Connections() = default;
    Connections(Connections&&) = default;
    Connections& operator=(Connections&&) = default;
    void add(Connection c) { links_.push_back(std::move(c)); }
    Connections& operator+=(Connection c)
    {
        add(std::move(c));
        return *this;
    }
    void clear() { links_.clear(); }
    size_t size() const { return links_.size(); }

private:
    std::vector<Connection> links_;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    ~Event()
    {
        for (auto& s : slots_)
            s->detach();
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The single handler: replaces the one assigned before (connected handlers stay).
    Event& operator=(Handler h)
    {
        if (auto old = assigned_.lock())
            old->detach();
        assigned_.reset();
        if (h)
            assigned_ = attach(std::move(h));
        return *this;
    }
    Event& operator=(std::nullptr_t) { return *this = Handler(); }

    [[nodiscard]] Connection connect(Handler h)
    {
        if (!h)
            return Connection();
        return Connection(attach(std::move(h)));
    }

    // Whether any handler is attached.
    explicit operator bool() const
    {
        for (const auto& s : slots_)
            if (s->live)
                return true;
        return false;
    }

    // Calls every handler attached now. Touches nothing of the event once the first handler ran.
    void operator()(Args... args) const
    {
        if (slots_.empty())
            return;
        if (slots_.size() == 1) {
            std::shared_ptr<Slot> only = slots_.front();
            only->call(args...);
            return;
        }
        std::vector<std::shared_ptr<Slot>> now = slots_;
        for (auto& s : now)
            s->call(args...);
    }

private:
    struct Slot : event_detail::SlotBase {
        explicit Slot(Handler h) : fn(std::move(h)) {}
        void detach() override
        {
            live = false;
            if (running == 0)
                fn = nullptr;
        }
        void call(Args&... args)
        {
            if (!live)
                return;
            ++running;
            struct Done {
                Slot& s;
                ~Done()
                {
                    if (--s.running == 0 && !s.live)
                        s.fn = nullptr;
                }
            } done{*this};
            fn(args...);
        }
        Handler fn;
        int running = 0;
    };

    std::shared_ptr<Slot> attach(Handler h)
    {
        // Drop the handlers detached since the last change (not while a raise holds them: it
        // works on its own copy of the list).
        std::erase_if(slots_, [](const std::shared_ptr<Slot>& s) { return !s->live; });
        slots_.push_back(std::make_shared<Slot>(std::move(h)));
        return slots_.back();
    }

    std::vector<std::shared_ptr<Slot>> slots_;
    std::weak_ptr<Slot> assigned_;
};

} // namespace plat::core
