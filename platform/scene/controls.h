#pragma once
// Controls with behaviour: track bar, progress bar, close button, size grip and popup.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"

namespace plat::scene {

enum class Orientation { Horizontal, Vertical };

// A value between min and max chosen by dragging a thumb (or clicking on the track). onChange
// follows every change of the value, also one made by the program: callers that must not react
// to their own writes detach it first.
class TrackBar : public Object {
public:
    explicit TrackBar(Object* parent = nullptr);
    float min() const { return min_; }
    float max() const { return max_; }
    float value() const { return value_; }
    void setRange(float min, float max);
    void setMin(float v) { setRange(v, max_); }
    void setMax(float v) { setRange(min_, v); }
    void setValue(float v);
    Orientation orientation() const { return orient_; }
    void setOrientation(Orientation o);
    // Horizontal bars have their minimum at the left, vertical ones at the bottom; reversed bars
    // have it at the other end (a vertical one at the top).
    bool reversed() const { return reversed_; }
    void setReversed(bool r);

    std::function<void(TrackBar&)> onChange;
    std::function<void(TrackBar&)> onThumbDown;
    std::function<void(TrackBar&)> onThumbUp;

    // The thumb's rectangle (local).
    Rect thumbRect() const;
    // The value that a pointer at p (local) chooses.
    float valueAt(Point p) const;

    void mouseDown(MouseButton b, ShiftState s, float x, float y) override;
    void mouseMove(ShiftState s, float x, float y) override;
    void mouseUp(MouseButton b, ShiftState s, float x, float y) override;
    void paint(gfx::Canvas& canvas) override;

    static constexpr float kThumb = 12;

private:
    float min_ = 0, max_ = 100, value_ = 0;
    Orientation orient_ = Orientation::Horizontal;
    bool reversed_ = false;
    bool dragging_ = false;
    // Where the value lies along the bar, 0 at the left or top end and 1 at the other.
    float alongBar(float valueFraction) const;
};

class ProgressBar : public Object {
public:
    explicit ProgressBar(Object* parent = nullptr);
    float min() const { return min_; }
    float max() const { return max_; }
    float value() const { return value_; }
    void setRange(float min, float max);
    void setMax(float v) { setRange(min_, v); }
    void setValue(float v);
    Orientation orientation() const { return orient_; }
    void setOrientation(Orientation o);
    void paint(gfx::Canvas& canvas) override;

private:
    float min_ = 0, max_ = 100, value_ = 0;
    Orientation orient_ = Orientation::Horizontal;
};

// A box that a click ticks and unticks, with its text beside it.
class CheckBox : public Object {
public:
    explicit CheckBox(Object* parent = nullptr) : Object(parent) {}
    bool isChecked() const { return checked_; }
    void setChecked(bool c);
    const std::string& text() const { return text_; }   // UTF-8
    void setText(std::string t);
    std::function<void(CheckBox&)> onChange;
    void click() override;
    void paint(gfx::Canvas& canvas) override;

private:
    bool checked_ = false;
    std::string text_;
};

// A round button with a cross. It closes nothing by itself: its owner handles the click.
class CloseButton : public Object {
public:
    explicit CloseButton(Object* parent = nullptr) : Object(parent) {}
    bool showsPointerState() const override { return true; }
    void paint(gfx::Canvas& canvas) override;
};

// A corner handle: its picture (or three diagonal lines without one) filling the object.
class SizeGrip : public Object {
public:
    explicit SizeGrip(Object* parent = nullptr) : Object(parent) {}
    gfx::Bitmap& bitmap() { return bmp_; }
    void paint(gfx::Canvas& canvas) override;

private:
    gfx::Bitmap bmp_;
};

// A bar between two docked objects that the user drags to resize the one on its docked side (the
// nearest earlier sibling with the same alignment), keeping at least minSize on both sides.
class Splitter : public Object {
public:
    explicit Splitter(Object* parent = nullptr);
    float minSize() const { return minSize_; }
    // The object it resizes now, or nullptr.
    Object* target() const;
    std::function<void(Splitter&)> onMoved;

    void mouseDown(MouseButton b, ShiftState s, float x, float y) override;
    void mouseMove(ShiftState s, float x, float y) override;
    void mouseUp(MouseButton b, ShiftState s, float x, float y) override;
    void paint(gfx::Canvas& canvas) override;

private:
    float minSize_ = 20;
    bool dragging_ = false;
    Point down_;
    float startSize_ = 0;
};

enum class Placement { Bottom, BottomCenter, Top, TopCenter };

class Popup;

// Shows popups as windows of their own; the host layer installs one. Without one (tests that run
// scenes alone) a popup is only marked open and its scene can be driven directly.
class PopupPresenter {
public:
    virtual ~PopupPresenter() = default;
    virtual void show(Popup& p) = 0;
    virtual void hide(Popup& p) = 0;
    // The popup's size or target moved while it is open.
    virtual void place(Popup& p) {}
};
void setPopupPresenter(PopupPresenter* p);
PopupPresenter* popupPresenter();

// A floating panel shown next to a target object, in a window of its own so that nothing of its
// parent window covers it. Its children live in its own scene (content()); the popup object in
// the tree only carries the settings. A popup that does not stay open closes at a click outside,
// at Escape, and at a click on one of its entries (an object with a click handler) before that
// entry acts, unless it is told to stay open for its entries' clicks.
class Popup : public Object {
public:
    explicit Popup(Object* parent = nullptr);
    ~Popup() override;

    Object& content();
    Scene& popupScene() { return *scene_; }
    Object* placementTarget() const { return target_; }
    void setPlacementTarget(Object* t) { target_ = t; }
    Placement placement() const { return placement_; }
    void setPlacement(Placement p) { placement_ = p; }
    bool staysOpen() const { return staysOpen_; }
    void setStaysOpen(bool s) { staysOpen_ = s; }
    // A panel of controls rather than a list of choices (held buttons, a track) keeps open while
    // its entries are clicked; it still closes at a click outside.
    bool closesOnItemClick() const { return closesOnItemClick_; }
    void setClosesOnItemClick(bool c) { closesOnItemClick_ = c; }
    bool isOpen() const { return open_; }
    void setOpen(bool o);
    // Puts an open popup at its place again (after its target moved).
    void reposition();
    void open() { setOpen(true); }
    void close() { setOpen(false); }
    // Closed by the window layer (outside click): only the flag and onClose.
    void closedFromOutside();
    std::function<void(Popup&)> onClose;

    // Where the popup's top-left goes, in the coordinates of the target's scene: below or above
    // the target, left-aligned or centred on it.
    Point placementPoint() const;

    Object* attachedRoot() override { return scene_ ? &scene_->root() : nullptr; }

protected:
    void resized() override;

private:
    void syncSize();
    std::unique_ptr<Scene> scene_;
    Object* target_ = nullptr;
    Placement placement_ = Placement::Bottom;
    bool staysOpen_ = false;
    bool closesOnItemClick_ = true;
    bool open_ = false;
};

class TextButton;

// Fills a popup with a list of texts in the look of a menu, replacing what it held: an opaque
// panel with a thin frame, one entry per text stacked from the top inside the popup's margins,
// each entryHeight high, highlighted under the pointer. The caller gives the entries their tags
// and clicks, and the popup its size.
std::vector<TextButton*> setListEntries(Popup& p, const std::vector<std::string>& texts, float entryHeight);

} // namespace plat::scene
