#pragma once
// The transparent pen's host: owns the transparent canvas and is what the main window uses of the
// pen (tool, colour and width, erase all, pause and resume, except areas and windows). It has no
// window of its own on screen: only the canvas's tiles show the drawing. Created hidden with the
// hook paused; shown, it clears the drawing 300 ms later and shows the tiles with the hook running.
#include <cstdint>
#include <memory>

#include "overlay/u_ECanvasDefine.h"
#include "overlay/u_ETransparentCanvas.h"
#include "platform/input/mouse_hook.h"
#include "platform/ui/timer.h"

namespace lumi::overlay {

class TtransparentForm {
public:
    static constexpr uint32_t kStartDelayMs = 300;
    static constexpr TColor kDefaultPenColor = 0x0000FF;   // red

    // The canvas covers the desktop of the overlay screen in force.
    TtransparentForm();
    ~TtransparentForm();   // Close, then the canvas goes
    TtransparentForm(const TtransparentForm&) = delete;
    TtransparentForm& operator=(const TtransparentForm&) = delete;

    void Show();    // Timer1 on
    void Close();   // the canvas's PauseActive
    bool Visible() const { return FVisible; }

    TPenTool PenTool() const { return FTransparentCanvas->PenTool(); }
    void OnSetPenTool(TPenTool Value) { FTransparentCanvas->SetPenTool(Value); }
    TColor PenColor() const { return FTransparentCanvas->PenColor(); }
    void OnSetPenColor(TColor Value) { FTransparentCanvas->SetPenColor(Value); }
    float PenWidth() const { return FTransparentCanvas->PenWidth(); }
    void OnSetPenWidth(float Value) { FTransparentCanvas->SetPenWidth(Value); }
    void EraserAll() { FTransparentCanvas->EraserAll(); }

    // Replace entry idx, or append when idx is out of range; the index used (0 without a hook).
    int AddExceptArea(int idx, const TIntRect& Rect) { return FTransparentCanvas->ModifyExceptRect(idx, Rect); }
    void DelExceptArea(int idx) { FTransparentCanvas->DeleteExceptRect(idx); }
    int AddExceptHandle(int idx, uint64_t Window) { return FTransparentCanvas->ModifyExceptHandle(idx, Window); }
    void DelExceptHandle(int idx) { FTransparentCanvas->DeleteExceptHandle(idx); }

    void PauseHook() { FTransparentCanvas->PauseHook(); }
    void ResumeHook() { FTransparentCanvas->ResumeHook(); }
    void PauseActive() { FTransparentCanvas->PauseActive(); }
    void ResumeActive() { FTransparentCanvas->ResumeActive(); }

    // The hook's state: Off when its module is missing, Conflict when another program holds the
    // mouse buttons.
    plat::input::HookStatus HookStatus() const;
    bool HookLoaded() const;

    TTransparentCanvas& Canvas() { return *FTransparentCanvas; }

    TPenToolProc OnChangePenTool;
    TPenColorProc OnChangePenColor;
    TPenThicknessProc OnChangePenWidth;

    plat::ui::Timer Timer1;

private:
    void Timer1Timer();

    std::unique_ptr<TTransparentCanvas> FTransparentCanvas;
    bool FVisible = false;
};

} // namespace lumi::overlay
