/*
 * Puts a drawing canvas behind a small set of pen calls. Canvas() builds it on first use, hands
 * over the tool, colour and width kept so far and forwards its callbacks to the events here; until
 * then the setters keep the values and raise the change events themselves. Show arms a timer whose
 * tick clears the drawing and activates the canvas. Close stops the timer and pauses the canvas
 * but keeps it for the next Show.
 */
#include "overlay/u_transparent.h"

#include "platform/desktop/overlay_window.h"

namespace lumi::overlay {

TtransparentForm::TtransparentForm() {
    Timer1.setInterval(kStartDelayMs);
    Timer1.setEnabled(false);
    Timer1.onTimer = [this](plat::ui::Timer&) { Timer1Timer(); };
}

TtransparentForm::~TtransparentForm() {
    Close();
    Timer1.setEnabled(false);
    // Released by hand while the event members its callbacks use still exist.
    FTransparentCanvas.reset();
}

TTransparentCanvas& TtransparentForm::Canvas() {
    if (FTransparentCanvas) return *FTransparentCanvas;
    const plat::core::ScreenRect desktop = plat::desktop::overlayScreen().bounds();
    FTransparentCanvas = std::make_unique<TTransparentCanvas>(reinterpret_cast<uintptr_t>(this), desktop);
    TTransparentCanvas& c = *FTransparentCanvas;
    // The kept settings go in before the callbacks are attached, so handing them over raises no
    // change event here.
    c.SetPenTool(FPenTool);
    c.SetPenColor(FPenColor);
    c.SetPenWidth(FPenWidth);
    // The hook is installed and at once paused; the tiles stay hidden.
    c.PauseActive();
    c.Callback_ChangeTool = [this](TPenTool t) {
        if (OnChangePenTool) OnChangePenTool(t);
    };
    c.Callback_ChangeColor = [this](TColor v) {
        if (OnChangePenColor) OnChangePenColor(v);
    };
    c.Callback_ChangeThickness = [this](float w) {
        if (OnChangePenWidth) OnChangePenWidth(w);
    };
    c.Callback_PictureNotRead = [this](const std::string& FileName) {
        if (OnPictureNotRead) OnPictureNotRead(FileName);
    };
    return c;
}

// Once there is a canvas its value counts: a change it reports through its callback is not written
// back to FPenTool.
TPenTool TtransparentForm::PenTool() const { return FTransparentCanvas ? FTransparentCanvas->PenTool() : FPenTool; }
TColor TtransparentForm::PenColor() const { return FTransparentCanvas ? FTransparentCanvas->PenColor() : FPenColor; }
float TtransparentForm::PenWidth() const { return FTransparentCanvas ? FTransparentCanvas->PenWidth() : FPenWidth; }

// Without a canvas the setting is kept and reported as the canvas would report it.
void TtransparentForm::OnSetPenTool(TPenTool Value) {
    FPenTool = Value;
    if (FTransparentCanvas) FTransparentCanvas->SetPenTool(Value);
    else if (OnChangePenTool) OnChangePenTool(Value);
}

void TtransparentForm::OnSetPenColor(TColor Value) {
    FPenColor = Value;
    if (FTransparentCanvas) FTransparentCanvas->SetPenColor(Value);
    else if (OnChangePenColor) OnChangePenColor(Value);
}

void TtransparentForm::OnSetPenWidth(float Value) {
    FPenWidth = Value;
    if (FTransparentCanvas) FTransparentCanvas->SetPenWidth(Value);
    else if (OnChangePenWidth) OnChangePenWidth(Value);
}

void TtransparentForm::EraserAll() {
    if (FTransparentCanvas) FTransparentCanvas->EraserAll();
}

void TtransparentForm::PauseHook() {
    if (FTransparentCanvas) FTransparentCanvas->PauseHook();
}
void TtransparentForm::ResumeHook() {
    if (FTransparentCanvas) FTransparentCanvas->ResumeHook();
}
void TtransparentForm::PauseActive() {
    if (FTransparentCanvas) FTransparentCanvas->PauseActive();
}
// Unlike PauseActive, this makes the canvas when there is none.
void TtransparentForm::ResumeActive() { Canvas().ResumeActive(); }

void TtransparentForm::Show() {
    Canvas();
    FVisible = true;
    Timer1.setEnabled(true);
}

void TtransparentForm::Timer1Timer() {
    // Turned off first, so one Show gives one start and a repeated tick cannot wipe the drawing
    // again.
    Timer1.setEnabled(false);
    TTransparentCanvas& c = Canvas();
    c.Clear();
    c.ResumeActive();
    c.EraserAll();
}

void TtransparentForm::Close() {
    // A Close within 300 ms of Show must cancel the start, or the tick would resume the canvas of
    // a closed pen.
    Timer1.setEnabled(false);
    FVisible = false;
    PauseActive();
}

plat::input::HookStatus TtransparentForm::HookStatus() const {
    return FTransparentCanvas ? FTransparentCanvas->RgnCanvas()->Status() : plat::input::HookStatus::Off;
}
bool TtransparentForm::HookLoaded() const {
    return FTransparentCanvas && FTransparentCanvas->RgnCanvas()->Loaded();
}

} // namespace lumi::overlay
