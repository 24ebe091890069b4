/*
 * Erases, selects, zooms and pans the board's drawn objects and keeps its undo history in step
 * with them. FObjectList owns the objects, while history entries and selection frames refer to
 * them by plain pointer; PurgeObjects runs after a command is pushed and frees what neither still
 * needs. A frame gives its objects back with their new geometry when it is deleted, so undo, zoom
 * and the two clearing methods end the frames through ClearSelection before they touch the
 * objects. Pans reach the history's snapshots late: they add up in FSnapshotPan, and
 * SettleSnapshots has to run before the history is stepped, extended or zoomed.
 */
#include "board/u_KESTACanvasParts.h"

#include <algorithm>
#include <cmath>

namespace lumi::board {

using namespace canvas_parts;

// --- history ----------------------------------------------------------------------------------

void TKESTACanvas::ForgetMovieLayerFor(const TCustomDrawObject* AObject)
{
    if (dynamic_cast<const TCustomDrawObject_Movie*>(AObject))
        FMovieLayer = false;
}

void TKESTACanvas::PushCommand(int AKind, TCustomDrawObject* AObject)
{
    // The pending pan belongs to the entries already in the history. Settled after the Add below,
    // it would also shift the new entry, which is made from the object's present position.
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
        // The whole list goes into one command, so a single undo step covers all its objects.
        for (TCustomDrawObject* o : AList) {
            if (AKind == cmdDelete)
                ForgetMovieLayerFor(o);
            c->Add(o);
        }
        FCommandManager->Add(std::move(c));
    }
    PurgeObjects();
}

// Splits FObjectList into objects still needed and objects to free, then reports the history
// change through OnCmdPattern, even when nothing was freed. Any raw object pointer, and any
// iterator into FObjectList, may be dead after this call unless a history entry or a frame holds
// the object.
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
            // The entry must go together with the object, or a later object allocated at the same
            // address would pass for a kept one.
            FKeptObjects.erase(o.get());
            freed.push_back(std::move(o));
        } else {
            staying.push_back(std::move(o));
        }
    }
    FObjectList = std::move(staying);
    for (auto& o : freed)
        if (dynamic_cast<TCustomDrawObject_Accent*>(o.get())) {
            // The bounds are read before the object is destroyed, because they are still needed to
            // wipe the accent's pixels from the drag canvas.
            const TvgRect r = o->BoundRect();
            o.reset();
            FDragCanvas->bitmap().clearRect(pixelsOf(r));
            FDragCanvas->invalidateRect(r);
        }
    freed.clear();
    if (OnCmdPattern)
        OnCmdPattern(this);
}

// Applies the pans collected since the last call as one offset: after pans of (10, 0) and (5, -3)
// each snapshot moves once by (15, -3). The sum is reset as well, so a second call does nothing.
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
    // The frames end before the step, so that their handing back of geometry cannot overwrite what
    // the undo restores.
    ClearSelection();
    FCommandManager->Undo();
    HistoryStepped();
}

void TKESTACanvas::HistoryStepped()
{
    // A step can make a deleted movie visible again, so the flag is raised from the objects now
    // shown. It is never lowered here.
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
    // Decided before ClearSelection, which empties the very list this condition tests.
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
    // The hits are collected first because DeleteObjects ends in PurgeObjects, which replaces
    // FObjectList and would break a loop still running over it.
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
    // Each frame's objects become a history entry of their own, so deleting two frames takes two
    // undo steps to reverse.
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
    // Rounding down also holds for a picture wider than the view: with a view of 801, a width of
    // 400 gives 200 and a width of 1000 gives -100, before the pan is added.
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

// Clears the drawing but keeps the background picture. CenterBackground adds FPosition, so the pan
// is reset before it; frames and history both keep objects alive, so both are emptied before
// PurgeObjects.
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
    // Unlike PurgeObjects this spares no object, so the frames and the history, which point at the
    // objects, have to be gone by now.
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
    // The objects are destroyed from a local list, so FObjectList is already empty while their
    // destructors run.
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
    // The entry is made before the frame takes the object, while its geometry is still in board
    // coordinates and unchanged; this is the state an undo returns to.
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
    // The search runs from the end of the list, so where objects overlap the later one is picked.
    // The loop must end after SelectObject, whose pushed command rebuilds FObjectList and
    // invalidates the iterator.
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
    // SelectionPlayClick acts on a frame's first object only, so a frame around several objects
    // gets no play button.
    if (picked.size() == 1)
        ShowPlayButtonFor(f, picked.front());
    f->OnMouseMoveDOwn = [](TCustomSelection*, bool) {};
    Redraw();
    Invalidate();
}

// Makes a frame for the move tool without pushing a command, so Redo and ZoomAt can rebuild the
// frames and leave the history as it is.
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

// Gives each visible object except accents its own frame. Existing frames are not removed, so
// callers clear the selection first; otherwise an object would end up in two frames.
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
        // Framed objects go to the end of the list: with B framed, A B C D becomes A C D B, and
        // SelectAt then finds B first. Only the owning pointer moves, so raw pointers to the
        // object stay valid.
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
    // The state is read back from the movie, so the button shows what the movie reports after the
    // call, not what was asked of it.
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
    // The offsets bring P to the middle of the board. On a 1000 by 800 board, going from zoom 1 to
    // 2 at (300, 200) gives s = 2, dx = -100 and dy = 0, so P lands on (500, 400).
    const float dx = W / 2 - s * P.x, dy = H / 2 - s * P.y;
    // hidden objects too: an undone deletion brings them back where the rest of the drawing is
    SettleSnapshots();
    auto zoom = [s, dx, dy](TCustomDrawObject& o) {
        o.setScale({s, s});
        o.Offset(dx, dy);
    };
    for (const auto& o : FObjectList)
        zoom(*o);
    // The pan was settled above because it was measured at the old zoom: a pan of 10 has to become
    // 20 when the scale doubles, which adding it afterwards would miss.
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

// Moves the frames, the hidden objects and the background, but no shown object directly, so it
// relies on setMoveObject having framed the drawing.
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

} // namespace lumi::board
