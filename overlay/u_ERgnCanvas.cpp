/*
 * Turns left-button drags seen by a desktop mouse hook into posted drawing gestures, and lets the
 * remaining input through. Each event reaches HookMouseEvent, which tests a left press against the
 * except lists and tracks the kept press until its release. Gestures go through Post to the main
 * dispatcher, while the lists, edited by index from other calls, are shared under one lock.
 * Without a hook module the lists still work, but starting reports false and pausing or stopping
 * does nothing.
 */
#include "overlay/u_ERgnCanvas.h"

#include <cstdlib>

#include "platform/core/dispatcher.h"
#include "platform/core/program_dir.h"

namespace lumi::overlay {

const char* const MouseHookModuleName = "Glasshook.so";

using plat::input::HookEvent;

TRgnCanvas::TRgnCanvas(uintptr_t TargetHandle, const TIntRect&)
    : FHandle(TargetHandle), FHook(plat::input::openMouseHook(plat::core::programFile(MouseHookModuleName))) {}

TRgnCanvas::~TRgnCanvas() {
    FActive = false;
    if (FHook) FHook->stop();
    // This comes after the stop, since a hook still running could post another gesture holding
    // this pointer.
    plat::core::Dispatcher::main().cancelOwner(this);
}

void TRgnCanvas::SetActive(bool Value) {
    // Set before the hook starts, so that its first events aren't passed on as inactive, and
    // cleared before it stops, so that late presses are no longer kept.
    FActive = Value;
    if (Value) StartHook();
    else StopHook();
}

bool TRgnCanvas::StartHook() {
    if (!FHook) return false;
    return FHook->start([this](const HookEvent& e) { return HookMouseEvent(e); });
}

void TRgnCanvas::StopHook() {
    if (FHook) FHook->stop();
}

void TRgnCanvas::PauseHook() {
    if (FHook) FHook->pause();
}

void TRgnCanvas::ResumeHook() {
    if (FHook) FHook->resume();
}

plat::input::HookStatus TRgnCanvas::Status() const {
    return FHook ? FHook->status() : plat::input::HookStatus::Off;
}

namespace {

template <class T>
int Modify(std::vector<T>& list, int Idx, const T& v) {
    // An index outside the list appends instead of failing, which is how the Add methods work with
    // -1. With two entries, Idx 5 stores the value at 2 and returns 2.
    if (Idx < 0 || size_t(Idx) >= list.size()) {
        list.push_back(v);
        return int(list.size()) - 1;
    }
    list[size_t(Idx)] = v;
    return Idx;
}

template <class T>
void Delete(std::vector<T>& list, int Idx) {
    // Later entries move down by one, so indexes held for them must be lowered too: after deleting
    // 0, the former entry 1 is entry 0.
    if (Idx >= 0 && size_t(Idx) < list.size()) list.erase(list.begin() + Idx);
}

} // namespace

int TRgnCanvas::AddExceptRect(const TIntRect& Rect) { return ModifyExceptRect(-1, Rect); }
int TRgnCanvas::AddExceptHandle(uint64_t Window) { return ModifyExceptHandle(-1, Window); }

int TRgnCanvas::ModifyExceptRect(int Idx, const TIntRect& Rect) {
    std::lock_guard lk(FCriticalSection);
    return Modify(FExceptRect, Idx, TRgnData{Rect});
}

int TRgnCanvas::ModifyExceptHandle(int Idx, uint64_t Window) {
    std::lock_guard lk(FCriticalSection);
    return Modify(FExceptHandle, Idx, Window);
}

void TRgnCanvas::DeleteExceptRect(int Idx) {
    std::lock_guard lk(FCriticalSection);
    Delete(FExceptRect, Idx);
}

void TRgnCanvas::DeleteExceptHandle(int Idx) {
    std::lock_guard lk(FCriticalSection);
    Delete(FExceptHandle, Idx);
}

size_t TRgnCanvas::ExceptRectCount() const {
    std::lock_guard lk(FCriticalSection);
    return FExceptRect.size();
}

size_t TRgnCanvas::ExceptHandleCount() const {
    std::lock_guard lk(FCriticalSection);
    return FExceptHandle.size();
}

std::vector<uint64_t> TRgnCanvas::ExceptHandles() const {
    std::lock_guard lk(FCriticalSection);
    return FExceptHandle;
}

bool TRgnCanvas::InExcept(int X, int Y) {
    std::vector<uint64_t> handles;
    {
        std::lock_guard lk(FCriticalSection);
        for (const TRgnData& d : FExceptRect)
            if (X >= d.Rect.Left && X < d.Rect.Right && Y >= d.Rect.Top && Y < d.Rect.Bottom) return true;
        // Copied so that the window queries below run without the lock and don't hold up callers
        // editing the lists.
        handles = FExceptHandle;
    }
    if (handles.empty() || !FHook) return false;
    const uint64_t under = FHook->windowAt(X, Y);
    // Zero means no window was found, so a zero in the list can't match.
    if (!under) return false;
    for (uint64_t h : handles)
        if (h == under && FHook->windowShown(h)) return true;
    return false;
}

void TRgnCanvas::Post(std::function<void()> Gesture) {
    plat::core::Dispatcher::main().post(std::move(Gesture), this);
}

bool TRgnCanvas::HookMouseEvent(const HookEvent& e) {
    if (!FActive) return true;
    const int X = e.x, Y = e.y;
    switch (e.message) {
    case plat::input::kHookLeftDown:
        if (InExcept(X, Y)) return true;
        FOldDownX = X;
        FOldDownY = Y;
        FDownKept = true;
        FDrawing = false;
        // Posted before it is known whether the press becomes a drag, so a click gives a MouseDown
        // with no MouseMove or MouseUp after it.
        Post([this, X, Y] {
            if (Callback_MouseDown) Callback_MouseDown(TMouseButton::mbLeft, 0, X, Y);
        });
        return false;
    case plat::input::kHookMove:
        // The moves and the release of a kept press belong to its gesture wherever they happen.
        if (!FDownKept) return true;
        // From a press at x = 100, a move to 109 is still a click and 110 starts the drag.
        // FDrawing then stays set, even if the pointer returns to its start.
        if (!FDrawing && (std::abs(X - FOldDownX) > kDragDistance || std::abs(Y - FOldDownY) > kDragDistance))
            FDrawing = true;
        if (FDrawing)
            Post([this, X, Y] {
                if (Callback_MouseMove) Callback_MouseMove(0, X, Y);
            });
        return true;
    case plat::input::kHookLeftUp:
        if (!FDownKept) return true;
        FDownKept = false;
        if (FDrawing) {
            FDrawing = false;
            Post([this, X, Y] {
                if (Callback_MouseUp) Callback_MouseUp(TMouseButton::mbLeft, 0, X, Y);
            });
        } else {
            // A click, not a drag: it is handed to the window under the overlay (the hook does not
            // see the click it injects).
            if (FHook) FHook->injectLeftClick();
        }
        return true;
    default: return true;   // the right button and the others belong to the window below
    }
}

} // namespace lumi::overlay
