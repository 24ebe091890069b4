// The main window's modes and the click handlers of its toolbars, dispatched by tag; the outside
// programs the toolbars start.
#include "app/u_main_parts.h"

#include <filesystem>

#include "foundation/u_systeminfo.h"
#include "foundation/u_urls.h"
#include "platform/core/log.h"
#include "camera/u_cctv.h"
#include "app/u_CustomFFMpegPlayer.h"
#include "board/u_KESTACanvas.h"
#include "platform/core/process.h"
#include "platform/core/paths.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// ---------------------------------------------------------------------------------------------
// Modes and dispatch

void TMainForm::Dispatch(TToolbar Toolbar, int Tag, TvgObject& Sender)
{
    // The filter popup stays open for its own button and the filters in it.
    TvgPopup* filters = FUI.PopupPreview_Filter;
    bool keepFilterPopup = &Sender == FUI.btnMenuPreview_Filter;
    for (const TvgObject* o = &Sender; o && !keepFilterPopup; o = o->parent())
        keepFilterPopup = o == &filters->content();
    if (!keepFilterPopup)
        filters->close();
    if (FBusy || FClosing)
        return;
    BusyGuard busy(FBusy);
    TCameraFailureNotice::Action pressed(FCameraFailure);   // one notice per press
    RunAction(Toolbar, Tag, Sender);
}

void TMainForm::TagReachedNothing(int tag)
{
    core::debugLog(core::format("main window: tag %d has no action", tag));
}

const TMainAction* TMainForm::FindAction(TToolbar Toolbar, int Tag, bool Pen)
{
    for (const TMainAction& a : ActionTable())
        if (a.Tag == Tag && ToolbarOf(a.Place) == Toolbar && (Pen ? a.PenHandler : a.Handler))
            return &a;
    return nullptr;
}

void TMainForm::RunAction(TToolbar Toolbar, int Tag, TvgObject& Sender)
{
    if (Toolbar == TToolbar::Draw && IsTransparentPenShown()) {
        OverlayMenuClick(Tag, Sender);
        return;
    }
    if (Toolbar == TToolbar::Draw && !FKESTACanvas)
        return;
    const TMainAction* a = FindAction(Toolbar, Tag);
    if (!a) {
        TagReachedNothing(Tag);
        return;
    }
    if (Toolbar != TToolbar::Player) {
        a->Handler(*this, Sender);
        return;
    }
    EnablePlayerControls(false);
    struct Enable {
        TMainForm* f;
        ~Enable() { f->EnablePlayerControls(f->PlayerHasFile()); }
    } enableAtEnd{this};
    a->Handler(*this, Sender);
}

void TMainForm::ToolbarClick(TToolbar Toolbar, TvgObject& Sender) { Dispatch(Toolbar, Sender.tag(), Sender); }

void TMainForm::TitleButtonClick(TvgObject& Sender) { ToolbarClick(TToolbar::Title, Sender); }
void TMainForm::MainMenuClick(TvgObject& Sender) { ToolbarClick(TToolbar::Modes, Sender); }
void TMainForm::PreviewMenuClick(TvgObject& Sender) { ToolbarClick(TToolbar::Preview, Sender); }
void TMainForm::AdvancedMenuClick(TvgObject& Sender) { ToolbarClick(TToolbar::Advanced, Sender); }

// The preview toolbar's actions longer than a line.

void TMainForm::ToggleFit()
{
    // Fits the picture to the window, or goes back to the zoom before fitting.
    TCustomVideoCap* cap = FVideoCap.get();
    if (!cap)
        return;
    if (FOldFit != 0) {
        cap->SetZoom(FOldFit);
        SetOldFit(0);
    } else {
        SetOldFit(cap->Zoom());
        cap->FitScreen();
    }
}

void TMainForm::RecordClick(TvgObject& Sender)
{
    TCustomVideoCap* cap = FVideoCap.get();
    if (cap && cap->Recording())
        StopRecord();
    else if (cap && (cap->VideoRotate() == vrt90 || cap->VideoRotate() == vrt270))
        ShowMessageBox(L().Msg.RecordFailRotate);
    else if (CameraPictureOrTell())
        OpenPopup(FUI.PopupPreview_Record, &Sender);
}

void TMainForm::OpenResolutionPopup(TvgObject& Target, bool WithCustom)
{
    FUI.btnMenuPreview_Resolution_Custom->setVisible(WithCustom);
    FitPopupWidth(FUI.PopupPreview_Resolution);
    OpenPopup(FUI.PopupPreview_Resolution, &Target);
}

void TMainForm::ShowSettingsOverPen()
{
    // The pen's mouse hook would take the settings window's clicks.
    const bool pen = IsTransparentPenShown();
    if (pen)
        SetTransparentPenHookPaused(true);
    ShowSettings();
    if (pen)
        SetTransparentPenHookPaused(false);
}

void TMainForm::OpenYoutube()
{
    if (!AskYesNoCancel(L().Msg.UTube, this))
        return;
    if (auto* app = ui::Application::instance())
        app->minimize();
    if (Urls)
        ShellOpen(Urls->Youtube());
}

void TMainForm::SetMenuKind(TCustomMenuKind Kind)
{
    const TCustomMenuKind previous = FCustomMenuKind;
    const bool previewMode = Kind == cmkPreview || Kind == cmkRotate180;
    if (!(IsCaptureListVisible() && Kind == cmkPreview))
        SetCaptureListVisible(false);
    if (Kind != cmkPlayer) {
        SetPlayerFullScreen(false);
        if (FKESTAPlayer)
            FKESTAPlayer->Close();
    }
    for (TvgObject* c : FUI.LayoutMenus->children())
        if (auto* b = dynamic_cast<TvgButton*>(c))
            SetButtonHighlighted(b, int(Kind) == roundToInt(b->tagFloat()));

    FUI.LayoutMenuPreview->setVisible(previewMode);
    FUI.LayoutMenuDraw->setVisible(Kind == cmkDraw);
    FUI.LayoutMenuPlayer->setVisible(Kind == cmkPlayer);
    FUI.LayoutMenuAdvanced->setVisible(Kind == cmkAdvanced);
    FUI.layoutPreview->setVisible(previewMode);
    FUI.LayoutCanvas->setVisible(Kind == cmkDraw);
    FUI.LayoutPlayer->setVisible(Kind == cmkPlayer);
    FUI.LayoutTTS->setVisible(false);
    // The compare panel goes with the preview area and comes back with it; the camera panel takes
    // its share of the area before the picture is fitted into it.
    ShowComparePanel(Kind);
    PlaceVideoPanel();
    if (FKESTAPlayer)
        FKESTAPlayer->SetVisible(FUI.LayoutPlayer->visible());
    if (FKESTACanvas)
        FKESTACanvas->SetEnableDrawing(Kind == cmkDraw);
    if (Kind == cmkDraw)
        StartBoardWorkers();

    TCustomVideoCap* cap = FVideoCap.get();
    if (cap) {
        cap->SetSelectionMode(cap->SelectionMode() && previewMode);
        cap->ResizeWindow();
    }
    switch (Kind) {
    case cmkPreview:
        if (cap)
            cap->Invalidate();
        if (previous != cmkPreview) {
            if (!HasNoStoredZoom())
                RestoreZoomAndLocation();
            UpdateAdvancedFocusButton(false);
        }
        break;
    case cmkAdvanced:
        if (cap)
            cap->Invalidate();
        if (previous != cmkAdvanced) {
            StoreZoomAndLocation();
            UpdateAdvancedFocusButton(false);
        }
        break;
    case cmkDraw:
        // From a preview mode the board starts anew on the camera's next frame; from any other
        // mode it keeps what it holds.
        if (FKESTACanvas && (previous == cmkPreview || previous == cmkRotate180)) {
            FKESTACanvas->New();
            CanvasCmdPattern();   // a renewed board says nothing itself: nothing to undo or redo
            if (cap) {
                FKESTACanvas->SetBackgoundColor(gfx::toClassColor(cap->BackgroundColor()));
                cap->OnCapturedEvent = [this](TCustomVideoCap*, TvgBitmap& b) { VideoCapCapturedToCanvas(b); };
                cap->OnCaptureFailed = nullptr;   // without a picture the board starts blank
                cap->CaptureVideo();
            }
        }
        break;
    case cmkPlayer:
        LayoutPlayer();
        EnablePlayerControls(false);
        core::postMessage(handle(), WM_OPENPLAYERFILE);
        break;
    case cmkRotate180:
        if (cap && cap->Previewing() && !cap->Recording()) {
            cap->SetSupport180(!cap->Support180());
            cap->Invalidate();
            PlaceVideoPanel();
        }
        break;
    default: break;
    }
    if (auto* r180 = FUI.btnMenuRotate180) {
        SetButtonHighlighted(r180, cap && cap->Support180());
        SetControlEnabled(r180, cap && cap->VideoRotate() == vrtNone && previewMode);
    }
    const bool pictureShown = Kind == cmkPreview || Kind == cmkAdvanced || Kind == cmkRotate180;
    FPnlVideo->setVisible(pictureShown);
    // Behind the board or the player the camera's picture is not decoded (a still still is).
    if (cap)
        cap->SetPictureShown(pictureShown);
    if (Kind == cmkPreview && cap)
        cap->Invalidate();
    FCustomMenuKind = Kind;
    PlaceVideoPanel();
}

// ---------------------------------------------------------------------------------------------
// Outside programs, started from an argument vector without waiting: the editor and the search app
// from their own folder, the classroom app as a plain new process.

namespace {
bool StartOutsideProgram(const std::string& path)
{
    core::ProcessStart start;
    start.argv = {path};
    start.workingDir = std::filesystem::path(path).parent_path().string();
    return core::startProcess(start);
}
}  // namespace

std::string TMainForm::EditorAppPath() const { return EditorPath(); }

void TMainForm::RunEditorApp()
{
    const std::string path = EditorAppPath();
    if (!core::fileExists(path)) {
        ShowMessageBox(L().Msg.Editor);
        return;
    }
    if (auto* app = ui::Application::instance())
        app->minimize();
    StartOutsideProgram(path);
}

void TMainForm::RunSearchApp()
{
    if (core::fileExists(SearchAppPath()))
        StartOutsideProgram(SearchAppPath());
}

void TMainForm::RunClassroomApp()
{
    const std::string path = GetProgramFilesPath() + "Moxel/Moxel";
    if (core::fileExists(path))
        RunProcess(path, false, false);
    else
        ShowMessageBox(L().Msg.Moxel);
}

void TMainForm::UpdateAdvancedFocusButton(bool Hide)
{
    if (!SystemInfo || !SystemInfo->ShowFOCUS())
        return;
    auto* f = FUI.btnMenuAdvanced_Focus;
    f->setVisible(false);
    f->sendToBack();   // first in its left-aligned row
    f->setVisible(!Hide);
}

void TMainForm::ShowCCTV()
{
    // The CCTV window takes over: the main window steps aside and the program ends after it.
    hide();
    {
        TCCTVForm cctv(this, FEdition.Edition);
        cctv.showModal();
    }
    ExitProgram(false);
}
