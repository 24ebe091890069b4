// The desktop's keys on X11: a passive grab of the key on the root window (one for each
// combination of the lock modifiers) on a connection of the main thread, whose events are read
// when its socket has data; the key state through a second connection, used under a lock, so that
// a worker thread may read it.
#include "platform/sys/global_keys.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

#include "platform/core/log.h"
#include "platform/sys/x11_error_trap.h"

namespace plat::sys {

namespace {

// Counts on the F key symbols being consecutive: kVirtualKeyF1 + 4 gives XK_F1 + 4, which is
// XK_F5. A key outside F1 to F24 gives NoSymbol, which registerHotKey answers with Unavailable and
// asyncKeyState treats as not down.
KeySym keySymOf(int virtualKey)
{
    if (virtualKey >= kVirtualKeyF1 && virtualKey <= kVirtualKeyF24)
        return XK_F1 + (virtualKey - kVirtualKeyF1);
    return NoSymbol;
}

unsigned modifierMaskOf(Display* d, KeySym sym)
{
    KeyCode code = XKeysymToKeycode(d, sym);
    // Unused slots of the modifier map hold 0, so a missing key must leave here or it would match
    // them.
    if (!code)
        return 0;
    // The map has eight rows of max_keypermod key codes, one row for each modifier bit. A key
    // found in row 4 (Mod2) gives 1 << 4 = 16.
    unsigned mask = 0;
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int mod = 0; mod < 8; ++mod)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[mod * map->max_keypermod + k] == code)
                    mask |= 1u << mod;
        XFreeModifiermap(map);
    }
    return mask;
}

class X11GlobalKeys final : public GlobalKeys {
public:
    ~X11GlobalKeys() override
    {
        // The notifier watches the connection's socket, so it goes before the connection is
        // closed.
        notifier.reset();
        if (grabDisplay) {
            for (const auto& [name, g] : grabs)
                ungrab(g);
            XCloseDisplay(grabDisplay);
        }
        if (stateDisplay)
            XCloseDisplay(stateDisplay);
    }

    // Settles at once, never with Pending. The old grab of this name is released first, so a
    // failure leaves the name without a key.
    HotKeyResult registerHotKey(const std::string& name, int virtualKey, const std::string&) override
    {
        unregisterHotKey(name);
        if (!openGrabDisplay())
            return HotKeyResult::Unavailable;
        KeySym sym = keySymOf(virtualKey);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(grabDisplay, sym);
        if (!code)
            return HotKeyResult::Unavailable;
        Grab g{virtualKey, code, {}};
        unsigned numLock = modifierMaskOf(grabDisplay, XK_Num_Lock);
        // A grab fires only for the exact modifier state, so a plain one would miss the key while
        // Caps Lock is on. With Num Lock at 16 and LockMask at 2 the list becomes 0, 2, 16, 18.
        g.modifiers = {0u, unsigned(LockMask)};
        if (numLock && numLock != LockMask) {
            g.modifiers.push_back(numLock);
            g.modifiers.push_back(numLock | LockMask);
        }
        int error = 0;
        {
            x11::ErrorTrap trap;
            Window root = DefaultRootWindow(grabDisplay);
            for (unsigned mods : g.modifiers)
                XGrabKey(grabDisplay, code, mods, root, False, GrabModeAsync, GrabModeAsync);
            // XGrabKey only queues a request; an error shows once the server has handled it, so
            // the sync comes while the trap still stands.
            error = trap.sync(grabDisplay);
            if (error) {
                // Some combinations may have been granted before one failed. All are given back,
                // so that no half-registered key stays grabbed.
                ungrab(g);
                trap.sync(grabDisplay);
            }
        }
        // X answers BadAccess when another client already grabs the same combination.
        if (error == BadAccess)
            return HotKeyResult::Taken;
        if (error)
            return HotKeyResult::Unavailable;
        grabs[name] = std::move(g);
        // The round trips above may have moved key events from the socket into Xlib's queue, where
        // the notifier does not see them. onHotKey can therefore run before this returns.
        readEvents();
        return HotKeyResult::Registered;
    }

    void unregisterHotKey(const std::string& name) override
    {
        auto it = grabs.find(name);
        if (it == grabs.end())
            return;
        ungrab(it->second);
        XSync(grabDisplay, False);   // the key is free for others once this returns
        grabs.erase(it);
    }

    // The pressed bit joins two sources: the latch set by readEvents, which catches a grabbed key
    // pressed and let go between two reads, and a change from up to down since the last read.
    uint16_t asyncKeyState(int virtualKey) override
    {
        bool latched = false;
        {
            // Held for the latch alone, so the main thread never waits in readEvents for the
            // server query below.
            std::lock_guard lk(latchMutex);
            latched = pressedSinceRead.erase(virtualKey) > 0;
        }
        std::lock_guard lk(stateMutex);
        if (!stateDisplay && !stateTried) {
            // Opening is tried once; after a failure only the latch can report a press.
            stateTried = true;
            stateDisplay = XOpenDisplay(nullptr);
        }
        bool down = false;
        KeySym sym = keySymOf(virtualKey);
        if (stateDisplay && sym != NoSymbol) {
            if (KeyCode code = XKeysymToKeycode(stateDisplay, sym)) {
                char keys[32] = {};
                XQueryKeymap(stateDisplay, keys);
                // One bit for each of 256 key codes: code 67 is bit 3 of byte 8.
                down = (keys[code / 8] >> (code % 8)) & 1;
            }
        }
        bool& wasDown = lastDown[virtualKey];
        bool pressed = latched || (down && !wasDown);
        wasDown = down;
        return uint16_t((down ? kKeyStateDown : 0) | (pressed ? kKeyStatePressed : 0));
    }

private:
    struct Grab {
        int virtualKey = 0;
        KeyCode code = 0;
        std::vector<unsigned> modifiers;
    };

    bool openGrabDisplay()
    {
        if (grabDisplay)
            return true;
        grabDisplay = XOpenDisplay(nullptr);
        if (!grabDisplay) {
            core::debugLog("Global keys: no X display");
            return false;
        }
        // Without an application object there is no notifier, and events are read only when a key
        // is registered.
        if (QCoreApplication::instance()) {
            notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(grabDisplay), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        }
        return true;
    }

    // Only queues the requests; the callers sync or close the connection to get them to the
    // server.
    void ungrab(const Grab& g)
    {
        Window root = DefaultRootWindow(grabDisplay);
        for (unsigned mods : g.modifiers)
            XUngrabKey(grabDisplay, g.code, mods, root);
    }

    void readEvents()
    {
        while (grabDisplay && XPending(grabDisplay) > 0) {
            XEvent ev;
            XNextEvent(grabDisplay, &ev);
            if (ev.type != KeyPress)
                continue;
            int key = 0;
            // An event left over from a released key finds no grab and is dropped. If two names
            // share a key code, the last in name order counts, and onHotKey still runs once for
            // the event.
            for (const auto& [name, g] : grabs)
                if (g.code == ev.xkey.keycode)
                    key = g.virtualKey;
            if (!key)
                continue;
            {
                std::lock_guard lk(latchMutex);
                pressedSinceRead.insert({key, true});
            }
            // Called with no lock held and after the walk over grabs, so the handler may read the
            // key state or change the registrations.
            if (onHotKey)
                onHotKey(key);
        }
    }

    Display* grabDisplay = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<std::string, Grab> grabs;

    std::mutex latchMutex;
    // Being in the map is what marks a press; the stored value is not read.
    std::map<int, bool> pressedSinceRead;

    std::mutex stateMutex;
    Display* stateDisplay = nullptr;
    bool stateTried = false;
    std::map<int, bool> lastDown;
};

} // namespace

std::unique_ptr<GlobalKeys> makeX11GlobalKeys() { return std::make_unique<X11GlobalKeys>(); }

} // namespace plat::sys
