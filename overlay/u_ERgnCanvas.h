#pragma once
// The transparent pen's pointer input: a desktop mouse hook (the module "Glasshook.so" of the
// program folder) whose every left press is either kept and turned into a drawing gesture or
// passed on to the window under the pointer. A click is handed through (the press is kept, and a
// click is injected at the release), a drag of more than 9 px draws however long after the press
// it starts (a tablet pen often rests before it moves), and over the except areas and windows the
// mouse behaves normally. Other buttons always go on to the window under the pointer: no click is
// ever injected that the user did not make.
//
// HookMouseEvent runs on the hook's thread and decides from the state published here (active
// flag, except lists); the gesture callbacks are posted to the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "overlay/u_ECanvasDefine.h"
#include "overlay/u_EDrawCanvas.h"
#include "platform/input/mouse_hook.h"

namespace lumi::overlay {

extern const char* const MouseHookModuleName;

struct TRgnData {
    TIntRect Rect;
};

using TMouseDownEvent = std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseUpEvent = TMouseDownEvent;
using TMouseMoveEvent = std::function<void(TShiftState Shift, int X, int Y)>;

class TRgnCanvas {
public:
    static constexpr int kDragDistance = 9;   // a drag goes farther than this in x or y

    // TargetHandle: the host's window; DefaultRect is not used. The hook module is loaded at once.
    TRgnCanvas(uintptr_t TargetHandle, const TIntRect& DefaultRect);
    // Stops the hook (its thread ends before anything here goes) and drops posted gestures.
    ~TRgnCanvas();
    TRgnCanvas(const TRgnCanvas&) = delete;
    TRgnCanvas& operator=(const TRgnCanvas&) = delete;

    bool Loaded() const { return FHook != nullptr; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool) {}

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool StartHook();
    void StopHook();
    void PauseHook();
    void ResumeHook();
    // The hook's state (Off without a module).
    plat::input::HookStatus Status() const;

    int AddExceptRect(const TIntRect& Rect);
    int AddExceptHandle(uint64_t Window);
    int ModifyExceptRect(int Idx, const TIntRect& Rect);
    int ModifyExceptHandle(int Idx, uint64_t Window);
    void DeleteExceptRect(int Idx);
    void DeleteExceptHandle(int Idx);
    size_t ExceptRectCount() const;
    size_t ExceptHandleCount() const;
    std::vector<uint64_t> ExceptHandles() const;

    // The decision for one hooked event: true passes it on, false keeps it (hook thread).
    bool HookMouseEvent(const plat::input::HookEvent& Event);

    // Gestures in screen pixels, raised on the main thread with the left button and no shift.
    TMouseDownEvent Callback_MouseDown;
    TMouseMoveEvent Callback_MouseMove;
    TMouseUpEvent Callback_MouseUp;
    int Width = 0;
    int Height = 0;

private:
    bool InExcept(int X, int Y);
    void Post(std::function<void()> Gesture);

    uintptr_t FHandle;
    std::unique_ptr<plat::input::MouseHook> FHook;
    std::atomic<bool> FActive{false};
    bool FTransparent = true;
    mutable std::mutex FCriticalSection;   // guards both except lists
    std::vector<TRgnData> FExceptRect;
    std::vector<uint64_t> FExceptHandle;
    // Gesture state: the hook's thread only.
    bool FDrawing = false;
    bool FDownKept = false;
    int FOldDownX = 0, FOldDownY = 0;
};

} // namespace lumi::overlay
