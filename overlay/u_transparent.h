#pragma once
// The transparent pen's host: owns the transparent canvas and is what the main window uses of the
// pen (tool, colour and width, erase all, pause and resume, except areas and windows). It has no
// window of its own on screen: only the canvas's tiles show the drawing. Shown, it clears the
// drawing 300 ms later and shows the tiles with the hook running.
//
// The canvas (with its stroke thread, its hook and its tiles) is made when the pen is first needed,
// so a pen that is never switched on costs no thread and no hook; until then the host keeps the
// tool, colour and width it is given.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "overlay/u_ECanvasDefine.h"
#include "overlay/u_ETransparentCanvas.h"
#include "platform/input/mouse_hook.h"
#include "platform/ui/timer.h"

namespace lumi::overlay {

class TtransparentForm {
public:
    static constexpr uint32_t kStartDelayMs = 300;
    static constexpr TColor kDefaultPenColor = 0x0000FF;   // red

    // The canvas will cover the desktop of the overlay screen in force.
    TtransparentForm();
    ~TtransparentForm();   // Close, then the canvas goes
    TtransparentForm(const TtransparentForm&) = delete;
    TtransparentForm& operator=(const TtransparentForm&) = delete;

    void Show();    // Timer1 on
    void Close();   // the canvas's PauseActive
    bool Visible() const { return FVisible; }

    TPenTool PenTool() const;
    void OnSetPenTool(TPenTool Value);
    TColor PenColor() const;
    void OnSetPenColor(TColor Value);
    float PenWidth() const;
    void OnSetPenWidth(float Value);
    void EraserAll();

    // Replace entry idx, or append when idx is out of range; the index used (0 without a hook).
    int AddExceptArea(int idx, const TIntRect& Rect) { return Canvas().ModifyExceptRect(idx, Rect); }
    void DelExceptArea(int idx) { Canvas().DeleteExceptRect(idx); }
    int AddExceptHandle(int idx, uint64_t Window) { return Canvas().ModifyExceptHandle(idx, Window); }
    void DelExceptHandle(int idx) { Canvas().DeleteExceptHandle(idx); }

    // Without a canvas there is nothing to pause or resume.
    void PauseHook();
    void ResumeHook();
    void PauseActive();
    void ResumeActive();

    // The hook's state: Off before the canvas is made or when the hook's module is missing,
    // Conflict when another program holds the mouse buttons.
    plat::input::HookStatus HookStatus() const;
    bool HookLoaded() const;

    // The canvas, made on first use.
    TTransparentCanvas& Canvas();

    TPenToolProc OnChangePenTool;
    TPenColorProc OnChangePenColor;
    TPenThicknessProc OnChangePenWidth;
    // A picture file given to the pen's picture tools could not be read (the canvas's
    // Callback_PictureNotRead).
    std::function<void(const std::string& FileName)> OnPictureNotRead;

    plat::ui::Timer Timer1;

private:
    void Timer1Timer();

    std::unique_ptr<TTransparentCanvas> FTransparentCanvas;
    bool FVisible = false;
    // The pen's settings while there is no canvas.
    TPenTool FPenTool = ptPen;
    TColor FPenColor = kDefaultPenColor;
    float FPenWidth = 3;
};

} // namespace lumi::overlay
