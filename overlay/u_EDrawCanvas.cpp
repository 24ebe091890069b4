/*
 * Turns mouse and tablet input into stroke records, which a draw thread renders into FBitmap, the
 * drawing that lies over the background in FBaseBitmap. A press saves the picture in FBackBuffer,
 * moves queue points or drag a rubber band, and the release queues the end and cuts an undo
 * snapshot out of the saved picture. Strokes are also kept as records that can be written to a
 * byte stream and replayed. Since rendering is asynchronous, code that saves or restores pixels
 * flushes the thread first. Zooming resamples both bitmaps, and changes are announced through
 * optional callbacks.
 */
#include "overlay/u_EDrawCanvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/strings.h"
#include "platform/gfx/color.h"
#include "platform/gfx/outline.h"
#include "platform/gfx/transfer.h"

namespace lumi::overlay {

namespace {

using plat::gfx::Bitmap;
using plat::gfx::IntRect;

uint32_t nowTick() { return uint32_t(plat::core::tickMs()); }

// Puts the corners of a drag in order whichever way it went: from (50,40) to (10,20) gives left
// 10, top 20, right 50, bottom 40.
IntRect normalized(const IntRect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

} // namespace

std::string UpperExtension(const std::string& FileName) {
    std::string ext = std::filesystem::path(FileName).extension().string();
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

void TUndoClass::Push(std::unique_ptr<TUndoData> Data) {
    if (!Data) return;
    // At kCapacity the oldest snapshot is dropped, so memory stays bounded and the latest steps
    // remain undoable.
    if (FItems.size() >= kCapacity) FItems.pop_front();
    FItems.push_back(std::move(Data));
}

std::unique_ptr<TUndoData> TUndoClass::Pop() {
    if (FItems.empty()) return nullptr;
    auto d = std::move(FItems.back());
    FItems.pop_back();
    return d;
}

TDrawCanvas::TDrawCanvas(int w, int h, bool Transparent)
    : FMinCanvasWidth(w), FMinCanvasHeight(h), FCanvasWidth(w), FCanvasHeight(h), FWidth(w), FHeight(h),
      FParentWidth(w), FParentHeight(h), FTransparent(Transparent) {
    FBitmap.setSize(w, h);
    // Runs before the thread exists, so on this path neither Clear nor what it calls may rely on
    // FDrawThread. FBaseBitmap is still empty, hence both bitmaps are filled with the plain
    // background.
    Clear();
    FBitmap.setDrawMode(plat::gfx::DrawMode::Blend);
    FBitmap.setMasterAlpha(255);
    FDrawThread = std::make_unique<TDrawThread>(nullptr, false, Transparent);
    // Bitmaps and callback are handed over before Start, so the thread never runs without them.
    // The thread keeps pointers to the two members, so later code assigns new pixels to them and
    // leaves the objects in place.
    FDrawThread->SetBaseBitmap(&FBaseBitmap);
    FDrawThread->SetDrawBitmap(&FBitmap);
    FDrawThread->Callback_Drawing = [this](const IntRect& r) { DrawingChanged(r); };
    FDrawThread->Start();
    SetMouseSen(2);
    SetAdjustAngle(100);
}

TDrawCanvas::~TDrawCanvas() {
    FLayers.clear();   // blinking stops first
    // The thread ends before the bitmaps it renders into go.
    FDrawThread.reset();
    ClearEvent();
    ClearAccentEvent();
}

// The width travels in SP.r of the message, which is where SetDrawMsg reads it back for
// dmPenThickness.
void TDrawCanvas::SetPenWidth(float Value) {
    FPenWidth = Value;
    FDrawThread->PenWidth = Value;
    if (Callback_ChangeThickness) Callback_ChangeThickness(Value);
    ReportMsg(dmPenThickness, {0, 0, Value}, {}, -1);
}

void TDrawCanvas::SetPenColor(TColor Value) {
    FPenColor = Value;
    FDrawThread->PenColor = Value;
    if (Callback_ChangeColor) Callback_ChangeColor(Value);
    ReportMsg(dmPenColor, {}, {}, Value);
}

void TDrawCanvas::SetPenTool(TPenTool Value) {
    FPenTool = Value;
    // Done before the thread learns of the new tool. Choosing ptStamp again leaves an existing
    // stamp layer alone.
    if (Value != ptStamp && FindStampLayer()) FlattenLayers(false);   // stamping ends
    FDrawThread->PenTool = Value;
    if (Callback_ChangeTool) Callback_ChangeTool(Value);
}

void TDrawCanvas::SetMouseSen(int Value) {
    FMouseSen = std::clamp(Value, 1, 13);
    FDrawThread->MouseSen = FMouseSen;
}

void TDrawCanvas::SetAdjustAngle(int Value) { FAdjustAngle = std::clamp(Value, 100, 150); }

void TDrawCanvas::SetParentSize(int w, int h) {
    FParentWidth = w;
    FParentHeight = h;
}

// A canvas smaller than its parent is centred and the wanted position ignored: 400 in 1000 lands
// at 300. A larger one may slide only as far as it still covers the parent: 1500 in 1000 is held
// between -500 and 0.
void TDrawCanvas::SetPosition(int x, int y) {
    auto place = [](int v, int size, int parent) {
        if (size < parent) return parent / 2 - size / 2;
        return std::clamp(v, parent - size, 0);
    };
    FLeft = place(x, FWidth, FParentWidth);
    FTop = place(y, FHeight, FParentHeight);
}

void TDrawCanvas::ReportMsg(TDrawMsg Msg, const TRealPoint& SP, const TIntRect& Rect, int32_t Data) {
    if (!Callback_DrawMsg) return;
    TMsgData m;
    m.Msg = Msg;
    m.SP = SP;
    m.Rect = Rect;
    m.Data = Data;
    Callback_DrawMsg(m);
}

void TDrawCanvas::DrawingChanged(const IntRect& Rect) {
    if (Callback_Drawing) Callback_Drawing(Rect);
}

// ---- records, messages and the stream ----

bool TDrawCanvas::SetDrawEvent(TPenTool Tool, TColor AColor, float AWidth, const TRealPoint& SP,
                               const TRealPoint& EP) {
    RDrawData d{Tool, AColor, AWidth, SP, EP, nowTick()};
    // A refused record is neither drawn nor recorded, so a replayed stream cannot put it back into
    // FDrawEvent.
    if (!FDrawThread->Accepts(d)) return false;
    FDrawThread->Push(std::make_unique<TDrawData>(d));
    RecordDrawEvent(Tool, AColor, AWidth, SP, EP, 0);
    return true;
}

// A Time of 0 means now. The callback sees the stored record by reference while FDrawEvent keeps
// owning it, so a receiver that needs it beyond the next ClearEvent has to copy it.
void TDrawCanvas::RecordDrawEvent(TPenTool Tool, TColor Color, float Width, const TRealPoint& SP,
                                  const TRealPoint& EP, uint32_t Time) {
    FDrawEvent.push_back(std::make_unique<TDrawData>(RDrawData{Tool, Color, Width, SP, EP, Time ? Time : nowTick()}));
    if (Callback_DrawEvent) Callback_DrawEvent(*FDrawEvent.back());
}

// FAccentEvent is changed under the same lock here and in ClearAccentEvent; a new access to the
// list needs it too.
void TDrawCanvas::RecordAccentEvent(TPenTool Tool, TColor Color, float Width, const TRealPoint& SP,
                                    const TRealPoint& EP, uint32_t Time) {
    std::lock_guard lk(FAccentCriticalSection);
    FAccentEvent.push_back(std::make_unique<TDrawData>(RDrawData{Tool, Color, Width, SP, EP, Time ? Time : nowTick()}));
}

void TDrawCanvas::ClearEvent() { FDrawEvent.clear(); }

void TDrawCanvas::ClearAccentEvent() {
    std::lock_guard lk(FAccentCriticalSection);
    FAccentEvent.clear();
}

// Applies a message to this canvas, with the payload in the field that the matching ReportMsg call
// fills. Colour, thickness, erase and zoom report again from their setters, so a receiver that
// echoes each message back would loop.
void TDrawCanvas::SetDrawMsg(TDrawMsg DrawMsg, int32_t Data, const TIntRect& Rect, const TRealPoint& SP) {
    switch (DrawMsg) {
    case dmPenPosition: FDrawThread->Draw_Move(SP); break;
    case dmPenColor: SetPenColor(Data); break;
    case dmPenThickness: SetPenWidth(SP.r); break;
    case dmEraserAll: EraserAll(); break;
    case dmZoom:
        // A Data of -1 marks a zoom to a rectangle, as SetZoomRect reports it; other values are a
        // percentage.
        if (Data == -1)
            SetZoomRect(Rect);
        else
            SetZoom(Data);
        break;
    case dmColorBoard: SetBackGround(TColor(Data)); break;
    case dmMove: SetPosition(roundToInt(SP.x), roundToInt(SP.y)); break;
    default: break;
    }
}

// Replaces what Stream held and returns the number of records, or -1 without a stream. Three
// records give 111 bytes.
int TDrawCanvas::SendPBFToStream(std::vector<uint8_t>* Stream) {
    if (!Stream) return -1;
    Stream->assign(kDrawDataSize * FDrawEvent.size(), 0);
    size_t pos = 0;
    for (const TDrawDataPtr& d : FDrawEvent) {
        WriteDrawData(d->DrawInfo, Stream->data() + pos);
        pos += kDrawDataSize;
    }
    return int(FDrawEvent.size());
}

// Replays each record through SetDrawEvent, which draws it and records it anew with the current
// time. The result is the number of bytes consumed: 80 bytes hold two whole records, so it is 74
// and 6 bytes are left over.
size_t TDrawCanvas::LoadPBFFromStream(const std::vector<uint8_t>& Stream) {
    ClearEvent();
    size_t pos = 0;
    // A partial record at the end is left unread; a damaged record (an unknown tool, values that
    // do not fit the canvas) is skipped.
    while (pos + kDrawDataSize <= Stream.size()) {
        RDrawData d;
        if (ReadDrawData(Stream.data() + pos, d)) SetDrawEvent(d.Tool, d.Color, d.Thickness, d.SP, d.EP);
        pos += kDrawDataSize;
    }
    return pos;
}

// ---- clearing, background and output ----

Bitmap TDrawCanvas::PlainBitmap(int w, int h) const {
    return Bitmap(w, h, plat::gfx::fromClassColor(FBGColor));
}

void TDrawCanvas::Clear() {
    ClearEvent();
    ClearAccentEvent();
    FlattenLayers(false);
    FAdjustPointList.clear();
    FDrawPointList.clear();
    FUndo.Clear();
    // The background can be reused only if its zoomed size still belongs to the canvas size: 1500
    // pixels at zoom 1.5 fit a canvas of 1000. Otherwise both bitmaps are made anew in the plain
    // colour. The test for a zoom above 0 guards the divisions.
    const bool sameSize = FZoomValue > 0 && FCanvasWidth == roundToInt(FWidth / FZoomValue) &&
                          FCanvasHeight == roundToInt(FHeight / FZoomValue);
    if (!FBitmap.empty() && !FBaseBitmap.empty() && sameSize) {
        FBitmap.assign(FBaseBitmap);
    } else {
        FBitmap.assign(PlainBitmap(FCanvasWidth, FCanvasHeight));
        FBaseBitmap.assign(FBitmap);
    }
}

void TDrawCanvas::EraserAll() {
    FDrawThread->Clear();   // what is still queued is erased too, not drawn afterwards
    Clear();
    FBitmap.assign(FBaseBitmap);
    FBitmap.changed();
    DrawingChanged(FBitmap.bounds());
    ReportMsg(dmEraserAll, {}, {}, -1);
}

// Makes the present FBitmap the new background. It has to be at canvas size already, since the
// zoom is simply set to 1 here without resampling. The undo snapshots go because they show pieces
// of the old background.
void TDrawCanvas::CommitBackground() {
    FBaseBitmap.assign(FBitmap);
    FZoomValue = 1;
    FWidth = FCanvasWidth;
    FHeight = FCanvasHeight;
    FlattenLayers(false);
    FUndo.Clear();
}

void TDrawCanvas::SetBackGround(TColor Color) {
    // A larger picture may have widened the canvas; a plain colour takes it back to its minimum
    // size.
    FCanvasWidth = FMinCanvasWidth;
    FCanvasHeight = FMinCanvasHeight;
    FBGColor = Color;
    FBitmap.assign(PlainBitmap(FCanvasWidth, FCanvasHeight));
    CommitBackground();
    if (Callback_DrawColorBg) Callback_DrawColorBg(Color);
}

void TDrawCanvas::SetBackGround(const Bitmap& Picture) {
    // The picture is placed at zoom 1 and the result then zoomed like everything else, so a
    // picture set while zoomed looks exactly as one set before zooming.
    const float zoom = FZoomValue;
    if (zoom != 1) Rescale(1);
    FBGColor = 0xFFFFFF;
    // The new size is set before Clear, which compares it with the old one to decide whether the
    // bitmaps have to be made anew.
    FCanvasWidth = std::max(FMinCanvasWidth, Picture.width());
    FCanvasHeight = std::max(FMinCanvasHeight, Picture.height());
    Clear();
    // The 0.1 lifts the half of an odd size off the tie, so it goes up however ties are rounded: a
    // picture 401 wide gives 201, and on a canvas of 1000 it starts at 299.
    const int left = FCanvasWidth / 2 - roundToInt(Picture.width() / 2.0 + 0.1);
    const int top = FCanvasHeight / 2 - roundToInt(Picture.height() / 2.0 + 0.1);
    TNearestResampler local;   // before the unit start (tests) the canvas still draws
    if (!Picture.empty())
        (NearestResampler ? NearestResampler : &local)->Transfer(FBitmap, {left, top, left + Picture.width(), top + Picture.height()}, Picture,
                                   Picture.bounds(), plat::gfx::Combine{});
    CommitBackground();
    // If rescaling fails, the picture simply stays at zoom 1.
    if (zoom != 1 && Rescale(zoom)) FBitmap.changed();
    if (Callback_DrawBmpBG) {
        // The receiver gets a copy, so it never holds the bitmap the draw thread renders into.
        const Bitmap copy(FBitmap);
        Callback_DrawBmpBG(copy);
    }
}

void TDrawCanvas::SetBackGround(const std::string& FileName) {
    Bitmap picture;
    // ReadPicture returns null on success and otherwise the reason as text. On failure the present
    // background stays.
    if (const char* why = ReadPicture(FileName, picture)) {
        plat::core::debugLog(std::string("pen: background not loaded (") + why + "): " + FileName);
        return;
    }
    SetBackGround(picture);
}

void TDrawCanvas::GetBackGround(Bitmap* Bmp) const {
    if (Bmp) Bmp->assign(FBaseBitmap);
}

// Stacks plain colour, background and drawing in that order, so what is transparent in one shows
// the one below. Bmp is written only once the result is complete.
void TDrawCanvas::SendToBitmap(Bitmap* Bmp) const {
    if (!Bmp) return;
    Bitmap result = PlainBitmap(FCanvasWidth, FCanvasHeight);
    if (!FBaseBitmap.empty()) plat::gfx::blockTransfer(result, 0, 0, FBaseBitmap, FBaseBitmap.bounds(), {});
    if (!FBitmap.empty()) plat::gfx::blockTransfer(result, 0, 0, FBitmap, FBitmap.bounds(), {});
    Bmp->assign(result);
}

bool TDrawCanvas::SendToFile(const std::string& FileName) const {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
    // A bare file name has no folder part and passes. The error_code form reports a failed lookup
    // as false instead of throwing.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) return false;
    const std::string ext = UpperExtension(FileName);
    if (ext != ".BMP" && ext != ".JPG") return false;
    Bitmap picture;
    SendToBitmap(&picture);
    return picture.saveToFile(FileName);
}

// Keeps the picture at the top left and crops it or fills the rest. Queued strokes are drawn first
// because their points belong to the old canvas, and the zoom goes back to 1 because w and h are
// canvas units. Sizes that are not positive are ignored.
void TDrawCanvas::ResizeCanvas(int w, int h) {
    if (w <= 0 || h <= 0) return;
    FDrawThread->Flush();
    if (FZoomValue != 1) Rescale(1);
    auto resized = [&](const Bitmap& old) {
        Bitmap next = FTransparent ? Bitmap(w, h, plat::gfx::kTransparent) : PlainBitmap(w, h);
        plat::gfx::blockTransfer(next, 0, 0, old, old.bounds(), {});
        return next;
    };
    FBaseBitmap.assign(resized(FBaseBitmap));
    FBitmap.assign(resized(FBitmap));
    // PushUndo cuts its snapshots from this buffer, so it has to follow the new size as well.
    if (!FBackBuffer.empty()) FBackBuffer.assign(resized(FBackBuffer));
    FMinCanvasWidth = FCanvasWidth = FWidth = FParentWidth = w;
    FMinCanvasHeight = FCanvasHeight = FHeight = FParentHeight = h;
    FLeft = FTop = 0;
    FBitmap.changed();
    DrawingChanged(FBitmap.bounds());
}

// ---- zoom ----

bool TDrawCanvas::Rescale(float s) {
    // s is the zoom against the canvas size, not against the present zoom: a canvas of 1000 at 1.5
    // is 1500 wide whatever it was before. A size that rounds to 0 is refused before anything has
    // changed.
    const int w = roundToInt(s * double(FCanvasWidth)), h = roundToInt(s * double(FCanvasHeight));
    if (w <= 0 || h <= 0) return false;
    Bitmap next(w, h);
    plat::gfx::stretchTransfer(next, next.bounds(), FBaseBitmap, FBaseBitmap.bounds(), {});
    FBaseBitmap.assign(next);
    // The same bitmap serves twice, so the background's pixels are cleared before the drawing goes
    // in.
    next.clear();
    plat::gfx::stretchTransfer(next, next.bounds(), FBitmap, FBitmap.bounds(), {});
    FBitmap.assign(next);
    FZoomValue = s;
    FWidth = w;
    FHeight = h;
    // A smaller canvas is pulled back so that it still reaches the parent's right and bottom.
    FLeft = std::max(FLeft, FParentWidth - w);
    FTop = std::max(FTop, FParentHeight - h);
    return true;
}

void TDrawCanvas::ScaleTo(int Percent) {
    const float s = float(Percent) / 100;
    // An unchanged zoom skips the resampling, which would cost time and, for a real change, loses
    // detail with each pass.
    if (s == FZoomValue) return;
    if (!Rescale(s)) return;
    FBitmap.changed();
    ReportMsg(dmZoom, {}, {}, Percent);
}

// Keeps the view at the same relative place by scaling the old offset with the centred offset.
// With a parent of 1000 and a width of 1500 the centred offset is -250; doubling the width makes
// it -1000, so a left edge at -100 moves to -400. SetPosition then limits the result.
void TDrawCanvas::SetZoom(int Percent) {
    Percent = std::clamp(Percent, kMinZoom, kMaxZoom);
    auto offset = [](int parent, int size) {
        const int v = parent / 2 - size / 2;
        // The old offset is a divisor below, so 0, which is a canvas as large as its parent, is
        // replaced by 1.
        return v == 0 ? 1 : v;
    };
    const int cx = offset(FParentWidth, FWidth), cy = offset(FParentHeight, FHeight);
    // Saved beforehand because Rescale may move FLeft and FTop.
    const int oldLeft = FLeft, oldTop = FTop;
    ScaleTo(Percent);
    const int nx = offset(FParentWidth, FWidth), ny = offset(FParentHeight, FHeight);
    SetPosition(roundToInt(double(nx) * oldLeft / cx), roundToInt(double(ny) * oldTop / cy));
    ReportMsg(dmZoom, {}, {}, Percent);
}

// Brings the centre of Area to the centre of the parent at the highest zoom. Area is in zoomed
// pixels and its corners may come in either order; without extent nothing happens and the result
// is -1.
int TDrawCanvas::SetZoomRect(const TIntRect& Area) {
    const TIntRect a{roundToInt(Area.Left / FZoomValue), roundToInt(Area.Top / FZoomValue), roundToInt(Area.Right / FZoomValue),
                     roundToInt(Area.Bottom / FZoomValue)};
    const int w = std::abs(a.Right - a.Left), h = std::abs(a.Bottom - a.Top);
    if (w == 0 || h == 0) return -1;
    ScaleTo(kMaxZoom);
    // The 3 turns canvas units into pixels at kMaxZoom, so the two have to change together. At
    // zoom 2 an area from 800 to 1200 becomes 400 to 600 with centre 500, which is pixel 1500
    // after zooming; in a parent of 1000 the left edge goes to -1000.
    SetPosition(FParentWidth / 2 - 3 * (std::min(a.Left, a.Right) + w / 2),
                FParentHeight / 2 - 3 * (std::min(a.Top, a.Bottom) + h / 2));
    ReportMsg(dmZoom, {}, a, -1);
    return kMaxZoom;
}

// ---- undo ----

void TDrawCanvas::PushUndo() {
    // FUndoRect encloses only the points of a stroke, while the ink spreads around them. A pen
    // width of 4 adds 12 pixels on each side.
    const int g = roundToInt(3.0 * FPenWidth);
    const IntRect grown{FUndoRect.left - g, FUndoRect.top - g, FUndoRect.right + g, FUndoRect.bottom + g};
    // The snapshot holds the rectangle's pixels including its right and bottom edge, one for one,
    // so that undoing at the same zoom restores them exactly.
    const IntRect area = IntRect{grown.left, grown.top, grown.right + 1, grown.bottom + 1}.intersected(FBackBuffer.bounds());
    auto d = std::make_unique<TUndoData>();
    d->PenTool = FPenTool;
    d->Scale = FZoomValue;
    d->Area = area;
    // A stroke wholly outside the picture still gets an entry, with no pixels, so one undo step
    // stays tied to one stroke.
    if (!area.empty()) {
        d->BackBuf.setSize(area.width(), area.height());
        plat::gfx::blockTransfer(d->BackBuf, 0, 0, FBackBuffer, area, {});
    }
    FUndo.Push(std::move(d));
}

void TDrawCanvas::PopUndo() {
    auto d = FUndo.Pop();
    // An entry without pixels is used up here and the picture stays as it is.
    if (!d || d->BackBuf.empty() || d->Scale <= 0) return;
    // The zoom may have changed since the snapshot: taken at 1 and undone at 2, f is 2 and an area
    // from 10 to 30 is stretched over 20 to 60.
    const double f = FZoomValue / d->Scale;
    const IntRect target{roundToInt(d->Area.left * f), roundToInt(d->Area.top * f), roundToInt(d->Area.right * f), roundToInt(d->Area.bottom * f)};
    plat::gfx::stretchTransfer(FBitmap, target, d->BackBuf, d->BackBuf.bounds(), {});
    FBitmap.changed();
    DrawingChanged(target);
}

void TDrawCanvas::Undo() {
    // What is still queued belongs to the strokes before the snapshot: drawn first, so that none
    // of it lands on the restored picture afterwards.
    FDrawThread->Flush();
    FlattenLayers(true);
    PopUndo();
}

// ---- gestures ----

bool TDrawCanvas::IsFreehand(TPenTool t) {
    // These tools queue a record for each point on the way. Rectangle, circle, line, area and copy
    // keep just two corners in FAreaRect until the release.
    return t == ptPen || t == ptBrush || t == ptMarker || t == ptEraser || t == ptAdjustFigure || t == ptAccent;
}

// Takes the newest tablet packet if there is one, else the mouse coordinates. Reading uses the
// packets up, so a handler calls this once and asks for all of them if it needs the points in
// between.
TDrawCanvas::Position TDrawCanvas::ReadPosition(int X, int Y, std::vector<TPenPacket>* all) {
    std::vector<TPenPacket> buf(kPenPacketBufferSize);
    const int n = PenGetPackets(buf.data());
    Position pos;
    if (n > 0) {
        const TPenPacket& last = buf[size_t(n - 1)];
        // Packets are in screen pixels; subtracting the canvas position gives canvas pixels, so
        // screen 500 with FLeft at -100 is 600.
        pos.p = {float(last.X - FLeft), float(last.Y - FTop), 0};
        pos.tablet = true;
        pos.pressure = last.Pressure;
        if (all) all->assign(buf.begin(), buf.begin() + n);
    } else {
        pos.p = {float(X), float(Y), 0};
    }
    return pos;
}

float TDrawCanvas::PointR(TPointKind Kind, const Position& pos) {
    if (pos.tablet) return TabletPointR(FPenTool, pos.pressure, Kind, FPenWidth);
    // Press and release have no movement to measure, so the mouse uses a fixed speed of 1.
    return MousePointR(FPenTool, Kind, 1);
}

void TDrawCanvas::GrowUndoRect(const TRealPoint& p) {
    const int x = roundToInt(p.x), y = roundToInt(p.y);
    FUndoRect = {std::min(FUndoRect.left, x), std::min(FUndoRect.top, y), std::max(FUndoRect.right, x),
                 std::max(FUndoRect.bottom, y)};
}

void TDrawCanvas::QueueStroke(TPenTool Tool, TColor Color, float Width, const TRealPoint& SP, const TRealPoint& EP) {
    FDrawThread->Push(std::make_unique<TDrawData>(RDrawData{Tool, Color, Width, SP, EP, nowTick()}));
    // The points of ptAdjustFigure are only a preview that FOnMouseUp takes back, so they must not
    // enter the saved stroke list.
    if (Tool != ptAdjustFigure) RecordDrawEvent(Tool, Color, Width, SP, EP, 0);
}

void TDrawCanvas::FOnMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Layers come first: a press they take starts no stroke and does not reach Callback_MouseDown.
    if (PressOnLayers(Button, Shift, X, Y)) return;
    FSpeed.Press(-1, -1);
    Position pos = ReadPosition(X, Y);
    pos.p = {float(X), float(Y), 0};   // where the pointer is; a tablet gives only the pressure
    // The comparison is exact, so a further modifier held with Shift falls through to drawing.
    if (Shift == (ssShift | ssLeft)) {
        if (Callback_DragWindow) Callback_DragWindow();
    } else {
        FIsDraw = Button == TMouseButton::mbLeft;
        if (FIsDraw) {
            // What is still queued of the strokes before (and their ends) is drawn first, so that
            // the undo picture taken below holds it and undoing this stroke never takes it away.
            FDrawThread->Flush();
            const int px = roundToInt(pos.p.x), py = roundToInt(pos.p.y);
            if (IsFreehand(FPenTool)) {
                // The picture before the stroke; PushUndo cuts the undo area out of it at the
                // release.
                FBackBuffer.assign(FBitmap);
                // Starts as the pressed point. GrowUndoRect only widens it, so a start at 0,0
                // would stretch every snapshot to the corner.
                FUndoRect = {px, py, px, py};
                pos.p.r = PointR(TPointKind::Press, pos);
                if (!pos.tablet && FPenTool == ptBrush) FSpeed.Press(px, py);
                FDrawThread->Draw_Move(pos.p);
                // Draw_Move does not pass through QueueStroke, so the start is recorded here;
                // without it a saved stroke would lack its first position.
                RecordDrawEvent(ptPosition, FPenColor, FPenWidth, pos.p, pos.p, 0);
                if (FPenTool == ptAccent) RecordAccentEvent(ptPosition, FPenColor, FPenWidth, pos.p, pos.p, 0);
                if (FPenTool == ptAdjustFigure || FPenTool == ptAccent) {
                    FAdjustPointList.clear();
                    AddAdjustPoint(pos.p);
                }
            } else if (FPenTool == ptEraserRect || FPenTool == ptRectangle || FPenTool == ptCircle ||
                       FPenTool == ptLine) {
                FBackBuffer.assign(FBitmap);
                FAreaRect = FUndoRect = {px, py, px, py};
            } else if (FPenTool == ptArea || FPenTool == ptCopy) {
                // These two queue no stroke while dragging, so the back buffer and the undo
                // rectangle are left alone.
                FAreaRect = {px, py, px, py};
            } else if (FPenTool == ptMove) {
                if (Callback_DragWindow) Callback_DragWindow();
                // The window drag takes over from here. Left set, the next move would start it a
                // second time.
                FIsDraw = false;
                ReportMsg(dmMove, {float(FLeft), float(FTop), 0}, {}, -1);
            }
        }
    }
    if (Callback_MouseDown) Callback_MouseDown(Button, Shift, X, Y);
}

void TDrawCanvas::FOnMouseMove(TShiftState Shift, int X, int Y) {
    std::vector<TPenPacket> packets;
    Position pos = ReadPosition(X, Y, &packets);
    FPointerX = roundToInt(pos.p.x);
    FPointerY = roundToInt(pos.p.y);
    CentreStamp(FPointerX, FPointerY);
    if (FLayerDrag.layer) {
        DragLayer(FPointerX, FPointerY);
        return;
    }
    if (!FIsDraw) return;
    if (IsFreehand(FPenTool)) {
        GrowUndoRect(pos.p);
        TRealPoint last;
        if (!packets.empty()) {
            // Several packets can arrive between two mouse events. Each becomes a record with its
            // own pressure, so a fast stroke keeps its shape; the accent and adjust lists take
            // just the last one.
            for (const TPenPacket& k : packets) {
                TRealPoint p{float(k.X - FLeft), float(k.Y - FTop),
                             TabletPointR(FPenTool, k.Pressure, TPointKind::Move, FPenWidth)};
                QueueStroke(FPenTool, FPenColor, FPenWidth, p, p);
                last = p;
            }
        } else {
            // A mouse has no pressure, so the radius of its points comes from the speed of the
            // movement.
            const float speed = FSpeed.Move(X, Y, FPenWidth, FMouseSen);
            last = {float(X), float(Y), MousePointR(FPenTool, TPointKind::Move, speed)};
            QueueStroke(FPenTool, FPenColor, FPenWidth, last, last);
        }
        if (FPenTool == ptAccent) RecordAccentEvent(ptPen, FPenColor, FPenWidth, last, last, 0);
        if (FPenTool == ptAdjustFigure || FPenTool == ptAccent) AddAdjustPoint(last);
    } else if (FPenTool == ptEraserRect || FPenTool == ptArea || FPenTool == ptRectangle || FPenTool == ptCopy ||
               FPenTool == ptCircle || FPenTool == ptLine) {
        // This first call has to see the old corner, to wipe the band where it was drawn; the
        // second draws it at the new one.
        InvertRubberBand();
        FAreaRect.right = roundToInt(pos.p.x);
        FAreaRect.bottom = roundToInt(pos.p.y);
        InvertRubberBand();
    } else if (FPenTool == ptMove) {
        if (Callback_DragWindow) Callback_DragWindow();
        FIsDraw = false;
    }
}

void TDrawCanvas::FOnMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (ReleaseOnLayers(Button, X, Y)) return;
    Position pos = ReadPosition(X, Y);
    pos.p = {float(X), float(Y), 0};   // where the pointer is; a tablet gives only the pressure
    if (!FIsDraw) return;
    FIsDraw = false;
    InvertRubberBand();   // the band goes before anything is drawn
    if (IsFreehand(FPenTool)) {
        GrowUndoRect(pos.p);
        pos.p.r = PointR(TPointKind::Release, pos);
        QueueStroke(FPenTool, FPenColor, FPenWidth, pos.p, pos.p);
        // Stores the picture from the press although the end of the stroke may still be queued;
        // FBackBuffer does not depend on what the thread has drawn.
        PushUndo();
        if (FPenTool == ptAdjustFigure || FPenTool == ptAccent) {
            if (FPenTool == ptAccent) RecordAccentEvent(ptPen, FPenColor, FPenWidth, pos.p, pos.p, 0);
            // The preview is drawn out and taken back; the figure or the blinking accent replaces it.
            FDrawThread->Flush();
            PopUndo();
            AddAdjustPoint(pos.p);
            if (FPenTool == ptAdjustFigure)
                FinishFigure();
            else
                RenderAccent();
            FDrawThread->Flush();
            // FBackBuffer still holds the picture from the press, so this entry takes the
            // replacement back in one step. The preview's own entry was used up by PopUndo above.
            PushUndo();
        }
    } else if (FPenTool == ptEraserRect || FPenTool == ptRectangle || FPenTool == ptCircle) {
        const IntRect r = normalized(FAreaRect);
        QueueStroke(FPenTool, FPenColor, FPenWidth, {float(r.left), float(r.top), FPenWidth},
                    {float(r.right), float(r.bottom), FPenWidth});
        GrowUndoRect({float(r.right), float(r.bottom), 0});
        GrowUndoRect(pos.p);
        PushUndo();
        if (FPenTool == ptEraserRect && Callback_Once) Callback_Once();
    } else if (FPenTool == ptLine) {
        // The ends are not put in order here, unlike for a rectangle: a line from (10,40) to
        // (50,20) would turn into the other diagonal, from (10,20) to (50,40).
        QueueStroke(ptLine, FPenColor, FPenWidth, {float(FAreaRect.left), float(FAreaRect.top), FPenWidth},
                    {float(FAreaRect.right), float(FAreaRect.bottom), FPenWidth});
        // The end of the band can come from a tablet packet while pos.p is the mouse pointer, so
        // the undo area has to cover both.
        GrowUndoRect({float(FAreaRect.right), float(FAreaRect.bottom), 0});
        GrowUndoRect(pos.p);
        PushUndo();
    } else if (FPenTool == ptArea) {
        if (Callback_SelectRect) Callback_SelectRect(normalized(FAreaRect));
        if (Callback_Once) Callback_Once();
    } else if (FPenTool == ptCopy) {
        CutArea(normalized(FAreaRect));
    }
}

// Inverting twice restores the picture, so the same call draws and erases the band. A band of
// no extent is never drawn, so none is left behind by the first move of a drag.
void TDrawCanvas::InvertRubberBand() {
    // Without a target no band is shown, but the drag still works, since FAreaRect is kept by the
    // mouse handlers.
    if (!RubberBandTarget) return;
    plat::gfx::OutlineShape shape;
    // The shape follows the current tool, so drawing and wiping match only while the tool stays
    // the same. FOnMouseUp calls this for freehand tools too, and they leave through the default.
    switch (FPenTool) {
    case ptEraserRect:
    case ptArea:
    case ptRectangle:
    case ptCopy: shape = plat::gfx::OutlineShape::Rectangle; break;
    case ptCircle: shape = plat::gfx::OutlineShape::Ellipse; break;
    case ptLine: shape = plat::gfx::OutlineShape::Line; break;
    default: return;
    }
    if (FAreaRect.left == FAreaRect.right && FAreaRect.top == FAreaRect.bottom) return;
    plat::gfx::invertOutline(*RubberBandTarget, shape, {float(FAreaRect.left), float(FAreaRect.top)},
                             {float(FAreaRect.right), float(FAreaRect.bottom)}, 2, true);
}

} // namespace lumi::overlay
