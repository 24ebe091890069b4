// The main window's frame: window states, monitors, toolbar position, panel placement, resizing
// and moving by the title bar.
#include "app/u_main_parts.h"

#include <algorithm>
#include <cstdint>

#include "camera/u_CameraWindow.h"
#include "overlay/u_CustomBlind.h"
#include "app/u_CustomFFMpegPlayer.h"
#include "platform/core/monitors.h"
#include "platform/scene/cursors.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// ---------------------------------------------------------------------------------------------
// Frame, monitors and layout

core::ScreenRect UsableWindowBounds(const core::ScreenRect& stored, const core::Monitors& monitors,
                                    int fallbackWidth, int fallbackHeight)
{
    constexpr int64_t kMaxSide = 32767;   // the largest window the window system makes
    // The sides are worked out in 64 bits, so stored coordinates near the ends of the int range
    // can't overflow when subtracted.
    int64_t w = int64_t(stored.right) - stored.left, h = int64_t(stored.bottom) - stored.top;
    // One bad side, zero or negative, replaces both sizes with the fallback; the stored left and
    // top are still tried below.
    if (w <= 0 || h <= 0) {
        w = fallbackWidth;
        h = fallbackHeight;
    }
    w = std::clamp<int64_t>(w, 1, kMaxSide);
    h = std::clamp<int64_t>(h, 1, kMaxSide);
    const int64_t left = stored.left, top = stored.top;
    // A stored position is kept only if some monitor shows enough of the window's top strip to
    // grab: 200 wide and 100 high, or the whole side where the window is smaller.
    const int64_t titleW = std::min<int64_t>(w, 200), titleH = std::min<int64_t>(h, 100);
    for (int i = 0; i < monitors.count(); ++i) {
        const core::ScreenRect m = monitors.bounds(i);
        // On a monitor from 0 to 1920, a window 800 wide at left 1800 overlaps by 120 and is
        // refused; at 1700 the overlap is 220 and it stays. Vertically the strip must lie wholly
        // inside.
        const int64_t overlap = std::min<int64_t>(left + w, m.right) - std::max<int64_t>(left, m.left);
        if (top >= m.top && top + titleH <= m.bottom && overlap >= titleW)
            return {int(left), int(top), int(left + w), int(top + h)};
    }
    const core::ScreenRect p = monitors.bounds(monitors.primaryIndex());
    if (p.isEmpty())
        return {0, 0, int(w), int(h)};
    // Only a window that has to be moved is cut to the primary monitor, then centred: 800x600 on
    // 1920x1080 at the origin goes to 560, 240.
    w = std::min<int64_t>(w, p.width());
    h = std::min<int64_t>(h, p.height());
    const int64_t x = p.left + (p.width() - w) / 2, y = p.top + (p.height() - h) / 2;
    return {int(x), int(y), int(x + w), int(y + h)};
}

// With no matching monitor the index is negative and the rectangle empty, so callers must be ready
// for zero width and height.
core::ScreenRect TMainForm::CurrentMonitor(int* index) const
{
    auto& mons = core::monitors();
    const int best = core::monitorIndexOf(mons, bounds());
    if (index)
        *index = best;
    return best >= 0 ? mons.bounds(best) : core::ScreenRect{};
}

void TMainForm::SetCustomWindowState(TCustomWindowState State)
{
    // Asking for the present state again must stop here: a second maximize would save the
    // monitor-sized bounds over the normal ones.
    if (State == FCustomWindowState)
        return;
    FCustomWindowState = State;
    const core::ScreenRect m = CurrentMonitor();
    if (State == cwsNormal) {
        // FOldBoundPercent keeps width and height in right and bottom, all as fractions of the
        // monitor. Fractions 0.25, 0.25, 0.5, 0.5 on 1920x1080 give an offset of 480, 270 and a
        // size of 960x540.
        setBounds(m.left + roundToInt(m.width() * double(FOldBoundPercent.left)),
                  m.top + roundToInt(m.height() * double(FOldBoundPercent.top)),
                  roundToInt(m.width() * double(FOldBoundPercent.right)), roundToInt(m.height() * double(FOldBoundPercent.bottom)));
    } else {
        const core::ScreenRect b = bounds();
        // An empty monitor would mean dividing by zero, so the fractions saved earlier stay.
        if (m.width() > 0 && m.height() > 0)
            FOldBoundPercent = {float(b.left - m.left) / m.width(), float(b.top - m.top) / m.height(),
                                float(b.width()) / m.width(), float(b.height()) / m.height()};
        setBounds(m);
    }
    PlaceVideoPanel();
    if (FVideoCap)
        FVideoCap->ResizeWindow();
}

void TMainForm::SetToolbarPosition(int Position)
{
    // Every value but 1 means the top position, so the field holds only 0 or 1.
    FToolbarPosition = Position == 1 ? 1 : 0;
    const bool top = FToolbarPosition == 0;
    FUI.RectToolbar->setAlign(top ? Align::Top : Align::Bottom);
    // Popups open away from the toolbar, towards the picture: below it at the top, above it at the
    // bottom.
    for (const auto& [name, o] : FControls)
        if (auto* p = dynamic_cast<TvgPopup*>(o)) {
            if (name == "PopupPreview_Focus")
                p->setPlacement(top ? scene::Placement::Bottom : scene::Placement::Top);
            else
                p->setPlacement(top ? scene::Placement::BottomCenter : scene::Placement::TopCenter);
        }
    SetControlEnabled(FUI.btnToolbarUp, !top);
    SetControlEnabled(FUI.btnToolbarDown, top);
    PlaceVideoPanel();
    LayoutPlayer();
}

void TMainForm::MoveToNextMonitor()
{
    int i = -1;
    const core::ScreenRect m = CurrentMonitor(&i);
    auto& mons = core::monitors();
    if (i < 0)
        return;
    // The last monitor wraps round to the first; with a single monitor the window stays on it.
    const core::ScreenRect n = mons.bounds(i + 1 < mons.count() ? i + 1 : 0);
    if (FCustomWindowState == cwsNormal) {
        const core::ScreenRect b = bounds();
        // Place and size are carried over as fractions, so a window half as wide as the old
        // monitor is half as wide as the new one.
        const float fl = float(b.left - m.left) / m.width(), ft = float(b.top - m.top) / m.height();
        setBounds(n.left + roundToInt(n.width() * double(fl)), n.top + roundToInt(n.height() * double(ft)),
                  roundToInt(n.width() * (double(b.width()) / m.width())), roundToInt(n.height() * (double(b.height()) / m.height())));
    } else {
        // FOldBoundPercent is left alone here, so a later return to the normal state uses the same
        // fractions on the new monitor.
        setBounds(n);
    }
    PlaceVideoPanel();
    if (FVideoCap) {
        FVideoCap->ResizeWindow();
        FVideoCap->Invalidate();
    }
}

void TMainForm::PlaceVideoPanel()
{
    TvgObject* area = FUI.layoutPreview;
    if (!area || !FPnlVideo)
        return;
    const scene::Rect r = area->absoluteRect();
    const scene::Bounds& pad = padding();
    FPnlVideo->setBounds(roundToInt(r.left) + int(pad.left), roundToInt(r.top) + int(pad.top), roundToInt(r.width()), roundToInt(r.height()));
    // A shown blind stays on the picture of the new size (the spotlight fills the panel and
    // brings its hole in itself).
    if (IsBlindShown())
        FBlind->KeepInParent();
}

void TMainForm::LayoutPlayer()
{
    if (!FKESTAPlayer)
        return;
    // In the full-screen view the video keeps the whole window.
    if (!FPlayerFullScreen) {
        const core::ScreenRect r = clientRectOf(*FUI.LayoutPlayer_Screen);
        FKESTAPlayer->setBounds(r.left, r.top, r.right, r.bottom);
    }
    if (auto* vol = FUI.tbPlayer_Volume) {
        FKESTAPlayer->SetVolume(roundToInt(vol->max() * 0.8));
        vol->setValue(float(FKESTAPlayer->Volume()));
    }
    FKESTAPlayer->UpdateScreen();
}

void TMainForm::FormResize()
{
    if (!visible())
        return;
    PlaceVideoPanel();
    LayoutPlayer();
    PlaceWebBrowser();
}

int TMainForm::EdgeZoneAt(int X, int Y, int* cursor) const
{
    // Outside the normal state no edge can be dragged. The caller's cursor is then left untouched,
    // which is why callers set it to Default first.
    if (FCustomWindowState != cwsNormal)
        return 0;
    return ResizeEdgeAt(X, Y, width(), height(), padding(), cursor);
}

void TMainForm::FormMouseMove(int X, int Y)
{
    int cur = scene::cursor::Default;
    EdgeZoneAt(X, Y, &cur);
    setCursor(cur);
}

void TMainForm::FormMouseDown(int X, int Y)
{
    int cur = scene::cursor::Default;
    const int edge = EdgeZoneAt(X, Y, &cur);
    if (!edge)
        return;
    setCursor(cur);
    startSystemResize(ui::SizeEdge(edge));
}

void TMainForm::LayoutTitleMouseDown(MouseButton Button, float X, float Y)
{
    if (Button != MouseButton::Left)
        return;
    // Tag 1 marks a press that may become a drag; the move handler starts the drag, and either it
    // or the release clears the tag.
    FUI.LayoutTitle->setTag(1);
    FHitTextPos = {X, Y};
}

void TMainForm::LayoutTitleMouseMove(float X, float Y)
{
    TvgObject* title = FUI.LayoutTitle;
    // A move event at the very point of the press is no drag, so a plain click doesn't restore a
    // maximized window.
    if (title->tag() != 1 || (X == FHitTextPos.x && Y == FHitTextPos.y))
        return;
    if (FCustomWindowState == cwsMax) {
        // The cursor's screen position must be taken before the state changes, since restoring
        // moves the bounds it is measured from. The window is then centred under it: cursor 1000
        // and width 800 give left 600.
        const int cursorX = roundToInt(double(X) + bounds().left + padding().left);
        SetCustomWindowState(cwsNormal);
        setBounds(cursorX - width() / 2, 0, width(), height());
    }
    scene().cancelPointer();
    // The tag is cleared before the system takes over the move, so no further title event starts a
    // second one.
    title->setTag(0);
    startSystemMove();
}

void TMainForm::LayoutTitleMouseUp() { FUI.LayoutTitle->setTag(0); }
