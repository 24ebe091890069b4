// The main window's looks: button helpers, pictures, hints, visibility by the camera table and the
// settings, and the tags bound at start.
#include "app/u_main_parts.h"

#include <algorithm>
#include <utility>

#include "foundation/u_Config.h"
#include "foundation/u_Resource.h"
#include "foundation/u_systeminfo.h"
#include "app/u_Setting.h"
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
    if (!button)
        return;
    button->setTag(tag);
    button->onClick = std::move(handler);
    button->setCanFocus(false);
}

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
    if (picture)
        button->bitmap() = *picture;
    else if (CustomResource)
        CustomResource->LoadFromResource(&button->bitmap(), button->tagString() + "_N");
    button->picturesChanged();
}
} // namespace

void SetButtonPressed(TvgButton* button, bool flag)
{
    ShowButtonPicture(button, button && flag ? &button->bitmapDown() : nullptr);
}

void SetButtonHighlighted(TvgButton* button, bool flag)
{
    ShowButtonPicture(button, button && flag ? &button->bitmapHot() : nullptr);
}

void SetControlEnabled(TvgObject* control, bool flag)
{
    if (!control)
        return;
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
struct PictureSet {
    const char* name;
    const char* base;
    float tagFloat = -1;   // -1: no float tag
};

const PictureSet kPictureSets[] = {
    {"btnExit", "RES_SYSTEM_EXIT"}, {"btnFormSize", "RES_SYSTEM_SIZE"}, {"btnMinimize", "RES_SYSTEM_MIN"},
    {"btnToolbarUp", "RES_SYSTEM_TOOLBARUP"}, {"btnToolbarDown", "RES_SYSTEM_TOOLBARDOWN"},
    {"btnMenuPreview_ScrollLeft", "RES_SYSTEM_TOOLBARLEFT"}, {"btnMenuPreview_ScrollRight", "RES_SYSTEM_TOOLBARRIGHT"},
    {"btnMenuDraw_ScrollLeft", "RES_SYSTEM_TOOLBARLEFT"}, {"btnMenuDraw_ScrollRight", "RES_SYSTEM_TOOLBARRIGHT"},
    {"btnMenuPlayer_ScrollLeft", "RES_SYSTEM_TOOLBARLEFT"}, {"btnMenuPlayer_ScrollRight", "RES_SYSTEM_TOOLBARRIGHT"},
    {"btnMenuAdvanced_ScrollLeft", "RES_SYSTEM_TOOLBARLEFT"},
    {"btnMenuAdvanced_ScrollRight", "RES_SYSTEM_TOOLBARRIGHT"},
    {"btnCaptureListClose", "RES_SYSTEM_EXIT"},
    {"btnMenuRotate180", "RES_MENU_PREVIEW", 5}, {"btnMenuDraw", "RES_MENU_draw", 2},
    {"btnMenuPlayer", "RES_MENU_player", 3}, {"btnMenuAdvanced", "RES_MENU_function", 4},
    {"btnMenuPreview_AF", "RES_MENU_PREVIEW_AF"}, {"btnMenuPreview_Focus", "RES_MENU_PREVIEW_FOCUS"},
    {"btnMenuPreview_Focus_af", "RES_MENU_PREVIEW_FOCUS_AF"},
    {"btnMenuPreview_Focus_mf_Down", "RES_MENU_PREVIEW_FOCUS_MF_DOWN"},
    {"btnMenuPreview_Focus_mf_Up", "RES_MENU_PREVIEW_FOCUS_MF_UP"},
    {"btnMenuPreview_Control", "RES_MENU_PREVIEW_PAUSE"}, {"btnMenuPreview_Fit", "RES_MENU_PREVIEW_resize"},
    {"btnMenuPreview_Filter", "RES_MENU_PREVIEW_Mode"}, {"btnMenuPreview_ZoomIn", "RES_MENU_PREVIEW_ZoomIn"},
    {"btnMenuPreview_ZoomOut", "RES_MENU_PREVIEW_ZoomOut"}, {"btnMenuPreview_SubCam", "RES_MENU_PREVIEW_SUBVIEW"},
    {"btnMenuPreview_Compare", "RES_MENU_PREVIEW_compare"}, {"btnMenuPreview_Record", "RES_MENU_PREVIEW_MainRec"},
    {"btnMenuPreview_Record_HD", "RES_MENU_PREVIEW_CAMRES_HD"},
    {"btnMenuPreview_Record_FHD", "RES_MENU_PREVIEW_CAMRES_FHD"},
    {"btnMenuPreview_Record_Rotate", "RES_MENU_PREVIEW_CAMRES_ROTATE"},
    {"btnMenuPreview_SubRecord", "RES_MENU_PREVIEW_SubRec"}, {"btnMenuPreview_TransPen", "RES_MENU_PREVIEW_TransDraw"},
    {"btnMenuPreview_Resolution", "RES_MENU_PREVIEW_camRes"}, {"btnMenuPreview_Setting", "RES_MENU_PREVIEW_setting"},
    {"btnMenuPreview_UTube", "RES_MENU_PREVIEW_UTUBE"}, {"btnMenuPreview_AI", "RES_MENU_PREVIEW_AI"},
    {"btnMenuPreview_Monitor", "RES_MENU_PREVIEW_MONITOR"},
    {"btnMenuPreview_Filter_InverColor", "RES_MENU_PREVIEW_MODE_REVERSE"},
    {"btnMenuPreview_Filter_Grayscale", "RES_MENU_PREVIEW_MODE_GRAYSCALE"},
    {"btnMenuPreview_Filter_FlipHori", "RES_MENU_PREVIEW_MODE_FLIPHORZ"},
    {"btnMenuPreview_Filter_FlipVert", "RES_MENU_PREVIEW_MODE_FLIPVERT"},
    {"btnMenuPreview_Filter_Rotate", "RES_MENU_PREVIEW_MODE_ROTATE"},
    {"btnMenuPreview_Transpen_Camera", "RES_MENU_PREVIEW_TRANSDRAW_CAMERA"},
    {"btnMenuPreview_Transpen_windows", "RES_MENU_PREVIEW_TRANSDRAW_WINDOW"},
    {"btnMenuPreview_Resolution_HD", "RES_MENU_PREVIEW_CAMRES_HD", 1},
    {"btnMenuPreview_Resolution_FHD", "RES_MENU_PREVIEW_CAMRES_FHD", 2},
    {"btnMenuPreview_Resolution_UHD", nullptr, 3},   // the edition's picture
    {"btnMenuPreview_Resolution_Custom", "RES_MENU_PREVIEW_CAMRES_BOOK", 4},
    {"btnMenuPreview_Book", "RES_MENU_PREVIEW_CAMRES_BOOK", 4},
    {"btnMenuDraw_Open", "RES_MENU_DRAW_OPEN"}, {"btnMenuDraw_Save", "RES_MENU_DRAW_SAVE"},
    {"btnMenuDraw_Undo", "RES_MENU_DRAW_UNDO"}, {"btnMenuDraw_Redo", "RES_MENU_DRAW_REDO"},
    {"btnMenuDraw_Cut", "RES_MENU_DRAW_CUT"}, {"btnMenuDraw_Paste", "RES_MENU_DRAW_COPY"},
    {"btnMenuDraw_Print", "RES_MENU_DRAW_PRINT"}, {"btnMenuDraw_PenTool", "RES_MENU_DRAW_PENTOOL"},
    {"btnMenuDraw_PenWidth", "RES_MENU_DRAW_THICKNESS"}, {"btnMenuDraw_PenColor", "RES_MENU_DRAW_COLOR"},
    {"btnMenuDraw_EraserTool", "RES_MENU_DRAW_ERASER"}, {"btnMenuDraw_ShapeTool", "RES_MENU_DRAW_SHAPE"},
    {"btnMenuDraw_InputText", "RES_MENU_DRAW_TEXT"}, {"btnMenuDraw_Exit", "RES_EXIT"},
    {"btnMenuDraw_PenTool_Pen", "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_PEN", 1},
    {"btnMenuDraw_PenTool_Marker", "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_MARKER", 3},
    {"btnMenuDraw_PenWidth_1", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_1", 2},
    {"btnMenuDraw_PenWidth_2", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_2", 5},
    {"btnMenuDraw_PenWidth_3", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_3", 10},
    {"btnMenuDraw_PenWidth_4", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_4", 15},
    {"btnMenuDraw_PenWidth_5", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_5", 19},
    {"btnMenuDraw_EraserTool_Normal", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASER", 8},
    {"btnMenuDraw_EraserTool_Rect", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERRECT", 9},
    {"btnMenuDraw_EraserTool_All", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERALL"},
    {"btnMenuDraw_ShapeTool_line", "RES_MENU_TRANSPARENT_DRAW_SHAPE_LINE", 4},
    {"btnMenuDraw_ShapeTool_Rect", "RES_MENU_TRANSPARENT_DRAW_SHAPE_RECTANGLE", 7},
    {"btnMenuDraw_ShapeTool_Ellipse", "RES_MENU_TRANSPARENT_DRAW_SHAPE_ELLIPSE", 7},
    {"btnMenuDraw_ShapeTool_Triangle", "RES_MENU_TRANSPARENT_DRAW_SHAPE_TRIANGLE", 7},
    {"btnMenuPlayer_Open", "RES_MENU_PLAYER_OPEN"}, {"btnMenuPlayer_Capture", "RES_MENU_PLAYER_CAPTURE"},
    {"btnMenuPlayer_FullScreen", "RES_MENU_PLAYER_FULLSCREEN"}, {"btnMenuPlayer_Exit", "RES_EXIT"},
    {"btnMenuPlayer_PlayPause", "RES_MENU_PLAYER_PLAY"}, {"btnMenuPlayer_Stop", "RES_MENU_PLAYER_STOP"},
    {"btnMenuPlayer_Rewind", "RES_MENU_PLAYER_REWIND"}, {"btnMenuPlayer_Forward", "RES_MENU_PLAYER_FORWARD"},
    {"btnMenuAdvanced_Focus", "RES_MENU_PREVIEW_FOCUS"}, {"btnMenuAdvanced_CCTV", "RES_MENU_FUNCTION_CCTV"},
    {"btnMenuAdvanced_Moxel", "RES_MENU_FUNCTION_LINK"}, {"btnMenuAdvanced_Exit", "RES_EXIT"},
    {"btnCompareMenuImage_Open", "RES_COMPARE_IMAGE_OPEN"}, {"btnCompareMenuImage_IE", "RES_COMPARE_IMAGE_IE"},
    {"btnCompareMenuImage_Rotate", "RES_COMPARE_IMAGE_ROTATE"}, {"btnCompareMenuImage_Close", "RES_COMPARE_IMAGE_CLOSE"},
    {"btnCompareMenuIE_Back", "RES_COMPARE_IE_BACK"}, {"btnCompareMenuIE_Forward", "RES_COMPARE_IE_FORWARD"},
    {"btnCompareMenuIE_Go", "RES_COMPARE_IE_GO"}, {"btnCompareMenuIE_Close", "RES_COMPARE_IE_CLOSE"},
    {"btnTTS_TextView_Close", "RES_TTS_CLOSE"}, {"btnTTS_TextView_Play", "RES_TTS_PLAY"},
    {"btnTTS_TextView_Pause", "RES_TTS_PAUSE"}, {"btnTTS_TextView_Stop", "RES_TTS_STOP"},
    {"btnTTS_TextView_Open", "RES_TTS_OPEN"}, {"btnTTS_TextView_Save", "RES_TTS_savetext"},
    {"btnTTS_TextView_Record", "RES_TTS_savevoice"}, {"btnTTS_TextView_Font", "RES_TTS_FONT"},
    {"btnTTS_CameraView_Open", "RES_TTS_OPEN"}, {"btnTTS_CameraView_100", "RES_TTS_SCALE100"},
    {"btnTTS_CameraView_ToText", "RES_TTS_TOTEXT"},
};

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
    if (auto* logo = dynamic_cast<scene::Image*>(Control("imgTitle"))) {
        logo->setWidth(86);
        CustomResource->LoadFromResource(&logo->bitmap(), "RES_TITLE_UHD_LOGO");
        logo->bitmapChanged();
    }
    for (const auto& set : kPictureSets) {
        TvgButton* b = Button(set.name);
        const std::string base = set.base ? set.base : FEdition.PictureUHDButton;
        if (set.tagFloat >= 0)
            CustomResource->ButtonFromResourceTagFloat(b, base, set.tagFloat);
        else
            CustomResource->ButtonFromResource(b, base);
    }
    if (core::fileExists(EditorPath())) {
        CustomResource->ButtonFromResource(BtnPreview("Editor"), "RES_MENU_PREVIEW_EDITOR");
    } else {
        CustomResource->DisableButtonFromResource(BtnPreview("Editor"), "RES_MENU_PREVIEW_EDITOR");
        BtnPreview("Editor")->setHitTest(false);
    }
    if (auto* speaker = dynamic_cast<scene::Image*>(Control("imgPlayerSpeaker"))) {
        CustomResource->LoadFromResource(&speaker->bitmap(), "RES_MENU_PLAYER_SPEAKER");
        speaker->bitmapChanged();
    }
    if (auto* ttsTitle = dynamic_cast<scene::Image*>(Control("imgTTS_TextView_Title")))
        CustomResource->LoadFromResource(&ttsTitle->bitmap(), "RES_TTS_TITLE");
    // The overlays take copies of one picture loaded in turn.
    gfx::Bitmap overlay;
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
    const auto& d = l.DrawSubMenu;
    const auto& pl = l.PlayerSubMenu;
    const std::pair<const char*, std::string> hints[] = {
        {"btnMenuRotate180", l.MainMenu.Rotate180}, {"btnMenuDraw", l.MainMenu.Drawing},
        {"btnMenuPlayer", l.MainMenu.Player}, {"btnMenuAdvanced", l.MainMenu.HighFunction},
        {"btnMenuPreview_Focus", p.Focus.Title}, {"btnMenuPreview_Focus_af", p.Focus.AF},
        {"btnMenuPreview_Focus_mf_Down", p.Focus.MF_Down}, {"btnMenuPreview_Focus_mf_Up", p.Focus.MF_up},
        {"btnMenuPreview_Control", p.Pause}, {"btnMenuPreview_Capture", l.Setting.CaptureAll},
        {"btnMenuPreview_Fit", p.Resize}, {"btnMenuPreview_Filter", p.popupMode.Title},
        {"btnMenuPreview_Filter_InverColor", p.popupMode.Reverse}, {"btnMenuPreview_Filter_Rotate", p.popupMode.Rotate},
        {"btnMenuPreview_Filter_FlipVert", p.popupMode.FlipVert}, {"btnMenuPreview_Filter_FlipHori", p.popupMode.FlipHorz},
        {"btnMenuPreview_Filter_Grayscale", p.popupMode.Grayscale}, {"btnMenuPreview_ZoomIn", p.ZoomIn},
        {"btnMenuPreview_ZoomOut", p.ZoomOut}, {"btnMenuPreview_SubCam", p.SubView},
        {"btnMenuPreview_Compare", p.Compare}, {"btnMenuPreview_Record", p.Rec},
        {"btnMenuPreview_Record_HD", p.recHD}, {"btnMenuPreview_Record_FHD", p.recFHD},
        {"btnMenuPreview_Record_Rotate", p.RecRotate}, {"btnMenuPreview_SubRecord", p.Rec},
        {"btnMenuPreview_TransPen", p.popupTransDraw.Title}, {"btnMenuPreview_Transpen_Camera", p.popupTransDraw.Video},
        {"btnMenuPreview_Transpen_windows", p.popupTransDraw.WIndow},
        {"btnMenuPreview_Resolution", p.popupResolution.Title},
        {"btnMenuPreview_Resolution_Custom", p.BookMode}, {"btnMenuPreview_Book", p.BookMode},
        {"btnMenuPreview_Setting", p.Setting}, {"btnMenuPreview_AI", p.Ai}, {"btnMenuPreview_UTube", p.UTUBE},
        {"btnMenuPreview_Editor", p.Editor}, {"btnMenuPreview_Monitor", p.Monitor},
        {"btnMenuDraw_Open", d.Open}, {"btnMenuDraw_Save", d.Save}, {"btnMenuDraw_Undo", d.Undo},
        {"btnMenuDraw_Redo", d.Redo}, {"btnMenuDraw_Cut", d.Cut}, {"btnMenuDraw_Paste", d.Copy},
        {"btnMenuDraw_Print", d.Print}, {"btnMenuDraw_PenTool", d.PenTool.Title},
        {"btnMenuDraw_PenTool_Pen", d.PenTool.Pen}, {"btnMenuDraw_PenTool_Marker", d.PenTool.Marker},
        {"btnMenuDraw_PenWidth", d.PenWidth.Title}, {"btnMenuDraw_PenWidth_1", d.PenWidth.Thickness1},
        {"btnMenuDraw_PenWidth_2", d.PenWidth.Thickness2}, {"btnMenuDraw_PenWidth_3", d.PenWidth.Thickness3},
        {"btnMenuDraw_PenWidth_4", d.PenWidth.Thickness4}, {"btnMenuDraw_PenWidth_5", d.PenWidth.Thickness5},
        {"btnMenuDraw_PenColor", d.PenColor}, {"btnMenuDraw_EraserTool", d.Eraser.Title},
        {"btnMenuDraw_EraserTool_Normal", d.Eraser.eraser}, {"btnMenuDraw_EraserTool_Rect", d.Eraser.EraserRect},
        {"btnMenuDraw_EraserTool_All", d.Eraser.EraserAll}, {"btnMenuDraw_ShapeTool", d.Shape.Title},
        {"btnMenuDraw_ShapeTool_line", d.Shape.Line}, {"btnMenuDraw_ShapeTool_Rect", d.Shape.Rectangle},
        {"btnMenuDraw_ShapeTool_Triangle", d.Shape.Triangle}, {"btnMenuDraw_ShapeTool_Ellipse", d.Shape.Ellipse},
        {"btnMenuDraw_InputText", d.Text}, {"btnMenuDraw_Exit", p.Back},
        {"btnMenuPlayer_Open", pl.Open}, {"btnMenuPlayer_Capture", pl.Capture},
        {"btnMenuPlayer_FullScreen", pl.FullScreen}, {"btnMenuPlayer_Exit", p.Back},
        {"btnMenuPlayer_PlayPause", pl.Play}, {"btnMenuPlayer_Stop", pl.Stop},
        {"btnMenuPlayer_Rewind", pl.Previous}, {"btnMenuPlayer_Forward", pl.Next},
        {"btnMenuAdvanced_Focus", p.Focus.Title}, {"btnMenuAdvanced_CCTV", l.FunctionSubMenu.CCTV},
        {"btnMenuAdvanced_Moxel", l.FunctionSubMenu.Link}, {"btnMenuAdvanced_Exit", p.Back},
        {"btnTTS_CameraView_Open", l.TTS.btnOpen}, {"btnTTS_CameraView_100", l.TTS.BtnScale100},
        {"btnTTS_CameraView_ToText", l.TTS.btnText}, {"btnTTS_TextView_Play", l.TTS.BtnPlay},
        {"btnTTS_TextView_Pause", l.TTS.BtnPause}, {"btnTTS_TextView_Stop", l.TTS.BtnStop},
        {"btnTTS_TextView_Open", l.TTS.BtnLoadDoc}, {"btnTTS_TextView_Save", l.TTS.BtnSave},
        {"btnTTS_TextView_Record", l.TTS.btnRecord}, {"btnTTS_TextView_Font", l.TTS.btnFont},
    };
    for (const auto& [name, text] : hints)
        SetButtonHint(Control(name), text);
    if (SystemInfo) {
        SetButtonHint(BtnPreview("Resolution_HD"), p.popupResolution.ResHD + SizeText(SystemInfo->Size_HD()));
        SetButtonHint(BtnPreview("Resolution_FHD"), p.popupResolution.ResFHD + SizeText(SystemInfo->Size_FHD()));
        SetButtonHint(BtnPreview("Resolution_UHD"), p.popupResolution.ResUHD + SizeText(SystemInfo->Size_UHD()));
    }
    const std::pair<const char*, std::string> texts[] = {
        {"txtTTS_TextView_Voice", l.TTS.txtVoice}, {"txtTTS_TextView_Option", l.TTS.txtOptions},
        {"chkTTS_TextView_Option_Parentheses", l.TTS.txtOptions_Parentheses},
        {"chkTTS_TextView_Option_Line", l.TTS.txtOptions_Line}, {"txtTTS_TextView_Speed", l.TTS.txtSpeed},
        {"txtTTS_TextView_Repeat", l.TTS.txtRepeat}, {"txtTTS_TextView_Volume", l.TTS.txtVolume},
        {"txtTTS_TextView_Repeat_max", l.TTS.txtInfinity}, {"txtCapturePreview", p.ImgPreview},
    };
    for (const auto& [name, text] : texts)
        if (auto* t = dynamic_cast<scene::Text*>(Control(name)))
            t->setText(text);
    auto* monitor = BtnPreview("Monitor");
    monitor->setVisible(true);
    SetControlEnabled(monitor, core::monitors().count() > 1);
    BtnPreview("UTube")->setVisible(false);
    Button("btnMenuAdvanced_Moxel")->setVisible(false);
}

void TMainForm::ApplyCameraTableVisibility()
{
    if (!SystemInfo)
        return;
    const bool sub = SystemInfo->SubVideo().IsSet();
    BtnPreview("Focus")->setVisible(SystemInfo->ShowFOCUS());
    Button("btnMenuAdvanced_Focus")->setVisible(SystemInfo->ShowFOCUS());
    Button("btnMenuAdvanced_CCTV")->setVisible(sub);
    BtnPreview("SubCam")->setVisible(sub);
    BtnPreview("SubRecord")->setVisible(sub);
    Button("btnMenuAdvanced_TTS")->setVisible(false);
    BtnPreview("Resolution_HD")->setVisible(SystemInfo->Size_HD().IsSet());
    BtnPreview("Resolution_FHD")->setVisible(SystemInfo->Size_FHD().IsSet());
    BtnPreview("Resolution_UHD")->setVisible(SystemInfo->Size_UHD().IsSet());
    BtnPreview("Resolution_Custom")->setVisible(SystemInfo->Size_Custom().IsSet());
    BtnPreview("Book")->setVisible(SystemInfo->Size_Custom().IsSet());
}

void TMainForm::ApplySettings(bool AtStart)
{
    if (!Config || !CustomResource)
        return;
    auto* subTool = BtnPreview("SubTool");
    const bool blind = Config->Common.AddOn == oaBlind;
    CustomResource->ButtonFromResource(subTool, blind ? "RES_MENU_PREVIEW_BLIND" : "RES_MENU_PREVIEW_spotlight");
    SetButtonHint(subTool, blind ? L().PreviewSubMenu.Blind : L().PreviewSubMenu.Spotlight);
    BindButton(subTool, blind ? 29 : 28, [this](TvgObject& o) { PreviewMenuClick(o); });
    if (FVideoCap)
        FVideoCap->SetSelectionMode(false);
    auto* capture = BtnPreview("Capture");
    const bool rect = Config->Common.CaptureType == ocCaptureRect;
    const bool video = Config->Common.CaptureType == ocCaptureVideo;
    CustomResource->ButtonFromResource(capture, rect ? "RES_MENU_PREVIEW_CaptureRect" : "RES_MENU_PREVIEW_capture");
    SetButtonHint(capture, rect ? L().Setting.CaptureRect : video ? L().Setting.CaptureVideo : L().Setting.CaptureAll);
    if (FVideoCap) {
        const TSettingsApplyPlan plan =
            PlanSettingsApply(*Config, AtStart, FVideoCap->VideoDeviceIndex(), FVideoCap->AudioDeviceIndex(),
                              FVideoCap->Previewing(), IsSpotlightShown(), IsBlindShown());
        if (plan.HideSpotlight)
            CloseSpotlight();
        if (plan.HideBlind)
            CloseBlind();
        if (plan.StopPreview) {
            FVideoCap->StopPreview();
            FVideoCap->SetVideoDeviceIndex(Config->MainVideo.VideoDevice);
        }
        if (plan.SelectAudio)
            FVideoCap->SetAudioDeviceIndex(Config->MainVideo.AudioDevice);
        if (plan.Restart)
            SetResolution(crkFHD);
    }
    ApplyMicVolume();
}

void TMainForm::ShowSettings()
{
    if (FVideoCap && ShowSettingsFor(this, BtnPreview("SubCam")->visible(), *FVideoCap, OnSettingsCreate))
        ApplySettings(false);
}

void TMainForm::InitLayout()
{
    ApplyCameraTableVisibility();
    Button("btnMenuAdvanced_TTS")->setVisible(false);
    Button("btnMenuAdvanced_TTSBack")->setVisible(false);
    if (auto* v = dynamic_cast<scene::Text*>(Control("txtVersion")))
        v->setText(core::format("(%s)", ProgramVersion));

    const bool sub = SystemInfo && SystemInfo->SubVideo().IsSet();
    Button("btnMenuAdvanced")->setVisible(sub);
    TvgObject* menus = Control("LayoutMenus");
    TvgObject* align = Control("LayoutAlign");
    menus->setWidth(align->width() + menus->padding().left + menus->padding().right + (sub ? 168 : 126));

    setColor(kFrameColour);
    scene().setFill(kFrameColour);
    if (auto* r = dynamic_cast<scene::Rectangle*>(Control("Rectangle10")))
        r->setFill(kFrameColour);

    // Tags and handlers.
    auto title = [this](TvgObject& o) { TitleButtonClick(o); };
    for (auto [name, tag] : {std::pair{"btnExit", 999}, {"btnMinimize", 888}, {"btnFormSize", 777},
                             {"btnToolbarUp", 666}, {"btnToolbarDown", 555}})
        BindButton(Button(name), tag, title);
    auto mode = [this](TvgObject& o) { MainMenuClick(o); };
    for (auto [name, tag] : {std::pair{"btnMenuRotate180", 5}, {"btnMenuDraw", 2}, {"btnMenuPlayer", 3},
                             {"btnMenuAdvanced", 4}})
        BindButton(Button(name), tag, mode);
    auto preview = [this](TvgObject& o) { PreviewMenuClick(o); };
    const std::pair<const char*, int> previewTags[] = {
        {"Focus", 2}, {"Focus_af", 3}, {"Control", 6}, {"Capture", 8}, {"Fit", 9}, {"Filter", 10},
        {"Filter_InverColor", 11}, {"Filter_Grayscale", 12}, {"Filter_FlipHori", 13}, {"Filter_FlipVert", 14},
        {"Filter_Rotate", 15}, {"ZoomIn", 16}, {"ZoomOut", 17}, {"SubCam", 18}, {"Compare", 19}, {"Record", 20},
        {"Record_HD", 21}, {"Record_FHD", 22}, {"Record_Rotate", 23}, {"SubRecord", 24}, {"TransPen", 25},
        {"Transpen_Camera", 26}, {"Transpen_windows", 27}, {"Resolution", 30}, {"Resolution_HD", 31},
        {"Resolution_FHD", 32}, {"Resolution_UHD", 33}, {"Resolution_Custom", 34}, {"Book", 34}, {"Setting", 35},
        {"AI", 36}, {"UTube", 37}, {"Editor", 38}, {"Monitor", 39},
    };
    for (const auto& [suffix, tag] : previewTags)
        BindButton(BtnPreview(suffix), tag, preview);
    auto down = [this](TvgObject& o, MouseButton, scene::ShiftState, float, float) { MFButtonMouseDown(o); };
    auto up = [this](TvgObject& o, MouseButton, scene::ShiftState, float, float) { MFButtonMouseUp(o); };
    BindHoldButton(BtnPreview("Focus_mf_Up"), 4, down, up);
    BindHoldButton(BtnPreview("Focus_mf_Down"), 5, down, up);
    auto advanced = [this](TvgObject& o) { AdvancedMenuClick(o); };
    for (auto [name, tag] : {std::pair{"btnMenuAdvanced_Focus", 302}, {"btnMenuAdvanced_CCTV", 305},
                             {"btnMenuAdvanced_Moxel", 306}, {"btnMenuAdvanced_Exit", 307}})
        BindButton(Button(name), tag, advanced);
    auto draw = [this](TvgObject& o) { DrawMenuClick(o); };
    const char* drawNames[] = {"Open", "Save", "Undo", "Redo", "Cut", "Paste", "Print", "PenTool", "PenTool_Pen",
                               "PenTool_Marker", "PenWidth", "PenWidth_1", "PenWidth_2", "PenWidth_3", "PenWidth_4",
                               "PenWidth_5", "PenColor", "EraserTool", "EraserTool_Normal", "EraserTool_Rect",
                               "EraserTool_All", "ShapeTool", "ShapeTool_line", "ShapeTool_Rect",
                               "ShapeTool_Ellipse", "ShapeTool_Triangle", "InputText", "Exit"};
    for (int i = 0; i < 28; ++i)
        BindButton(Button(std::string("btnMenuDraw_") + drawNames[i]), 101 + i, draw);
    auto player = [this](TvgObject& o) { PlayerMenuClick(o); };
    const char* playerNames[] = {"Open", "Capture", "FullScreen", "Exit", "PlayPause", "Stop", "Rewind", "Forward"};
    for (int i = 0; i < 8; ++i)
        BindButton(Button(std::string("btnMenuPlayer_") + playerNames[i]), 201 + i, player);
    auto compare = [this](TvgObject& o) { CompareMenuClick(o); };
    const char* compareNames[] = {"btnCompareMenuImage_Open", "btnCompareMenuImage_IE", "btnCompareMenuImage_Rotate",
                                  "btnCompareMenuImage_Close", "btnCompareMenuIE_Back", "btnCompareMenuIE_Forward",
                                  "btnCompareMenuIE_Go", "btnCompareMenuIE_Close"};
    for (int i = 0; i < 8; ++i)
        BindButton(Button(compareNames[i]), 401 + i, compare);
    if (auto* res = Control("imgResolution"))
        res->onClick = [this](TvgObject& o) { imgResolutionClick(o); };

    // Popups: their buttons side by side, each whole (the record popup without its hidden button).
    BtnPreview("Record_Rotate")->setVisible(false);
    for (const auto& [name, o] : FControls)
        if (auto* p = dynamic_cast<TvgPopup*>(o); p && name != "PopupPreview_Focus") {
            float h = kPopupButton;
            for (TvgObject* c : p->content().children())
                h = std::max(h, kPopupButton + c->padding().top + c->padding().bottom);
            p->setHeight(h);
            FitPopupWidth(p);
        }
    if (auto* vol = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Volume"))) {
        vol->setRange(0, 128);
        vol->onChange = [this](scene::TrackBar& t) { PlayerVolumeChange(t); };
    }
    if (auto* pos = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Frameposition"))) {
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

    BtnPreview("TransPen")->setVisible(false);
    BtnPreview("Resolution")->setVisible(false);
    BtnPreview("Editor")->setVisible(false);

    ApplySettings(true);
    Control("LayoutCompareMenuImage")->setVisible(true);
    Control("LayoutCompareMenuIE")->setVisible(false);
    UpdateAdvancedFocusButton(false);
    CanvasCmdPattern();   // the new board has nothing to undo or redo
    HideWaitMessage();
}
