#include "overlay/u_transparent.h"

#include "platform/desktop/overlay_window.h"

namespace lumi::overlay {

TtransparentForm::TtransparentForm() {
    const plat::core::ScreenRect desktop = plat::desktop::overlayScreen().bounds();
    FTransparentCanvas = std::make_unique<TTransparentCanvas>(reinterpret_cast<uintptr_t>(this), desktop);
    FTransparentCanvas->SetPenColor(kDefaultPenColor);
    // The hook is installed and at once paused; the tiles stay hidden.
    FTransparentCanvas->PauseActive();
    FTransparentCanvas->Callback_ChangeTool = [this](TPenTool t) {
        if (OnChangePenTool) OnChangePenTool(t);
    };
    FTransparentCanvas->Callback_ChangeColor = [this](TColor c) {
        if (OnChangePenColor) OnChangePenColor(c);
    };
    FTransparentCanvas->Callback_ChangeThickness = [this](float w) {
        if (OnChangePenWidth) OnChangePenWidth(w);
    };
    Timer1.setInterval(kStartDelayMs);
    Timer1.setEnabled(false);
    Timer1.onTimer = [this](plat::ui::Timer&) { Timer1Timer(); };
}

TtransparentForm::~TtransparentForm() {
    Close();
    Timer1.setEnabled(false);
    FTransparentCanvas.reset();
}

void TtransparentForm::Show() {
    FVisible = true;
    Timer1.setEnabled(true);
}

void TtransparentForm::Timer1Timer() {
    Timer1.setEnabled(false);
    FTransparentCanvas->Clear();
    FTransparentCanvas->ResumeActive();
    FTransparentCanvas->EraserAll();
}

void TtransparentForm::Close() {
    Timer1.setEnabled(false);
    FVisible = false;
    FTransparentCanvas->PauseActive();
}

plat::input::HookStatus TtransparentForm::HookStatus() const { return FTransparentCanvas->RgnCanvas()->Status(); }
bool TtransparentForm::HookLoaded() const { return FTransparentCanvas->RgnCanvas()->Loaded(); }

} // namespace lumi::overlay
