// The main window's looks: button helpers, pictures, hints, visibility by the camera table and the
// settings, and the tags bound at start.
#include "app/u_main_parts.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundation/u_Config.h"
#include "foundation/u_Resource.h"
#include "foundation/u_systeminfo.h"
#include "app/u_Setting.h"
#include "camera/u_subCam.h"
#include "overlay/u_CustomBlind.h"
#include "overlay/u_CustomSpotlight.h"
#include "platform/scene/viewers.h"
#include "platform/core/monitors.h"
#include "platform/core/paths.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// ---------------------------------------------------------------------------------------------
// Button helpers

void BindButton(TvgButton* button, int tag, std::function<void(TvgObject&)> handler)
{
    // A null button is skipped, so callers can pass controls the layout doesn't have.
    if (!button)
        return;
    button->setTag(tag);
    button->onClick = std::move(handler);
    button->setCanFocus(false);
}

// Unlike BindButton this sets no click handler: the press and the release are handled apart, so an
// action can repeat for as long as the button is held.
void BindHoldButton(TvgButton* button, int tag,
                    std::function<void(TvgObject&, MouseButton, scene::ShiftState, float, float)> down,
                    std::function<void(TvgObject&, MouseButton, scene::ShiftState, float, float)> up)
{
    if (!button)
        return;
    button->setTag(tag);
    button->onMouseDown = std::move(down);
    button->onMouseUp = std::move(up);
    button->setCanFocus(false);
}

namespace {
// The button shows picture instead of its normal one, or (null) its normal picture again from the store.
void ShowButtonPicture(TvgButton* button, const gfx::Bitmap* picture)
{
    if (!button)
        return;
    // The picture is copied over the button's normal bitmap, so the normal one is lost until it is
    // loaded again. That needs the picture's base name in tagString, to which "_N" is added.
    if (picture)
        button->bitmap() = *picture;
    else if (CustomResource)
        CustomResource->LoadFromResource(&button->bitmap(), button->tagString() + "_N");
    // The bitmap was changed in place through a reference, so the button has to be told.
    button->picturesChanged();
}
} // namespace

void SetButtonPressed(TvgButton* button, bool flag)
{
    // The flag is joined with a null test because the button's bitmap is reached before
    // ShowButtonPicture makes its own check.
    ShowButtonPicture(button, button && flag ? &button->bitmapDown() : nullptr);
}

void SetButtonHighlighted(TvgButton* button, bool flag)
{
    // Pressed and highlighted looks share the one normal bitmap: the last call wins, and clearing
    // either look brings back the normal picture.
    ShowButtonPicture(button, button && flag ? &button->bitmapHot() : nullptr);
}

void SetControlEnabled(TvgObject* control, bool flag)
{
    if (!control)
        return;
    // A disabled control stays visible at half opacity but no longer takes the mouse.
    control->setHitTest(flag);
    control->setEnabled(flag);
    control->setOpacity(flag ? 1.0f : 0.5f);
}

void FitPopupWidth(TvgPopup* popup)
{
    if (!popup)
        return;
    // The buttons stand in a row: each takes its own width and its padding on both sides.
    float w = 0;
    // Hidden buttons don't count, so visibility must be settled before this call. Three visible
    // buttons 60 wide with 2 of padding on each side give 192; with none the width is 0.
    for (TvgObject* c : popup->content().children())
        if (auto* b = dynamic_cast<TvgButton*>(c); b && b->visible())
            w += b->padding().left + b->width() + b->padding().right;
    popup->setWidth(w);
}

void SetButtonHint(TvgObject* button, const std::string& text)
{
    if (button)
        button->setHint(text);
}

// ---------------------------------------------------------------------------------------------
// Pictures, captions and layout

namespace {
std::string SizeText(const TSystemInfo::TResInfo& r) { return core::format("(%dx%d)", r.Size.Width, r.Size.Height); }
} // namespace

void TMainForm::LoadButtonBitmaps()
{
    if (!CustomResource)
        return;
    if (!CustomResource->Open()) {
        ShowMessageBox(L().Msg.NotFoundResourceFile);
        if (auto* app = ui::Application::instance())
            app->terminate();
    }
    CheckActions();
    if (auto* logo = FUI.imgTitle) {
        logo->setWidth(86);
        CustomResource->LoadFromResource(&logo->bitmap(), "RES_TITLE_UHD_LOGO");
        logo->bitmapChanged();
    }
    // Rows of the action table without a button name or a picture are passed over.
    for (const TMainAction& a : ActionTable()) {
        if (!a.Name || !a.Picture)
            continue;
        TvgButton* b = ActionButton(a);
        // The comparison goes through string_view to compare the text and not the pointers. The
        // matching row takes its picture name from the edition instead of the table.
        const std::string base = std::string_view(a.Picture) == kEditionUHDPicture ? FEdition.PictureUHDButton : a.Picture;
        // A negative TagFloat means that the row sets none, and zero is a real value.
        if (a.TagFloat >= 0)
            CustomResource->ButtonFromResourceTagFloat(b, base, a.TagFloat);
        else
            CustomResource->ButtonFromResource(b, base);
    }
    // The arrows belong to the strips themselves, so they are found through the controls and not
    // through the action table.
    for (const auto& [name, o] : FControls)
        if (auto* strip = dynamic_cast<TToolbarStrip*>(o)) {
            CustomResource->ButtonFromResource(strip->ArrowLeft(), "RES_SYSTEM_TOOLBARLEFT");
            CustomResource->ButtonFromResource(strip->ArrowRight(), "RES_SYSTEM_TOOLBARRIGHT");
        }
    // Without the editor program its button gets the disabled picture and ignores the mouse. This
    // follows the table loop so that a normal picture loaded there doesn't replace the disabled
    // one.
    if (!core::fileExists(EditorPath())) {
        CustomResource->DisableButtonFromResource(FUI.btnMenuPreview_Editor, "RES_MENU_PREVIEW_EDITOR");
        FUI.btnMenuPreview_Editor->setHitTest(false);
    }
    if (auto* speaker = FUI.imgPlayerSpeaker) {
        CustomResource->LoadFromResource(&speaker->bitmap(), "RES_MENU_PLAYER_SPEAKER");
        speaker->bitmapChanged();
    }
    if (auto* ttsTitle = FUI.imgTTS_TextView_Title)
        CustomResource->LoadFromResource(&ttsTitle->bitmap(), "RES_TTS_TITLE");
    // The overlays take copies of one picture loaded in turn.
    gfx::Bitmap overlay;
    // Each setter tests its overlay when it runs, so an overlay that doesn't exist is passed over
    // while the others still get their pictures.
    const std::pair<const char*, std::function<void(const gfx::Bitmap&)>> overlayPictures[] = {
        {"RES_SPOTLIGHT_RESIZE", [this](const gfx::Bitmap& b) { if (FSpotlight) FSpotlight->SetSizeBitmap(b); }},
        {"RES_SPOTLIGHT_CLOSE", [this](const gfx::Bitmap& b) { if (FSpotlight) FSpotlight->SetCloseBitmap(b); }},
        {"RES_SPOTLIGHT_BACKGROUND", [this](const gfx::Bitmap& b) { if (FSpotlight) FSpotlight->SetMenuBitmap(b); }},
        {"RES_BLIND_COLOR", [this](const gfx::Bitmap& b) { if (FBlind) FBlind->SetColorBitmap(b); }},
    };
    for (const auto& [name, set] : overlayPictures) {
        CustomResource->LoadFromResource(&overlay, name);
        set(overlay);
    }
}

void TMainForm::SetCaptions()
{
    const TLanguage& l = L();
    const auto& p = l.PreviewSubMenu;
    // Rows for which CaptionOf finds no text keep the hint they had.
    for (const TMainAction& a : ActionTable())
        if (a.Name && a.Caption)
            if (const std::string* text = CaptionOf(l, a.Caption))
                SetButtonHint(ActionButton(a), *text);
    // The resolution hints end with the camera table's size.
    if (SystemInfo) {
        const std::pair<TvgButton*, TSystemInfo::TResInfo> sizes[] = {
            {FUI.btnMenuPreview_Resolution_HD, SystemInfo->Size_HD()},
            {FUI.btnMenuPreview_Resolution_FHD, SystemInfo->Size_FHD()},
            {FUI.btnMenuPreview_Resolution_UHD, SystemInfo->Size_UHD()}};
        // The size is added to the hint already there, so the captions must be set first. A size
        // of 1920 by 1080 adds "(1920x1080)" with no space before it.
        for (const auto& [b, size] : sizes)
            SetButtonHint(b, b->hint() + SizeText(size));
    }
    const std::pair<scene::Text*, std::string> texts[] = {
        {FUI.txtTTS_TextView_Voice, l.TTS.txtVoice},
        {FUI.txtTTS_TextView_Option, l.TTS.txtOptions},
        {FUI.chkTTS_TextView_Option_Parentheses, l.TTS.txtOptions_Parentheses},
        {FUI.chkTTS_TextView_Option_Line, l.TTS.txtOptions_Line},
        {FUI.txtTTS_TextView_Speed, l.TTS.txtSpeed},
        {FUI.txtTTS_TextView_Repeat, l.TTS.txtRepeat},
        {FUI.txtTTS_TextView_Volume, l.TTS.txtVolume},
        {FUI.txtTTS_TextView_Repeat_max, l.TTS.txtInfinity},
        {FUI.txtCapturePreview, p.ImgPreview},
    };
    // These texts are used without a null test, so the layout must contain every one of them.
    for (const auto& [t, text] : texts)
        t->setText(text);
    auto* monitor = FUI.btnMenuPreview_Monitor;
    monitor->setVisible(true);
    // Moving to the next monitor needs at least two. The count is taken at this call, so a monitor
    // connected later enables the button only when the captions are set again.
    SetControlEnabled(monitor, core::monitors().count() > 1);
    FUI.btnMenuPreview_UTube->setVisible(false);
    FUI.btnMenuAdvanced_Moxel->setVisible(false);
}

void TMainForm::ApplyCameraTableVisibility()
{
    // Without the camera table the buttons keep the visibility they had.
    if (!SystemInfo)
        return;
    const bool sub = SystemInfo->SubVideo().IsSet();
    FUI.btnMenuPreview_Focus->setVisible(SystemInfo->ShowFOCUS());
    FUI.btnMenuAdvanced_Focus->setVisible(SystemInfo->ShowFOCUS());
    FUI.btnMenuAdvanced_CCTV->setVisible(sub);
    FUI.btnMenuPreview_SubCam->setVisible(sub);
    FUI.btnMenuPreview_SubRecord->setVisible(sub);
    FUI.btnMenuAdvanced_TTS->setVisible(false);
    FUI.btnMenuPreview_Resolution_HD->setVisible(SystemInfo->Size_HD().IsSet());
    FUI.btnMenuPreview_Resolution_FHD->setVisible(SystemInfo->Size_FHD().IsSet());
    FUI.btnMenuPreview_Resolution_UHD->setVisible(SystemInfo->Size_UHD().IsSet());
    FUI.btnMenuPreview_Resolution_Custom->setVisible(SystemInfo->Size_Custom().IsSet());
    // The book button depends on the custom size, just as the custom resolution button does.
    FUI.btnMenuPreview_Book->setVisible(SystemInfo->Size_Custom().IsSet());
}

void TMainForm::ApplySettings(bool AtStart)
{
    if (!Config || !CustomResource)
        return;
    auto* subTool = FUI.btnMenuPreview_SubTool;
    // One button serves two tools. Its picture, hint and tag must change together, because the
    // click is dispatched by the tag: 29 for the blind, 28 for the spotlight.
    const bool blind = Config->Common.AddOn == oaBlind;
    CustomResource->ButtonFromResource(subTool, blind ? "RES_MENU_PREVIEW_BLIND" : "RES_MENU_PREVIEW_spotlight");
    SetButtonHint(subTool, blind ? L().PreviewSubMenu.Blind : L().PreviewSubMenu.Spotlight);
    BindButton(subTool, blind ? 29 : 28, [this](TvgObject& o) { PreviewMenuClick(o); });
    if (FVideoCap)
        FVideoCap->SetSelectionMode(false);
    auto* capture = FUI.btnMenuPreview_Capture;
    const bool rect = Config->Common.CaptureType == ocCaptureRect;
    const bool video = Config->Common.CaptureType == ocCaptureVideo;
    CustomResource->ButtonFromResource(capture, rect ? "RES_MENU_PREVIEW_CaptureRect" : "RES_MENU_PREVIEW_capture");
    // Video capture shares the ordinary capture picture and differs only in its hint; every type
    // other than rectangle and video gets the hint for the whole picture.
    SetButtonHint(capture, rect ? L().Setting.CaptureRect : video ? L().Setting.CaptureVideo : L().Setting.CaptureAll);
    if (FVideoCap) {
        // The plan is made once, from the devices, preview and overlays as they are before
        // anything changes; the steps below then act on it in order.
        const TSettingsApplyPlan plan =
            PlanSettingsApply(*Config, AtStart, FVideoCap->VideoDeviceIndex(), FVideoCap->AudioDeviceIndex(),
                              FVideoCap->Previewing(), IsSpotlightShown(), IsBlindShown());
        if (plan.HideSpotlight)
            CloseSpotlight();
        if (plan.HideBlind)
            CloseBlind();
        // The preview stops before the video device is changed, and the restart comes last, when
        // both devices are chosen.
        if (plan.StopPreview) {
            FVideoCap->StopPreview();
            FVideoCap->SetVideoDeviceIndex(Config->MainVideo.VideoDevice);
        }
        if (plan.SelectAudio)
            FVideoCap->SetAudioDeviceIndex(Config->MainVideo.AudioDevice);
        // The restart goes to FHD, whatever resolution was in use before.
        if (plan.Restart)
            SetResolution(crkFHD);
    }
    ApplyMicVolume();
    // An open second-camera window takes the second camera now chosen.
    if (!AtStart)
        if (TsubCamera* sub = FindSubCamera())
            sub->FollowSettings();
}

void TMainForm::ShowSettings()
{
    // The settings are applied only when the dialog returns true; without a camera window it isn't
    // opened at all. The second argument follows the second-camera button, which is shown when the
    // camera table has such a camera.
    if (FVideoCap && ShowSettingsFor(this, FUI.btnMenuPreview_SubCam->visible(), *FVideoCap, OnSettingsCreate))
        ApplySettings(false);
}

void TMainForm::InitLayout()
{
    ApplyCameraTableVisibility();
    FUI.btnMenuAdvanced_TTS->setVisible(false);
    FUI.btnMenuAdvanced_TTSBack->setVisible(false);
    if (auto* v = FUI.txtVersion)
        v->setText(core::format("(%s)", ProgramVersion));

    const bool sub = SystemInfo && SystemInfo->SubVideo().IsSet();
    FUI.btnMenuAdvanced->setVisible(sub);
    TvgObject* menus = FUI.LayoutMenus;
    TvgObject* align = FUI.LayoutAlign;
    // The menu area is 42 wider when the Advanced button is shown.
    menus->setWidth(align->width() + menus->padding().left + menus->padding().right + (sub ? 168 : 126));

    setColor(kFrameColour);
    scene().setFill(kFrameColour);
    if (auto* r = FUI.Rectangle10)
        r->setFill(kFrameColour);

    // Tags and handlers: each button to its toolbar's dispatcher, the focus buttons to the hold.
    for (const TMainAction& a : ActionTable()) {
        // Tag 0 alone doesn't exclude a row: one with a handler is still bound.
        if (!a.Name || (a.Tag == 0 && !a.Handler))
            continue;
        TvgButton* b = ActionButton(a);
        // The tag given here is the one MFButtonMouseDown copies to the focus timer, which looks
        // up the step to repeat among the Preview actions. A hold row must therefore belong to
        // that toolbar.
        if (a.Kind == TActionKind::Hold) {
            BindHoldButton(b, a.Tag,
                           [this](TvgObject& o, MouseButton, scene::ShiftState, float, float) { MFButtonMouseDown(o); },
                           [this](TvgObject& o, MouseButton, scene::ShiftState, float, float) { MFButtonMouseUp(o); });
            continue;
        }
        std::function<void(TvgObject&)> click;
        // The lambdas hold only this window; the action is found at click time from the tag of the
        // button passed in.
        switch (ToolbarOf(a.Place)) {
        case TToolbar::Title: click = [this](TvgObject& o) { TitleButtonClick(o); }; break;
        case TToolbar::Modes: click = [this](TvgObject& o) { MainMenuClick(o); }; break;
        case TToolbar::Preview: click = [this](TvgObject& o) { PreviewMenuClick(o); }; break;
        case TToolbar::Advanced: click = [this](TvgObject& o) { AdvancedMenuClick(o); }; break;
        case TToolbar::Draw: click = [this](TvgObject& o) { DrawMenuClick(o); }; break;
        case TToolbar::Player: click = [this](TvgObject& o) { PlayerMenuClick(o); }; break;
        case TToolbar::Compare: click = [this](TvgObject& o) { CompareMenuClick(o); }; break;
        case TToolbar::CaptureList: click = [this](TvgObject& o) { ToolbarClick(TToolbar::CaptureList, o); }; break;
        case TToolbar::PlayerFullScreen:   // rows without buttons of the window's own
        case TToolbar::Keys:
        // This continue belongs to the loop over the table, not to the switch, so BindButton is
        // never reached with an empty handler.
        case TToolbar::None: continue;
        }
        BindButton(b, a.Tag, std::move(click));
    }
    if (auto* res = FUI.imgResolution)
        res->onClick = [this](TvgObject& o) { imgResolutionClick(o); };

    // Popups: their buttons side by side, each whole (the record popup without its hidden button).
    FUI.btnMenuPreview_Record_Rotate->setVisible(false);
    // The focus popup is left out and keeps its own size.
    for (const auto& [name, o] : FControls)
        if (auto* p = dynamic_cast<TvgPopup*>(o); p && name != "PopupPreview_Focus") {
            // The tallest child sets the height, hidden ones included. Top padding 3 and bottom
            // padding 5 give kPopupButton plus 8; an empty popup gets kPopupButton alone.
            float h = kPopupButton;
            for (TvgObject* c : p->content().children())
                h = std::max(h, kPopupButton + c->padding().top + c->padding().bottom);
            p->setHeight(h);
            FitPopupWidth(p);
        }
    if (auto* vol = FUI.tbPlayer_Volume) {
        // The range is set before the handler, so setting it doesn't reach PlayerVolumeChange.
        // LayoutPlayer takes its 80% from this maximum: 102 of 128.
        vol->setRange(0, 128);
        vol->onChange = [this](scene::TrackBar& t) { PlayerVolumeChange(t); };
    }
    if (auto* pos = FUI.tbPlayer_Frameposition) {
        // Dragging the thumb and pressing on the bar are reported apart; for the bar only the left
        // button counts.
        pos->onThumbDown = [this](scene::TrackBar&) { PlayerPositionThumbDown(); };
        pos->onThumbUp = [this](scene::TrackBar&) { PlayerPositionThumbUp(); };
        pos->onMouseDown = [this](TvgObject&, MouseButton b, scene::ShiftState, float, float) {
            if (b == MouseButton::Left)
                PlayerPositionMouseDown();
        };
        pos->onMouseUp = [this](TvgObject&, MouseButton b, scene::ShiftState, float, float) {
            if (b == MouseButton::Left)
                PlayerPositionMouseUp();
        };
    }

    FUI.btnMenuPreview_TransPen->setVisible(false);
    FUI.btnMenuPreview_Resolution->setVisible(false);
    FUI.btnMenuPreview_Editor->setVisible(false);

    // The settings come after the table loop, so the sub-tool button ends with the tag and handler
    // of the chosen tool whatever the table gave it.
    ApplySettings(true);
    FUI.LayoutCompareMenuImage->setVisible(true);
    FUI.LayoutCompareMenuIE->setVisible(false);
    UpdateAdvancedFocusButton(false);
    CanvasCmdPattern();   // the new board has nothing to undo or redo
    // The wait message goes last, once the window is fully set up.
    HideWaitMessage();
}
