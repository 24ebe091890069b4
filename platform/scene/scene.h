#pragma once
// The scene: a root object filling a drawing area, plus what one window's worth of objects shares:
// the pointer routing (hit testing, capture from press to release, hover), keyboard focus, the
// input-method hook, rectangle invalidation and rendering. It knows nothing of windows; the host
// widget (host.h) feeds it input and draws what it renders, and tests can drive it directly.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/scene/object.h"

namespace plat::scene {

// What the input method reports, in the order it happens: a composition starts, its text changes
// (possibly with a finished string), and it ends.
struct ImeMessage {
    enum Kind { StartComposition, Composition, EndComposition };
    Kind kind = Composition;
    bool hasComposition = false;
    std::u16string composition;   // the syllable being composed
    bool hasResult = false;
    std::u16string result;        // the finished string
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The root object; it always covers the whole scene.
    Object& root() { return *root_; }
    const Object& root() const { return *root_; }
    void setSize(float w, float h);
    float width() const { return root_->width(); }
    float height() const { return root_->height(); }
    // Background of the whole area (transparent at the start).
    gfx::Color32 fill() const { return fill_; }
    void setFill(gfx::Color32 c);
    // A one-pixel line of this colour along the edge of the area, over everything (transparent at
    // the start: none).
    void setFrame(gfx::Color32 c);

    Object* findByName(const std::string& name) { return root_->findByName(name); }

    // --- pointer, in scene coordinates -------------------------------------------------------
    // The object under p that takes the pointer, or nullptr.
    Object* objectAt(Point p) { return root_->objectByPoint(p); }
    void mouseDown(MouseButton b, ShiftState s, float x, float y);
    void mouseMove(ShiftState s, float x, float y);
    void mouseUp(MouseButton b, ShiftState s, float x, float y);
    void mouseWheel(ShiftState s, int delta, float x, float y);
    // The pointer left the area.
    void mouseLeave();
    // Called when a click of the pointer reaches an object, before the object's own click (a popup
    // closes at the click on one of its entries, before the entry acts).
    std::function<void(Object&)> onPointerClick;
    Object* captured() const { return capture_; }
    Object* hovered() const { return hover_; }
    // Forgets the press under way (its object gets no release and no click), as when the window
    // system takes the pointer over for a move or resize of the window.
    void cancelPointer();
    // The window that shows the area hid or went: no pointer is over any object of it any more,
    // and no press is under way (the window system tells no leave to a window that is gone).
    void pointerGone();
    Point lastMousePos() const { return mousePos_; }
    // The cursor of the object under the pointer (0: the default arrow).
    int currentCursor() const;

    // --- keyboard ------------------------------------------------------------------------------
    Object* focused() const { return focus_; }
    void setFocused(Object* o);
    // Goes to the focused object; false when there is none.
    bool keyDown(int key, char16_t ch, ShiftState s);
    // Whether the scene's window has the keyboard (always, for a scene without a window): the
    // focused text box shows its caret only then.
    bool hasKeyboard() const { return keyboard_; }
    void setHasKeyboard(bool k);

    // --- input method --------------------------------------------------------------------------
    // A procedure that sees every input-method message first and returns true when it took it.
    // setImeProc returns the procedure it replaces, so that a replacement can chain and restore.
    using ImeProc = std::function<bool(const ImeMessage&)>;
    ImeProc setImeProc(ImeProc p);
    // Hands m to the procedure, or, when none is installed or it declines, types the finished
    // string into the focused object character by character.
    void imeMessage(const ImeMessage& m);
    bool composing() const { return composing_; }
    void setComposing(bool c) { composing_ = c; }

    // --- invalidation and rendering -----------------------------------------------------------
    void invalidateRect(const Rect& r);
    void invalidate() { invalidateRect(root_->localRect()); }
    // Called with each invalidated rectangle (the host repaints it).
    std::function<void(const Rect&)> onInvalidate;
    // The union of the rectangles invalidated since the last take.
    Rect takeDirty();
    // Paints the background and every visible object, clipped to clip when given.
    void render(gfx::Canvas& canvas, const Rect* clip = nullptr);

    // An opaque value of the host (its window), for code that must address the scene's window.
    void* hostHandle() const { return hostHandle_; }
    void setHostHandle(void* h) { hostHandle_ = h; }

    // Keeps a pointer that the scene clears when its object (or an ancestor) is deleted, hidden,
    // disabled or taken out of the tree while the watch lives: input handlers may do any of that,
    // and may even end the whole scene (a window closed by its own button), which clears it too.
    class Watch {
    public:
        Watch(Scene& s, Object* o);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        Object* get() const { return obj; }
        // False once the scene has ended.
        bool sceneAlive() const { return scene != nullptr; }
    private:
        friend class Scene;
        Scene* scene;
        Object* obj;
    };

private:
    friend class Object;
    void forget(Object* o);   // o (or its subtree) is going away
    void setHover(Object* o);
    // Repaints o after its hover, press or focus changed, when its look shows them.
    static void repaintState(Object& o);

    std::unique_ptr<Object> root_;
    gfx::Color32 fill_ = gfx::kTransparent;
    gfx::Color32 frame_ = gfx::kTransparent;
    Object* capture_ = nullptr;
    Object* pressed_ = nullptr;
    bool doublePress_ = false;
    Object* hover_ = nullptr;
    Object* focus_ = nullptr;
    bool keyboard_ = true;
    Point mousePos_;
    ImeProc ime_;
    bool composing_ = false;
    Rect dirtyRect_;
    bool dirty_ = false;
    void* hostHandle_ = nullptr;
    std::vector<Watch*> watches_;
    const Rect* renderClip_ = nullptr;   // during render()
};

} // namespace plat::scene
