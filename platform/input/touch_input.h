#pragma once
// Touch contacts of a scene's host window: every contact pressed, moved and released on the
// window, with the window system's contact id, its screen position in logical pixels and the time.
// A touch sequence that the window system cancels releases every contact it still holds. Touch
// taken here does not also reach the scene as a mouse; a mouse event that the system makes from a
// touch is marked with the touch flag by the host (host.h). Main thread only.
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
    void stop();
    bool started() const;
    // Contacts held now.
    size_t heldCount() const;

    // One call per touch event of the window, its changed contacts in the window system's order.
    std::function<void(const std::vector<TouchContact>& contacts)> onContacts;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace plat::input
