#pragma once
// The pacing thread of the drawing board. Each thread has its own queue of pointer events, its
// own plotter and at most one live object (u_KESTACanvasThreadObject). The worker draws nothing:
// while events wait or a live object exists it has one step run on the main thread (through the
// main-thread dispatcher, waiting for it), then pauses briefly; one step feeds one queued event to
// the live object and lets it draw once. Idle, it looks again every 10 ms.
//
// Everything but the worker's loop runs on the main thread: Push, the properties, the steps and
// the events raised from them. Destroy a thread on the main thread, never from inside its own
// step: destroying ends the worker, drops its queued step and joins it.
#include "board/u_CustomTimer.h"
#include "board/u_GraphicsPrimitivesLibrary.h"
#include "board/u_KESTACanvasCommon.h"
#include "board/u_KESTACanvasThreadObject.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lumi::board {

// One queued pointer event, in board coordinates.
struct TDrawInfo {
    TCustomDrawType MouseEvent = cdtDown;
    TvgPoint Point;
};

class TCustomDrawThread;
// A live object's result handed to the board (see u_KESTACanvasThreadObject for AValue's type).
using TOnAddLayer = std::function<void(TCustomDrawThread* AThread, void* AValue)>;

// The pause of a busy worker between two steps, so that the main thread handles pointer input and
// painting in between; and the idle worker's look-again interval.
constexpr uint32_t kDrawStepPauseMs = 1;
constexpr uint32_t kDrawIdleSleepMs = 10;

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
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // After Terminate, on the main thread: waits for the worker's end while serving the main
    // thread's queued calls (a worker may be waiting for its step).
    void WaitFor();

    // Main thread: queues a pointer event; APenTool decides the class of the next live object.
    void Push(TCustomPenTool APenTool, TCustomDrawType MouseEvent, TvgPoint p);
    void setWorldCoordinatesRange(float Aleft, float AWidth, float ATop, float Aheight);

    // One step: the oldest queued event to the live object (made for PenTool when there is none),
    // then one drawing step of the live object; freed after the step in which it handed over.
    void ProcessStep();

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
    TPantoGraph& PantoGraph() { return *FPantoGraph; }
    TCustomThreadObject* DrawObject() const { return FDrawObject.get(); }
    size_t QueueCount() const { return FQueueCount.load(); }
    // How many steps the worker has asked the main thread for.
    uint64_t StepRequests() const { return FStepRequests.load(); }

private:
    void Execute();
    void DoProcess() { FProcess(); }
    std::unique_ptr<TCustomThreadObject> NewDrawObject(TCustomPenTool ATool);
    void ObjectAddEvent(void* AValue);
    void ObjectInvalidRect(const TvgRect& ARect);
    void ObjectClearRect(const TvgRect& ARect);

    std::mutex FProcessSection;                   // the worker's, around each step it waits for
    std::recursive_mutex FCriticalSection;        // main thread, around each event to the board
    std::unique_ptr<TPantoGraph> FPantoGraph;
    TColor FColor = 0;
    float FThickness = 1;
    int FPenID = -1;
    TCustomPenTool FPenTool = cptNone;
    TCustomPenTool FStrokeTool = cptNone;         // the tool the live object was made for
    float FBrushSensitivity = 3.0f;
    std::string FPolygonData;
    TvgPoint FTagPoint;
    TvgObject* FTagObject = nullptr;
    bool FTagBoolean = false;
    std::function<void()> FProcess;
    std::deque<TDrawInfo> FQueue;
    std::unique_ptr<TCustomThreadObject> FDrawObject;
    bool FHandedOver = false;
    TvgObject* FParent;

    // What the worker reads without a lock.
    std::atomic<size_t> FQueueCount{0};
    std::atomic<bool> FHasDrawObject{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<uint64_t> FStepRequests{0};
    TWorkerExit FExit;
    std::thread FThread;
};

} // namespace lumi::board
