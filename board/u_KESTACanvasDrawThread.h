#pragma once
// The pacing thread of the drawing board. Each thread has its own queue of pointer events, its
// own plotter and at most one live object (u_KESTACanvasThreadObject). It has no thread of the
// system's of its own: its steps are paced on the main thread's own work queue (a pushed event
// queues a step; a step that leaves events queues the next one, behind the input and painting the
// main thread was given meanwhile). A step takes every event queued so far, in order, feeds each
// to the live object and lets the object draw all that the event allows, so the line keeps up with
// the pointer however fast it moves; a step that has run for its time budget leaves the rest to
// the next one, so the main thread still handles pointer input and painting in between. A press
// first finishes the stroke before it (drawn to its last point and handed over): two strokes never
// join. Idle, nothing is queued and nothing wakes.
//
// The smoothing of the pen, marker and brush holds the last few points back until more come. So
// that the ink is at the pointer after every step, moving or resting, the part held back is drawn
// provisionally, as the release would draw it, into the layer itself after the settled line (so
// the two add up exactly as the finished stroke's parts do); the layer's pixels under it are kept
// and put back at the next step (those that nobody else changed meanwhile), before the line goes
// on. The marker and the brush paint their parts one after another, live as stored; the stored
// pen paints its points as one path, so the live pen's line is painted again as that path where
// a step changed it (over the layer's pixels from before the stroke, kept for it): the ink at rest
// is, pixel for pixel, the stroke that the release stores.
//
// Everything runs on the main thread: Push, the properties, the steps and the events raised from
// them. Destroy a thread on the main thread, never from inside its own step: destroying drops its
// queued step.
#include "board/u_GraphicsPrimitivesLibrary.h"
#include "board/u_KESTACanvasCommon.h"
#include "board/u_KESTACanvasThreadObject.h"

#include "platform/core/paced_worker.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/scene/shapes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumi::board {

// The settings a stroke is drawn with, taken from the thread when its press is pushed.
struct TStrokeSettings {
    TColor Color = 0;
    float Thickness = 1;
    float BrushSensitivity = 3.0f;
    std::string VectorData;
};

// One queued pointer event, in board coordinates, with the tool it was pushed with (and, for a
// press, the stroke's settings).
struct TDrawInfo {
    TCustomDrawType MouseEvent = cdtDown;
    TvgPoint Point;
    TCustomPenTool Tool = cptNone;
    std::optional<TStrokeSettings> Settings;   // presses only
};

class TCustomDrawThread;
// A live object's result handed to the board (see u_KESTACanvasThreadObject for AValue's type).
using TOnAddLayer = std::function<void(TCustomDrawThread* AThread, void* AValue)>;

class TCustomDrawThread {
public:
    // Created suspended: connect the events, then Start. ACanvas is the layer the plotter draws
    // on (not owned); AWidth x Aheight is the board's size in pixels, also its world range.
    TCustomDrawThread(TvgObject* AParent, TvgCanvas* ACanvas, int AWidth, int Aheight);
    ~TCustomDrawThread();
    TCustomDrawThread(const TCustomDrawThread&) = delete;
    TCustomDrawThread& operator=(const TCustomDrawThread&) = delete;

    void Start();
    // No step runs any more; a step that is running completes first.
    void Terminate() { FPacer.terminate(); }
    // After Terminate, on the main thread: the pacing has ended.
    void WaitFor();

    // Main thread: queues a pointer event and a step to take it. A press (cdtDown) takes the
    // thread's colour, width, sensitivity and stamp path for its stroke, and APenTool decides the
    // class of the stroke's live object.
    void Push(TCustomPenTool APenTool, TCustomDrawType MouseEvent, TvgPoint p);
    void setWorldCoordinatesRange(float Aleft, float AWidth, float ATop, float Aheight);

    // One step: every queued event in order (while the step's time budget lasts), each fed to the
    // live object, which then draws all that is due; a press first finishes the previous stroke.
    // A live object is freed once it has handed over its result. True when events are left.
    bool ProcessStep();
    // Main thread: the live stroke is ended where it is (at its last point when no release came),
    // drawn to its end and handed over; nothing happens without one.
    void FinishStroke();
    // Main thread: the queued events and the live stroke are dropped without a hand-over (the
    // board was started anew: nothing drawn before reaches it). Called from inside a step, the
    // live object draws and hands over nothing more and goes when the step ends.
    void Discard();

    TvgCanvas* Canvas() const { return FPantoGraph->GetCanvas(); }
    // The provisional end shown on the old layer is taken back first.
    void SetCanvas(TvgCanvas* Value)
    {
        HideProvisional();
        FPantoGraph->SetCanvas(Value);
    }
    TvgObject* Parent() const { return FParent; }
    void SetParent(TvgObject* Value) { FParent = Value; }
    TvgPoint TagPoint() const { return FTagPoint; }
    void SetTagPoint(TvgPoint Value) { FTagPoint = Value; }
    TvgObject* TagObject() const { return FTagObject; }
    void SetTagObject(TvgObject* Value) { FTagObject = Value; }
    bool TagBoolean() const { return FTagBoolean; }
    void SetTagBoolean(bool Value) { FTagBoolean = Value; }
    // Colour, width, sensitivity and stamp path for the next press; while a result is handed to
    // OnDrawEvent, those of the stroke that made it.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    float Thickness() const { return FThickness; }
    void SetThickness(float Value) { FThickness = Value; }
    int PenID() const { return FPenID; }
    void SetPenID(int Value) { FPenID = Value; }
    // The tool of the last pushed event; while a result is handed to OnDrawEvent, the tool of the
    // stroke that made it.
    TCustomPenTool PenTool() const { return FPenTool; }
    void SetPenTool(TCustomPenTool Value) { FPenTool = Value; }
    float BrushSensitivity() const { return FBrushSensitivity; }
    void SetBrushSensitivity(float Value) { FBrushSensitivity = Value; }
    const std::string& VectorData() const { return FPolygonData; }
    void SetVectorData(const std::string& Value) { FPolygonData = Value; }
    // Accepted without effect: every thread steps the same way in both modes.
    void SetSingleDraw(bool) {}

    TInvalieRect OnInvalidRect;
    TInvalieRect OnClearRect;
    TOnAddLayer OnDrawEvent;

    // State for the board and for tests.
    TCustomThreadObject* DrawObject() const { return FDrawObject.get(); }
    // The layer's pixels that show the live stroke's provisional end now, or nothing.
    std::optional<plat::gfx::IntRect> ProvisionalRect() const
    {
        return FProvisional.layer ? std::optional(FProvisional.rect) : std::nullopt;
    }
    size_t QueueCount() const { return FQueue.size(); }
    // How many steps have run from the thread's pacing.
    uint64_t StepRequests() const { return FPacer.steps(); }

private:
    // Marks a step (or a finish) as running; a live object dropped meanwhile goes at its end.
    struct TStepScope;
    bool StepEvents(const plat::core::StepBudget& ABudget);
    // The live object for a stroke of ATool drawn with ASettings (nullptr for a tool without one).
    std::unique_ptr<TCustomThreadObject> NewDrawObject(TCustomPenTool ATool, const TStrokeSettings& ASettings);
    // Feeds one event; a press first finishes the stroke before it.
    void Feed(const TDrawInfo& AInfo);
    // Frees the live object once it has handed over its result.
    void ReleaseHandedOver();
    // Draws the live stroke's provisional end into the layer when one is owed (after taking back
    // the one shown before); HideProvisional takes it back.
    void ShowProvisional();
    void HideProvisional();
    // The live pen's line as one path (see above): the layer it draws on when that is a picture,
    // the layer's pixels kept before the stroke draws within ABounds, and the path painted within
    // ARect (over those pixels); SettleOnePath paints the part that the step's events changed.
    plat::gfx::PainterCanvas* LayerCanvas() const;
    bool OnePath() const;
    void KeepUnderlay(const TvgRect& ABounds);
    void PaintOnePath(const TvgPolygon& APoints, const plat::gfx::IntRect& ARect);
    void SettleOnePath();
    void ObjectAddEvent(void* AValue);
    void ObjectInvalidRect(const TvgRect& ARect);
    void ObjectClearRect(const TvgRect& ARect);

    std::recursive_mutex FCriticalSection;        // main thread, around each event to the board
    std::unique_ptr<TPantoGraph> FPantoGraph;
    TColor FColor = 0;
    float FThickness = 1;
    int FPenID = -1;
    TCustomPenTool FPenTool = cptNone;
    TCustomPenTool FStrokeTool = cptNone;         // the tool the live object was made for
    TStrokeSettings FStrokeSettings;              // and the settings it was made with
    TvgPoint FLastPoint;                          // the last point fed to the live object
    float FBrushSensitivity = 3.0f;
    std::string FPolygonData;
    TvgPoint FTagPoint;
    TvgObject* FTagObject = nullptr;
    bool FTagBoolean = false;
    std::deque<TDrawInfo> FQueue;
    std::atomic<size_t> FQueueCount{0};   // what the pacing reads of the queue
    std::unique_ptr<TCustomThreadObject> FDrawObject;
    // The provisional end drawn into the layer: its pixels before and after.
    struct TProvisional {
        plat::gfx::Bitmap* layer = nullptr;   // while one is shown
        plat::gfx::IntRect rect;
        plat::gfx::Bitmap before, after;
    } FProvisional;
    uint64_t FStrokeSerial = 0;   // counts the live objects made
    // The layer's pixels from before the live pen's stroke, in tiles of kUnderlayTile, and how
    // many of its recorded points are painted as one path.
    static constexpr int kUnderlayTile = 32;
    struct TUnderlay {
        plat::gfx::Bitmap* layer = nullptr;
        uint64_t stroke = 0;
        std::map<std::pair<int, int>, plat::gfx::Bitmap> tiles;
        size_t painted = 0;
    } FUnderlay;
    bool FHandedOver = false;
    bool FStepping = false;    // a step or a finish is running
    bool FDiscarded = false;   // the live object was dropped while a step was using it
    TvgObject* FParent;
    plat::core::PacedWorker FPacer;   // last: it is stopped before the rest goes
};

} // namespace lumi::board
