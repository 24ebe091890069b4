/*
 * Builds the board's layers, draw threads, touch input and cursors, takes them down again, and
 * applies property changes to them. Pointer events enter through the paint box or the touch
 * handler, and the draw threads hand their results back through callbacks into the board.
 * SetPenTool decides which layer's canvas the threads share, so it can run only once layers and
 * threads exist. The destructor ends the threads before it frees the layers they draw on. The
 * sizing helpers at the end measure against the parent, or the paint box while there is none.
 */
#include "board/u_KESTACanvas.h"
#include "board/u_KESTACanvasParts.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace lumi::board {

using namespace canvas_parts;

// --- creation and destruction -----------------------------------------------------------------

TKESTACanvas::TKESTACanvas(TvgScene* AScene, int AWidth, int AHeight, int ANaviWidth, int ANaviHeight,
                           TKESTACanvasSetup ASetup)
    : FScene(AScene)
{
    // A size of zero or below becomes 1, so the bitmaps, layers and threads below get at least one
    // pixel each way.
    AWidth = std::max(AWidth, 1);
    AHeight = std::max(AHeight, 1);
    FDrawBitmap.setSize(AWidth, AHeight);
    FCommandManager = std::make_unique<TCustomCmdManager>();

    FDrawCanvas = new TvgPaintBox(nullptr);
    FDrawCanvas->onPaint = [this](TvgPaintBox& s, TvgCanvas& c) { DrawCanvasPaint(s, c); };
    FDrawCanvas->setBounds(0, 0, float(AWidth), float(AHeight));
    FMovieLayer = false;

    // Both overlays cover the paint box at the same size. Hit testing is off so that the pointer
    // falls through them to the paint box, where the mouse handlers are attached.
    for (TvgImage** layer : {&FDrawingCanvas, &FDragCanvas}) {
        *layer = new TvgImage(nullptr);
        (*layer)->bitmap().setSize(AWidth, AHeight);
        (*layer)->setWrapMode(plat::scene::WrapMode::Stretch);
        (*layer)->setDisableInterpolation(true);
        (*layer)->setHitTest(false);
        (*layer)->setBounds(0, 0, float(AWidth), float(AHeight));
    }

    CreateTouchHandler(ASetup);
    ConnectPointer(true);

    TvgCanvas* drawing = &FDrawingCanvas->bitmap().canvas();
    // The callbacks are set before Start, since a running worker may call them at once. The lambda
    // holds ASetup by reference, which is fine because it is used only inside this constructor.
    auto connect = [&](TCustomDrawThread& t) {
        t.OnInvalidRect = [this](const TvgRect& r) { ThreadInvalidRect(r); };
        t.OnDrawEvent = [this](TCustomDrawThread* th, void* v) { DoDrawEvent(th, v); };
        t.OnClearRect = [this](const TvgRect& r) { ThreadClearRect(r); };
        if (ASetup.StartThreads)
            t.Start();
    };
    for (int i = 0; i < kThreadPoolSize; ++i) {
        FThreadList.push_back(std::make_unique<TCustomDrawThread>(FDrawCanvas, drawing, AWidth, AHeight));
        connect(*FThreadList.back());
    }
    FDrawThread = std::make_unique<TCustomDrawThread>(FDrawCanvas, drawing, AWidth, AHeight);
    connect(*FDrawThread);

    CreateNavigation(ANaviWidth, ANaviHeight);
    LoadCursors();

    FBtnSelectionMenu = std::make_unique<TvgPath>(nullptr);
    FBtnSelectionMenu->setSize(30, 30);
    FBtnSelectionMenu->setOpacity(0.8f);
    FBtnSelectionMenu->setStroke(0xFFA65EBFu);
    FBtnSelectionMenu->setThickness(3);
    FBtnSelectionMenu->setFill(0xFF000000u);
    FBtnSelectionMenu->setDataText(kDeleteButtonPath);
    FBtnSelectionMenu->onClick = [this](TvgObject&) { SelectionMenuClick(); };

    // The fields are set directly, so no change event fires for them. FCustomPenTool still holds
    // cptNone here, so the last call takes the full switching path and gives every thread its
    // canvas.
    FPenColor = 0x00FF0000;
    FThickness = 4;
    SetBackgoundColor(0x00FFFFFF);
    SetPenTool(cptPen);
}

TKESTACanvas::~TKESTACanvas()
{
    if (FTouchHandler)
        FTouchHandler->UnregisterTouchWindow();   // no touch reaches the board from here on
    // the workers may be waiting for a step on this thread: end them while serving their steps
    FDrawThread->Terminate();
    // Every thread is told to end before the first wait, so they wind down together and not one
    // after another.
    for (auto& t : FThreadList)
        t->Terminate();
    FDrawThread->WaitFor();
    for (auto& t : FThreadList)
        t->WaitFor();
    // The threads keep raw pointers to the paint box and to a layer's canvas, so they have to be
    // gone before the layers are deleted.
    FDrawThread.reset();
    FThreadList.clear();

    ClearSelection();
    FCommandManager->Clear();   // no command may outlive the objects it names
    FreeAllObjects();
    FBtnSelectionMenu.reset();
    // SetParent makes the three layers siblings, so none of them frees another and each is deleted
    // here.
    delete FDragCanvas;
    delete FDrawingCanvas;
    delete FDrawCanvas;   // with the navigation panel
    FTouchHandler.reset();
}

void TKESTACanvas::CreateTouchHandler(const TKESTACanvasSetup& ASetup)
{
    if (!ASetup.TouchHandler)
        return;
    FTouchHandler = ASetup.TouchHandler(FScene);
    if (!FTouchHandler)
        return;
    FTouchHandler->Callback_Gesture = [this](TvgObject* o, float x, float y, float s, float r) {
        TouchGesture(o, x, y, s, r);
    };
    FTouchHandler->Callback_ObjectByPoint = [this](float x, float y) { return TouchObjectByPoint(x, y); };
    FTouchHandler->Callback_TakesTouch = [this](float x, float y) { return TouchTakes(x, y); };
    FTouchHandler->AllowInertia = false;
    // Registering comes last, when the callbacks above are in place. On refusal the handler is
    // dropped, and the null checks elsewhere then treat the board as one without touch.
    if (!FTouchHandler->RegisterTouchWindow()) {
        plat::core::debugLog("RegisterTouchWindow Fail");
        FTouchHandler.reset();
    }
}

// Switches only the press, move and release handlers. The gesture and hit-test callbacks from
// CreateTouchHandler stay connected in both states.
void TKESTACanvas::ConnectPointer(bool AConnect)
{
    if (AConnect) {
        FDrawCanvas->onMouseDown = [this](TvgObject&, MouseButton b, ShiftState s, float x, float y) {
            DrawCanvasMouseDown(b, s, x, y);
        };
        FDrawCanvas->onMouseMove = [this](TvgObject&, ShiftState s, float x, float y) { DrawCanvasMouseMove(s, x, y); };
        FDrawCanvas->onMouseUp = [this](TvgObject&, MouseButton b, ShiftState s, float x, float y) {
            DrawCanvasMouseUp(b, s, x, y);
        };
    } else {
        FDrawCanvas->onMouseDown = nullptr;
        FDrawCanvas->onMouseMove = nullptr;
        FDrawCanvas->onMouseUp = nullptr;
    }
    if (!FTouchHandler)
        return;
    if (AConnect) {
        FTouchHandler->Callback_InhertiaDown = [this](int id, float x, float y) { TouchDown(id, x, y); };
        FTouchHandler->Callback_InhertiaMove = [this](int id, float x, float y) { TouchMove(id, x, y); };
        FTouchHandler->Callback_InhertiaUp = [this](int id, float x, float y) { TouchUp(id, x, y); };
    } else {
        FTouchHandler->Callback_InhertiaDown = nullptr;
        FTouchHandler->Callback_InhertiaMove = nullptr;
        FTouchHandler->Callback_InhertiaUp = nullptr;
    }
}

void TKESTACanvas::LoadCursors()
{
    struct Spot { int id; const char* name; int x, y; };
    static constexpr Spot spots[] = {
        {crBoard::Pen, "CURSOR_PEN", 10, 7},       {crBoard::Brush, "CURSOR_BRUSH", 10, 7},
        {crBoard::Marker, "CURSOR_MARKER", 10, 7}, {crBoard::Eraser, "CURSOR_ERASER", 10, 22},
        {crBoard::Shape, "CURSOR_SHAPE", 5, 4},    {crBoard::Move, "CURSOR_MOVE", 0, 0},
    };
    const TBoardPictureLoader& load = BoardPictureLoader();
    for (const Spot& s : spots) {
        // Cursor ids live in the scene's table and not in the board, so a picture already
        // registered, for instance by an earlier board, is not loaded again.
        if (plat::scene::hasCursor(s.id))
            continue;
        TvgBitmap picture;
        // The loader is tested first because calling an empty std::function throws.
        if (load && load(s.name, picture) && !picture.empty())
            plat::scene::registerCursor(s.id, picture, s.x, s.y);
        else   // the pointer keeps the default arrow for that tool
            plat::core::debugLog(std::string("Board cursor picture missing: ") + s.name);
    }
}

// --- properties -------------------------------------------------------------------------------

TvgObject* TKESTACanvas::Parent() const
{
    return FDrawCanvas->parent();
}

void TKESTACanvas::SetParent(TvgObject* Value)
{
    FDrawCanvas->setParent(Value);
    FDrawingCanvas->setParent(Value);
    FDrawingCanvas->bringToFront();
    FDragCanvas->setParent(Value);
    UpdateNavigation();
}

// Choosing the current tool again skips the switch but still fires OnChangePenTool and sets
// AllowGesture again.
void TKESTACanvas::SetPenTool(TCustomPenTool Value)
{
    if (Value != FCustomPenTool) {
        RemoveAccent();
        FCustomPenTool = Value;
        ClearSelection();
        UpdateCursor();
        if (Value == cptMove)
            setMoveObject();
        // Drag-group tools draw on the drag layer, which is shown and raised for them; other tools
        // draw on the drawing layer while the drag layer is hidden. The pool and the main draw
        // thread must all move to the same target, or strokes would land on different layers.
        TvgCanvas* target;
        if (isDragGroup(Value)) {
            FDragCanvas->setVisible(true);
            target = &FDragCanvas->bitmap().canvas();
            FDragCanvas->bringToFront();
        } else {
            FDragCanvas->setVisible(false);
            target = &FDrawingCanvas->bitmap().canvas();
        }
        for (auto& t : FThreadList)
            t->SetCanvas(target);
        FDrawThread->SetCanvas(target);
    }
    if (OnChangePenTool)
        OnChangePenTool(this);
    // Pinch gestures are let through only while the select tool is active.
    if (FTouchHandler)
        FTouchHandler->AllowGesture = Value == cptSelect;
}

void TKESTACanvas::SetPenColor(TColor Value)
{
    FPenColor = Value;
    if (OnChangePenColor)
        OnChangePenColor(this);
}

void TKESTACanvas::SetPenWidth(float Value)
{
    FThickness = Value;
    if (OnChangePenWidth)
        OnChangePenWidth(this);
}

void TKESTACanvas::SetBackgoundColor(TColor Value)
{
    FBackgroundColor = Value;
    Redraw();
    Invalidate();
}

void TKESTACanvas::SetWorkPath(const std::string& Value)
{
    // The value is kept even if the folder change fails, which is logged and not thrown. The
    // current folder belongs to the whole process, so relative file names everywhere follow it.
    FWorkPath = Value;
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::u8path(Value), ec);
    if (ec)
        plat::core::debugLog("Board work folder not set: " + ec.message());
}

void TKESTACanvas::SetShowCursor(bool Value)
{
    FShowCursor = Value;
    UpdateCursor();
}

void TKESTACanvas::UpdateCursor()
{
    if (!FShowCursor) {
        FDrawCanvas->setCursor(plat::scene::cursor::Default);
        return;
    }
    switch (FCustomPenTool) {
    case cptPen: FDrawCanvas->setCursor(crBoard::Pen); break;
    case cptBrush: FDrawCanvas->setCursor(crBoard::Brush); break;
    case cptMarker: FDrawCanvas->setCursor(crBoard::Marker); break;
    case cptLine: case cptRectangle: case cptEllipse: FDrawCanvas->setCursor(crBoard::Shape); break;
    case cptEraser: case cptEraserRect: FDrawCanvas->setCursor(crBoard::Eraser); break;
    case cptSelect: case cptArea: case cptZoomRect: FDrawCanvas->setCursor(plat::scene::cursor::Cross); break;
    case cptMove: FDrawCanvas->setCursor(plat::scene::cursor::Hand); break;
    default: break;   // none, vector stamp, accent: unchanged
    }
}

void TKESTACanvas::SetSingleDraw(bool Value)
{
    FSingleDrawFlag = Value;
    // Going back to the pen drops any accent and selection left by another tool before the threads
    // get the new mode.
    SetPenTool(cptPen);
    Redraw();
    Invalidate();
    FDrawThread->SetSingleDraw(Value);
    for (auto& t : FThreadList)
        t->SetSingleDraw(Value);
}

void TKESTACanvas::SetZoom(float Value)
{
    // The fixed point is the middle of the draw bitmap: (960, 540) for a board of 1920 x 1080.
    ZoomAt({FDrawBitmap.width() / 2.f, FDrawBitmap.height() / 2.f}, Value);
}

void TKESTACanvas::SetEnableDrawing(bool Value)
{
    // This has to run while the handlers are still connected.
    if (!Value)
        ReleasePointers();   // their releases would no longer reach the board
    FEnableDrawing = Value;
    ConnectPointer(Value);
}

float TKESTACanvas::GestureRadius() const
{
    return FTouchHandler ? FTouchHandler->GestureRadius : 0.f;
}

void TKESTACanvas::SetGestureRadius(float Value)
{
    // Without a touch handler the value is dropped, and GestureRadius keeps returning 0.
    if (FTouchHandler)
        FTouchHandler->GestureRadius = Value;
}

float TKESTACanvas::ParentWidth() const
{
    return Parent() ? Parent()->width() : FDrawCanvas->width();
}

float TKESTACanvas::ParentHeight() const
{
    return Parent() ? Parent()->height() : FDrawCanvas->height();
}

// A parent not laid out yet shows nothing of the board: the board's own size stands for it then.
int TKESTACanvas::ViewWidth() const
{
    const float p = ParentWidth(), own = FDrawCanvas->width();
    // With a board 1920 wide, a parent of 800 gives 800, a parent of 2500 gives 1920, and a parent
    // of 0 also gives 1920.
    return std::max(1, roundToInt(p >= 1 ? std::min(p, own) : own));
}

int TKESTACanvas::ViewHeight() const
{
    const float p = ParentHeight(), own = FDrawCanvas->height();
    return std::max(1, roundToInt(p >= 1 ? std::min(p, own) : own));
}

TvgRect TKESTACanvas::CenterRect(const TvgRect& ARect) const
{
    TvgRect r;
    // A rectangle from (0, 0) to (200, 100) in a parent of 800 x 600 gets left 300 and top 250,
    // then right 500 and bottom 350.
    r.left = ParentWidth() / 2 - ARect.width() / 2;
    r.top = ParentHeight() / 2 - ARect.height() / 2;
    r.right = ARect.right + r.left;
    r.bottom = ARect.bottom + r.top;
    return r;
}

} // namespace lumi::board
