#pragma once
// The stroke thread of the raster canvas. The canvas turns every pointer event into a stroke record
// and queues it here; a queued record queues a step on the main thread's own work queue (no thread
// of the system's of its own), which renders, in one step, every record queued so far into the
// 32-bit drawing bitmap, so that a stroke follows the pointer at any rate of pointer events. A
// step stops after a few milliseconds (the pacing's budget) and the next step, queued behind the
// input and painting the main thread was given meanwhile, takes the rest. All renderers (soft
// round dabs, brush, chisel marker, eraser, the straight and curved segments that join them, the
// shapes and the rectangle eraser) run on the main thread.
//
// A freehand record draws to the midpoint between the previous point and its own, so the line
// stays half a move behind the pointer. So that the ink is at the pointer whenever the queue runs
// empty (the pointer rests, or the step was the last one), the rest of the way to the last point
// is drawn provisionally; the next freehand record takes it back (restoring the pixels it
// covered, unless something else has changed them since) and the line goes on smoothly. When the
// stroke ends (a position record, a record of another tool, Draw_Move or Flush), the way to its
// last point is kept, drawn for good if it was not shown yet: a stroke ends where the pointer was
// lifted, replayed records included.
#include <deque>
#include <functional>
#include <mutex>

#include "overlay/u_ECanvasDefine.h"
#include "platform/core/paced_worker.h"
#include "platform/core/rounding.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace lumi::overlay {

// The rounding of every coordinate and opacity of the pen: to the nearest integer, halves to even.
using plat::core::roundToInt;

struct TBezierPoint {
    TRealPoint Center;
    TRealPoint Left;
    TRealPoint Right;
};

using TOnRect = std::function<void(const plat::gfx::IntRect& Rect)>;
using TOnIdle = std::function<void()>;

// Dab kinds of DrawFreehand and DrawSegment.
enum TDabType : int { dtPen = 1, dtBrush = 2, dtMarker = 3, dtEraser = 4 };

class TDrawThread {
public:
    static constexpr float kCurveDistance = 50;   // longer freehand moves are bridged by a curve
    static constexpr int kCanvasCopyMargin = 10;
    static constexpr int kUnderlineMaxPoints = 512;
    static constexpr int kMaxSegmentSteps = 1 << 16;   // longer segments are refused as damaged
    // Widest pen (and brush radius) a record may carry: five times the widest width the tool bars
    // offer. A wider record is damaged; its dabs would keep the main thread busy for seconds.
    static constexpr float kMaxThickness = 100;
    // Largest r a point may carry: a tablet's raw pressure (16 bits) is the largest there is.
    static constexpr float kMaxPointR = 65535;

    // Created suspended: the owner sets the bitmaps and callbacks, then calls Start. Canvas is the
    // display that finished segments are copied to (may be null). Loop: the thread ends as soon as
    // its queue is empty. Transparent: the drawing has per-pixel alpha.
    TDrawThread(plat::gfx::Canvas* Canvas, bool Loop, bool Transparent);
    // Stops the pacing (a step queued does not run) and frees the queue.
    ~TDrawThread();
    TDrawThread(const TDrawThread&) = delete;
    TDrawThread& operator=(const TDrawThread&) = delete;

    void Start();
    void Terminate() { FWorker.terminate(); }
    bool Finished() const { return FWorker.finished(); }
    // Waits until the pacing ended; on the main thread it keeps serving the steps. A thread that
    // does not loop ends only after Terminate.
    void WaitFor();

    void SetDrawBitmap(plat::gfx::Bitmap* Value) { FDrawBitmap = Value; }
    void SetBaseBitmap(plat::gfx::Bitmap* Value) { FBaseBitmap = Value; }
    float PenWidth = 3;
    TColor PenColor = 0xFF0000;
    TPenTool PenTool = ptPen;
    int MouseSen = 100;

    // Raised on the main thread: with each changed rectangle; and once at the end of each step
    // that leaves nothing queued (the drawing is up to date).
    TOnRect Callback_Drawing;
    TOnIdle Callback_OnIdle;
    // Main thread: installs (or with nullptr removes) the idle callback, also while running.
    void SetOnIdle(TOnIdle Value) { Callback_OnIdle = std::move(Value); }

    void Push(TDrawDataPtr Value);
    void Clear();
    bool Completed() const;
    // Main thread: renders every queued record now, so that nothing queued is lost or drawn late.
    void Flush();
    // Main thread: a new stroke starts at rp. What is still queued of the previous stroke is
    // rendered first; then the smoothing state moves to rp.
    void Draw_Move(const TRealPoint& rp);

    // Main thread: renders the next queued record (nothing when the queue is empty).
    void ProcessNext();
    // Main thread: one step of the thread: renders the queued records until none is left or the
    // step's time is spent, then raises the idle callback when none is left.
    void ProcessStep();
    // Whether a step of the thread is rendering now (main thread).
    bool Stepping() const { return FStepping; }
    // The steps the main thread ran for the thread.
    uint64_t Steps() const { return FWorker.steps(); }
    // The records taken from the queue and rendered (or dropped as damaged) so far (main thread).
    // Renders one record; false (nothing drawn) when Accepts refuses it.
    bool Render(const RDrawData& d);
    // Whether a record can be drawn on the present drawing: a known tool, finite values, a width
    // (and brush radius) up to kMaxThickness, every point's r within +-kMaxPointR, and the points
    // it uses within the drawing grown by its larger side on every side.
    bool Accepts(const RDrawData& d) const;

    // The renderers (main thread).
    void DrawFreehand(int Type, TColor Color, float Width, const TRealPoint& EP);
    void DrawSegment(int Type, TColor Color, float Width, float X1, float Y1, float R1, float X2, float Y2,
                     float R2);
    void DrawDab(int Type, TColor Color, float Width, float X, float Y, float R);
    void PenDab(TColor Color, float W, float X, float Y, float R);
    void BrushDab(TColor Color, float W, float X, float Y, float R);
    void MarkerDab(TColor Color, float W, float X, float Y);
    void EraserDab(float W, float X, float Y, float Cap);
    void BlendPixel(TColor Color, int X, int Y, int O);
    void ErasePixel(int X, int Y, int O);
    void DrawLine(const RDrawData& d);
    void DrawRectangle(const RDrawData& d);
    void DrawEllipse(const RDrawData& d);
    void DrawUnderline(const RDrawData& d);
    void EraseRect(const TRealPoint& SP, const TRealPoint& EP);

    const TRealPoint& PreviousPoint() const { return FPP; }
    const TRealPoint& LastDab() const { return FLP; }
    // Whether the way to the freehand stroke's last point is shown provisionally now.
    bool ProvisionalShown() const { return FProvisional.shown; }

private:
    void MoveTo(const TRealPoint& rp);
    // The way from the smoothed line's end to the freehand stroke's last point: drawn for good.
    void DrawOwed();
    // Drawn provisionally (when owed and not shown), taken back, and kept as it is at the stroke's
    // end (drawn for good when it was not shown).
    void ShowProvisional();
    void TakeBackProvisional();
    void FinishFreehand();
    void CopyToCanvas(const plat::gfx::IntRect& r);
    void Report(const plat::gfx::IntRect& r);
    bool PixelInside(int X, int Y) const;
    template <class Level, class PixelOp>
    void Cone(double cx, double cy, double reach, double radius, double cap, Level&& level, PixelOp&& op);
    const uint8_t* BaseBytes(int X, int Y) const;

    plat::gfx::Bitmap* FDrawBitmap = nullptr;
    plat::gfx::Bitmap* FBaseBitmap = nullptr;
    std::deque<TDrawDataPtr> FQueue;
    TRealPoint FPP;
    TRealPoint FLP;
    TBezierPoint BP1;
    TBezierPoint BP2;
    bool FLoop;
    plat::gfx::Canvas* FCanvas;
    bool FTransparent;
    mutable std::mutex FCriticalSection;
    bool FTouched = false;   // the current dab changed a pixel
    // The freehand stroke's last record, whose way from the midpoint on to its point is owed.
    struct Owed {
        bool any = false;
        int type = dtPen;
        TColor color = 0;
        float width = 0;
        TRealPoint point;
    } FOwed;
    // That way shown provisionally: the drawing's pixels of rect before and after it.
    struct Provisional {
        bool shown = false;
        plat::gfx::IntRect rect;
        plat::gfx::Bitmap before, after;
    } FProvisional;
    bool FStepping = false;
    // Last: stopped before anything its steps use goes.
    plat::core::PacedWorker FWorker;
};

// The r of a stroke point, as the canvas computes it for the records that it queues.
enum class TPointKind { Press, Move, Release };
// With a tablet packet of the given pressure (Info as filled by the tablet loader).
float TabletPointR(TPenTool Tool, uint32_t Pressure, TPointKind Kind, float PenWidth,
                   const TTabletInfo& Info = TabletInfo);
// With the mouse; SpeedWidth is the brush's width from the pointer speed (moves only).
float MousePointR(TPenTool Tool, TPointKind Kind, float SpeedWidth);

// The brush's width from the mouse speed: faster moves draw thinner, down to 1.
class TSpeedWidth {
public:
    void Press(int X, int Y) { FOldMoveX = X; FOldMoveY = Y; }
    float Move(int X, int Y, float PenWidth, int MouseSen);
    int FOldMoveX = 0;
    int FOldMoveY = 0;
};

} // namespace lumi::overlay
