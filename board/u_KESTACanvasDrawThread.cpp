#include "board/u_KESTACanvasDrawThread.h"

#include "platform/gfx/transfer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumi::board {

namespace {
// The pixels of a layer that a rectangle of board coordinates touches.
plat::gfx::IntRect pixelsWithin(const TvgRect& ARect, const plat::gfx::Bitmap& ALayer)
{
    const TvgRect n = ARect.normalized();
    return plat::gfx::IntRect{roundToInt(std::floor(n.left)), roundToInt(std::floor(n.top)),
                              roundToInt(std::ceil(n.right)), roundToInt(std::ceil(n.bottom))}
        .intersected(ALayer.bounds());
}
} // namespace

TCustomDrawThread::TCustomDrawThread(TvgObject* AParent, TvgCanvas* ACanvas, int AWidth, int Aheight)
    : FParent(AParent),
      FPacer([this] { return FQueueCount.load() > 0; }, [this] { ProcessStep(); })
{
    FPantoGraph = std::make_unique<TPantoGraph>(ACanvas, AWidth, Aheight);
    BoardSetup(*FPantoGraph, float(AWidth), float(Aheight));
}

TCustomDrawThread::~TCustomDrawThread()
{
    OnInvalidRect = nullptr;
    FPacer.stop();
    FDrawObject.reset();            // before the plotter it draws through
    FProvisional.layer = nullptr;   // the layer may be gone: its pixels stay as they are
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
    HideProvisional();   // the line goes on from its settled end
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
    SettleOnePath();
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
        ++FStrokeSerial;
        if (!FDrawObject)
            return;   // a tool without a live stroke: the event is discarded
        // a stroke whose press was lost starts where it goes on
        if (AInfo.MouseEvent != cdtDown)
            FDrawObject->Event(cdtDown, AInfo.Point);
    }
    if (OnePath()) {
        // what the event lets the line draw lies within its bounds with the event's point
        if (const std::optional<TvgRect> b = FDrawObject->ProvisionalBounds())
            KeepUnderlay(*b);
        const float reach = FStrokeSettings.Thickness + 3;
        const TvgPoint p = AInfo.Point;
        KeepUnderlay({p.x - reach, p.y - reach, p.x + reach, p.y + reach});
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
    HideProvisional();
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
    HideProvisional();
    const std::optional<TvgRect> b = FDrawObject && !FDiscarded ? FDrawObject->ProvisionalBounds() : std::nullopt;
    plat::gfx::PainterCanvas* canvas = LayerCanvas();
    if (!b || !canvas)
        return;
    plat::gfx::Bitmap& layer = canvas->target();
    // within the layer: a pointer that jumped far off it needs no pixels of that size
    const plat::gfx::IntRect r = pixelsWithin(*b, layer);
    if (r.empty())
        return;
    FProvisional.before.setSize(r.width(), r.height());
    plat::gfx::blockTransfer(FProvisional.before, 0, 0, layer, r, plat::gfx::Combine{});
    // Drawn on after the settled line by a copy of the live object, through a copy of the plotter
    // (its pen position and opacity), the canvas's own settings kept for the line.
    const bool onePath = OnePath();
    if (onePath)
        KeepUnderlay(*b);
    canvas->saveState();
    TPantoGraph plotter = *FPantoGraph;
    const TvgPolygon handed = FDrawObject->DrawProvisional(plotter);
    canvas->restoreState();
    if (onePath && !handed.empty())
        PaintOnePath(handed, r);
    FProvisional.after.setSize(r.width(), r.height());
    plat::gfx::blockTransfer(FProvisional.after, 0, 0, layer, r, plat::gfx::Combine{});
    FProvisional.layer = &layer;
    FProvisional.rect = r;
    ObjectInvalidRect(TvgRect{float(r.left), float(r.top), float(r.right), float(r.bottom)});
}

void TCustomDrawThread::HideProvisional()
{
    plat::gfx::Bitmap* layer = std::exchange(FProvisional.layer, nullptr);
    if (!layer)
        return;
    const plat::gfx::IntRect r = FProvisional.rect;
    if (layer->bounds().intersected(r) != r)
        return;   // the layer has another size now: nothing of it is ours
    // Pixels changed since (the layer cleared, another finger's stroke) belong to whoever changed
    // them; the others get back what they were.
    for (int y = 0; y < r.height(); ++y) {
        uint32_t* px = layer->row(r.top + y) + r.left;
        const uint32_t* was = FProvisional.before.row(y);
        const uint32_t* drawn = FProvisional.after.row(y);
        for (int x = 0; x < r.width(); ++x)
            if (px[x] == drawn[x])
                px[x] = was[x];
    }
    ObjectInvalidRect(TvgRect{float(r.left), float(r.top), float(r.right), float(r.bottom)});
}

plat::gfx::PainterCanvas* TCustomDrawThread::LayerCanvas() const
{
    return dynamic_cast<plat::gfx::PainterCanvas*>(FPantoGraph->GetCanvas());
}

bool TCustomDrawThread::OnePath() const
{
    return FDrawObject && !FDiscarded && FStrokeTool == cptPen && LayerCanvas();
}

void TCustomDrawThread::KeepUnderlay(const TvgRect& ABounds)
{
    plat::gfx::Bitmap& layer = LayerCanvas()->target();
    if (FUnderlay.layer != &layer || FUnderlay.stroke != FStrokeSerial) {
        FUnderlay.tiles.clear();
        FUnderlay.layer = &layer;
        FUnderlay.stroke = FStrokeSerial;
        FUnderlay.painted = 0;
    }
    const plat::gfx::IntRect r = pixelsWithin(ABounds, layer);
    if (r.empty())
        return;
    constexpr int T = kUnderlayTile;
    for (int ty = r.top / T; ty <= (r.bottom - 1) / T; ++ty)
        for (int tx = r.left / T; tx <= (r.right - 1) / T; ++tx) {
            auto [it, made] = FUnderlay.tiles.try_emplace({tx, ty});
            if (!made)
                continue;
            const plat::gfx::IntRect tile = plat::gfx::IntRect{tx * T, ty * T, tx * T + T, ty * T + T}.intersected(layer.bounds());
            it->second.setSize(tile.width(), tile.height());
            plat::gfx::blockTransfer(it->second, 0, 0, layer, tile, plat::gfx::Combine{});
        }
}

void TCustomDrawThread::PaintOnePath(const TvgPolygon& APoints, const plat::gfx::IntRect& ARect)
{
    plat::gfx::PainterCanvas* canvas = LayerCanvas();
    plat::gfx::Bitmap& layer = canvas->target();
    const plat::gfx::IntRect r = ARect.intersected(layer.bounds());
    if (r.empty() || FUnderlay.layer != &layer)
        return;
    // the layer's own pixels first, as they were before the stroke
    constexpr int T = kUnderlayTile;
    for (int ty = r.top / T; ty <= (r.bottom - 1) / T; ++ty)
        for (int tx = r.left / T; tx <= (r.right - 1) / T; ++tx) {
            const auto it = FUnderlay.tiles.find({tx, ty});
            if (it == FUnderlay.tiles.end())
                continue;   // never drawn on by the stroke: as it was
            const plat::gfx::IntRect part = plat::gfx::IntRect{tx * T, ty * T, tx * T + T, ty * T + T}.intersected(r);
            plat::gfx::blockTransfer(layer, part.left, part.top, it->second,
                                     {part.left - tx * T, part.top - ty * T, part.right - tx * T, part.bottom - ty * T},
                                     plat::gfx::Combine{});
        }
    // Then the path from the last point whose segment does not reach the rectangle on: the
    // pixels within it are those of the whole path (a path's pixels depend on the path near them).
    const float reach = FStrokeSettings.Thickness / 2 + 3;
    const TvgRect near{float(r.left) - reach, float(r.top) - reach, float(r.right) + reach, float(r.bottom) + reach};
    size_t from = APoints.size();
    for (size_t i = 0; i + 1 < APoints.size(); ++i) {
        const TvgPoint a = APoints[i], b = APoints[i + 1];
        if (std::max(a.x, b.x) >= near.left && std::min(a.x, b.x) <= near.right && std::max(a.y, b.y) >= near.top &&
            std::min(a.y, b.y) <= near.bottom) {
            from = i == 0 ? 0 : i - 1;
            break;
        }
    }
    if (APoints.size() < 2)
        from = 0;
    if (from < APoints.size()) {
        canvas->saveState();
        canvas->resetClip();
        canvas->intersectClip({float(r.left), float(r.top), float(r.right), float(r.bottom)});
        canvas->setStrokeStyle(plat::gfx::BrushStyle::Solid);
        PaintPolyline(*canvas, float(layer.width()), float(layer.height()),
                      TvgPolygon(APoints.begin() + std::ptrdiff_t(from), APoints.end()), FStrokeSettings.Color,
                      FStrokeSettings.Thickness);
        canvas->restoreState();
    }
    ObjectInvalidRect(TvgRect{float(r.left), float(r.top), float(r.right), float(r.bottom)});
}

void TCustomDrawThread::SettleOnePath()
{
    if (!OnePath() || FHandedOver)
        return;
    const auto* pen = dynamic_cast<const TCustomThreadObject_Pen*>(FDrawObject.get());
    if (!pen || FUnderlay.stroke != FStrokeSerial || FUnderlay.layer != &LayerCanvas()->target())
        return;
    const TvgPolygon& pts = pen->LayerPoints();
    // the segments from the last point painted so far on, and the line's end (a segment drawn to
    // a point that was not recorded)
    const size_t from = FUnderlay.painted > 0 ? FUnderlay.painted - 1 : 0;
    const TvgPoint end = FPantoGraph->LastPoint();
    TvgRect b{end.x, end.y, end.x, end.y};
    for (size_t i = from; i < pts.size(); ++i)
        b = {std::min(b.left, pts[i].x), std::min(b.top, pts[i].y), std::max(b.right, pts[i].x),
             std::max(b.bottom, pts[i].y)};
    const float reach = FStrokeSettings.Thickness / 2 + 3;
    PaintOnePath(pts, pixelsWithin({b.left - reach, b.top - reach, b.right + reach, b.bottom + reach},
                                   LayerCanvas()->target()));
    FUnderlay.painted = pts.size();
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
