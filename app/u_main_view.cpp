// The main window's view commands on the camera picture and the camera resolution.
#include "app/u_main_parts.h"

#include "foundation/u_Config.h"
#include "foundation/u_Resource.h"
#include "foundation/u_systeminfo.h"
#include "platform/scene/viewers.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// Changes how the camera picture is shown: its colours, flips, rotation, full screen, selection
// mode and resolution, and the room the capture list leaves it. Camera calls are skipped while
// there is no FVideoCap. The colour, flip and rotation setters first note zoom and location in
// FOldZoom and FOldLocation, which RestoreZoomAndLocation applies and then clears. SetResolution
// stops the preview, sets the new size and zoom limit and starts it again, with a notice and the
// settings window if that fails.
void TMainForm::SetCaptureListVisible(bool v)
{
    FUI.layoutCaptureList->setVisible(v);
    PlaceVideoPanel();
    LayoutPlayer();
    PlaceWebBrowser();
    // Centring comes last because the video panel has just been placed anew for the changed list.
    if (FVideoCap)
        FVideoCap->Centre();
}

bool TMainForm::IsCaptureListVisible() const { return FUI.layoutCaptureList->visible(); }

bool TMainForm::IsSelectionMode() const { return FVideoCap && FVideoCap->SelectionMode(); }
bool TMainForm::IsCameraFullScreen() const { return FVideoCap && FVideoCap->FullScreen(); }

void TMainForm::StoreZoomAndLocation()
{
    if (!FVideoCap)
        return;
    FOldZoom = FVideoCap->Zoom();
    FOldLocation = FVideoCap->Location();
}

void TMainForm::RestoreZoomAndLocation()
{
    if (FVideoCap) {
        // Zoom and location are checked separately, as -1 and kNoLocation each mean nothing is
        // stored. RotateVideo relies on this: it keeps the zoom but drops the location.
        if (FOldZoom != -1)
            FVideoCap->SetZoom(FOldZoom);
        if (!(FOldLocation == kNoLocation))
            FVideoCap->SetLocation(FOldLocation);
        FVideoCap->ResizeWindow();
    }
    // The stored values serve once; a second call without a new store leaves zoom and location as
    // they are.
    ResetZoomAndLocation();
}

void TMainForm::ResetZoomAndLocation()
{
    FOldZoom = -1;
    FOldLocation = kNoLocation;
}

void TMainForm::SetInvertColor(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetInvertColor(Value);
}

void TMainForm::SetGrayscale(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetGrayscale(Value);
}

void TMainForm::SetFlipHorizontal(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetHorizontal(Value);
    // Flipping both ways equals a half turn, so the rotate button is pressed only when both flips
    // are on. The state is read back from the camera object.
    SetButtonPressed(FUI.btnMenuPreview_Record_Rotate, FVideoCap->Horizontal() && FVideoCap->Vertical());
}

void TMainForm::SetFlipVertical(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetVertical(Value);
    SetButtonPressed(FUI.btnMenuPreview_Record_Rotate, FVideoCap->Horizontal() && FVideoCap->Vertical());
}

void TMainForm::SetFlipBoth(bool Value)
{
    SetFlipHorizontal(Value);
    SetFlipVertical(Value);
    // Needed without a camera too, where both setters return before they reach the button.
    SetButtonPressed(FUI.btnMenuPreview_Record_Rotate, Value);
}

void TMainForm::RotateVideo()
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FOldLocation = kNoLocation;   // the turned picture starts centred; the zoom stays
    ShowWaitMessage(L().Msg.CameraOpening);
    // Steps through four rotation values and wraps round: 2 becomes 3, and 3 becomes 0.
    FVideoCap->SetVideoRotate(TVideoRotationType((int(FVideoCap->VideoRotate()) + 1) % 4));
}

void TMainForm::SetCameraFullScreen(bool Value)
{
    // The filter popup closes whether or not there is a camera, so this stands before the check.
    if (auto* p = FUI.PopupPreview_Filter)
        p->close();
    if (!FVideoCap)
        return;
    // Full screen shows the camera's picture: without one it is told once and not entered (and
    // so never left again with a second notice).
    if (Value && !CameraPictureOrTell())
        return;
    ShowWaitMessage(L().Msg.CameraOpening);
    FVideoCap->SetFullScreen(Value);
}

void TMainForm::SetSelectionMode(bool Value)
{
    if (FVideoCap)
        FVideoCap->SetSelectionMode(Value);
}

void TMainForm::imgResolutionClick(TvgObject& Sender) { Dispatch(TToolbar::Preview, 41, Sender); }

void TMainForm::SetOldFit(float v)
{
    if (v == FOldFit)
        return;
    FOldFit = v;
    // Any value but 0 shows the button pressed, so going from 1 to 2 leaves it pressed.
    SetButtonPressed(FUI.btnMenuPreview_Fit, v != 0);
}

void TMainForm::LoadResolutionPicture(const std::string& name)
{
    auto* img = FUI.imgResolution;
    // An empty name keeps the picture already shown; SetResolution passes one when no case has set
    // a picture.
    if (img && CustomResource && !name.empty()) {
        CustomResource->LoadFromResource(&img->bitmap(), name);
        // The bitmap is filled in place, so the control has to be told that it changed.
        img->bitmapChanged();
    }
}

void TMainForm::SetResolution(TCustomResolutionKind Kind)
{
    if (FCustomMenuKind != cmkPreview)
        SetMenuKind(cmkPreview);
    TCustomVideoCap* cap = FVideoCap.get();
    if (!cap)
        return;
    // The same kind is refused only while a preview runs. With the preview stopped it goes
    // through, so choosing the same size again can restart the camera.
    if (Kind == FCustomResolutionKind && cap->Previewing()) {
        if (Kind == crkCustom)
            ShowMessageBox(L().Msg.AlreadyBookMode);
        return;
    }
    ShowWaitMessage(L().Msg.CameraOpening);
    cap->HoldPicture(true);   // the last picture stays until the new size's first frame
    cap->StopPreview();
    FCustomResolutionKind = Kind;
    if (auto* p = FUI.PopupPreview_Resolution)
        for (TvgObject* c : p->content().children())
            if (auto* b = dynamic_cast<TvgButton*>(c))
                SetButtonPressed(b, int(Kind) == roundToInt(b->tagFloat()));
    SetButtonPressed(FUI.btnMenuPreview_Book, Kind == crkCustom);

    TSystemInfo::TResSize size{0, 0};
    std::string picture;
    // Starts from the present limit, which stays if SystemInfo is missing or the kind has no case;
    // the size is then 0 by 0. The listed kinds allow less zoom at UHD (8) and custom (7) than at
    // HD and FHD (10).
    float maxZoom = cap->MaxZoom();
    if (SystemInfo) {
        switch (Kind) {
        case crkHD: size = SystemInfo->Size_HD().Size; picture = "RES_MENU_PREVIEW_CAMSIZE_HD"; maxZoom = 10; break;
        case crkFHD: size = SystemInfo->Size_FHD().Size; picture = "RES_MENU_PREVIEW_CAMSIZE_FHD"; maxZoom = 10; break;
        case crkUHD: size = SystemInfo->Size_UHD().Size; picture = FEdition.PictureUHDBadge; maxZoom = 8; break;
        case crkCustom: size = SystemInfo->Size_Custom().Size; picture = "RES_MENU_PREVIEW_CAMSIZE_BOOK"; maxZoom = 7; break;
        default: break;
        }
    }
    cap->SetMaxZoom(maxZoom);
    if (Config)
        cap->SetAudioDeviceIndex(Config->MainVideo.AudioDevice);
    // A camera that fails again within one action (a recording that would not start, then the
    // preview brought back) is told once, and the settings window opens once.
    if (cap->setVideoSize(size.Width, size.Height, SystemInfo ? SystemInfo->Codec() : std::string())) {
        LoadResolutionPicture(picture);
        if (!cap->StartPreview()) {
            if (FCameraFailure.FirstTelling()) {
                if (FSplash)
                    ShowButtonsDialog(L().Msg.NotSetting, ui::DialogType::Custom, {ui::mrOk}, {}, nullptr);
                else
                    ShowMessageBox(L().Msg.NotSetting);
                ShowSettings();   // the wait panel stays until a preview starts
            } else {
                // No settings window opens on a repeated failure, so the wait panel is taken down
                // here.
                HideWaitMessage();
            }
        }
    } else {
        // The size was refused and StartPreview is not called, so no first frame will come to
        // replace the held picture; it is let go here.
        cap->HoldPicture(false);
        if (FCameraFailure.FirstTelling()) {
            if (FSplash)
                ShowNotSetDialog(nullptr);
            else
                ShowMessageBox(L().Msg.NotSetting);
            ShowSettings();
        }
        // Unlike a failed start above, this hides the wait panel whether or not the failure was
        // told.
        HideWaitMessage();
    }
}
