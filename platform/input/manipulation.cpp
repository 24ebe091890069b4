/*
 * Turns touch contacts into one running manipulation and carries a finished one on as a glide.
 * Moves, releases and repeated presses go through change, which compares centre and spread before
 * and after that one contact moved, updates totals and velocity, then raises the delta. The last
 * release, or complete, empties the list before finish reports the totals. The inertia part shares
 * no state with this: it takes a start point and velocity, and process is called with later times
 * until it returns true.
 */
#include "platform/input/manipulation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace plat::input {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Spread {
    double cx = 0, cy = 0, radius = 0;
};

template <class Contacts>
Spread spreadOf(const Contacts& cs)
{
    Spread s;
    if (cs.empty())
        return s;
    for (const auto& c : cs) {
        s.cx += c.x;
        s.cy += c.y;
    }
    s.cx /= double(cs.size());
    s.cy /= double(cs.size());
    for (const auto& c : cs)
        s.radius += std::hypot(c.x - s.cx, c.y - s.cy);
    s.radius /= double(cs.size());
    return s;
}

double wrapAngle(double a)
{
    while (a > kPi)
        a -= 2 * kPi;
    while (a <= -kPi)
        a += 2 * kPi;
    return a;
}

} // namespace

bool ManipulationTracker::holds(int id) const
{
    return std::any_of(contacts_.begin(), contacts_.end(), [id](const Contact& c) { return c.id == id; });
}

void ManipulationTracker::down(int id, float x, float y, uint32_t timeMs)
{
    for (size_t i = 0; i < contacts_.size(); ++i)
        if (contacts_[i].id == id) {
            change(i, x, y, timeMs);
            return;
        }
    const bool first = contacts_.empty();
    contacts_.push_back({id, x, y});
    if (first) {
        // Reset at the next start, not at the end: the last velocity can still be read in
        // onCompleted and after it.
        total_ = ManipulationDelta{};
        total_.x = x;
        total_.y = y;
        vx_ = vy_ = 0;
        lastTime_ = timeMs;
        if (onStarted)
            onStarted(x, y);
    }
    // a contact that joins moves the centre without moving anything: no change is reported
}

void ManipulationTracker::move(int id, float x, float y, uint32_t timeMs)
{
    for (size_t i = 0; i < contacts_.size(); ++i)
        if (contacts_[i].id == id) {
            change(i, x, y, timeMs);
            return;
        }
    down(id, x, y, timeMs);
}

void ManipulationTracker::up(int id, float x, float y, uint32_t timeMs)
{
    for (size_t i = 0; i < contacts_.size(); ++i)
        if (contacts_[i].id == id) {
            change(i, x, y, timeMs);
            contacts_.erase(contacts_.begin() + std::ptrdiff_t(i));
            if (contacts_.empty())
                finish(x, y);
            return;
        }
}

void ManipulationTracker::complete()
{
    if (contacts_.empty())
        return;
    const Spread s = spreadOf(contacts_);
    // Cleared before the callback, so active() is already false inside onCompleted; the centre had
    // to be taken first.
    contacts_.clear();
    finish(float(s.cx), float(s.cy));
}

void ManipulationTracker::finish(float x, float y)
{
    if (onCompleted)
        onCompleted(x, y, total_);
}

void ManipulationTracker::change(size_t index, float x, float y, uint32_t timeMs)
{
    Contact& c = contacts_[index];
    // An unmoved contact leaves lastTime_ alone, so the wait counts in the next speed: a lone
    // contact going 10 pixels after 100 ms gives 0.1.
    if (c.x == x && c.y == y)
        return;
    // only this contact moves: the others stand where they stood before the change
    const Contact was = c;
    const Spread before = spreadOf(contacts_);
    c.x = x;
    c.y = y;
    const Spread after = spreadOf(contacts_);

    ManipulationDelta d;
    d.x = float(after.cx);
    d.y = float(after.cy);
    d.translationX = float(after.cx - before.cx);
    d.translationY = float(after.cy - before.cy);
    // Both radii must be above 0, or the scale below would divide by zero or bring the cumulative
    // product to 0 for good; otherwise scale stays 1 and rotation 0.
    const bool pinch = contacts_.size() >= 2 && before.radius > 0 && after.radius > 0 &&
                       before.radius >= minRadius_ && after.radius >= minRadius_;
    if (pinch) {
        d.scale = float(after.radius / before.radius);
        d.expansion = float(after.radius - before.radius);
        // the mean turn of the contacts about their centre
        double turn = 0;
        // Each contact is measured, as the shifted centre turns them all. With contacts at (0,0)
        // and (10,0), the second going to (10,10), the first turns from pi to -3pi/4, which wraps
        // to pi/4, and the second from 0 to pi/4: the mean is pi/4.
        for (size_t i = 0; i < contacts_.size(); ++i) {
            const double a1 = std::atan2(contacts_[i].y - after.cy, contacts_[i].x - after.cx);
            const Contact& p = i == index ? was : contacts_[i];
            const double a0 = std::atan2(p.y - before.cy, p.x - before.cx);
            turn += wrapAngle(a1 - a0);
        }
        d.rotation = float(turn / double(contacts_.size()));
    }

    total_.x = d.x;
    total_.y = d.y;
    total_.cumulativeTranslationX += d.translationX;
    total_.cumulativeTranslationY += d.translationY;
    total_.cumulativeScale *= d.scale;
    total_.cumulativeExpansion += d.expansion;
    total_.cumulativeRotation += d.rotation;
    d.cumulativeTranslationX = total_.cumulativeTranslationX;
    d.cumulativeTranslationY = total_.cumulativeTranslationY;
    d.cumulativeScale = total_.cumulativeScale;
    d.cumulativeExpansion = total_.cumulativeExpansion;
    d.cumulativeRotation = total_.cumulativeRotation;

    // Unsigned, so a clock that wrapped still gives the true gap; a gap of 0 keeps the old speed
    // and lastTime_.
    const uint32_t dt = timeMs - lastTime_;
    if (dt > 0 && dt < 1000) {
        vx_ = d.translationX / float(dt);
        vy_ = d.translationY / float(dt);
        lastTime_ = timeMs;
    } else if (dt >= 1000) {
        vx_ = vy_ = 0;   // held still for long: no speed left
        lastTime_ = timeMs;
    }
    if (onDelta)
        onDelta(d);
}

// --- inertia ----------------------------------------------------------------------------------

void InertiaTracker::start(float originX, float originY, float vx, float vy, uint32_t timeMs)
{
    ox_ = x_ = originX;
    oy_ = y_ = originY;
    vx_ = vx;
    vy_ = vy;
    start_ = timeMs;
    completed_ = false;
}

bool InertiaTracker::process(uint32_t timeMs)
{
    if (completed_)
        return true;
    const double v = std::hypot(vx_, vy_);
    const double decel = desiredDeceleration > 0 ? desiredDeceleration : 0.001;
    const double stopAfter = v / decel;
    // Worked out from the start each time, so the call rate does not alter the path. Speed 1 with
    // deceleration 0.001 stops after 1000 ms: 375 pixels at 500 ms, 500 at the end. Without the
    // cap the parabola would run backwards.
    const double t = std::min(double(uint32_t(timeMs - start_)), stopAfter);
    double way = v * t - 0.5 * decel * t * t;
    double nx = ox_, ny = oy_;
    if (v > 0) {
        nx += vx_ / v * way;
        ny += vy_ / v * way;
    }
    bool done = t >= stopAfter;
    const double l = boundaryLeft - elasticMarginLeft, r = boundaryRight + elasticMarginRight;
    const double tp = boundaryTop - elasticMarginTop, b = boundaryBottom + elasticMarginBottom;
    // Passing a limit on one axis ends the glide on both; a crossed range is skipped, as
    // std::clamp needs its low bound not above the high one.
    if (l <= r && tp <= b && (nx < l || nx > r || ny < tp || ny > b)) {
        nx = std::clamp(nx, l, r);
        ny = std::clamp(ny, tp, b);
        done = true;
    }
    ManipulationDelta d;
    d.x = float(nx);
    d.y = float(ny);
    d.translationX = float(nx - x_);
    d.translationY = float(ny - y_);
    d.cumulativeTranslationX = float(nx - ox_);
    d.cumulativeTranslationY = float(ny - oy_);
    x_ = float(nx);
    y_ = float(ny);
    // Set before the callback, so completed() is already true during the final delta.
    completed_ = done;
    if ((d.translationX != 0 || d.translationY != 0) && onDelta)
        onDelta(d);
    return done;
}

} // namespace plat::input
