// The raster canvas's layers over its drawing: movable pictures, the stamp that follows the
// pointer, blinking accent strokes, and the figure tool that turns a drawn stroke into straight
// lines or an ellipse.
#include "overlay/u_EDrawCanvas.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/gfx/transfer.h"

namespace lumi::overlay {

namespace {

using plat::gfx::Bitmap;
using plat::gfx::Color32;
using plat::gfx::IntRect;
using plat::gfx::RectF;


// An empty rectangle counts as no area at all, so a default one can start a running union. Uniting
// {} with {10, 10, 20, 20} gives {10, 10, 20, 20}; a plain min/max would stretch it to the origin.
IntRect unite(const IntRect& a, const IntRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The source with every pixel of the key colour (opaque) made fully transparent, colour kept.
Bitmap keyedOut(const Bitmap& src, Color32 key) {
    Bitmap out(src);
    // The key's own alpha is ignored: forcing it opaque lets a caller pass the colour with any
    // alpha, and pixels of that colour that are already partly transparent don't match and keep
    // their alpha.
    const Color32 opaqueKey = key | 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        uint32_t* row = out.row(y);
        for (int x = 0; x < out.width(); ++x)
            if (row[x] == opaqueKey) row[x] &= 0x00FFFFFFu;
    }
    return out;
}

// The angle at B between A and C in whole degrees (law of cosines); 0 when two points coincide.
int cornerAngle(const TAdjustInfo& A, const TAdjustInfo& B, const TAdjustInfo& C) {
    auto sq = [](const TAdjustInfo& p, const TAdjustInfo& q) {
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        return dx * dx + dy * dy;
    };
    const double ab2 = sq(A, B), bc2 = sq(B, C), ac2 = sq(A, C);
    if (ab2 == 0 || bc2 == 0 || ac2 == 0) return 0;
    // Rounding can carry the cosine of a straight or folded-back turn just past +-1.
    const double cosine = std::clamp((ab2 + bc2 - ac2) / (2 * std::sqrt(ab2) * std::sqrt(bc2)), -1.0, 1.0);
    // 57.3 is about 180 / pi. A straight run has cosine -1 and gives 180, a right angle gives 90,
    // a full fold-back gives 0.
    return roundToInt(std::acos(cosine) * 57.3);
}

} // namespace

// ---- figure recognition ----

int RecogniseFigure(const std::vector<TAdjustInfo>& Points, int AdjustAngle, std::vector<TAdjustInfo>& Vertices) {
    // Each point from the third on is taken as C, and the angle is measured at its predecessor B.
    // A is not the point before B but an anchor: it stays put while the stroke runs on and moves
    // to B when the angle there falls below AdjustAngle. A slow bend is thus judged over the whole
    // run since the last corner.
    Vertices.clear();
    const size_t n = Points.size();
    // Too few points to judge: Vertices stays empty, and FinishFigure then draws nothing in place
    // of the stroke.
    if (n < 4) return fkNone;
    Vertices.push_back(Points[0]);
    TAdjustInfo A = Points[0], B = Points[1];
    TAdjustInfo lo = Points[0], hi = Points[0];
    size_t curved = 0;
    for (size_t i = 2; i < n; ++i) {
        const TAdjustInfo& C = Points[i];
        lo = {std::min(lo.X, C.X), std::min(lo.Y, C.Y)};
        hi = {std::max(hi.X, C.X), std::max(hi.Y, C.Y)};
        const int alpha = cornerAngle(A, B, C);
        // Blunt turns of 121 to 159 degrees are the sign of a round shape. They are counted apart
        // from the corners, so one point can count for both when AdjustAngle is above 121.
        if (alpha > 120 && alpha < 160) ++curved;
        if (alpha < AdjustAngle) {
            A = B;
            Vertices.push_back(C);
        }
        B = C;
    }
    // The last point closes the list whatever its angle, so a polyline has at least two vertices
    // and FinishFigure can take the front one without a check.
    Vertices.push_back(Points[n - 1]);
    // Whole-number percentage of all points: with 20 points, 7 blunt turns give 35 and stay a
    // polyline, while 8 give 40 and make an ellipse. The vertices gathered so far are then
    // replaced by the two box corners.
    if (curved * 100 / n > 35) {
        Vertices = {lo, hi};
        return fkEllipse;
    }
    return fkPolyline;
}

// ---- blinking ----

uint8_t TBlinkThread::NextAlpha(uint8_t Alpha, int& Count) {
    // The sum is an int so that it can leave the byte range. 5 with Count -25 gives -20: the
    // result is clamped to 0 and Count becomes 25, so the next step gives 25.
    int a = Alpha + Count;
    if (a < 0 || a > 255) Count = -Count;
    return uint8_t(std::clamp(a, 0, 255));
}

// The timer is enabled last, once its interval and handler are set. The handler captures this,
// which is why the class can't be copied. FTimer is declared after FOnStep and so is destroyed
// first, while the step it calls still exists.
TBlinkThread::TBlinkThread(std::function<void()> OnStep) : FOnStep(std::move(OnStep)) {
    FTimer.setInterval(kStepMs);
    FTimer.onTimer = [this](plat::ui::Timer&) {
        try {
            if (FOnStep) FOnStep();
        } catch (...) {
            // a failed step is skipped; the blinking goes on
        }
    };
    FTimer.setEnabled(true);
}

// ---- layers ----

IntRect TCanvasLayer::Bounds() const {
    // Rounding outward makes a repaint cover pixels the layer only partly touches: 10.4 to 20.2
    // becomes 10 to 21.
    return {int(std::floor(Location.left)), int(std::floor(Location.top)), int(std::ceil(Location.right)),
            int(std::ceil(Location.bottom))};
}

// Counts pictures and stamps. Blinking accents are left out, so they neither block a new picture
// nor make a press put layers down.
int TDrawCanvas::UserLayerCount() const {
    int n = 0;
    for (const auto& l : FLayers) n += dynamic_cast<const TUserBitmapLayer*>(l.get()) != nullptr;
    return n;
}

TUserBitmapLayer* TDrawCanvas::FindStampLayer() const {
    // FLayers is ordered bottom first, so walking it backwards finds the topmost match.
    for (auto it = FLayers.rbegin(); it != FLayers.rend(); ++it) {
        auto* l = dynamic_cast<TUserBitmapLayer*>(it->get());
        if (l && l->Tag == TUserBitmapLayer::kStampTag) return l;
    }
    return nullptr;
}

TUserBitmapLayer* TDrawCanvas::LayerAt(int X, int Y) const {
    for (auto it = FLayers.rbegin(); it != FLayers.rend(); ++it) {
        auto* l = dynamic_cast<TUserBitmapLayer*>(it->get());
        if (!l) continue;
        // The rubber band's grip reaches just past the picture's corner.
        const int grip = l->RubberBand ? kRubberBandGrip : 0;
        // The grip widens the hit area to the right and below only. With a right edge at 100 and
        // the rubber band on, x up to 105 still hits; without the band, 99 is the last.
        if (X >= l->Location.left && X < l->Location.right + grip && Y >= l->Location.top &&
            Y < l->Location.bottom + grip)
            return l;
    }
    return nullptr;
}

// Before is where the layer was, so that the place it left is repainted too. It is empty for a new
// layer or when only the alpha changed.
void TDrawCanvas::LayerChanged(const IntRect& Before, const TCanvasLayer& Layer) {
    const IntRect r = unite(Before, Layer.Bounds()).intersected(FBitmap.bounds());
    if (!r.empty()) DrawingChanged(r);
}

void TDrawCanvas::RemoveBlinkLayers() {
    IntRect gone;
    for (auto it = FLayers.begin(); it != FLayers.end();) {
        if (dynamic_cast<TBlinkBitmaplayer*>(it->get())) {
            // The bounds are read before the erase, which destroys the layer and with it the timer
            // that blinks it.
            gone = unite(gone, (*it)->Bounds());
            it = FLayers.erase(it);
        } else {
            ++it;
        }
    }
    // The accent records still waiting go with the layers, so a later accent doesn't include them.
    ClearAccentEvent();
    gone = gone.intersected(FBitmap.bounds());
    if (!gone.empty()) DrawingChanged(gone);
}

void TDrawCanvas::RemoveImageLayers() {
    IntRect gone;
    for (auto it = FLayers.begin(); it != FLayers.end();) {
        if (!dynamic_cast<TBlinkBitmaplayer*>(it->get())) {
            gone = unite(gone, (*it)->Bounds());
            it = FLayers.erase(it);
        } else {
            ++it;
        }
    }
    // The drag holds a plain pointer to a layer that has just been destroyed, so it must be reset
    // here.
    FLayerDrag = {};
    FDblClickFlattens = false;
    gone = gone.intersected(FBitmap.bounds());
    if (!gone.empty()) DrawingChanged(gone);
}

void TDrawCanvas::BeforeFirstLayer() {
    // With no picture or stamp present, the drawing is saved. Otherwise the present layers are
    // dropped without being drawn in, blinking ones included, unless several pictures are allowed
    // at once.
    if (UserLayerCount() == 0)
        FBackBuffer.assign(FBitmap);   // a later undo snapshot has the state before the picture
    else if (!FIsMultiLoadImage)
        FlattenLayers(false);
}

void TDrawCanvas::AddImageLayer(const Bitmap& Picture, bool Transparent, TColor TransparentColor) {
    BeforeFirstLayer();
    auto layer = std::make_unique<TUserBitmapLayer>();
    layer->Scale = FZoomValue;
    if (Transparent) {
        FTransparentColor = TransparentColor;
        layer->Bitmap = keyedOut(Picture, plat::gfx::fromClassColor(TransparentColor));
    } else {
        layer->Bitmap = Picture;
    }
    layer->Bitmap.setDrawMode(plat::gfx::DrawMode::Blend);
    layer->Bitmap.setMasterAlpha(255);
    FDblClickFlattens = true;
    layer->RubberBand = true;
    const int w = Picture.width(), h = Picture.height();
    // The parent's centre is turned into drawing pixels by subtracting the canvas offset. With a
    // parent width of 800, FLeft -200 and a picture 101 wide, left is 400 - 50 + 200 = 550 and
    // right is 651, so an odd width keeps its last pixel.
    const float left = float(FParentWidth / 2 - w / 2 - FLeft), top = float(FParentHeight / 2 - h / 2 - FTop);
    layer->Location = {left, top, float(FParentWidth / 2 + w - w / 2 - FLeft),
                       float(FParentHeight / 2 + h - h / 2 - FTop)};
    FLayers.push_back(std::move(layer));
    // The local pointer is empty after the move, so the layer is reached through the list.
    LayerChanged({}, *FLayers.back());
}

void TDrawCanvas::AddStampLayer(const Bitmap& Picture, bool Keyed) {
    BeforeFirstLayer();
    auto layer = std::make_unique<TUserBitmapLayer>();
    layer->Tag = TUserBitmapLayer::kStampTag;
    layer->Scale = FZoomValue;
    if (Keyed && !Picture.empty()) {
        FTransparentColor = plat::gfx::toClassColor(Picture.pixel(0, 0));
        layer->Bitmap = keyedOut(Picture, Picture.pixel(0, 0));
    } else {
        layer->Bitmap = Picture;
    }
    layer->Bitmap.setDrawMode(plat::gfx::DrawMode::Blend);
    layer->Bitmap.setMasterAlpha(255);
    // This sets only the size; CentreStamp moves the layer to the pointer's last position and
    // reports the change.
    layer->Location = {0, 0, float(Picture.width()), float(Picture.height())};
    FLayers.push_back(std::move(layer));
    CentreStamp(FPointerX, FPointerY);
}

void TDrawCanvas::CentreStamp(int X, int Y) {
    TUserBitmapLayer* stamp = FindStampLayer();
    if (!stamp) return;
    const IntRect before = stamp->Bounds();
    const int w = stamp->Bitmap.width(), h = stamp->Bitmap.height();
    // Right and bottom are derived from left and top, so halving an odd size loses nothing: a
    // width of 5 at X 10 spans 8 to 13.
    const float left = float(X - w / 2), top = float(Y - h / 2);
    stamp->Location = {left, top, left + float(w), top + float(h)};
    LayerChanged(before, *stamp);
}

const char* TDrawCanvas::ReadPicture(const std::string& FileName, Bitmap& Picture) const {
    const std::string ext = UpperExtension(FileName);
    // A file of another kind returns before the callback below; only the later failures reach it.
    if (ext != ".BMP" && ext != ".JPG" && ext != ".WMF" && ext != ".EMF") return "not a picture file the pen reads";
    const char* why = nullptr;
    std::error_code ec;
    // The error-code form reports a failed lookup as false instead of throwing, so an unreachable
    // path ends as "no such file".
    if (!std::filesystem::is_regular_file(FileName, ec))
        why = "no such file";
    else if (ext == ".WMF" || ext == ".EMF")
        why = "picture metafiles cannot be read on this system";
    else if (!Picture.loadFromFile(FileName) || Picture.empty())
        why = "the picture is damaged or cannot be read";
    if (why && Callback_PictureNotRead) Callback_PictureNotRead(FileName);
    return why;
}

bool TDrawCanvas::LoadImage(const Bitmap& Picture, bool Transparent, TColor TransparentColor) {
    // An empty picture is refused before AddImageLayer, which could otherwise drop the layers
    // already present.
    if (Picture.empty()) return false;
    AddImageLayer(Picture, Transparent, TransparentColor);
    return true;
}

bool TDrawCanvas::LoadImage(const std::string& FileName, bool Transparent, TColor TransparentColor) {
    Bitmap picture;
    if (const char* why = ReadPicture(FileName, picture)) {
        plat::core::debugLog(std::string("pen: picture not loaded (") + why + "): " + FileName);
        return false;
    }
    return LoadImage(picture, Transparent, TransparentColor);
}

bool TDrawCanvas::SetStamp(const Bitmap& Picture) {
    if (Picture.empty()) return false;
    // Everything over the drawing goes first, undrawn, including an earlier stamp, so the new
    // stamp is the only layer.
    FlattenLayers(false);
    AddStampLayer(Picture, true);
    SetPenTool(ptStamp);
    return true;
}

bool TDrawCanvas::SetStamp(const std::string& FileName) {
    Bitmap picture;
    if (const char* why = ReadPicture(FileName, picture)) {
        plat::core::debugLog(std::string("pen: stamp not loaded (") + why + "): " + FileName);
        return false;
    }
    return SetStamp(picture);
}

// The layer's picture blended into r of the drawing, with an undo snapshot of r taken just before
// (so undoing one of several overlapping pictures takes back that one only).
void TDrawCanvas::BlendIntoDrawing(const TCanvasLayer& Layer, const IntRect& r) {
    // The snapshot has to be complete before the transfer below changes the drawing. The transfer
    // stretches the whole picture to r, so a resized layer lands at its resized size.
    FBackBuffer.assign(FBitmap);
    FUndoRect = r;
    PushUndo();
    plat::gfx::stretchTransfer(FBitmap, r, Layer.Bitmap, Layer.Bitmap.bounds(),
                               {plat::gfx::DrawMode::Blend, Layer.Bitmap.masterAlpha(), {}});
    FBitmap.changed();
    const IntRect shown = r.intersected(FBitmap.bounds());
    if (!shown.empty()) DrawingChanged(shown);
}

void TDrawCanvas::Stamp() {
    TUserBitmapLayer* stamp = FindStampLayer();
    if (!stamp) return;
    // The size is rounded apart from the position, so the stamped size doesn't depend on where the
    // stamp stands.
    const int left = roundToInt(stamp->Location.left), top = roundToInt(stamp->Location.top);
    BlendIntoDrawing(*stamp, {left, top, left + roundToInt(stamp->Location.right - stamp->Location.left),
                              top + roundToInt(stamp->Location.bottom - stamp->Location.top)});
}

void TDrawCanvas::FlattenLayers(bool Keep) {
    for (auto& l : FLayers)
        if (auto* u = dynamic_cast<TUserBitmapLayer*>(l.get())) u->RubberBand = false;
    // Both branches below destroy layers, so a drag in progress must let go of its pointer first.
    FLayerDrag = {};
    if (!Keep) {
        IntRect gone;
        // The covered area has to be collected while the layers still exist, to repaint it once
        // they are gone.
        for (const auto& l : FLayers) gone = unite(gone, l->Bounds());
        FLayers.clear();
        ClearAccentEvent();
        FDblClickFlattens = false;
        gone = gone.intersected(FBitmap.bounds());
        if (!gone.empty()) DrawingChanged(gone);
        return;
    }
    // Each picture lands where it is shown: its location is in pixels of the drawing as it is now.
    for (const auto& l : FLayers) {
        // Blinking accents are never drawn into the drawing; they stay in the list and go on
        // blinking.
        if (!dynamic_cast<TUserBitmapLayer*>(l.get())) continue;
        const int left = roundToInt(l->Location.left), top = roundToInt(l->Location.top);
        BlendIntoDrawing(*l, {left, top, left + roundToInt(l->Location.right - l->Location.left),
                              top + roundToInt(l->Location.bottom - l->Location.top)});
    }
    // The layers can't be removed inside the loop that walks them. Their areas are then reported
    // again, this time without the layers on top.
    RemoveImageLayers();
}

void TDrawCanvas::FOnDblClick() {
    // AddImageLayer sets this flag and AddStampLayer does not, so a double click with only a stamp
    // present leaves the stamp in place.
    if (FDblClickFlattens) FlattenLayers(true);
}

void TDrawCanvas::PaintTo(Bitmap& Dst, const IntRect& Area) const {
    const IntRect area = Area.intersected(FBitmap.bounds()).intersected(Dst.bounds());
    if (area.empty()) return;
    // The drawing goes down first and the layers follow in list order, so later ones cover earlier
    // ones.
    plat::gfx::blockTransfer(Dst, area.left, area.top, FBitmap, area, {});
    for (const auto& l : FLayers) {
        const IntRect at{roundToInt(l->Location.left), roundToInt(l->Location.top), roundToInt(l->Location.right), roundToInt(l->Location.bottom)};
        if (at.intersected(area).empty() || l->Bitmap.empty()) continue;
        // The target stays the layer's full rectangle and Area is passed only as the clip.
        // Shrinking the target to Area instead would squeeze the whole picture into the part being
        // repainted.
        plat::gfx::stretchTransfer(Dst, at, l->Bitmap, l->Bitmap.bounds(),
                                   {plat::gfx::DrawMode::Blend, l->Bitmap.masterAlpha(), {}}, area);
    }
}

// A press on a picture (or its grip) takes it up to move or resize it; a press elsewhere puts
// the pictures down into the drawing instead of drawing. Either way blinking accents go.
bool TDrawCanvas::PressOnLayers(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The pointer position is kept even when no layer is hit, since a stamp added later is centred
    // on it.
    FPointerX = X;
    FPointerY = Y;
    FLayerDrag = {};
    if (TUserBitmapLayer* l = LayerAt(X, Y)) {
        // The layer found above stays valid: only blinking layers are erased, and the list holds
        // pointers, so the others don't move in memory.
        RemoveBlinkLayers();
        // A stamp has no rubber band, so pressing it starts no drag; the gesture still ends here,
        // and the release does the stamping.
        if (l->RubberBand) {
            // With a right edge at 100, x from 97 resizes, up to the 105 that LayerAt still
            // accepts, provided y is in the same range at the bottom. Anywhere else on the picture
            // moves it.
            FLayerDrag.layer = l;
            // The grip: from just inside the bottom-right corner to kRubberBandGrip past it.
            FLayerDrag.resize = X >= l->Location.right - kRubberBandGrip / 2 &&
                                Y >= l->Location.bottom - kRubberBandGrip / 2;
            FLayerDrag.x = X;
            FLayerDrag.y = Y;
            FLayerDrag.from = l->Location;
        }
        if (Callback_MouseDown) Callback_MouseDown(Button, Shift, X, Y);
        return true;
    }
    RemoveBlinkLayers();
    if (UserLayerCount() > 0) {
        FlattenLayers(true);
        return true;
    }
    return false;
}

// The end of a picture's move; a click with a stamp stamps it.
bool TDrawCanvas::ReleaseOnLayers(TMouseButton Button, int X, int Y) {
    FPointerX = X;
    FPointerY = Y;
    // A release that ends a drag returns before the stamping below, so moving a picture doesn't
    // also stamp.
    if (FLayerDrag.layer) {
        FLayerDrag = {};
        return true;
    }
    if (Button == TMouseButton::mbLeft && FindStampLayer()) Stamp();
    return false;
}

void TDrawCanvas::DragLayer(int X, int Y) {
    TUserBitmapLayer* l = FLayerDrag.layer;
    if (!l) return;
    const IntRect before = l->Bounds();
    // The offset is taken from the press and applied to the location saved then, not to the last
    // move, so rounding and clamping don't build up during a drag.
    const float dx = float(X - FLayerDrag.x), dy = float(Y - FLayerDrag.y);
    const RectF& f = FLayerDrag.from;
    // A resize keeps the top-left corner and at least one pixel each way: from 50 to 100, a drag
    // of -80 gives a right edge of 51, not 20. A move shifts all four edges alike.
    if (FLayerDrag.resize)
        l->Location = {f.left, f.top, std::max(f.left + 1, f.right + dx), std::max(f.top + 1, f.bottom + dy)};
    else
        l->Location = {f.left + dx, f.top + dy, f.right + dx, f.bottom + dy};
    LayerChanged(before, *l);
}

// The area of the drawing moves onto a picture layer; only that area is cleared to the
// background (with an undo snapshot), the rest of the drawing and its strokes stay.
void TDrawCanvas::CutArea(const IntRect& Area) {
    const IntRect a = Area.intersected(FBitmap.bounds());
    if (a.empty()) return;
    // The piece is copied out before the area is overwritten with the background.
    Bitmap piece(a.width(), a.height());
    plat::gfx::blockTransfer(piece, 0, 0, FBitmap, a, {});
    FBackBuffer.assign(FBitmap);
    // Right and bottom are stored as the last column and row inside the area; GrownUndoRect
    // likewise adds 1 to get back to an exclusive edge.
    FUndoRect = {a.left, a.top, a.right - 1, a.bottom - 1};
    PushUndo();
    plat::gfx::blockTransfer(FBitmap, a.left, a.top, FBaseBitmap, a, {});
    FBitmap.changed();
    DrawingChanged(a);
    // The piece is loaded like any picture: centred in the parent, not where it was cut, and
    // replacing earlier layers unless several are allowed.
    LoadImage(piece, false, 0xFFFFFF);
    SetPenTool(ptPen);
}

// ---- figures and accents ----

void TDrawCanvas::AddAdjustPoint(const TRealPoint& p) {
    FAdjustPoint1 = {roundToInt(p.x), roundToInt(p.y)};
    FAdjustPointList.push_back(FAdjustPoint1);
}

IntRect TDrawCanvas::GrownUndoRect() const {
    // The margin of three pen widths takes in the thickness of the stroke around its points. With
    // width 3 it is 9, so {100, 100, 200, 150} becomes {91, 91, 210, 160} before clipping to the
    // drawing.
    const int g = roundToInt(3.0 * FPenWidth);
    return IntRect{FUndoRect.left - g, FUndoRect.top - g, FUndoRect.right + g + 1, FUndoRect.bottom + g + 1}
        .intersected(FBitmap.bounds());
}

void TDrawCanvas::FinishFigure() {
    // The stroke as drawn by hand is wiped by copying back the drawing saved at the press; the
    // recognised figure then takes its place. The extra clip keeps the copy inside the saved
    // bitmap too.
    const IntRect r = GrownUndoRect().intersected(FBackBuffer.bounds());
    if (!r.empty()) plat::gfx::blockTransfer(FBitmap, r.left, r.top, FBackBuffer, r, {});
    const int kind = RecogniseFigure(FAdjustPointList, FAdjustAngle, FDrawPointList);
    FAdjustPointList.clear();
    auto point = [this](const TAdjustInfo& v) { return TRealPoint{float(v.X), float(v.Y), FPenWidth}; };
    if (kind == fkPolyline) {
        FDrawThread->Draw_Move(point(FDrawPointList.front()));
        // Each pair of neighbouring vertices becomes one line record, so four vertices give three
        // lines. Going through SetDrawEvent records the figure as ordinary lines, not as the
        // hand-drawn stroke.
        for (size_t i = 1; i < FDrawPointList.size(); ++i)
            SetDrawEvent(ptLine, FPenColor, FPenWidth, point(FDrawPointList[i - 1]), point(FDrawPointList[i]));
    } else if (kind == fkEllipse) {
        SetDrawEvent(ptCircle, FPenColor, FPenWidth, point(FDrawPointList[0]), point(FDrawPointList[1]));
    }
    FDrawPointList.clear();
    if (!r.empty()) DrawingChanged(r);
}

void TDrawCanvas::RenderAccent() {
    const IntRect r = GrownUndoRect();
    // Nothing of the accent is visible, but its records and points must still be dropped or they
    // would join the next one.
    if (r.empty()) {
        ClearAccentEvent();
        FAdjustPointList.clear();
        return;
    }
    Bitmap accent(r.width(), r.height());
    // The accent is drawn on a copy of the drawing beneath it, so AddBlinkLayer can later find the
    // changed pixels by comparison.
    plat::gfx::blockTransfer(accent, 0, 0, FBitmap, r, {});
    {
        // A second stroke renderer on the piece of the drawing; it draws with the drawing's own
        // transparency, so the accent shows on a transparent drawing too.
        TDrawThread pen(nullptr, true, FTransparent);
        pen.SetDrawBitmap(&accent);
        pen.SetBaseBitmap(&accent);
        pen.PenWidth = FPenWidth;
        pen.PenColor = FPenColor;
        pen.PenTool = FPenTool;
        pen.MouseSen = FMouseSen;
        {
            std::lock_guard lk(FAccentCriticalSection);
            for (TDrawDataPtr& d : FAccentEvent) {
                // The records hold canvas positions while the piece starts at r's corner: with
                // r.left 91, x 100 becomes 9. The shift comes before Push because the record is
                // moved away there.
                for (TRealPoint* p : {&d->DrawInfo.SP, &d->DrawInfo.EP}) {
                    p->x -= float(r.left);
                    p->y -= float(r.top);
                }
                pen.Push(std::move(d));
            }
            // The entries were moved out by Push and are empty now, so they must not stay in the
            // queue.
            FAccentEvent.clear();
        }
        // Everything queued has to be drawn before the piece is read below. The inner block also
        // ends the second renderer while the bitmap it draws into still exists.
        pen.Flush();
    }
    AddBlinkLayer(accent, r);
    FAdjustPointList.clear();
}

void TDrawCanvas::AddBlinkLayer(const Bitmap& Accent, const IntRect& r) {
    FBackBuffer.assign(FBitmap);
    auto layer = std::make_unique<TBlinkBitmaplayer>();
    layer->Scale = FZoomValue;
    layer->Bitmap.setSize(Accent.width(), Accent.height());
    // Only what the accent changed stays; the rest of the layer is fully transparent.
    for (int y = 0; y < Accent.height(); ++y)
        for (int x = 0; x < Accent.width(); ++x) {
            const Color32 a = Accent.pixel(x, y);
            // A pixel where the accent has exactly the colour already below counts as unchanged
            // and doesn't blink. The offset by r is in range because r was clipped to the drawing.
            layer->Bitmap.setPixel(x, y, a == FBitmap.pixel(r.left + x, r.top + y) ? 0 : a);
        }
    layer->Location = {float(r.left), float(r.top), float(r.right), float(r.bottom)};
    layer->Bitmap.setDrawMode(plat::gfx::DrawMode::Blend);
    layer->Bitmap.setMasterAlpha(255);
    // The step needs a plain pointer because the layer is moved into the list below. It stays
    // valid as the layer owns the timer that uses it, so both end together.
    TBlinkBitmaplayer* l = layer.get();
    layer->FBlinkThread = std::make_unique<TBlinkThread>([this, l] {
        if (l->Bitmap.empty()) return;
        l->Bitmap.setMasterAlpha(TBlinkThread::NextAlpha(l->Bitmap.masterAlpha(), l->FBlinkThread->FCount));
        // Only the alpha has changed, so there is no earlier place to repaint.
        LayerChanged({}, *l);
    });
    FLayers.push_back(std::move(layer));
    LayerChanged({}, *l);
}

} // namespace lumi::overlay
