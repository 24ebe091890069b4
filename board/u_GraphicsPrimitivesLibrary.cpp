/*
 * Draws world-coordinate shapes on a canvas in pixels. A point passes through pipeline (polar
 * conversion, then the stored transform) and WorldToPixel (projection for 3D, then scaling into
 * the viewport) before a pixel helper draws it. WorldCoordinatesRange and ViewPort set the two
 * rectangles behind that scaling, and rescale joins them. The current point is kept twice, as
 * uSaveX in world terms for clipping and as iSave and jSave in pixels for drawing.
 */
#include "board/u_GraphicsPrimitivesLibrary.h"

#include "platform/gfx/color.h"

#include <algorithm>

namespace lumi::board {

// One mutex serves all plotters. It is not recursive, so a method that holds it must not call one
// that takes it; LineTo therefore draws through LineToPixel, which takes no lock.
std::mutex& PlotterLock()
{
    static std::mutex lock;   // no constructor that depends on another static
    return lock;
}

namespace {
constexpr float kLineHalo = 0.1f;
constexpr float kRectangleHalo = 0.2f;
} // namespace

TPantoGraph::TPantoGraph(TvgCanvas* PantoCanvas, int Width, int Height) : Canvas(PantoCanvas)
{
    // The size must be stored before ViewPort runs, because ViewPort multiplies its fractions by
    // it.
    iMax = Width;
    jMax = Height;
    xform2D.size = 1;
    xform3D.size = 1;
    WorldCoordinatesRange(0, 1, 0, 1);
    ViewPort(0, 1, 0, 1);
    uSaveW = Vector3D(0, 0, 0);
}

// Only the size changes here; the viewport's pixel edges and the scale stay as they were until
// ViewPort is called again.
void TPantoGraph::setSize(int width, int height)
{
    iMax = width;
    jMax = height;
}

void TPantoGraph::rescale()
{
    // An empty world window would divide by zero: it maps everything onto the viewport's corner.
    xPixel = xEast != xWest ? (iEast - iWest) / (xEast - xWest) : 0.0;
    // The scale is pixels per world unit: a window from 0 to 10 on pixels 0 to 500 gives 50.
    yPixel = yNorth != ySouth ? (jNorth - jSouth) / (yNorth - ySouth) : 0.0;
    // Both forms of the current point go back to the window's lower corner, so a line begun before
    // a change of window or viewport does not continue after it.
    uSaveX = Vector2D(xWest, ySouth);
    iSave = float(iWest);
    jSave = float(jSouth);
}

void TPantoGraph::WorldCoordinatesRange(double xMin, double xMax, double yMin, double yMax)
{
    xWest = xMin;
    xEast = xMax;
    ySouth = yMin;
    yNorth = yMax;
    // Centre and half-size of the window, which Project uses to place perspective points.
    vcx = (xMax + xMin) / 2;
    vcy = (yMax + yMin) / 2;
    vsx = (xMax - xMin) / 2;
    vsy = (yMax - yMin) / 2;
    rescale();
}

void TPantoGraph::ViewPort(double xFractionMin, double xFractionMax, double yFractionMin, double yFractionMax)
{
    iWest = roundToInt(xFractionMin * iMax);
    iEast = roundToInt(xFractionMax * iMax);
    jSouth = roundToInt(yFractionMin * jMax);
    jNorth = roundToInt(yFractionMax * jMax);
    rescale();
}

void TPantoGraph::WorldToPixel(const TVector& v, float& i, float& j) const
{
    // A 3D point is first projected to window coordinates; a 2D point is scaled as it is.
    TVector u = v;
    if (v.size == 4)
        Project(v, u);
    i = float((u.x - xWest) * xPixel + iWest);
    j = float((double(u.y) - ySouth) * yPixel + jSouth);
}

void TPantoGraph::PixelToWorld(int i, int j, bool& visible, double& x, double& y) const
{
    visible = iWest <= i && i <= iEast && jSouth <= (jMax - j) && (jMax - j) <= jNorth;
    // A scale of zero, from an empty window or viewport, cannot be inverted, so such a point is
    // reported as not visible at 0, 0.
    if (visible && xPixel != 0 && yPixel != 0) {
        x = (i - iWest) / xPixel + xWest;
        y = (jMax - j - jSouth) / yPixel + ySouth;
    } else {
        visible = false;
        x = 0;
        y = 0;
    }
}

void TPantoGraph::SetColor(TColor color)
{
    std::lock_guard lk(PlotterLock());
    const plat::gfx::Color32 c = plat::gfx::fromClassColor(color);
    Canvas->setStrokeColor(c);
    Canvas->setFillColor(c);
}

void TPantoGraph::SetColor(const std::string& color)
{
    std::lock_guard lk(PlotterLock());
    // Text that does not parse as a colour gives black.
    const plat::gfx::Color32 c = plat::gfx::parseColorText(color).value_or(plat::gfx::kBlack);
    Canvas->setStrokeColor(c);
    Canvas->setFillColor(c);
}

// The polar conversion comes first because the transform's matrix works on Cartesian components.
// The result has size 1 when v has.
TVector TPantoGraph::pipeline(const TVector& v) const
{
    TVector w = PolarToCartesian(coordinate, v);
    TVector r;
    VectorTransform(w, r);
    return r;
}

void TPantoGraph::MoveTo(const TVector& v)
{
    std::lock_guard lk(PlotterLock());
    uSaveX = pipeline(v);
    float i, j;
    WorldToPixel(uSaveX, i, j);
    // When clipping rejects the point, only the pixel position stays behind; uSaveX has already
    // moved, and LineTo starts from it and sets the pixel position once a line enters the window.
    if (!ClipFlag || (iWest <= i && i <= iEast && jSouth <= j && j <= jNorth))
        MoveToPixel(i, j);
}

void TPantoGraph::PointAt(const TVector& v)
{
    std::lock_guard lk(PlotterLock());
    uSaveX = pipeline(v);
    float i, j;
    WorldToPixel(uSaveX, i, j);
    if (!ClipFlag || (iWest <= i && i <= iEast && jSouth <= j && j <= jNorth))
        DotAtPixel(i, j);
}

void TPantoGraph::LineTo(const TVector& v)
{
    std::lock_guard lk(PlotterLock());
    const TVector vt = pipeline(v);
    float i, j;
    if (!ClipFlag) {
        WorldToPixel(vt, i, j);
        LineToPixel(i, j);
    } else {
        // Clip changes its arguments, so it works on copies and uSaveX stays available for the
        // comparison below.
        TVector a = uSaveX, b = vt;
        bool visible = false;
        Clip(a, b, visible);
        if (visible) {
            // The start differs from uSaveX only when it was cut, and then the pixel position must
            // jump to the entry point. In a window from 0 to 10, a line from (-5, 5) to (5, 5)
            // starts drawing at (0, 5).
            if (a.x != uSaveX.x || a.y != uSaveX.y || (a.size == 4 && a.z != uSaveX.z)) {
                WorldToPixel(a, i, j);
                MoveToPixel(i, j);
            }
            WorldToPixel(b, i, j);
            LineToPixel(i, j);
        }
    }
    // The uncut end is kept, so the next segment has its true direction even when this one left
    // the window.
    uSaveX = vt;
}

TvgPoint TPantoGraph::toPixel(const TvgPoint& p)
{
    uSaveX = pipeline(Vector2D(p.x, p.y));
    float i, j;
    WorldToPixel(uSaveX, i, j);
    return {i, j};
}

// The first point becomes a Move and the later ones Lines. No closing element is added, and no
// points give an empty path, which strokePath skips.
plat::gfx::Path TPantoGraph::pixelPath(const TvgPolygon& v)
{
    plat::gfx::Path path;
    path.reserve(v.size());
    for (size_t k = 0; k < v.size(); ++k)
        path.push_back({k == 0 ? plat::gfx::PathKind::Move : plat::gfx::PathKind::Line, toPixel(v[k])});
    return path;
}

void TPantoGraph::strokePath(const plat::gfx::Path& path, float haloOpacity, float coreOpacity)
{
    if (path.empty())
        return;
    const plat::gfx::RectF bounds = plat::gfx::pathBounds(path);
    Canvas->setCap(plat::gfx::LineCap::Round);
    Canvas->setJoin(plat::gfx::LineJoin::Round);
    // The wide, faint stroke goes down first and the core on top of it. Thickness is read once and
    // put back before the core, so a thickness of 3 gives a halo of 5 and leaves 3 on the canvas.
    const float t = Canvas->thickness();
    Canvas->setThickness(t + 2);
    Canvas->drawPath(path, bounds, haloOpacity);
    Canvas->setThickness(t);
    Canvas->drawPath(path, bounds, coreOpacity);
}

void TPantoGraph::Polygon(const TvgPolygon& v)
{
    std::lock_guard lk(PlotterLock());
    strokePath(pixelPath(v), kLineHalo, FOpacity);
}

void TPantoGraph::FlushPolygon(const TvgPolygon& v)
{
    std::lock_guard lk(PlotterLock());
    // Stronger than Polygon: the halo takes the plotter's opacity and the core is fully opaque.
    strokePath(pixelPath(v), FOpacity, 1.0f);
}

void TPantoGraph::FillPolygon(const TvgPolygon& v)
{
    std::lock_guard lk(PlotterLock());
    TvgPolygon pixels;
    pixels.reserve(v.size());
    for (const TvgPoint& p : v)
        pixels.push_back(toPixel(p));
    // Two passes make the fill denser than FOpacity alone: with ordinary alpha blending, 0.5 twice
    // covers 0.75.
    Canvas->fillPolygon(pixels, FOpacity);
    Canvas->fillPolygon(pixels, FOpacity);
}

void TPantoGraph::Rectangle(const TVector& a, const TVector& b)
{
    float i1, j1, i2, j2;
    WorldToPixel(pipeline(a), i1, j1);
    WorldToPixel(pipeline(b), i2, j2);
    // The helper takes both i values first and then both j values, unlike the corner order used
    // above.
    RectangleAtPixels(i1, i2, j1, j2);
}

void TPantoGraph::Ellipse(const TVector& a, const TVector& b)
{
    std::lock_guard lk(PlotterLock());
    float i1, j1, i2, j2;
    WorldToPixel(pipeline(a), i1, j1);
    WorldToPixel(pipeline(b), i2, j2);
    // The two points may be any opposite corners, so the rectangle is normalized before it is
    // drawn.
    const plat::gfx::RectF r = plat::gfx::RectF{i1, j1, i2, j2}.normalized();
    Canvas->setCap(plat::gfx::LineCap::Round);
    Canvas->setJoin(plat::gfx::LineJoin::Round);
    const float t = Canvas->thickness();
    Canvas->setThickness(t + 2);
    Canvas->drawEllipse(r, kLineHalo);
    Canvas->setThickness(t);
    Canvas->drawEllipse(r, FOpacity);
}

void TPantoGraph::FillEllipse(const TVector& a, const TVector& b)
{
    std::lock_guard lk(PlotterLock());
    float i1, j1, i2, j2;
    WorldToPixel(pipeline(a), i1, j1);
    WorldToPixel(pipeline(b), i2, j2);
    Canvas->fillEllipse(plat::gfx::RectF{i1, j1, i2, j2}.normalized(), FOpacity);
}

void TPantoGraph::TextOut(const TVector& v, const std::string&)
{
    float i, j;
    WorldToPixel(pipeline(v), i, j);
}

void TPantoGraph::SetRelativeBase(const TVector& v)
{
    // The base is kept as given, before polar conversion and transform; MoveTo applies those to
    // its own copy and takes the lock itself.
    uSaveW = v;
    MoveTo(v);
}

// Size 1 alone switches the transform off, since VectorTransform tests the size; the matrix cells
// keep their old values.
void TPantoGraph::ClearTransform(TDimension d)
{
    (d == dimen2D ? xform2D : xform3D).size = 1;
}

void TPantoGraph::GetTransform(TDimension d, TMatrix& a) const
{
    a = d == dimen2D ? xform2D : xform3D;
}

void TPantoGraph::SetTransform(const TMatrix& a)
{
    // The matrix's size picks the slot. Any other size is ignored, so passing a matrix of size 1
    // does not clear a transform; ClearTransform does.
    if (a.size == 3)
        xform2D = a;
    else if (a.size == 4)
        xform3D = a;
}

void TPantoGraph::VectorTransform(const TVector& u, TVector& v) const
{
    if (u.size == 1) {
        v = TVector{};
        return;
    }
    // A transform is applied only when its size matches the vector's, so the size error of
    // TransformVector cannot arise here. Otherwise the vector passes through unchanged.
    if (u.size == 3 && xform2D.size == 3)
        v = TransformVector(u, xform2D);
    else if (u.size == 4 && xform3D.size == 4)
        v = TransformVector(u, xform3D);
    else
        v = u;
}

// Gives one bit for each side the point lies beyond: 8 low x, 4 high x, 2 low y, 1 high y, and 0
// when inside. In a window from 0 to 10 on both axes, (-1, 12) gives 8 + 1 = 9. A 3D point is
// tested against the planes x = ±z and y = ±z instead, which Project maps to the window's edges in
// perspective.
int TPantoGraph::OutCode(const TVector& u) const
{
    int code = 0;
    if (u.size == 4) {
        if (u.x < -u.z)
            code |= 8;
        else if (u.x > u.z)
            code |= 4;
        if (u.y < -u.z)
            code |= 2;
        else if (u.y > u.z)
            code |= 1;
    } else {
        if (u.x < xWest)
            code |= 8;
        else if (u.x > xEast)
            code |= 4;
        if (u.y < ySouth)
            code |= 2;
        else if (u.y > yNorth)
            code |= 1;
    }
    return code;
}

void TPantoGraph::ClipIntersect2D(TVector& u, const TVector& o, int code) const
{
    // Moves u along the line towards o onto one edge, x edges first; a point beyond two edges may
    // need another round in Clip. With the west edge at 0, the line from (-10, -5) to (10, 15) is
    // cut at y = -5 + 20 * 10 / 20 = 5. The old coordinates are saved because u is overwritten on
    // the way.
    const double x1 = u.x, y1 = u.y, x2 = o.x, y2 = o.y;
    if (code & (8 | 4)) {
        const double x = (code & 8) ? xWest : xEast;
        u.y = float(x2 != x1 ? y1 + (y2 - y1) * (x - x1) / (x2 - x1) : y1);
        u.x = x;
    } else {
        const double y = (code & 2) ? ySouth : yNorth;
        u.x = y2 != y1 ? x1 + (x2 - x1) * (y - y1) / (y2 - y1) : x1;
        u.y = float(y);
    }
}

void TPantoGraph::ClipIntersect3D(TVector& u, const TVector& o, int code) const
{
    // t is the fraction of the way from u to o at which the line meets the plane. For x = -z, from
    // (-4, 0, 2) to (0, 0, 2), den is 4 and t is (-2 + 4) / 4 = 0.5, giving (-2, 0, 2). A line
    // parallel to the plane has den 0, and u then stays in place.
    const double x1 = u.x, y1 = u.y, z1 = u.z, dx = o.x - u.x, dy = double(o.y) - u.y, dz = double(o.z) - u.z;
    double t = 0, den = 0;
    if (code & 8) {        // x = -z
        den = dx + dz;
        t = den != 0 ? (-z1 - x1) / den : 0;
    } else if (code & 4) { // x = z
        den = dx - dz;
        t = den != 0 ? (z1 - x1) / den : 0;
    } else if (code & 2) { // y = -z
        den = dy + dz;
        t = den != 0 ? (-z1 - y1) / den : 0;
    } else {               // y = z
        den = dy - dz;
        t = den != 0 ? (z1 - y1) / den : 0;
    }
    u.x = x1 + t * dx;
    u.y = float(y1 + t * dy);
    u.z = float(z1 + t * dz);
}

void TPantoGraph::Clip(TVector& u1, TVector& u2, bool& visible) const
{
    int c1 = OutCode(u1), c2 = OutCode(u2);
    // A bit set in both codes means both ends lie beyond the same side, so no part of the line can
    // be inside. Codes without a common bit may still belong to a line that misses the window,
    // which the cuts below find out.
    visible = (c1 & c2) == 0;
    int rounds = 0;
    while ((c1 != 0 || c2 != 0) && visible) {
        if (c1 != 0) {
            if (u1.size == 4)
                ClipIntersect3D(u1, u2, c1);
            else
                ClipIntersect2D(u1, u2, c1);
            c1 = OutCode(u1);
        } else {
            if (u2.size == 4)
                ClipIntersect3D(u2, u1, c2);
            else
                ClipIntersect2D(u2, u1, c2);
            c2 = OutCode(u2);
        }
        visible = (c1 & c2) == 0;
        // A cut point can stay outside through rounding or a zero denominator, and the loop would
        // then not end. The sixth round drops the line.
        if (++rounds > 5)
            visible = false;
    }
}

void TPantoGraph::Project(const TVector& u, TVector& v) const
{
    if (u.size != 4) {
        v = TVector{};
        return;
    }
    switch (projection) {
    case pOrthoXY: v = Vector2D(u.x, u.y); break;
    case pOrthoXZ: v = Vector2D(u.x, u.z); break;
    case pOrthoYZ: v = Vector2D(u.y, u.z); break;
    case pPerspective:
        // Dividing by z makes distant points move towards the centre. With a window from 0 to 10,
        // vsx and vcx are both 5, so a point with x = z lands on 5 + 5 = 10, the east edge. A z
        // that snaps to zero cannot be divided by and gives the window's centre.
        if (SnapNearZero(u.z) != 0)
            v = Vector2D(vsx * u.x / u.z + vcx, vsy * u.y / u.z + vcy);
        else
            v = Vector2D(vcx, vcy);
        break;
    }
}

void TPantoGraph::ShowViewPortOutline()
{
    // The outline is drawn directly in pixels and ends at the corner where it began; uSaveX does
    // not follow.
    MoveToPixel(float(iWest), float(jSouth));
    LineToPixel(float(iEast), float(jSouth));
    LineToPixel(float(iEast), float(jNorth));
    LineToPixel(float(iWest), float(jNorth));
    LineToPixel(float(iWest), float(jSouth));
}

float TPantoGraph::StrokeThickness() const
{
    std::lock_guard lk(PlotterLock());
    return Canvas->thickness();
}

void TPantoGraph::setStrokeThickness(float t)
{
    std::lock_guard lk(PlotterLock());
    Canvas->setThickness(t);
}

void TPantoGraph::MoveToPixel(float i, float j)
{
    iSave = i;
    jSave = j;
}

void TPantoGraph::LineToPixel(float i, float j)
{
    Canvas->setCap(plat::gfx::LineCap::Round);
    Canvas->setJoin(plat::gfx::LineJoin::Round);
    const float t = Canvas->thickness();
    Canvas->setThickness(t + 2);
    Canvas->drawLine({iSave, jSave}, {i, j}, kLineHalo);
    Canvas->setThickness(t);
    Canvas->drawLine({iSave, jSave}, {i, j}, FOpacity);
    // The end becomes the next start, so successive calls draw a connected line.
    iSave = i;
    jSave = j;
}

void TPantoGraph::DotAtPixel(float i, float j)
{
    Canvas->setCap(plat::gfx::LineCap::Round);
    Canvas->setJoin(plat::gfx::LineJoin::Round);
    const float t = Canvas->thickness();
    // The dot is a filled circle as wide as the stroke, with no halo: at thickness 4 it reaches 2
    // pixels each way.
    Canvas->fillEllipse({i - t / 2, j - t / 2, i + t / 2, j + t / 2}, FOpacity);
    iSave = i;
    jSave = j;
}

void TPantoGraph::RectangleAtPixels(float i1, float i2, float j1, float j2)
{
    Canvas->setCap(plat::gfx::LineCap::Round);
    Canvas->setJoin(plat::gfx::LineJoin::Round);
    // Without a fill style the rectangle is only outlined; SetColor has given the canvas a fill
    // colour as well.
    Canvas->setFillStyle(plat::gfx::BrushStyle::None);
    const float t = Canvas->thickness();
    Canvas->setThickness(t + 2);
    Canvas->drawRect({i1, j1, i2, j2}, 0, 0, plat::gfx::CornersAll, kRectangleHalo);
    Canvas->setThickness(t);
    Canvas->drawRect({i1, j1, i2, j2}, 0, 0, plat::gfx::CornersAll, FOpacity);
}

// Makes one world unit about one pixel when the plotter was built with the same W and H. The match
// is exact for whole numbers, since pixel edges are rounded.
void BoardSetup(TPantoGraph& p, float W, float H)
{
    p.ViewPort(0, 1, 0, 1);
    p.SetClipping(false);
    p.WorldCoordinatesRange(0, W, 0, H);
}

void PaintPolyline(TvgCanvas& ACanvas, float W, float H, const TvgPolygon& APoints, TColor AColor, float AThickness)
{
    // The plotter lasts for this call only, but the canvas keeps the colour, thickness and solid
    // dash set here. The points are taken in canvas units, from 0 to W and 0 to H.
    TPantoGraph p(&ACanvas, roundToInt(W), roundToInt(H));
    BoardSetup(p, W, H);
    p.setOpacity(1.0f);
    p.SetColor(AColor);
    p.setStrokeThickness(AThickness);
    ACanvas.setDash(plat::gfx::DashStyle::Solid);
    p.Polygon(APoints);
}

} // namespace lumi::board
