#pragma once
// Keys seen by the whole desktop, whichever program has the focus: a global hot key (a key taken
// from the desktop for this program, announced on the main thread) and the asynchronous key state
// (is the key held now, was it pressed since the previous look), readable from any thread.
// Keys are virtual-key codes (F1 = 0x70 ... F24 = 0x87); hot keys carry no modifier, and the lock
// keys (Caps Lock, Num Lock) do not keep them from firing.
// The real service works on the X11 display; tests use FakeGlobalKeys.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace plat::sys {

constexpr int kVirtualKeyF1 = 0x70;
constexpr int kVirtualKeyF24 = 0x87;

enum class HotKeyResult {
    Registered,     // presses now arrive through onHotKey
    Taken,          // another program holds the key
    Unavailable,    // no desktop to take keys from (no display), or a key the service cannot name
};

// The asynchronous key state's bits.
constexpr uint16_t kKeyStateDown = 0x8000;      // held now
constexpr uint16_t kKeyStatePressed = 0x0001;   // pressed since the previous read of this key

class GlobalKeys {
public:
    virtual ~GlobalKeys() = default;

    // Takes virtualKey (no modifiers) for this program under name; a second registration of a
    // name replaces the first. Main thread.
    virtual HotKeyResult registerHotKey(const std::string& name, int virtualKey) = 0;
    // Gives the key of name back; nothing when it is not registered. Main thread.
    virtual void unregisterHotKey(const std::string& name) = 0;

    // Any thread: kKeyStateDown when the key is held now, plus kKeyStatePressed when it was pressed
    // since the previous call for that key (the call clears it). 0: up and not pressed since.
    virtual uint16_t asyncKeyState(int virtualKey) = 0;

    // A press of a registered hot key (each press, auto-repeat included), on the main thread.
    std::function<void(int virtualKey)> onHotKey;
};

// The desktop's keys (X11). Without a display every hot key is Unavailable and every key reads 0.
std::unique_ptr<GlobalKeys> makeDesktopGlobalKeys();

// Keys moved by the test. Thread-safe: a worker may read the state while the test changes it.
class FakeGlobalKeys : public GlobalKeys {
public:
    HotKeyResult registerHotKey(const std::string& name, int virtualKey) override;
    void unregisterHotKey(const std::string& name) override;
    uint16_t asyncKeyState(int virtualKey) override;

    // The key goes down (the pressed bit is latched) and, when it is a registered hot key, the
    // hot key fires at once.
    void press(int virtualKey);
    void release(int virtualKey);
    // Only the held state and the latch, without the hot-key announcement (it may come later
    // through fireHotKey, as a queued message would).
    void setDown(int virtualKey, bool down);
    void fireHotKey(int virtualKey);

    bool isRegistered(int virtualKey) const;
    // What registerHotKey answers from now on.
    HotKeyResult registerResult = HotKeyResult::Registered;

private:
    struct State {
        bool down = false;
        bool pressed = false;
    };
    mutable std::mutex m;
    std::map<int, State> keys;
    std::map<std::string, int> hotKeys;
};

} // namespace plat::sys
