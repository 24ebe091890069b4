#pragma once
// The plotter of the drawing board: maps world coordinates to pixels of a canvas and draws lines,
// dots, polylines, filled polygons, rectangles and ellipses. Every stroke is drawn twice, first a
// wider faint halo (thickness + 2), then the core stroke. The drawing entries are serialised by
// one process-wide lock, PlotterLock, which never nests.
#include "board/u_GraphicsMathLibrary.h"
#include "board/u_KESTACanvasDrawLib.h"

#include "platform/gfx/canvas.h"

#include <mutex>
#include <string>

namespace lumi::board {

using TvgCanvas = plat::gfx::Canvas;
using TColor = int32_t;   // 0x00BBGGRR, or a system colour

// The lock of every plotter drawing entry (and of the live strokes).
std::mutex& PlotterLock();

class TPantoGraph {
public:
    TPantoGraph(TvgCanvas* PantoCanvas, int Width, int Height);
    ~TPantoGraph() = default;

    void setSize(int width, int height);
    void WorldCoordinatesRange(double xMin, double xMax, double yMin, double yMax);
    void ViewPort(double xFractionMin, double xFractionMax, double yFractionMin, double yFractionMax);
    void WorldToPixel(const TVector& v, float& i, float& j) const;
    void PixelToWorld(int i, int j, bool& visible, double& x, double& y) const;

    void SetColor(TColor color);
    void SetColor(const std::string& color);   // "#AARRGGBB" or "$AARRGGBB"

    void MoveTo(const TVector& v);
    void LineTo(const TVector& v);
    void PointAt(const TVector& v);
    void Polygon(const TvgPolygon& v);
    void FlushPolygon(const TvgPolygon& v);
    void FillPolygon(const TvgPolygon& v);
    void Rectangle(const TVector& a, const TVector& b);
    void Ellipse(const TVector& a, const TVector& b);
    void FillEllipse(const TVector& a, const TVector& b);
    TvgPoint LastPoint() const { return {iSave, jSave}; }
    // The canvas drawn on (not owned); the draw threads move their plotter between layers.
    TvgCanvas* GetCanvas() const { return Canvas; }
    void SetCanvas(TvgCanvas* Value) { Canvas = Value; }
    void TextOutIJ(int i, int j, const std::string& Text) {}
    void TextOut(const TVector& v, const std::string& Text);

    void SetPositioning(TPositioning p) { positioning = p; }
    void SetRelativeBase(const TVector& v);
    void SetClipping(bool flag) { ClipFlag = flag; }
    void SetProjection(TProjection PrjType) { projection = PrjType; }
    void SetCoordinateType(TCoordinate c) { coordinate = c; }
    void ClearTransform(TDimension d);
    void GetTransform(TDimension d, TMatrix& a) const;
    void SetTransform(const TMatrix& a);
    void VectorTransform(const TVector& u, TVector& v) const;
    void Clip(TVector& u1, TVector& u2, bool& visible) const;
    void Project(const TVector& u, TVector& v) const;
    void ShowViewPortOutline();

    float Opacity() const { return FOpacity; }
    void setOpacity(float o) { FOpacity = o; }
    float StrokeThickness() const;
    void setStrokeThickness(float t);

    // Read access for callers and tests.
    int IMax() const { return iMax; }
    int JMax() const { return jMax; }
    double XPixel() const { return xPixel; }
    double YPixel() const { return yPixel; }
    int IWest() const { return iWest; }
    int IEast() const { return iEast; }
    int JSouth() const { return jSouth; }
    int JNorth() const { return jNorth; }
    const TVector& LastWorldPoint() const { return uSaveX; }

private:
    TVector pipeline(const TVector& v) const;   // polar to cartesian, then the transform
    TvgPoint toPixel(const TvgPoint& p);        // a list point through the pipeline into uSaveX
    plat::gfx::Path pixelPath(const TvgPolygon& v);
    void strokePath(const plat::gfx::Path& path, float haloOpacity, float coreOpacity);
    void rescale();

    void MoveToPixel(float i, float j);
    void LineToPixel(float i, float j);
    void DotAtPixel(float i, float j);
    void RectangleAtPixels(float i1, float i2, float j1, float j2);
    int OutCode(const TVector& u) const;
    void ClipIntersect2D(TVector& u, const TVector& other, int code) const;
    void ClipIntersect3D(TVector& u, const TVector& other, int code) const;

    float iSave = 0, jSave = 0;
    double vcx = 0.5, vcy = 0.5, vsx = 0.5, vsy = 0.5;
    TMatrix xform2D, xform3D;
    TVector uSaveW, uSaveX;
    TProjection projection = pPerspective;
    bool ClipFlag = false;
    TPositioning positioning = positionAbsolute;
    TCoordinate coordinate = coordCartesian;
    float FOpacity = 1.0f;
    int iMax = 0, jMax = 0;
    int iEast = 0, iWest = 0, jSouth = 0, jNorth = 0;
    double xEast = 1, xWest = 0, yNorth = 1, ySouth = 0;
    double xPixel = 0, yPixel = 0;
    TvgCanvas* Canvas = nullptr;
};

// The board's set-up of a plotter for a target of width W and height H: world units are the
// canvas's own units.
void BoardSetup(TPantoGraph& p, float W, float H);
// The points as one path in AColor and AThickness, opacity 1, with its halo, through a board
// plotter over ACanvas of W x H: how a stored pen (line, rectangle) paints, and the live pen's
// line as that stored pen will show it.
void PaintPolyline(TvgCanvas& ACanvas, float W, float H, const TvgPolygon& APoints, TColor AColor, float AThickness);

} // namespace lumi::board
