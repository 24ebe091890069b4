#include "board/u_KESTACanvas.h"

#include "platform/core/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/color.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace lumi::board {

namespace {

using plat::scene::MouseButton;
using plat::scene::ShiftState;
using plat::scene::ShiftNone;
using plat::scene::ShiftTouch;

// The path of the delete button that every selection frame shows (a cross).
constexpr const char* kDeleteButtonPath =
    "M 357.503,351.270 L 346.879,351.270 L 320.325,325.811 L 294.101,351.270 L 283.147,351.270 "
    "L 283.147,340.957 L 309.372,315.176 L 283.147,289.717 L 283.147,279.082 L 294.101,279.082 "
    "L 320.325,304.541 L 346.879,279.082 L 357.503,279.082 L 357.503,289.717 L 331.279,315.176 "
    "L 357.503,340.635 Z";

// The pixels a rectangle of board coordinates touches (held to the int range).
plat::gfx::IntRect pixelsOf(const TvgRect& r)
{
    const TvgRect n = r.normalized();
    return {roundToInt(std::floor(n.left)), roundToInt(std::floor(n.top)), roundToInt(std::ceil(n.right)),
            roundToInt(std::ceil(n.bottom))};
}

TvgRect normalisedRect(TvgPoint a, TvgPoint b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool isDragGroup(TCustomPenTool t)
{
    switch (t) {
    case cptRectangle: case cptVector: case cptEraserRect: case cptSelect: case cptArea: case cptAccent:
        return true;
    default:
        return false;
    }
}

plat::gfx::Color32 boardColor(TColor c)
{
    return plat::gfx::opaque(plat::gfx::fromClassColor(c));
}

bool fileExists(const std::string& AFilename)
{
    std::error_code ec;
    return !AFilename.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(AFilename), ec);
}

} // namespace

// --- creation and destruction -----------------------------------------------------------------

TKESTACanvas::TKESTACanvas(TvgScene* AScene, int AWidth, int AHeight, int ANaviWidth, int ANaviHeight,
                           TKESTACanvasSetup ASetup)
    : FScene(AScene)
{
    AWidth = std::max(AWidth, 1);
    AHeight = std::max(AHeight, 1);
    FDrawBitmap.setSize(AWidth, AHeight);
    FCommandManager = std::make_unique<TCustomCmdManager>();

    FDrawCanvas = new TvgPaintBox(nullptr);
    FDrawCanvas->onPaint = [this](TvgPaintBox& s, TvgCanvas& c) { DrawCanvasPaint(s, c); };
    FDrawCanvas->setBounds(0, 0, float(AWidth), float(AHeight));
    FMovieLayer = false;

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
    for (auto& t : FThreadList)
        t->Terminate();
    FDrawThread->WaitFor();
    for (auto& t : FThreadList)
        t->WaitFor();
    FDrawThread.reset();
    FThreadList.clear();

    ClearSelection();
    FCommandManager->Clear();   // no command may outlive the objects it names
    FreeAllObjects();
    FBtnSelectionMenu.reset();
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
    if (!FTouchHandler->RegisterTouchWindow()) {
        plat::core::debugLog("RegisterTouchWindow Fail");
        FTouchHandler.reset();
    }
}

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
        if (plat::scene::hasCursor(s.id))
            continue;
        TvgBitmap picture;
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

void TKESTACanvas::SetPenTool(TCustomPenTool Value)
{
    if (Value != FCustomPenTool) {
        RemoveAccent();
        FCustomPenTool = Value;
        ClearSelection();
        UpdateCursor();
        if (Value == cptMove)
            setMoveObject();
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
    SetPenTool(cptPen);
    Redraw();
    Invalidate();
    FDrawThread->SetSingleDraw(Value);
    for (auto& t : FThreadList)
        t->SetSingleDraw(Value);
}

void TKESTACanvas::SetZoom(float Value)
{
    ZoomAt({FDrawBitmap.width() / 2.f, FDrawBitmap.height() / 2.f}, Value);
}

void TKESTACanvas::SetEnableDrawing(bool Value)
{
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
    r.left = ParentWidth() / 2 - ARect.width() / 2;
    r.top = ParentHeight() / 2 - ARect.height() / 2;
    r.right = ARect.right + r.left;
    r.bottom = ARect.bottom + r.top;
    return r;
}

// --- painting ---------------------------------------------------------------------------------

void TKESTACanvas::Invalidate()
{
    FDrawCanvas->repaint();
}

void TKESTACanvas::DrawCanvasPaint(TvgPaintBox& Sender, TvgCanvas& Canvas)
{
    Canvas.saveState();
    Canvas.setFillStyle(plat::gfx::BrushStyle::Solid);
    Canvas.setFillColor(boardColor(FBackgroundColor));
    Canvas.fillRect(Sender.localRect());
    Canvas.restoreState();
    if (!FBackBitmap.empty())
        Canvas.drawBitmap(FBackBitmap, {0, 0, float(FBackBitmap.width()), float(FBackBitmap.height())},
                          FBackgroundRect, 1, plat::gfx::Sampling::Fast);
    if (!FDrawBitmap.empty()) {
        const TvgRect whole{0, 0, float(FDrawBitmap.width()), float(FDrawBitmap.height())};
        Canvas.drawBitmap(FDrawBitmap, whole, whole, 1, plat::gfx::Sampling::Fast);
    }
}

void TKESTACanvas::Redraw()
{
    FDrawBitmap.clear();
    FDrawingCanvas->bitmap().clear();
    FDragCanvas->bitmap().clear();
    PaintObjects();
    FDrawingCanvas->repaint();
    FDragCanvas->repaint();
}

void TKESTACanvas::PaintObjects()
{
    PaintObjectsOnto(FDrawBitmap.canvas(), FDrawingCanvas->bitmap().canvas());
}

void TKESTACanvas::PaintObjectsOnto(TvgCanvas& ABelow, TvgCanvas& AAbove)
{
    // the board's size: world units are its pixels, wherever the canvas puts them
    const float W = float(FDrawBitmap.width()), H = float(FDrawBitmap.height());
    TvgCanvas* target = &ABelow;
    TCustomDrawObject_Movie* paused = nullptr;
    for (auto& o : FObjectList) {
        if (dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            continue;
        if (o->Visible() && !o->Selected())
            o->Drawing(*target, W, H);
        if (auto* m = dynamic_cast<TCustomDrawObject_Movie*>(o.get())) {
            if (m->isPlay()) {
                m->Pause();
                paused = m;
            } else {
                paused = nullptr;
            }
            target = &AAbove;
        }
    }
    if (paused)
        paused->Resume();
}

TCustomDrawObjectList TKESTACanvas::VisibleObjects() const
{
    TCustomDrawObjectList list;
    for (const auto& o : FObjectList)
        if (o->Visible())
            list.push_back(o.get());
    return list;
}

TCustomDrawObjectList TKESTACanvas::Objects() const
{
    TCustomDrawObjectList list;
    for (const auto& o : FObjectList)
        list.push_back(o.get());
    return list;
}

void TKESTACanvas::ThreadInvalidRect(const TvgRect& ARect)
{
    FDrawingCanvas->invalidateRect(ARect);
    FDragCanvas->invalidateRect(ARect);
}

void TKESTACanvas::ThreadClearRect(const TvgRect& ARect)
{
    TvgImage* layer = FDragCanvas->visible() ? FDragCanvas : FDrawingCanvas;
    layer->bitmap().clearRect(pixelsOf(ARect));
    layer->invalidateRect(ARect);
}

void TKESTACanvas::MovieDraw(TCustomDrawObject* Sender)
{
    if (!Sender)
        return;
    Sender->Drawing(FDrawBitmap.canvas(), float(FDrawBitmap.width()), float(FDrawBitmap.height()));
    FDrawCanvas->invalidateRect(Sender->BoundRect());
}

void TKESTACanvas::AccentFlush(TCustomDrawObject* Sender)
{
    if (!Sender)
        return;
    TvgBitmap& drag = FDragCanvas->bitmap();
    const TvgRect r = Sender->BoundRect();
    drag.clearRect(pixelsOf(r));
    Sender->Drawing(drag.canvas(), float(drag.width()), float(drag.height()));
    FDragCanvas->invalidateRect(r);
}

void TKESTACanvas::RemoveAccent()
{
    std::unique_ptr<TCustomDrawObject> accent;
    {
        std::lock_guard lk(FAccentSection);
        auto it = std::find_if(FObjectList.begin(), FObjectList.end(), [](const auto& o) {
            return dynamic_cast<TCustomDrawObject_Accent*>(o.get()) != nullptr;
        });
        if (it != FObjectList.end()) {
            accent = std::move(*it);
            FObjectList.erase(it);
        }
    }
    if (!accent)
        return;
    const TvgRect r = accent->BoundRect();
    accent.reset();
    FDragCanvas->bitmap().clearRect(pixelsOf(r));
    FDragCanvas->invalidateRect(r);
}

// --- pointer input ----------------------------------------------------------------------------

void TKESTACanvas::DrawCanvasMouseDown(MouseButton Button, ShiftState Shift, float X, float Y)
{
    if ((Shift & ShiftTouch) && FTouchHandler)
        return;   // the system's mouse copy of a touch
    // in single-draw mode a touch may hold pool thread 0 or the main thread: the mouse waits
    if (FSingleDrawFlag && ((!FThreadList.empty() && FThreadList[0]->PenID() != -1) || FDrawThread->PenID() != -1))
        return;
    FIsDown = Button == MouseButton::Left;
    if (FIsDown)
        PointerDown(FDrawThread.get(), X, Y);
}

void TKESTACanvas::DrawCanvasMouseMove(ShiftState Shift, float X, float Y)
{
    if ((!(Shift & ShiftTouch) || !FTouchHandler) && FIsDown)
        PointerMove(FDrawThread.get(), X, Y);
}

void TKESTACanvas::DrawCanvasMouseUp(MouseButton, ShiftState Shift, float X, float Y)
{
    if ((Shift & ShiftTouch) && FTouchHandler)
        return;
    if (FIsDown)
        PointerUp(FDrawThread.get(), X, Y);
    FIsDown = false;
}

TvgPoint TKESTACanvas::ScreenToBoard(float X, float Y, bool ASubtractParent) const
{
    TvgPoint p{float(roundToInt(X)), float(roundToInt(Y))};
    if (FTouchHandler)
        p = FTouchHandler->ScreenToClient(p);
    if (ASubtractParent && Parent()) {
        const TvgRect r = Parent()->absoluteRect();
        p.x -= float(roundToInt(r.left));
        p.y -= float(roundToInt(r.top));
    }
    return p;
}

TCustomDrawThread* TKESTACanvas::FreeThread()
{
    // a free thread holds no touch; one that is not still finishing a stroke comes first
    std::lock_guard lk(FThreadSection);
    TCustomDrawThread* finishing = nullptr;
    for (auto& t : FThreadList)
        if (t->PenID() == -1) {
            if (t->QueueCount() == 0 && !t->DrawObject())
                return t.get();
            if (!finishing)
                finishing = t.get();
        }
    return finishing;
}

TCustomDrawThread* TKESTACanvas::ThreadByPenID(int ID)
{
    std::lock_guard lk(FThreadSection);
    for (auto& t : FThreadList)
        if (t->PenID() == ID)
            return t.get();
    return nullptr;
}

TCustomDrawThread* TKESTACanvas::TouchThread(int ID)
{
    if (FSingleDrawFlag)
        return FDrawThread->PenID() == ID ? FDrawThread.get() : nullptr;
    return ThreadByPenID(ID);
}

void TKESTACanvas::TouchDown(int ID, float X, float Y)
{
    FPinchFrame = nullptr;   // a new finger starts a new pinch
    if (ID == -1)
        return;
    // a press with an id already held: that contact's release was lost, it ends where it was
    if (TCustomDrawThread* held = TouchThread(ID))
        ReleaseTouch(held);
    TCustomDrawThread* t;
    if (FSingleDrawFlag)   // one pointer at a time: a touch waits while the mouse draws
        t = FDrawThread->PenID() == -1 && !FIsDown ? FDrawThread.get() : nullptr;
    else
        t = FreeThread();
    if (!t)
        return;
    t->SetPenID(ID);
    t->SetTagBoolean(true);
    const TvgPoint p = ScreenToBoard(X, Y, true);
    PointerDown(t, p.x, p.y);
}

TCustomDrawThread* TKESTACanvas::DrawingTouch(int ID)
{
    TCustomDrawThread* t = TouchThread(ID);
    return t && t->TagBoolean() ? t : nullptr;
}

// The screen's origin is what touch input reports for a contact it lost track of: such a move is
// ignored, and such a release ends the contact at the last point it reached.
void TKESTACanvas::TouchMove(int ID, float X, float Y)
{
    if (X == 0 && Y == 0)
        return;
    if (TCustomDrawThread* t = DrawingTouch(ID)) {
        const TvgPoint p = ScreenToBoard(X, Y, true);
        PointerMove(t, p.x, p.y);
    }
}

void TKESTACanvas::TouchUp(int ID, float X, float Y)
{
    TCustomDrawThread* t = TouchThread(ID);
    if (!t)
        return;
    if (!t->TagBoolean()) {   // its stroke ended with the board it was drawn on: the thread is free
        t->SetPenID(-1);
        return;
    }
    if (X == 0 && Y == 0) {
        ReleaseTouch(t);
        return;
    }
    t->SetTagBoolean(false);
    t->SetPenID(-1);
    const TvgPoint p = ScreenToBoard(X, Y, true);
    PointerUp(t, p.x, p.y);
}

void TKESTACanvas::ReleaseTouch(TCustomDrawThread* AThread)
{
    const bool down = AThread->TagBoolean();
    AThread->SetTagBoolean(false);
    AThread->SetPenID(-1);
    if (down) {
        const TvgPoint p = AThread->TagPoint();
        PointerUp(AThread, p.x, p.y);
    }
}

void TKESTACanvas::ReleasePointers()
{
    if (FIsDown) {
        FIsDown = false;
        const TvgPoint p = FDrawThread->TagPoint();
        PointerUp(FDrawThread.get(), p.x, p.y);
    }
    if (FDrawThread->PenID() != -1)
        ReleaseTouch(FDrawThread.get());
    for (auto& t : FThreadList)
        if (t->PenID() != -1)
            ReleaseTouch(t.get());
    FPinchFrame = nullptr;
}

void TKESTACanvas::TouchGesture(TvgObject*, float X, float Y, float Scale, float)
{
    if (!(Scale > 0) || !std::isfinite(Scale))
        return;   // no size to scale by
    const TvgPoint p = ScreenToBoard(X, Y, false);
    // the frame under the point, also where one of its grips or buttons lies over it
    TvgObject* o = FDrawingCanvas->objectByPoint(p);
    while (o && o != FDrawingCanvas && std::none_of(FSelectionList.begin(), FSelectionList.end(),
                                                   [o](TCustomSelection* f) { return static_cast<TvgObject*>(f) == o; }))
        o = o->parent();
    for (TCustomSelection* f : FSelectionList)
        if (static_cast<TvgObject*>(f) == o) {
            // A frame takes whole hundredths: the steps of a slow pinch add up until they make
            // one, and what a frame took is taken off. A factor never rounds down to 0.
            if (FPinchFrame != o) {
                FPinchFrame = o;
                FPinchScale = 1;
            }
            FPinchScale *= Scale;
            const double applied = std::max(1.0, double(roundToInt(FPinchScale * 100))) / 100;
            if (applied != 1) {
                f->SetCustomScale(float(applied));
                FPinchScale /= applied;
            }
            return;
        }
}

TvgObject* TKESTACanvas::TouchObjectByPoint(float X, float Y)
{
    if (!FSingleDrawFlag)
        return nullptr;
    TvgObject* o = FDrawingCanvas->objectByPoint(ScreenToBoard(X, Y, false));
    return o == FDrawingCanvas ? nullptr : o;
}

bool TKESTACanvas::TouchTakes(float X, float Y)
{
    if (!FScene)
        return false;
    const TvgPoint p = ScreenToBoard(X, Y, false);
    for (const TvgObject* o = FScene->objectAt(p); o; o = o->parent())
        if (o == FDrawCanvas || o == FDrawingCanvas || o == FDragCanvas)
            return true;
    return false;
}

TvgObject* TKESTACanvas::HitObject(float X, float Y) const
{
    for (TvgObject* layer : {static_cast<TvgObject*>(FDrawCanvas), static_cast<TvgObject*>(FDrawingCanvas)}) {
        const auto& kids = layer->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->visible() && (*it)->hitTest() && (*it)->pointInObject(X, Y))
                return *it;
    }
    return nullptr;
}

TCustomSelection* TKESTACanvas::TaggedFrame(const TCustomDrawThread* AThread) const
{
    const TvgObject* o = AThread->TagObject();
    for (TCustomSelection* f : FSelectionList)
        if (static_cast<const TvgObject*>(f) == o)
            return f;
    return nullptr;
}

void TKESTACanvas::PointerDown(TCustomDrawThread* AThread, float X, float Y)
{
    FPressedSinceNew = true;
    RemoveAccent();
    if (OnDown)
        OnDown(this);
    if (FCustomPenTool != cptMove) {
        AThread->SetTagObject(HitObject(X, Y));
        AThread->SetTagPoint({X, Y});
        if (AThread->TagObject()) {
            if (TCustomSelection* f = TaggedFrame(AThread)) {
                f->SetMouseLock(true);
                const TvgPoint l = f->parentToLocal({X, Y});
                f->mouseDown(MouseButton::Left, ShiftNone, l.x, l.y);
            }
            return;   // a press on anything shown over the board never draws
        }
        ClearSelection();
    }
    switch (FCustomPenTool) {
    case cptEraser:
        EraseInRect({X - 10, Y - 10, X + 10, Y + 10});
        break;
    case cptMove:
        if (FShowNavigation)
            FNavigation->setVisible(false);
        AThread->SetTagPoint({X, Y});
        break;
    default:
        AThread->SetVectorData(FVectorData);
        AThread->SetColor(FPenColor);
        AThread->SetThickness(FThickness);
        AThread->SetBrushSensitivity(FBrushSensitivity);
        AThread->Push(FCustomPenTool, cdtDown, {X, Y});
        break;
    }
    FDrawing = true;
}

void TKESTACanvas::PointerMove(TCustomDrawThread* AThread, float X, float Y)
{
    if (FCustomPenTool != cptMove && AThread->TagObject()) {
        TCustomSelection* f = TaggedFrame(AThread);
        const TvgPoint tp = AThread->TagPoint();
        if (!f || (tp.x == X && tp.y == Y))
            return;
        const TvgPoint l = f->parentToLocal({X, Y});
        f->mouseMove(ShiftTouch, l.x, l.y);
        AThread->SetTagPoint({X, Y});
        return;
    }
    switch (FCustomPenTool) {
    case cptEraser:
        EraseInRect({X - 10, Y - 10, X + 10, Y + 10});
        break;
    case cptMove: {
        const TvgPoint tp = AThread->TagPoint();
        PanBy(X - tp.x, Y - tp.y);
        AThread->SetTagPoint({X, Y});
        break;
    }
    default:
        AThread->Push(FCustomPenTool, cdtMove, {X, Y});
        AThread->SetTagPoint({X, Y});   // where the stroke ends should its release be lost
        break;
    }
}

void TKESTACanvas::PointerUp(TCustomDrawThread* AThread, float X, float Y)
{
    if (FCustomPenTool != cptMove && AThread->TagObject()) {
        if (TCustomSelection* f = TaggedFrame(AThread)) {
            f->SetMouseLock(false);
            const TvgPoint l = f->parentToLocal({X, Y});
            f->mouseUp(MouseButton::Left, ShiftNone, l.x, l.y);
        }
        AThread->SetTagObject(nullptr);
        return;
    }
    switch (FCustomPenTool) {
    case cptEraser:
        EraseInRect({X - 10, Y - 10, X + 10, Y + 10});
        break;
    case cptMove:
        if (FShowNavigation) {
            FNavigation->setVisible(true);
            FNavigation->bringToFront();
        }
        break;
    default:
        AThread->Push(FCustomPenTool, cdtUp, {X, Y});
        break;
    }
    FDrawing = false;
}

// --- results of the draw threads --------------------------------------------------------------

void TKESTACanvas::DoDrawEvent(TCustomDrawThread* AThread, void* AValue)
{
    if (!AThread || !AValue)
        return;
    const TCustomPenTool tool = AThread->PenTool();
    switch (tool) {
    case cptPen: case cptBrush: case cptMarker: case cptLine: case cptRectangle: case cptEllipse:
        if (TCustomDrawObject* o = AddStrokeObject(AThread, *static_cast<TvgPolygon*>(AValue)))
            PushCommand(cmdCreate, o);
        break;
    case cptVector: {
        const auto& path = *static_cast<TvgPathData*>(AValue);
        const TvgRect b = PathBounds(path);
        if (b.width() > 5 && b.height() > 5)
            if (TCustomDrawObject* o = AddVectorObject(AThread, path))
                PushCommand(cmdCreate, o);
        break;
    }
    case cptEraserRect: case cptSelect: case cptArea: case cptZoomRect: {
        const auto& pts = *static_cast<TvgPolygon*>(AValue);
        if (pts.size() < 2)
            break;
        const TvgRect r = normalisedRect(pts[0], pts[1]);
        if (tool == cptEraserRect) {
            EraseInRect(r);
        } else if (tool == cptSelect) {
            if (r.width() >= 5 || r.height() >= 5)
                SelectInRect(r);
            else
                SelectAt(plat::scene::rectCenter(r));
        } else if (tool == cptArea) {
            if (OnArea)
                OnArea(r);
        } else if (r.width() > 0) {
            ZoomAt(plat::scene::rectCenter(r), FDrawCanvas->width() / r.width());
        }
        break;
    }
    case cptAccent:
        Redraw();
        Invalidate();
        AddStrokeObject(AThread, *static_cast<TvgPolygon*>(AValue));
        break;
    default:
        break;   // a tool that makes no object
    }
    // the thread is free for another touch, unless a finger pressed while this stroke was still
    // finishing holds it now: that finger keeps its thread and its stroke
    if (!AThread->TagBoolean())
        AThread->SetPenID(-1);
}

TCustomDrawObject* TKESTACanvas::Append(std::unique_ptr<TCustomDrawObject> AObject)
{
    TCustomDrawObject* o = AObject.get();
    FObjectList.push_back(std::move(AObject));
    UpdateNavigation();
    return o;
}

TCustomDrawObject* TKESTACanvas::AddStrokeObject(TCustomDrawThread* AThread, const TvgPolygon& APoints)
{
    std::unique_ptr<TCustomDrawPolygonObject> o;
    switch (AThread->PenTool()) {
    case cptPen: o = std::make_unique<TCustomDrawObject_Pen>(); break;
    case cptBrush: o = std::make_unique<TCustomDrawObject_Brush>(); break;
    case cptMarker: o = std::make_unique<TCustomDrawObject_Marker>(); break;
    case cptLine: o = std::make_unique<TCustomDrawObject_Line>(); break;
    case cptRectangle: o = std::make_unique<TCustomDrawObject_Rectangle>(); break;
    case cptEllipse: o = std::make_unique<TCustomDrawObject_Ellipse>(); break;
    case cptAccent: {
        auto a = std::make_unique<TCustomDrawObject_Accent>();
        a->setOnFlush([this](TCustomDrawObject* s) { AccentFlush(s); });
        o = std::move(a);
        break;
    }
    default:
        return nullptr;
    }
    // shapes need their two corners
    if (APoints.empty() || (AThread->PenTool() >= cptLine && AThread->PenTool() <= cptEllipse && APoints.size() < 2))
        return nullptr;
    o->setThickness(AThread->Thickness());
    o->setColor(AThread->Color());
    o->Assign(APoints);
    const TvgRect bounds = o->BoundRect();
    if (AThread->PenTool() == cptAccent) {
        TvgBitmap& drag = FDragCanvas->bitmap();
        o->Drawing(drag.canvas(), float(drag.width()), float(drag.height()));
        FDragCanvas->invalidateRect(bounds);
    } else {
        o->Drawing(FDrawBitmap.canvas(), float(FDrawBitmap.width()), float(FDrawBitmap.height()));
        FDrawCanvas->invalidateRect(bounds);
        // the live stroke goes (its halo reaches a little past the stored object's bounds); the
        // rectangle tool draws it on the drag layer, where nothing else would clear it
        const TvgRect live = plat::scene::inflateRect(bounds, 2, 2);
        if (AThread->Canvas() == &FDragCanvas->bitmap().canvas()) {
            FDragCanvas->bitmap().clearRect(pixelsOf(live));
            FDragCanvas->invalidateRect(live);
        } else if (!FMovieLayer) {
            FDrawingCanvas->bitmap().clearRect(pixelsOf(live));
            FDrawingCanvas->invalidateRect(live);
        }
    }
    return Append(std::move(o));
}

TCustomDrawObject* TKESTACanvas::AddVectorObject(TCustomDrawThread* AThread, const TvgPathData& APathData)
{
    auto o = std::make_unique<TCustomDrawObject_Vector>();
    o->setThickness(AThread ? AThread->Thickness() : FThickness);
    o->setColor(AThread ? AThread->Color() : FPenColor);
    o->Assign(APathData);
    const TvgRect bounds = plat::scene::inflateRect(o->BoundRect(), 2, 2);
    o->Drawing(FDrawBitmap.canvas(), float(FDrawBitmap.width()), float(FDrawBitmap.height()));
    FDrawCanvas->invalidateRect(bounds);
    TvgBitmap& layer = FDrawingCanvas->bitmap();
    if (FMovieLayer)
        o->Drawing(layer.canvas(), float(layer.width()), float(layer.height()));
    else
        layer.clearRect(pixelsOf(bounds));
    FDrawingCanvas->invalidateRect(bounds);
    return Append(std::move(o));
}

// --- history ----------------------------------------------------------------------------------

void TKESTACanvas::ForgetMovieLayerFor(const TCustomDrawObject* AObject)
{
    if (dynamic_cast<const TCustomDrawObject_Movie*>(AObject))
        FMovieLayer = false;
}

void TKESTACanvas::PushCommand(int AKind, TCustomDrawObject* AObject)
{
    SettleSnapshots();
    if (AKind == cmdDelete)
        ForgetMovieLayerFor(AObject);
    if (AKind >= 0 && AKind <= 2 && AObject) {
        std::unique_ptr<TCustomCmdPattern> c = NewCommandOfKind(uint8_t(AKind));
        c->Add(AObject);
        FCommandManager->Add(std::move(c));
    }
    PurgeObjects();
}

void TKESTACanvas::PushListCommand(int AKind, const TCustomDrawObjectList& AList)
{
    SettleSnapshots();
    if (AKind >= 0 && AKind <= 2 && !AList.empty()) {
        std::unique_ptr<TCustomCmdPattern> c = NewCommandOfKind(uint8_t(AKind));
        for (TCustomDrawObject* o : AList) {
            if (AKind == cmdDelete)
                ForgetMovieLayerFor(o);
            c->Add(o);
        }
        FCommandManager->Add(std::move(c));
    }
    PurgeObjects();
}

void TKESTACanvas::PurgeObjects()
{
    std::vector<std::unique_ptr<TCustomDrawObject>> freed;
    // One look at the history and the frames for all objects: this runs after every stroke.
    std::unordered_set<const TCustomDrawObject*> held = FCommandManager->ReferencedObjects();
    for (TCustomSelection* f : FSelectionList)
        held.insert(f->DrawObjectList().begin(), f->DrawObjectList().end());
    // objects read from a stream that failed have no entry of their own: they stay while shown
    auto kept = [this](const TCustomDrawObject* o) { return o->Visible() && FKeptObjects.count(o) > 0; };
    std::vector<std::unique_ptr<TCustomDrawObject>> staying;
    staying.reserve(FObjectList.size());
    for (auto& o : FObjectList) {
        if (!held.count(o.get()) && !kept(o.get())) {
            FKeptObjects.erase(o.get());
            freed.push_back(std::move(o));
        } else {
            staying.push_back(std::move(o));
        }
    }
    FObjectList = std::move(staying);
    for (auto& o : freed)
        if (dynamic_cast<TCustomDrawObject_Accent*>(o.get())) {
            const TvgRect r = o->BoundRect();
            o.reset();
            FDragCanvas->bitmap().clearRect(pixelsOf(r));
            FDragCanvas->invalidateRect(r);
        }
    freed.clear();
    if (OnCmdPattern)
        OnCmdPattern(this);
}

void TKESTACanvas::SettleSnapshots()
{
    const TvgPoint d = FSnapshotPan;
    if (d.x == 0 && d.y == 0)
        return;
    FSnapshotPan = {};
    FCommandManager->ChangeSnapshots([d](TCustomDrawObject& o) { o.Offset(d.x, d.y); });
}

void TKESTACanvas::Undo()
{
    SettleSnapshots();
    ClearSelection();
    FCommandManager->Undo();
    HistoryStepped();
}

void TKESTACanvas::HistoryStepped()
{
    if (!FMovieLayer)
        for (const auto& o : FObjectList)
            if (o->Visible() && dynamic_cast<TCustomDrawObject_Movie*>(o.get()))
                FMovieLayer = true;
    if (OnCmdPattern)
        OnCmdPattern(this);
    Redraw();
    Invalidate();
}

void TKESTACanvas::Redo()
{
    // the move tool's frames hold the objects in frame coordinates while snapshots are in board
    // coordinates: for a resize step the frames end and open again over the result
    SettleSnapshots();
    const bool moving = FCustomPenTool == cptMove && !FSelectionList.empty() &&
                        FCommandManager->NextRedoKind() == cmdResize;
    if (moving)
        ClearSelection();
    FCommandManager->Redo();
    if (moving)
        setMoveObject();
    HistoryStepped();
}

// --- erasing ----------------------------------------------------------------------------------

void TKESTACanvas::EraseInRect(const TvgRect& ARect)
{
    TCustomDrawObjectList hit;
    for (const auto& o : FObjectList)
        if (o->Visible() && !dynamic_cast<TCustomDrawObject_Accent*>(o.get()) && o->RectIn(ARect))
            hit.push_back(o.get());
    if (hit.empty())
        return;
    DeleteObjects(hit);
    Redraw();
    Invalidate();
}

void TKESTACanvas::DeleteObjects(const TCustomDrawObjectList& AList)
{
    if (!AList.empty())
        PushListCommand(cmdDelete, AList);
}

void TKESTACanvas::SelectionMenuClick()
{
    const std::vector<TCustomSelection*> frames = FSelectionList;
    for (TCustomSelection* f : frames)
        DeleteObjects(f->DrawObjectList());
    ClearSelection();
    Redraw();
    Invalidate();
}

// A picture of the board's size (a saved board) lies exactly on the board, whatever part of it the
// window shows; any other is centred on the visible board, at whole pixels, so that it is shown
// pixel for pixel.
void TKESTACanvas::CenterBackground()
{
    const float bw = float(FBackBitmap.width()), bh = float(FBackBitmap.height());
    if (IsBoardSized(FBackBitmap.width(), FBackBitmap.height())) {
        FBackgroundRect = plat::scene::offsetRect({0, 0, bw, bh}, FPosition.x, FPosition.y);
        return;
    }
    FBackgroundRect = plat::scene::offsetRect({0, 0, bw, bh}, std::floor((float(ViewWidth()) - bw) / 2) + FPosition.x,
                                              std::floor((float(ViewHeight()) - bh) / 2) + FPosition.y);
}

bool TKESTACanvas::IsBoardSized(int AWidth, int AHeight) const
{
    return AWidth == FDrawBitmap.width() && AHeight == FDrawBitmap.height();
}

void TKESTACanvas::DiscardStrokes()
{
    // a pointer still held draws nothing more: its moves and its release end with its stroke (a
    // touch keeps its thread until it is lifted)
    FIsDown = false;
    FDrawing = false;
    for (TCustomDrawThread* t : AllThreads()) {
        t->Discard();
        t->SetTagBoolean(false);
        t->SetTagObject(nullptr);
    }
}

std::vector<TCustomDrawThread*> TKESTACanvas::AllThreads() const
{
    std::vector<TCustomDrawThread*> all{FDrawThread.get()};
    for (const auto& t : FThreadList)
        all.push_back(t.get());
    return all;
}

void TKESTACanvas::EraserAll()
{
    DiscardStrokes();
    FPosition = {0, 0};
    CenterBackground();
    ClearSelection();
    FCommandManager->Clear();
    PurgeObjects();
    Redraw();
    Invalidate();
}

void TKESTACanvas::New()
{
    DiscardStrokes();
    FPressedSinceNew = false;
    FPosition = {0, 0};
    ClearSelection();
    FCommandManager->Clear();
    FreeAllObjects();
    FDrawBitmap.clear();
    FDrawingCanvas->bitmap().clear();
    FDragCanvas->bitmap().clear();   // a shown accent went with the objects
    FDrawingCanvas->repaint();
    FDragCanvas->repaint();
    FBackBitmap.setSize(0, 0);
    PaintObjects();
    Invalidate();
}

void TKESTACanvas::FreeAllObjects()
{
    FMovieLayer = false;
    FKeptObjects.clear();
    std::vector<std::unique_ptr<TCustomDrawObject>> objects;
    objects.swap(FObjectList);
    objects.clear();
}

// --- selection --------------------------------------------------------------------------------

void TKESTACanvas::ShowPlayButtonFor(TCustomSelection* AFrame, TCustomDrawObject* AObject)
{
    auto* movie = dynamic_cast<TCustomDrawObject_Movie*>(AObject);
    if (!movie)
        return;
    AFrame->SetShowPlayButton(true);
    AFrame->SetisPlay(movie->isPlay());
    AFrame->OnPlayClick = [this](TCustomSelection* s) { SelectionPlayClick(s); };
}

void TKESTACanvas::SelectObject(TCustomDrawObject* AObject)
{
    if (!AObject)
        return;
    PushCommand(cmdResize, AObject);
    AObject->setSelected(true);
    auto* f = new TCustomSelection(FDrawingCanvas);
    FSelectionList.push_back(f);
    f->SetCustomGrapSize(30);
    const TvgRect r = AObject->BoundRect();
    f->setBounds(r.left, r.top, r.width(), r.height());
    f->AddDrawObject(AObject);
    f->SetMenuIcon(FBtnSelectionMenu.get());
    ShowPlayButtonFor(f, AObject);
    f->OnMouseMoveDOwn = [](TCustomSelection*, bool) {};
}

void TKESTACanvas::SelectAt(TvgPoint P)
{
    for (auto it = FObjectList.rbegin(); it != FObjectList.rend(); ++it) {
        TCustomDrawObject* o = it->get();
        if (o->Visible() && !dynamic_cast<TCustomDrawObject_Accent*>(o) && o->ptIn(P)) {
            SelectObject(o);
            Redraw();
            Invalidate();
            return;
        }
    }
}

void TKESTACanvas::SelectInRect(const TvgRect& ARect)
{
    TvgRect u;
    TCustomDrawObjectList picked;
    for (const auto& po : FObjectList) {
        TCustomDrawObject* o = po.get();
        if (!o->Visible() || dynamic_cast<TCustomDrawObject_Accent*>(o) || !o->RectIn(ARect))
            continue;
        if (!(u.width() > 0) || !(u.height() > 0))
            u = o->BoundRect();
        o->setSelected(true);
        u = plat::scene::unionRect(u, o->BoundRect());
        picked.push_back(o);
    }
    if (picked.empty())
        return;
    PushListCommand(cmdResize, picked);
    auto* f = new TCustomSelection(FDrawingCanvas);
    FSelectionList.push_back(f);
    f->SetCustomGrapSize(30);
    f->setBounds(u.left, u.top, u.width(), u.height());
    for (TCustomDrawObject* o : picked)
        f->AddDrawObject(o);
    f->SetMenuIcon(FBtnSelectionMenu.get());
    if (picked.size() == 1)
        ShowPlayButtonFor(f, picked.front());
    f->OnMouseMoveDOwn = [](TCustomSelection*, bool) {};
    Redraw();
    Invalidate();
}

void TKESTACanvas::MoveSelectObject(TCustomDrawObject* AObject)
{
    AObject->setSelected(true);
    AObject->setChanged(true);
    auto* f = new TCustomMoveSelection(FDrawCanvas);
    FSelectionList.push_back(f);
    const TvgRect r = AObject->BoundRect();
    f->setBounds(r.left, r.top, r.width(), r.height());
    f->AddDrawObject(AObject);
}

void TKESTACanvas::setMoveObject()
{
    for (TCustomDrawObject* o : VisibleObjects())
        if (!dynamic_cast<TCustomDrawObject_Accent*>(o))
            MoveSelectObject(o);
    Redraw();
}

void TKESTACanvas::ClearSelection()
{
    if (FSelectionList.empty())
        return;
    const std::vector<TCustomSelection*> frames = std::move(FSelectionList);
    FSelectionList.clear();
    for (TCustomSelection* f : frames) {
        for (TCustomDrawObject* o : f->DrawObjectList()) {
            auto it = std::find_if(FObjectList.begin(), FObjectList.end(), [o](const auto& p) { return p.get() == o; });
            if (it != FObjectList.end()) {
                std::unique_ptr<TCustomDrawObject> held = std::move(*it);
                FObjectList.erase(it);
                FObjectList.push_back(std::move(held));
            }
        }
        delete f;   // hands its objects back with their new geometry
    }
    Redraw();
    UpdateNavigation();
}

void TKESTACanvas::SelectionPlayClick(TCustomSelection* Sender)
{
    if (!Sender || Sender->DrawObjectList().empty())
        return;
    auto* movie = dynamic_cast<TCustomDrawObject_Movie*>(Sender->DrawObjectList().front());
    if (!movie)
        return;
    if (movie->isPlay())
        movie->Pause();
    else
        movie->Play();
    Sender->SetisPlay(movie->isPlay());
}

// --- zoom and pan -----------------------------------------------------------------------------

void TKESTACanvas::ZoomAt(TvgPoint P, float AFactor)
{
    ClearSelection();
    if (AFactor > 5)
        AFactor = 5;
    // a factor of zero or less (or not a number) would collapse the board and later divide by it
    if (!(AFactor > 0) || AFactor == FZoom)
        return;
    const float s = AFactor / FZoom;
    const float W = float(FDrawBitmap.width()), H = float(FDrawBitmap.height());
    const float dx = W / 2 - s * P.x, dy = H / 2 - s * P.y;
    // hidden objects too: an undone deletion brings them back where the rest of the drawing is
    SettleSnapshots();
    auto zoom = [s, dx, dy](TCustomDrawObject& o) {
        o.setScale({s, s});
        o.Offset(dx, dy);
    };
    for (const auto& o : FObjectList)
        zoom(*o);
    FCommandManager->ChangeSnapshots(zoom);   // an undone resize comes back zoomed as well
    FBackgroundRect = {FBackgroundRect.left * s + dx, FBackgroundRect.top * s + dy, FBackgroundRect.right * s + dx,
                       FBackgroundRect.bottom * s + dy};
    FZoom = AFactor;
    if (FCustomPenTool == cptMove)
        setMoveObject();
    else
        Redraw();
    Invalidate();
}

void TKESTACanvas::PanBy(float DX, float DY)
{
    for (TCustomSelection* f : FSelectionList) {
        const TvgPoint p = f->position();
        f->setPosition({p.x + DX, p.y + DY});
    }
    // the shown objects move with their frames; hidden ones move too, for an undone deletion
    for (const auto& o : FObjectList)
        if (!o->Visible())
            o->Offset(DX, DY);
    // and so do the snapshots of the history, once the history is next used
    FSnapshotPan = {FSnapshotPan.x + DX, FSnapshotPan.y + DY};
    FPosition = {FPosition.x + DX, FPosition.y + DY};
    FBackgroundRect = plat::scene::offsetRect(FBackgroundRect, DX, DY);
    Invalidate();
}

// --- background -------------------------------------------------------------------------------

bool TKESTACanvas::setBackground(const std::string& AFilename)
{
    // a saved board comes back whole, in place; any other picture is fitted into the visible board
    TvgBitmap picture;
    auto read = [&](int AWidth, int AHeight) {
        return plat::gfx::readThumbnail(AFilename, AWidth, AHeight, picture, false) && !picture.empty();
    };
    if (!fileExists(AFilename) || !read(FDrawBitmap.width(), FDrawBitmap.height()))
        return false;
    if (!IsBoardSized(picture.width(), picture.height()) &&
        (picture.width() > ViewWidth() || picture.height() > ViewHeight()) && !read(ViewWidth(), ViewHeight()))
        return false;
    setBackground(picture);
    return true;
}

void TKESTACanvas::setBackground(const TvgBitmap& ABmp)
{
    const TvgBitmap copy(ABmp);   // ABmp may be the board's own background
    New();
    PutBackgroundUnder(copy);
}

void TKESTACanvas::PutBackgroundUnder(const TvgBitmap& ABmp)
{
    FBackBitmap.assign(ABmp);
    CenterBackground();
    Invalidate();
}

// --- content ----------------------------------------------------------------------------------

TvgRect TKESTACanvas::DefaultContentRect() const
{
    return CenterRect({0, 0, std::min(ParentWidth() / 2, 500.f), std::min(ParentHeight() / 2, 500.f)});
}

void TKESTACanvas::AddContent(std::unique_ptr<TCustomDrawObject> AObject)
{
    TCustomDrawObject* o = Append(std::move(AObject));
    PushCommand(cmdCreate, o);
    PushCommand(cmdResize, o);
    SelectObject(o);
}

bool TKESTACanvas::AddImage(const std::string& AFilename)
{
    if (!fileExists(AFilename))
        return false;
    TvgBitmap thumb;
    const int w = int(ParentWidth()) - 88, h = int(ParentHeight()) - 88;
    if (!plat::gfx::readThumbnail(AFilename, std::max(w, 1), std::max(h, 1), thumb, true) || thumb.empty())
        return false;
    return AddImage(AFilename, CenterRect({0, 0, float(thumb.width()), float(thumb.height())}));
}

bool TKESTACanvas::AddImage(const std::string& AFilename, const TvgRect& ARect)
{
    if (!fileExists(AFilename))
        return false;
    ClearSelection();
    SetPenTool(cptSelect);
    auto o = std::make_unique<TCustomDrawObject_Image>();
    o->Assign(AFilename, ARect);
    AddContent(std::move(o));
    return true;
}

bool TKESTACanvas::AddVector(const std::string& AData)
{
    return AddVector(AData, DefaultContentRect(), false);
}

bool TKESTACanvas::AddVector(const std::string& AData, const TvgRect& ARect, bool AFIll)
{
    TvgPathData path;
    if (!path.setText(AData) || path.empty())
        return false;
    AddVectorData(path, ARect, AFIll);
    return true;
}

void TKESTACanvas::AddVectorData(const TvgPathData& AData, const TvgRect& ARect, bool AFIll)
{
    ClearSelection();
    SetPenTool(cptSelect);
    auto o = std::make_unique<TCustomDrawObject_Vector>();
    o->setFill(AFIll);
    o->setThickness(FThickness);
    o->setColor(FPenColor);
    o->Assign(AData, ARect);
    AddContent(std::move(o));
}

bool TKESTACanvas::AddMovie(const std::string& AFilename)
{
    return AddMovie(AFilename, DefaultContentRect());
}

bool TKESTACanvas::AddMovie(const std::string& AFilename, const TvgRect& ARect)
{
    if (!fileExists(AFilename))
        return false;
    ClearSelection();
    SetPenTool(cptSelect);
    auto old = std::find_if(FObjectList.begin(), FObjectList.end(), [](const auto& o) {
        return dynamic_cast<TCustomDrawObject_Movie*>(o.get()) != nullptr;
    });
    if (old != FObjectList.end()) {
        // only one movie on the board: the history forgets the old one before it goes
        FCommandManager->RemoveObj(old->get());
        FKeptObjects.erase(old->get());
        std::unique_ptr<TCustomDrawObject> gone = std::move(*old);
        FObjectList.erase(old);
        gone.reset();
        Redraw();
        Invalidate();
    }
    FMovieLayer = true;
    auto m = std::make_unique<TCustomDrawObject_Movie>();
    m->setOnDraw([this](TCustomDrawObject* s) { MovieDraw(s); });
    m->Assign(AFilename, ARect);
    AddContent(std::move(m));
    return true;
}

bool TKESTACanvas::AddText(const std::string& AText, float AFontSize, const std::string& AFontName)
{
    TvgCanvas& c = FDrawBitmap.canvas();
    plat::gfx::Font font = c.font();
    font.size = AFontSize;
    c.saveState();
    c.setFont(font);
    const float w = c.textWidth(AText + "0");
    const float h = c.textHeight(AText);
    c.restoreState();
    const TvgRect r = CenterRect({0, 0, std::min(w, ParentWidth() / 2), std::min(h, ParentHeight() / 2)});
    font.family = AFontName;
    const plat::gfx::Path outline = plat::gfx::textToPath(font, r, plat::gfx::toUtf16(AText), false,
                                                          plat::gfx::TextAlign::Center, plat::gfx::TextAlign::Center);
    TvgPathData path;
    for (size_t i = 0; i < outline.size(); ++i) {
        const plat::gfx::PathPoint& p = outline[i];
        switch (p.kind) {
        case plat::gfx::PathKind::Move: path.moveTo(p.point); break;
        case plat::gfx::PathKind::Line: path.lineTo(p.point); break;
        case plat::gfx::PathKind::Close: path.closePath(); break;
        case plat::gfx::PathKind::Curve:
            if (i + 2 < outline.size()) {
                path.curveTo(p.point, outline[i + 1].point, outline[i + 2].point);
                i += 2;
            }
            break;
        }
    }
    if (path.empty())
        return false;   // nothing to show: no object, no entry
    ClearSelection();
    SetPenTool(cptSelect);
    AddVectorData(path, r, true);
    return true;
}

// --- snapshots --------------------------------------------------------------------------------

TvgBitmap TKESTACanvas::Snapshot(const TvgRect& ARect)
{
    TvgObject* source = Parent() ? Parent() : static_cast<TvgObject*>(FDrawCanvas);
    const TvgBitmap shot = source->makeScreenshot();
    TvgBitmap out(std::max(roundToInt(ARect.width()), 0), std::max(roundToInt(ARect.height()), 0));
    if (!out.empty() && !shot.empty())
        out.canvas().drawBitmap(shot, ARect, {0, 0, float(out.width()), float(out.height())}, 1,
                                plat::gfx::Sampling::Smooth);
    return out;
}

TvgRect TKESTACanvas::BoardExtent() const
{
    TvgRect e{0, 0, float(FDrawBitmap.width()), float(FDrawBitmap.height())};
    if (!FBackBitmap.empty())
        e = plat::scene::unionRect(e, FBackgroundRect.normalized());
    for (const auto& o : FObjectList)
        if (o->Visible() && !o->Selected() && !dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            e = plat::scene::unionRect(e, o->BoundRect().normalized());
    // the objects held by frames, where the frames show them
    const plat::gfx::Matrix board = FDrawCanvas->absoluteMatrix().inverted();
    for (TCustomSelection* f : FSelectionList) {
        if (!f->visible())
            continue;
        const plat::gfx::Matrix m = f->absoluteMatrix().then(board);
        const TvgRect l = f->localRect();
        for (TvgPoint p : {TvgPoint{l.left, l.top}, TvgPoint{l.right, l.top}, TvgPoint{l.right, l.bottom},
                           TvgPoint{l.left, l.bottom}}) {
            const TvgPoint q = m.map(p);
            e = plat::scene::unionRect(e, {q.x, q.y, q.x, q.y});
        }
    }
    return {std::floor(e.left), std::floor(e.top), std::ceil(e.right), std::ceil(e.bottom)};
}

TvgBitmap TKESTACanvas::Snapshot()
{
    const TvgRect e = BoardExtent();
    // At most four boards' pixels: a drawing zoomed or panned far beyond that is kept whole, smaller.
    const double boardPixels = double(FDrawBitmap.width()) * FDrawBitmap.height();
    const double area = double(e.width()) * e.height();
    const double s = area > 4 * boardPixels ? std::sqrt(4 * boardPixels / area) : 1.0;
    TvgBitmap out(std::max(1, roundToInt(std::floor(e.width() * s))), std::max(1, roundToInt(std::floor(e.height() * s))));
    out.clear(boardColor(FBackgroundColor));
    TvgCanvas& c = out.canvas();
    c.resetState();
    const plat::gfx::Matrix toPicture = plat::gfx::Matrix::translation(-e.left, -e.top).then(plat::gfx::Matrix::scaling(s, s));
    c.setMatrix(toPicture);
    if (!FBackBitmap.empty())
        c.drawBitmap(FBackBitmap, {0, 0, float(FBackBitmap.width()), float(FBackBitmap.height())}, FBackgroundRect, 1,
                     plat::gfx::Sampling::Smooth);
    PaintObjectsOnto(c, c);
    // The objects held by frames, as their frames show them (moved, turned), without the frames'
    // own lines, grips and buttons: the move tool's frames, then the selection frames over them.
    const plat::gfx::Matrix board = FDrawCanvas->absoluteMatrix().inverted();
    for (const TvgObject* layer : {static_cast<const TvgObject*>(FDrawCanvas), static_cast<const TvgObject*>(FDrawingCanvas)})
        for (TCustomSelection* f : FSelectionList) {
            if (f->parent() != layer || !f->visible())
                continue;
            const TvgBitmap& view = f->View()->bitmap();
            if (view.empty())
                continue;
            c.saveState();
            c.setMatrix(f->absoluteMatrix().then(board).then(toPicture));
            c.drawBitmap(view, {0, 0, float(view.width()), float(view.height())}, f->localRect(), 1,
                         plat::gfx::Sampling::Fast);
            c.restoreState();
        }
    c.resetState();
    return out;
}

// --- the board stream -------------------------------------------------------------------------

void TKESTACanvas::SaveToStream(TMemoryStream& AStream)
{
    ClearSelection();
    SettleSnapshots();
    AStream.WriteInt32(FBackgroundColor);
    std::vector<uint8_t> picture;
    if (!FBackBitmap.empty()) {
        bool translucent = false;
        const uint32_t* px = FBackBitmap.bits();
        for (size_t i = 0, n = size_t(FBackBitmap.width()) * size_t(FBackBitmap.height()); i < n && !translucent; ++i)
            translucent = plat::gfx::alphaOf(px[i]) < 255;
        const auto format = translucent ? plat::gfx::PictureFormat::Png : plat::gfx::PictureFormat::Jpeg;
        if (!plat::gfx::encodePicture(FBackBitmap, format, picture, 100))
            picture.clear();   // written without a picture rather than not at all
    }
    AStream.WriteSingle(FBackgroundRect.left);
    AStream.WriteSingle(FBackgroundRect.top);
    AStream.WriteSingle(FBackgroundRect.right);
    AStream.WriteSingle(FBackgroundRect.bottom);
    AStream.WriteInt32(int32_t(picture.size()));
    if (!picture.empty())
        AStream.Write(picture.data(), picture.size());
    int32_t m = 0;
    for (const auto& o : FObjectList)
        if (!dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            ++m;
    AStream.WriteInt32(m);
    for (const auto& o : FObjectList) {
        if (dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            continue;
        AStream.WriteInt32(o->ObjectType());
        o->SaveToStream(AStream);
    }
    FCommandManager->SaveToStream(AStream);
}

void TKESTACanvas::LoadFromStream(TMemoryStream& AStream)
{
    DiscardStrokes();
    ClearSelection();
    FCommandManager->Clear();   // it names the objects that are freed now
    FSnapshotPan = {};
    FreeAllObjects();
    // reading a delete command hides its objects again, also one on the redo list whose objects
    // were shown when the board was saved: each object's own stream has the truth
    std::vector<bool> shown;
    auto restoreShown = [&] {
        for (size_t i = 0; i < shown.size() && i < FObjectList.size(); ++i)
            FObjectList[i]->setVisible(shown[i]);
    };
    try {
        FBackgroundColor = AStream.ReadInt32();
        FBackgroundRect.left = AStream.ReadValue();
        FBackgroundRect.top = AStream.ReadValue();
        FBackgroundRect.right = AStream.ReadValue();
        FBackgroundRect.bottom = AStream.ReadValue();
        const int32_t n = AStream.ReadInt32();
        if (n > 0) {
            if (int64_t(n) > AStream.Remaining())
                throw EReadError("Stream read error: background picture cut short");
            std::vector<uint8_t> bytes(static_cast<size_t>(n));
            AStream.Read(bytes.data(), bytes.size());
            // painted at every paint of the board: one larger than a board picture may be is left out
            TvgBitmap picture;
            int w = 0, h = 0;
            if (TCustomDrawObject_Image::TooLarge(bytes, w, h))
                plat::core::debugLog("Board stream: the background picture is larger than a board picture may be; "
                                     "the board keeps its own");
            else if (plat::gfx::decodePicture(bytes.data(), bytes.size(), picture) && !picture.empty())
                FBackBitmap.assign(picture);
            else
                plat::core::debugLog("Board stream: the background picture cannot be decoded; the board keeps its own");
        }
        const size_t m = AStream.ReadCount(4);   // every record holds at least its tag
        for (size_t i = 0; i < m; ++i) {
            const int32_t tag = AStream.ReadInt32();
            if (tag == tagMovie && FMovieLayer)   // the board shows one movie at most
                throw EReadError("Stream read error: more than one movie");
            std::unique_ptr<TCustomDrawObject> o = NewDrawObjectOfTag(tag);
            if (!o)   // an unknown record has no stored length: the rest cannot be read
                throw EReadError("Stream read error: unknown object kind");
            o->LoadFromStream(AStream);
            if (tag == tagMovie) {
                o->setOnDraw([this](TCustomDrawObject* s) { MovieDraw(s); });
                FMovieLayer = true;
            }
            FObjectList.push_back(std::move(o));
        }
        for (const auto& o : FObjectList)
            shown.push_back(o->Visible());
        FCommandManager->LoadFromStream(AStream, Objects());
        restoreShown();
    } catch (...) {
        restoreShown();
        // keep what was read, with an empty history: the shown objects stay on the board as it
        // is (no undo takes them away); hidden ones (deleted before the save) have nothing left to
        // bring them back
        FCommandManager->Clear();
        std::erase_if(FObjectList, [](const auto& o) { return !o->Visible(); });
        for (const auto& o : FObjectList)
            FKeptObjects.insert(o.get());
        Redraw();
        Invalidate();
        throw;
    }
    Redraw();
    Invalidate();
}

// --- navigation thumbnail ---------------------------------------------------------------------

void TKESTACanvas::CreateNavigation(int ANaviWidth, int ANaviHeight)
{
    ANaviWidth = std::max(ANaviWidth, 1);
    ANaviHeight = std::max(ANaviHeight, 1);
    FNavigation = new TvgRectangle(FDrawCanvas);
    FNavigation->setBounds(10, 10, float(ANaviWidth + 20), float(ANaviHeight + 20));
    FNavigation->setVisible(false);
    FNavigation->onMouseDown = [this](TvgObject&, MouseButton, ShiftState, float x, float y) { NavigationMouseDown(x, y); };
    FNavigation->onMouseMove = [this](TvgObject&, ShiftState s, float x, float y) { NavigationMouseMove(s, x, y); };
    FNavigation->onMouseUp = [](TvgObject&, MouseButton, ShiftState, float, float) {};

    FNavigationImg = new TvgImage(FNavigation);
    FNavigationImg->setHitTest(false);
    FNavigationImg->bitmap().setSize(ANaviWidth, ANaviHeight);
    FNavigationImg->setWrapMode(plat::scene::WrapMode::Stretch);
    FNavigationImg->setPadding({10, 10, 10, 10});
    FNavigationImg->setAlign(plat::scene::Align::Client);

    FNavigationView = new TvgRectangle(FNavigationImg);
    FNavigationView->setFillStyle(plat::gfx::BrushStyle::None);
    FNavigationView->setStroke(0xFFFF0000u);
    FNavigationView->setThickness(2);
    FNavigationView->onMouseDown = [this](TvgObject&, MouseButton, ShiftState, float x, float y) {
        NavigationViewMouseDown(x, y);
    };
    FNavigationView->onMouseMove = [this](TvgObject&, ShiftState s, float x, float y) {
        NavigationViewMouseMove(s, x, y);
    };
    FNavigationView->onMouseUp = [this](TvgObject&, MouseButton b, ShiftState, float, float) {
        NavigationViewMouseUp(b);
    };
}

void TKESTACanvas::SetShowNavigation(bool Value)
{
    FShowNavigation = Value;
    FNavigation->setVisible(Value);
    if (Value) {
        FNavigation->bringToFront();
        UpdateNavigation();
    }
}

TvgRect TKESTACanvas::ContentRect() const
{
    TvgRect r{std::min(FPosition.x, 0.f), std::min(FPosition.y, 0.f), FDrawCanvas->width(), FDrawCanvas->height()};
    for (const auto& o : FObjectList)
        if (o->Visible() && !o->Selected() && !dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            r = plat::scene::unionRect(r, o->BoundRect());
    return r;
}

void TKESTACanvas::UpdateNavigation()
{
    if (!FShowNavigation)
        return;
    const TvgRect r = ContentRect();
    TvgBitmap& thumb = FNavigationImg->bitmap();
    if (thumb.empty() || !(r.width() > 0) || !(r.height() > 0))
        return;
    const float sx = float(thumb.width()) / r.width(), sy = float(thumb.height()) / r.height();
    // drawn again whole: only drawing the changed objects would leave moved and deleted ones behind
    thumb.clear(boardColor(FBackgroundColor));
    for (const auto& o : FObjectList) {
        if (!o->Visible() || o->Selected() || dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            continue;
        o->setChanged(false);
        o->ScaleDrawing(thumb.canvas(), float(thumb.width()), float(thumb.height()), {-r.left, -r.top}, {sx, sy});
    }
    // the view: what the paint box shows, in picture coordinates
    FNavigationView->setBounds((0 - r.left) * sx, (0 - r.top) * sy, FDrawCanvas->width() * sx,
                               FDrawCanvas->height() * sy);
    FNavigationImg->repaint();
}

void TKESTACanvas::NavigationMouseDown(float X, float Y)
{
    FNavigationDown = {X, Y};
}

void TKESTACanvas::NavigationMouseMove(ShiftState Shift, float X, float Y)
{
    if (Shift & plat::scene::ShiftLeft)
        DragWithin(*FNavigation, X, Y, FDrawCanvas->width(), FDrawCanvas->height());
}

void TKESTACanvas::DragWithin(TvgObject& AObject, float X, float Y, float AWidth, float AHeight)
{
    TvgPoint p = AObject.position();
    p.x += X - FNavigationDown.x;
    p.y += Y - FNavigationDown.y;
    p.x = std::max(p.x, 0.f);
    p.y = std::max(p.y, 0.f);
    if (p.x + AObject.width() > AWidth)
        p.x = AWidth - AObject.width();
    if (p.y + AObject.height() > AHeight)
        p.y = AHeight - AObject.height();
    AObject.setPosition(p);
}

void TKESTACanvas::NavigationViewMouseDown(float X, float Y)
{
    ClearSelection();
    FNavigationDown = {X, Y};
}

void TKESTACanvas::NavigationViewMouseMove(ShiftState Shift, float X, float Y)
{
    if (Shift & plat::scene::ShiftLeft)
        DragWithin(*FNavigationView, X, Y, FNavigationImg->width(), FNavigationImg->height());
}

void TKESTACanvas::NavigationViewMouseUp(MouseButton Button)
{
    if (Button != MouseButton::Left)
        return;
    PanTo(FNavigationView->position());
    UpdateNavigation();
}

void TKESTACanvas::PanTo(TvgPoint P)
{
    const TvgRect r = ContentRect();
    const TvgBitmap& thumb = FNavigationImg->bitmap();
    if (thumb.empty())
        return;
    const float dx = -P.x * (r.width() / float(thumb.width()));
    const float dy = -P.y * (r.height() / float(thumb.height()));
    for (const auto& o : FObjectList) {
        o->Offset(-FPosition.x, -FPosition.y);
        o->Offset(dx, dy);
    }
    // the background picture goes with the drawing on it
    FBackgroundRect = plat::scene::offsetRect(FBackgroundRect, dx - FPosition.x, dy - FPosition.y);
    Redraw();
    Invalidate();
    FPosition = {dx, dy};
}

} // namespace lumi::board
