/*
 * Turns mouse, touch and pinch input into strokes, erasing, panning and frame handling, and turns
 * finished strokes into stored objects. Mouse and touch meet in PointerDown, PointerMove and
 * PointerUp, which take the draw thread that stands for the contact. The mouse uses FDrawThread; a
 * touch borrows a thread from FThreadList, or FDrawThread in single-draw mode, and the thread's
 * pen id, flag, tag object and tag point hold the contact's state. A down must come first, because
 * it sets the tags that the later move and up act on. The thread's result comes back through
 * DoDrawEvent, which adds an object or selects, erases or zooms.
 */
#include "board/u_KESTACanvasParts.h"

#include <algorithm>
#include <cmath>

namespace lumi::board {

using namespace canvas_parts;

// --- pointer input ----------------------------------------------------------------------------

void TKESTACanvas::DrawCanvasMouseDown(MouseButton Button, ShiftState Shift, float X, float Y)
{
    if ((Shift & ShiftTouch) && FTouchHandler)
        return;   // the system's mouse copy of a touch
    // in single-draw mode a touch may hold pool thread 0 or the main thread: the mouse waits
    if (FSingleDrawFlag && ((!FThreadList.empty() && FThreadList[0]->PenID() != -1) || FDrawThread->PenID() != -1))
        return;
    // FIsDown marks a left-button stroke in progress. Moves and releases are ignored without it,
    // and TouchDown checks it in single-draw mode so that a finger cannot take FDrawThread from
    // the mouse.
    FIsDown = Button == MouseButton::Left;
    if (FIsDown)
        PointerDown(FDrawThread.get(), X, Y);
}

void TKESTACanvas::DrawCanvasMouseMove(ShiftState Shift, float X, float Y)
{
    // The same filter as for the press: with a touch handler present, touch-made mouse moves are
    // dropped, because the finger already reports them through TouchMove.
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
    // Both the point and the parent's origin are rounded before they are subtracted, so the result
    // is in whole pixels. With no touch handler, x = 412.6 becomes 413, and a parent whose left
    // edge is at 100.4 makes it 313.
    TvgPoint p{float(roundToInt(X)), float(roundToInt(Y))};
    if (FTouchHandler)
        p = FTouchHandler->ScreenToClient(p);
    // Points meant for drawing ask for the subtraction; hit tests through objectByPoint and
    // objectAt pass false and keep the parent's offset in.
    if (ASubtractParent && Parent()) {
        const TvgRect r = Parent()->absoluteRect();
        p.x -= float(roundToInt(r.left));
        p.y -= float(roundToInt(r.top));
    }
    return p;
}

// An idle thread is returned as soon as one is found. Failing that, the first thread without a
// finger is used even though its last stroke is still queued or drawn. The result is null when
// every thread in the pool holds a touch.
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

// Free threads carry the id -1, so asking for -1 would find one of them; TouchDown turns that id
// away before it gets here.
TCustomDrawThread* TKESTACanvas::ThreadByPenID(int ID)
{
    std::lock_guard lk(FThreadSection);
    for (auto& t : FThreadList)
        if (t->PenID() == ID)
            return t.get();
    return nullptr;
}

// In single-draw mode the pool is not searched: a touch can then hold FDrawThread and no other
// thread.
TCustomDrawThread* TKESTACanvas::TouchThread(int ID)
{
    if (FSingleDrawFlag)
        return FDrawThread->PenID() == ID ? FDrawThread.get() : nullptr;
    return ThreadByPenID(ID);
}

void TKESTACanvas::TouchDown(int ID, float X, float Y)
{
    // Cleared even when the press is refused below, so TouchGesture starts again from a factor of
    // 1.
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
    // With no thread to draw on, the finger is ignored for its whole contact: its id is not
    // stored, so later moves and its release find nothing.
    if (!t)
        return;
    // The id and the flag are set before the press is passed on. If this thread is still finishing
    // an earlier stroke, DoDrawEvent sees the flag when that result arrives and leaves the new
    // finger's id in place.
    t->SetPenID(ID);
    t->SetTagBoolean(true);
    const TvgPoint p = ScreenToBoard(X, Y, true);
    PointerDown(t, p.x, p.y);
}

// A thread can keep a pen id after its stroke has ended; the flag tells whether the contact is
// still drawing, so moves of such a finger lead nowhere.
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
    // Both are reset before PointerUp, so the result of this stroke finds the flag down and the
    // thread counts as free for the next finger. FreeThread still prefers one with an empty queue.
    t->SetTagBoolean(false);
    t->SetPenID(-1);
    const TvgPoint p = ScreenToBoard(X, Y, true);
    PointerUp(t, p.x, p.y);
}

// Ends a contact without a release position, using the point last stored in the thread's tag.
// TouchDown, TouchUp and ReleasePointers all come here.
void TKESTACanvas::ReleaseTouch(TCustomDrawThread* AThread)
{
    // Read before it is cleared: a thread whose stroke has already ended just gives up its id and
    // gets no second PointerUp.
    const bool down = AThread->TagBoolean();
    AThread->SetTagBoolean(false);
    AThread->SetPenID(-1);
    if (down) {
        const TvgPoint p = AThread->TagPoint();
        PointerUp(AThread, p.x, p.y);
    }
}

// Ends whatever is pressed: first the mouse, then a touch on FDrawThread, then the touches of the
// pool. Contacts that are not down are skipped, so a call with nothing pressed just forgets the
// pinch.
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
    // Written as a negated comparison so that NaN is refused along with zero and negative factors;
    // the second test refuses infinity.
    if (!(Scale > 0) || !std::isfinite(Scale))
        return;   // no size to scale by
    const TvgPoint p = ScreenToBoard(X, Y, false);
    // the frame under the point, also where one of its grips or buttons lies over it
    TvgObject* o = FDrawingCanvas->objectByPoint(p);
    // The hit object may be a grip or button inside a frame, so the search climbs through the
    // parents until it meets a listed frame. Reaching the board or running out of parents means no
    // frame is scaled.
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
            // Two steps of 1.004 show the sum at work: the first gives 100.4, rounds to 100 and
            // applies nothing; the second gives 1.008016, rounds to 101 and applies 1.01. About
            // 0.998 is then carried into the next step.
            FPinchScale *= Scale;
            const double applied = std::max(1.0, double(roundToInt(FPinchScale * 100))) / 100;
            if (applied != 1) {
                f->SetCustomScale(float(applied));
                FPinchScale /= applied;
            }
            return;
        }
}

// Gives the object over the board at a screen point, or null for the bare board. Outside
// single-draw mode the answer is null without a search.
TvgObject* TKESTACanvas::TouchObjectByPoint(float X, float Y)
{
    if (!FSingleDrawFlag)
        return nullptr;
    TvgObject* o = FDrawingCanvas->objectByPoint(ScreenToBoard(X, Y, false));
    return o == FDrawingCanvas ? nullptr : o;
}

// Tells whether a touch at this point belongs to the board. The topmost scene object there must be
// one of the three layers or lie inside one, so anything else covering the board makes the answer
// false.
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
        // Children are walked from last to first, so where two overlap the later one wins.
        // FDrawCanvas's children are tried before those of FDrawingCanvas.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->visible() && (*it)->hitTest() && (*it)->pointInObject(X, Y))
                return *it;
    }
    return nullptr;
}

// Compares addresses with the current selection list and does not read through the tag. A frame
// that has left the list during the contact therefore gives null instead of being used.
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
    // Done before the tool is looked at, so an accent disappears on the next press whatever that
    // press does.
    RemoveAccent();
    if (OnDown)
        OnDown(this);
    if (FCustomPenTool != cptMove) {
        // Stored even when it is null, which wipes what an earlier contact left. PointerMove and
        // PointerUp test this tag first, so the whole contact belongs either to the object or to
        // the tool. The move tool skips the hit test.
        AThread->SetTagObject(HitObject(X, Y));
        AThread->SetTagPoint({X, Y});
        if (AThread->TagObject()) {
            if (TCustomSelection* f = TaggedFrame(AThread)) {
                f->SetMouseLock(true);
                // Frames expect their own coordinates, so the board point is converted here and
                // again for the move and the release.
                const TvgPoint l = f->parentToLocal({X, Y});
                f->mouseDown(MouseButton::Left, ShiftNone, l.x, l.y);
            }
            return;   // a press on anything shown over the board never draws
        }
        ClearSelection();
    }
    switch (FCustomPenTool) {
    case cptEraser:
        // The eraser covers a square of 20 by 20 around the point: a press at (100, 50) clears 90
        // to 110 across and 40 to 60 down. Moves and the release erase the same way.
        EraseInRect({X - 10, Y - 10, X + 10, Y + 10});
        break;
    case cptMove:
        // The thumbnail is hidden while the board is panned; PointerUp shows it again and brings
        // it to the front.
        if (FShowNavigation)
            FNavigation->setVisible(false);
        AThread->SetTagPoint({X, Y});
        break;
    default:
        // The pen settings are handed over before the first point is queued, so the thread has
        // them when it begins the stroke.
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
        // Without a live frame there is nothing to move, and a repeat of the last point is not
        // passed on.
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
        // Pans by the step since the last point: from (100, 100) to (112, 95) is 12 right and 5
        // up. The tag point must follow, or the next move would add this step again.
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
        // Dropping the tag ends the frame's hold on this thread. FDrawing is left alone, because a
        // press on an object did not set it.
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
    // AValue has no type of its own: the thread's tool decides the cast below, a TvgPathData for
    // cptVector and a TvgPolygon for the other tools handled here.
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
        // Both sides must exceed 5, so a path 40 wide and 3 high is dropped without an object or a
        // command.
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
        // The two points may come in any order, as a drag can run up or to the left; the rectangle
        // is put in order before its sides are measured.
        const TvgRect r = normalisedRect(pts[0], pts[1]);
        if (tool == cptEraserRect) {
            EraseInRect(r);
        } else if (tool == cptSelect) {
            // A drag under 5 in both directions counts as a click and selects at its centre: 3 by
            // 4 is a click, 3 by 40 is an area.
            if (r.width() >= 5 || r.height() >= 5)
                SelectInRect(r);
            else
                SelectAt(plat::scene::rectCenter(r));
        } else if (tool == cptArea) {
            if (OnArea)
                OnArea(r);
        } else if (r.width() > 0) {
            // The factor makes the chosen width fill the board: 200 out of 800 zooms by 4. The
            // width test above keeps the division from meeting zero.
            ZoomAt(plat::scene::rectCenter(r), FDrawCanvas->width() / r.width());
        }
        break;
    }
    case cptAccent:
        // Redraw wipes the drag layer, so it has to run before the accent is drawn there. The
        // accent gets no command, unlike the other strokes.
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
    // The plain pointer is taken before the move empties AObject. FObjectList owns the object from
    // then on, and the returned pointer is good for as long as it stays there.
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
        // The callback holds this canvas by plain pointer, so the accent must not outlive it.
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
    // An accent goes on the drag layer, where RemoveAccent can wipe it without touching the
    // drawing; other strokes go into FDrawBitmap for good.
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
    // AThread may be null, in which case the board's current thickness and colour are used.
    auto o = std::make_unique<TCustomDrawObject_Vector>();
    o->setThickness(AThread ? AThread->Thickness() : FThickness);
    o->setColor(AThread ? AThread->Color() : FPenColor);
    o->Assign(APathData);
    const TvgRect bounds = plat::scene::inflateRect(o->BoundRect(), 2, 2);
    o->Drawing(FDrawBitmap.canvas(), float(FDrawBitmap.width()), float(FDrawBitmap.height()));
    FDrawCanvas->invalidateRect(bounds);
    TvgBitmap& layer = FDrawingCanvas->bitmap();
    // With FMovieLayer set, this layer holds stored objects that lie above a movie (see
    // PaintObjectsOnto), so the new one is drawn here as well.
    if (FMovieLayer)
        o->Drawing(layer.canvas(), float(layer.width()), float(layer.height()));
    else
        layer.clearRect(pixelsOf(bounds));
    FDrawingCanvas->invalidateRect(bounds);
    return Append(std::move(o));
}

} // namespace lumi::board
