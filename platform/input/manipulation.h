#pragma once
// Manipulations made of touch contacts, in our own code: a ManipulationTracker turns the contacts
// it is fed (press, move, release, each with its time) into one manipulation with a start, a
// change per input and an end: the translation of the contacts' centre, and from two or more
// contacts far enough apart the scale and rotation about that centre. An InertiaTracker carries a
// finished manipulation on with its last velocity, slowing down, until it stops or reaches its
// boundaries. Both raise their events synchronously inside the calls. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

namespace plat::input {

// One change of a manipulation (deltas of this change; cumulative values since its start).
struct ManipulationDelta {
    float x = 0, y = 0;                   // the centre of the contacts after the change
    float translationX = 0, translationY = 0;
    float scale = 1;                      // factor of the contacts' mean distance from the centre
    float expansion = 0;                  // change of that mean distance, pixels
    float rotation = 0;                   // radians, positive clockwise on the screen
    float cumulativeTranslationX = 0, cumulativeTranslationY = 0;
    float cumulativeScale = 1;
    float cumulativeExpansion = 0;
    float cumulativeRotation = 0;
};

class ManipulationTracker {
public:
    // Scale and rotation count only while the contacts' mean distance from their centre is at
    // least this many pixels (and above 0).
    float minimumScaleRotateRadius() const { return minRadius_; }
    void setMinimumScaleRotateRadius(float r) { minRadius_ = r; }

    // The first press starts the manipulation (onStarted at the press point). A press of a contact
    // already held counts as its move; a move of an unknown contact counts as its press.
    void down(int id, float x, float y, uint32_t timeMs);
    void move(int id, float x, float y, uint32_t timeMs);
    // The last release ends the manipulation (onCompleted at the release point). A release of an
    // unknown contact does nothing.
    void up(int id, float x, float y, uint32_t timeMs);
    // Ends a manipulation under way at once, as if every contact were lifted where it is.
    void complete();

    bool active() const { return !contacts_.empty(); }
    bool holds(int id) const;
    // Velocity of the centre over the last changes, pixels per millisecond.
    float velocityX() const { return vx_; }
    float velocityY() const { return vy_; }

    std::function<void(float x, float y)> onStarted;
    std::function<void(const ManipulationDelta& d)> onDelta;
    std::function<void(float x, float y, const ManipulationDelta& total)> onCompleted;

private:
    struct Contact {
        int id;
        float x, y;
    };
    void change(size_t index, float x, float y, uint32_t timeMs);
    void finish(float x, float y);

    std::vector<Contact> contacts_;
    float minRadius_ = 0;
    ManipulationDelta total_;
    float vx_ = 0, vy_ = 0;
    uint32_t lastTime_ = 0;
};

// Boundaries and elastic margins are in pixels; decelerations in pixels per ms squared.
class InertiaTracker {
public:
    float desiredDeceleration = 0.001f;
    float desiredRotation = 1e-7f;
    float desiredExpansionDeceleration = 0.0001f;
    float desiredExpansion = 1e-5f;
    float boundaryLeft = -1e9f, boundaryTop = -1e9f, boundaryRight = 1e9f, boundaryBottom = 1e9f;
    float elasticMarginLeft = 0, elasticMarginTop = 0, elasticMarginRight = 0, elasticMarginBottom = 0;

    // Starts from the origin with the velocity (pixels per ms) at the given time.
    void start(float originX, float originY, float vx, float vy, uint32_t timeMs);
    // Moves on to timeMs, raising onDelta for the way covered; true once the inertia has stopped
    // (slowed to rest, or held at a boundary plus its margin), and from then on.
    bool process(uint32_t timeMs);
    // Stops at once (no further deltas).
    void complete() { completed_ = true; }
    bool completed() const { return completed_; }
    float x() const { return x_; }
    float y() const { return y_; }

    std::function<void(const ManipulationDelta& d)> onDelta;

private:
    bool completed_ = true;
    float ox_ = 0, oy_ = 0, x_ = 0, y_ = 0, vx_ = 0, vy_ = 0;
    uint32_t start_ = 0;
};

} // namespace plat::input
