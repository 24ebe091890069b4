/*
 * Draws strokes and shapes while the pointer is still moving. Event feeds points in through Down,
 * Move and Up, and repeated calls of Drawing turn them into ink, one DrawStep at a time, until the
 * result is handed over through OnAddEvent. Pens, markers and brushes smooth a sliding window of
 * input points into a curve; shapes and vectors show a preview control and deliver their result
 * once the pointer is up. Points, end flag and plotter belong to the one live stroke, and a
 * provisional end is drawn on a copy so that this state stays untouched.
 */
#include "board/u_KESTACanvasThreadObject.h"

#include "platform/core/log.h"
#include "platform/gfx/color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace lumi::board {

namespace {

constexpr float kMarkerAngle = 35;
constexpr float kPreviewThickness = 2;
// The rubber band's outline before the drag stretches it.
constexpr const char* kSelectOutline =
    "M 351.860,344.072 L 288.129,344.072 L 288.129,282.197 L 351.860,282.197 Z";

TVector vec(TvgPoint p)
{
    return Vector2D(p.x, p.y);
}

// Grows the rectangle to take in p. It must already be in order, left before right and top before
// bottom.
void include(TvgRect& r, TvgPoint p)
{
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
}

// Orders two opposite corners, so a drag in whichever direction gives a rectangle without negative
// sides.
TvgRect normalised(TvgPoint a, TvgPoint b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The styles of the canvas's stroke and fill brushes, set under the plotter lock (the canvas is
// shared with the plotter's own entries).
void setBrushStyles(TPantoGraph& plotter, plat::gfx::BrushStyle stroke, plat::gfx::BrushStyle fill)
{
    std::lock_guard lk(PlotterLock());
    TvgCanvas* c = plotter.GetCanvas();
    c->setStrokeStyle(stroke);
    c->setFillStyle(fill);
}

void styleOutline(TvgPath& path, float thickness, plat::gfx::Color32 stroke)
{
    path.setThickness(thickness);
    path.setJoin(plat::gfx::LineJoin::Round);
    path.setCap(plat::gfx::LineCap::Round);
    path.setDash(plat::gfx::DashStyle::Dash);
    path.setFillStyle(plat::gfx::BrushStyle::None);
    path.setStroke(stroke);
    path.setHitTest(false);
}

} // namespace

// --- TCustomThreadObject ---------------------------------------------------------------------

TCustomThreadObject::TCustomThreadObject(TPantoGraph* APantoGraph, TColor AColor, float AWidth)
    : FPantoGraph(APantoGraph)
{
    FPantoGraph->SetColor(AColor);
    FPantoGraph->setStrokeThickness(AWidth);
    FEndFlag = false;
}

// Colour and width are not set here, so the copy draws with whatever the given plotter has. The
// callbacks are not copied either, and so a copy reports nothing to the board.
TCustomThreadObject::TCustomThreadObject(const TCustomThreadObject& AFrom, TPantoGraph* APantoGraph)
    : FEndFlag(AFrom.FEndFlag), FPantoGraph(APantoGraph)
{
}

TCustomThreadObject::~TCustomThreadObject() = default;

// Without an override, drawing waits for the pointer to go up.
bool TCustomThreadObject::NeedDrawing()
{
    return FEndFlag;
}

void TCustomThreadObject::Down(TvgPoint p)
{
    FPantoGraph->MoveTo(vec(p));
}

void TCustomThreadObject::Move(TvgPoint) {}

void TCustomThreadObject::Up(TvgPoint)
{
    FEndFlag = true;
}

void TCustomThreadObject::Event(TCustomDrawType MouseEvent, TvgPoint p)
{
    switch (MouseEvent) {
    case cdtDown: Down(p); break;
    case cdtMove: Move(p); break;
    case cdtUp: Up(p); break;
    default: break;
    }
}

// A failed step is logged and goes no further, so one bad step does not end the drawing; a later
// call tries again.
void TCustomThreadObject::Drawing()
{
    try {
        if (NeedDrawing())
            DrawStep();
    } catch (const std::exception& e) {
        plat::core::debugLog(std::string("Live stroke step failed: ") + e.what());
    } catch (...) {
        plat::core::debugLog("Live stroke step failed");
    }
}

void TCustomThreadObject::ReportRect(const TvgRect& ARect)
{
    if (OnInvalidRect)
        OnInvalidRect(ARect);
}

// The pointer leads to a member of this object, and its type depends on the class: a polygon for
// pens, shapes and the selection, path data for vectors. A pen empties its points right after the
// call, so the receiver has to copy what it wants to keep.
void TCustomThreadObject::HandOver(void* AValue)
{
    if (OnAddEvent)
        OnAddEvent(AValue);
}

// --- TCustomThreaadObject_Polygon --------------------------------------------------------------

TCustomThreaadObject_Polygon::TCustomThreaadObject_Polygon(TPantoGraph* APantoGraph, TColor AColor, float AWidth)
    : TCustomThreadObject(APantoGraph, AColor, AWidth)
{
}

TCustomThreaadObject_Polygon::TCustomThreaadObject_Polygon(const TCustomThreaadObject_Polygon& AFrom,
                                                           TPantoGraph* APantoGraph)
    : TCustomThreadObject(AFrom, APantoGraph), FPoints(AFrom.FPoints)
{
}

TCustomThreaadObject_Polygon::~TCustomThreaadObject_Polygon() = default;

// While the pointer is down, drawing waits for more points than the window holds, so that a full
// window remains once the first is dropped: a window of 3 needs 4 points. After the release the
// rest is drawn with shorter windows.
bool TCustomThreaadObject_Polygon::NeedDrawing()
{
    return size_t(std::max(WindowSize(), 0)) < FPoints.size() || FEndFlag;
}

void TCustomThreaadObject_Polygon::Down(TvgPoint p)
{
    try {
        TCustomThreadObject::Down(p);
        AddPoint(p);
    } catch (...) {
        // the press stays as it was; the next event goes on
    }
}

void TCustomThreaadObject_Polygon::Move(TvgPoint p)
{
    TCustomThreadObject::Move(p);
    AddPoint(p);
}

void TCustomThreaadObject_Polygon::Up(TvgPoint p)
{
    TCustomThreadObject::Up(p);
    AddPoint(p);
}

// Drops a point equal to the one before it, so a resting pointer adds nothing, nor does a release
// on the spot of the last move.
void TCustomThreaadObject_Polygon::AddPoint(TvgPoint p)
{
    if (!FPoints.empty() && FPoints.back().x == p.x && FPoints.back().y == p.y)
        return;
    FPoints.push_back(p);
}

// --- TCustomThreadObject_Pen -------------------------------------------------------------------

TCustomThreadObject_Pen::TCustomThreadObject_Pen(TPantoGraph* APantoGraph, TColor AColor, float AWidth)
    : TCustomThreaadObject_Polygon(APantoGraph, AColor, AWidth)
{
}

TCustomThreadObject_Pen::TCustomThreadObject_Pen(const TCustomThreadObject_Pen& AFrom, TPantoGraph* APantoGraph)
    : TCustomThreaadObject_Polygon(AFrom, APantoGraph),
      FStep(AFrom.FStep),
      FDrawPoint(AFrom.FDrawPoint),
      FLayerPoints(AFrom.FLayerPoints)
{
}

TCustomThreadObject_Pen::~TCustomThreadObject_Pen() = default;

// Overridden in the marker and the brush, so that the copy draws its curve the way the live stroke
// does.
std::unique_ptr<TCustomThreadObject_Pen> TCustomThreadObject_Pen::CopyOn(TPantoGraph& APlotter) const
{
    return std::unique_ptr<TCustomThreadObject_Pen>(new TCustomThreadObject_Pen(*this, &APlotter));
}

float TCustomThreadObject_Pen::InkReach() const
{
    return FPantoGraph->StrokeThickness();
}

// Tells which area DrawProvisional may ink. There is none before the first point or after the
// release, when the stroke itself draws to its end.
std::optional<TvgRect> TCustomThreadObject_Pen::ProvisionalBounds() const
{
    if (FEndFlag || FPoints.empty())
        return std::nullopt;
    // Every curve point lies within the window's control points, and every segment starts at the
    // line's end or at the last recorded point.
    const TvgPoint at = FPantoGraph->LastPoint();
    TvgRect r{at.x, at.y, at.x, at.y};
    for (const TvgPoint& p : FPoints)
        include(r, p);
    for (const TvgPoint& p : FDrawPoint)
        include(r, p);
    if (!FLayerPoints.empty())
        include(r, FLayerPoints.back());
    const float reach = InkReach() + 2;   // the width, the halo and the smoothing of the edge
    return TvgRect{r.left - reach, r.top - reach, r.right + reach, r.bottom + reach};
}

// Shows the line up to the pointer although the live stroke still lags behind by a window. A copy
// is ended at the last input point and drawn out on the given plotter; points, window and step of
// the live stroke do not change. Returns the points the copy hands over, or none if there is no
// open stroke.
TvgPolygon TCustomThreadObject_Pen::DrawProvisional(TPantoGraph& APlotter) const
{
    if (FEndFlag || FPoints.empty())
        return {};
    const std::unique_ptr<TCustomThreadObject_Pen> end = CopyOn(APlotter);
    TvgPolygon handed;
    // Must be set before DrawPending, during which the hand-over comes. The points are copied
    // because the stroke clears its own afterwards.
    end->OnAddEvent = [&handed](void* AValue) { handed = *static_cast<const TvgPolygon*>(AValue); };
    end->Up(FPoints.back());   // lifted where the pointer is: drawn on to it
    end->DrawPending();
    return handed;
}

void TCustomThreadObject_Pen::Down(TvgPoint p)
{
    FStep = 0;
    // The press point is recorded first, so the finished line begins exactly there.
    AddLayerPoint(p);
    TCustomThreaadObject_Polygon::Down(p);
}

// Thins out the recorded line: a point within one whole unit of the last on both axes is refused.
// After (10, 10), the point (11.4, 9) is dropped and (12, 10) is kept. The result tells the marker
// and the brush whether there is anything to draw.
bool TCustomThreadObject_Pen::AddLayerPoint(TvgPoint p)
{
    if (!FLayerPoints.empty()) {
        const TvgPoint l = FLayerPoints.back();
        if (std::abs(roundToInt(l.x) - roundToInt(p.x)) <= 1 && std::abs(roundToInt(l.y) - roundToInt(p.y)) <= 1)
            return false;
    }
    FLayerPoints.push_back(p);
    return true;
}

TvgPoint TCustomThreadObject_Pen::LastLayerPoint(TvgPoint p) const
{
    return FLayerPoints.empty() ? p : FLayerPoints.back();
}

// Draws one curve point per call. A window of input points is held in FDrawPoint while FStep
// climbs by 0.1; then the first input point is dropped and the next window begins. After the
// release the windows shrink until no point is left, and the recorded line is handed over.
void TCustomThreadObject_Pen::DrawStep()
{
    if (FPoints.empty())   // nothing to draw towards (only after the hand-over)
        return;
    setBrushStyles(*FPantoGraph, plat::gfx::BrushStyle::Solid, plat::gfx::BrushStyle::None);
    FPantoGraph->setOpacity(1);
    const TvgPoint last = FPantoGraph->LastPoint();
    const TvgRect r{last.x, last.y, last.x, last.y};
    if (FDrawPoint.empty()) {
        const size_t n = std::min(size_t(std::max(WindowSize(), 0)), FPoints.size());
        FDrawPoint.assign(FPoints.begin(), FPoints.begin() + std::ptrdiff_t(n));
    }
    TvgPoint c;
    TvgRect grown = r;
    DrawCurve(c, r, grown);
    if (OnInvalidRect) {
        // The thickness is read after DrawCurve because a brush changes it there.
        const float half = FPantoGraph->StrokeThickness() / 2;
        const TvgRect n = grown.normalized();
        ReportRect({n.left - half, n.top - half, n.right + half, n.bottom + half});
    }
    FStep = FStep + 0.1f;
    // With a window of 3 the limit is 1/3 + 0.1, about 0.433: steps 0.1 to 0.4 stay and 0.5 moves
    // on. That makes five curve points, at 0, 0.1, 0.2, 0.3 and 0.4.
    if (1.0 / WindowSize() + 0.1 > double(FStep))
        return;   // the window stays for the next curve point
    FStep = 0;
    FPoints.erase(FPoints.begin());
    if (FEndFlag && FPoints.size() == 1) {
        // the release point is left: the last window draws the line on to it
    } else if (!FPoints.empty()) {
        // The curve stops part of the way along its window. Starting the next one at the plotter's
        // last point keeps the line free of gaps.
        FPoints.front() = FPantoGraph->LastPoint();   // go on from the end of the line drawn so far
    } else {
        // Handed over before it is cleared, as the receiver gets a pointer to these very points.
        HandOver(&FLayerPoints);
        FLayerPoints.clear();
        FEndFlag = true;
    }
    FDrawPoint.clear();
}

// Draws the rest of the stroke in one go. Drawing swallows errors, so without the bound a step
// that fails each time would keep the loop running for ever. Ten points allow 66 steps where about
// 50 are needed.
void TCustomThreadObject_Pen::DrawPending()
{
    // five curve points an input point; the bound only ends a step that cannot go on
    size_t bound = 6 * FPoints.size() + 6;
    while (!FPoints.empty() && NeedDrawing() && bound-- > 0)
        Drawing();
}

void TCustomThreadObject_Pen::DrawCurve(TvgPoint& C, const TvgRect& RIn, TvgRect& ROut)
{
    C = BezierPoint(FDrawPoint, FStep);
    // Read before C is recorded; afterwards the last point could be C itself and the segment would
    // have no length. The pen draws to C even if the record refuses it.
    const TvgPoint l = LastLayerPoint(C);
    AddLayerPoint(C);
    FPantoGraph->MoveTo(vec(l));
    FPantoGraph->LineTo(vec(C));
    ROut = RIn;
    include(ROut, C);
}

// --- TCustomThreadObject_Marker ----------------------------------------------------------------

TCustomThreadObject_Marker::TCustomThreadObject_Marker(TPantoGraph* APantoGraph, TColor AColor, float AWidth)
    : TCustomThreadObject_Pen(APantoGraph, AColor, AWidth), FThickness(AWidth)
{
}

TCustomThreadObject_Marker::TCustomThreadObject_Marker(const TCustomThreadObject_Marker& AFrom,
                                                       TPantoGraph* APantoGraph)
    : TCustomThreadObject_Pen(AFrom, APantoGraph), FThickness(AFrom.FThickness)
{
}

std::unique_ptr<TCustomThreadObject_Pen> TCustomThreadObject_Marker::CopyOn(TPantoGraph& APlotter) const
{
    return std::unique_ptr<TCustomThreadObject_Pen>(new TCustomThreadObject_Marker(*this, &APlotter));
}

void TCustomThreadObject_Marker::Down(TvgPoint p)
{
    // Noted before the inherited Down records the press point, after which the list is no longer
    // empty.
    const bool first = FLayerPoints.empty();
    TCustomThreadObject_Pen::Down(p);
    if (!first || !HasStartDot())
        return;
    // the stored marker's starting dot: 5 wide at the press point rounded to whole units
    setBrushStyles(*FPantoGraph, plat::gfx::BrushStyle::Solid, plat::gfx::BrushStyle::Solid);
    FPantoGraph->setOpacity(0.1f);
    // The dot borrows the plotter, so the stroke's own width is set again afterwards and the pen
    // goes back to the exact press point. A press at (10.4, 20.6) puts the dot at (10, 21), and
    // the reported area reaches 4 to each side of it.
    const float width = FPantoGraph->StrokeThickness();
    FPantoGraph->setStrokeThickness(5);
    const TvgPoint at{float(roundToInt(p.x)), float(roundToInt(p.y))};
    FPantoGraph->PointAt(vec(at));
    FPantoGraph->setStrokeThickness(width);
    FPantoGraph->MoveTo(vec(p));
    ReportRect({at.x - 4, at.y - 4, at.x + 4, at.y + 4});
}

void TCustomThreadObject_Marker::DrawCurve(TvgPoint& C, const TvgRect& RIn, TvgRect& ROut)
{
    C = BezierPoint(FDrawPoint, FStep);
    const TvgPoint l = LastLayerPoint(C);
    ROut = RIn;
    // Only towards a recorded point, as the stored marker draws: a quad more over the same spot
    // would darken the translucent ink there (the seams where a resting end met the line).
    if (!AddLayerPoint(C))
        return;
    setBrushStyles(*FPantoGraph, plat::gfx::BrushStyle::Solid, plat::gfx::BrushStyle::Solid);
    FPantoGraph->setOpacity(0.1f);
    TvgPolygon quad;
    MarkerQuad(l, C, kMarkerAngle, FThickness, quad);
    FPantoGraph->FillPolygon(quad);
    // Filling is no line, so the pen is moved to C by hand: DrawStep takes the plotter's last
    // point as the start of the next window.
    FPantoGraph->MoveTo(vec(C));
    const float half = FThickness / 2;
    for (const TvgPoint& q : quad) {
        include(ROut, {q.x - half, q.y - half});
        include(ROut, {q.x + half, q.y + half});
    }
}

// --- TCustomThreadObject_Brush -----------------------------------------------------------------

TCustomThreadObject_Brush::TCustomThreadObject_Brush(TPantoGraph* APantoGraph, TColor AColor, float AWidth,
                                                     float ABrushSensitivity)
    : TCustomThreadObject_Marker(APantoGraph, AColor, AWidth), FBrushSensitivity(ABrushSensitivity)
{
    // The inherited constructor has set the full width on the plotter. The brush starts thin
    // instead, at 1, and lets the width develop from segment to segment; the full width stays in
    // FThickness.
    FPantoGraph->setStrokeThickness(1);
    FLastPressure = 1;
}

TCustomThreadObject_Brush::TCustomThreadObject_Brush(const TCustomThreadObject_Brush& AFrom, TPantoGraph* APantoGraph)
    : TCustomThreadObject_Marker(AFrom, APantoGraph),
      FBrushSensitivity(AFrom.FBrushSensitivity),
      FLastPressure(AFrom.FLastPressure)
{
}

std::unique_ptr<TCustomThreadObject_Pen> TCustomThreadObject_Brush::CopyOn(TPantoGraph& APlotter) const
{
    return std::unique_ptr<TCustomThreadObject_Pen>(new TCustomThreadObject_Brush(*this, &APlotter));
}

// Each width is worked out from the previous one, the nominal thickness and the length of the
// segment, and is then kept for the next. Refused points change neither ink nor width. LineTo goes
// on from the plotter's last point, so no MoveTo is needed.
void TCustomThreadObject_Brush::DrawCurve(TvgPoint& C, const TvgRect& RIn, TvgRect& ROut)
{
    C = BezierPoint(FDrawPoint, FStep);
    const TvgPoint l = LastLayerPoint(C);
    ROut = RIn;
    if (!AddLayerPoint(C))
        return;   // within a pixel of the last segment's end: nothing to draw
    include(ROut, C);
    const float w = BrushWidthStep(FLastPressure, FThickness, PointDistance(l, C));
    FLastPressure = w;
    FPantoGraph->setStrokeThickness(w);
    FPantoGraph->LineTo(vec(C));
}

// --- TCustomThreadObject_Shape -----------------------------------------------------------------

TCustomThreadObject_Shape::TCustomThreadObject_Shape(TvgObject* AParent, TPantoGraph* APantoGraph, TColor AColor,
                                                     float AWidth)
    : TCustomThreaadObject_Polygon(APantoGraph, AColor, AWidth), FPaintBox(new TvgPaintBox(AParent))
{
    // The preview lies under the pointer during the drag; without this it could catch the events
    // meant for the board.
    FPaintBox->setHitTest(false);
    FPaintBox->setClipChildren(true);
    FPaintBox->onPaint = [this](TvgPaintBox& sender, TvgCanvas& canvas) { PaintPreview(sender, canvas); };
}

TCustomThreadObject_Shape::~TCustomThreadObject_Shape()
{
    // The handler captures this object, so it is removed before the paint box goes.
    FPaintBox->onPaint = nullptr;
    FPaintBox->setVisible(false);   // only the preview's area is repainted, not the whole board
    delete FPaintBox;
}

// Unlike a freehand line, a shape keeps just two points, the press and the latest position. The
// paint box follows them: pressed at (50, 80) and now at (20, 100), it stands at (20, 80) and
// measures 30 x 20.
void TCustomThreadObject_Shape::AddPoint(TvgPoint p)
{
    if (FPoints.empty())
        FPoints = {p, p};
    FPoints[1] = p;
    const TvgRect r = Bounds();
    FPaintBox->setBounds(r.left, r.top, r.width(), r.height());
}

TvgRect TCustomThreadObject_Shape::Bounds() const
{
    return FPoints.size() < 2 ? TvgRect{} : normalised(FPoints[0], FPoints[1]);
}

// The points relative to the preview's corner. Their order is kept, so a line retains its
// direction: (50, 80) and (20, 100) become (30, 0) and (0, 20).
TvgPolygon TCustomThreadObject_Shape::LocalPoints() const
{
    TvgPolygon local = FPoints;
    const TvgRect r = Bounds();
    OffsetPolygon(local, -r.left, -r.top);
    return local;
}

void TCustomThreadObject_Shape::DrawStep()
{
    if (!FEndFlag)
        return;
    DrawFinal();
    HandOver(&FPoints);
}

// Just reports the changed area, widened by half the stroke. Overrides draw their shape first and
// then call this.
void TCustomThreadObject_Shape::DrawFinal()
{
    if (!OnInvalidRect)
        return;
    const float half = FPantoGraph->StrokeThickness() / 2;
    const TvgRect r = Bounds();
    ReportRect({r.left - half, r.top - half, r.right + half, r.bottom + half});
}

// Draws on the paint box's canvas with a plotter of its own, whose world range equals the box size
// so that one unit is one canvas unit. The lock covers the reading of the live plotter's colour
// and the dash changes; DrawPreview runs between them without it.
void TCustomThreadObject_Shape::PaintPreview(TvgPaintBox& Sender, TvgCanvas& Canvas)
{
    Canvas.saveState();
    if (FPoints.size() == 2) {
        const float w = Sender.width(), h = Sender.height();
        TPantoGraph plotter(&Canvas, roundToInt(w), roundToInt(h));
        plotter.setOpacity(1);
        {
            std::lock_guard lk(PlotterLock());
            Canvas.setStrokeColor(FPantoGraph->GetCanvas()->state().strokeColor);
            Canvas.setDash(plat::gfx::DashStyle::Dash);
        }
        plotter.setStrokeThickness(kPreviewThickness);
        plotter.WorldCoordinatesRange(0, w, 0, h);
        plotter.ViewPort(0, 1, 0, 1);
        plotter.SetClipping(false);
        DrawPreview(plotter);
        std::lock_guard lk(PlotterLock());
        Canvas.setDash(plat::gfx::DashStyle::Solid);
    }
    Canvas.restoreState();
}

// The stroke runs along the middle of the shape's edge, and its outer half would fall outside the
// preview. At a thickness of 2, a 100 x 60 box is drawn from (1, 1) to (99, 59). There must be two
// points, which PaintPreview checks.
void TCustomThreadObject_Shape::PreviewBox(TPantoGraph& APlotter, TBoxCall ABox)
{
    // the local bounding rectangle shrunk by half the preview's stroke on every side
    const TvgPolygon local = LocalPoints();
    const TvgRect r = normalised(local[0], local[1]);
    const float half = APlotter.StrokeThickness() / 2;
    (APlotter.*ABox)(Vector2D(r.left + half, r.top + half), Vector2D(r.right - half, r.bottom - half));
}

void TCustomThreadObject_Shape::FinalBox(TBoxCall ABox)
{
    FPantoGraph->setOpacity(1);
    const TvgRect r = Bounds();
    ((*FPantoGraph).*ABox)(Vector2D(r.left, r.top), Vector2D(r.right, r.bottom));
    // Named with its class on purpose: a plain call would go to the override that called FinalBox,
    // and so round without end.
    TCustomThreadObject_Shape::DrawFinal();
}

void TCustomThreadObject_Line::DrawPreview(TPantoGraph& APlotter)
{
    // Uses the points themselves and not the ordered box, which would turn a line drawn upwards
    // into the other diagonal.
    APlotter.Polygon(LocalPoints());
}

void TCustomThreadObject_Line::DrawFinal()
{
    FPantoGraph->setOpacity(1);
    FPantoGraph->Polygon(FPoints);
    TCustomThreadObject_Shape::DrawFinal();
}

void TCustomThreadObject_Rectangle::DrawPreview(TPantoGraph& APlotter)
{
    PreviewBox(APlotter, &TPantoGraph::Rectangle);
}

void TCustomThreadObject_Rectangle::DrawFinal()
{
    FinalBox(&TPantoGraph::Rectangle);
}

void TCustomThreadObject_Ellipse::DrawPreview(TPantoGraph& APlotter)
{
    PreviewBox(APlotter, &TPantoGraph::Ellipse);
}

void TCustomThreadObject_Ellipse::DrawFinal()
{
    FinalBox(&TPantoGraph::Ellipse);
}

// --- TCustomThreadObject_Vector ----------------------------------------------------------------

TCustomThreadObject_Vector::TCustomThreadObject_Vector(TvgObject* AParent, TPantoGraph* APantoGraph, TColor AColor,
                                                       float AWidth)
    : TCustomThreadObject(APantoGraph, AColor, AWidth), FPath(new TvgPath(AParent))
{
    styleOutline(*FPath, 2, plat::gfx::opaque(plat::gfx::fromClassColor(AColor)));
    FPath->setClipChildren(true);
}

TCustomThreadObject_Vector::~TCustomThreadObject_Vector()
{
    FPath->setVisible(false);   // only the outline's area is repainted, not the whole board
    delete FPath;
}

// Moves the path so that its bounds begin at (0, 0). DrawStep depends on this, as it scales the
// points without first taking off a corner.
void TCustomThreadObject_Vector::SetData(const std::string& Value)
{
    TvgPathData data;
    data.setText(Value);   // a malformed text leaves the data empty
    const TvgRect b = data.bounds();
    data.offset(-b.left, -b.top);
    FPath->setData(data);
}

void TCustomThreadObject_Vector::Down(TvgPoint p)
{
    TCustomThreadObject::Down(p);
    FTopleft = p;
    FPath->setBounds(p.x, p.y, 0, 0);
}

void TCustomThreadObject_Vector::Move(TvgPoint p)
{
    // Taken before the bounds change, since afterwards the old area is no longer known.
    const TvgRect before = FPath->absoluteRect();
    const TvgRect r = normalised(FTopleft, p);
    FPath->setBounds(r.left, r.top, r.width(), r.height());
    ReportRect(before);   // the board clears what lay under the old outline
}

// Hides the outline but leaves its position and size, from which DrawStep fits the result.
void TCustomThreadObject_Vector::Up(TvgPoint p)
{
    TCustomThreadObject::Up(p);
    FPath->setVisible(false);
}

// Fits a copy of the path to the dragged rectangle. With data of 60 x 60 and an outline of 120 x
// 30 at (10, 20), the point (60, 60) goes to (130, 50). Data without width or height cannot be
// scaled and is handed over as it is.
void TCustomThreadObject_Vector::DrawStep()
{
    if (!FEndFlag)
        return;
    FFitted = FPath->data();
    const TvgRect b = FFitted.bounds();
    const float dw = b.width(), dh = b.height();
    if (dw != 0 && dh != 0) {
        const float w = FPath->width(), h = FPath->height();
        const TvgPoint at = FPath->position();
        for (size_t i = 0; i < FFitted.count(); ++i) {
            TvgPoint& q = FFitted[i].point;
            q = {w * q.x / dw + at.x, h * q.y / dh + at.y};
        }
    }
    HandOver(&FFitted);
}

// --- TCustomThreadObject_VectorSelect ----------------------------------------------------------

TCustomThreadObject_VectorSelect::TCustomThreadObject_VectorSelect(TvgObject* AParent, TPantoGraph* APantoGraph,
                                                                   TColor AColor, float AWidth)
    : TCustomThreadObject_Vector(AParent, APantoGraph, AColor, AWidth)
{
    FPath->setThickness(1);
    FPath->setStroke(0xFFFFFFFFu);
    // A black outline inside the white one, so that one of the two stands out on light and on dark
    // ground. It is a child of the outer path and, aligned to its client area, follows its size
    // during the drag.
    FShasowPath = new TvgPath(FPath);
    styleOutline(*FShasowPath, 1, 0xFF000000u);
    const float inset = FPath->style().thickness;
    FShasowPath->setPadding({inset, inset, inset, inset});
    FShasowPath->setAlign(plat::scene::Align::Client);
    // Comes last because SetData also fills the inner path, which has to exist by then.
    SetData(kSelectOutline);
}

TCustomThreadObject_VectorSelect::~TCustomThreadObject_VectorSelect()
{
    FPolygon.clear();
    // The child is deleted here, before the inherited destructor deletes its parent.
    delete FShasowPath;
}

void TCustomThreadObject_VectorSelect::SetData(const std::string& Value)
{
    TCustomThreadObject_Vector::SetData(Value);
    FShasowPath->setData(FPath->data());
}

// Keeps the press point and the latest position, which together describe the selected area.
void TCustomThreadObject_VectorSelect::Track(TvgPoint p)
{
    if (FPolygon.empty())
        FPolygon = {p, p};
    FPolygon[1] = p;
}

void TCustomThreadObject_VectorSelect::Down(TvgPoint p)
{
    TCustomThreadObject_Vector::Down(p);
    Track(p);
}

void TCustomThreadObject_VectorSelect::Move(TvgPoint p)
{
    TCustomThreadObject_Vector::Move(p);
    Track(p);
}

void TCustomThreadObject_VectorSelect::Up(TvgPoint p)
{
    TCustomThreadObject_Vector::Up(p);
    Track(p);
    FShasowPath->setVisible(false);
}

// Delivers the two corner points, not a fitted path, and puts no ink on the board.
void TCustomThreadObject_VectorSelect::DrawStep()
{
    if (FEndFlag)
        HandOver(&FPolygon);
}

} // namespace lumi::board
