#include "board/u_KESTACanvasDrawThread.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"

#include <exception>

namespace lumi::board {

TCustomDrawThread::TCustomDrawThread(TvgObject* AParent, TvgCanvas* ACanvas, int AWidth, int Aheight)
    : FParent(AParent)
{
    FPantoGraph = std::make_unique<TPantoGraph>(ACanvas, AWidth, Aheight);
    BoardSetup(*FPantoGraph, float(AWidth), float(Aheight));
    FProcess = [this] { ProcessStep(); };
}

TCustomDrawThread::~TCustomDrawThread()
{
    OnInvalidRect = nullptr;
    FTerminated.store(true);
    FExit.JoinCancelling(FThread, this);
    FDrawObject.reset();   // before the plotter it draws through
    FHasDrawObject.store(false);
    FQueue.clear();
    FPantoGraph->SetCanvas(nullptr);   // the canvas belongs to the board
    FPantoGraph.reset();
}

void TCustomDrawThread::Start()
{
    if (FThread.joinable())
        return;
    // Started on the main thread: the dispatcher learns that thread before the worker asks for it.
    plat::core::Dispatcher::main();
    FThread = std::thread([this] { Execute(); });
}

void TCustomDrawThread::WaitFor()
{
    if (!FThread.joinable())
        return;
    plat::core::Dispatcher& main = plat::core::Dispatcher::main();
    if (main.isMainThread())
        main.pumpWhile([this] { return !FExit.Finished(); }, 1);
    FExit.JoinCancelling(FThread, this);
}

void TCustomDrawThread::Push(TCustomPenTool APenTool, TCustomDrawType MouseEvent, TvgPoint p)
{
    FPenTool = APenTool;
    FQueue.push_back(TDrawInfo{MouseEvent, p});
    FQueueCount.store(FQueue.size());
}

void TCustomDrawThread::setWorldCoordinatesRange(float Aleft, float AWidth, float ATop, float Aheight)
{
    FPantoGraph->WorldCoordinatesRange(Aleft, Aleft + AWidth, ATop, ATop + Aheight);
}

void TCustomDrawThread::Execute()
{
    while (!FTerminated.load()) {
        if (FQueueCount.load() > 0 || FHasDrawObject.load()) {
            {
                std::lock_guard lk(FProcessSection);
                FStepRequests.fetch_add(1);
                try {
                    plat::core::Dispatcher::main().send([this] { DoProcess(); }, this);
                } catch (const std::exception& e) {
                    plat::core::debugLog(std::string("Draw step failed: ") + e.what());
                } catch (...) {
                    plat::core::debugLog("Draw step failed");
                }
            }
            if (FTerminated.load())
                break;
            plat::core::sleepMs(kDrawStepPauseMs);
        } else {
            plat::core::sleepMs(kDrawIdleSleepMs);
        }
    }
    FExit.MarkFinished();
}

std::unique_ptr<TCustomThreadObject> TCustomDrawThread::NewDrawObject(TCustomPenTool ATool)
{
    TPantoGraph* p = FPantoGraph.get();
    std::unique_ptr<TCustomThreadObject> o;
    TInvalieRect invalid = [this](const TvgRect& r) { ObjectInvalidRect(r); };
    TInvalieRect clear = [this](const TvgRect& r) { ObjectClearRect(r); };
    switch (ATool) {
    case cptPen:
    case cptAccent:
        o = std::make_unique<TCustomThreadObject_Pen>(p, FColor, FThickness);
        o->OnInvalidRect = invalid;
        break;
    case cptBrush:
        o = std::make_unique<TCustomThreadObject_Brush>(p, FColor, FThickness, FBrushSensitivity);
        o->OnInvalidRect = invalid;
        break;
    case cptMarker:
        o = std::make_unique<TCustomThreadObject_Marker>(p, FColor, FThickness);
        o->OnInvalidRect = invalid;
        break;
    case cptLine:
        o = std::make_unique<TCustomThreadObject_Line>(FParent, p, FColor, FThickness);
        break;
    case cptRectangle:
        o = std::make_unique<TCustomThreadObject_Rectangle>(FParent, p, FColor, FThickness);
        break;
    case cptEllipse:
        o = std::make_unique<TCustomThreadObject_Ellipse>(FParent, p, FColor, FThickness);
        break;
    case cptVector: {
        auto v = std::make_unique<TCustomThreadObject_Vector>(FParent, p, FColor, FThickness);
        v->SetData(FPolygonData);
        v->OnInvalidRect = clear;
        o = std::move(v);
        break;
    }
    case cptEraserRect:
    case cptSelect:
    case cptArea:
    case cptZoomRect:
        o = std::make_unique<TCustomThreadObject_VectorSelect>(FParent, p, FColor, FThickness);
        o->OnInvalidRect = clear;
        break;
    default:   // cptNone, cptEraser, cptMove: no live stroke
        return nullptr;
    }
    o->OnAddEvent = [this](void* v) { ObjectAddEvent(v); };
    return o;
}

void TCustomDrawThread::ProcessStep()
{
    FHandedOver = false;
    if (!FQueue.empty()) {
        const TDrawInfo info = FQueue.front();
        FQueue.pop_front();
        FQueueCount.store(FQueue.size());
        if (!FDrawObject) {
            FDrawObject = NewDrawObject(FPenTool);
            FStrokeTool = FPenTool;
            FHasDrawObject.store(FDrawObject != nullptr);
            // a stroke whose press went into the previous live object starts where it goes on
            if (FDrawObject && info.MouseEvent != cdtDown)
                FDrawObject->Event(cdtDown, info.Point);
        }
        if (FDrawObject)
            FDrawObject->Event(info.MouseEvent, info.Point);
    }
    if (FDrawObject) {
        FDrawObject->Drawing();
        if (FHandedOver) {
            FDrawObject.reset();
            FHasDrawObject.store(false);
        }
    }
}

void TCustomDrawThread::ObjectAddEvent(void* AValue)
{
    std::lock_guard lk(FCriticalSection);
    FHandedOver = true;   // the live object leaves the thread, also when the board's handler fails
    if (!OnDrawEvent)
        return;
    // The board reads PenTool to know what the result is: that is the tool the live object was
    // made for, even when a press with another tool has been pushed since.
    struct Restore {
        TCustomPenTool& tool;
        TCustomPenTool pushed;
        ~Restore() { tool = pushed; }
    } restore{FPenTool, FPenTool};
    FPenTool = FStrokeTool;
    OnDrawEvent(this, AValue);
}

void TCustomDrawThread::ObjectInvalidRect(const TvgRect& ARect)
{
    std::lock_guard lk(FCriticalSection);
    if (OnInvalidRect)
        OnInvalidRect(ARect);
}

void TCustomDrawThread::ObjectClearRect(const TvgRect& ARect)
{
    std::lock_guard lk(FCriticalSection);
    if (OnClearRect)
        OnClearRect(ARect);
}

} // namespace lumi::board
