/*
 * Shows a coloured panel over a parent window that the user can drag by its body, resize at four
 * corners, recolour and close. Mouse events of the body and the corners go to BeginDrag, DragMove
 * and EndDrag, which tell the parts apart by their tags and change the window's bounds. Limits
 * against the parent's area are applied during a drag and by KeepInParent. The owner hears of
 * changes through OnBackgroundUpdate and of closing through OnClose.
 */
#include "overlay/u_CustomBlind.h"

#include <algorithm>

#include "platform/core/rounding.h"
#include "platform/core/strings.h"
#include "platform/gfx/color.h"
#include "platform/scene/cursors.h"
#include "platform/scene/host_window.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

using namespace plat;
using plat::scene::MouseButton;
using plat::scene::Object;
using plat::scene::ShiftState;

// The container of every part; it reports its own resizes, which are the control's.
class TCustomBlind::TBlindRoot : public scene::Layout {
public:
    explicit TBlindRoot(Object* parent) : scene::Layout(parent) {}
    std::function<void()> onResized;

protected:
    void resized() override
    {
        if (onResized)
            onResized();
    }
};

namespace {
// The parse result is used without a test, so kFrameColor must stay a text that parses.
gfx::Color32 FrameColor() { return *gfx::parseColorText(TCustomBlind::kFrameColor); }

// The rectangle (left, top, width, height) moved, and made smaller where it is larger, so that it
// lies wholly inside the area; never smaller than the blind's smallest size that the area holds.
void FitInto(const gfx::IntRect& area, int& left, int& top, int& width, int& height)
{
    if (area.empty())
        return;
    // The inner minimum keeps the lower bound from passing the upper one when the area is narrower
    // than kMinWidth, which std::clamp does not allow. Sizes come before positions, because the
    // position limits need a width that fits: in an area from 0 to 200, a blind at 150 and 300
    // wide becomes 200 wide and moves to 0.
    width = std::clamp(width, std::min(TCustomBlind::kMinWidth, area.width()), area.width());
    height = std::clamp(height, std::min(TCustomBlind::kMinHeight, area.height()), area.height());
    left = std::clamp(left, area.left, area.right - width);
    top = std::clamp(top, area.top, area.bottom - height);
}
} // namespace

// The control is not transparent: its scene's background is the frame's colour.
TCustomBlind::TCustomBlind(const std::string& AColor) : scene::SceneWindow(FrameColor(), 300, 300)
{
    // The fallback is worked out even when AColor is valid, so kDefaultColor must parse in either
    // case.
    const gfx::Color32 color = gfx::parseColorText(AColor).value_or(*gfx::parseColorText(kDefaultColor));
    const gfx::Color32 frame = FrameColor();

    FRoot = new TBlindRoot(&scene().root());
    FRoot->setName("BlindRoot");
    FRoot->setAlign(scene::Align::Client);

    FWindow = new scene::Rectangle(FRoot);
    FWindow->setName("BlindBody");
    FWindow->setAlign(scene::Align::Client);
    FWindow->setTag(kBodyTag);
    FWindow->setThickness(kFrameThickness);
    FWindow->setStroke(frame);
    FWindow->setFill(color);
    FWindow->setCursor(scene::cursor::SizeAll);

    FBtnClose = new scene::CloseButton(FRoot);
    FBtnClose->setName("BlindClose");
    FBtnClose->setTag(kCloseButtonTag);
    // In a root 300 wide this puts the button at 255, and its right edge at 285 leaves 15 to the
    // border.
    FBtnClose->setBounds(FRoot->width() - 15 - 30, 20, 30, 30);
    FBtnClose->setAlign(scene::Align::TopRight);
    FBtnClose->onClick = [this](Object& o) { ButtonClick(o); };

    FBtnColor = new scene::Image(FRoot);
    FBtnColor->setName("BlindColor");
    FBtnColor->setTag(kColorButtonTag);
    FBtnColor->setBounds(20, 20, 30, 30);
    FBtnColor->setTagString(gfx::colorText(color));
    FBtnColor->onClick = [this](Object& o) { ButtonClick(o); };

    struct CornerDef {
        // References to the member pointers, so the loop below fills the members themselves
        // through this table.
        scene::Layout*& layout;
        scene::SizeGrip*& grip;
        const char* name;
        int tag;
        float angle;
        int cursor;
    };
    const CornerDef corners[] = {
        {FLayoutLeftTop, FSizeLeftTop, "BlindLeftTop", kLeftTopTag, 180, scene::cursor::SizeNWSE},
        {FLayoutRightTop, FSizeRightTop, "BlindRightTop", kRightTopTag, -90, scene::cursor::SizeNESW},
        {FLayoutLeftBottom, FSizeLeftBottom, "BlindLeftBottom", kLeftBottomTag, 90, scene::cursor::SizeNESW},
        {FLayoutRightBottom, FSizeRightBottom, "BlindRightBottom", kRightBottomTag, 0, scene::cursor::SizeNWSE},
    };
    for (const CornerDef& c : corners) {
        c.layout = new scene::Layout(FRoot);
        c.layout->setName(c.name);
        c.layout->setSize(kHandleSize, kHandleSize);
        c.layout->setHitTest(true);
        c.layout->setTag(c.tag);
        c.layout->setCursor(c.cursor);
        c.grip = new scene::SizeGrip(c.layout);
        c.grip->setAlign(scene::Align::Client);
        // The grip fills its corner and would otherwise take the mouse itself, but the tag and the
        // drag handlers are on the layout around it.
        c.grip->setHitTest(false);
        c.grip->setRotateAngle(c.angle);
    }
    for (Object* part : {static_cast<Object*>(FWindow), static_cast<Object*>(FLayoutLeftTop),
                         static_cast<Object*>(FLayoutRightTop), static_cast<Object*>(FLayoutLeftBottom),
                         static_cast<Object*>(FLayoutRightBottom)}) {
        part->onMouseDown = [this](Object& o, MouseButton b, ShiftState, float x, float y) { BeginDrag(o, b, x, y); };
        part->onMouseMove = [this](Object& o, ShiftState, float x, float y) { DragMove(o, x, y); };
        part->onMouseUp = [this](Object&, MouseButton, ShiftState, float, float) { EndDrag(); };
    }
    PlaceCorners();
    // Hooked up last, because Resized places the corners and needs all four of them to exist.
    FRoot->onResized = [this] { Resized(); };
}

TCustomBlind::~TCustomBlind()
{
    // The callbacks are cut before the window goes, so nothing that happens while it is destroyed
    // can reach this object's handlers or the owner.
    FRoot->onResized = nullptr;
    OnClose = nullptr;
    OnBackgroundUpdate = nullptr;
    destroyWindow();
}

void TCustomBlind::SetParent(void* nativeParent) { setParentWidget(nativeParent); }
void TCustomBlind::SetParent(ui::Panel& panel) { SetParent(static_cast<void*>(panel.widget())); }

gfx::Color32 TCustomBlind::Color() const { return FWindow->style().fill; }

void TCustomBlind::SetColor(gfx::Color32 c)
{
    FWindow->setFill(c);
    // The colour button's tag carries the colour as text and has to follow the fill, as it does in
    // the constructor.
    FBtnColor->setTagString(gfx::colorText(c));
}

float TCustomBlind::Opacity() const { return FWindow->opacity(); }
// Only the body fades. The buttons and corners are its siblings under the root, not its children,
// and keep their own opacity.
void TCustomBlind::SetOpacity(float o) { FWindow->setOpacity(o); }

void TCustomBlind::SetColorBitmap(const gfx::Bitmap& b) { FBtnColor->setPicture(b); }

scene::Layout* TCustomBlind::Corner(int tag) const
{
    switch (tag) {
    case kLeftTopTag: return FLayoutLeftTop;
    case kRightTopTag: return FLayoutRightTop;
    case kLeftBottomTag: return FLayoutLeftBottom;
    case kRightBottomTag: return FLayoutRightBottom;
    default: return nullptr;
    }
}

void TCustomBlind::PlaceCorners()
{
    // The corners have no alignment of their own, so they stay at the edges only because this runs
    // after each resize.
    const float w = FRoot->width(), h = FRoot->height(), s = kHandleSize;
    FLayoutLeftTop->setPosition({0, 0});
    FLayoutRightTop->setPosition({w - s, 0});
    FLayoutLeftBottom->setPosition({0, h - s});
    FLayoutRightBottom->setPosition({w - s, h - s});
}

void TCustomBlind::BackgroundUpdate()
{
    if (OnBackgroundUpdate)
        OnBackgroundUpdate();
}

void TCustomBlind::Resized()
{
    PlaceCorners();
    // DragMove sends its own update after the step, so a resize inside the step only moves the
    // corners and the owner is not told twice.
    if (!FInDragStep)
        BackgroundUpdate();
}

void TCustomBlind::BeginDrag(Object& Sender, MouseButton Button, float X, float Y)
{
    if (Button != MouseButton::Left)
        return;
    // FTag is the flag for a running drag, 1 or 0, and has nothing to do with the parts' tags.
    FTag = 1;
    FLastPos = {X, Y};
}

void TCustomBlind::DragMove(Object& Sender, float X, float Y)
{
    if (FTag != 1)
        return;
    // The offset is taken from the point of the press, which stays as it is for the whole drag.
    const int dx = core::roundToInt(X - FLastPos.x), dy = core::roundToInt(Y - FLastPos.y);
    const gfx::IntRect g = geometry();
    int left = g.left, top = g.top, width = g.width(), height = g.height();
    const int tag = Sender.tag();
    const bool leftEdge = tag == kLeftTopTag || tag == kLeftBottomTag;
    const bool rightEdge = tag == kRightTopTag || tag == kRightBottomTag;
    const bool topEdge = tag == kLeftTopTag || tag == kRightTopTag;
    const bool bottomEdge = tag == kLeftBottomTag || tag == kRightBottomTag;
    if (tag == kBodyTag) {
        left += dx;
        top += dy;
    }
    // A corner moves its two edges; the opposite edges stay where they are, and the blind keeps
    // its smallest size.
    if (leftEdge) {
        // The width is limited first and the left edge derived from it, so the right edge holds
        // even at the smallest size. With edges at 100 and 400, a dx of -120 gives width 420 and
        // left -20.
        width = std::max(width - dx, kMinWidth);
        left = g.right - width;
    } else if (rightEdge) {
        width = std::max(width + dx, kMinWidth);
    }
    if (topEdge) {
        height = std::max(height - dy, kMinHeight);
        top = g.bottom - height;
    } else if (bottomEdge) {
        height = std::max(height + dy, kMinHeight);
    }
    // It stays on the picture: a corner stops at the picture's edges (its opposite corner still
    // fixed), the body moves only within it, so that the buttons can always be reached.
    const gfx::IntRect area = parentArea();
    if (!area.empty()) {
        // Cutting the width by the overhang keeps the opposite edge in place: left -20 and width
        // 420 in an area starting at 0 become 0 and 400, so the right edge is still at 400.
        if (leftEdge && left < area.left) {
            width -= area.left - left;
            left = area.left;
        } else if (rightEdge) {
            width = std::min(width, area.right - left);
        }
        if (topEdge && top < area.top) {
            height -= area.top - top;
            top = area.top;
        } else if (bottomEdge) {
            height = std::min(height, area.bottom - top);
        }
        // Does the whole limiting for a body drag, and for a corner restores the smallest size
        // where the cuts above went below it.
        FitInto(area, left, top, width, height);
    }
    FInDragStep = true;
    SetBounds(left, top, width, height);
    FInDragStep = false;
    BackgroundUpdate();
}

void TCustomBlind::KeepInParent()
{
    const gfx::IntRect g = geometry();
    int left = g.left, top = g.top, width = g.width(), height = g.height();
    // An empty parent area changes nothing here, and the comparison below then skips SetBounds.
    FitInto(parentArea(), left, top, width, height);
    if (left != g.left || top != g.top || width != g.width() || height != g.height())
        SetBounds(left, top, width, height);
}

void TCustomBlind::EndDrag()
{
    FTag = 0;
    BackgroundUpdate();
}

void TCustomBlind::ButtonClick(Object& Sender)
{
    if (&Sender == FBtnColor) {
        gfx::Color32 c = Color();
        // The dialog starts from the current colour and writes the choice into c. The result is
        // made opaque because transparency is kept apart, in the body's opacity.
        if (ui::dialogs().chooseColor(c, nullptr))
            SetColor(gfx::opaque(c));
    } else if (&Sender == FBtnClose) {
        // The blind is hidden before the owner is told, so OnClose already finds it invisible. It
        // is not destroyed here and can be shown again.
        SetVisible(false);
        if (OnClose)
            OnClose();
    }
}
