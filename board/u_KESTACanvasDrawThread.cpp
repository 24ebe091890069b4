#include "board/u_KESTACanvasDrawThread.h"

#include <algorithm>
#include <cmath>

namespace lumi::board {

TCustomDrawThread::TCustomDrawThread(TvgObject* AParent, TvgCanvas* ACanvas, int AWidth, int Aheight)
    : FParent(AParent),
      FPacer([this] { return FQueueCount.load() > 0; }, [this] { ProcessStep(); }, false, "board-draw")
{
    FPantoGraph = std::make_unique<TPantoGraph>(ACanvas, AWidth, Aheight);
    BoardSetup(*FPantoGraph, float(AWidth), float(Aheight));
}

TCustomDrawThread::~TCustomDrawThread()
{
    OnInvalidRect = nullptr;
    FPacer.stop();
    FDrawObject.reset();   // before the plotter it draws through
    FProvisional.reset();  // out of the parent, which outlives the thread
    FQueue.clear();
    FPantoGraph->SetCanvas(nullptr);   // the canvas belongs to the board
    FPantoGraph.reset();
}

void TCustomDrawThread::Start()
{
    FPacer.start();
}

void TCustomDrawThread::WaitFor()
{
    FPacer.waitFor();
}

void TCustomDrawThread::Push(TCustomPenTool APenTool, TCustomDrawType MouseEvent, TvgPoint p)
{
    FPenTool = APenTool;
    TDrawInfo info{MouseEvent, p, APenTool, std::nullopt};
    if (MouseEvent == cdtDown)
        info.Settings = TStrokeSettings{FColor, FThickness, FBrushSensitivity, FPolygonData};
    FQueue.push_back(std::move(info));
    FQueueCount.store(FQueue.size());
    FPacer.wake();
}

void TCustomDrawThread::setWorldCoordinatesRange(float Aleft, float AWidth, float ATop, float Aheight)
{
    FPantoGraph->WorldCoordinatesRange(Aleft, Aleft + AWidth, ATop, ATop + Aheight);
}

std::unique_ptr<TCustomThreadObject> TCustomDrawThread::NewDrawObject(TCustomPenTool ATool,
                                                                      const TStrokeSettings& ASettings)
{
    TPantoGraph* p = FPantoGraph.get();
    const TColor color = ASettings.Color;
    const float width = ASettings.Thickness;
    std::unique_ptr<TCustomThreadObject> o;
    TInvalieRect invalid = [this](const TvgRect& r) { ObjectInvalidRect(r); };
    TInvalieRect clear = [this](const TvgRect& r) { ObjectClearRect(r); };
    switch (ATool) {
    case cptPen:
    case cptAccent:
        o = std::make_unique<TCustomThreadObject_Pen>(p, color, width);
        o->OnInvalidRect = invalid;
        break;
    case cptBrush:
        o = std::make_unique<TCustomThreadObject_Brush>(p, color, width, ASettings.BrushSensitivity);
        o->OnInvalidRect = invalid;
        break;
    case cptMarker:
        o = std::make_unique<TCustomThreadObject_Marker>(p, color, width);
        o->OnInvalidRect = invalid;
        break;
    case cptLine:
        o = std::make_unique<TCustomThreadObject_Line>(FParent, p, color, width);
        break;
    case cptRectangle:
        o = std::make_unique<TCustomThreadObject_Rectangle>(FParent, p, color, width);
        break;
    case cptEllipse:
        o = std::make_unique<TCustomThreadObject_Ellipse>(FParent, p, color, width);
        break;
    case cptVector: {
        auto v = std::make_unique<TCustomThreadObject_Vector>(FParent, p, color, width);
        v->SetData(ASettings.VectorData);
        v->OnInvalidRect = clear;
        o = std::move(v);
        break;
    }
    case cptEraserRect:
    case cptSelect:
    case cptArea:
    case cptZoomRect:
        o = std::make_unique<TCustomThreadObject_VectorSelect>(FParent, p, color, width);
        o->OnInvalidRect = clear;
        break;
    default:   // cptNone, cptEraser, cptMove: no live stroke
        return nullptr;
    }
    o->OnAddEvent = [this](void* v) { ObjectAddEvent(v); };
    return o;
}

struct TCustomDrawThread::TStepScope {
    TCustomDrawThread& Thread;
    bool Outer;
    explicit TStepScope(TCustomDrawThread& AThread) : Thread(AThread), Outer(AThread.FStepping)
    {
        Thread.FStepping = true;
    }
    ~TStepScope()
    {
        Thread.FStepping = Outer;
        if (!Outer && Thread.FDiscarded) {
            Thread.FDiscarded = false;
            Thread.FHandedOver = false;
            Thread.FDrawObject.reset();
        }
    }
};

void TCustomDrawThread::Discard()
{
    FQueue.clear();
    FQueueCount.store(0);
    HideProvisional();   // the end it showed goes with the stroke
    if (FStepping) {
        FDiscarded = true;   // inside a call of the live object's own: it goes when the step ends
        return;
    }
    FHandedOver = false;
    FDrawObject.reset();
}

bool TCustomDrawThread::ProcessStep()
{
    const TStepScope scope(*this);
    return StepEvents(plat::core::StepBudget());
}

bool TCustomDrawThread::StepEvents(const plat::core::StepBudget& budget)
{
    while (!FQueue.empty()) {
        const TDrawInfo info = std::move(FQueue.front());
        FQueue.pop_front();
        FQueueCount.store(FQueue.size());
        Feed(info);
        if (budget.spent())
            break;
    }
    // a released stroke that could not be drawn to its end goes as it is, so no step waits for it
    if (FDrawObject && !FDiscarded && FDrawObject->EndFlag())
        FinishStroke();
    ShowProvisional();
    return !FQueue.empty();
}

void TCustomDrawThread::Feed(const TDrawInfo& AInfo)
{
    if (AInfo.MouseEvent == cdtDown)
        FinishStroke();   // a new press never joins the stroke before it
    if (FDiscarded)
        return;   // the board was started anew while the stroke before was handed over
    FHandedOver = false;
    if (!FDrawObject) {
        FStrokeSettings = AInfo.Settings ? *AInfo.Settings
                                         : TStrokeSettings{FColor, FThickness, FBrushSensitivity, FPolygonData};
        FDrawObject = NewDrawObject(AInfo.Tool, FStrokeSettings);
        FStrokeTool = AInfo.Tool;
        if (!FDrawObject)
            return;   // a tool without a live stroke: the event is discarded
        // a stroke whose press was lost starts where it goes on
        if (AInfo.MouseEvent != cdtDown)
            FDrawObject->Event(cdtDown, AInfo.Point);
    }
    FDrawObject->Event(AInfo.MouseEvent, AInfo.Point);
    FLastPoint = AInfo.Point;
    if (FDiscarded)
        return;
    FDrawObject->DrawPending();
    ReleaseHandedOver();
}

void TCustomDrawThread::FinishStroke()
{
    if (!FDrawObject || FDiscarded)
        return;
    const TStepScope scope(*this);
    FHandedOver = false;
    if (!FDrawObject->EndFlag())
        FDrawObject->Event(cdtUp, FLastPoint);   // no release came: the stroke ends where it is
    if (FDiscarded)
        return;
    FDrawObject->DrawPending();
    // handed over now, or unable to: the next stroke starts afresh either way
    FDrawObject.reset();
    HideProvisional();
}

void TCustomDrawThread::ReleaseHandedOver()
{
    if (FHandedOver) {
        FDrawObject.reset();
        HideProvisional();
    }
    FHandedOver = false;
}

void TCustomDrawThread::ShowProvisional()
{
    const std::optional<TvgRect> b =
        FDrawObject && FParent && !FDiscarded ? FDrawObject->ProvisionalBounds() : std::nullopt;
    if (!b) {
        HideProvisional();
        return;
    }
    // within the board: a pointer that jumped far off it needs no picture of that size
    const int left = std::max(roundToInt(std::floor(b->left)), 0), top = std::max(roundToInt(std::floor(b->top)), 0);
    const int width = std::min(roundToInt(std::ceil(b->right)), FPantoGraph->IMax()) - left;
    const int height = std::min(roundToInt(std::ceil(b->bottom)), FPantoGraph->JMax()) - top;
    if (width <= 0 || height <= 0) {
        HideProvisional();
        return;
    }
    if (!FProvisional) {
        FProvisional = std::make_unique<plat::scene::Image>(FParent);
        FProvisional->setHitTest(false);
        FProvisional->setWrapMode(plat::scene::WrapMode::Original);
        FProvisional->setDisableInterpolation(true);
    }
    FProvisional->repaint();   // what it showed goes
    plat::gfx::Bitmap& picture = FProvisional->bitmap();
    picture.setSize(width, height);   // transparent
    // The thread's plotter with its pen position, opacity and the canvas's stroke settings, on
    // the piece's picture, whose pixels lie at (left, top) of the board.
    TvgCanvas& canvas = picture.canvas();
    const plat::gfx::CanvasState& from = FPantoGraph->GetCanvas()->state();
    canvas.resetState();
    canvas.setStrokeColor(from.strokeColor);
    canvas.setStrokeStyle(from.strokeStyle);
    canvas.setFillColor(from.fillColor);
    canvas.setFillStyle(from.fillStyle);
    canvas.setThickness(from.thickness);
    canvas.setCap(from.cap);
    canvas.setJoin(from.join);
    canvas.setDash(from.dash);
    canvas.translate(-left, -top);
    TPantoGraph plotter = *FPantoGraph;
    plotter.SetCanvas(&canvas);
    FDrawObject->DrawProvisional(plotter);
    FProvisional->setBounds(float(left), float(top), float(width), float(height));
    FProvisional->repaint();
}

void TCustomDrawThread::HideProvisional()
{
    if (!FProvisional)
        return;
    FProvisional->setVisible(false);   // its own area is repainted, not the whole parent
    FProvisional.reset();
}

void TCustomDrawThread::ObjectAddEvent(void* AValue)
{
    std::lock_guard lk(FCriticalSection);
    FHandedOver = true;   // the live object leaves the thread, also when the board's handler fails
    if (!OnDrawEvent || FDiscarded)
        return;
    // The board reads PenTool, Color and Thickness to know what the result is and how it looks:
    // those the live object was made with, even when a press with another tool, colour or width
    // has been pushed since.
    struct Restore {
        TCustomDrawThread& t;
        TCustomPenTool tool;
        TStrokeSettings next;
        ~Restore()
        {
            t.FPenTool = tool;
            t.FColor = next.Color;
            t.FThickness = next.Thickness;
            t.FBrushSensitivity = next.BrushSensitivity;
            t.FPolygonData = std::move(next.VectorData);
        }
    } restore{*this, FPenTool, TStrokeSettings{FColor, FThickness, FBrushSensitivity, FPolygonData}};
    FPenTool = FStrokeTool;
    FColor = FStrokeSettings.Color;
    FThickness = FStrokeSettings.Thickness;
    FBrushSensitivity = FStrokeSettings.BrushSensitivity;
    FPolygonData = FStrokeSettings.VectorData;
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
