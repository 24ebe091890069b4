// The main window's table of buttons and actions, and its check.
#include "app/u_main_actions.h"

#include <map>
#include <set>
#include <utility>

#include "app/u_CustomFFMpegPlayer.h"
#include "app/u_main_parts.h"
#include "board/u_KESTACanvas.h"
#include "foundation/u_Resource.h"
#include "overlay/u_transparent.h"
#include "platform/core/log.h"
#include "platform/scene/action_rows.h"

using namespace plat;
using namespace mainwin;
using P = TActionPlace;

// Gives the toolbar whose handlers run a row's action. A popup's place folds into the toolbar that
// opens it, so tag 21 in PreviewRecord belongs to TToolbar::Preview just like tag 2 in Preview
// itself. Tags therefore have to be distinct across a toolbar and its popups together, not merely
// within one place; CheckActionTable builds its keys from this function and relies on that.
TToolbar ToolbarOf(TActionPlace Place)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a place added without a case here.
    switch (Place) {
    case P::Title:
    case P::ToolbarAlign: return TToolbar::Title;
    case P::Modes: return TToolbar::Modes;
    case P::Preview:
    case P::PreviewFocus:
    case P::PreviewFilter:
    case P::PreviewTranspen:
    case P::PreviewResolution:
    case P::PreviewRecord: return TToolbar::Preview;
    case P::Draw:
    case P::DrawPenTool:
    case P::DrawPenWidth:
    case P::DrawEraserTool:
    case P::DrawShapeTool: return TToolbar::Draw;
    case P::Player: return TToolbar::Player;
    case P::Advanced: return TToolbar::Advanced;
    case P::CompareImage:
    case P::CompareWeb: return TToolbar::Compare;
    case P::CaptureList: return TToolbar::CaptureList;
    case P::TTS: return TToolbar::None;
    }
    // Reached by a value that matches no case. None makes CheckActionTable report a row there that
    // carries an action, instead of letting it join some toolbar by accident.
    return TToolbar::None;
}

// An action: f is the window, s the clicked button.
#define ACT(...) [](TMainForm& f, TvgObject& s) { __VA_ARGS__; }
// A drawing action on the board (the dispatcher runs it only while there is one).
#define BOARD(...) [](TMainForm& f, TvgObject& s) { TKESTACanvas& board = *f.FKESTACanvas; __VA_ARGS__; }
// A drawing action on the transparent pen (run only while it is shown).
#define PEN(...) [](TMainForm& f, TvgObject& s) { lumi::overlay::TtransparentForm& pen = *f.FTransparentForm; __VA_ARGS__; }
// A view command that needs the camera.
#define CAM(...) \
    [](TMainForm& f, TvgObject& s) {                 \
        TCustomVideoCap* cap = f.FVideoCap.get(); \
        if (!cap)                                 \
            return;                               \
        (void)cap;                                \
        __VA_ARGS__;                              \
    }

// The columns of a row are name, place, picture, caption key, tag, click action, float tag, pen
// action and kind. A -1 in the float tag column often stands there just so that a later column can
// be given. The rows are a function-local static, built on the first call and kept until the
// program ends, so the returned span stays valid. A row with a null name adds another tag to a
// button that already has a row: the pause button has tag 6 in its named row and tag 7 in the
// nameless one after it.
std::span<const TMainAction> TMainForm::ActionTable()
{
    using lumi::board::cptArea;
    using lumi::board::cptEraser;
    using lumi::board::cptEraserRect;
    using lumi::board::cptLine;
    using lumi::board::cptMarker;
    using lumi::board::cptPen;
    using namespace lumi::overlay;
    // Hold rows have a null click action, and CheckActionTable exempts them from needing one. A
    // click row may have a null action too, if its tag is 0 or another row of the same toolbar
    // acts for that tag: the Book button has tag 34 and no action, and the Resolution_Custom row
    // supplies it. The pen width actions read s.tagFloat() instead of a literal, so PenWidth_3
    // sets 10 because its float tag is 10. SetFlipBoth gets true unless both flips are on: with
    // horizontal on and vertical off, both go on.
    constexpr TActionKind Hold = TActionKind::Hold;
    // Rows of one place stand in the order the buttons show.
    static const TMainAction rows[] = {
        // The title bar, from the right, and the toolbar-position buttons.
        {"btnExit", P::Title, "RES_SYSTEM_EXIT", nullptr, 999, ACT(f.ExitProgram(true))},
        {"btnFormSize", P::Title, "RES_SYSTEM_SIZE", nullptr, 777,
         ACT(f.SetCustomWindowState(f.FCustomWindowState == cwsMax ? cwsNormal : cwsMax))},
        {"btnMinimize", P::Title, "RES_SYSTEM_MIN", nullptr, 888,
         ACT(if (auto* app = ui::Application::instance()) app->minimize())},
        {"btnToolbarUp", P::ToolbarAlign, "RES_SYSTEM_TOOLBARUP", nullptr, 666, ACT(f.SetToolbarPosition(0))},
        {"btnToolbarDown", P::ToolbarAlign, "RES_SYSTEM_TOOLBARDOWN", nullptr, 555, ACT(f.SetToolbarPosition(1))},

        // The mode buttons: the tag and the float tag are the mode.
        {"btnMenuRotate180", P::Modes, "RES_MENU_PREVIEW", "MENU.Rotate180", 5, ACT(f.SetMenuKind(cmkRotate180)), 5},
        {"btnMenuDraw", P::Modes, "RES_MENU_draw", "MENU.Draw", 2, ACT(f.SetMenuKind(cmkDraw)), 2},
        {"btnMenuPlayer", P::Modes, "RES_MENU_player", "MENU.Player", 3, ACT(f.SetMenuKind(cmkPlayer)), 3},
        {"btnMenuAdvanced", P::Modes, "RES_MENU_function", "MENU.Function", 4, ACT(f.SetMenuKind(cmkAdvanced)), 4},

        // The preview toolbar.
        {"btnMenuPreview_AF", P::Preview, "RES_MENU_PREVIEW_AF", nullptr, 0, nullptr},
        {"btnMenuPreview_Focus", P::Preview, "RES_MENU_PREVIEW_FOCUS", "SUBMENU.Focus_Title", 2, ACT(f.ShowFocusPopup(&s))},
        {"btnMenuPreview_Control", P::Preview, "RES_MENU_PREVIEW_PAUSE", "SUBMENU.Pause", 6, CAM(cap->PausePreview())},
        {nullptr, P::Preview, nullptr, nullptr, 7, CAM(f.ResumeCameraPreview())},   // the same button, paused
        {"btnMenuPreview_Capture", P::Preview, nullptr, "SETTING.CaptureAll", 8, ACT(f.CaptureClick())},
        {"btnMenuPreview_Fit", P::Preview, "RES_MENU_PREVIEW_resize", "SUBMENU.Resize", 9, ACT(f.ToggleFit())},
        {"btnMenuPreview_Filter", P::Preview, "RES_MENU_PREVIEW_Mode", "SUBMENU.Mode_Title", 10,
         ACT(f.OpenPopup("PopupPreview_Filter", &s))},
        {"btnMenuPreview_ZoomIn", P::Preview, "RES_MENU_PREVIEW_ZoomIn", "SUBMENU.ZoomIn", 16,
         CAM(cap->SetZoom(cap->Zoom() + 0.1f))},
        {"btnMenuPreview_ZoomOut", P::Preview, "RES_MENU_PREVIEW_ZoomOut", "SUBMENU.ZoomOut", 17,
         CAM(cap->SetZoom(cap->Zoom() - 0.1f))},
        {"btnMenuPreview_SubCam", P::Preview, "RES_MENU_PREVIEW_SUBVIEW", "SUBMENU.SubCamera", 18,
         ACT(f.ShowSubCamera())},
        {"btnMenuPreview_Compare", P::Preview, "RES_MENU_PREVIEW_compare", "SUBMENU.Compare", 19,
         ACT(f.SetCompare(!f.IsCompareVisible()))},
        {"btnMenuPreview_Record", P::Preview, "RES_MENU_PREVIEW_MainRec", "SUBMENU.Record", 20, ACT(f.RecordClick(s))},
        {"btnMenuPreview_SubRecord", P::Preview, "RES_MENU_PREVIEW_SubRec", "SUBMENU.Record", 24,
         ACT(f.ToggleScreenRecord())},
        {"btnMenuPreview_TransPen", P::Preview, "RES_MENU_PREVIEW_TransDraw", "SUBMENU.TransDraw_Title", 25,
         ACT(f.OpenPopup("PopupPreview_Transpen", &s))},
        // The add-on: its picture, hint and tag (28 or 29) follow the settings.
        {"btnMenuPreview_SubTool", P::Preview, nullptr, nullptr, 28, ACT(f.SetSpotlight(!f.IsSpotlightShown()))},
        {nullptr, P::Preview, nullptr, nullptr, 29, ACT(f.SetBlind(!f.IsBlindShown()))},
        {"btnMenuPreview_Resolution", P::Preview, "RES_MENU_PREVIEW_camRes", "SUBMENU.Resolution_Title", 30,
         ACT(f.OpenResolutionPopup(*f.BtnPreview("Resolution"), false))},
        {"btnMenuPreview_Book", P::Preview, "RES_MENU_PREVIEW_CAMRES_BOOK", "SUBMENU.BookMode", 34, nullptr, 4},
        {"btnMenuPreview_Setting", P::Preview, "RES_MENU_PREVIEW_setting", "SUBMENU.Setting", 35,
         ACT(f.ShowSettingsOverPen())},
        {"btnMenuPreview_AI", P::Preview, "RES_MENU_PREVIEW_AI", "SUBMENU.AI", 36, ACT(f.RunSearchApp())},
        {"btnMenuPreview_UTube", P::Preview, "RES_MENU_PREVIEW_UTUBE", "SUBMENU.UTube", 37, ACT(f.OpenYoutube())},
        {"btnMenuPreview_Editor", P::Preview, "RES_MENU_PREVIEW_EDITOR", "SUBMENU.Editor", 38, ACT(f.RunEditorApp())},
        {"btnMenuPreview_Monitor", P::Preview, "RES_MENU_PREVIEW_MONITOR", "SUBMENU.Monitor", 39,
         ACT(f.MoveToNextMonitor())},
        {nullptr, P::Preview, nullptr, nullptr, 40, ACT(f.ExitProgram(true))},
        // Its popups.
        {"btnMenuPreview_Focus_af", P::PreviewFocus, "RES_MENU_PREVIEW_FOCUS_AF", "SUBMENU.Focus_AF", 3,
         ACT(f.RequestAutofocus())},
        {"btnMenuPreview_Focus_mf_Up", P::PreviewFocus, "RES_MENU_PREVIEW_FOCUS_MF_UP", "SUBMENU.Focus_MF_UP", 4,
         nullptr, -1, nullptr, Hold},
        {"btnMenuPreview_Focus_mf_Down", P::PreviewFocus, "RES_MENU_PREVIEW_FOCUS_MF_DOWN", "SUBMENU.Focus_MF_DOWN", 5,
         nullptr, -1, nullptr, Hold},
        {"btnMenuPreview_Filter_InverColor", P::PreviewFilter, "RES_MENU_PREVIEW_MODE_REVERSE", "SUBMENU.Mode_Reverse",
         11, CAM(f.SetInvertColor(!cap->InvertColor()))},
        {"btnMenuPreview_Filter_Grayscale", P::PreviewFilter, "RES_MENU_PREVIEW_MODE_GRAYSCALE",
         "SUBMENU.Mode_Grayscale", 12, CAM(f.SetGrayscale(!cap->Grayscale()))},
        {"btnMenuPreview_Filter_FlipHori", P::PreviewFilter, "RES_MENU_PREVIEW_MODE_FLIPHORZ", "SUBMENU.Mode_FlipHorz",
         13, CAM(f.SetFlipHorizontal(!cap->Horizontal()))},
        {"btnMenuPreview_Filter_FlipVert", P::PreviewFilter, "RES_MENU_PREVIEW_MODE_FLIPVERT", "SUBMENU.Mode_FlipVert",
         14, CAM(f.SetFlipVertical(!cap->Vertical()))},
        {"btnMenuPreview_Filter_Rotate", P::PreviewFilter, "RES_MENU_PREVIEW_MODE_ROTATE", "SUBMENU.Mode_Rotate", 15,
         ACT(f.RotateVideo())},
        {"btnMenuPreview_Transpen_Camera", P::PreviewTranspen, "RES_MENU_PREVIEW_TRANSDRAW_CAMERA",
         "SUBMENU.TransDraw_Video", 26, ACT(f.SetTransparentPen(true))},
        {"btnMenuPreview_Transpen_windows", P::PreviewTranspen, "RES_MENU_PREVIEW_TRANSDRAW_WINDOW",
         "SUBMENU.TransDraw_Window", 27, ACT(if (auto* app = ui::Application::instance()) app->minimize();
                                             f.SetTransparentPen(true))},
        // The resolution hints end with the camera table's size (SetCaptions).
        {"btnMenuPreview_Resolution_HD", P::PreviewResolution, "RES_MENU_PREVIEW_CAMRES_HD", "SUBMENU.Resolution_HD",
         31, ACT(f.SetResolution(crkHD)), 1},
        {"btnMenuPreview_Resolution_FHD", P::PreviewResolution, "RES_MENU_PREVIEW_CAMRES_FHD", "SUBMENU.Resolution_FHD",
         32, ACT(f.SetResolution(crkFHD)), 2},
        {"btnMenuPreview_Resolution_UHD", P::PreviewResolution, kEditionUHDPicture, "SUBMENU.Resolution_UHD", 33,
         ACT(f.SetResolution(crkUHD)), 3},
        {"btnMenuPreview_Resolution_Custom", P::PreviewResolution, "RES_MENU_PREVIEW_CAMRES_BOOK", "SUBMENU.BookMode",
         34, ACT(f.SetResolution(crkCustom)), 4},
        {"btnMenuPreview_Record_HD", P::PreviewRecord, "RES_MENU_PREVIEW_CAMRES_HD", "SUBMENU.Record_HD", 21,
         ACT(f.StartRecord(21))},
        {"btnMenuPreview_Record_FHD", P::PreviewRecord, "RES_MENU_PREVIEW_CAMRES_FHD", "SUBMENU.Record_FHD", 22,
         ACT(f.StartRecord(22))},
        {"btnMenuPreview_Record_Rotate", P::PreviewRecord, "RES_MENU_PREVIEW_CAMRES_ROTATE", "SUBMENU.Record_Rotate",
         23, CAM(f.SetFlipBoth(!(cap->Horizontal() && cap->Vertical())))},

        // The drawing toolbar: the board's action, and the pen's while the transparent pen is shown.
        {"btnMenuDraw_Open", P::Draw, "RES_MENU_DRAW_OPEN", "DRAWMENU.Open", 101, ACT(f.OpenBoardPictureAsked())},
        {"btnMenuDraw_Save", P::Draw, "RES_MENU_DRAW_SAVE", "DRAWMENU.Save", 102, ACT(f.SaveCanvasPictureAsked())},
        {"btnMenuDraw_Undo", P::Draw, "RES_MENU_DRAW_UNDO", "DRAWMENU.Undo", 103, BOARD(board.Undo())},
        {"btnMenuDraw_Redo", P::Draw, "RES_MENU_DRAW_REDO", "DRAWMENU.Redo", 104, BOARD(board.Redo())},
        {"btnMenuDraw_Cut", P::Draw, "RES_MENU_DRAW_CUT", "DRAWMENU.Cut", 105, BOARD(board.SetPenTool(cptArea))},
        {"btnMenuDraw_Paste", P::Draw, "RES_MENU_DRAW_COPY", "DRAWMENU.Copy", 106,
         ACT(if (!f.FCopyFilename.empty()) f.AddBoardPicture(f.FCopyFilename))},
        {"btnMenuDraw_Print", P::Draw, "RES_MENU_DRAW_PRINT", "DRAWMENU.Print", 107, ACT(f.PrintCanvas())},
        {"btnMenuDraw_PenTool", P::Draw, "RES_MENU_DRAW_PENTOOL", "DRAWMENU.PenTool_Title", 108,
         ACT(f.OpenPopup("PopupDraw_PenTool", &s)), -1, ACT(f.OpenPopup("PopupDraw_PenTool", &s))},
        {"btnMenuDraw_PenWidth", P::Draw, "RES_MENU_DRAW_THICKNESS", "DRAWMENU.Thickness_Title", 111,
         ACT(f.OpenPopup("PopupDraw_PenWidth", &s)), -1, ACT(f.OpenPopup("PopupDraw_PenWidth", &s))},
        {"btnMenuDraw_PenColor", P::Draw, "RES_MENU_DRAW_COLOR", "DRAWMENU.PenColor", 117,
         ACT(f.ChooseCanvasPenColor()), -1, ACT(f.ChooseOverlayPenColor())},
        {"btnMenuDraw_EraserTool", P::Draw, "RES_MENU_DRAW_ERASER", "DRAWMENU.EraserTool_Title", 118,
         ACT(f.OpenPopup("PopupDraw_EraserTool", &s)), -1, ACT(f.OpenPopup("PopupDraw_EraserTool", &s))},
        {"btnMenuDraw_ShapeTool", P::Draw, "RES_MENU_DRAW_SHAPE", "DRAWMENU.ShapeTool_Title", 122,
         ACT(f.OpenPopup("PopupDraw_ShapeTool", &s))},
        {"btnMenuDraw_InputText", P::Draw, "RES_MENU_DRAW_TEXT", "DRAWMENU.TextTool", 127, ACT(f.InputCanvasText())},
        {"btnMenuDraw_Exit", P::Draw, "RES_EXIT", "SUBMENU.Back", 128, ACT(f.SetMenuKind(cmkPreview))},
        // Its popups; the float tag is the tool the highlight compares, or the width.
        {"btnMenuDraw_PenTool_Pen", P::DrawPenTool, "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_PEN", "DRAWMENU.PenTool_Pen", 109,
         BOARD(board.SetPenTool(cptPen)), 1, PEN(pen.OnSetPenTool(ptPen))},
        {"btnMenuDraw_PenTool_Marker", P::DrawPenTool, "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_MARKER",
         "DRAWMENU.PenTool_marker", 110, BOARD(board.SetPenTool(cptMarker)), 3, PEN(pen.OnSetPenTool(ptMarker))},
        {"btnMenuDraw_PenWidth_1", P::DrawPenWidth, "RES_MENU_TRANSPARENT_DRAW_THICKNESS_1", "DRAWMENU.Thickness_1", 112,
         BOARD(board.SetPenWidth(s.tagFloat())), 2, PEN(pen.OnSetPenWidth(s.tagFloat()))},
        {"btnMenuDraw_PenWidth_2", P::DrawPenWidth, "RES_MENU_TRANSPARENT_DRAW_THICKNESS_2", "DRAWMENU.Thickness_2", 113,
         BOARD(board.SetPenWidth(s.tagFloat())), 5, PEN(pen.OnSetPenWidth(s.tagFloat()))},
        {"btnMenuDraw_PenWidth_3", P::DrawPenWidth, "RES_MENU_TRANSPARENT_DRAW_THICKNESS_3", "DRAWMENU.Thickness_3", 114,
         BOARD(board.SetPenWidth(s.tagFloat())), 10, PEN(pen.OnSetPenWidth(s.tagFloat()))},
        {"btnMenuDraw_PenWidth_4", P::DrawPenWidth, "RES_MENU_TRANSPARENT_DRAW_THICKNESS_4", "DRAWMENU.Thickness_4", 115,
         BOARD(board.SetPenWidth(s.tagFloat())), 15, PEN(pen.OnSetPenWidth(s.tagFloat()))},
        {"btnMenuDraw_PenWidth_5", P::DrawPenWidth, "RES_MENU_TRANSPARENT_DRAW_THICKNESS_5", "DRAWMENU.Thickness_5", 116,
         BOARD(board.SetPenWidth(s.tagFloat())), 19, PEN(pen.OnSetPenWidth(s.tagFloat()))},
        {"btnMenuDraw_EraserTool_Normal", P::DrawEraserTool, "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASER",
         "DRAWMENU.EraserTool_Normal", 119, BOARD(board.SetPenTool(cptEraser)), 8, PEN(pen.OnSetPenTool(ptEraser))},
        {"btnMenuDraw_EraserTool_Rect", P::DrawEraserTool, "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERRECT",
         "DRAWMENU.EraserTool_Rect", 120, BOARD(board.SetPenTool(cptEraserRect)), 9,
         PEN(pen.OnSetPenTool(ptEraserRect))},
        {"btnMenuDraw_EraserTool_All", P::DrawEraserTool, "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERALL",
         "DRAWMENU.EraserTool_All", 121, BOARD(board.EraserAll()), -1, PEN(pen.EraserAll())},
        {"btnMenuDraw_ShapeTool_line", P::DrawShapeTool, "RES_MENU_TRANSPARENT_DRAW_SHAPE_LINE", "DRAWMENU.ShapeTool_Line",
         123, BOARD(board.SetPenTool(cptLine)), 4},
        {"btnMenuDraw_ShapeTool_Rect", P::DrawShapeTool, "RES_MENU_TRANSPARENT_DRAW_SHAPE_RECTANGLE",
         "DRAWMENU.ShapeTool_Rectangle", 124, ACT(f.StampShape(s, kStampRectangle)), 7},
        {"btnMenuDraw_ShapeTool_Ellipse", P::DrawShapeTool, "RES_MENU_TRANSPARENT_DRAW_SHAPE_ELLIPSE",
         "DRAWMENU.ShapeTool_Ellipse", 125, ACT(f.StampShape(s, kStampEllipse)), 7},
        {"btnMenuDraw_ShapeTool_Triangle", P::DrawShapeTool, "RES_MENU_TRANSPARENT_DRAW_SHAPE_TRIANGLE",
         "DRAWMENU.ShapeTool_Triangle", 126, ACT(f.StampShape(s, kStampTriangle)), 7},

        // The player toolbar.
        {"btnMenuPlayer_Open", P::Player, "RES_MENU_PLAYER_OPEN", "PLAYERMENU.Open", 201, ACT(f.PlayerOpenFile())},
        {"btnMenuPlayer_Capture", P::Player, "RES_MENU_PLAYER_CAPTURE", "PLAYERMENU.Capture", 202,
         ACT(f.PlayerCapture())},
        {"btnMenuPlayer_FullScreen", P::Player, "RES_MENU_PLAYER_FULLSCREEN", "PLAYERMENU.FullScreen", 203,
         ACT(f.SetPlayerFullScreen(!f.IsPlayerFullScreen()))},
        {"btnMenuPlayer_PlayPause", P::Player, "RES_MENU_PLAYER_PLAY", "PLAYERMENU.Play", 205, ACT(f.PlayerPlayPause())},
        {"btnMenuPlayer_Stop", P::Player, "RES_MENU_PLAYER_STOP", "PLAYERMENU.Stop", 206,
         ACT(if (f.FKESTAPlayer) f.FKESTAPlayer->Stop())},
        {"btnMenuPlayer_Rewind", P::Player, "RES_MENU_PLAYER_REWIND", "PLAYERMENU.Prev", 207,
         ACT(if (f.FKESTAPlayer) f.FKESTAPlayer->rewind())},
        {"btnMenuPlayer_Forward", P::Player, "RES_MENU_PLAYER_FORWARD", "PLAYERMENU.Next", 208,
         ACT(if (f.FKESTAPlayer) f.FKESTAPlayer->forward())},
        {"btnMenuPlayer_Exit", P::Player, "RES_EXIT", "SUBMENU.Back", 204, ACT(f.SetMenuKind(cmkPreview))},

        // The advanced toolbar.
        {"btnMenuAdvanced_Focus", P::Advanced, "RES_MENU_PREVIEW_FOCUS", "SUBMENU.Focus_Title", 302,
         ACT(f.ShowFocusPopup(&s))},
        {"btnMenuAdvanced_CCTV", P::Advanced, "RES_MENU_FUNCTION_CCTV", "FUNCTIONMENU.CCTV", 305, ACT(f.ShowCCTV())},
        {"btnMenuAdvanced_Moxel", P::Advanced, "RES_MENU_FUNCTION_LINK", "FUNCTIONMENU.Link", 306,
         ACT(f.RunClassroomApp())},
        {"btnMenuAdvanced_TTS", P::Advanced, nullptr, nullptr, 0, nullptr},
        {"btnMenuAdvanced_TTSBack", P::Advanced, nullptr, nullptr, 0, nullptr},
        {"btnMenuAdvanced_Exit", P::Advanced, "RES_EXIT", "SUBMENU.Back", 307, ACT(f.SetMenuKind(cmkPreview))},
        {nullptr, P::Advanced, nullptr, nullptr, 301, ACT(f.UpdateAdvancedFocusButton(false))},
        {nullptr, P::Advanced, nullptr, nullptr, 303, ACT(f.RequestAutofocus())},

        // The compare panel: the picture side and the web side.
        {"btnCompareMenuImage_Open", P::CompareImage, "RES_COMPARE_IMAGE_OPEN", nullptr, 401,
         ACT(f.OpenComparePictureAsked())},
        {"btnCompareMenuImage_IE", P::CompareImage, "RES_COMPARE_IMAGE_IE", nullptr, 402, ACT(f.SetCompareWeb(true))},
        {"btnCompareMenuImage_Rotate", P::CompareImage, "RES_COMPARE_IMAGE_ROTATE", nullptr, 403,
         ACT(f.RotateComparePicture())},
        {"btnCompareMenuImage_Close", P::CompareImage, "RES_COMPARE_IMAGE_CLOSE", nullptr, 404, ACT(f.SetCompare(false))},
        {"btnCompareMenuIE_Back", P::CompareWeb, "RES_COMPARE_IE_BACK", nullptr, 405,
         ACT(f.AddressFollowsPage(); if (f.FWebBrowser) f.FWebBrowser->goBack())},   // nothing before: nothing happens
        {"btnCompareMenuIE_Forward", P::CompareWeb, "RES_COMPARE_IE_FORWARD", nullptr, 406,
         ACT(f.AddressFollowsPage(); if (f.FWebBrowser) f.FWebBrowser->goForward())},
        {"btnCompareMenuIE_Go", P::CompareWeb, "RES_COMPARE_IE_GO", nullptr, 407, ACT(f.CompareWebGo())},
        {"btnCompareMenuIE_Close", P::CompareWeb, "RES_COMPARE_IE_CLOSE", nullptr, 408, ACT(f.SetCompareWeb(false))},

        // The capture list's close button.
        {"btnCaptureListClose", P::CaptureList, "RES_SYSTEM_EXIT", nullptr, 0, ACT(f.SetCaptureListVisible(false))},

        // The text-to-speech panel (hidden for good): pictures and hints only.
        {"btnTTS_TextView_Close", P::TTS, "RES_TTS_CLOSE", nullptr, 0, nullptr},
        {"btnTTS_TextView_Play", P::TTS, "RES_TTS_PLAY", "TTS.Play", 0, nullptr},
        {"btnTTS_TextView_Pause", P::TTS, "RES_TTS_PAUSE", "TTS.Pause", 0, nullptr},
        {"btnTTS_TextView_Stop", P::TTS, "RES_TTS_STOP", "TTS.Stop", 0, nullptr},
        {"btnTTS_TextView_Open", P::TTS, "RES_TTS_OPEN", "TTS.Open", 0, nullptr},
        {"btnTTS_TextView_Save", P::TTS, "RES_TTS_savetext", "TTS.Save", 0, nullptr},
        {"btnTTS_TextView_Record", P::TTS, "RES_TTS_savevoice", "TTS.Record", 0, nullptr},
        {"btnTTS_TextView_Font", P::TTS, "RES_TTS_FONT", "TTS.Font", 0, nullptr},
        {"btnTTS_CameraView_Open", P::TTS, "RES_TTS_OPEN", "TTS.OpenImage", 0, nullptr},
        {"btnTTS_CameraView_100", P::TTS, "RES_TTS_SCALE100", "TTS.Scale100", 0, nullptr},
        {"btnTTS_CameraView_ToText", P::TTS, "RES_TTS_TOTEXT", "TTS.Convert", 0, nullptr},
    };
    // The array converts to a span of its full length, so a new row needs no count updated. The
    // three stamped shapes share float tag 7, which means that tag alone cannot tell them apart,
    // while their tags 124 to 126 can.
    return rows;
}

#undef ACT
#undef BOARD
#undef PEN
#undef CAM

// ---------------------------------------------------------------------------------------------
// Lookup and check

const std::string* CaptionOf(const TLanguage& Language, std::string_view Key)
{
    // Splits the key at its first dot: "SUBMENU.Focus_Title" becomes section "SUBMENU" and key
    // "Focus_Title". A further dot would stay in the key part.
    const size_t dot = Key.find('.');
    // Without a dot there is no section to look in. Null means "no such caption", and callers have
    // to test for it before reading.
    if (dot == std::string_view::npos)
        return nullptr;
    // Both parts are views into Key and copy nothing, so they are good only while the caller's
    // text lives, which covers this call.
    const std::string_view section = Key.substr(0, dot), key = Key.substr(dot + 1);
    // A linear search in which the first entry matching both section and key wins. The result is
    // the address of the entry's field in Language, not a copy, so it should not be kept longer
    // than Language. An entry whose text is empty still counts as found.
    for (const TLanguageEntry& e : LanguageEntries())
        if (core::sameText(e.Section, section) && core::sameText(e.Key, key))
            return &e.Field(const_cast<TLanguage&>(Language));   // the field is only read
    // The section and key are well formed but no entry has them; CheckActionTable turns this into
    // a fault that names the key.
    return nullptr;
}

// Checks the rows in three passes and returns one line of text per fault, or an empty vector when
// there are none. The first pass judges each row alone and counts the actions per toolbar and tag;
// the second and third need those counts complete. Pictures are left to MissingActionPictures,
// because CheckActions treats a missing one differently from a fault in the table.
std::vector<std::string> CheckActionTable(std::span<const TMainAction> Rows, const TActionCheckSources& Sources)
{
    // Faults are listed in the order of the passes, and in row order within a pass. The helper
    // below substitutes a fixed text for a null name, so the extra row for the pause button would
    // read "tag without a button (tag 7): ...".
    std::vector<std::string> faults;
    auto fault = [&](const TMainAction& r, const std::string& what) {
        faults.push_back(core::format("%s (tag %d): %s", r.Name ? r.Name : "tag without a button", r.Tag, what.c_str()));
    };
    // Names seen so far in the first pass. They are compared exactly, including case.
    std::set<std::string> names;
    // The toolbar is part of the key because tags repeat between toolbars: tag 2 is the drawing
    // mode in Modes and the focus popup in Preview, and the two must not count as a clash.
    std::map<std::pair<TToolbar, int>, int> handlers;   // rows with an action, per dispatcher and tag
    for (const TMainAction& r : Rows) {
        // The tests below compare this toolbar and not the place, so a row in a popup is judged as
        // part of the toolbar it belongs to.
        const TToolbar toolbar = ToolbarOf(r.Place);
        // The null test comes first because a std::string must not be built from a null pointer.
        // insert() gives false for a name already present, so the first use passes and each later
        // one is reported: three equal names give two faults.
        if (r.Name && !names.insert(r.Name).second)
            fault(r, "the name is given twice");
        // A nameless row just adds a tag to an existing button, so it has no button of its own to
        // show a picture or hint on.
        if (!r.Name && (r.Picture || r.Caption))
            fault(r, "a picture or hint without a button");
        // The order of the tests matters: Language is dereferenced after it is known to be set.
        // Without a language the captions go unchecked, and the other tests still run.
        if (r.Caption && Sources.Language && !CaptionOf(*Sources.Language, r.Caption))
            fault(r, core::format("no caption %s in the caption table", r.Caption));
        // Hold rows are finished within this block. They are not counted as handlers, and the
        // second pass passes over them as well, so their null action is not taken for a missing
        // one.
        if (r.Kind == TActionKind::Hold) {
            // btnMenuPreview_Focus_mf_Up passes with a null action and tag 4. Giving it a click
            // action, a tag of 0 or both would add this one fault.
            if (r.Handler || r.Tag == 0)
                fault(r, "a hold button has a click action or no tag");
            // Skips the pen and dispatch tests and the count below, which apply to click rows.
            continue;
        }
        // Rows in the drawing popups pass, since ToolbarOf maps DrawPenTool and its siblings to
        // TToolbar::Draw.
        if (r.PenHandler && toolbar != TToolbar::Draw)
            fault(r, "a pen action outside the drawing toolbar");
        // The pen action is an alternative to the board's, not a replacement. Such a row is not
        // counted as a handler either, so the second pass may report it again for having no
        // action.
        if (r.PenHandler && !r.Handler)
            fault(r, "a pen action without the board's");
        // The TTS rows map to None and pass because their actions are null. Giving one of them an
        // action would be reported here.
        if (r.Handler && toolbar == TToolbar::None)
            fault(r, "an action in a place nobody dispatches");
        // Tag 0 is counted too when the row has an action, as the capture list's close button
        // does. A key seen for the first time starts at 0, so one row gives 1. Rows already
        // reported above are still counted.
        if (r.Handler)
            ++handlers[{toolbar, r.Tag}];
    }
    // This has to be a separate pass, because the action for a tag may stand further down: the
    // Book button's row with tag 34 comes before the Resolution_Custom row that acts for it.
    for (const TMainAction& r : Rows) {
        // A tag of 0 with no action marks a button that needs none here, such as
        // btnMenuPreview_AF, and is accepted.
        if (r.Kind != TActionKind::Click || r.Tag == 0 || r.Handler)
            continue;
        // count() looks without inserting, so a missing key does not enter the map with a zero, as
        // operator[] would make it do.
        if (!handlers.count({ToolbarOf(r.Place), r.Tag}))
            fault(r, "no action for the tag");
    }
    // Every row that gets past the first test was counted in the first pass unless it is a hold
    // row, and so finds its own key in the map.
    for (const TMainAction& r : Rows)
        if (r.Handler && handlers[{ToolbarOf(r.Place), r.Tag}] > 1) {
            // The fault names the first of the clashing rows in table order. The others have to be
            // found by searching the same toolbar and its popups for the tag.
            fault(r, "two actions for one tag");
            // Two rows acting for one tag give a count of 2: the first row reports it and sets the
            // count to 1, and the second then fails the "> 1" test.
            handlers[{ToolbarOf(r.Place), r.Tag}] = 1;   // said once
        }
    // Empty means that none of the tests found anything, though without a language the captions
    // were not among them.
    return faults;
}

// Looks up the state pictures of each row that names a picture, and returns one line per row that
// lacks some. For "RES_EXIT" it asks for RES_EXIT_N, RES_EXIT_D and RES_EXIT_O.
std::vector<std::string> MissingActionPictures(std::span<const TMainAction> Rows, const TActionCheckSources& Sources)
{
    std::vector<std::string> missing;
    // With no lookup set nothing can be decided. The empty result then means "not checked", not
    // "all present".
    if (!Sources.HasPicture)
        return missing;
    for (const TMainAction& r : Rows) {
        // Nameless rows have no picture, and some buttons such as btnMenuPreview_SubTool get
        // theirs elsewhere.
        if (!r.Picture)
            continue;
        // The UHD button's row holds a marker, not a picture name, and the real name comes from
        // the edition. Going through string_view compares the characters; comparing the two
        // pointers could fail for equal texts.
        const std::string base =
            std::string_view(r.Picture) == kEditionUHDPicture ? Sources.EditionUHDPicture : r.Picture;
        // Collects this row's missing names, so that one damaged button gives one line instead of
        // up to three.
        std::string names;
        // An edition may leave its UHD picture name empty; nothing is looked up then and nothing
        // is reported. The separator is chosen before the append, so a lone missing _N gives
        // "X_N", and a missing _O after it makes "X_N, X_O".
        if (!base.empty())
            for (const char* state : {"_N", "_D", "_O"})
                if (!Sources.HasPicture(base + state))
                    names += (names.empty() ? "" : ", ") + base + state;
        if (!names.empty())
            missing.push_back(core::format("%s (tag %d): no picture %s in the picture store", r.Name ? r.Name : "",
                                           r.Tag, names.c_str()));
    }
    // Rows that share a picture are each listed: a missing RES_EXIT_N would appear for the exit
    // buttons of the drawing, player and advanced toolbars.
    return missing;
}

// Turns the list from CheckActionTable into a single report: a heading with the count, then one
// indented line per fault.
void ReportActionTableFaults(const std::vector<std::string>& Faults)
{
    // Returning here keeps a table without faults from producing a report that says "0 fault(s)".
    if (Faults.empty())
        return;
    std::vector<std::string> lines{core::format("The main window's button table has %zu fault(s):", Faults.size())};
    for (const std::string& f : Faults)
        lines.push_back("  " + f);
    // All lines go out in one call, so the faults appear together under their heading.
    scene::reportProgramFault(lines);
}

// Reports a control lookup that failed. The wording covers two cases: no control has the name, or
// one has it but is of another kind.
void ReportControlNameFault(const std::string& Window, const std::string& Name)
{
    scene::reportProgramFault({Window + " has no control named \"" + Name + "\" of the kind asked for"});
}

// Runs both checks on the window's own table and treats their results differently: table faults go
// to the program fault report, missing pictures to the debug log. It has to run after the picture
// store and the language are loaded, or the tests that depend on them are skipped.
void TMainForm::CheckActions() const
{
    TActionCheckSources sources;
    // The store the buttons' pictures were just loaded from (not a second read of the file).
    if (CustomResource && CustomResource->IsOpen()) {
        // Set only while the store is open. Otherwise HasPicture stays as TActionCheckSources
        // leaves it. The lambda reads CustomResource at each call and keeps no copy, so the store
        // has to stay open until both checks below are done.
        sources.HasPicture = [](const std::string& name) { return CustomResource->HasPicture(name); };
        // Needed together with the lookup, since MissingActionPictures puts this name in place of
        // the marker in the UHD row.
        sources.EditionUHDPicture = FEdition.PictureUHDButton;
    }
    // May be null, in which case CheckActionTable leaves out the caption test.
    sources.Language = Language;
    // The call passes the result on even when it is empty; ReportActionTableFaults then does
    // nothing.
    ReportActionTableFaults(CheckActionTable(ActionTable(), sources));
    // A picture missing from the store is a damaged run-time file, not a fault of the program: it
    // is logged, and the button keeps the picture it has.
    for (const std::string& m : MissingActionPictures(ActionTable(), sources))
        core::debugLog(std::string("The picture store ") + ResourceFileName + " is damaged: " + m);
}
