// Events and the connections that end with their holders. Handlers keep their state in captured
// strings on the heap, so that a handler freed while it runs shows under the address sanitizer.
#include "platform/core/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace plat::core;

namespace {

// An object that listens to a source that may outlive it.
struct Listener {
    Listener(Event<int>& ev, std::vector<std::string>& log, std::string name)
    {
        link = ev.connect([&log, name = std::move(name)](int v) { log.push_back(name + std::to_string(v)); });
    }
    Connection link;
};

} // namespace

TEST(Event, AssignedAndConnectedHandlersRunInOrderUntilTheirLinkEnds)
{
    Event<int> ev;
    std::vector<std::string> log;
    EXPECT_FALSE(ev);
    ev(0);   // nobody listens: nothing happens
    ev = [&log](int v) { log.push_back("a" + std::to_string(v)); };
    auto b = std::make_unique<Listener>(ev, log, "b");
    {
        Listener c(ev, log, "c");
        EXPECT_TRUE(c.link.connected());
        ev(1);
    }   // c goes first
    Connection moved = std::move(b->link);   // the link follows its move
    b.reset();
    ev(2);
    moved.disconnect();
    ev(3);
    ev = [&log](int v) { log.push_back("A" + std::to_string(v)); };   // replaces the assigned one
    ev(4);
    ev = nullptr;
    EXPECT_FALSE(ev);
    ev(5);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3", "A4"}));
}

TEST(Event, TheSourceMayGoFirst)
{
    std::vector<std::string> log;
    auto ev = std::make_unique<Event<int>>();
    Listener l(*ev, log, "l");
    Connection other = ev->connect([](int) {});
    ev.reset();
    EXPECT_FALSE(l.link.connected());
    other.disconnect();   // harmless, as is the destructor of l
    Connection empty;
    EXPECT_FALSE(empty.connected());
}

TEST(Event, AHandlerMayDestroyItsSubscriberOrTheSourceWhileItRuns)
{
    // The handler deletes the object holding its own link, then still reads its own state.
    {
        Event<int> ev;
        std::vector<std::string> log;
        struct Window {
            Connection link;
        };
        auto* w = new Window;
        w->link = ev.connect([w, tag = std::string(64, 'x'), &log](int) {
            delete w;                 // the window closes from its own event
            log.push_back(tag);       // the handler's own state lives until it returns
        });
        Listener later(ev, log, "later");
        ev(1);
        ev(2);   // the deleted window's handler is gone
        EXPECT_EQ(log, (std::vector<std::string>{std::string(64, 'x'), "later1", "later2"}));
    }
    // The first handler deletes a later subscriber: that one is not called any more.
    {
        Event<int> ev;
        std::vector<std::string> log;
        std::unique_ptr<Listener> second;
        Connection first = ev.connect([&](int) { second.reset(); });
        second = std::make_unique<Listener>(ev, log, "second");
        ev(1);
        EXPECT_TRUE(log.empty());
    }
    // The handler destroys the source: the handlers after it are not called.
    {
        auto ev = std::make_unique<Event<int>>();
        std::vector<std::string> log;
        Connection first = ev->connect([&, tag = std::string(64, 'y')](int) {
            ev.reset();
            log.push_back(tag);
        });
        Listener after(*ev, log, "after");
        (*ev)(1);
        EXPECT_EQ(log, (std::vector<std::string>{std::string(64, 'y')}));
        EXPECT_FALSE(first.connected());
    }
}

TEST(Event, AHandlerMayUnhookOrReplaceItselfOrAddOthersWhileItRuns)
{
    Event<int> ev;
    std::vector<std::string> log;
    Connection self;
    self = ev.connect([&, tag = std::string(64, 's')](int v) {
        self.disconnect();
        log.push_back(tag.substr(0, 1) + std::to_string(v));
    });
    Connection added;
    ev = [&, tag = std::string(64, 'a')](int v) {
        // Replaces itself and adds a handler: both first run at the next raise.
        ev = [&log](int w) { log.push_back("r" + std::to_string(w)); };
        added = ev.connect([&log](int w) { log.push_back("n" + std::to_string(w)); });
        log.push_back(tag.substr(0, 1) + std::to_string(v));
    };
    ev(1);
    ev(2);
    EXPECT_EQ(log, (std::vector<std::string>{"s1", "a1", "r2", "n2"}));
}

TEST(Event, ReferenceArgumentsReachEveryHandler)
{
    Event<std::string&, const std::string&> ev;
    Connection a = ev.connect([](std::string& out, const std::string& in) { out += in; });
    Connection b = ev.connect([](std::string& out, const std::string& in) { out += in + "!"; });
    std::string out;
    ev(out, std::string("hi"));
    EXPECT_EQ(out, "hihi!");
}

// Nearly every event has one handler: the same holds when it is the only one, the handler that
// replaces its own event, unhooks itself or destroys the event while it runs.
TEST(Event, TheOnlyHandlerMayReplaceUnhookOrDestroyItsEventWhileItRuns)
{
    {
        Event<int> ev;
        std::vector<std::string> log;
        ev = [&, tag = std::string(64, 'a')](int v) {
            ev = [&log](int w) { log.push_back("r" + std::to_string(w)); };   // frees the old handler's place
            log.push_back(tag.substr(0, 1) + std::to_string(v));              // its own state still there
        };
        ev(1);
        ev(2);
        EXPECT_EQ(log, (std::vector<std::string>{"a1", "r2"}));
    }
    {
        Event<int> ev;
        std::vector<std::string> log;
        struct Window {
            Connection link;
        };
        auto* w = new Window;
        w->link = ev.connect([&, w, tag = std::string(64, 'w')](int v) {
            delete w;   // unhooks it
            ev = [&log](int x) { log.push_back("n" + std::to_string(x)); };   // and the list changes
            log.push_back(tag.substr(0, 1) + std::to_string(v));
        });
        ev(1);
        ev(2);
        EXPECT_EQ(log, (std::vector<std::string>{"w1", "n2"}));
    }
    {
        auto ev = std::make_unique<Event<int>>();
        std::vector<std::string> log;
        *ev = [&, tag = std::string(64, 'd')](int v) {
            ev.reset();
            log.push_back(tag.substr(0, 1) + std::to_string(v));
        };
        (*ev)(1);
        EXPECT_EQ(ev, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"d1"}));
    }
}
