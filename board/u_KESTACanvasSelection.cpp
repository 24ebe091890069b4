/*
 * Carries selected draw objects in a frame of their own until they are released. AddDrawObject
 * shifts an object into frame coordinates, takes over its draw handler and paints it into the
 * view's bitmap; a left press then picks a move, a resize or a rotation, and mouseMove changes the
 * frame alone. The objects take up a new size in mouseUp or SetCustomScale, and the frame's angle
 * and position in ReleaseObjects, which the destructor also calls. FDrawObjectList and FOnDrawOld
 * run in parallel: index i in one belongs to index i in the other.
 */
#include "board/u_KESTACanvasSelection.h"

#include "platform/core/log.h"
#include "platform/gfx/canvas.h"

#include <algorithm>
#include <cmath>

namespace lumi::board {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kKnobAbove = 30;        // the knob's centre above the top edge
constexpr float kStem = 20;             // the dashed stem from the top edge towards the knob
constexpr float kKnobMargin = 40;       // the band above the frame that still belongs to it
constexpr float kButtonSide = 64;       // the play button's pictures are 64 x 64
const plat::gfx::Color32 kKnobColor = 0xFF1072C5u;
const plat::gfx::Color32 kFrameColor = 0xFFA65EBFu;

using plat::scene::MouseButton;
using plat::scene::ShiftState;

} // namespace


// --- creation and objects ------------------------------------------------------------------

TCustomSelection::TCustomSelection(plat::scene::Object* AOwner) : SelectionFrame(AOwner)
{
    setAutoCapture(true);
    setGripSize(FCustomGrapSize);
    FView = new TvgImage(this);
    FView->setAlign(plat::scene::Align::Client);
    FView->setWrapMode(plat::scene::WrapMode::Stretch);
    FView->setHitTest(false);
    FView->setDisableInterpolation(true);
}

TCustomSelection::~TCustomSelection()
{
    if (FMenu)
        FMenu->setParent(nullptr);   // the board's button: taken off, not freed
    // Released while the frame still has its position, size and angle, since the objects take
    // these over. This also removes the callbacks that capture this frame, which the objects would
    // otherwise keep after it is gone.
    ReleaseObjects();
    FOnDrawOld.clear();
    delete FView;   // with the play button on it
    FView = nullptr;
    FBtnPlay = nullptr;
}

void TCustomSelection::SetCustomGrapSize(float Value)
{
    FCustomGrapSize = Value;
    setGripSize(Value);
}

void TCustomSelection::setBounds(float x, float y, float AWidth, float AHeight)
{
    SelectionFrame::setBounds(x, y, AWidth, AHeight);
    // Bounds can be set while there is no view; then the frame alone changes.
    if (!FView)
        return;
    const int w = roundToInt(width()), h = roundToInt(height());
    plat::gfx::Bitmap& bmp = FView->bitmap();
    if (bmp.width() != w || bmp.height() != h)   // a move keeps the picture
        bmp.setSize(w, h);
}

void TCustomSelection::PaintInto(TCustomDrawObject& o)
{
    o.Drawing(FView->bitmap().canvas(), width(), height());
}

// The object's position becomes relative to the frame: one at (120, 80) under a frame at (100, 50)
// goes to (20, 30). The frame must therefore stand in its place before objects are added. The
// object is not owned and has to stay alive until ReleaseObjects.
void TCustomSelection::AddDrawObject(TCustomDrawObject* value)
{
    FDrawObjectList.push_back(value);
    FOnDrawOld.push_back(value->OnDraw());
    value->setOnDraw([this](TCustomDrawObject* s) { ObjectDrawn(s); });
    value->Offset(-position().x, -position().y);
    PaintInto(*value);
    FView->bitmapChanged();
    if (auto* movie = dynamic_cast<TCustomDrawObject_Movie*>(value))
        movie->setOnPlayState([this](TCustomDrawObject* s) { PlayStateChanged(s); });
}

// Refreshes the view for a movie that is playing; for other objects, and for a stopped movie, the
// picture painted earlier stays. The movie is painted over what the bitmap holds, without clearing
// it.
void TCustomSelection::ObjectDrawn(TCustomDrawObject* Sender)
{
    auto* movie = dynamic_cast<TCustomDrawObject_Movie*>(Sender);
    if (!movie || !movie->isPlay())
        return;
    PaintInto(*movie);
    FView->repaint();
}

void TCustomSelection::PlayStateChanged(TCustomDrawObject* Sender)
{
    if (auto* movie = dynamic_cast<TCustomDrawObject_Movie*>(Sender))
        SetisPlay(movie->isPlay());
}

void TCustomSelection::ReleaseObjects()
{
    const TvgPoint centre{width() / 2, height() / 2};
    for (size_t i = 0; i < FDrawObjectList.size(); ++i) {
        TCustomDrawObject* o = FDrawObjectList[i];
        // Rotation comes before the offset because the centre is given in frame coordinates; once
        // the object is back in board coordinates it would turn about the wrong point.
        o->setRotate(centre, rotateAngle());
        o->Offset(position().x, position().y);
        o->setSelected(false);
        o->setChanged(true);
        o->setOnDraw(i < FOnDrawOld.size() ? FOnDrawOld[i] : TNotifyEvent{});
        if (auto* movie = dynamic_cast<TCustomDrawObject_Movie*>(o))
            movie->setOnPlayState(nullptr);
    }
    FDrawObjectList.clear();
    FOnDrawOld.clear();
}

void TCustomSelection::ScaleObjects(float sx, float sy)
{
    for (TCustomDrawObject* o : FDrawObjectList)
        o->setScale({sx, sy});
}

// A factor outside the limits is refused whole, not clamped. Example: a 200 x 100 frame at (50,
// 50) scaled by 1.5 becomes 300 x 150 at (0, 25), so its centre stays at (150, 100).
void TCustomSelection::SetCustomScale(float Value)
{
    const TDrawObjectEnvironment& screen = DrawObjectEnvironment();
    const float w = width(), h = height();
    // The negated comparison also turns away a factor that is not a number, as every comparison
    // with one is false.
    if (!(w * Value <= roundToInt(1.5 * screen.ScreenWidth) && h * Value <= roundToInt(1.5 * screen.ScreenHeight)))
        return;
    // a frame scaled to nothing could never be grown again: it keeps at least a pixel each way
    if (!(Value > 0) || (w >= 1 && w * Value < 1) || (h >= 1 && h * Value < 1))
        return;
    const float nw = w * Value, nh = h * Value;
    setBounds(position().x - (nw - w) / 2, position().y - (nh - h) / 2, nw, nh);   // the centre stays
    if (w != 0 && h != 0)
        ScaleObjects(nw / w, nh / h);
    // Holds the last factor applied, not the product of all factors so far.
    FCustomScale = Value;
    RedrawView();   // the resized view would otherwise stay empty until the next release
}

// Paints the objects anew in list order, so later ones lie on top. The bitmap is emptied first, or
// after a rotation, which leaves the size as it was, the new picture would lie over the old one.
void TCustomSelection::RedrawView()
{
    plat::gfx::Bitmap& bmp = FView->bitmap();
    bmp.clear(plat::gfx::kTransparent);
    bmp.setSize(roundToInt(width()), roundToInt(height()));
    for (TCustomDrawObject* o : FDrawObjectList)
        PaintInto(*o);
    FView->bitmapChanged();
}

// --- buttons -------------------------------------------------------------------------------

void TCustomSelection::SetMenuIcon(TvgVisualObject* AButton)
{
    // The tag is the first object in the list, so objects have to be added before the button is
    // set. The position centres the button on the corner: a 40 x 40 button on a frame 200 wide
    // goes to (180, -20).
    FMenu = AButton;
    if (!AButton)
        return;
    AButton->setParent(this);
    AButton->setPosition({width() - AButton->width() / 2, -AButton->height() / 2});
    AButton->setAlign(plat::scene::Align::TopRight);
    AButton->setCanFocus(false);
    if (!FDrawObjectList.empty())
        AButton->setTagObject(FDrawObjectList.front());
}

// Needs an existing play button; both callers see to that. No loader, a failed load and an empty
// picture are handled alike, with a blank picture of the usual size.
void TCustomSelection::ShowButtonPicture(const char* Name)
{
    plat::gfx::Bitmap picture;
    const TSelectionPictureLoader& load = SelectionPictureLoader();
    if (!load || !load(Name, picture) || picture.width() <= 0) {
        // Without its picture the button stays where it is, transparent and still clickable.
        plat::core::debugLog(std::string("Selection button picture missing: ") + Name);
        picture.setSize(int(kButtonSide), int(kButtonSide));
    }
    FBtnPlay->setPicture(picture);
    FView->realign();
}

// Creates the button at the first call with true; later calls keep that one. It is a child of the
// view and so goes with it.
void TCustomSelection::SetShowPlayButton(bool Value)
{
    if (!Value || FBtnPlay)
        return;
    FBtnPlay = new TvgImage(FView);
    FBtnPlay->setAlign(plat::scene::Align::Center);
    FBtnPlay->setWrapMode(plat::scene::WrapMode::Stretch);
    FBtnPlay->onClick = [this](plat::scene::Object&) {
        if (OnPlayClick)
            OnPlayClick(this);
    };
    ShowButtonPicture("SELECTION_BUTTON_PLAY");
}

void TCustomSelection::SetisPlay(bool Value)
{
    if (FBtnPlay)
        ShowButtonPicture(Value ? "SELECTION_BUTTON_STOP" : "SELECTION_BUTTON_PLAY");
}

// --- pointer -------------------------------------------------------------------------------

void TCustomSelection::mouseDown(MouseButton Button, ShiftState Shift, float X, float Y)
{
    if (Shift & plat::scene::ShiftTouch)
        return;   // touches reach the frame through the board
    Object::mouseDown(Button, Shift, X, Y);
    FDownPosition = {X, Y};
    FPointer = FDownPosition;
    FIsDown = Button == MouseButton::Left;
    FPress = TPress::None;
    FOldWidth = width();
    FOldHeight = height();
    if (!FIsDown)
        return;
    // The proportions are taken once at the press, so rounding during a proportional resize does
    // not add up from move to move. A frame without height counts as square.
    FRatio = height() != 0 ? width() / height() : 1;
    switch (zoneAt(FDownPosition)) {
    case Drag::Rotate: FPress = TPress::Rotate; break;
    case Drag::Resize: FPress = TPress::Resize; break;
    default: FPress = TPress::Move; break;
    }
    if (OnMouseMoveDOwn)
        OnMouseMoveDOwn(this, FPress == TPress::Move);
}

void TCustomSelection::mouseMove(ShiftState Shift, float X, float Y)
{
    const bool left = Shift & plat::scene::ShiftLeft;
    // The lock stops moves made with the left button held; touch moves without it still pass.
    if ((FMouseLock && left) || !FIsDown)
        return;
    FPointer = {X, Y};
    if (!left && !(Shift & plat::scene::ShiftTouch))
        return;
    switch (FPress) {
    case TPress::Move: {
        // X and Y are in the frame's own coordinates, and the frame follows the pointer, so
        // FDownPosition stays fixed during the drag. Pressed at 10 and now at 15, an unrotated
        // frame moves by 5, which brings the pointer back to 10. The vector is converted because a
        // turned frame has other axes than its parent.
        const TvgPoint d = localToParentVector({X - FDownPosition.x, Y - FDownPosition.y});
        setPosition({position().x + d.x, position().y + d.y});
        break;
    }
    case TPress::Resize: {
        // The grip sits on the bottom-right corner, so the pointer's local position is the new
        // size. In the proportional case the width leads: with a ratio of 2, a minimum of 20 and X
        // = 30 the height would be 15, so the width is raised to 40 and the height becomes 20.
        float w = X, h = Y;
        if (proportional()) {
            w = std::max(w, minSize());
            if (minSize() > w / FRatio)
                w = float(roundToInt(minSize() * FRatio));
            h = float(roundToInt(w / FRatio));
        } else {
            w = std::max(w, minSize());
            h = std::max(h, minSize());
        }
        // Scales both sides by the width's factor, so the height from the pointer is dropped: 100
        // x 50 dragged to a width of 150 gives 150 x 75.
        if (FFitScale && width() != 0) {
            const float k = w / width();
            w = width() * k;
            h = height() * k;
        }
        setLocalBounds({0, 0, w, h});
        break;
    }
    // The angle between the lines from the centre to the press point and to the pointer is added
    // to the current angle. The frame turns along, so each move adds just the remainder. From
    // straight above the centre to its right, a = (0, -60) and b = (60, 0) give a cross term of
    // -3600 and so +90 degrees. The clamp keeps a rounding error from taking acos out of its
    // range.
    case TPress::Rotate: {
        const TvgPoint c{width() / 2, height() / 2};
        const double ax = FDownPosition.x - c.x, ay = FDownPosition.y - c.y;
        const double bx = X - c.x, by = Y - c.y;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        double deg = 0;
        if (la != 0 && lb != 0)
            deg = std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) * 180 / kPi;
        setRotateAngle(float(rotateAngle() + (bx * ay - by * ax >= 0 ? -deg : deg)));
        break;
    }
    case TPress::None: break;
    }
}

void TCustomSelection::mouseUp(MouseButton Button, ShiftState Shift, float X, float Y)
{
    if ((Shift & plat::scene::ShiftTouch) || !FIsDown) {
        Object::mouseUp(Button, Shift, X, Y);
        return;
    }
    const bool resized = FPress == TPress::Resize;
    // The factors compare the size now with the size at the press: 100 grown to 150 scales the
    // objects by 1.5. A side that was zero at the press allows no factor.
    if (resized && FOldWidth != 0 && FOldHeight != 0)
        ScaleObjects(width() / FOldWidth, height() / FOldHeight);
    const plat::gfx::Bitmap& bmp = FView->bitmap();
    // The objects were scaled after a resize: their picture is redrawn too, not only when the
    // view's size no longer fits or after a rotation.
    const bool redraw = bmp.width() != roundToInt(width()) || bmp.height() != roundToInt(height()) ||
                        FPress == TPress::Rotate || resized;
    Object::mouseUp(Button, Shift, X, Y);
    FIsDown = false;
    FPress = TPress::None;
    if (redraw)
        RedrawView();
}

// --- geometry and look -----------------------------------------------------------------------

bool TCustomSelection::pointInObject(float X, float Y) const
{
    if (SelectionFrame::pointInObject(X, Y))
        return true;
    // X and Y come in the parent's coordinates; converting them lets the band above the top edge
    // turn with the frame. On a 200 x 100 frame the local point (100, -30), the knob's centre, is
    // a hit.
    const TvgPoint l = parentToLocal({X, Y});
    return 0 < l.x && l.x < width() && -kKnobMargin < l.y && l.y < height();
}

// Widens the base rectangle on the sides where the knob sticks out, so that it covers the knob
// too. The two ends of the knob's top edge, 45 above the frame at a grip size of 15, are mapped
// with the frame's matrix: upright they extend the top, after half a turn the bottom, and at a
// slant several sides can grow at once.
TvgRect TCustomSelection::absoluteRect() const
{
    TvgRect r = SelectionFrame::absoluteRect();
    const float g = FCustomGrapSize;
    const float top = -(g + kKnobAbove);
    const plat::gfx::Matrix m = absoluteMatrix();   // turns about the centre and moves by the position
    const TvgPoint corners[2] = {m.map({width() / 2 - g / 2, top}), m.map({width() / 2 + g / 2, top})};
    bool up = false, down = false, left = false, right = false;
    for (const TvgPoint& c : corners) {
        up = up || c.y - 4 < r.top;
        down = down || c.y + 4 > r.bottom;
        left = left || c.x - 4 < r.left;
        right = right || c.x + 4 > r.right;
    }
    if (up)
        r.top -= kKnobMargin;
    if (down)
        r.bottom += kKnobMargin;
    if (left)
        r.left -= kKnobMargin;
    if (right)
        r.right += kKnobMargin;
    return r;
}

void TCustomSelection::paint(plat::gfx::Canvas& canvas)
{
    if (hideSelection())
        return;
    using namespace plat::gfx;
    const float o = paintOpacity();
    const float g = FCustomGrapSize;
    const float w = width(), h = height(), top = 0;
    canvas.saveState();
    canvas.setThickness(2);
    canvas.setStrokeStyle(BrushStyle::Solid);
    canvas.setFillStyle(BrushStyle::Solid);
    // the rotate knob
    canvas.setDash(DashStyle::Solid);
    canvas.setStrokeColor(kKnobColor);
    const TvgPoint knob{w / 2, top - kKnobAbove};
    canvas.drawEllipse({knob.x - g, knob.y - g, knob.x + g, knob.y + g}, o);
    canvas.setFillColor(kWhite);
    canvas.fillEllipse({knob.x - (g - 2), knob.y - (g - 2), knob.x + (g - 2), knob.y + (g - 2)}, 0.8f);
    // the frame and the knob's stem
    canvas.setDash(DashStyle::Dash);
    canvas.setStrokeColor(kFrameColor);
    canvas.drawRect(plat::scene::inflateRect(localRect(), -0.5f, -0.5f), 5, 5, CornersAll, o);
    canvas.drawLine({w / 2, top}, {w / 2, top - kStem}, o);
    // the resize grip
    canvas.setFillColor(kBlack);
    // The grip is centred on the corner, so half of it lies outside the frame. With a grip size of
    // 15 the fill reaches 11 to each side and the outline 13.
    canvas.fillRect({w - (g - 4), h - (g - 4), w + (g - 4), h + (g - 4)}, 0, 0, CornersAll, 0.8f);
    canvas.setDash(DashStyle::Solid);
    canvas.drawRect({w - (g - 2), h - (g - 2), w + (g - 2), h + (g - 2)}, 0, 0, CornersAll, o);
    canvas.restoreState();
}

// --- the move tool's frame -----------------------------------------------------------------

TCustomMoveSelection::TCustomMoveSelection(plat::scene::Object* AOwner) : TCustomSelection(AOwner)
{
    setHitTest(false);
}

} // namespace lumi::board
