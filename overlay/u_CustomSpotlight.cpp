/*
 * Turns a centre, a radius and a shape held by the inner object into a window region, so the
 * opening is cut out of the window and not drawn on the layer. Moves, size changes and new handle
 * pictures run through MoveSpot, which stores the centre, places the handles, asks for a repaint
 * and rebuilds the region. The region reaches a window once the hosting control has put itself in
 * the object's tag; until then UpdateRegion returns early. Drags arrive either from the scene or
 * through the control's CustomMouse methods, and both routes share the same drag state.
 */
#include "overlay/u_CustomSpotlight.h"

#include <algorithm>
#include <cmath>

#include "platform/core/monitors.h"
#include "platform/core/rounding.h"
#include "platform/core/strings.h"
#include "platform/gfx/color.h"
#include "platform/ui/form.h"

using namespace plat;
using plat::scene::MouseButton;
using plat::scene::Object;
using plat::scene::ShiftState;

// Both outlines span the same box, 288.129 to 351.860 across and 282.197 to 344.072 down, so
// either can stand in for the other without a change of extent.
const char* const SpotlightRectanglePath =
    "M 351.860,344.072 L 288.129,344.072 L 288.129,282.197 L 351.860,282.197 Z";
// Eight curves form the ellipse; each "L" between them repeats the point just reached and adds no
// length.
const char* const SpotlightEllipsePath =
    "M 351.860,313.135 C 351.860,321.661 348.745,328.949 342.511,334.998 L 342.511,334.998 C 336.277,341.051 "
    "328.771,344.076 319.993,344.072 L 319.993,344.072 C 311.218,344.076 303.712,341.051 297.478,334.998 L "
    "297.478,334.998 C 291.248,328.949 288.129,321.661 288.129,313.135 L 288.129,313.135 C 288.129,304.615 "
    "291.248,297.330 297.478,291.278 L 297.478,291.278 C 303.712,285.229 311.218,282.201 319.993,282.197 L "
    "319.993,282.197 C 328.771,282.201 336.277,285.229 342.511,291.278 L 342.511,291.278 C 348.745,297.330 "
    "351.860,304.615 351.860,313.135 L 351.860,313.135 Z";

namespace {


// A text that cannot be parsed gives black instead of failing.
gfx::Color32 ColorOf(const char* text) { return gfx::parseColorText(text).value_or(gfx::kBlack); }

// The tag is what ShapeClick later reads to tell the icons apart; the click handler itself is
// attached by the caller.
plat::scene::PathObject* MakeIcon(Object* parent, int tag, const char* path)
{
    auto* icon = new plat::scene::PathObject(parent);
    icon->setTag(tag);
    icon->setSize(14, 14);
    icon->setAlign(plat::scene::Align::Left);
    icon->setStrokeStyle(gfx::BrushStyle::None);
    icon->setThickness(0);
    icon->setFill(ColorOf(TCustomSpotlightObject::kIconColor));
    icon->setDataText(path);
    return icon;
}

} // namespace

namespace {
// The bounds rectangle with the hole cut out; nothing when the hole cannot be built.
std::optional<scene::Region> HoleRegion(TSpotlighType Shape, const gfx::IntRect& Bounds, const gfx::IntRect& Hole)
{
    scene::Region a = scene::Region::rectangle(Bounds);
    // With no shape the hole is never looked at, so even an empty hole gives the full rectangle
    // here.
    if (Shape == stNone)
        return a;
    // An empty square is turned into "no region" by hand, so that both shapes report an unusable
    // hole in the same way.
    const std::optional<scene::Region> b =
        Shape == stEllipse ? scene::Region::ellipse(Hole)
                           : (Hole.empty() ? std::nullopt : std::optional(scene::Region::rectangle(Hole)));
    if (!b)
        return std::nullopt;
    // For a hole inside the bounds, exclusive-or equals subtraction. Where the hole reaches past
    // an edge, the part outside joins the region, but that part lies beyond the object's
    // rectangle.
    return a.xored(*b);
}
} // namespace

bool SetHoleRegion(TSpotlighType Shape, const gfx::IntRect& Bounds, const gfx::IntRect& Hole, plat::scene::Host* Window,
                   const std::vector<gfx::IntRect>& Keep)
{
    std::optional<scene::Region> r = HoleRegion(Shape, Bounds, Hole);
    if (!Window || !r)
        return false;   // the window keeps the region it has
    // The kept rectangles are added after the cut; added before it, the parts of them over the
    // hole would be cut away again.
    for (const gfx::IntRect& k : Keep)
        r = r->united(scene::Region::rectangle(k));
    return scene::setWindowRegion(*Window, *r);   // the same region again changes nothing
}

// ---- TCustomSpotlightObject ----------------------------------------------------------------------

TCustomSpotlightObject::TCustomSpotlightObject(Object* AOwner)
    : scene::Image(AOwner), FShapePath(std::make_unique<scene::PathData>())
{
    setName("Spotlight");
    // Starting from stNone makes the SetSpotlightType(stEllipse) at the end count as a change, so
    // that it loads the outline.
    FSpotlightType = stNone;
    FMove = false;
    FResize = false;

    FSizeImage = new scene::Image(this);
    FSizeImage->setName("SpotlightSize");
    FSizeImage->setSize(30, 30);
    // The grip and the shape button stay hidden until PlaceHandles has given them a position.
    FSizeImage->setVisible(false);
    FSizeImage->onMouseDown = [this](Object&, MouseButton b, ShiftState, float x, float y) { SizeMouseDown(b, x, y); };
    FSizeImage->onMouseMove = [this](Object&, ShiftState, float x, float y) { SizeMouseMove(x, y); };
    FSizeImage->onMouseUp = [this](Object&, MouseButton, ShiftState, float, float) { SizeMouseUp(); };

    FBtnClose = new scene::Image(this);
    FBtnClose->setName("SpotlightClose");
    FBtnClose->setSize(30, 30);
    FBtnClose->setTag(kCloseTag);
    FBtnClose->onClick = [this](Object& o) { ButtonClick(o); };

    FBtnShape = new scene::Image(this);
    FBtnShape->setName("SpotlightMenu");
    FBtnShape->setSize(30, 35);
    FBtnShape->setPadding({10, 0, 0, 0});
    FBtnShape->setMargins({5, 9, 0, 11});
    FBtnShape->setTag(kMenuTag);
    FBtnShape->setCanFocus(false);
    FBtnShape->setVisible(false);
    FBtnShape->onClick = [this](Object& o) { ButtonClick(o); };

    FBtnRectangle = MakeIcon(FBtnShape, kRectangleIconTag, SpotlightRectanglePath);
    FBtnRectangle->setName("SpotlightRectangle");
    FBtnRectangle->onClick = [this](Object& o) { ShapeClick(o); };
    FBtnEllipse = MakeIcon(FBtnShape, kEllipseIconTag, SpotlightEllipsePath);
    FBtnEllipse->setName("SpotlightEllipse");
    FBtnEllipse->onClick = [this](Object& o) { ShapeClick(o); };

    FOldx = -1;
    FOldy = -1;
    FRadius = kStartRadius;
    auto& mons = core::monitors();
    const core::ScreenRect screen = mons.bounds(mons.primaryIndex());
    // At least one pixel each way, so that the layer's bitmap is never empty even when the monitor
    // reports no size.
    bitmap().setSize(std::max(screen.width(), 1), std::max(screen.height(), 1));
    FColor = kLayerColor;
    FStrokeColor = kStrokeColor;
    FStrokeThickness = kStrokeThickness;
    FillLayer();

    // This is the middle of the primary screen, not of the object, whose final size is not known
    // yet. BringHoleIn corrects it later if that point lies off the object.
    MoveSpot(float(screen.width()) / 2, float(screen.height()) / 2);
    setWrapMode(scene::WrapMode::Stretch);
    setDisableInterpolation(true);   // one colour: the nearest pixel gives the same and costs less
    SetOpacity(1.0f);
    SetSpotlightType(stEllipse);
}

TCustomSpotlightObject::~TCustomSpotlightObject() = default;

void TCustomSpotlightObject::FillLayer()
{
    bitmap().clear(FColor);
    bitmapChanged();
}

// Besides the size, this resets the colours and the stroke thickness to their defaults and centres
// the hole; radius and shape stay. MoveSpot comes last because the handles are clamped against the
// new size.
void TCustomSpotlightObject::setScreenSize(int w, int h)
{
    setSize(float(w), float(h));
    bitmap().setSize(std::max(w, 1), std::max(h, 1));
    FStrokeThickness = kStrokeThickness;
    FStrokeColor = kStrokeColor;
    FColor = kLayerColor;
    FillLayer();
    MoveSpot(float(w) / 2, float(h) / 2);
}

// The centre is taken as given, without clamping, so it may lie near or past an edge; only the
// handles are held on the object. Calling it with the current centre is the way to refresh
// everything after another value changed.
void TCustomSpotlightObject::MoveSpot(float X, float Y)
{
    FOldx = X;
    FOldy = Y;
    PlaceHandles();
    repaint();
    UpdateRegion();
}

void TCustomSpotlightObject::PlaceHandles()
{
    // The stroke thickness pushes the handles outwards but does not widen the hole. With centre
    // (960, 540), radius 100 and thickness 3, the box is 857 to 1063 across and 437 to 643 down,
    // so a 30 by 30 close button goes to (1033, 407).
    const float r = float(FRadius), t = FStrokeThickness;
    const scene::Rect s{FOldx - r - t, FOldy - r - t, FOldx + r + t, FOldy + r + t};
    // The close and shape buttons sit above the hole's top corners, the grip below its
    // bottom-right corner. A hole too large or too near an edge for that keeps them on the control
    // all the same (the window's region keeps them even where they then lie over the hole), so that
    // the spotlight can always be closed, reshaped and resized; pushed together at an edge, each
    // goes beside those placed before it (left where there is room, else right), never over them.
    std::vector<scene::Rect> placed;
    // Order matters: a part placed earlier keeps its spot and later ones give way, so the close
    // button has first choice.
    auto place = [&](Object& b, scene::Point p) {
        const float w = b.width(), h = b.height();
        // The inner max keeps the clamp's upper limit from falling below zero when the object is
        // narrower than the part; the part then sits at 0.
        auto within = [&](float x) { return std::clamp(x, 0.0f, std::max(0.0f, width() - w)); };
        p = {within(p.x), std::clamp(p.y, 0.0f, std::max(0.0f, height() - h))};
        auto clash = [&](scene::Point q) -> const scene::Rect* {
            for (const scene::Rect& o : placed)
                if (q.x < o.right && o.left < q.x + w && q.y < o.bottom && o.top < q.y + h)
                    return &o;
            return nullptr;
        };
        // A step aside can run into another placed part, hence the repeat; the limit of four ends
        // the search when there is no free room.
        for (int tries = 0; tries < 4; ++tries) {
            const scene::Rect* o = clash(p);
            if (!o)
                break;
            // If the close button sits at x 970 on an object 1000 wide and the 30 wide shape
            // button also wants 970, the shape button moves to 940. Were that below 0 or taken, it
            // would go to the right edge of the part it hit, clamped to the object.
            const float leftOf = o->left - w;
            p.x = leftOf >= 0 && !clash({leftOf, p.y}) ? leftOf : within(o->right);
        }
        b.setPosition(p);
        placed.push_back({p.x, p.y, p.x + w, p.y + h});
    };
    place(*FBtnClose, {s.right - FBtnClose->width(), s.top - FBtnClose->height()});
    place(*FBtnShape, {s.left, s.top - FBtnShape->height()});
    FBtnShape->setVisible(true);
    place(*FSizeImage, {s.right - FSizeImage->width(), s.bottom});
    FSizeImage->setVisible(true);
}

void TCustomSpotlightObject::BringHoleIn()
{
    if (width() <= 0 || height() <= 0)
        return;
    // The right and bottom edges count as outside. A centre of (960, 540) on an 800 by 450 object
    // goes to (400, 225), while a centre inside stays put even if part of the hole hangs over an
    // edge.
    if (FOldx < 0 || FOldy < 0 || FOldx >= width() || FOldy >= height())
        MoveSpot(float(core::roundToInt(width() / 2)), float(core::roundToInt(height() / 2)));
}

void TCustomSpotlightObject::UpdateRegion()
{
    // The cast is unchecked, so nothing but a TCustomSpotlight or null may be stored as this
    // object's tag object.
    auto* owner = static_cast<TCustomSpotlight*>(tagObject());
    scene::Host* window = owner ? owner->window() : nullptr;
    if (!window)
        return;
    const scene::Rect b = absoluteRect();
    const gfx::IntRect bounds{core::roundToInt(b.left), core::roundToInt(b.top), core::roundToInt(b.right), core::roundToInt(b.bottom)};
    // The region is built in the scene's absolute coordinates, so the centre is converted from the
    // object's own. A centre of (960, 540) there with radius 100 gives a hole from 860 to 1060 and
    // 440 to 640.
    const scene::Point c = localToAbsolute({FOldx, FOldy});
    const gfx::IntRect hole{core::roundToInt(c.x - FRadius), core::roundToInt(c.y - FRadius), core::roundToInt(FRadius + c.x),
                            core::roundToInt(FRadius + c.y)};
    std::vector<gfx::IntRect> keep;
    for (const Object* b : {static_cast<const Object*>(FBtnClose), static_cast<const Object*>(FBtnShape),
                            static_cast<const Object*>(FSizeImage)})
        if (b->visible()) {
            const scene::Rect r = b->absoluteRect();
            keep.push_back({core::roundToInt(r.left), core::roundToInt(r.top), core::roundToInt(r.right), core::roundToInt(r.bottom)});
        }
    SetHoleRegion(FSpotlightType, bounds, hole, window, keep);
}

void TCustomSpotlightObject::resized()
{
    PlaceHandles();   // the handles kept on the control follow its new size
    // Runs after the handles are placed, and places them again through MoveSpot if the centre has
    // to move.
    BringHoleIn();
    UpdateRegion();
}

void TCustomSpotlightObject::paint(gfx::Canvas& canvas)
{
    scene::Image::paint(canvas);
    // Every paint brings the region up to date as well, so a changed absolute position is picked
    // up at the next drawing.
    UpdateRegion();
}

void TCustomSpotlightObject::SetRadius(int v)
{
    if (v == FRadius)
        return;
    FOldRadius = float(FRadius);
    // Requests outside 70 to 400 stop at the limit, so dragging the grip further has no more
    // effect. The centre stays, and the hole grows evenly on all sides.
    FRadius = std::clamp(v, kMinRadius, kMaxRadius);
    MoveSpot(FOldx, FOldy);
}

void TCustomSpotlightObject::SetColor(gfx::Color32 c) { FColor = c; }

void TCustomSpotlightObject::SetStrokeColor(gfx::Color32 c)
{
    FStrokeColor = c;
    MoveSpot(FOldx, FOldy);
}

void TCustomSpotlightObject::SetStrokeThickness(float t)
{
    FStrokeThickness = t;
    MoveSpot(FOldx, FOldy);
}

void TCustomSpotlightObject::SetShow(bool v)
{
    if (v == visible())
        return;
    setVisible(v);
    repaint();
}

void TCustomSpotlightObject::SetOpacity(float o) { setOpacity(std::clamp(o, 0.5f, 1.0f)); }

// A new picture changes the handle's size, and the handles are placed by their sizes.
void TCustomSpotlightObject::SetSizeBitmap(const gfx::Bitmap& b)
{
    FSizeImage->setPicture(b);
    MoveSpot(FOldx, FOldy);
}

void TCustomSpotlightObject::SetCloseBitmap(const gfx::Bitmap& b)
{
    FBtnClose->setPicture(b);
    MoveSpot(FOldx, FOldy);
}

void TCustomSpotlightObject::SetMenuBitmap(const gfx::Bitmap& b)
{
    FBtnShape->setPicture(b);
    MoveSpot(FOldx, FOldy);
}

void TCustomSpotlightObject::mouseDown(MouseButton Button, ShiftState Shift, float X, float Y)
{
    scene::Image::mouseDown(Button, Shift, X, Y);
    // The press alone moves nothing. A press of another button during a drag clears the flag and
    // so ends the drag.
    FMove = Button == MouseButton::Left;
}

void TCustomSpotlightObject::mouseMove(ShiftState Shift, float X, float Y)
{
    scene::Image::mouseMove(Shift, X, Y);
    // The centre jumps to the pointer, with no offset kept from the press: pressing at (300, 200)
    // and moving to (301, 200) puts the centre at (301, 200).
    if (FMove)
        MoveSpot(X, Y);
}

void TCustomSpotlightObject::mouseUp(MouseButton Button, ShiftState Shift, float X, float Y)
{
    scene::Image::mouseUp(Button, Shift, X, Y);
    FMove = false;
}

// The radius follows the pointer's horizontal movement since the press. Counted in the control's
// pixels, not the grip's: a grip kept on the control does not move with the hole's corner.
void TCustomSpotlightObject::SizeMouseDown(MouseButton Button, float X, float Y)
{
    FResize = Button == MouseButton::Left;
    FResizePos = {FSizeImage->position().x + X, FSizeImage->position().y + Y};
    FResizeRadius = FRadius;
}

void TCustomSpotlightObject::SizeMouseMove(float X, float)
{
    // Pressed at x 1043 with radius 100, the pointer at 1073 gives 130. The grip then moves right
    // by 30 and its local X drops by 30, so the sum is unchanged and the radius does not run away.
    if (FResize)
        SetRadius(FResizeRadius + core::roundToInt(FSizeImage->position().x + X - FResizePos.x));
}

void TCustomSpotlightObject::SizeMouseUp() { FResize = false; }

void TCustomSpotlightObject::ButtonClick(Object& Sender)
{
    // The menu button shares this handler, but its tag matches nothing here; its icons do the work
    // through ShapeClick.
    if (Sender.tag() == kCloseTag && Callback_Close)
        Callback_Close();
}

void TCustomSpotlightObject::ShapeClick(Object& Sender)
{
    if (Sender.tag() == kRectangleIconTag)
        SetSpotlightType(stRectangle);
    else if (Sender.tag() == kEllipseIconTag)
        SetSpotlightType(stEllipse);
    MoveSpot(FOldx, FOldy);
}

void TCustomSpotlightObject::SetSpotlightType(TSpotlighType t)
{
    // Both icons are first set back to the plain colour, so at most one ends up highlighted, and
    // none for stNone.
    FBtnEllipse->setFill(ColorOf(kIconColor));
    FBtnRectangle->setFill(ColorOf(kIconColor));
    if (t != FSpotlightType) {
        FSpotlightType = t;
        if (t == stEllipse)
            FShapePath->setText(SpotlightEllipsePath);
        else if (t == stRectangle)
            FShapePath->setText(SpotlightRectanglePath);
        else
            FShapePath->clear();
    }
    if (FSpotlightType == stEllipse)
        FBtnEllipse->setFill(ColorOf(kIconChosenColor));
    else if (FSpotlightType == stRectangle)
        FBtnRectangle->setFill(ColorOf(kIconChosenColor));
    UpdateRegion();
}

// ---- TCustomSpotlight ----------------------------------------------------------------------------

// The control is not transparent: its scene's background is the layer's colour.
TCustomSpotlight::TCustomSpotlight() : scene::SceneWindow(TCustomSpotlightObject::kLayerColor)
{
    FRoot = new scene::Layout(&scene().root());
    FRoot->setName("SpotlightRoot");
    FRoot->setAlign(scene::Align::Client);
    FSpotlight = new TCustomSpotlightObject(FRoot);
    FSpotlight->setAlign(scene::Align::Client);
    // The control's own callback is looked up at the time of the click, so it may be assigned or
    // replaced after construction.
    FCloseLink = FSpotlight->Callback_Close.connect([this] {
        if (Callback_Close)
            Callback_Close();
    });
    // Must come before UpdateRegion, which finds the window through this tag; the calls made while
    // the object was being built had no window to set.
    FSpotlight->setTagObject(this);
    FSpotlight->UpdateRegion();
}

TCustomSpotlight::~TCustomSpotlight()
{
    // The object outlives this destructor, so the tag is cleared first; a late resize or paint
    // then finds no owner instead of one already being destroyed.
    FSpotlight->setTagObject(nullptr);
    destroyWindow();
}

void TCustomSpotlight::SetParent(void* nativeParent)
{
    setParentWidget(nativeParent);
    // A null parent also turns the filling off.
    scene::setFillParent(*window(), nativeParent != nullptr);
}

void TCustomSpotlight::SetParent(ui::Panel& panel) { SetParent(static_cast<void*>(panel.widget())); }

void TCustomSpotlight::SetVisible(bool v)
{
    // Done before showing, so that the window does not first appear with its hole off the picture.
    if (v)
        FSpotlight->BringHoleIn();
    setVisible(v);
}

void TCustomSpotlight::SetSize(int width, int Height)
{
    const gfx::IntRect g = geometry();
    // The place in the parent is kept and only the size changes; setScreenSize then also recentres
    // the hole, so a position chosen by dragging is lost.
    setGeometry(g.left, g.top, width, Height);
    FSpotlight->setPosition({0, 0});
    FSpotlight->setScreenSize(width, Height);
}

void TCustomSpotlight::CustomMouseDown(MouseButton Button, ShiftState Shift, float X, float Y)
{
    // Calls the object's handler directly, with no search for the part under the pointer, so a
    // press passed on here starts a move of the hole and never a click on a button.
    FSpotlight->mouseDown(Button, Shift, X, Y);
}

void TCustomSpotlight::CustomMouseMove(ShiftState Shift, float X, float Y, float, float)
{
    FSpotlight->mouseMove(Shift, X, Y);
}

void TCustomSpotlight::CustomMouseUp(MouseButton Button, ShiftState Shift, float X, float Y)
{
    FSpotlight->mouseUp(Button, Shift, X, Y);
}
