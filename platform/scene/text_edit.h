#pragma once
// Editable text: the one-line text box and the multi-line memo. Text is UTF-16 and every index is
// a UTF-16 index, as input methods count. A selection runs from an anchor to the caret.
//
// The keys are those of every text box of the desktop: arrows, Home and End (with Shift they
// select; with Ctrl the arrows go by words and Home and End to the ends of the text), Backspace
// and Delete (with Ctrl a word), Ctrl+A selects all, Ctrl+C and Ctrl+Insert copy, Ctrl+X and
// Shift+Delete cut, Ctrl+V and Shift+Insert paste, through the system clipboard. A double click
// selects a word. The caret shows while the box has the focus and its window the keyboard.
#include <functional>
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/scene/object.h"

namespace plat::scene {

class TextEditBase : public Object {
public:
    explicit TextEditBase(Object* parent = nullptr);
    bool showsPointerState() const override { return true; }

    const std::u16string& text() const { return text_; }
    // Keeps the caret and selection inside the new text.
    void setText(std::u16string t);
    std::string textUtf8() const;
    void setTextUtf8(std::string_view t);

    int selStart() const;
    int selLength() const;
    // Puts the caret (and the anchor) at i: no selection.
    void setSelStart(int i);
    // Selects n characters from the selection start.
    void setSelLength(int n);
    int caret() const { return caret_; }
    std::u16string selectedText() const;
    // Replaces the selection with s (or inserts s at the caret) and puts the caret behind it.
    void insertText(std::u16string_view s);
    void selectAll();
    // The selection to the clipboard (nothing when none is selected); cut also removes it.
    void copyToClipboard();
    void cutToClipboard();
    // Replaces the selection with the clipboard's text, without its control characters (and
    // without line breaks in a text box).
    void pasteFromClipboard();
    // Selects the word (or the run of other characters) at index i.
    void selectWordAt(int i);

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    // 0: no limit.
    void setMaxLength(int n) { maxLength_ = n; }
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& f);
    gfx::Color32 color() const { return color_; }
    void setColor(gfx::Color32 c);

    std::function<void(TextEditBase&)> onChange;
    // Enter in a text box (a memo takes it as a line break).
    std::function<void(TextEditBase&)> onEnter;

    // The character index nearest to the local point (where a click puts the caret).
    int indexAt(Point p) const;
    // Where the caret stands (local): a line's height, no width.
    Rect caretRect() const;
    // How far the text is scrolled to the left: text wider than the box scrolls so that the caret
    // stays in view (a read-only box shows the end of a text it is given).
    float scrollX() const { return scrollX_; }

    void keyDown(int& key, char16_t& ch, ShiftState s) override;
    void mouseDown(MouseButton b, ShiftState s, float x, float y) override;
    void mouseMove(ShiftState s, float x, float y) override;
    bool takesDoubleClick() const override { return true; }   // selects a word
    void paint(gfx::Canvas& canvas) override;
    void focusChanged(bool focused) override { repaint(); }

protected:
    virtual bool multiLine() const = 0;
    void setCaretKeep(int caret, bool extend);
    int clampIndex(int i) const;
    // Start index of each line ('\n' separates lines).
    std::vector<int> lineStarts() const;
    // Where line l of lineH units lies (local).
    Rect lineRect(int l, float lineH) const;
    // The index where the word before (after) i starts (ends), as Ctrl with an arrow goes.
    int previousWordStart(int i) const;
    int nextWordEnd(int i) const;
    // Removes the text between a and b (in either order) unless read only.
    void removeRange(int a, int b);
    void resized() override { scrollToCaret(); }
    // Scrolls so that the caret is in view and no more of the box than needed lies behind the
    // text, and repaints.
    void scrollToCaret();

    std::u16string text_;
    int anchor_ = 0, caret_ = 0;
    float scrollX_ = 0;
    bool readOnly_ = false;
    int maxLength_ = 0;
    gfx::Font font_;
    gfx::Color32 color_ = gfx::kBlack;
};

class TextBox : public TextEditBase {
public:
    explicit TextBox(Object* parent = nullptr) : TextEditBase(parent) {}

protected:
    bool multiLine() const override { return false; }
};

// Line and column of a caret in a memo (both from 0).
struct CaretPosition {
    int line = 0;
    int pos = 0;
    friend bool operator==(const CaretPosition&, const CaretPosition&) = default;
};

class Memo : public TextEditBase {
public:
    explicit Memo(Object* parent = nullptr) : TextEditBase(parent) {}
    CaretPosition caretPosition() const;
    // Clamped to the text: a line past the end goes to the last line, a column past the end of
    // its line to the line's end.
    void setCaretPosition(CaretPosition p);
    int lineCount() const { return int(lineStarts().size()); }
    std::u16string line(int i) const;

protected:
    bool multiLine() const override { return true; }
};

} // namespace plat::scene
