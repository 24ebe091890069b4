#pragma once
// The pacing thread of the drawing board. Each thread has its own queue of pointer events, its
// own plotter and at most one live object (u_KESTACanvasThreadObject). The worker draws nothing:
// it waits until events are queued and then has the main thread run a step (through the
// main-thread dispatcher, waiting for it). A step takes every event queued so far, in order, feeds
// each to the live object and lets the object draw all that the event allows, so the line keeps
// up with the pointer however fast it moves; a step that has run for its time budget leaves the
// rest to the next one, which follows at once, so the main thread still handles pointer input and
// painting in between. A press first finishes the stroke before it (drawn to its last point and
// handed over): two strokes never join. Idle, the worker waits without using the processor.
//
// The smoothing of the pen, marker and brush holds the last few points back until more come. So
// that the ink is at the pointer after every step, moving or resting, the part held back is drawn
// provisionally, as the release would draw it, on a piece of its own (a picture under the board's
// layers, a child of the parent) that the next step draws again; the layer keeps only the line
// that is settled.
//
// Everything but the worker's loop runs on the main thread: Push, the properties, the steps and
// the events raised from them. Destroy a thread on the main thread, never from inside its own
// step: destroying ends the worker, drops its queued step and joins it.
#include "board/u_GraphicsPrimitivesLibrary.h"
#include "board/u_KESTACanvasCommon.h"
#include "board/u_KESTACanvasThreadObject.h"

#include "platform/core/paced_worker.h"
#include "platform/scene/shapes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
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
    // The worker's loop ends at its next check; a step that is running completes first.
    void Terminate() { FPacer.terminate(); }
    // After Terminate, on the main thread: waits for the worker's end while serving the main
    // thread's queued calls (a worker may be waiting for its step).
    void WaitFor();

    // Main thread: queues a pointer event and wakes the worker. A press (cdtDown) takes the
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
    void SetCanvas(TvgCanvas* Value) { FPantoGraph->SetCanvas(Value); }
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
    // The piece showing the live stroke's provisional end, or nullptr when none is shown.
    plat::scene::Image* ProvisionalPiece() const { return FProvisional.get(); }
    size_t QueueCount() const { return FQueue.size(); }
    // How many steps the worker has had the main thread run.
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
    // Draws the live stroke's provisional end on its piece, or takes the piece away when none is
    // owed.
    void ShowProvisional();
    void HideProvisional();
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
    std::atomic<size_t> FQueueCount{0};   // what the worker reads of the queue
    std::unique_ptr<TCustomThreadObject> FDrawObject;
    std::unique_ptr<plat::scene::Image> FProvisional;   // a child of FParent while it exists
    bool FHandedOver = false;
    bool FStepping = false;    // a step or a finish is running
    bool FDiscarded = false;   // the live object was dropped while a step was using it
    TvgObject* FParent;
    plat::core::PacedWorker FPacer;   // last: it is stopped before the rest goes
};

} // namespace lumi::board
