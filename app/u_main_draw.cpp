// The main window's drawing mode over the drawing board, and the spotlight and blind over the
// camera picture.
#include "app/u_main_parts.h"

#include "foundation/u_Config.h"
#include "foundation/u_Resource.h"
#include "board/u_KESTACanvas.h"
#include "overlay/u_CustomBlind.h"
#include "overlay/u_CustomSpotlight.h"
#include "overlay/u_transparent.h"
#include "overlay/u_transpenMenu.h"
#include "platform/desktop/overlay_window.h"
#include "platform/gfx/codec.h"
#include "platform/scene/viewers.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"

#include <chrono>
#include <thread>
#include <utility>

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// The rectangle and ellipse stamps are the spotlight's shapes.
const char* const mainwin::kStampRectangle = SpotlightRectanglePath;
const char* const mainwin::kStampEllipse = SpotlightEllipsePath;
const char* const mainwin::kStampTriangle = "M 351.860,328.926 L 281.046,328.926 L 316.451,294.551 Z";

namespace {

// The pen draws over other programs' windows, which only X11 (an X11 desktop, or XWayland on a
// Wayland desktop) lets a program see and hook; and the desktop's mouse buttons must be free to hook.
const char* const kPenNeedsX11 =
    "투명 펜은 X11에서만 쓸 수 있습니다. 이 Wayland 데스크톱에는 XWayland가 없습니다. XWayland를 설치하거나 "
    "로그인할 때 X11(Xorg) 세션을 골라 주세요.";
const char* const kPenButtonsHeld =
    "다른 프로그램이 마우스 단추를 잡고 있어 투명 펜으로 그릴 수 없습니다. 그 프로그램을 닫고 다시 켜 주세요.";
// The board's picture that could not be saved, followed by the file's path.
const char* const kBoardNotWritten =
    "그림을 저장하지 못했습니다. 폴더와 남은 공간, 파일 이름의 확장자, 같은 이름의 파일을 바꿀 수 있는지 확인해 주세요 :\r\n";
// A picture for the board that could not be read, followed by the file's path.
const char* const kBoardPictureNotRead =
    "그림을 열지 못했습니다. 파일이 없거나 손상되었거나 그림 파일이 아닙니다 :\r\n";
// A picture beyond the limits of the pictures the program opens, followed by the file's path.
const char* const kBoardPictureTooLarge =
    "그림이 너무 커서 열지 못했습니다. 8192 x 8192 화소(한 변 16384 화소)까지의 그림을 열 수 있습니다 :\r\n";

// The tool buttons' TagFloat: the tool ordinals of the surface served (pen, marker, eraser,
// rectangle eraser).
void SetToolTagFloats(const TMainControls& ui, std::initializer_list<float> values)
{
    TvgButton* const buttons[] = {ui.btnMenuDraw_PenTool_Pen, ui.btnMenuDraw_PenTool_Marker,
                                  ui.btnMenuDraw_EraserTool_Normal, ui.btnMenuDraw_EraserTool_Rect};
    size_t i = 0;
    for (float v : values)
        buttons[i++]->setTagFloat(v);
}

// In the drawing mode the board's area fills the work area alone (the capture list, the compare
// panel and the other modes' areas are hidden). Hidden, it is not laid out when the window changes
// its size: a listed capture opened from the preview would be fitted into the area's old size.
void PlaceHiddenBoardArea(TvgObject& AArea, const TvgObject& AWorkArea)
{
    if (AArea.visible())
        return;
    const auto& m = AWorkArea.margins();
    const auto& p = AArea.padding();
    AArea.setBounds(m.left + p.left, m.top + p.top, AWorkArea.width() - m.left - m.right - p.left - p.right,
                    AWorkArea.height() - m.top - m.bottom - p.top - p.bottom);
}

} // namespace

std::string mainwin::PathCaptureSetting() { return Config ? Config->Common.WorkPath.PathCapture : std::string(); }

bool mainwin::AskPictureToOpen(plat::ui::Form* owner, std::string& path)
{
    ui::FileRequest r;
    r.filter = kCanvasPictureFilter;
    r.initialDir = PathCaptureSetting();
    r.owner = owner;
    ui::FileAnswer a;
    if (!ui::dialogs().openFile(r, a))
        return false;
    path = a.path;
    return true;
}

void TMainForm::DrawMenuClick(TvgObject& Sender) { ToolbarClick(TToolbar::Draw, Sender); }

// The drawing toolbar's actions longer than a line.

void TMainForm::OpenBoardPictureAsked()
{
    std::string path;
    if (AskPictureToOpen(this, path))
        OpenBoardPicture(path);
}

void TMainForm::SaveCanvasPictureAsked()
{
    ui::FileRequest r;
    r.filter = kCanvasPictureFilter;
    r.initialDir = PathCaptureSetting();
    r.defaultExt = ".JPG";
    r.confirmOverwrite = false;   // the board asks its own question before it writes
    r.owner = this;
    ui::FileAnswer a;
    if (ui::dialogs().saveFile(r, a))
        SaveCanvasPicture(a.path);
}

void TMainForm::ChooseCanvasPenColor()
{
    gfx::Color32 c = gfx::opaque(gfx::fromClassColor(FKESTACanvas->PenColor()));
    if (ui::dialogs().chooseColor(c, this))
        FKESTACanvas->SetPenColor(gfx::toClassColor(c));
}

void TMainForm::ChooseOverlayPenColor()
{
    TtransparentForm& pen = *FTransparentForm;
    pen.PauseHook();
    gfx::Color32 c = gfx::opaque(gfx::fromClassColor(uint32_t(pen.PenColor())));
    if (ui::dialogs().chooseColor(c, this))
        pen.OnSetPenColor(lumi::overlay::TColor(gfx::toClassColor(c)));
    pen.ResumeHook();
}

void TMainForm::StampShape(TvgObject& Sender, const char* VectorData)
{
    FShapeObject = &Sender;
    FKESTACanvas->SetPenTool(lumi::board::cptVector);
    FKESTACanvas->SetVectorData(VectorData);
}

bool TMainForm::IsTransparentPenShown() const { return FTransparentForm && FTransparentForm->Visible(); }

void TMainForm::SetTransparentPenHookPaused(bool Paused)
{
    if (!IsTransparentPenShown())
        return;
    if (Paused)
        FTransparentForm->PauseHook();
    else
        FTransparentForm->ResumeHook();
}

void TMainForm::OverlayMenuClick(int Tag, TvgObject& Sender)
{
    // Tags the pen has no action for do nothing.
    if (const TMainAction* a = FindAction(TToolbar::Draw, Tag, true))
        a->PenHandler(*this, Sender);
}

void TMainForm::SetTransparentPen(bool Value)
{
    using namespace lumi::overlay;
    if (!FTransparentForm || Value == IsTransparentPenShown())
        return;
    if (Value && desktop::waylandWithoutX11()) {
        if (!std::exchange(FPenNoticeShown, true))
            ShowMessageBox(kPenNeedsX11);
        return;
    }
    TtransparentForm& pen = *FTransparentForm;
    auto pointPopup = [](TvgPopup* p, TvgObject* target) {
        p->setPlacementTarget(target);
        FitPopupWidth(p);
    };
    if (Value) {
        pen.Show();
        pen.OnSetPenTool(ptPen);
        pen.OnSetPenWidth(2);
        pen.ResumeActive();
        SetToolTagFloats(FUI, {float(ptPen), float(ptMarker), float(ptEraser), float(ptEraserRect)});
        FTranspenMenu = std::make_unique<TTranspenMenuForm>(this);
        TTranspenMenuForm& bar = *FTranspenMenu;
        bar.OnMenu = [this](TvgObject& o) { DrawMenuClick(o); };
        bar.OnMenuClose = [this](TTranspenMenuForm& f) { TranspenMenuClose(f); };
        pointPopup(FUI.PopupDraw_PenTool, bar.btnDraw_PenTool);
        pointPopup(FUI.PopupDraw_PenWidth, bar.btnDraw_PenWidth);
        pointPopup(FUI.PopupDraw_EraserTool, bar.btnDraw_EraserTool);
        bar.show();   // first: its window is there from its show on
        bar.Tag = pen.AddExceptHandle(bar.Tag, bar.nativeWindow());
        // Another program holding the mouse buttons leaves the pen without input: said once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (pen.HookStatus() == plat::input::HookStatus::Paused && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (pen.HookStatus() == plat::input::HookStatus::Conflict && !std::exchange(FPenNoticeShown, true))
            ShowMessageBox(kPenButtonsHeld);
    } else {
        pen.EraserAll();
        pen.Close();
        SetToolTagFloats(FUI, {1, 3, 8, 9});
    }
    SetControlEnabled(FUI.btnMenuDraw, !Value);
    SetControlEnabled(FUI.btnMenuPreview_TransPen, !Value);
}

void TMainForm::TranspenMenuClose(TTranspenMenuForm& Sender)
{
    for (const auto& [popup, button] : {std::pair{FUI.PopupDraw_PenTool, FUI.btnMenuDraw_PenTool},
                                        {FUI.PopupDraw_PenWidth, FUI.btnMenuDraw_PenWidth},
                                        {FUI.PopupDraw_EraserTool, FUI.btnMenuDraw_EraserTool},
                                        {FUI.PopupDraw_ShapeTool, FUI.btnMenuDraw_ShapeTool}})
    {
        popup->setPlacementTarget(button);
        FitPopupWidth(popup);
    }
    if (FTransparentForm)
        FTransparentForm->DelExceptHandle(Sender.Tag);
    SetTransparentPen(false);
    // The bar is inside its own close: it goes once that is over.
    core::Dispatcher::main().post([this, bar = &Sender] {
        if (FTranspenMenu.get() == bar)
            FTranspenMenu.reset();
    }, this);
}

void TMainForm::OverlayChangePenTool()
{
    if (FTransparentForm)
        HighlightPenTool(int(FTransparentForm->PenTool()), false);
}

void TMainForm::OverlayChangePenWidth()
{
    if (FTransparentForm)
        HighlightPenWidth(FTransparentForm->PenWidth());
}

void TMainForm::InstallBoardPictures()
{
    lumi::board::BoardPictureLoader() = [](const std::string& Name, gfx::Bitmap& Picture) {
        if (!CustomResource || !CustomResource->Open())
            return false;
        CustomResource->LoadFromResource(&Picture, Name);
        return !Picture.empty();
    };
}

void TMainForm::UpdateBoardScreen()
{
    const core::ScreenRect m = CurrentMonitor();
    if (m.isEmpty())
        return;
    lumi::board::TDrawObjectEnvironment& env = lumi::board::DrawObjectEnvironment();
    env.ScreenWidth = m.width();
    env.ScreenHeight = m.height();
}


void TMainForm::StartBoardWorkers()
{
    if (!FKESTACanvas || FBoardWorkersStarted)
        return;
    FBoardWorkersStarted = true;
    for (size_t i = 0; i < size_t(TKESTACanvas::kThreadPoolSize); ++i)
        if (auto* t = FKESTACanvas->PoolThread(i))
            t->Start();
    if (auto* t = FKESTACanvas->MainDrawThread())
        t->Start();
}

void TMainForm::CanvasChangePenTool()
{
    if (FKESTACanvas)
        HighlightPenTool(int(FKESTACanvas->PenTool()), true);
}

void TMainForm::CanvasChangePenWidth()
{
    if (FKESTACanvas)
        HighlightPenWidth(FKESTACanvas->PenWidth());
}

// The tool buttons whose TagFloat is the tool light up; of the three stamps, which share one
// tool, only the one last clicked (StampRule).
void TMainForm::HighlightPenTool(int Tool, bool StampRule)
{
    for (TvgButton* b : FPenToolList) {
        bool selected = roundToInt(b->tagFloat()) == Tool;
        if (StampRule && selected && Tool == int(lumi::board::cptVector))
            selected = b == FShapeObject;
        SetButtonHighlighted(b, selected);
    }
}

void TMainForm::HighlightPenWidth(float Width)
{
    auto* popup = FUI.PopupDraw_PenWidth;
    if (!popup)
        return;
    const int width = roundToInt(Width);
    for (TvgObject* c : popup->content().children())
        if (auto* b = dynamic_cast<TvgButton*>(c))
            SetButtonHighlighted(b, roundToInt(b->tagFloat()) == width);
}

void TMainForm::CanvasCmdPattern()
{
    if (!FKESTACanvas)
        return;
    SetControlEnabled(FUI.btnMenuDraw_Undo, FKESTACanvas->UndoCount() > 0);
    SetControlEnabled(FUI.btnMenuDraw_Redo, FKESTACanvas->RedoCount() > 0);
}

void TMainForm::CanvasArea(const gfx::RectF& ARect)
{
    if (!FKESTACanvas)
        return;
    // Named by the tick count: two copies within one millisecond share the name.
    const std::string name = core::format("%s/%d.Bmp", DataPath.c_str(), int(int32_t(uint32_t(core::tickMs()))));
    {
        const TvgBitmap copy = FKESTACanvas->Snapshot(ARect);
        // A copy that could not be written (a full disk, a file of that name the program may not
        // replace) is told; whatever file has the name is never taken for it, and the copy made
        // before stays the one to paste.
        if (!gfx::writePicture(copy, name)) {
            ShowMessageBox(StillNotWrittenText + name);
            return;
        }
    }
    FCopyFilename = name;
    AddBoardPicture(FCopyFilename);
}

void TMainForm::SaveCanvasPicture(const std::string& FileName)
{
    if (!FKESTACanvas)
        return;
    if (core::fileExists(FileName) && !AskYesNoCancel(L().Msg.IsoverwriteFile, this))
        return;
    const TvgBitmap picture = FKESTACanvas->Snapshot();
    // Not written (a folder that cannot be written, a full disk, a name without a picture
    // extension): told with the file's name, never taken for saved.
    if (!gfx::writePicture(picture, FileName))
        ShowMessageBox(kBoardNotWritten + FileName);
}

void TMainForm::PrintCanvas()
{
    if (!FKESTACanvas)
        return;
    const TvgBitmap picture = FKESTACanvas->Snapshot();
    ui::PrintRequest r;
    r.landscape = true;   // as large as the page holds, its shape kept
    r.documentName = FEdition.ProductName;
    r.owner = nullptr;
    ui::dialogs().printPicture(picture, r);
}

void TMainForm::InputCanvasText()
{
    if (!FKESTACanvas)
        return;
    std::string text;
    if (ui::dialogs().inputQuery(FEdition.ProductName, L().Msg.InputText, text, this))
        FKESTACanvas->AddText(text, 40, "tahoma");
}

void TMainForm::VideoCapCapturedToCanvas(TvgBitmap& Bitmap)
{
    if (!FKESTACanvas)
        return;
    auto composed = ComposeVisibleFrame(Bitmap);
    // The board was started anew at the entry; the camera's picture comes a moment later. What
    // the teacher drew or chose meanwhile stays, and the picture goes under it.
    if (FKESTACanvas->PressedSinceNew()) {
        if (composed)
            FKESTACanvas->PutBackgroundUnder(*composed);
        return;
    }
    FKESTACanvas->SetPenTool(lumi::board::cptPen);
    FKESTACanvas->SetPenWidth(2);
    FKESTACanvas->New();
    if (composed)
        FKESTACanvas->setBackground(*composed);
    CanvasCmdPattern();   // a renewed board says nothing itself: nothing to undo or redo
}

void TMainForm::lbCaptureListDblClick()
{
    auto* list = FUI.lbCaptureList;
    const auto* item = list ? list->selected() : nullptr;
    if (!item)
        return;
    // Read before the mode changes: a picture that cannot be read (removed or damaged since it was
    // listed) is told, and the mode and the list stay as they are. Entering the draw mode for it
    // would show the board as an earlier drawing left it, under this picture's name.
    if (!OpenBoardPicture(item->tagString))
        return;
    SetCaptureListVisible(false);
    FCustomMenuKind = cmkDraw;   // already drawing: the board is not renewed and no frame is taken
    SetMenuKind(cmkDraw);
}

bool TMainForm::OpenBoardPicture(const std::string& FileName)
{
    if (!FKESTACanvas)
        return false;
    PlaceHiddenBoardArea(*FUI.LayoutCanvas, *FUI.RectBody);   // fitted as the drawing mode shows it
    // A picture that cannot be read leaves the board as it was, and says so.
    if (!FKESTACanvas->setBackground(FileName)) {
        TellPictureNotRead(FileName);
        return false;
    }
    CanvasCmdPattern();   // the board was renewed, silently: nothing to undo or redo
    return true;
}

bool TMainForm::AddBoardPicture(const std::string& FileName)
{
    if (!FKESTACanvas)
        return false;
    // A copy file removed or damaged since it was written is told; the board stays as it is.
    if (!FKESTACanvas->AddImage(FileName)) {
        TellPictureNotRead(FileName);
        return false;
    }
    return true;
}

// The same words for every picture that cannot be opened: the board's, the compare panel's, the
// pen's; a picture refused for its size is told as too large, not as damaged.
void TMainForm::TellPictureNotRead(const std::string& FileName)
{
    ShowMessageBox((gfx::pictureFileTooLarge(FileName) ? kBoardPictureTooLarge : kBoardPictureNotRead) + FileName);
}

bool TMainForm::IsSpotlightShown() const { return FSpotlight && FSpotlight->Visible(); }
bool TMainForm::IsBlindShown() const { return FBlind && FBlind->Visible(); }

void TMainForm::SetSpotlight(bool Value)
{
    if (Value) {
        StoreZoomAndLocation();
    } else {
        RestoreZoomAndLocation();
        if (FVideoCap)
            FVideoCap->ResizeWindow();
    }
    SetButtonPressed(FUI.btnMenuPreview_SubTool, Value);
    if (FSpotlight)
        FSpotlight->SetVisible(Value);
    TCustomVideoCap* cap = FVideoCap.get();
    if (!cap)
        return;
    cap->SetEnableMouseEvent(!IsSpotlightShown());
    if (Value) {
        cap->OnCustomMouseDown = [this](TCustomVideoCap*, TMouseButton b, TShiftState s, int x, int y) {
            VideoCapMouseDown(b, s, x, y);
        };
        cap->OnCustomMouseMove = [this](TCustomVideoCap*, TShiftState s, int x, int y) { VideoCapMouseMove(s, x, y); };
        cap->OnCustomMouseUp = [this](TCustomVideoCap*, TMouseButton b, TShiftState s, int x, int y) {
            VideoCapMouseUp(b, s, x, y);
        };
    } else {
        cap->OnCustomMouseDown = nullptr;
        cap->OnCustomMouseMove = nullptr;
        cap->OnCustomMouseUp = nullptr;
    }
}

void TMainForm::SetBlind(bool Value)
{
    SetButtonPressed(FUI.btnMenuPreview_SubTool, Value);
    if (FBlind) {
        // A blind left wholly outside the picture (dragged away, or placed for a larger screen)
        // comes back to the middle of the picture, where it can be reached again.
        if (Value && FPnlVideo) {
            const core::ScreenRect panel = FPnlVideo->bounds();
            const int l = FBlind->Left(), t = FBlind->Top(), w = FBlind->Width(), h = FBlind->Height();
            if (!panel.isEmpty() && (l >= panel.width() || t >= panel.height() || l + w <= 0 || t + h <= 0))
                FBlind->SetBounds(panel.width() / 2 - w / 2, panel.height() / 2 - h / 2, w, h);
        }
        // Partly outside (or larger than the picture): brought wholly in, buttons in reach.
        if (Value)
            FBlind->KeepInParent();
        FBlind->SetVisible(Value);
    }
    if (FVideoCap)
        FVideoCap->UpdateScreen();
}

namespace {
scene::MouseButton SceneButton(TMouseButton b)
{
    switch (b) {
    case TMouseButton::Right: return scene::MouseButton::Right;
    case TMouseButton::Middle: return scene::MouseButton::Middle;
    default: return scene::MouseButton::Left;
    }
}
} // namespace

void TMainForm::VideoCapMouseWheel()
{
    if (!IsSpotlightShown())
        SetOldFit(0);
}

void TMainForm::VideoCapMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (IsSpotlightShown())
        FSpotlight->CustomMouseDown(SceneButton(Button), scene::ShiftState(Shift), float(X), float(Y));
}

void TMainForm::VideoCapMouseMove(TShiftState Shift, int X, int Y)
{
    if (IsSpotlightShown())
        FSpotlight->CustomMouseMove(scene::ShiftState(Shift), float(X), float(Y), 0, 0);
}

void TMainForm::VideoCapMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (IsSpotlightShown())
        FSpotlight->CustomMouseUp(SceneButton(Button), scene::ShiftState(Shift), float(X), float(Y));
}
