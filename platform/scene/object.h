#pragma once
// Visual objects of the scene. Every object has a parent (or none) and an ordered list of children
// that it owns: the list order is the paint order, the last child is drawn on top and is hit first.
// An object has a position in its parent, a size, a rotation about its centre, an opacity that is
// multiplied down the tree, visibility, hit testing, alignment inside its parent, tags, and mouse
// and key events. Coordinates are single-precision scene units; an object's local coordinates
// start at its top-left corner.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/scene/geometry.h"

namespace plat::gfx {
class Canvas;
class Bitmap;
}

namespace plat::scene {

class Scene;

enum class MouseButton { Left, Right, Middle };

// Modifier and button state of an input event. Touch marks input that comes from a touch contact.
enum ShiftFlag : unsigned {
    ShiftNone = 0,
    ShiftShift = 1,
    ShiftAlt = 2,
    ShiftCtrl = 4,
    ShiftLeft = 8,
    ShiftRight = 16,
    ShiftMiddle = 32,
    ShiftDouble = 64,
    ShiftTouch = 128,
};
using ShiftState = unsigned;

// Where an object places itself in its parent when the parent lays out its children.
enum class Align {
    None,
    Top, Bottom, Left, Right,   // docked, taking the full width or height of what is left
    Client,                     // fills what is left after the docked ones
    Center,                     // keeps its size, centred
    TopRight,                   // keeps its offset from the parent's top-right corner
    Contents,                   // fills the whole parent, ignoring the others
};

// Spacing on the four sides.
struct Bounds {
    float left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Keys given to objects, independent of any toolkit (the values of the usual virtual-key codes).
namespace key {
constexpr int Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20;
constexpr int End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
constexpr int Insert = 0x2D, Delete = 0x2E;
}

class Object {
public:
    explicit Object(Object* parent = nullptr);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // --- tree ---------------------------------------------------------------------------------
    Object* parent() const { return parent_; }
    // Moves the object to the end of newParent's children (on top). With nullptr the object is
    // taken out of the tree and its owner is whoever holds the pointer.
    void setParent(Object* newParent);
    const std::vector<Object*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Object* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    void bringToFront();
    void sendToBack();
    // Deletes every child.
    void deleteChildren();
    // The scene the object belongs to (through its root), or nullptr.
    Scene* scene() const;
    // Depth-first search of the subtree (this object included, popups' contents too).
    Object* findByName(const std::string& name);
    void forEach(const std::function<void(Object&)>& fn);
    // The root of a scene of its own that this object carries (a popup's content), or nullptr.
    virtual Object* attachedRoot() { return nullptr; }
    bool isAncestorOf(const Object* o) const;

    // --- identity and tags ----------------------------------------------------------------------
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    float tagFloat() const { return tagFloat_; }
    void setTagFloat(float t) { tagFloat_ = t; }
    const std::string& tagString() const { return tagString_; }
    void setTagString(std::string s) { tagString_ = std::move(s); }
    void* tagObject() const { return tagObject_; }
    void setTagObject(void* o) { tagObject_ = o; }
    const std::string& hint() const { return hint_; }
    void setHint(std::string h) { hint_ = std::move(h); }
    int cursor() const { return cursor_; }
    void setCursor(int c) { cursor_ = c; }

    // --- geometry -----------------------------------------------------------------------------
    Point position() const { return pos_; }
    void setPosition(Point p) { setBounds(p.x, p.y, w_, h_); }
    float width() const { return w_; }
    float height() const { return h_; }
    void setWidth(float w) { setBounds(pos_.x, pos_.y, w, h_); }
    void setHeight(float h) { setBounds(pos_.x, pos_.y, w_, h); }
    void setSize(float w, float h) { setBounds(pos_.x, pos_.y, w, h); }
    // Every change of position or size goes through here; negative sizes become 0.
    virtual void setBounds(float x, float y, float w, float h);
    // Degrees, clockwise, about the centre.
    float rotateAngle() const { return angle_; }
    void setRotateAngle(float degrees);

    Align align() const { return align_; }
    void setAlign(Align a);
    // Space kept around this object when its parent aligns it.
    const Bounds& padding() const { return padding_; }
    void setPadding(const Bounds& b);
    // Space kept inside this object for its aligned children.
    const Bounds& margins() const { return margins_; }
    void setMargins(const Bounds& b);
    // Places the aligned children again (done by itself after size and alignment changes).
    void realign();

    // (0, 0, width, height).
    Rect localRect() const { return {0, 0, w_, h_}; }
    // The bounding rectangle of the object in scene coordinates (rotation included); objects that
    // draw outside their rectangle widen it, so that repaints cover what they draw.
    virtual Rect absoluteRect() const;
    // absoluteRect of the object and of its shown descendants together.
    Rect subtreeRect() const;
    // Local -> parent and local -> scene.
    gfx::Matrix localMatrix() const;
    gfx::Matrix absoluteMatrix() const;
    Point localToParent(Point p) const;
    Point parentToLocal(Point p) const;
    Point localToAbsolute(Point p) const;
    Point absoluteToLocal(Point p) const;
    // Vectors turn with the rotations but do not move.
    Point localToParentVector(Point v) const;

    // --- look -----------------------------------------------------------------------------------
    bool visible() const { return visible_; }
    void setVisible(bool v);
    // Visible with every ancestor visible.
    bool isShown() const;
    float opacity() const { return opacity_; }
    void setOpacity(float o);
    // Own opacity times that of every ancestor.
    float absoluteOpacity() const;
    void setClipChildren(bool c);

    // --- input ----------------------------------------------------------------------------------
    bool hitTest() const { return hitTest_; }
    void setHitTest(bool h) { hitTest_ = h; }
    // A disabled object and its subtree take no input.
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isEnabledInTree() const;
    bool canFocus() const { return canFocus_; }
    void setCanFocus(bool c) { canFocus_ = c; }
    bool isFocused() const;
    void setFocus();
    // Whether the pointer is over this object now (the object that takes the pointer).
    bool isMouseOver() const { return mouseOver_; }
    // Whether a press on this object is under way (left button).
    bool isPressed() const { return pressed_; }
    // Whether the object looks different while the pointer is over it, presses it or it has the
    // keyboard: only then does the scene repaint it when that changes (a large surface that takes
    // the pointer, like the drawing board, is not repainted whole at every press).
    virtual bool showsPointerState() const { return false; }

    // Point in parent coordinates: does it lie on the object? (The local rectangle, rotation
    // included, edges included.)
    virtual bool pointInObject(float x, float y) const;
    // The topmost visible, enabled, hit-testable object of the subtree under the scene point p,
    // or nullptr.
    Object* objectByPoint(Point p);

    // Events (local coordinates).
    std::function<void(Object&)> onClick;
    std::function<void(Object&)> onDblClick;
    std::function<void(Object&, MouseButton, ShiftState, float, float)> onMouseDown;
    std::function<void(Object&, ShiftState, float, float)> onMouseMove;
    std::function<void(Object&, MouseButton, ShiftState, float, float)> onMouseUp;
    std::function<void(Object&, ShiftState, int delta, bool& handled)> onMouseWheel;
    std::function<void(Object&)> onMouseEnter;
    std::function<void(Object&)> onMouseLeave;
    std::function<void(Object&, int& key, char16_t& ch, ShiftState)> onKeyDown;

    // Called by the scene; overriding objects call the base to keep the events.
    virtual void mouseDown(MouseButton b, ShiftState s, float x, float y);
    virtual void mouseMove(ShiftState s, float x, float y);
    virtual void mouseUp(MouseButton b, ShiftState s, float x, float y);
    virtual void mouseWheel(ShiftState s, int delta, bool& handled);
    virtual void click();
    virtual void dblClick();
    // Whether the second press of a quick pair is a double click for this object (it has a
    // double-click action of its own). For every other object each press is a press of its own and
    // each release on it a click: two quick clicks on a button act twice.
    virtual bool takesDoubleClick() const { return bool(onDblClick); }
    virtual void mouseEnter();
    virtual void mouseLeave();
    virtual void keyDown(int& key, char16_t& ch, ShiftState s);
    virtual void focusChanged(bool focused) {}

    // --- painting -------------------------------------------------------------------------------
    // Draws the object in local coordinates (the canvas matrix is set by the caller).
    virtual void paint(gfx::Canvas& canvas) {}
    // Paints the object and its visible subtree; the canvas matrix maps this object's parent
    // coordinates to the target.
    void paintTree(gfx::Canvas& canvas, float parentOpacity = 1);
    // Asks the scene to redraw the object's area (its descendants' included).
    void repaint();
    // Asks the scene to redraw r (local coordinates).
    void invalidateRect(const Rect& r);
    // A picture of the object and its subtree, width x height pixels of its local rectangle,
    // transparent where nothing is drawn (its own rotation is left out).
    gfx::Bitmap makeScreenshot();

protected:
    // Called after the size changed (children are realigned already).
    virtual void resized() {}
    // Called after the aligned children were placed again (a size, margin or child change).
    virtual void childrenAligned() {}
    // Latest absolute opacity used in painting; for objects that paint with it.
    float paintOpacity() const { return paintOpacity_; }

private:
    friend class Scene;
    void detach();
    void alignChildren();
    void sizeChanged(float oldW, float oldH);

    Object* parent_ = nullptr;
    Scene* scene_ = nullptr;   // set on the root object only
    std::vector<Object*> children_;

    std::string name_;
    int tag_ = 0;
    float tagFloat_ = 0;
    std::string tagString_;
    void* tagObject_ = nullptr;
    std::string hint_;
    int cursor_ = 0;

    Point pos_;
    float w_ = 0, h_ = 0;
    float angle_ = 0;
    Align align_ = Align::None;
    Bounds padding_, margins_;
    bool aligning_ = false;

    bool visible_ = true;
    float opacity_ = 1;
    bool clip_ = false;
    bool hitTest_ = true;
    bool enabled_ = true;
    bool canFocus_ = false;
    bool mouseOver_ = false;
    bool pressed_ = false;
    float paintOpacity_ = 1;
};

// The usual look of a disabled control: hit testing off and half opacity; enabled: on and 1.
void setControlEnabled(Object& o, bool enabled);

} // namespace plat::scene
