// The camera control's display: zoom, pan, selection and full screen.
#include "camera/u_CustomVideocap.h"
#include "camera/u_CustomVideocap_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/log.h"
#include "platform/core/rounding.h"
#include "platform/gfx/transfer.h"

using namespace plat::capture;
using namespace videocap_detail;
using plat::core::debugLog;
using plat::core::roundToInt;

// =============================================================================================
// Display: zoom, pan, selection, full screen
// =============================================================================================

int TCustomVideoCap::DisplayWidth() const {
    // While the full-screen host exists its geometry is the display, otherwise the control's
    // client area. Creating or resetting FFullScreen therefore changes the base of all placement
    // below.
    return FFullScreen ? FFullScreen->geometry().width() : FWindow->clientWidth();
}
int TCustomVideoCap::DisplayHeight() const {
    return FFullScreen ? FFullScreen->geometry().height() : FWindow->clientHeight();
}

namespace {
// The rectangle between two points, whichever way it was dragged.
TRect Normalised(TPoint a, TPoint b) {
    // Dragging from (50, 40) up to (10, 90) gives left 10, top 40, right 50, bottom 90, so width
    // and height are never negative.
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}
// Placement of one axis when the picture's size or the zoom changed.
int Place(int pos, int size, int display) {
    // A picture larger than the display may not leave a gap at either edge, so pos stays between
    // display - size and 0. With size 1000 and display 600, 20 becomes 0 and -500 becomes -400. A
    // smaller or equal picture is centred whatever pos was: size 400 gives 100.
    if (size > display) {
        if (pos > 0) pos = 0;
        if (pos + size < display) pos = display - size;
        return pos;
    }
    return (display - size) / 2;
}
}  // namespace

void TCustomVideoCap::SetZoom(float v) {
    // The lower bound also keeps the zoom away from zero, by which VideoRect2Rect divides.
    if (v < 0.1f) v = 0.1f;
    if (v > FMaxZoom) v = FMaxZoom;
    const int vw = VideoWidth(), vh = VideoHeight();
    // The old size has to be taken before FZoom is overwritten, since the shift below depends on
    // the difference.
    const int oldW = roundToInt(double(vw * FZoom)), oldH = roundToInt(double(vh * FZoom));
    FZoom = v;
    const int w = roundToInt(double(vw * FZoom)), h = roundToInt(double(vh * FZoom));
    const int dw = DisplayWidth(), dh = DisplayHeight();
    // Half of the growth goes to each side, so the picture's centre stays put unless an edge stops
    // it. A 640 wide picture at X 80 in an 800 wide display, zoomed from 1 to 1.5, becomes 960
    // wide and moves to -80; its centre remains at 400.
    if (w > dw) FVideoPoint.X = Place(FVideoPoint.X - (w - oldW) / 2, w, dw);
    else FVideoPoint.X = (dw - w) / 2;
    if (h > dh) FVideoPoint.Y = Place(FVideoPoint.Y - (h - oldH) / 2, h, dh);
    else FVideoPoint.Y = (dh - h) / 2;
    // Handlers already see the new zoom and position, but the renderers are moved only by the call
    // after this one.
    Raise(OnChangeZoom);
    ResizeWindow();
    // The strips the smaller picture uncovers are painted in the control's colour.
    FWindow->repaint();
}

void TCustomVideoCap::ResizeWindow() {
    const int w = roundToInt(double(VideoWidth() * FZoom)), h = roundToInt(double(VideoHeight() * FZoom));
    const TPoint p{Place(FVideoPoint.X, w, DisplayWidth()), Place(FVideoPoint.Y, h, DisplayHeight())};
    if (!(p == FVideoPoint)) FVideoPoint = p;
    // Each of the two calls returns at once when its own renderer is absent, so this serves both
    // preview graphs.
    UpdateVideoWindowPosition();
    UpdateVMRPosition();
}

void TCustomVideoCap::FitHeight() {
    if (VideoHeight() > 0) SetZoom(float(FWindow->bounds().height()) / float(VideoHeight()));
}
void TCustomVideoCap::FitWidth() {
    if (VideoWidth() > 0) SetZoom(float(FWindow->bounds().width()) / float(VideoWidth()));
}

void TCustomVideoCap::FitScreen() {
    const int vw = VideoWidth(), vh = VideoHeight();
    if (vw > 0 && vh > 0) {
        const double cw = FWindow->clientWidth(), ch = FWindow->clientHeight();
        const TRect b = FWindow->bounds();
        // The axis with the smaller ratio decides, so the whole picture fits. For 640x360 video in
        // an 800x600 control, 1.25 is less than 1.67, so the width is fitted and the height
        // becomes 450.
        if (cw / vw >= ch / vh) SetZoom(float(b.height()) / float(vh));
        else SetZoom(float(b.width()) / float(vw));
    }
    UpdateScreen();
    FSelectionMode = false;
    Raise(OnChangeFilter);
}

void TCustomVideoCap::Centre() {
    // This uses the unzoomed size, which suits the full-screen switches: they call SetZoom(1)
    // first. ResizeWindow then centres or clamps each axis by the zoomed size.
    FVideoPoint = {DisplayWidth() / 2 - VideoWidth() / 2, DisplayHeight() / 2 - VideoHeight() / 2};
    ResizeWindow();
    Invalidate();
}

void TCustomVideoCap::Invalidate() { FWindow->repaint(); }
void TCustomVideoCap::UpdateScreen() { FWindow->repaint(); }

TRect TCustomVideoCap::VideoRect2Rect(const TRect& a) const {
    const double k = 1.0 / double(FZoom);
    // Control coordinates become picture pixels: with the picture at (100, 50) and zoom 2, {200,
    // 150, 300, 250} becomes {50, 50, 100, 100}. Nothing is clipped here, so a drag beyond the
    // picture can give negative values; the grabber clips them itself.
    const int left = roundToInt((a.left - FVideoPoint.X) * k), top = roundToInt((a.top - FVideoPoint.Y) * k);
    return {left, top, left + roundToInt(k * a.width()), top + roundToInt(k * a.height())};
}

TvgRect TCustomVideoCap::VideoRect2Rect(const TvgRect& a) const {
    const float k = 1.0f / FZoom;
    const float left = (a.left - float(FVideoPoint.X)) * k, top = (a.top - float(FVideoPoint.Y)) * k;
    return {left, top, left + k * a.width(), top + k * a.height()};
}

void TCustomVideoCap::VideoMouseWheel(int WheelDelta) {
    // A delta of 120 changes the zoom by 0.04, and SetZoom applies the limits.
    if (FEnableMouseEvent) SetZoom(FZoom + float(WheelDelta) / 120.0f * 0.04f);
    Raise(OnCustomMouseWheel);
}

// The effects graph's picture is a child window of its own, so its mouse positions are its own.
// Every handler turns them into the control's coordinates first (by where the child stands when
// the event comes), so that the press, the drag and the owner's events share one system.
TPoint TCustomVideoCap::PanelOffset() const {
    if (!EffectsWindowExists()) return {0, 0};
    const plat::gfx::IntRect r = FRenderFilter->windowRect();
    return {r.left, r.top};
}

void TCustomVideoCap::VideoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TPoint off = PanelOffset();
    const TPoint at{X + off.X, Y + off.Y};
    if (FEnableMouseEvent) {
        FWindow->setFocus();
        FMouseDown = Button == TMouseButton::Left;
        FMouseDownPos = at;
        if (EffectsWindowExists()) {
            // An empty rectangle removes the tint of the previous drag until the mouse moves
            // again.
            if (Button == TMouseButton::Left && FSelectionMode) FGrabberCB->SetSelectionRect({0, 0, 0, 0});
            FGrabberCB->SetSelectionMode(true);
        }
    }
    if (OnCustomMouseDown) OnCustomMouseDown(this, Button, Shift, at.X, at.Y);
}

void TCustomVideoCap::VideoMouseMove(TShiftState Shift, int X, int Y) {
    const TPoint off = PanelOffset();
    const TPoint at{X + off.X, Y + off.Y};
    if (FEnableMouseEvent && FMouseDown) {
        if (FSelectionMode && FVMR9Filter) {
            // The bitmap is wiped on each move so that only the current rectangle remains.
            FSelectionBitmap.clear(plat::gfx::kWhite);
            const TRect r = VideoRect2Rect(Normalised(FMouseDownPos, at));
            FSelectionBitmap.clearRect(r, plat::gfx::argb(255, 255, 0, 0));
            ShowSelectionOverlay();
        } else if (FSelectionMode && EffectsWindowExists()) {
            // In the effects graph the grabber tints the rectangle into the frames themselves, so
            // the change shows with the next frame.
            FGrabberCB->SetSelectionRect(VideoRect2Rect(Normalised(FMouseDownPos, at)));
        } else if (!FSelectionMode) {
            const int w = roundToInt(double(VideoWidth() * FZoom)), h = roundToInt(double(VideoHeight() * FZoom));
            const int dw = DisplayWidth(), dh = DisplayHeight();
            TPoint p = FVideoPoint;
            p.X = w < dw ? (dw - w) / 2 : Place(p.X + at.X - FMouseDownPos.X, w, dw);
            p.Y = h < dh ? (dh - h) / 2 : Place(p.Y + at.Y - FMouseDownPos.Y, h, dh);
            if (!(p == FVideoPoint)) {
                FVideoPoint = p;
                ResizeWindow();
            }
            // The next move is measured from here, so a drag that ran against an edge reacts at
            // once when it turns back.
            FMouseDownPos = at;
        }
    }
    if (OnCustomMouseMove) OnCustomMouseMove(this, Shift, at.X, at.Y);
}

void TCustomVideoCap::VideoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TPoint off = PanelOffset();
    const TPoint at{X + off.X, Y + off.Y};
    if (FEnableMouseEvent) {
        if (FSelectionMode && FMouseDown) {
            ClearSelectionOverlay();
            if (EffectsWindowExists()) FGrabberCB->SetSelectionMode(false);
            const TRect r = Normalised(FMouseDownPos, at);
            // The threshold is in display pixels, before the zoom is removed, so a click or a
            // slight slip selects nothing at any zoom.
            if (r.width() > 10 && r.height() > 10)
                plat::core::postMessage(Handle(), WM_SELECTIONRECT, 0, 0, std::make_unique<RectPayload>(VideoRect2Rect(r)));
        }
        FMouseDown = false;
    }
    if (OnCustomMouseUp) OnCustomMouseUp(this, Button, Shift, at.X, at.Y);
}

void TCustomVideoCap::ShowSelectionOverlay() {
    if (!FVMR9Filter) return;
    FVMR9Filter->setAlphaBitmap(FSelectionBitmap, {0, 0, FSelectionBitmap.width(), FSelectionBitmap.height()},
                                {0.f, 0.f, 1.f, 1.f}, 0.3f, 0xFFFFFF);
}

void TCustomVideoCap::ClearSelectionOverlay() {
    if (!FVMR9Filter) return;
    FSelectionBitmap.clear(plat::gfx::kWhite);
    ShowSelectionOverlay();
}

void TCustomVideoCap::SetSelectionMode(bool v) {
    if (v == FSelectionMode) return;
    FSelectionMode = v;
    // One bitmap pixel stands for one video pixel, matching what VideoRect2Rect returns.
    if (v) FSelectionBitmap.setSize(VideoWidth(), VideoHeight());
    else FSelectionBitmap.setSize(0, 0);
    FSelectionRect = {0, 0, 0, 0};
    FGrabberCB->SetSelectionMode(v);
    FGrabberCB->SetSelectionRect({0, 0, 0, 0});
    Raise(OnChangeFilter);
}

void TCustomVideoCap::CreateFullScreenForm() {
    FFullScreen = std::make_unique<FullScreenHost>(FWindow->nativeParent() ? FWindow->nativeParent() : FWindow->nativeWidget(),
                                                   &ExitButtonPicture);
    const plat::core::Handle h = Handle();
    // Posting lets the host's own event finish before WMExitFullScreen destroys the host.
    FFullScreen->onExit = [h] { plat::core::postMessage(h, WM_EXITFULLSCREEN); };
}

void TCustomVideoCap::SetFullScreen(bool v) {
    if (v == FullScreen()) return;
    if (!v) {
        plat::core::postMessage(Handle(), WM_EXITFULLSCREEN);
        return;
    }
    // With a running preview this goes through StopPreview, which also ends a recording and
    // switches selection off.
    ClearGraph();
    CreateFullScreenForm();
    FFullScreen->show();
    // The parent must be remembered before the next line replaces it.
    FOldParent = FWindow->nativeParent();
    FWindow->setNativeParent(FFullScreen->panelWidget());
    FWindow->setFillParent(true);
    FWindow->setVisible(true);
    ProcessMessages();
    StartPreview();
    SetZoom(1);
    Centre();
    Raise(OnChangeFullScreen);
}

void TCustomVideoCap::WMExitFullScreen() {
    // A second exit request may still be queued after the first was handled; it ends here.
    if (!FFullScreen) return;
    // The control leaves the host's panel before the host is destroyed below.
    FWindow->setNativeParent(FOldParent);
    FOldParent = nullptr;
    ClearGraph();
    // From here on the display size is the control's client area again, which SetZoom and Centre
    // need.
    FFullScreen.reset();
    StartPreview();
    SetZoom(1);
    Centre();
    HookMouse();
    Raise(OnChangeFullScreen);
}
