// The main window's hot keys, its focus messages and the manual focus timer.
#include "app/u_main_parts.h"

#include <utility>

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

void TMainForm::ApplicationEvents1Message(const ui::InputMessage& m)
{
    // A release acts only for a press this hook took: a key pressed while the window was busy or
    // its hot keys were off (the wait panel) does nothing when it is let go.
    const bool press = m.kind == ui::InputMessage::KeyDown || m.kind == ui::InputMessage::SysKeyDown;
    const bool release = m.kind == ui::InputMessage::KeyUp || m.kind == ui::InputMessage::SysKeyUp;
    const bool known = m.key >= 0 && m.key < int(FKeysPressed.size());
    const bool pressTaken = release && known && FKeysPressed.test(size_t(m.key));
    if (release && known)
        FKeysPressed.reset(size_t(m.key));
    // Keys belong to the window that has them: the main window's hot keys act only while the user
    // works in the main window itself (not in the second-camera window, a message box, a dialog, a
    // popup or the web page, nor for a key whose press went to one of them before it closed).
    const bool key = m.kind != ui::InputMessage::MouseDown && m.kind != ui::InputMessage::MouseUp;
    if (key && m.keyForm != this)
        return;
    if (FClosing || FBusy || !FEnableHotKey)
        return;
    if (press && known)
        FKeysPressed.set(size_t(m.key));
    if (release && !pressTaken)
        return;
    BusyGuard busy(FBusy);
    TCameraFailureNotice::Action pressed(FCameraFailure);   // one notice per key
    if (m.kind == ui::InputMessage::MouseUp) {
        if (m.button == MouseButton::Middle)
            RequestAutofocus();
        return;
    }
    if (!visible() || m.typed)
        return;   // keys typed into a text box or the web page are theirs
    TKeyStroke stroke;
    if (m.kind == ui::InputMessage::KeyDown)
        stroke = TKeyStroke::Down;
    else if (m.kind == ui::InputMessage::KeyUp || m.kind == ui::InputMessage::SysKeyUp)
        stroke = TKeyStroke::Up;
    else
        return;
    const bool preview = FCustomMenuKind == cmkPreview || FCustomMenuKind == cmkRotate180;
    const bool comparing = preview && IsCompareVisible();
    auto inScope = [&](TKeyScope Scope) {
        switch (Scope) {
        case TKeyScope::Always: return true;
        case TKeyScope::NotComparing: return !comparing;
        case TKeyScope::Preview: return preview;
        case TKeyScope::PreviewNotComparing: return preview && !comparing;
        case TKeyScope::Player: return FCustomMenuKind == cmkPlayer;
        }
        return false;
    };
    for (const TMainKey& key : KeyTable())
        if (key.Key == m.key && key.Stroke == stroke && inScope(key.Scope)) {
            RunAction(key.Toolbar, key.Tag, scene().root());
            return;
        }
}

void TMainForm::ApplicationEvents1Restore()
{
    if (FClosing)
        return;
    PlaceVideoPanel();
    if (FVideoCap)
        FVideoCap->Invalidate();
}

void TMainForm::WMAutofocus()
{
    if (FBusy || !FVideoCap)
        return;
    TvgButton* af = FUI.btnMenuPreview_Focus_af;
    TvgObject* controls[] = {FUI.btnMenuPreview_Focus_mf_Down, FUI.btnMenuPreview_Focus_mf_Up, FUI.tbFocus};
    SetButtonPressed(af, true);
    for (TvgObject* c : controls)
        SetControlEnabled(c, false);
    {
        BusyGuard busy(FBusy);
        FVideoCap->Autofocus(5000);
    }
    if (!FVideoCap || FClosing)
        return;
    for (TvgObject* c : controls)
        SetControlEnabled(c, true);
    SetButtonPressed(af, false);
    if (auto* track = FUI.tbFocus) {
        auto change = std::move(track->onChange);   // the new value is not sent back to the camera
        track->onChange = nullptr;
        track->setValue(float(FVideoCap->MFFocus()));
        track->onChange = std::move(change);
    }
}

void TMainForm::MFButtonMouseDown(TvgObject& Sender)
{
    if (FBusy)
        return;
    FBusy = true;
    FTimerMFFocus->setTag(Sender.tag());
    FTimerMFFocus->setEnabled(true);
}

void TMainForm::MFButtonMouseUp(TvgObject&) { EndMFHold(); }

void TMainForm::EndMFHold()
{
    if (FTimerMFFocus && FTimerMFFocus->enabled()) {
        FTimerMFFocus->setEnabled(false);
        FBusy = false;
    }
}

void TMainForm::MFFocusTimer()
{
    if (!FVideoCap)
        return;
    FTimerMFFocus->setEnabled(false);
    // The held button's step.
    if (const TMainAction* a = FindAction(TToolbar::Preview, FTimerMFFocus->tag()); a && a->Kind == TActionKind::Hold)
        a->Handler(*this, *ActionButton(*a));
    UpdateFocusTrack();
    FTimerMFFocus->setEnabled(true);
}

void TMainForm::ShowFocusPopup(TvgObject* Target) { OpenPopup(FUI.PopupPreview_Focus, Target); }

void TMainForm::ResumeCameraPreview()
{
    // A preview that does not come back is told, as at every start that fails.
    if (!FVideoCap)
        return;
    FVideoCap->ResumePreview();
    if (FVideoCap && !FVideoCap->Previewing())
        FCameraFailure.TellNow();
}

void TMainForm::RequestAutofocus() { core::postMessage(handle(), WM_AUTOFOCUS); }

void TMainForm::UpdateFocusTrack()
{
    auto* track = FUI.tbFocus;
    if (!track || !FVideoCap)
        return;
    int32_t mn = 0, mx = 0, v = 0;
    FVideoCap->GetFocusRange(mn, mx, v);
    auto change = std::move(track->onChange);   // the track follows the camera; no write-back
    track->onChange = nullptr;
    track->setRange(float(mn), float(mx));
    track->setValue(float(v));
    track->onChange = std::move(change);
}
