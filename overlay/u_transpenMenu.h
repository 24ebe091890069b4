#pragma once
// The pen tool bar: a small floating bar above every window while the transparent pen is on,
// with five picture buttons (pen tool, pen width, pen colour, eraser, close). It has no logic of
// its own: every button but close goes to its owner through OnMenu (the button's tag says which),
// the close button closes it, and closing tells the owner through OnMenuClose. The owner registers
// its window as an except window of the pen's hook, so the bar is used with the normal mouse.
#include <functional>
#include <memory>

#include "platform/scene/picture_button.h"
#include "platform/scene/shapes.h"
#include "platform/ui/form.h"

namespace lumi::overlay {

class TTranspenMenuForm : public plat::ui::Form {
public:
    static constexpr int kTagPenTool = 108, kTagPenWidth = 111, kTagPenColor = 117, kTagEraser = 118, kTagClose = 128;
    static constexpr float kButtonSize = 42;
    static constexpr float kPadding = 10;

    explicit TTranspenMenuForm(plat::ui::Form* owner = nullptr);
    ~TTranspenMenuForm() override;

    using TNotifyEvent = std::function<void(plat::scene::Object& Sender)>;
    TNotifyEvent OnMenu;
    // Raised when the bar closes; the owner then deletes it (later, not from inside the handler).
    std::function<void(TTranspenMenuForm& Sender)> OnMenuClose;

    // The owner's own number (the main window keeps the index of the except window here).
    int Tag = -1;

    plat::scene::PictureButton* btnDraw_PenTool = nullptr;
    plat::scene::PictureButton* btnDraw_PenWidth = nullptr;
    plat::scene::PictureButton* btnDraw_PenColor = nullptr;
    plat::scene::PictureButton* btnDraw_EraserTool = nullptr;
    plat::scene::PictureButton* btnDraw_Close = nullptr;
    plat::scene::Layout* LayoutBase = nullptr;

private:
    void ButtonClick(plat::scene::Object& Sender);
    bool FClosing = false;
};

} // namespace lumi::overlay
