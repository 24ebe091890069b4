/*
 * Turns pointer, wheel and key input into calls on the objects of one tree, gathers the area to
 * redraw and paints the tree. Hover, capture, press and focus are plain pointers shared by the
 * input methods, and forget() clears those that point into a subtree. Handlers may delete objects
 * or the scene itself, so mouseDown and mouseUp hold their target in a Watch and ask it again
 * after handlers have run.
 */
#include "platform/scene/scene.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace plat::scene {

Scene::Scene() : root_(std::make_unique<Object>())
{
    root_->scene_ = this;
    root_->setName("Root");
    root_->setHitTest(false);
}

Scene::~Scene()
{
    // Objects go while every member of the scene is still alive.
    onInvalidate = nullptr;
    // reset() empties root_ before it deletes the root, so the children go first, while code such
    // as invalidateRect() can still read root_.
    root_->deleteChildren();
    root_.reset();
    // A handler that ended the scene returns into the scene's input code: its watches read empty.
    for (Watch* w : watches_) {
        // A null scene also keeps ~Watch from touching the list, which is gone by then.
        w->scene = nullptr;
        w->obj = nullptr;
    }
}

void Scene::setSize(float w, float h)
{
    root_->setBounds(0, 0, w, h);
    invalidate();
}

void Scene::setFill(gfx::Color32 c)
{
    fill_ = c;
    invalidate();
}

void Scene::setFrame(gfx::Color32 c)
{
    frame_ = c;
    invalidate();
}

// --- pointer ---------------------------------------------------------------------------------

void Scene::repaintState(Object& o)
{
    if (o.showsPointerState())
        o.repaint();
}

void Scene::setHover(Object* o)
{
    if (o == hover_)
        return;
    // The leave handler below may delete o or end the scene; the watch then reads empty.
    Watch next(*this, o);
    if (Object* old = hover_) {
        // Cleared before mouseLeave(), so a handler that changes the hover itself starts from a
        // settled state.
        hover_ = nullptr;
        old->mouseOver_ = false;
        repaintState(*old);
        old->mouseLeave();
    }
    // The order of the tests matters: after the scene has ended n is null and hover_ is not read.
    // A hover set by the leave handler stands.
    if (Object* n = next.get(); n && !hover_) {
        hover_ = n;
        n->mouseOver_ = true;
        repaintState(*n);
        n->mouseEnter();
    }
}

Scene::Watch::Watch(Scene& s, Object* o) : scene(&s), obj(o) { scene->watches_.push_back(this); }

Scene::Watch::~Watch()
{
    if (!scene)
        return;
    auto& w = scene->watches_;
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

void Scene::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    mousePos_ = {x, y};
    Watch hit(*this, objectAt({x, y}));
    setHover(hit.get());
    // The nearest focusable object from the hit upwards takes the focus; if there is none, the
    // focus stays where it was.
    for (Object* f = hit.get(); f; f = f->parent())
        if (f->canFocus()) {
            setFocused(f);
            break;
        }
    if (!hit.get())
        return;   // nothing there, or a handler removed it
    // From here moves and the release go to this object, even when the pointer is outside it.
    capture_ = hit.get();
    // The second press of a double click gives a double click, and its release no click, only for
    // an object that has a double-click action; for the others it is a press like the first.
    if (!hit.get()->takesDoubleClick())
        s &= ~ShiftState(ShiftDouble);
    doublePress_ = (s & ShiftDouble) != 0;
    if (b == MouseButton::Left) {
        pressed_ = hit.get();
        pressed_->pressed_ = true;
        repaintState(*pressed_);
    }
    // Worked out before dblClick(), so mouseDown() gets the same point even if that handler moves
    // the object.
    const Point l = hit.get()->absoluteToLocal({x, y});
    if (s & ShiftDouble) {
        hit.get()->dblClick();
        if (!hit.get())
            return;
    }
    hit.get()->mouseDown(b, s, l.x, l.y);
}

void Scene::mouseMove(ShiftState s, float x, float y)
{
    mousePos_ = {x, y};
    // Watches no object, only whether the scene outlives setHover().
    Watch alive(*this, nullptr);
    setHover(objectAt({x, y}));
    if (!alive.sceneAlive())
        return;   // ended by an enter or leave handler
    Object* target = capture_ ? capture_ : hover_;
    if (!target)
        return;
    const Point l = target->absoluteToLocal({x, y});
    target->mouseMove(s, l.x, l.y);
}

void Scene::mouseUp(MouseButton b, ShiftState s, float x, float y)
{
    mousePos_ = {x, y};
    Object* hit = objectAt({x, y});
    Watch target(*this, capture_ ? capture_ : hit);
    // Must be worked out before doublePress_, pressed_ and capture_ are cleared below.
    const bool wasPressed = b == MouseButton::Left && pressed_ && pressed_ == target.get() && !doublePress_;
    doublePress_ = false;
    if (b == MouseButton::Left && pressed_) {
        pressed_->pressed_ = false;
        repaintState(*pressed_);
        pressed_ = nullptr;
    }
    capture_ = nullptr;
    setHover(hit);
    if (!target.get())
        return;
    const Point l = target.get()->absoluteToLocal({x, y});
    target.get()->mouseUp(b, s, l.x, l.y);
    // The release must still lie on the pressed object (and the object must still be there).
    Object* t = target.get();
    // A release on a descendant of the pressed object counts too. t is tested before hover_,
    // because a null t may mean that the scene is gone.
    if (!(wasPressed && t && hover_ && (hover_ == t || t->isAncestorOf(hover_))))
        return;
    if (onPointerClick) {
        const auto hook = onPointerClick;   // the hook may end the scene
        hook(*t);
        t = target.get();
        if (!t)
            return;
    }
    t->click();
}

void Scene::cancelPointer()
{
    // Ends the press without a mouseUp() or click() for the object.
    capture_ = nullptr;
    if (pressed_) {
        pressed_->pressed_ = false;
        repaintState(*pressed_);
        pressed_ = nullptr;
    }
}

void Scene::pointerGone()
{
    // Drops the capture as well, unlike mouseLeave(), which keeps the hover during a capture.
    cancelPointer();
    setHover(nullptr);
}

void Scene::mouseWheel(ShiftState s, int delta, float x, float y)
{
    bool handled = false;
    // The wheel goes from the hit object up through its parents until one sets handled.
    for (Object* o = objectAt({x, y}); o && !handled; o = o->parent())
        o->mouseWheel(s, delta, handled);
}

void Scene::mouseLeave()
{
    if (!capture_)
        setHover(nullptr);
}

int Scene::currentCursor() const
{
    // A cursor of 0 defers to the parent, so the first non-zero one on the way up is used.
    for (const Object* o = capture_ ? capture_ : hover_; o; o = o->parent())
        if (o->cursor())
            return o->cursor();
    return 0;
}

void Scene::forget(Object* o)
{
    // True for o and everything below it. For these objects only flags and pointers are reset,
    // with no leave call or repaint; the focused one is still told, after focus_ is cleared.
    auto gone = [o](Object* p) { return p && (p == o || o->isAncestorOf(p)); };
    for (Watch* w : watches_)
        if (gone(w->obj))
            w->obj = nullptr;
    if (gone(capture_))
        capture_ = nullptr;
    if (gone(pressed_)) {
        pressed_->pressed_ = false;
        pressed_ = nullptr;
    }
    if (gone(hover_)) {
        hover_->mouseOver_ = false;
        hover_ = nullptr;
    }
    if (gone(focus_)) {
        Object* f = focus_;
        focus_ = nullptr;
        f->focusChanged(false);
    }
}

// --- keyboard --------------------------------------------------------------------------------

void Scene::setFocused(Object* o)
{
    if (o == focus_)
        return;
    Object* old = focus_;
    focus_ = o;
    if (old) {
        old->focusChanged(false);
        repaintState(*old);
    }
    // Fails when the old object's handler has moved the focus elsewhere; o is then not told that
    // it has it.
    if (o && focus_ == o) {
        o->focusChanged(true);
        repaintState(*o);
    }
}

void Scene::setHasKeyboard(bool k)
{
    if (k == keyboard_)
        return;
    keyboard_ = k;
    // Repaints whatever showsPointerState() says, unlike repaintState().
    if (focus_)
        focus_->repaint();
}

bool Scene::keyDown(int key, char16_t ch, ShiftState s)
{
    if (!focus_)
        return false;
    focus_->keyDown(key, ch, s);
    // Tells that an object had the focus, not that it used the key.
    return true;
}

// --- input method ----------------------------------------------------------------------------

Scene::ImeProc Scene::setImeProc(ImeProc p)
{
    ImeProc old = std::move(ime_);
    ime_ = std::move(p);
    return old;
}

void Scene::imeMessage(const ImeMessage& m)
{
    // A true result from the procedure consumes the message. Otherwise the text is typed one
    // UTF-16 unit at a time, with key 0.
    if (ime_ && ime_(m))
        return;
    if (m.hasResult)
        for (char16_t c : m.result)
            keyDown(0, c, ShiftNone);
}

// --- invalidation and rendering --------------------------------------------------------------

void Scene::invalidateRect(const Rect& r)
{
    if (rectEmpty(r))
        return;
    // One unit wider on each side to cover partly touched edge pixels, then cut to the scene: in a
    // 100 x 100 scene, 90,90 to 120,120 becomes 89,89 to 100,100.
    const Rect clipped = intersectRect(inflateRect(r, 1, 1), root_->localRect());
    if (rectEmpty(clipped))
        return;
    // One rectangle holds everything, so two small areas in opposite corners mark the whole scene.
    // onInvalidate gets just the new part.
    dirtyRect_ = dirty_ ? unionRect(dirtyRect_, clipped) : clipped;
    dirty_ = true;
    if (onInvalidate)
        onInvalidate(clipped);
}

Rect Scene::takeDirty()
{
    const Rect r = dirty_ ? dirtyRect_ : Rect{};
    dirty_ = false;
    dirtyRect_ = {};
    return r;
}

void Scene::render(gfx::Canvas& canvas, const Rect* clip)
{
    canvas.saveState();
    if (clip)
        canvas.intersectClip(*clip);
    // A fully transparent fill is skipped and leaves the target as it was.
    if (gfx::alphaOf(fill_)) {
        canvas.setFillStyle(gfx::BrushStyle::Solid);
        canvas.setFillColor(fill_);
        canvas.fillRect(clip ? *clip : root_->localRect());
    }
    // Points to the caller's rectangle, so it is set only while the children paint.
    renderClip_ = clip;
    // The root itself is not painted; its opacity is passed on to its children.
    for (Object* c : root_->children())
        c->paintTree(canvas, root_->opacity());
    renderClip_ = nullptr;
    if (gfx::alphaOf(frame_)) {
        canvas.setStrokeStyle(gfx::BrushStyle::Solid);
        canvas.setStrokeColor(frame_);
        canvas.setThickness(1);
        // Half a unit inwards keeps a line of thickness 1 wholly inside: at width 100 the right
        // edge runs at 99.5 and covers 99 to 100.
        canvas.drawRect(inflateRect(root_->localRect(), -0.5f, -0.5f));
    }
    canvas.restoreState();
}

} // namespace plat::scene
