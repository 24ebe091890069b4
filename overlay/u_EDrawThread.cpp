/*
 * Takes stroke records off a locked queue and renders them into the drawing bitmap, one after
 * another. Render checks a record, settles the unfinished end of the stroke before it and picks a
 * renderer; nearly all of them go through DrawSegment, which sets a row of dabs, and the round
 * dabs end in Cone, which changes the pixels. State runs on between records: FPP is where the
 * smoothed line ended, FLP the last dab's centre, BP1 and BP2 the curve's points, FOwed the way
 * still missing. MoveTo has to reset them before a new stroke's first freehand record. The mutex
 * guards the queue, so rendering relies on staying on one thread.
 */
#include "overlay/u_EDrawThread.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/strings.h"
#include "platform/gfx/transfer.h"

namespace lumi::overlay {

namespace {

using plat::gfx::IntRect;


double distance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// A TColor keeps red in its lowest byte, then green, then blue: 0xFF0000 gives red 0, green 0 and
// blue 255.
uint8_t redOfValue(TColor c) { return uint8_t(c); }
uint8_t greenOfValue(TColor c) { return uint8_t(c >> 8); }
uint8_t blueOfValue(TColor c) { return uint8_t(c >> 16); }

// Weighs the four points with the cubic Bernstein factors, at t = 0.5 these are 0.125, 0.375,
// 0.375 and 0.125. The result's r is set to 0, so callers take only x and y from it.
TRealPoint bezierAt(const TRealPoint& p0, const TRealPoint& p1, const TRealPoint& p2, const TRealPoint& p3,
                    float t) {
    double u = 1.0 - t;
    double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = double(t) * t * t;
    return {float(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x),
            float(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y), 0};
}

} // namespace

TDrawThread::TDrawThread(plat::gfx::Canvas* Canvas, bool Loop, bool Transparent)
    : FLoop(Loop), FCanvas(Canvas), FTransparent(Transparent),
      FWorker([this] { return !Completed(); }, [this] { ProcessStep(); }, Loop) {}

TDrawThread::~TDrawThread() {
    FWorker.stop();
    Clear();
}

void TDrawThread::Start() { FWorker.start(); }

void TDrawThread::WaitFor() { FWorker.waitFor(); }

void TDrawThread::ProcessStep() {
    const plat::core::StepBudget budget;
    FStepping = true;
    // The loop tests after the work, so a step renders at least one record even when its time is
    // already spent, and the queue keeps moving.
    do ProcessNext();   // a record that fails is dropped there
    while (!Completed() && !budget.spent());
    // The loop may also have ended on the budget. With records still waiting, the next one could
    // take the provisional ink back at once, so it is shown only on an empty queue.
    if (Completed()) ShowProvisional();
    // Cleared before the idle callback, which therefore sees Stepping() as false.
    FStepping = false;
    // Asked again, since a record may have been pushed while the provisional way was drawn.
    if (Completed() && Callback_OnIdle) Callback_OnIdle();
}

void TDrawThread::Push(TDrawDataPtr Value) {
    if (!Value) return;
    {
        // The lock ends before wake: the worker's test for work is Completed, which takes this
        // same mutex, and a std::mutex must not be locked twice by one thread.
        std::lock_guard lk(FCriticalSection);
        FQueue.push_back(std::move(Value));
    }
    FWorker.wake();
}

void TDrawThread::Clear() {
    // Declared before the lock and so destroyed after it: the records are freed with the mutex
    // already released.
    std::deque<TDrawDataPtr> dropped;
    std::lock_guard lk(FCriticalSection);
    dropped.swap(FQueue);
    // nothing more of the stroke is drawn; what is shown stays
    FOwed.any = false;
    // Were this left set, the next freehand record would put back the pixels saved in before and
    // so remove ink that is to stay.
    FProvisional.shown = false;
}

// Tells only whether records wait. The one ProcessNext has taken out no longer counts, even while
// it is still being rendered.
bool TDrawThread::Completed() const {
    std::lock_guard lk(FCriticalSection);
    return FQueue.empty();
}

// Collapses all smoothing state onto one point, so that neither the first curve nor the first
// averaged dab is pulled towards the stroke before.
void TDrawThread::MoveTo(const TRealPoint& rp) {
    FLP = rp;
    FPP = rp;
    BP1 = {rp, rp, rp};
    BP2 = {rp, rp, rp};
}

void TDrawThread::Flush() {
    while (!Completed()) ProcessNext();
    FinishFreehand();
}

void TDrawThread::Draw_Move(const TRealPoint& rp) {
    Flush();   // the stroke before ends at its last point
    // Taken only after Flush, which locks the same mutex in Completed and ProcessNext; holding it
    // across that call would deadlock.
    std::lock_guard lk(FCriticalSection);
    MoveTo(rp);
}

void TDrawThread::ProcessNext() {
    TDrawDataPtr item;
    {
        // Only the removal is locked. Rendering runs on the item outside the lock, so Push need
        // not wait for it.
        std::lock_guard lk(FCriticalSection);
        if (FQueue.empty()) return;
        item = std::move(FQueue.front());
        FQueue.pop_front();
    }
    try {
        Render(item->DrawInfo);
    } catch (...) {
        // A record that fails to render is dropped all the same.
    }
}

bool TDrawThread::Accepts(const RDrawData& d) const {
    if (d.Tool >= kPenToolCount) return false;
    // NaN compares false both ways, so the range tests alone would let it through; hence the
    // separate finite test.
    if (!std::isfinite(d.Thickness) || d.Thickness < 0 || d.Thickness > kMaxThickness) return false;
    const bool freehand = d.Tool == ptPen || d.Tool == ptBrush || d.Tool == ptMarker || d.Tool == ptEraser ||
                          d.Tool == ptAdjustFigure || d.Tool == ptAccent;
    // Written as a negated comparison so that a NaN radius is refused too.
    if (d.Tool == ptBrush && !(d.EP.r <= kMaxThickness)) return false;
    const double w = FDrawBitmap ? FDrawBitmap->width() : 0, h = FDrawBitmap ? FDrawBitmap->height() : 0;
    // For a drawing of 1920 x 1080 the margin is 1920 on every side: x may run from -1920 to 3840
    // and y from -1920 to 3000. Without a bitmap all three are 0 and only the point (0, 0) passes.
    const double margin = std::max(w, h);
    auto near = [&](const TRealPoint& p) {
        // A NaN x or y fails these comparisons by itself; only r needs the finite test.
        return std::isfinite(p.r) && std::fabs(p.r) <= kMaxPointR && p.x >= -margin && p.x <= w + margin && p.y >= -margin && p.y <= h + margin;
    };
    switch (d.Tool) {
    case ptNone:
    case ptArea:
    case ptMove:
    case ptStamp:
    case ptCopy: return true;   // nothing is drawn
    case ptPosition: return near(d.SP);
    // Freehand records are judged by EP alone, because their line starts at FPP and SP is not
    // read.
    default: return freehand ? near(d.EP) : near(d.SP) && near(d.EP);
    }
}

bool TDrawThread::Render(const RDrawData& d) {
    // A refused record returns before any state is touched, so the stroke in progress can go on
    // after it.
    if (!Accepts(d)) return false;
    const bool freehand = d.Tool == ptPen || d.Tool == ptBrush || d.Tool == ptMarker || d.Tool == ptEraser ||
                          d.Tool == ptAdjustFigure || d.Tool == ptAccent;
    // This comes before the choice of renderer, so a record whose tool draws nothing, such as
    // ptArea, still ends the freehand stroke before it.
    if (freehand)
        TakeBackProvisional();   // the stroke goes on from its smoothed end
    else
        FinishFreehand();        // the stroke before has ended
    switch (d.Tool) {
    case ptPen: DrawFreehand(dtPen, d.Color, d.Thickness, d.EP); break;
    case ptBrush: DrawFreehand(dtBrush, d.Color, d.Thickness, d.EP); break;
    case ptMarker: DrawFreehand(dtMarker, d.Color, d.Thickness, d.EP); break;
    case ptEraser: DrawFreehand(dtEraser, d.Color, d.Thickness, d.EP); break;
    case ptAdjustFigure:
    case ptAccent: DrawFreehand(dtPen, d.Color, d.Thickness, d.EP); break;
    case ptEraserRect: EraseRect(d.SP, d.EP); break;
    case ptRectangle: DrawRectangle(d); break;
    case ptCircle: DrawEllipse(d); break;
    case ptLine: DrawLine(d); break;
    case ptUnderline: DrawUnderline(d); break;
    case ptPosition: MoveTo(d.SP); break;
    default: break;
    }
    return true;
}

// Draws from the smoothed end L to M, halfway to the new point. Short moves get a straight
// segment, long ones a curve whose two inner control points both are the previous record's
// midpoint, which makes the line leave L in its earlier direction.
void TDrawThread::DrawFreehand(int Type, TColor Color, float Width, const TRealPoint& EP) {
    double d = distance(FPP.x, FPP.y, EP.x, EP.y);
    const TRealPoint L = FPP;
    const TRealPoint M{float((double(FPP.x) + EP.x) / 2), float((double(FPP.y) + EP.y) / 2),
                       float((double(FPP.r) + EP.r) / 2)};
    BP1.Left = BP2.Left;
    BP1.Center = L;
    BP1.Right = BP2.Right;
    // The order of these assignments matters: BP2.Right still holds the previous midpoint here and
    // must be handed on before M overwrites it.
    BP2.Left = BP2.Right;
    BP2.Center = M;
    BP2.Right = M;
    if (d > kCurveDistance) {
        TRealPoint cur = L;
        // Runs t from 0 to about 0.9, so the curve stops short of M. After MoveTo(0, 0), a record
        // at (100, 0) has M at (50, 0) and both control points at the start: x follows 50 * t^3
        // and ends near 36.45.
        for (float t = 0; t < 1; t += 0.1f) {
            TRealPoint B = bezierAt(BP1.Center, BP1.Right, BP2.Left, BP2.Center, t);
            DrawSegment(Type, Color, Width, cur.x, cur.y, L.r, B.x, B.y, M.r);
            cur = B;
        }
        // The next record must start where the ink really ended, not at M, or a gap would open.
        FPP = {cur.x, cur.y, L.r};
    } else {
        DrawSegment(Type, Color, Width, L.x, L.y, L.r, M.x, M.y, M.r);
        FPP = M;
    }
    FOwed = {true, Type, Color, Width, EP};
}

// Leaves FOwed.any set; FinishFreehand clears it, while ShowProvisional needs the way to stay
// owed.
void TDrawThread::DrawOwed() {
    if (!FOwed.any) return;
    const TRealPoint& p = FOwed.point;
    DrawSegment(FOwed.type, FOwed.color, FOwed.width, FPP.x, FPP.y, FPP.r, p.x, p.y, p.r);
    DrawDab(FOwed.type, FOwed.color, FOwed.width, p.x, p.y, p.r);   // the segment leaves its end point
    FPP = p;
}

void TDrawThread::ShowProvisional() {
    if (!FOwed.any || FProvisional.shown || !FDrawBitmap || FDrawBitmap->empty()) return;
    // Every dab of the way lies within the box of its ends and the last dab's centre, grown by the
    // widest reach of a dab: the pen's and eraser's radius, the brush's r, the marker's slanted nib.
    const TRealPoint& p = FOwed.point;
    double reach = 1.5 * FOwed.width;
    if (FOwed.type == dtBrush) reach = std::max({reach, double(FPP.r), double(p.r)});
    // at most the drawing's size: a dab that reaches further covers all of it anyway
    const double whole = double(FDrawBitmap->width()) + FDrawBitmap->height();
    // For a pen of width 3 the reach is 4.5, rounded up to 5, and g becomes 9.
    const int g = int(std::ceil(std::clamp(reach, 0.0, whole))) + 4;
    // FLP belongs to the box because pen, brush and marker dabs are centred halfway back to the
    // last dab and may lie behind FPP. The + 1 is there because right and bottom are exclusive.
    const IntRect r = IntRect{roundToInt(std::min({FPP.x, p.x, FLP.x})) - g, roundToInt(std::min({FPP.y, p.y, FLP.y})) - g,
                              roundToInt(std::max({FPP.x, p.x, FLP.x})) + g + 1, roundToInt(std::max({FPP.y, p.y, FLP.y})) + g + 1}
                          .intersected(FDrawBitmap->bounds());
    if (r.empty()) return;
    auto copyOut = [&](plat::gfx::Bitmap& to) {
        to.setSize(r.width(), r.height());
        plat::gfx::blockTransfer(to, 0, 0, *FDrawBitmap, r, plat::gfx::Combine{});
    };
    copyOut(FProvisional.before);
    const TRealPoint pp = FPP, lp = FLP;
    const TBezierPoint b1 = BP1, b2 = BP2;
    DrawOwed();
    FPP = pp, FLP = lp, BP1 = b1, BP2 = b2;   // the next record goes on from the smoothed end
    // Kept to compare against later: only if the drawing still equals this copy may before be put
    // back.
    copyOut(FProvisional.after);
    FProvisional.rect = r;
    FProvisional.shown = true;
}

void TDrawThread::TakeBackProvisional() {
    if (!FProvisional.shown) return;
    // Cleared first, so each early return below simply leaves the ink on the drawing as it is.
    FProvisional.shown = false;
    const IntRect& r = FProvisional.rect;
    // SetDrawBitmap may have removed the drawing or put in a smaller one since; the saved
    // rectangle must still fit whole.
    if (!FDrawBitmap || FDrawBitmap->bounds().intersected(r) != r) return;
    // Pixels changed since (an undo, the eraser of all) belong to whoever changed them.
    for (int y = 0; y < r.height(); ++y)
        if (!std::equal(FProvisional.after.row(y), FProvisional.after.row(y) + r.width(), FDrawBitmap->row(r.top + y) + r.left))
            return;
    plat::gfx::blockTransfer(*FDrawBitmap, r.left, r.top, FProvisional.before, FProvisional.before.bounds(),
                             plat::gfx::Combine{});
    Report(r);
    CopyToCanvas(r);
}

void TDrawThread::FinishFreehand() {
    // Ink already shown is not drawn again, because a second pass of partly opaque dabs would make
    // it denser.
    if (FOwed.any && !FProvisional.shown) DrawOwed();
    FOwed.any = false;
    FProvisional.shown = false;
}

// Walks one pixel at a time along the longer axis, sets a dab at each step and moves r evenly from
// R1 to R2. From (0, 0) to (3, 1) the dabs are asked for at x = 0, 1, 2 and y = 0, 0.33, 0.67. The
// end point gets none, so joined segments do not dab their shared point twice.
void TDrawThread::DrawSegment(int Type, TColor Color, float Width, float X1, float Y1, float R1, float X2,
                              float Y2, float R2) {
    const double dx = double(X2) - X1, dy = double(Y2) - Y1;
    const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    bool alongX;
    double n;
    if (dx == 0) {
        alongX = false;
        n = std::fabs(dy);
    } else if (dy == 0) {
        alongX = true;
        n = std::fabs(dx);
    } else {
        alongX = std::fabs(dy / dx) < 1;
        n = alongX ? std::fabs(dx) : std::fabs(dy);
    }
    // A damaged record (far outside any screen, or not a number) draws nothing.
    if (!std::isfinite(n) || n > kMaxSegmentSteps || !std::isfinite(X1) || !std::isfinite(Y1)) return;
    double step = 0;
    // Going from r 100 to 60 over 20 pixels gives a step of -2. A segment of no length keeps R1
    // and avoids the division by zero.
    if (R1 != R2 && n != 0) step = std::fabs(double(R1) - R2) / n * (R1 > R2 ? -1 : 1);
    const int count = roundToInt(n);

    double x = X1, y = Y1, r = R1;
    DrawDab(Type, Color, Width, float(x), float(y), float(r));
    for (int i = 1; i <= count; ++i) {
        if (alongX) {
            x += sx;
            // Worked out from the start point each time rather than added up, so rounding errors
            // do not grow along the line.
            y = Y1 + (x - X1) * dy / dx;
        } else {
            y += sy;
            x = X1 + (y - Y1) * dx / dy;
        }
        r += step;
        if (i < count) DrawDab(Type, Color, Width, float(x), float(y), float(r));
    }
    CopyToCanvas({roundToInt(std::min(X1, X2)) - kCanvasCopyMargin, roundToInt(std::min(Y1, Y2)) - kCanvasCopyMargin,
                  roundToInt(std::max(X1, X2)) + kCanvasCopyMargin, roundToInt(std::max(Y1, Y2)) + kCanvasCopyMargin});
}

// R differs by type: for the pen it caps the opacity in percent, for the brush it is the radius,
// or below 1 the strength. Marker and eraser do not use it.
void TDrawThread::DrawDab(int Type, TColor Color, float Width, float X, float Y, float R) {
    switch (Type) {
    case dtPen: PenDab(Color, Width, X, Y, R); break;
    case dtBrush: BrushDab(Color, Width, X, Y, R); break;
    case dtMarker: MarkerDab(Color, Width, X, Y); break;
    case dtEraser: EraserDab(Width, X, Y, 100); break;
    default: break;
    }
}


namespace {

// The pixel operations on one pixel's bytes (B, G, R, A), shared by the single-pixel entry points
// and the dab loops. o is the opacity in percent, at least 1.
inline void blendBytes(uint8_t* p, const uint8_t c[3], int o, bool transparent) {
    // Cone's callers cap at 100, so values above it come only from a direct BlendPixel or
    // ErasePixel.
    if (o > 100) {
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
    } else if (!transparent) {
        // With o = 30 a byte of 200 blended with 0 becomes 200 * 70 / 100 = 140. The alpha byte is
        // left alone on an opaque drawing.
        const int keep = 100 - o;
        p[0] = uint8_t((p[0] * keep + c[0] * o) / 100);
        p[1] = uint8_t((p[1] * keep + c[1] * o) / 100);
        p[2] = uint8_t((p[2] * keep + c[2] * o) / 100);
    } else {
        // Alpha adds up and stops at 255: dabs of 40 percent on a clear pixel give 102, 204, then
        // 255. The colour is replaced, not mixed.
        p[3] = uint8_t(std::min(255, p[3] + o * 255 / 100));
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
}

inline void eraseBytes(uint8_t* p, const uint8_t* bg, int o, bool transparent) {
    // Opacity plays no part here: every pixel handed over is cleared at once, so a soft cone
    // erases with a hard edge.
    if (transparent) {
        p[0] = p[1] = p[2] = p[3] = 0;
    } else if (o > 100) {
        p[0] = bg[0], p[1] = bg[1], p[2] = bg[2];
    } else {
        const int keep = 100 - o;
        p[0] = uint8_t((p[0] * keep + bg[0] * o) / 100);
        p[1] = uint8_t((p[1] * keep + bg[1] * o) / 100);
        p[2] = uint8_t((p[2] * keep + bg[2] * o) / 100);
    }
}

// Holds a TColor in the byte order of the bitmap's pixels, blue first, so the loops need not
// unpack it for every pixel.
struct ColorBytes {
    uint8_t c[3];
    explicit ColorBytes(TColor v) : c{blueOfValue(v), greenOfValue(v), redOfValue(v)} {}
};

// The pixel range lo .. hi limited to the columns (or rows) that a pixel operation may change, so
// that a huge width never makes a long loop over nothing.
void clipRange(int& lo, int& hi, int size) {
    lo = std::max(lo, 1);
    hi = std::min(hi, size - 1);
}

} // namespace

// The background's bytes at a pixel; black and clear outside the background.
const uint8_t* TDrawThread::BaseBytes(int X, int Y) const {
    // Static, so the returned pointer stays valid after the call.
    static const uint8_t none[4] = {0, 0, 0, 0};
    if (!FBaseBitmap || X < 0 || Y < 0 || X >= FBaseBitmap->width() || Y >= FBaseBitmap->height()) return none;
    return reinterpret_cast<const uint8_t*>(FBaseBitmap->row(Y) + X);
}

bool TDrawThread::PixelInside(int X, int Y) const {
    return FDrawBitmap && X >= 1 && X <= FDrawBitmap->width() - 1 && Y >= 1 && Y <= FDrawBitmap->height() - 1;
}

void TDrawThread::BlendPixel(TColor Color, int X, int Y, int O) {
    if (O < 1 || !PixelInside(X, Y)) return;
    blendBytes(reinterpret_cast<uint8_t*>(FDrawBitmap->row(Y) + X), ColorBytes(Color).c, O, FTransparent);
    FTouched = true;
}

void TDrawThread::ErasePixel(int X, int Y, int O) {
    if (O < 1 || !PixelInside(X, Y)) return;
    // An opaque drawing without a background has nothing to erase back to and stays unchanged.
    if (!FTransparent && !FBaseBitmap) return;
    eraseBytes(reinterpret_cast<uint8_t*>(FDrawBitmap->row(Y) + X), BaseBytes(X, Y), O, FTransparent);
    FTouched = true;
}

// The cone of a round dab of the given radius about (cx, cy), over the pixels from cx - reach - 0.5
// to cx + reach + 0.5 (and likewise in y), rounded: each pixel closer than radius gets the opacity
// level(min(100 - distance * 100 / radius, cap)), rounded; op(pixel bytes, x, y, o) is called for
// every opacity of at least 1. FTouched tells whether any pixel was given to op.
template <class Level, class PixelOp>
void TDrawThread::Cone(double cx, double cy, double reach, double radius, double cap, Level&& level, PixelOp&& op) {
    FTouched = false;
    // The negated test also turns away a NaN radius.
    if (!FDrawBitmap || !(radius > 0)) return;
    int x0 = roundToInt(cx - reach - 0.5), x1 = roundToInt(cx + reach + 0.5);
    int y0 = roundToInt(cy - reach - 0.5), y1 = roundToInt(cy + reach + 0.5);
    clipRange(x0, x1, FDrawBitmap->width());
    clipRange(y0, y1, FDrawBitmap->height());
    const double w = radius;
    // Pixels farther than this squared distance are outside the cone whatever the rounding of the
    // exact test below; they are skipped without the square root.
    const double outside = w * w * 1.0001 + 1e-9;
    // Pixels nearer than this squared distance have 100 - k above the cap for certain: their
    // opacity is the rounded cap, again without the square root.
    const double innerRadius = cap < 100 ? w * (100 - cap) / 100 : 0;
    // With a radius of 10 and a cap of 50 the inner radius is 5 and this is just under 25. With a
    // cap of 100 it is negative, so no pixel takes the shortcut.
    const double inside = innerRadius * innerRadius * 0.9999 - 1e-9;
    const int capped = roundToInt(level(cap));
    for (int py = y0; py <= y1; ++py) {
        const double ddy = py - cy, dyy = ddy * ddy;
        uint8_t* row = reinterpret_cast<uint8_t*>(FDrawBitmap->row(py));
        for (int px = x0; px <= x1; ++px) {
            const double ddx = px - cx, dd = ddx * ddx + dyy;
            if (dd > outside) continue;
            if (dd < inside) {
                if (capped < 1) continue;
                op(row + 4 * px, px, py, capped);
                FTouched = true;
                continue;
            }
            // The distance in percent of the radius: 4 pixels out of 10 give k = 40 and an opacity
            // of 60 before the cap.
            const double k = std::sqrt(dd) * 100 / w;
            if (!(k < 100)) continue;
            const int o = roundToInt(level(std::min(100 - k, cap)));
            if (o < 1) continue;
            op(row + 4 * px, px, py, o);
            FTouched = true;
        }
    }
}

namespace {
// The cone's opacity as it stands (a lambda of its own type, so that the pixel loop inlines it).
constexpr auto fullStrength = [](double o) { return o; };
} // namespace

// Centres the dab halfway between the asked point and the last centre, which smooths the line but
// lets it trail. With the last centre at x = 0, dabs asked for at 10 and 11 land at 5 and 8.
void TDrawThread::PenDab(TColor Color, float W, float X, float Y, float R) {
    const double cx = (double(X) + FLP.x) / 2, cy = (double(Y) + FLP.y) / 2;
    const double cap = std::clamp(double(R), 0.0, 100.0);
    const ColorBytes c(Color);
    const bool transparent = FTransparent;
    Cone(cx, cy, W, W, cap, fullStrength, [&](uint8_t* p, int, int, int o) { blendBytes(p, c.c, o, transparent); });
    // Moved on even when no pixel changed, so a stroke coming in from outside the drawing stays
    // smooth.
    FLP = {float(cx), float(cy), R};
    if (FTouched) Report({roundToInt(cx - W), roundToInt(cy - W), roundToInt(cx + W), roundToInt(cy + W)});
}

void TDrawThread::BrushDab(TColor Color, float W, float X, float Y, float R) {
    const double cx = (double(X) + FLP.x) / 2, cy = (double(Y) + FLP.y) / 2;
    FLP = {float(cx), float(cy), R};
    double strength, radius;
    if (R >= 1) {
        strength = 100;
        radius = R;
    } else {
        // A radius below 1 would hardly cover a pixel, so the cone keeps radius 1 and is weakened
        // instead: R = 0.4 gives a strength of 40, and a cone value of 50 becomes 20.
        strength = double(R) * 100;
        radius = 1;
    }
    // Cone is skipped at zero strength, so the flag of an earlier dab has to be cleared here.
    FTouched = false;
    if (strength > 0) {
        const ColorBytes c(Color);
        const bool transparent = FTransparent;
        Cone(cx, cy, R, radius, 100, [strength](double o) { return o * strength / 100; },
             [&](uint8_t* p, int, int, int o) { blendBytes(p, c.c, o, transparent); });
    }
    if (FTouched) Report({roundToInt(cx - R), roundToInt(cy - R), roundToInt(cx + R), roundToInt(cy + R)});
}

// Each dab is itself a slanted pen segment at 2 percent, so the ink builds up where nibs overlap.
// With W = 10 about (50, 50) the nib runs from (40, 35) to (60, 65).
void TDrawThread::MarkerDab(TColor Color, float W, float X, float Y) {
    const double cx = (double(X) + FLP.x) / 2, cy = (double(Y) + FLP.y) / 2;
    const float ax = float(cx - W), ay = float(cy - 1.5 * W), bx = float(cx + W), by = float(cy + 1.5 * W);
    DrawSegment(dtPen, Color, 2, ax, ay, 2, bx, by, 2);
    // The nib's own pen dabs have moved FLP along the slant; it must go back to the nib's centre,
    // or the next one would be averaged towards the nib's end.
    FLP = {float(cx), float(cy), 2};
    Report({roundToInt(ax), roundToInt(ay), roundToInt(bx), roundToInt(by)});
}

// Erases about the given point itself: unlike the pen it neither averages with FLP nor moves it.
void TDrawThread::EraserDab(float W, float X, float Y, float Cap) {
    const double cx = X, cy = Y;
    if (!FTransparent && !FBaseBitmap) {
        FTouched = false;
        return;
    }
    Cone(cx, cy, W, W, Cap, fullStrength,
         [&](uint8_t* p, int px, int py, int o) { eraseBytes(p, BaseBytes(px, py), o, FTransparent); });
    if (FTouched) Report({roundToInt(cx - W), roundToInt(cy - W), roundToInt(cx + W), roundToInt(cy + W)});
}

void TDrawThread::DrawLine(const RDrawData& d) {
    // Puts the last dab at the start, or the first dab would be pulled halfway to whatever was
    // drawn before.
    FLP = d.SP;
    DrawSegment(dtPen, d.Color, d.Thickness, d.SP.x, d.SP.y, 100, d.EP.x, d.EP.y, 100);
}

// Goes round in one path, each side starting where the one before ended, so FLP carries over the
// corners. The two points may be any opposite corners.
void TDrawThread::DrawRectangle(const RDrawData& d) {
    FLP = d.SP;
    const float l = d.SP.x, t = d.SP.y, r = d.EP.x, b = d.EP.y;
    DrawSegment(dtPen, d.Color, d.Thickness, l, t, 100, r, t, 100);
    DrawSegment(dtPen, d.Color, d.Thickness, r, t, 100, r, b, 100);
    DrawSegment(dtPen, d.Color, d.Thickness, r, b, 100, l, b, 100);
    DrawSegment(dtPen, d.Color, d.Thickness, l, b, 100, l, t, 100);
}

// Builds a closed chain of 50 arcs, with an ellipse point at every third index and the control
// points between, and joins all of them with short straight segments.
void TDrawThread::DrawEllipse(const RDrawData& d) {
    FLP = d.SP;
    const double cx = (double(d.SP.x) + d.EP.x) / 2, cy = (double(d.SP.y) + d.EP.y) / 2;
    const double a = std::fabs(cx - d.SP.x), b = std::fabs(cy - d.SP.y);
    const double theta = 2 * std::numbers::pi / 50;
    // The usual length of a control arm for a cubic arc, about 0.042 here, so with a half axis of
    // 100 the control points lie some 4.2 pixels from their ellipse point.
    const double k = 4 * (1 - std::cos(theta / 2)) / (3 * std::sin(theta / 2));
    TRealPoint V[151];
    for (int i = 0; i < 50; ++i) {
        const double t = i * theta, s = std::sin(t), c = std::cos(t);
        const double ax = a * c, ay = b * s;
        V[3 * i] = {float(cx + ax), float(cy + ay), 100};
        V[3 * i + 1] = {float(cx + ax - k * a * s), float(cy + ay + k * b * c), 100};
        // The control point before the first ellipse point belongs to the last arc, hence index
        // 149.
        V[i == 0 ? 149 : 3 * i - 1] = {float(cx + ax + k * a * s), float(cy + ay - k * b * c), 100};
    }
    V[150] = V[0];
    TRealPoint last = V[0];
    FLP = V[0];
    for (int j = 1; j <= 150; ++j) {
        // Points within a pixel of the last drawn one are passed over while last stays put, so
        // small steps add up until a segment is worth drawing.
        if (std::fabs(V[j].x - last.x) > 1 || std::fabs(V[j].y - last.y) > 1) {
            DrawSegment(dtPen, d.Color, d.Thickness, last.x, last.y, 100, V[j].x, V[j].y, 100);
            last = V[j];
        }
    }
    // Runs on a little past the start, since segments leave out their end dab and pen dabs trail
    // behind; a gap could otherwise stay at the seam.
    DrawSegment(dtPen, d.Color, d.Thickness, V[150].x, V[150].y, 100, V[1].x, V[1].y, 100);
}

void TDrawThread::DrawUnderline(const RDrawData& d) {
    FLP = d.SP;
    const double extent = std::fabs(double(d.SP.x) - d.EP.x);
    if (!std::isfinite(extent)) return;
    // The wave holds at most kUnderlineMaxPoints points: a longer underline is cut there.
    const int n = std::min(roundToInt(extent) / 2, kUnderlineMaxPoints - 1);
    const double x0 = d.SP.x < d.EP.x ? d.SP.x : d.EP.x;
    // Points lie 2 pixels apart on a sine of height 2 that repeats every 10 points, so one wave is
    // 20 pixels long. Only SP.y sets the height; EP.y is not used.
    auto at = [&](int i) {
        return TRealPoint{float(x0 + 2 * i), float(d.SP.y + 2 * std::sin(i * 2 * std::numbers::pi / 10)), 100};
    };
    for (int i = 0; i < n; ++i) {
        const TRealPoint p = at(i), q = at(i + 1);
        try {
            DrawSegment(dtPen, d.Color, d.Thickness, p.x, p.y, 100, q.x, q.y, 100);
        } catch (...) {
            // one failed piece of the wave does not stop the rest
        }
    }
}

void TDrawThread::EraseRect(const TRealPoint& SP, const TRealPoint& EP) {
    if (!FDrawBitmap) return;
    const int x1 = roundToInt(SP.x), y1 = roundToInt(SP.y), x2 = roundToInt(EP.x), y2 = roundToInt(EP.y);
    const IntRect r = IntRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}
                          .intersected(FDrawBitmap->bounds());
    if (r.empty()) return;
    if (FTransparent) {
        FDrawBitmap->clearRect(r, plat::gfx::kTransparent);
        Report(r);
    } else {
        // The same rectangle serves as source and target, so the background has to line up with
        // the drawing pixel for pixel.
        if (FBaseBitmap)
            plat::gfx::blockTransfer(*FDrawBitmap, r.left, r.top, *FBaseBitmap, r, plat::gfx::Combine{});
        CopyToCanvas({r.left - kCanvasCopyMargin, r.top - kCanvasCopyMargin, r.right + kCanvasCopyMargin,
                      r.bottom + kCanvasCopyMargin});
    }
}

void TDrawThread::CopyToCanvas(const IntRect& r) {
    if (!FCanvas || !FDrawBitmap) return;
    const IntRect c = r.intersected(FDrawBitmap->bounds());
    if (c.empty()) return;
    const plat::gfx::RectF box{float(c.left), float(c.top), float(c.right), float(c.bottom)};
    // Source and target box are equal: the canvas shares the drawing's coordinates, without scale
    // or offset.
    FCanvas->drawBitmap(*FDrawBitmap, box, box);
}

void TDrawThread::Report(const IntRect& r) {
    if (Callback_Drawing) Callback_Drawing(r);
}

float TabletPointR(TPenTool Tool, uint32_t Pressure, TPointKind Kind, float PenWidth, const TTabletInfo& Info) {
    const uint32_t p15 = 15u * Pressure;
    switch (Tool) {
    case ptPen:
        // From a PreLevel of 21 on, the divisor below would be infinite, or negative, so full
        // opacity is returned instead.
        if (Info.MaxPressure <= 0 || Info.PreLevel >= 21) return 100;
        // Pressure 512 of 1024 at PreLevel 11 gives 7680 / 102.4 = 75. Harder pressure can pass
        // 100; PenDab limits it.
        return float(double(p15) / (double(Info.MaxPressure) / (21 - Info.PreLevel)));
    case ptBrush:
        if (Info.MaxPressure <= 0 || Info.PreLevel <= 0 || PenWidth <= 0) return 1;
        // Here the result is a radius: pressure 512 of 1024, PreLevel 5 and PenWidth 6 give 7680 /
        // 853.3 = 9.
        return float(double(p15) / ((double(Info.MaxPressure) * Info.PreLevel) / PenWidth));
    case ptMarker: return 60;
    default: return Kind == TPointKind::Move ? 0 : float(Pressure);
    }
}

float MousePointR(TPenTool Tool, TPointKind Kind, float SpeedWidth) {
    if (Tool == ptBrush) return Kind == TPointKind::Move ? SpeedWidth : 1;
    return 100;
}

// Takes half the move's length, divided by MouseSen, off the pen width and keeps the result
// between 1 and PenWidth. From (0, 0) to (200, 0) with width 3 and MouseSen 100 that is 3 - 100 /
// 100 = 2. Press has to set the start point first.
float TSpeedWidth::Move(int X, int Y, float PenWidth, int MouseSen) {
    const double mx = (double(FOldMoveX) + X) / 2, my = (double(FOldMoveY) + Y) / 2;
    const double d = distance(FOldMoveX, FOldMoveY, mx, my);
    double r = PenWidth - d / std::max(MouseSen, 1);
    r = std::max(std::min(r, double(PenWidth)), 1.0);
    // The midpoint, not the pointer, becomes the next start, so the speed is smoothed over several
    // moves; halves are cut to whole pixels.
    FOldMoveX = (FOldMoveX + X) / 2;
    FOldMoveY = (FOldMoveY + Y) / 2;
    return float(r);
}

} // namespace lumi::overlay
