/*
 * Builds a frameless, stay-on-top bar of picture buttons from a table and turns their clicks into
 * two events. ButtonClick closes the form for the close tag and passes the other buttons to
 * OnMenu; the form's onClose handler raises OnMenuClose, at most once per object.
 */
#include "overlay/u_transpenMenu.h"

#include "foundation/u_Resource.h"
#include "platform/core/rounding.h"

namespace lumi::overlay {

using plat::scene::Align;
using plat::scene::PictureButton;

namespace {

constexpr plat::gfx::Color32 kBackColor = 0xFFF3F3F5u;

} // namespace

TTranspenMenuForm::TTranspenMenuForm(plat::ui::Form* owner) : plat::ui::Form(owner) {
    setCaption("TranspenMenuForm");
    setFrameless(true);
    setStayOnTop(true);
    plat::scene::Object& root = scene().root();
    auto* back = new plat::scene::Rectangle(&root);
    back->setName("Rectangle1");
    back->setAlign(Align::Client);
    back->setFill(kBackColor);
    back->setStrokeStyle(plat::gfx::BrushStyle::None);
    back->setRadius(3, 3);
    LayoutBase = new plat::scene::Layout(back);
    LayoutBase->setName("LayoutBase");
    LayoutBase->setPadding({kPadding, kPadding, kPadding, kPadding});

    struct Def {
        PictureButton** field;
        const char* name;
        int tag;
        const char* picture;
    };
    // Rows are in bar order, left to right; each also gives the member that receives its button.
    const Def defs[] = {
        {&btnDraw_PenTool, "btnDraw_PenTool", kTagPenTool, "RES_MENU_DRAW_PENTOOL"},
        {&btnDraw_PenWidth, "btnDraw_PenWidth", kTagPenWidth, "RES_MENU_DRAW_THICKNESS"},
        {&btnDraw_PenColor, "btnDraw_PenColor", kTagPenColor, "RES_MENU_DRAW_COLOR"},
        {&btnDraw_EraserTool, "btnDraw_EraserTool", kTagEraser, "RES_MENU_DRAW_ERASER"},
        {&btnDraw_Close, "btnDraw_Close", kTagClose, "RES_EXIT"},
    };
    int i = 0;
    for (const Def& d : defs) {
        auto* b = new PictureButton(LayoutBase);
        b->setName(d.name);
        b->setBounds(kButtonSize * float(i++), 0, kButtonSize, kButtonSize);
        b->setAlign(Align::Left);
        if (CustomResource) CustomResource->ButtonFromResource(b, d.picture);
        b->setTag(d.tag);
        b->onClick = [this](plat::scene::Object& o) { ButtonClick(o); };
        b->setCanFocus(false);
        *d.field = b;
    }
    // The 5 must match the rows of defs: 5 * 42 = 210, and with 10 of padding on each side the
    // client area becomes 230 by 62.
    const float layoutWidth = kButtonSize * 5;
    LayoutBase->setSize(layoutWidth, kButtonSize);
    setClientSize(plat::core::roundToInt(layoutWidth + 2 * kPadding), plat::core::roundToInt(kButtonSize + 2 * kPadding));
    LayoutBase->setAlign(Align::Client);
    onShow = [](plat::ui::Form& f) { f.raise(); };
    onClose = [this](plat::ui::Form&) {
        // FClosing is never reset, so a second close cannot report again to an owner that may
        // already be getting rid of the bar.
        if (FClosing) return;
        FClosing = true;
        if (OnMenuClose) OnMenuClose(*this);
    };
}

// Dropped first, so a close during the base's destruction cannot reach a handler that uses members
// of this class already gone.
TTranspenMenuForm::~TTranspenMenuForm() { onClose = nullptr; }

void TTranspenMenuForm::ButtonClick(plat::scene::Object& Sender) {
    if (Sender.tag() == kTagClose) {
        close();
        return;
    }
    if (OnMenu) OnMenu(Sender);
}

} // namespace lumi::overlay
