#pragma once
// The live strokes of the drawing board: what the user sees while the pointer is down. A draw
// thread feeds pointer events into one live object per stroke and asks it for one drawing step
// after each; the object draws through the thread's plotter (whose world units are the board's
// pixels) and finally hands its result to the thread:
//   pen, marker, brush (and accent): the recorded points (TvgPolygon)
//   line, rectangle, ellipse, rubber band: the two corner points (TvgPolygon of length 2)
//   vector stamp: the path data fitted to the dragged rectangle (TvgPathData)
// Every method runs on the main thread, inside the thread's step.
#include "board/u_GraphicsPrimitivesLibrary.h"
#include "board/u_KESTACanvasCommon.h"
#include "board/u_KESTACanvasDrawLib.h"

#include "platform/scene/object.h"
#include "platform/scene/shapes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumi::board {

using TvgObject = plat::scene::Object;
using TvgPaintBox = plat::scene::PaintBox;
using TvgPath = plat::scene::PathObject;

// A rectangle in board coordinates whose pixels changed or must be cleared.
using TInvalieRect = std::function<void(const TvgRect& ARect)>;
// The hand-over of a live object's result; AValue points at the object's own copy, which the
// receiver copies if it keeps it (see the list above for its type per tool).
using TOnAddEvent = std::function<void(void* AValue)>;

class TCustomThreadObject {
public:
    TCustomThreadObject(TPantoGraph* APantoGraph, TColor AColor, float AWidth);
    virtual ~TCustomThreadObject();
    TCustomThreadObject(const TCustomThreadObject&) = delete;
    TCustomThreadObject& operator=(const TCustomThreadObject&) = delete;

    virtual bool NeedDrawing();
    virtual void DrawStep() = 0;
    virtual void Down(TvgPoint p);
    virtual void Move(TvgPoint p);
    virtual void Up(TvgPoint p);
    // cdtDown, cdtMove, cdtUp go to Down, Move, Up; any other value does nothing.
    virtual void Event(TCustomDrawType MouseEvent, TvgPoint p);
    // One drawing step when one is due; an exception inside it is contained (nothing drawn).
    virtual void Drawing();
    // Every drawing step that is due now: one for the shapes, the stamp and the rubber band
    // (a step shows their whole state); for the pen family, as many as its waiting points allow.
    virtual void DrawPending() { Drawing(); }
    // The stroke's provisional end: what it would still draw were the pointer lifted now at its
    // last point. The smoothing holds the last points back until more come; this end shows the
    // line at the pointer meanwhile and is drawn again, differently, when the next points come.
    // ProvisionalBounds: the board rectangle that end stays within, or nothing when none is owed
    // (a released stroke draws its own end, the shapes and bands show their whole state).
    virtual std::optional<TvgRect> ProvisionalBounds() const { return std::nullopt; }
    // Draws that end through APlotter (a copy of the thread's plotter); the object stays as it
    // is. Returns what the stroke would hand over then (nothing when it hands over no points).
    virtual TvgPolygon DrawProvisional(TPantoGraph& APlotter) const { return {}; }

    TInvalieRect OnInvalidRect;
    TOnAddEvent OnAddEvent;
    bool EndFlag() const { return FEndFlag; }

protected:
    // A copy of AFrom's stroke state drawing through APantoGraph, without its events.
    TCustomThreadObject(const TCustomThreadObject& AFrom, TPantoGraph* APantoGraph);
    void ReportRect(const TvgRect& ARect);   // OnInvalidRect, when assigned
    void HandOver(void* AValue);             // OnAddEvent, when assigned

    bool FEndFlag = false;
    TPantoGraph* FPantoGraph;   // the thread's plotter, not owned
};

class TCustomThreaadObject_Polygon : public TCustomThreadObject {
public:
    TCustomThreaadObject_Polygon(TPantoGraph* APantoGraph, TColor AColor, float AWidth);
    ~TCustomThreaadObject_Polygon() override;

    bool NeedDrawing() override;
    void Down(TvgPoint p) override;
    void Move(TvgPoint p) override;
    void Up(TvgPoint p) override;
    virtual int WindowSize() = 0;
    // p is appended unless it repeats the last input point exactly.
    virtual void AddPoint(TvgPoint p);

    const TvgPolygon& Points() const { return FPoints; }

protected:
    TCustomThreaadObject_Polygon(const TCustomThreaadObject_Polygon& AFrom, TPantoGraph* APantoGraph);
    TvgPolygon FPoints;   // the input points
};

// The sliding-window smoothing: each input point is the middle control point of a quadratic
// Bezier segment from the end of the line drawn so far, followed to the parameter 0.4 in five
// steps before the window slides on. After the release the line goes on to the release point
// itself, so a stroke ends where the pointer was lifted.
class TCustomThreadObject_Pen : public TCustomThreaadObject_Polygon {
public:
    TCustomThreadObject_Pen(TPantoGraph* APantoGraph, TColor AColor, float AWidth);
    ~TCustomThreadObject_Pen() override;

    void DrawStep() override;
    void DrawPending() override;
    void Down(TvgPoint p) override;
    int WindowSize() override { return 3; }
    // Records p unless it lies within 1 whole pixel (x and y) of the last recorded point.
    bool AddLayerPoint(TvgPoint p);

    const TvgPolygon& LayerPoints() const { return FLayerPoints; }
    float Step() const { return FStep; }

    std::optional<TvgRect> ProvisionalBounds() const override;
    TvgPolygon DrawProvisional(TPantoGraph& APlotter) const override;

protected:
    TCustomThreadObject_Pen(const TCustomThreadObject_Pen& AFrom, TPantoGraph* APantoGraph);
    // A copy of this stroke drawing through APlotter (of this kind).
    virtual std::unique_ptr<TCustomThreadObject_Pen> CopyOn(TPantoGraph& APlotter) const;
    // How far the ink reaches beside the line's course: the stroke's width.
    virtual float InkReach() const;
    // Draws towards the curve point C of the frozen window and grows RIn into ROut.
    virtual void DrawCurve(TvgPoint& C, const TvgRect& RIn, TvgRect& ROut);
    // The last recorded point, or p when nothing is recorded yet.
    TvgPoint LastLayerPoint(TvgPoint p) const;

    float FStep = 0;            // the curve parameter
    TvgPolygon FDrawPoint;      // the frozen smoothing window
    TvgPolygon FLayerPoints;    // the recorded curve points, handed over at the end
};

// The chisel nib: translucent quadrilaterals swept by a flat nib held at 35 degrees, drawn as the
// stored marker draws them (its starting dot, then one quad from each recorded point to the next),
// so that the live ink, resting or not, looks exactly like the finished stroke.
class TCustomThreadObject_Marker : public TCustomThreadObject_Pen {
public:
    TCustomThreadObject_Marker(TPantoGraph* APantoGraph, TColor AColor, float AWidth);
    void Down(TvgPoint p) override;

protected:
    virtual bool HasStartDot() const { return true; }
    TCustomThreadObject_Marker(const TCustomThreadObject_Marker& AFrom, TPantoGraph* APantoGraph);
    std::unique_ptr<TCustomThreadObject_Pen> CopyOn(TPantoGraph& APlotter) const override;
    float InkReach() const override { return FThickness; }
    void DrawCurve(TvgPoint& C, const TvgRect& RIn, TvgRect& ROut) override;
    float FThickness;   // the nib length
};

// The width follows the speed: long steps thin the line, slow ones let it grow again.
class TCustomThreadObject_Brush : public TCustomThreadObject_Marker {
public:
    TCustomThreadObject_Brush(TPantoGraph* APantoGraph, TColor AColor, float AWidth, float ABrushSensitivity);
    float LastPressure() const { return FLastPressure; }

protected:
    TCustomThreadObject_Brush(const TCustomThreadObject_Brush& AFrom, TPantoGraph* APantoGraph);
    std::unique_ptr<TCustomThreadObject_Pen> CopyOn(TPantoGraph& APlotter) const override;
    bool HasStartDot() const override { return false; }
    void DrawCurve(TvgPoint& C, const TvgRect& RIn, TvgRect& ROut) override;
    float FBrushSensitivity;   // kept; the width rule uses its own factor 3
    float FLastPressure;       // the width of the last segment
};

// Line, rectangle and ellipse: a dashed preview box follows the drag; the shape is drawn solid
// into the layer once, at the release.
class TCustomThreadObject_Shape : public TCustomThreaadObject_Polygon {
public:
    TCustomThreadObject_Shape(TvgObject* AParent, TPantoGraph* APantoGraph, TColor AColor, float AWidth);
    ~TCustomThreadObject_Shape() override;

    void DrawStep() override;
    int WindowSize() override { return 1; }
    void AddPoint(TvgPoint p) override;
    virtual void DrawPreview(TPantoGraph& APlotter) = 0;
    virtual void DrawFinal();
    void PaintPreview(TvgPaintBox& Sender, TvgCanvas& Canvas);

    TvgPaintBox* PaintBox() const { return FPaintBox; }

protected:
    TvgRect Bounds() const;             // the two points' bounding rectangle
    TvgPolygon LocalPoints() const;     // the two points moved into the preview box
    // Rectangle and ellipse: the preview inside the box, and the final shape over the two points.
    using TBoxCall = void (TPantoGraph::*)(const TVector&, const TVector&);
    void PreviewBox(TPantoGraph& APlotter, TBoxCall ABox);
    void FinalBox(TBoxCall ABox);

private:
    TvgPaintBox* FPaintBox;   // owned
};

class TCustomThreadObject_Line : public TCustomThreadObject_Shape {
public:
    using TCustomThreadObject_Shape::TCustomThreadObject_Shape;
    void DrawPreview(TPantoGraph& APlotter) override;
    void DrawFinal() override;
};

class TCustomThreadObject_Rectangle : public TCustomThreadObject_Shape {
public:
    using TCustomThreadObject_Shape::TCustomThreadObject_Shape;
    void DrawPreview(TPantoGraph& APlotter) override;
    void DrawFinal() override;
};

class TCustomThreadObject_Ellipse : public TCustomThreadObject_Shape {
public:
    using TCustomThreadObject_Shape::TCustomThreadObject_Shape;
    void DrawPreview(TPantoGraph& APlotter) override;
    void DrawFinal() override;
};

// The vector stamp: a dashed outline stretched over the dragged rectangle; at the release its
// path data, fitted to that rectangle, is handed over.
class TCustomThreadObject_Vector : public TCustomThreadObject {
public:
    TCustomThreadObject_Vector(TvgObject* AParent, TPantoGraph* APantoGraph, TColor AColor, float AWidth);
    ~TCustomThreadObject_Vector() override;

    bool NeedDrawing() override { return true; }
    void DrawStep() override;
    void Down(TvgPoint p) override;
    void Move(TvgPoint p) override;
    void Up(TvgPoint p) override;
    // Path text; the data is moved so that its bounds start at (0, 0).
    virtual void SetData(const std::string& Value);

    TvgPath* Path() const { return FPath; }

protected:
    TvgPoint FTopleft;    // the press point
    TvgPath* FPath;       // owned
    TvgPathData FFitted;  // the handed-over copy
};

// The rubber band: a white dashed rectangle with a black dashed one 1 pixel inside it, from the
// press point to the pointer; hands over the press and the last point.
class TCustomThreadObject_VectorSelect : public TCustomThreadObject_Vector {
public:
    TCustomThreadObject_VectorSelect(TvgObject* AParent, TPantoGraph* APantoGraph, TColor AColor, float AWidth);
    ~TCustomThreadObject_VectorSelect() override;

    void Down(TvgPoint p) override;
    void Move(TvgPoint p) override;
    void Up(TvgPoint p) override;
    void DrawStep() override;
    void SetData(const std::string& Value) override;

    TvgPath* ShadowPath() const { return FShasowPath; }

private:
    void Track(TvgPoint p);

    TvgPath* FShasowPath;   // owned by the outline path
    TvgPolygon FPolygon;    // the press and the last point
};

} // namespace lumi::board
