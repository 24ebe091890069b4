#pragma once
// One touch object: the manipulation of one contact (and of the fingers that join it on the same
// board object), with its inertia. It reports the manipulation's start, every change and its end
// as points, or, during a two-finger gesture, every change of scale and turn.
#include "board/u_KESTACanvasDrawLib.h"

#include "platform/input/manipulation.h"
#include "platform/scene/object.h"
#include "platform/ui/timer.h"

#include <cstdint>
#include <functional>

namespace lumi::board {

enum TTouchMessage { tmDown = 0, tmMove = 1, tmUp = 2 };

struct TTouchPoint {
    int x = 0, y = 0;
};

class TTouchClass;
using TInertia = std::function<void(TTouchClass* Sender, float X, float Y)>;
using TGesture = std::function<void(TTouchClass* Sender, float X, float Y, float Scale, float Radius)>;

class TTouchClass {
public:
    static constexpr uint32_t kInertiaInterval = 10;   // ms
    // Radians of a turn -> the gesture's rotation value.
    static constexpr float kRotationFactor = 114.59156f;

    // The inertia stays within the parent's area less 50 pixels on each side.
    TTouchClass(float AParentWidth, float AParentHeight);
    ~TTouchClass();
    TTouchClass(const TTouchClass&) = delete;
    TTouchClass& operator=(const TTouchClass&) = delete;

    void Touch(TTouchPoint APoint, int AID, TTouchMessage ATouchMessage, uint32_t Time);
    void SetBoundary(float ALeft, float ATop, float ARight, float ABottom);

    int TouchID() const { return FTouchID; }
    void SetTouchID(int Value) { FTouchID = Value; }
    bool AllowInertia() const { return FAllowInertia; }
    void SetAllowInertia(bool Value);
    bool IsGesture() const { return FIsGesture; }
    void SetIsGesture(bool Value) { FIsGesture = Value; }
    plat::scene::Object* TagObject() const { return FTagObject; }
    void SetTagObject(plat::scene::Object* Value) { FTagObject = Value; }
    float GestureRadius() const { return FManipulator.minimumScaleRotateRadius(); }
    void SetGestureRadius(float Value) { FManipulator.setMinimumScaleRotateRadius(Value); }
    TvgPoint Point() const { return FPoint; }
    bool InertiaRunning() const { return FTimer.enabled(); }
    // No contact held and no inertia under way.
    bool Idle() const { return !FManipulator.active() && !InertiaRunning(); }
    const plat::input::InertiaTracker& Inertia() const { return FInertia; }

    // One step of the inertia (the timer's, every 10 ms while it runs).
    void InertiaTick();

    TInertia Callback_InertiaDown;
    TInertia Callback_InertiaMove;
    TInertia Callback_InertiaUp;
    TGesture CallBack_Gesture;

private:
    void ManipulationStarted(float X, float Y);
    void ManipulationDelta(const plat::input::ManipulationDelta& D);
    void ManipulationCompleted(float X, float Y);

    plat::input::InertiaTracker FInertia;
    plat::input::ManipulationTracker FManipulator;
    bool FInertiaCompleted = true;
    uint32_t FInertiaTime = 0;
    plat::ui::Timer FTimer;
    bool FAllowInertia = false;
    bool FIsGesture = false;
    int FTouchID = -1;
    TvgPoint FPoint;
    plat::scene::Object* FTagObject = nullptr;
};

} // namespace lumi::board
