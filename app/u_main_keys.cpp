// The main window's hot keys, its focus messages and the manual focus timer.
#include "app/u_main_parts.h"

#include <utility>

#include "app/u_CustomFFMpegPlayer.h"
#include "camera/u_subCam.h"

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
    const bool preview = FCustomMenuKind == cmkPreview || FCustomMenuKind == cmkRotate180;
    TCustomVideoCap* cap = FVideoCap.get();
    if (m.kind == ui::InputMessage::MouseUp) {
        if (m.button == MouseButton::Middle)
            RequestAutofocus();
        return;
    }
    if (!visible() || m.typed)
        return;   // keys typed into a text box or the web page are theirs
    if (m.kind == ui::InputMessage::KeyDown) {
        // The arrows act on every key-down, so holding one repeats the step.
        if (preview && cap && m.key == kVirtualUp)
            cap->SetZoom(cap->Zoom() + 0.1f);
        else if (preview && cap && m.key == kVirtualDown)
            cap->SetZoom(cap->Zoom() - 0.1f);
        return;
    }
    if (m.kind != ui::InputMessage::KeyUp && m.kind != ui::InputMessage::SysKeyUp)
        return;
    if (m.key == kVirtualF10) {
        ExitProgram(false);
        return;
    }
    if (preview && IsCompareVisible())
        return;
    switch (m.key) {
    case 'C': MoveToNextMonitor(); return;
    case 'A':
        if (TsubCamera* sub = FindSubCamera())
            sub->HotKeyRecord();
        return;
    case 'D':
        if (TsubCamera* sub = FindSubCamera())
            sub->HotkeyCapture();
        return;
    default: break;
    }
    if (FCustomMenuKind == cmkPlayer) {
        if (m.key == kVirtualReturn)
            SetPlayerFullScreen(!IsPlayerFullScreen());
        else if (m.key == kVirtualSpace && FEdition.Edition != TEdition::QX7 && FKESTAPlayer) {
            if (FKESTAPlayer->Playing())
                FKESTAPlayer->Pause();
            else
                FKESTAPlayer->Resume();
        }
        return;
    }
    if (!preview)
        return;
    switch (m.key) {
    case kVirtualReturn: SetCameraFullScreen(!IsCameraFullScreen()); break;
    case kVirtualSpace:
        if (FEdition.Edition == TEdition::QX7)
            RequestAutofocus();
        else if (cap && cap->Previewing())
            cap->PausePreview();
        else if (cap)
            ResumeCameraPreview();
        break;
    case 'P': ExitProgram(false); break;
    case 'T': RotateVideo(); break;
    case kVirtualF5: RequestAutofocus(); break;
    default: break;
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
    TvgButton* af = BtnPreview("Focus_af");
    TvgObject* controls[] = {BtnPreview("Focus_mf_Down"), BtnPreview("Focus_mf_Up"), Control("tbFocus")};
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
    if (auto* track = dynamic_cast<scene::TrackBar*>(Control("tbFocus"))) {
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
    if (FTimerMFFocus->tag() == 4)
        FVideoCap->SetMFFocus(FVideoCap->MFFocus() - 2);
    else if (FTimerMFFocus->tag() == 5)
        FVideoCap->SetMFFocus(FVideoCap->MFFocus() + 2);
    UpdateFocusTrack();
    FTimerMFFocus->setEnabled(true);
}

void TMainForm::ShowFocusPopup(TvgObject* Target) { OpenPopup("PopupPreview_Focus", Target); }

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
    auto* track = dynamic_cast<scene::TrackBar*>(Control("tbFocus"));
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
