/*
 * Paints the board from FObjectList, makes pictures of it and runs the navigation thumbnail.
 * Objects are drawn into FDrawBitmap, which DrawCanvasPaint lays over the background; those that
 * follow a movie go onto FDrawingCanvas, and accents live on FDragCanvas. Redraw rebuilds the
 * bitmaps but repaints just the two upper layers, so a caller follows it with Invalidate to show
 * FDrawBitmap. Snapshot uses the same painter with one canvas for both targets. Dragging the
 * thumbnail's view rectangle ends in PanTo, which shifts the objects themselves and keeps the
 * total shift in FPosition.
 */
#include "board/u_KESTACanvasParts.h"

#include <algorithm>
#include <cmath>

namespace lumi::board {

using namespace canvas_parts;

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
    // The colour goes down first over the whole box, as the background picture may cover just a
    // part of it and FDrawBitmap is clear where nothing is drawn.
    Canvas.fillRect(Sender.localRect());
    Canvas.restoreState();
    if (!FBackBitmap.empty())
        Canvas.drawBitmap(FBackBitmap, {0, 0, float(FBackBitmap.width()), float(FBackBitmap.height())},
                          FBackgroundRect, 1, plat::gfx::Sampling::Fast);
    if (!FDrawBitmap.empty()) {
        const TvgRect whole{0, 0, float(FDrawBitmap.width()), float(FDrawBitmap.height())};
        // Source and target are the same rectangle, so the drawing is copied pixel for pixel; the
        // background picture, by contrast, is stretched into FBackgroundRect.
        Canvas.drawBitmap(FDrawBitmap, whole, whole, 1, plat::gfx::Sampling::Fast);
    }
}

void TKESTACanvas::Redraw()
{
    // All three are emptied before painting because the painter adds to what is there. Accents are
    // skipped by it, so one still in the list stays off the screen until it is drawn again.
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

// Draws the objects in list order and switches from ABelow to AAbove after the first movie. With
// the list A, movie, B, both A and the movie land below and B lands above. Hidden and selected
// objects are not drawn.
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
        // Outside the visibility test above, so a hidden or selected movie also moves the later
        // objects to the upper canvas.
        if (auto* m = dynamic_cast<TCustomDrawObject_Movie*>(o.get())) {
            if (m->isPlay()) {
                // A playing movie is paused as it is met. After the loop the last movie in the
                // list is resumed if it was playing; a later movie that is not playing clears the
                // pointer.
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

// The list lends plain pointers that FObjectList owns; they are valid until the object is removed.
// Selected objects and accents are included.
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

// A live stroke may be on either layer, depending on the tool, so both are marked.
void TKESTACanvas::ThreadInvalidRect(const TvgRect& ARect)
{
    FDrawingCanvas->invalidateRect(ARect);
    FDragCanvas->invalidateRect(ARect);
}

void TKESTACanvas::ThreadClearRect(const TvgRect& ARect)
{
    // While the drag layer is shown it holds the live stroke, so it is the one wiped; the other
    // layer keeps its content.
    TvgImage* layer = FDragCanvas->visible() ? FDragCanvas : FDrawingCanvas;
    // pixelsOf rounds outwards, so partly covered edge pixels go too: 10.2 to 20.1 clears from 10
    // to 21.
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
    // Wiped before drawing, or the new state would be laid over the old one.
    drag.clearRect(pixelsOf(r));
    Sender->Drawing(drag.canvas(), float(drag.width()), float(drag.height()));
    FDragCanvas->invalidateRect(r);
}

void TKESTACanvas::RemoveAccent()
{
    // The lock covers just taking the accent out of the list. It is destroyed after the lock is
    // released, so its destructor does not run with FAccentSection held.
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
    // The bounds must be read before the object goes, as they tell which part of the drag layer to
    // wipe. One accent is removed per call.
    const TvgRect r = accent->BoundRect();
    accent.reset();
    FDragCanvas->bitmap().clearRect(pixelsOf(r));
    FDragCanvas->invalidateRect(r);
}

// --- snapshots --------------------------------------------------------------------------------

TvgBitmap TKESTACanvas::Snapshot(const TvgRect& ARect)
{
    // The shot is taken of the parent where there is one, so whatever else it shows is in the
    // picture, and ARect is read in that shot's coordinates. A negative width or height counts as
    // 0 and gives an empty bitmap.
    TvgObject* source = Parent() ? Parent() : static_cast<TvgObject*>(FDrawCanvas);
    const TvgBitmap shot = source->makeScreenshot();
    TvgBitmap out(std::max(roundToInt(ARect.width()), 0), std::max(roundToInt(ARect.height()), 0));
    if (!out.empty() && !shot.empty())
        out.canvas().drawBitmap(shot, ARect, {0, 0, float(out.width()), float(out.height())}, 1,
                                plat::gfx::Sampling::Smooth);
    return out;
}

// Starts from the board and grows to take in the background picture, the drawn objects and the
// frames. The result can start below zero when something hangs over the left or top edge.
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
        // A turned frame reaches further than its width and height, so all four corners are mapped
        // to the board: a square of 100 turned by 45 degrees spans about 141.
        for (TvgPoint p : {TvgPoint{l.left, l.top}, TvgPoint{l.right, l.top}, TvgPoint{l.right, l.bottom},
                           TvgPoint{l.left, l.bottom}}) {
            const TvgPoint q = m.map(p);
            e = plat::scene::unionRect(e, {q.x, q.y, q.x, q.y});
        }
    }
    // Rounded outwards so that nothing at the edge is cut: -3.2 becomes -4 and 800.4 becomes 801.
    return {std::floor(e.left), std::floor(e.top), std::ceil(e.right), std::ceil(e.bottom)};
}

TvgBitmap TKESTACanvas::Snapshot()
{
    const TvgRect e = BoardExtent();
    // At most four boards' pixels: a drawing zoomed or panned far beyond that is kept whole, smaller.
    const double boardPixels = double(FDrawBitmap.width()) * FDrawBitmap.height();
    const double area = double(e.width()) * e.height();
    // The square root turns a ratio of areas into one of lengths. For a board of 1000 by 500 the
    // limit is 2,000,000 pixels; an extent of 4000 by 2000 has 8,000,000, so s is 0.5 and the
    // picture is 2000 by 1000.
    const double s = area > 4 * boardPixels ? std::sqrt(4 * boardPixels / area) : 1.0;
    TvgBitmap out(std::max(1, roundToInt(std::floor(e.width() * s))), std::max(1, roundToInt(std::floor(e.height() * s))));
    out.clear(boardColor(FBackgroundColor));
    TvgCanvas& c = out.canvas();
    c.resetState();
    // The shift comes before the scaling, so the extent's corner lands on (0, 0): with left at
    // -100 and s = 0.5, board x = 0 is drawn at 50.
    const plat::gfx::Matrix toPicture = plat::gfx::Matrix::translation(-e.left, -e.top).then(plat::gfx::Matrix::scaling(s, s));
    c.setMatrix(toPicture);
    if (!FBackBitmap.empty())
        c.drawBitmap(FBackBitmap, {0, 0, float(FBackBitmap.width()), float(FBackBitmap.height())}, FBackgroundRect, 1,
                     plat::gfx::Sampling::Smooth);
    // One canvas serves as both targets, since a flat picture has no layers and list order alone
    // decides what lies on top.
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
            // Goes from the frame to the scene, from there to the board and then to the picture,
            // so a turned frame keeps its angle and follows the scaling.
            c.setMatrix(f->absoluteMatrix().then(board).then(toPicture));
            c.drawBitmap(view, {0, 0, float(view.width()), float(view.height())}, f->localRect(), 1,
                         plat::gfx::Sampling::Fast);
            c.restoreState();
        }
    c.resetState();
    return out;
}

// --- navigation thumbnail ---------------------------------------------------------------------

void TKESTACanvas::CreateNavigation(int ANaviWidth, int ANaviHeight)
{
    // At least one pixel each way, so the thumbnail bitmap is not empty.
    ANaviWidth = std::max(ANaviWidth, 1);
    ANaviHeight = std::max(ANaviHeight, 1);
    FNavigation = new TvgRectangle(FDrawCanvas);
    // The extra 20 makes room for the padding of 10 on every side. The image area then has the
    // bitmap's own size, and positions of the view rectangle can be read as thumbnail pixels, as
    // PanTo does.
    FNavigation->setBounds(10, 10, float(ANaviWidth + 20), float(ANaviHeight + 20));
    FNavigation->setVisible(false);
    FNavigation->onMouseDown = [this](TvgObject&, MouseButton, ShiftState, float x, float y) { NavigationMouseDown(x, y); };
    FNavigation->onMouseMove = [this](TvgObject&, ShiftState s, float x, float y) { NavigationMouseMove(s, x, y); };
    FNavigation->onMouseUp = [](TvgObject&, MouseButton, ShiftState, float, float) {};

    FNavigationImg = new TvgImage(FNavigation);
    // The picture takes no hits itself, so a press beside the view rectangle is left to the panel,
    // which can be dragged.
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
    // Set before UpdateNavigation, which returns at once while the flag is off. CreateNavigation
    // must have run, because the panel is used without a test.
    FShowNavigation = Value;
    FNavigation->setVisible(Value);
    if (Value) {
        FNavigation->bringToFront();
        UpdateNavigation();
    }
}

TvgRect TKESTACanvas::ContentRect() const
{
    // Covers the visible board and the amount it has been panned to the left or up: with
    // FPosition.x at -200 and a board 800 wide, it runs from -200 to 800. Objects reaching further
    // widen it.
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
    // The negated tests also refuse NaN, and nothing below divides by a zero width or height.
    if (thumb.empty() || !(r.width() > 0) || !(r.height() > 0))
        return;
    // The axes are scaled on their own, so the content fills the thumbnail even if its proportions
    // differ.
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
    // Shared by the panel and the view rectangle: whichever was pressed last stores its grab point
    // here, in its own coordinates.
    FNavigationDown = {X, Y};
}

void TKESTACanvas::NavigationMouseMove(ShiftState Shift, float X, float Y)
{
    if (Shift & plat::scene::ShiftLeft)
        DragWithin(*FNavigation, X, Y, FDrawCanvas->width(), FDrawCanvas->height());
}

void TKESTACanvas::DragWithin(TvgObject& AObject, float X, float Y, float AWidth, float AHeight)
{
    // Moving by the distance from the grab point brings that point back under the pointer, so the
    // next move again measures a fresh step.
    TvgPoint p = AObject.position();
    p.x += X - FNavigationDown.x;
    p.y += Y - FNavigationDown.y;
    p.x = std::max(p.x, 0.f);
    p.y = std::max(p.y, 0.f);
    // The right and bottom limits are applied last and win when the object is larger than its
    // area: 200 wide in 150 ends at -50.
    if (p.x + AObject.width() > AWidth)
        p.x = AWidth - AObject.width();
    if (p.y + AObject.height() > AHeight)
        p.y = AHeight - AObject.height();
    AObject.setPosition(p);
}

void TKESTACanvas::NavigationViewMouseDown(float X, float Y)
{
    // The selection is dropped first, because ContentRect leaves selected objects out and PanTo
    // takes its scale from it.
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
    // The content area changes with the pan, so the thumbnail and the view rectangle are worked
    // out again.
    UpdateNavigation();
}

void TKESTACanvas::PanTo(TvgPoint P)
{
    // Measured before the objects move, since the shift changes their bounds.
    const TvgRect r = ContentRect();
    const TvgBitmap& thumb = FNavigationImg->bitmap();
    if (thumb.empty())
        return;
    // Turns thumbnail pixels into board units, with the sign reversed because the drawing moves
    // against the view: at 1000 units over 200 pixels, a view at 60 gives -300.
    const float dx = -P.x * (r.width() / float(thumb.width()));
    const float dy = -P.y * (r.height() / float(thumb.height()));
    for (const auto& o : FObjectList) {
        // P names a place, not a step, so the old shift is taken back before the new one is added.
        // From -200 to -300 the objects move by -100 in all.
        o->Offset(-FPosition.x, -FPosition.y);
        o->Offset(dx, dy);
    }
    // the background picture goes with the drawing on it
    FBackgroundRect = plat::scene::offsetRect(FBackgroundRect, dx - FPosition.x, dy - FPosition.y);
    Redraw();
    Invalidate();
    // Stored last, because the steps above still need the old shift.
    FPosition = {dx, dy};
}

} // namespace lumi::board
