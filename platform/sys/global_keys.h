#pragma once
// Keys seen by the whole desktop, whichever program has the focus: a global hot key (a key taken
// from the desktop for this program, announced on the main thread) and the asynchronous key state
// (is the key held now, was it pressed since the previous look), readable from any thread.
// Keys are virtual-key codes (F1 = 0x70 ... F24 = 0x87); hot keys carry no modifier, and the lock
// keys (Caps Lock, Num Lock) do not keep them from firing.
// The real service works on the X11 display; on a Wayland desktop whose portal offers global
// shortcuts it asks the portal first (the desktop may ask the user), and falls back to X11 when the
// portal is absent, refuses or fails. Tests use FakeGlobalKeys.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace plat::sys {

constexpr int kVirtualKeyF1 = 0x70;
constexpr int kVirtualKeyF24 = 0x87;

enum class HotKeyResult {
    Registered,     // presses now arrive through onHotKey
    Taken,          // another program holds the key
    Unavailable,    // no desktop to take keys from (no display), or a key the service cannot name
    Pending,        // the desktop is asked (it may ask the user): the answer comes through onHotKeySettled
};

// The asynchronous key state's bits.
constexpr uint16_t kKeyStateDown = 0x8000;      // held now
constexpr uint16_t kKeyStatePressed = 0x0001;   // pressed since the previous read of this key

class GlobalKeys {
public:
    virtual ~GlobalKeys() = default;

    // Takes virtualKey (no modifiers) for this program under name; a second registration of a
    // name replaces the first. description says what the key does, in the user's words (a desktop
    // that asks the user to grant the key shows it). Main thread. Never calls onHotKeySettled
    // before it returns.
    virtual HotKeyResult registerHotKey(const std::string& name, int virtualKey, const std::string& description) = 0;
    // Gives the key of name back (a pending request is dropped); nothing when it is not
    // registered. Main thread.
    virtual void unregisterHotKey(const std::string& name) = 0;

    // Any thread: kKeyStateDown when the key is held now, plus kKeyStatePressed when it was pressed
    // since the previous call for that key (the call clears it). 0: up and not pressed since.
    virtual uint16_t asyncKeyState(int virtualKey) = 0;

    // A press of a registered hot key (each press, auto-repeat included), on the main thread.
    std::function<void(int virtualKey)> onHotKey;
    // The answer to a registration that was Pending (Registered, Taken or Unavailable), on the
    // main thread; also a key lost later (the desktop ended its grant) with the fallback's answer.
    std::function<void(const std::string& name, HotKeyResult result)> onHotKeySettled;
};

// The desktop's keys: in a Wayland session (WAYLAND_DISPLAY set) through the desktop's global
// shortcuts portal on the session bus, with the X11 keys as the fallback; elsewhere the X11 keys
// alone. Without a display every hot key is Unavailable and every key reads 0.
std::unique_ptr<GlobalKeys> makeDesktopGlobalKeys();
// The X11 keys alone.
std::unique_ptr<GlobalKeys> makeX11GlobalKeys();
// The keys of the global shortcuts portal on the bus at busAddress (empty: the session bus), with
// fallback taking every key the portal does not give (no portal, or one without global shortcuts,
// a refusal, a failure). Needs the application object; without it, or without the bus, every key
// goes to fallback at once.
std::unique_ptr<GlobalKeys> makePortalGlobalKeys(const std::string& busAddress, std::unique_ptr<GlobalKeys> fallback);

// Keys moved by the test. Thread-safe: a worker may read the state while the test changes it.
class FakeGlobalKeys : public GlobalKeys {
public:
    HotKeyResult registerHotKey(const std::string& name, int virtualKey, const std::string& description) override;
    void unregisterHotKey(const std::string& name) override;
    uint16_t asyncKeyState(int virtualKey) override;

    // A Pending registration of name is answered: Registered takes the key.
    void settle(const std::string& name, HotKeyResult result);
    // The description given at the latest registration of name.
    std::string description(const std::string& name) const;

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
    std::map<std::string, std::pair<int, std::string>> asked;   // name: key, description
};

} // namespace plat::sys
