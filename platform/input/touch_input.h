#pragma once
// Touch contacts of a scene's host window: every contact pressed, moved and released on the
// window, with a contact id, its screen position in logical pixels and the time. Only touches that
// begin on the host, where claims says yes, are taken; every other touch goes on to the window's
// controls as a mouse (one contact at a time): the one the system makes of it, or, while contacts
// taken here are held (a finger drawing while another taps a button), one made here the same way.
// Every contact taken is released exactly once: by its own release, or when its device ends or
// cancels the sequence, when the device goes away, when the same contact is pressed again, or when
// the input stops. Touch taken here does not also reach the scene as a mouse; a mouse event made
// from a touch screen's contact is marked with the touch flag by the host (host.h). Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat::scene {
class Host;
}

namespace plat::input {

struct TouchContact {
    enum State { Pressed, Moved, Released };
    // The window system's id of the contact; unique among the contacts held (a contact of a second
    // device whose id another device holds gets one of its own).
    int id = 0;
    float x = 0, y = 0;   // screen, logical pixels
    State state = Pressed;
    uint32_t timeMs = 0;
};

// Whether the window system lists a touch screen among its input devices.
bool hasTouchScreen();

class TouchInput {
public:
    explicit TouchInput(scene::Host& host);
    ~TouchInput();
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    // Takes the window's touch input; false when the host has no window.
    bool start();
    // Releases the contacts held (onContacts) and gives the window's touch back.
    void stop();
    // Releases every contact held now, as if it had been lifted where it is (onContacts); the
    // touches they belong to take no further part.
    void releaseAll();
    bool started() const;
    // Contacts held now.
    size_t heldCount() const;

    // One call per touch event of the window, its changed contacts in the window system's order.
    std::function<void(const std::vector<TouchContact>& contacts)> onContacts;
    // Whether a touch that begins at this screen point (logical pixels) on the host is taken;
    // unset: all are.
    std::function<bool(float x, float y)> claims;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace plat::input
