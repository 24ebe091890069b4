/*
 * Turns raw contact messages into callbacks for start, move and end, or into scale and turn values
 * while the gesture flag is set. Touch feeds the manipulation tracker; on release its velocity
 * starts the inertia, which the timer then advances step by step. Deltas of both trackers arrive
 * in ManipulationDelta, so dragging and gliding move the same FPoint.
 */
#include "board/u_Touch.h"

namespace lumi::board {

TTouchClass::TTouchClass(float AParentWidth, float AParentHeight)
{
    FInertia.desiredDeceleration = 0.001f;
    FInertia.desiredRotation = 1e-7f;
    FInertia.desiredExpansionDeceleration = 0.0001f;
    FInertia.desiredExpansion = 1e-5f;
    // A parent of 1920 by 1080 gives limits of 50 to 1870 across and 50 to 1030 down.
    SetBoundary(50, 50, AParentWidth - 50, AParentHeight - 50);
    FInertia.elasticMarginLeft = FInertia.elasticMarginTop = 100;
    FInertia.elasticMarginRight = FInertia.elasticMarginBottom = 100;

    FManipulator.onStarted = [this](float x, float y) { ManipulationStarted(x, y); };
    FManipulator.onDelta = [this](const plat::input::ManipulationDelta& d) { ManipulationDelta(d); };
    FManipulator.onCompleted = [this](float x, float y, const plat::input::ManipulationDelta&) {
        ManipulationCompleted(x, y);
    };
    FInertia.onDelta = [this](const plat::input::ManipulationDelta& d) { ManipulationDelta(d); };

    FTimer.setInterval(kInertiaInterval);
    FTimer.onTimer = [this](plat::ui::Timer&) { InertiaTick(); };
}

TTouchClass::~TTouchClass()
{
    // The handlers capture this, so the timer is stopped and they are detached before the members
    // are destroyed.
    FTimer.setEnabled(false);
    FTimer.onTimer = nullptr;
    FManipulator.onStarted = nullptr;
    FManipulator.onDelta = nullptr;
    FManipulator.onCompleted = nullptr;
    FInertia.onDelta = nullptr;
}

void TTouchClass::SetBoundary(float ALeft, float ATop, float ARight, float ABottom)
{
    FInertia.boundaryLeft = ALeft;
    FInertia.boundaryTop = ATop;
    FInertia.boundaryRight = ARight;
    FInertia.boundaryBottom = ABottom;
}

void TTouchClass::SetAllowInertia(bool Value)
{
    FAllowInertia = Value;
    if (!Value)
        FInertia.complete();
}

void TTouchClass::Touch(TTouchPoint APoint, int AID, TTouchMessage ATouchMessage, uint32_t Time)
{
    const float x = float(APoint.x), y = float(APoint.y);
    switch (ATouchMessage) {
    case tmDown:
        FManipulator.down(AID, x, y, Time);
        break;
    case tmMove:
        FManipulator.move(AID, x, y, Time);
        break;
    case tmUp:
        FManipulator.up(AID, x, y, Time);
        FManipulator.complete();   // the other contacts of a gesture end with it
        FInertiaCompleted = false;
        FInertiaTime = 0;
        FInertia.start(x, y, FManipulator.velocityX(), FManipulator.velocityY(), FInertiaTime);
        // Without inertia, or in a gesture, the timer stays off and the inertia just started is
        // ended at once.
        FTimer.setEnabled(FAllowInertia && !FIsGesture);
        if (!FTimer.enabled())
            FInertia.complete();
        break;
    }
}

void TTouchClass::ManipulationStarted(float X, float Y)
{
    // A new contact stops a glide still under way, and the point starts again from the contact.
    FTimer.setEnabled(false);
    FPoint = {X, Y};
    if (!FIsGesture && Callback_InertiaDown)
        Callback_InertiaDown(this, float(roundToInt(X)), float(roundToInt(Y)));
}

void TTouchClass::ManipulationDelta(const plat::input::ManipulationDelta& D)
{
    if (!FIsGesture) {
        // The sum keeps its fractions and only the reported values are rounded: three moves of 0.4
        // from 10 report 10, 11 and 11.
        FPoint.x += D.translationX;
        FPoint.y += D.translationY;
        if (Callback_InertiaMove)
            Callback_InertiaMove(this, float(roundToInt(FPoint.x)), float(roundToInt(FPoint.y)));
    } else if (CallBack_Gesture) {
        // A turn of 1.5708 radians is reported as about 180. FPoint stays where it was during a
        // gesture.
        CallBack_Gesture(this, FPoint.x, FPoint.y, D.scale, D.rotation * kRotationFactor);
    }
}

void TTouchClass::ManipulationCompleted(float X, float Y)
{
    // With inertia allowed the end is reported by InertiaTick instead, once the glide has
    // finished.
    if (!FAllowInertia && !FIsGesture && Callback_InertiaUp)
        Callback_InertiaUp(this, float(roundToInt(X)), float(roundToInt(Y)));
}

void TTouchClass::InertiaTick()
{
    // Time advances by the nominal interval, not by a clock: the steps see 10, 20, 30, so a late
    // tick delays the glide without making it jump.
    FInertiaTime += kInertiaInterval;
    FInertiaCompleted = FInertia.process(FInertiaTime);
    if (FInertiaCompleted) {
        FTimer.setEnabled(false);
        if (Callback_InertiaUp)
            Callback_InertiaUp(this, float(roundToInt(FPoint.x)), float(roundToInt(FPoint.y)));
    }
}

} // namespace lumi::board
