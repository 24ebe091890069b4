#pragma once
// The selection frame: a visual object that the user drags to move, resizes by its corner grips
// (keeping a minimum size, and the shape when proportional) and turns by the round knob above its
// top edge. Frames with their own pointer logic override the mouse handlers and the painting.
#include <functional>

#include "platform/scene/object.h"

namespace plat::scene {

class SelectionFrame : public Object {
public:
    explicit SelectionFrame(Object* parent = nullptr);

    bool proportional() const { return proportional_; }
    void setProportional(bool p) { proportional_ = p; }
    float minSize() const { return minSize_; }
    void setMinSize(float m) { minSize_ = m; }
    bool hideSelection() const { return hide_; }
    void setHideSelection(bool h);
    // Keeps the frame inside its parent while it is moved.
    void setParentBounds(bool p) { parentBounds_ = p; }
    void setAutoCapture(bool a) { autoCapture_ = a; }
    void setGripSize(float g);

    // Gives the frame the rectangle r of its current local coordinates (so (0, 0, w, h) keeps the
    // top-left corner where it is on screen, also when the frame is turned).
    void setLocalBounds(const Rect& r);

    enum class Drag { None, Move, Resize, Rotate };
    // Which part of the frame lies under p (local): knob, bottom-right grip or body.
    Drag zoneAt(Point p) const;

    // After every change made by dragging.
    std::function<void(SelectionFrame&)> onChange;

    void mouseDown(MouseButton b, ShiftState s, float x, float y) override;
    void mouseMove(ShiftState s, float x, float y) override;
    void mouseUp(MouseButton b, ShiftState s, float x, float y) override;
    void paint(gfx::Canvas& canvas) override;
    bool pointInObject(float x, float y) const override;
    // Widened by the knob above the frame and the grip at its corner.
    Rect absoluteRect() const override;

    static constexpr float kKnobDistance = 30;

private:
    bool proportional_ = false;
    float minSize_ = 15;
    bool hide_ = false;
    bool parentBounds_ = false;
    bool autoCapture_ = true;
    float grip_ = 8;
    Drag drag_ = Drag::None;
    Point down_;
    float ratio_ = 1;
};

} // namespace plat::scene
