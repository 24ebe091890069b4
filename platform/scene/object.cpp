/*
 * Keeps a tree of visual objects in which a parent deletes its children, and carries layout,
 * coordinates, hit testing and painting through that tree. The order of the child list is both the
 * painting order, back to front, and the docking order. The scene is found by walking up to the
 * root, so it must be told to forget an object before that object leaves the tree. Moving or
 * hiding marks the old area before the change, because an object that is not shown marks nothing.
 */
#include "platform/scene/object.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/scene/scene.h"

namespace plat::scene {

Object::Object(Object* parent)
{
    if (parent)
        setParent(parent);
}

Object::~Object()
{
    // The order matters: the scene is reached through the parent chain, so it is told first, and
    // the children go while this object is still attached, so that their destructors reach it too.
    if (Scene* s = scene())
        s->forget(this);
    deleteChildren();
    detach();
}

void Object::deleteChildren()
{
    while (!children_.empty())
        delete children_.back();   // each child takes itself out of the list
}

void Object::detach()
{
    if (!parent_)
        return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    Object* p = parent_;
    parent_ = nullptr;
    if (visible_)   // a hidden object showed nothing: taking it away changes no pixel
        p->repaint();
}

void Object::setParent(Object* newParent)
{
    if (newParent == this || (newParent && isAncestorOf(newParent)))
        return;   // a cycle would lose the subtree
    // Setting the same parent again only moves the object to the front of its siblings, without
    // the scene being told to forget it.
    if (newParent != parent_) {
        if (Scene* s = scene())
            s->forget(this);
    }
    // Marks the old place while the object is still attached: detach() invalidates only what the
    // parent's remaining subtree covers, and an overhanging object may exceed that.
    repaint();
    detach();
    if (!newParent)
        return;
    parent_ = newParent;
    newParent->children_.push_back(this);
    if (align_ != Align::None)
        newParent->realign();
    repaint();
}

void Object::bringToFront()
{
    if (!parent_)
        return;
    // The last child is painted last and hit first. Docked siblings are placed in list order too,
    // so the next realign may swap their places.
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    sib.push_back(this);
    repaint();
}

void Object::sendToBack()
{
    if (!parent_)
        return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    sib.insert(sib.begin(), this);
    repaint();
}

Scene* Object::scene() const
{
    const Object* o = this;
    while (o->parent_)
        o = o->parent_;
    return o->scene_;
}

Object* Object::findByName(const std::string& name)
{
    if (name_ == name)
        return this;
    for (Object* c : children_)
        if (Object* f = c->findByName(name))
            return f;
    if (Object* a = attachedRoot())
        return a->findByName(name);
    return nullptr;
}

void Object::forEach(const std::function<void(Object&)>& fn)
{
    fn(*this);
    const auto copy = children_;   // fn may not delete, but may reorder
    for (Object* c : copy)
        c->forEach(fn);
    if (Object* a = attachedRoot())
        a->forEach(fn);
}

bool Object::isAncestorOf(const Object* o) const
{
    for (const Object* p = o ? o->parent_ : nullptr; p; p = p->parent_)
        if (p == this)
            return true;
    return false;
}

// --- geometry --------------------------------------------------------------------------------

void Object::setBounds(float x, float y, float w, float h)
{
    w = std::max(0.0f, w);
    h = std::max(0.0f, h);
    // Unchanged bounds end here, which spares the redraw and keeps a repeated realign from running
    // down the whole subtree.
    if (x == pos_.x && y == pos_.y && w == w_ && h == h_)
        return;
    repaint();
    const float oldW = w_, oldH = h_;
    pos_ = {x, y};
    w_ = w;
    h_ = h;
    // A mere move leaves the children alone, since their positions are relative to this object.
    if (oldW != w || oldH != h)
        sizeChanged(oldW, oldH);
    repaint();
}

void Object::sizeChanged(float oldW, float oldH)
{
    // TopRight children keep their distance to the right edge: when the width goes from 200 to
    // 250, a child at x 150 moves to 200. No pass of alignChildren() places them.
    for (Object* c : children_)
        if (c->align_ == Align::TopRight)
            c->setPosition({c->pos_.x + (w_ - oldW), c->pos_.y});
    alignChildren();
    resized();
}

void Object::setRotateAngle(float degrees)
{
    if (degrees == angle_)
        return;
    repaint();
    angle_ = degrees;
    repaint();
}

void Object::setAlign(Align a)
{
    if (a == align_)
        return;
    align_ = a;
    if (parent_)
        parent_->realign();
}

void Object::setPadding(const Bounds& b)
{
    padding_ = b;
    if (parent_ && align_ != Align::None)
        parent_->realign();
}

void Object::setMargins(const Bounds& b)
{
    margins_ = b;
    realign();
}

void Object::realign() { alignChildren(); }

void Object::alignChildren()
{
    // A child being resized may ask this object to realign; the nested call ends here, so the
    // placing does not restart in the middle.
    if (aligning_)
        return;
    aligning_ = true;
    // The room still free. In a 200 x 100 object without margins, a Top child 20 high with padding
    // 5 on each side lands at (5, 5), 190 wide, and moves the top to 30; a Left child without
    // padding then gets a height of 70.
    Rect area{margins_.left, margins_.top, w_ - margins_.right, h_ - margins_.bottom};
    auto pass = [&](Align kind, auto&& place) {
        for (Object* c : children_)
            if (c->align_ == kind && c->visible_)
                place(*c, c->padding_);
    };
    pass(Align::Top, [&](Object& c, const Bounds& p) {
        c.setBounds(area.left + p.left, area.top + p.top, area.width() - p.left - p.right, c.h_);
        area.top += p.top + c.h_ + p.bottom;
    });
    pass(Align::Bottom, [&](Object& c, const Bounds& p) {
        c.setBounds(area.left + p.left, area.bottom - p.bottom - c.h_, area.width() - p.left - p.right, c.h_);
        area.bottom -= p.top + c.h_ + p.bottom;
    });
    // Runs after Top and Bottom, so those span the full width and the side children get the height
    // in between.
    pass(Align::Left, [&](Object& c, const Bounds& p) {
        c.setBounds(area.left + p.left, area.top + p.top, c.w_, area.height() - p.top - p.bottom);
        area.left += p.left + c.w_ + p.right;
    });
    pass(Align::Right, [&](Object& c, const Bounds& p) {
        c.setBounds(area.right - p.right - c.w_, area.top + p.top, c.w_, area.height() - p.top - p.bottom);
        area.right -= p.left + c.w_ + p.right;
    });
    // Client children do not use up the room: each one gets all that is left, so several lie over
    // one another.
    pass(Align::Client, [&](Object& c, const Bounds& p) {
        c.setBounds(area.left + p.left, area.top + p.top, area.width() - p.left - p.right,
                    area.height() - p.top - p.bottom);
    });
    pass(Align::Center, [&](Object& c, const Bounds&) {
        c.setBounds(area.left + (area.width() - c.w_) / 2, area.top + (area.height() - c.h_) / 2, c.w_, c.h_);
    });
    // Measured from the whole object, so neither margins nor docked siblings reduce it.
    pass(Align::Contents, [&](Object& c, const Bounds& p) {
        c.setBounds(p.left, p.top, w_ - p.left - p.right, h_ - p.top - p.bottom);
    });
    aligning_ = false;
    childrenAligned();
}

gfx::Matrix Object::localMatrix() const
{
    if (angle_ == 0)
        return gfx::Matrix::translation(pos_.x, pos_.y);
    // Turns about the centre: it is moved to the origin, rotated and moved back. An object of 100
    // x 40 at (10, 10) keeps its centre at (60, 30) whatever the angle.
    return gfx::Matrix::translation(-w_ / 2.0, -h_ / 2.0)
        .then(gfx::Matrix::rotation(angle_))
        .then(gfx::Matrix::translation(pos_.x + w_ / 2.0, pos_.y + h_ / 2.0));
}

gfx::Matrix Object::absoluteMatrix() const
{
    gfx::Matrix m = localMatrix();
    for (const Object* p = parent_; p; p = p->parent_)
        m = m.then(p->localMatrix());
    return m;
}

Point Object::localToParent(Point p) const { return localMatrix().map(p); }
Point Object::parentToLocal(Point p) const { return localMatrix().inverted().map(p); }
Point Object::localToAbsolute(Point p) const { return absoluteMatrix().map(p); }
Point Object::absoluteToLocal(Point p) const { return absoluteMatrix().inverted().map(p); }

namespace {
Point mapVector(const gfx::Matrix& m, Point v)
{
    // Subtracting the mapped origin takes out the translation: at position (50, 20) without
    // rotation, (3, 4) maps to (53, 24) and comes out as (3, 4).
    const Point o = m.map({0, 0});
    const Point e = m.map(v);
    return {e.x - o.x, e.y - o.y};
}
} // namespace

Point Object::localToParentVector(Point v) const { return mapVector(localMatrix(), v); }

Rect Object::absoluteRect() const
{
    const gfx::Matrix m = absoluteMatrix();
    return polygonBounds({m.map({0, 0}), m.map({w_, 0}), m.map({w_, h_}), m.map({0, h_})});
}

// --- look ------------------------------------------------------------------------------------

void Object::setVisible(bool v)
{
    if (v == visible_)
        return;
    if (!v) {
        // Must come before the flag changes, since repaint() does nothing for a hidden object.
        repaint();
        if (Scene* s = scene())
            s->forget(this);
    }
    visible_ = v;
    if (v)
        repaint();
    // Hidden children are left out of the layout, so the siblings close the gap or make room
    // again.
    if (parent_ && align_ != Align::None)
        parent_->realign();
}

bool Object::isShown() const
{
    for (const Object* o = this; o; o = o->parent_)
        if (!o->visible_)
            return false;
    return true;
}

void Object::setOpacity(float o)
{
    o = std::clamp(o, 0.0f, 1.0f);
    if (o == opacity_)
        return;
    opacity_ = o;
    repaint();
}

float Object::absoluteOpacity() const
{
    float o = 1;
    for (const Object* p = this; p; p = p->parent_)
        o *= p->opacity_;
    return o;
}

void Object::setClipChildren(bool c)
{
    clip_ = c;
    repaint();
}

// --- input -----------------------------------------------------------------------------------

void Object::setEnabled(bool e)
{
    if (e == enabled_)
        return;
    if (!e)
        if (Scene* s = scene())
            s->forget(this);
    enabled_ = e;
    repaint();
}

bool Object::isEnabledInTree() const
{
    for (const Object* o = this; o; o = o->parent_)
        if (!o->enabled_)
            return false;
    return true;
}

bool Object::isFocused() const
{
    Scene* s = scene();
    return s && s->focused() == this;
}

void Object::setFocus()
{
    if (Scene* s = scene())
        s->setFocused(this);
}

bool Object::pointInObject(float x, float y) const
{
    // x and y are in the parent's coordinates; mapping them back undoes a rotation. Right and
    // bottom edges count as inside.
    const Point l = parentToLocal({x, y});
    return l.x >= 0 && l.x <= w_ && l.y >= 0 && l.y <= h_;
}

Object* Object::objectByPoint(Point p)
{
    if (!visible_ || !enabled_)
        return nullptr;
    const Point inParent = parent_ ? parent_->absoluteToLocal(p) : p;
    const bool inside = pointInObject(inParent.x, inParent.y);
    // Children may reach outside an object that does not clip, so they are asked even when p
    // misses it. The backward walk asks the topmost first.
    if (!clip_ || inside) {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it)
            if (Object* hit = (*it)->objectByPoint(p))
                return hit;
    }
    return hitTest_ && inside ? this : nullptr;
}

void Object::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    if (onMouseDown)
        onMouseDown(*this, b, s, x, y);
}

void Object::mouseMove(ShiftState s, float x, float y)
{
    if (onMouseMove)
        onMouseMove(*this, s, x, y);
}

void Object::mouseUp(MouseButton b, ShiftState s, float x, float y)
{
    if (onMouseUp)
        onMouseUp(*this, b, s, x, y);
}

void Object::mouseWheel(ShiftState s, int delta, bool& handled)
{
    if (onMouseWheel)
        onMouseWheel(*this, s, delta, handled);
}

void Object::click()
{
    if (onClick)
        onClick(*this);
}

void Object::dblClick()
{
    if (onDblClick)
        onDblClick(*this);
}

void Object::mouseEnter()
{
    if (onMouseEnter)
        onMouseEnter(*this);
}

void Object::mouseLeave()
{
    if (onMouseLeave)
        onMouseLeave(*this);
}

void Object::keyDown(int& key, char16_t& ch, ShiftState s)
{
    if (onKeyDown)
        onKeyDown(*this, key, ch, s);
}

// --- painting --------------------------------------------------------------------------------

void Object::paintTree(gfx::Canvas& canvas, float parentOpacity)
{
    if (!visible_)
        return;
    const float o = parentOpacity * opacity_;
    if (o <= 0)
        return;
    // Leaves outside the area being redrawn cost nothing.
    if (children_.empty())
        if (Scene* s = scene(); s && s->renderClip_ && !rectsOverlap(absoluteRect(), *s->renderClip_))
            return;
    // paint() gets only the canvas, so the opacity multiplied down the tree is left here for it.
    paintOpacity_ = o;
    canvas.saveState();
    const gfx::Matrix outer = canvas.matrix();
    canvas.setMatrix(localMatrix().then(outer));
    paint(canvas);
    // Set after paint(), so it bounds the children but not what the object draws itself;
    // restoreState() lifts it again for the siblings.
    if (clip_)
        canvas.intersectClip(localRect());
    for (Object* c : children_)
        c->paintTree(canvas, o);
    canvas.restoreState();
}

void Object::repaint()
{
    Scene* s = scene();
    if (s && isShown())
        s->invalidateRect(subtreeRect());
}

Rect Object::subtreeRect() const
{
    Rect r = absoluteRect();
    if (clip_)
        return r;   // nothing of the children shows outside
    for (const Object* c : children_)
        if (c->visible_)
            r = unionRect(r, c->subtreeRect());
    return r;
}

void Object::invalidateRect(const Rect& r)
{
    Scene* s = scene();
    if (!s || !isShown())
        return;
    const gfx::Matrix m = absoluteMatrix();
    s->invalidateRect(polygonBounds({m.map({r.left, r.top}), m.map({r.right, r.top}),
                                     m.map({r.right, r.bottom}), m.map({r.left, r.bottom})}));
}

gfx::Bitmap Object::makeScreenshot()
{
    gfx::Bitmap bmp(static_cast<int>(std::ceil(w_)), static_cast<int>(std::ceil(h_)));
    if (bmp.empty())
        return bmp;
    gfx::PainterCanvas canvas(bmp);
    // Paint as if this object stood unrotated at the origin.
    const float keepAngle = angle_;
    const Point keepPos = pos_;
    // The fields are set directly, since the setters would invalidate the scene and could realign
    // the parent; they must be put back before returning.
    angle_ = 0;
    pos_ = {};
    const bool keepVisible = visible_;
    visible_ = true;
    float parentOpacity = parent_ ? parent_->absoluteOpacity() : 1;
    paintTree(canvas, parentOpacity);
    angle_ = keepAngle;
    pos_ = keepPos;
    visible_ = keepVisible;
    return bmp;
}

void setControlEnabled(Object& o, bool enabled)
{
    // Works through hit testing and opacity; enabled_ is not changed. An opacity set before is
    // overwritten.
    o.setHitTest(enabled);
    o.setOpacity(enabled ? 1.0f : 0.5f);
}

} // namespace plat::scene
