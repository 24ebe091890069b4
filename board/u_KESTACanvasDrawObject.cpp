/*
 * Implements the board's strokes, shapes and vector paths, with the shared settings, the
 * identifier source and the factory they rely on. Kinds built on a point list share geometry, hit
 * tests and streaming, and differ mainly in how Assign expands its input and how PaintPoints
 * draws; the path kind does the same work on path data. Drawing passes the stored geometry to one
 * paint routine and ScaleDrawing a scaled copy, both between saveState and restoreState. To
 * restore an object, the factory makes one from its tag, then ReadFields reads everything into
 * locals and commits only after the last read.
 */
#include "board/u_KESTACanvasDrawObject.h"
#include "board/u_KESTACanvasDrawObjectParts.h"

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/run_folder.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/codec.h"
#include "platform/media/decode/video_file_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumi::board {

namespace fs = std::filesystem;
using namespace draw_object_parts;

// ---- environment and identifiers ------------------------------------------------------------

TDrawObjectEnvironment& DrawObjectEnvironment()
{
    // Created at the first call and shared by every caller; the reference lets the program change
    // the settings in place.
    static TDrawObjectEnvironment env;
    return env;
}

TBoardPictureLoader& BoardPictureLoader()
{
    // Calling an empty std::function throws std::bad_function_call, so test the loader before
    // using it.
    static TBoardPictureLoader loader;   // empty until the program installs one
    return loader;
}

int64_t NewObjectID()
{
    // The atomic increment gives every call its own counter value, even from several threads
    // within one tick.
    static std::atomic<uint64_t> counter{0};
    const uint32_t tick = uint32_t(plat::core::tickMs());
    const uint64_t n = counter.fetch_add(1);
    // The decimal digits of the tick followed by those of the counter, read as one number (kept
    // modulo 2^64 should it ever be longer than 19 digits); the low 32 bits are the identifier.
    const std::string digits = std::to_string(tick) + std::to_string(n);
    uint64_t v = 0;
    for (char c : digits)
        v = v * 10 + uint64_t(c - '0');
    // Going through uint32_t keeps the result between 0 and 4294967295, never negative. Tick
    // 50000000 with counter 123 gives 50000000123, of which the low 32 bits are 2755359867.
    return int64_t(uint32_t(v));
}


// ---- TCustomDrawObject -----------------------------------------------------------------------

TCustomDrawObject::TCustomDrawObject() : FObjectID(NewObjectID()) {}
TCustomDrawObject::~TCustomDrawObject() = default;

// The virtual WriteFields supplies the content, so one function serves every kind that doesn't
// override it.
std::unique_ptr<TMemoryStream> TCustomDrawObject::ToStream()
{
    auto s = std::make_unique<TMemoryStream>();
    WriteFields(*s);
    return s;
}

void TCustomDrawObject::fromStream(TMemoryStream& AStream)
{
    // A snapshot is read from its start wherever the stream stands, whereas LoadFromStream
    // continues at the current position so that objects can follow one another in one stream.
    AStream.SetPosition(0);
    ReadFields(AStream);
}

void TCustomDrawObject::WriteHeader(TMemoryStream& s) const
{
    s.WriteInt64(FObjectID);
    s.WriteInt32(FTag);
    s.WriteBool(FVisible);
}

TCustomDrawObject::Header TCustomDrawObject::ReadHeader(TMemoryStream& s) const
{
    Header h;
    h.id = s.ReadInt64();
    h.tag = s.ReadInt32();
    h.visible = s.ReadBool();
    // Pen, line and rectangle streams share one layout, so only the tag tells them apart; without
    // this test a line could be loaded into a pen unnoticed.
    if (h.tag != FTag)
        throw EReadError("Stream read error: object of another kind");
    return h;
}

// Selection, the changed flag and the OnDraw handler are not in the stream and keep their values
// across a read.
void TCustomDrawObject::CommitHeader(const Header& h)
{
    FObjectID = h.id;
    FTag = h.tag;
    FVisible = h.visible;
}

// ---- polygon kinds ---------------------------------------------------------------------------

void TCustomDrawPolygonObject::Assign(const TvgPolygon& Value)
{
    FPolygon = Value;
}

TvgRect TCustomDrawPolygonObject::BoundRect() const
{
    // Half the stroke lies on each side of the points, so a thickness of 4 widens the box by 2 on
    // every side.
    return plat::scene::inflateRect(PolygonBounds(FPolygon), FThickness / 2, FThickness / 2);
}

void TCustomDrawPolygonObject::setScale(TvgPoint Value)
{
    // The factor must be taken before the points are scaled, because BoundRect depends on both the
    // current points and the current thickness.
    FThickness *= thicknessFactor(BoundRect(), Value);
    ScalePolygon(FPolygon, Value.x, Value.y);
}

bool TCustomDrawPolygonObject::ptIn(TvgPoint p)
{
    return PolylineHit(p, FPolygon, FThickness);
}

bool TCustomDrawPolygonObject::RectIn(const TvgRect& r)
{
    return PolylineIntersectsRect(r, FPolygon, FThickness);
}

void TCustomDrawPolygonObject::Offset(float AX, float AY)
{
    OffsetPolygon(FPolygon, AX, AY);
}

// Turns the stored points themselves, so successive calls add up and no angle is kept here.
void TCustomDrawPolygonObject::setRotate(TvgPoint CenterPoint, float Angle)
{
    for (TvgPoint& p : FPolygon)
        p = RotatePoint(p, CenterPoint, Angle);
}

void TCustomDrawPolygonObject::PaintPoints(TvgCanvas& c, float W, float H, const TvgPolygon& pts, float thickness, bool)
{
    PaintPolyline(c, W, H, pts, FColor, thickness);
}

void TCustomDrawPolygonObject::Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight)
{
    ACanvas.saveState();
    PaintPoints(ACanvas, AWidth, AHeight, FPolygon, FThickness, false);
    ACanvas.restoreState();
}

void TCustomDrawPolygonObject::ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset,
                                            TvgPoint AScale)
{
    ACanvas.saveState();
    // The stroke follows the smaller of the two scales: thickness 8 at scales 0.5 and 0.25 is
    // painted 2 wide. FPolygon itself stays unchanged.
    PaintPoints(ACanvas, AWidth, AHeight, offsetScaled(FPolygon, AOffset, AScale),
                FThickness * std::min(AScale.x, AScale.y), true);
    ACanvas.restoreState();
}

// The order and widths here must match ReadFields step by step, since the stream carries no field
// names.
void TCustomDrawPolygonObject::WriteFields(TMemoryStream& s) const
{
    WriteHeader(s);
    s.WriteInt32(FColor);
    s.WriteSingle(FThickness);
    writePoints(s, FPolygon);
}

void TCustomDrawPolygonObject::ReadFields(TMemoryStream& s)
{
    const Header h = ReadHeader(s);
    const TColor color = s.ReadInt32();
    const float thickness = s.ReadValue();
    TvgPolygon pts = readPoints(s);
    // Every read that can throw is done by now, so a damaged stream leaves the object untouched.
    CommitHeader(h);
    FColor = color;
    FThickness = thickness;
    FPolygon = std::move(pts);
}


TCustomDrawObject_Pen::TCustomDrawObject_Pen() { FTag = tagPen; }

TCustomDrawObject_Marker::TCustomDrawObject_Marker() { FTag = tagMarker; }

void TCustomDrawObject_Marker::setRotate(TvgPoint CenterPoint, float Angle)
{
    TCustomDrawPolygonObject::setRotate(CenterPoint, Angle);
    // The nib turns with the points, otherwise a rotated stroke would change its shape.
    // PaintPoints adds 35 to this sum, so after a turn of 20 the nib stands at 55.
    FRotate += Angle;
}

void TCustomDrawObject_Marker::PaintPoints(TvgCanvas& c, float W, float H, const TvgPolygon& pts, float thickness,
                                           bool scaled)
{
    if (pts.empty())
        return;
    roundCapsSolidFill(c);
    TPantoGraph p(&c, roundToInt(W), roundToInt(H));
    BoardSetup(p, W, H);
    p.setOpacity(scaled ? 0.5f : 0.1f);
    p.SetColor(FColor);
    // The stroke width is fixed at 5; the object's thickness goes only into the quads below. A
    // stroke of one point draws just the point that follows, as the loop then has no segment.
    p.setStrokeThickness(5);
    p.PointAt(vec(roundedPoint(pts[0])));
    TvgPolygon quad;
    for (size_t i = 1; i < pts.size(); ++i) {
        MarkerQuad(pts[i - 1], pts[i], FRotate + 35, thickness, quad);
        p.FillPolygon(quad);
    }
}

TCustomDrawObject_Brush::TCustomDrawObject_Brush() { FTag = tagBrush; }

void TCustomDrawObject_Brush::PaintPoints(TvgCanvas& c, float W, float H, const TvgPolygon& pts, float thickness, bool)
{
    if (pts.empty())
        return;
    roundCapsSolidFill(c);
    TPantoGraph p(&c, roundToInt(W), roundToInt(H));
    BoardSetup(p, W, H);
    p.setOpacity(1.0f);
    p.SetColor(FColor);
    p.setStrokeThickness(1);
    p.MoveTo(vec(pts[0]));
    // The width carries over from segment to segment: each step derives it from the previous
    // width, the full thickness and the segment's length. Segments must therefore be painted in
    // order from the first point.
    float w = 1;
    for (size_t i = 1; i < pts.size(); ++i) {
        w = BrushWidthStep(w, thickness, PointDistance(pts[i - 1], pts[i]));
        p.setStrokeThickness(w);
        p.LineTo(vec(pts[i]));
    }
}

// The pen's constructor runs first and sets tagPen, so the tag has to be set again here; the
// rectangle does likewise.
TCustomDrawObject_Line::TCustomDrawObject_Line() { FTag = tagLine; }

bool TCustomDrawObject_Line::RectIn(const TvgRect& r)
{
    // Only the first two points count as the line, and this guards their indexing. FThickness is
    // not passed, so the helper's default applies.
    if (FPolygon.size() < 2)
        return false;
    return PolylineIntersectsRect(r, {FPolygon[0], FPolygon[1]});
}

TCustomDrawObject_Rectangle::TCustomDrawObject_Rectangle() { FTag = tagRectangle; }

void TCustomDrawObject_Rectangle::Assign(const TvgPolygon& Value)
{
    if (Value.size() < 2) {
        FPolygon = Value;
        return;
    }
    const float L = Value[0].x, T = Value[0].y, R = Value[1].x, B = Value[1].y;
    // The first corner is repeated to close the outline. Corners (10,20) and (110,70) become
    // (10,20), (110,20), (110,70), (10,70), (10,20). With fewer than two points the input is
    // stored as it is.
    FPolygon = {{L, T}, {R, T}, {R, B}, {L, B}, {L, T}};
}

TCustomDrawObject_Ellipse::TCustomDrawObject_Ellipse() { FTag = tagEllipse; }

void TCustomDrawObject_Ellipse::Assign(const TvgPolygon& Value)
{
    if (Value.size() < 2) {
        FPolygon = Value;
        return;
    }
    FPolygon = plat::scene::ellipsePoints({Value[0].x, Value[0].y, Value[1].x, Value[1].y});
}

void TCustomDrawObject_Ellipse::PaintPoints(TvgCanvas& c, float W, float H, const TvgPolygon& pts, float thickness,
                                            bool)
{
    if (pts.size() < 13)   // the four segments read points 0 to 12
        return;
    TPantoGraph p(&c, roundToInt(W), roundToInt(H));
    BoardSetup(p, W, H);
    p.setOpacity(1.0f);
    p.SetColor(FColor);
    p.setStrokeThickness(thickness);
    p.MoveTo(vec(roundedPoint(pts[0])));
    for (size_t s = 0; s < 4; ++s) {
        // Each Bezier segment takes four points and shares its end with the next one's start: s =
        // 1 uses points 3 to 6, s = 2 points 6 to 9.
        const TvgPolygon segment(pts.begin() + long(3 * s), pts.begin() + long(3 * s + 4));
        for (float t = 0; t < 1; t += 0.025f)
            p.LineTo(vec(roundedPoint(BezierPoint(segment, t))));
    }
}

// ---- vector kind -----------------------------------------------------------------------------

TCustomDrawObject_Vector::TCustomDrawObject_Vector() : FPathData(std::make_unique<TvgPathData>())
{
    FTag = tagVector;
}

void TCustomDrawObject_Vector::Assign(const TvgPathData& Value)
{
    *FPathData = Value;
}

void TCustomDrawObject_Vector::Assign(const TvgPathData& Value, const TvgRect& ARect)
{
    *FPathData = Value;
    const TvgRect b = PathBounds(*FPathData);
    // Moving the path to the origin first lets the loop scale and place it in one step. With
    // bounds from x = 10 to 60 and a target 200 wide at 100, x = 35 becomes 25, then 200 * 25 / 50
    // + 100 = 200.
    FPathData->offset(-b.left, -b.top);
    const float bw = b.width(), bh = b.height();
    for (size_t i = 0; i < FPathData->count(); ++i) {
        TvgPoint& p = (*FPathData)[i].point;
        // A vertical line has no width, and dividing by it would give invalid coordinates, so it
        // is only shifted.
        p.x = bw != 0 ? ARect.width() * p.x / bw + ARect.left : p.x + ARect.left;
        p.y = bh != 0 ? ARect.height() * p.y / bh + ARect.top : p.y + ARect.top;
    }
}

TvgRect TCustomDrawObject_Vector::BoundRect() const
{
    return plat::scene::inflateRect(PathBounds(*FPathData), FThickness / 2, FThickness / 2);
}

void TCustomDrawObject_Vector::setScale(TvgPoint Value)
{
    // As with the point kinds, the thickness is adjusted while the bounds still describe the
    // unscaled path.
    FThickness *= thicknessFactor(BoundRect(), Value);
    FPathData->scale(Value.x, Value.y);
}

bool TCustomDrawObject_Vector::ptIn(TvgPoint p)
{
    TvgPolygon pts;
    // The path is turned into a polygon afresh for each test, so there is no cached outline to
    // update after a move. FFill plays no part in the hit test.
    PathToPolygon(*FPathData, pts);
    return PolylineHit(p, pts, FThickness);
}

bool TCustomDrawObject_Vector::RectIn(const TvgRect& r)
{
    TvgPolygon pts;
    PathToPolygon(*FPathData, pts);
    return PolylineIntersectsRect(r, pts, FThickness);
}

void TCustomDrawObject_Vector::Offset(float AX, float AY)
{
    FPathData->offset(AX, AY);
}

void TCustomDrawObject_Vector::setRotate(TvgPoint CenterPoint, float Angle)
{
    for (size_t i = 0; i < FPathData->count(); ++i)
        (*FPathData)[i].point = RotatePoint((*FPathData)[i].point, CenterPoint, Angle);
}

void TCustomDrawObject_Vector::PaintPath(TvgCanvas& c, float W, float H, const TvgPathData& path, float thickness)
{
    c.setCap(LineCap::Round);
    c.setJoin(LineJoin::Round);
    TPantoGraph p(&c, roundToInt(W), roundToInt(H));
    // The plotter only prepares the drawing; the path goes straight to the canvas. A filled path
    // gets no separate outline.
    BoardSetup(p, W, H);
    p.SetColor(FColor);
    p.setStrokeThickness(thickness);
    if (path.empty())
        return;
    const plat::gfx::RectF bounds = plat::gfx::pathBounds(path.points());
    if (FFill) {
        c.setFillStyle(BrushStyle::Solid);
        c.fillPath(path.points(), bounds, 1.0f);
    } else {
        c.setFillStyle(BrushStyle::None);
        c.drawPath(path.points(), bounds, 1.0f);
    }
}

void TCustomDrawObject_Vector::Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight)
{
    ACanvas.saveState();
    PaintPath(ACanvas, AWidth, AHeight, *FPathData, FThickness);
    ACanvas.restoreState();
}

void TCustomDrawObject_Vector::ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset,
                                            TvgPoint AScale)
{
    // The offset comes before the scale, so it is in unscaled board units: x = 30 with offset -10
    // and scale 0.5 lands at 10.
    auto copy = OffsetPathCopy(*FPathData, AOffset.x, AOffset.y);
    copy->scale(AScale.x, AScale.y);
    ACanvas.saveState();
    PaintPath(ACanvas, AWidth, AHeight, *copy, FThickness * std::min(AScale.x, AScale.y));
    ACanvas.restoreState();
}

void TCustomDrawObject_Vector::WriteFields(TMemoryStream& s) const
{
    WriteHeader(s);
    s.WriteInt32(FColor);
    s.WriteSingle(FThickness);
    s.WriteBool(FFill);
    s.WriteInt32(int32_t(FPathData->count()));
    for (size_t i = 0; i < FPathData->count(); ++i) {
        const auto& pp = (*FPathData)[i];
        s.WriteInt32(int32_t(pp.kind));
        s.WriteSingle(pp.point.x);
        s.WriteSingle(pp.point.y);
    }
}

void TCustomDrawObject_Vector::ReadFields(TMemoryStream& s)
{
    const Header h = ReadHeader(s);
    const TColor color = s.ReadInt32();
    const float thickness = s.ReadValue();
    const bool fill = s.ReadBool();
    // One path point takes 12 bytes, a 4-byte kind and two 4-byte coordinates; keep this number in
    // step with WriteFields.
    const size_t n = s.ReadCount(12);
    TvgPathData path;
    for (size_t i = 0; i < n; ++i) {
        const int32_t kind = s.ReadInt32();
        TvgPoint p;
        p.x = s.ReadValue();
        p.y = s.ReadValue();
        // The kind is checked before the cast, so PathKind never receives a number outside 0 to 3.
        if (kind < 0 || kind > 3)
            throw EReadError("Stream read error: unknown path point kind");
        path.moveTo(p);   // appends the point; its stored kind is set next
        path[i].kind = plat::scene::PathKind(kind);
    }
    CommitHeader(h);
    FColor = color;
    FThickness = thickness;
    FFill = fill;
    *FPathData = std::move(path);
}


// ---- factory ---------------------------------------------------------------------------------

std::unique_ptr<TCustomDrawObject> NewDrawObjectOfTag(int32_t tag)
{
    switch (tag) {
    case tagPen: return std::make_unique<TCustomDrawObject_Pen>();
    case tagMarker: return std::make_unique<TCustomDrawObject_Marker>();
    case tagBrush: return std::make_unique<TCustomDrawObject_Brush>();
    case tagLine: return std::make_unique<TCustomDrawObject_Line>();
    case tagRectangle: return std::make_unique<TCustomDrawObject_Rectangle>();
    case tagEllipse: return std::make_unique<TCustomDrawObject_Ellipse>();
    case tagVector: return std::make_unique<TCustomDrawObject_Vector>();
    case tagImage: return std::make_unique<TCustomDrawObject_Image>();
    case tagMovie: return std::make_unique<TCustomDrawObject_Movie>();
    // Tags may come from a stream, so callers must check for nullptr before using the result.
    default: return nullptr;
    }
}

} // namespace lumi::board
