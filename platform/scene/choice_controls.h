#pragma once
// Controls for forms of settings: a radio button (one of a group is ticked) and a text button (a
// framed text that the user clicks).
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/gfx/color.h"
#include "platform/scene/object.h"

namespace plat::scene {

// A round mark with its text beside it. Ticking one button unticks the other buttons of its
// group: those with the same group name under the same topmost ancestor (with no group name, its
// siblings without one). A click ticks it; clicking a ticked button changes nothing.
class RadioButton : public Object {
public:
    explicit RadioButton(Object* parent = nullptr) : Object(parent) {}
    bool isChecked() const { return checked_; }
    // Ticking unticks the rest of the group; unticking touches nobody else.
    void setChecked(bool c);
    const std::string& groupName() const { return group_; }
    void setGroupName(std::string g) { group_ = std::move(g); }
    const std::string& text() const { return text_; }   // UTF-8
    void setText(std::string t);
    // Follows every change of the ticked state (also the unticking by another button).
    std::function<void(RadioButton&)> onChange;
    void click() override;
    void paint(gfx::Canvas& canvas) override;

private:
    bool sameGroup(const RadioButton& other) const;
    bool checked_ = false;
    std::string group_;
    std::string text_;
};

// A text in a framed rectangle; the pointer over it lightens the fill (or shows the hot fill). A
// disabled button is drawn at half opacity.
class TextButton : public Object {
public:
    explicit TextButton(Object* parent = nullptr);
    bool showsPointerState() const override { return true; }
    const std::string& text() const { return text_; }   // UTF-8
    void setText(std::string t);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& f);
    gfx::Color32 fill() const { return fill_; }
    void setFill(gfx::Color32 c);
    // The fill under the pointer (0: the fill lightened).
    void setHotFill(gfx::Color32 c);
    void setFrame(bool f);
    void setTextAlign(gfx::TextAlign a);
    // Width of the text in the button's font (local units).
    float textWidth() const;
    void paint(gfx::Canvas& canvas) override;

private:
    std::string text_;
    gfx::Font font_;
    gfx::Color32 fill_ = gfx::kWhite;
    gfx::Color32 hotFill_ = 0;
    gfx::Color32 color_ = gfx::kBlack;
    gfx::TextAlign align_ = gfx::TextAlign::Center;
    bool frame_ = true;
};

} // namespace plat::scene
