/*
 * Holds a UTF-16 string with an anchor and a caret; the selection is the span between them. Keys,
 * mouse and clipboard end up either moving the caret through setCaretKeep or changing the text
 * through insertText, which replaces the selection and hands the result to setText for limiting,
 * clamping, scrolling and notifying. Line starts are worked out from the text at each use, so no
 * line table can go stale. Hit testing, caret placement, scrolling and painting measure text with
 * the same font, margin and scrollX_, and must stay in step.
 */
#include "platform/scene/text_edit.h"

#include <algorithm>
#include <cmath>

#include "platform/core/text.h"
#include "platform/gfx/recording_canvas.h"
#include "platform/scene/clipboard.h"
#include "platform/scene/scene.h"

namespace plat::scene {

namespace {
// The index behind the last character of line l (before its '\n').
int lineEnd(const std::vector<int>& starts, int l, int size)
{
    return l + 1 < int(starts.size()) ? starts[size_t(l) + 1] - 1 : size;
}

// Letters, digits and the underscore of every script; spaces and punctuation part words.
bool isWordChar(char16_t c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // Above ASCII, whatever these ranges leave out counts as part of a word. That includes both
    // halves of a surrogate pair, so word moves don't stop between them.
    const bool space = c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
    const bool punctuation = (c >= 0x2010 && c <= 0x206F) || (c >= 0x3001 && c <= 0x303F) ||
                             (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20);
    return !space && !punctuation;
}

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == 0x00A0 || c == 0x3000; }

// Space between the box's edge and its text.
constexpr float kTextMargin = 4;
} // namespace

TextEditBase::TextEditBase(Object* parent) : Object(parent)
{
    setCanFocus(true);
    setCursor(1);   // the text beam
}

// An index names a gap between characters, so the size itself is valid: "abc" has 0 to 3. Reading
// text_ at a clamped index therefore needs its own bounds check.
int TextEditBase::clampIndex(int i) const { return std::clamp(i, 0, int(text_.size())); }

// onChange runs last, when text, caret and scroll already agree, and only if the text really
// differs. A limit of 0 or less means none; it counts UTF-16 units.
void TextEditBase::setText(std::u16string t)
{
    if (maxLength_ > 0 && int(t.size()) > maxLength_)
        t.resize(size_t(maxLength_));
    const bool changed = t != text_;
    text_ = std::move(t);
    anchor_ = clampIndex(anchor_);
    caret_ = clampIndex(caret_);
    // What a read-only box is given matters most at its end (the folder of a path): shown there.
    if (readOnly_ && changed)
        anchor_ = caret_ = int(text_.size());
    scrollToCaret();
    if (changed && onChange)
        onChange(*this);
}

std::string TextEditBase::textUtf8() const { return core::utf16ToUtf8(text_); }

void TextEditBase::setTextUtf8(std::string_view t) { setText(core::utf8ToUtf16(t)); }

// The caret may lie before the anchor: anchor 5 and caret 2 give start 2 and length 3.
int TextEditBase::selStart() const { return std::min(anchor_, caret_); }
int TextEditBase::selLength() const { return std::abs(caret_ - anchor_); }

// This drops any selection, so a range is set by calling this first and setSelLength after it.
void TextEditBase::setSelStart(int i)
{
    anchor_ = caret_ = clampIndex(i);
    scrollToCaret();
}

void TextEditBase::setSelLength(int n)
{
    const int start = selStart();
    anchor_ = start;
    caret_ = clampIndex(start + std::max(0, n));
    scrollToCaret();
}

std::u16string TextEditBase::selectedText() const { return text_.substr(size_t(selStart()), size_t(selLength())); }

// Replaces the selection with s; an empty s just deletes it. It does not look at readOnly_, so
// callers acting for the user check that first.
void TextEditBase::insertText(std::u16string_view s)
{
    std::u16string add(s);
    if (!multiLine())
        add.erase(std::remove_if(add.begin(), add.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }),
                  add.end());
    const int start = selStart();
    std::u16string t = text_;
    t.erase(size_t(start), size_t(selLength()));
    // The room is counted after the selection is gone: with limit 10, ten characters and three
    // selected, three new ones fit. Cutting the insertion here keeps setText from cutting the end
    // of the existing text instead.
    if (maxLength_ > 0)
        add.resize(std::min(add.size(), size_t(std::max(0, maxLength_ - int(t.size())))));
    t.insert(size_t(start), add);
    // Set before setText, which clamps against the new text and scrolls to this caret. The index
    // may lie beyond the old text, so it is not clamped here.
    anchor_ = caret_ = start + int(add.size());
    setText(std::move(t));
}

// With extend the anchor stays, so the selection grows or shrinks with the caret. Indices out of
// range are clamped, which lets keyDown pass c - 1 and c + 1 unchecked.
void TextEditBase::setCaretKeep(int caret, bool extend)
{
    caret_ = clampIndex(caret);
    if (!extend)
        anchor_ = caret_;
    scrollToCaret();
}

// There is at least the entry 0, even for empty text, so looking up the caret's line finds one. A
// final line break opens an empty line: "a\n" gives 0 and 2.
std::vector<int> TextEditBase::lineStarts() const
{
    std::vector<int> starts{0};
    if (multiLine())
        for (size_t i = 0; i < text_.size(); ++i)
            if (text_[i] == u'\n')
                starts.push_back(int(i) + 1);
    return starts;
}

void TextEditBase::selectAll()
{
    anchor_ = 0;
    caret_ = int(text_.size());
    scrollToCaret();
}

void TextEditBase::copyToClipboard()
{
    if (selLength())
        setClipboardText(selectedText());
}

void TextEditBase::cutToClipboard()
{
    if (readOnly_ || !selLength())
        return;
    // Copying comes first, because insertText removes the selection that it reads.
    copyToClipboard();
    insertText(u"");
}

void TextEditBase::pasteFromClipboard()
{
    if (readOnly_)
        return;
    std::u16string t = clipboardText();
    // Pasted text types no control characters: line breaks stay only in a memo, tabs become spaces
    // in a text box.
    std::u16string clean;
    clean.reserve(t.size());
    // A carriage return matches neither branch and is dropped, so a CR LF pair in a memo becomes
    // the single '\n' that lineStarts counts.
    for (char16_t c : t) {
        if (c == u'\t' && !multiLine())
            clean += u' ';
        else if ((c == u'\n' && multiLine()) || c == u'\t' || (c >= 0x20 && c != 0x7F))
            clean += c;
    }
    // If nothing is left, the selection stays; inserting an empty string would delete it.
    if (!clean.empty())
        insertText(clean);
}

// Skips separators backwards, then the word before them: in "foo, bar", index 5 goes to 3 and then
// to 0. Line breaks are separators, so the move crosses lines.
int TextEditBase::previousWordStart(int i) const
{
    i = clampIndex(i);
    while (i > 0 && !isWordChar(text_[size_t(i) - 1]))
        --i;
    while (i > 0 && isWordChar(text_[size_t(i) - 1]))
        --i;
    return i;
}

// The mirror of previousWordStart, stopping behind a word: in "foo, bar", index 3 goes to 5 and
// then to 8.
int TextEditBase::nextWordEnd(int i) const
{
    const int n = int(text_.size());
    i = clampIndex(i);
    while (i < n && !isWordChar(text_[size_t(i)]))
        ++i;
    while (i < n && isWordChar(text_[size_t(i)]))
        ++i;
    return i;
}

void TextEditBase::selectWordAt(int i)
{
    const int n = int(text_.size());
    i = clampIndex(i);
    if (i == n && i > 0)
        --i;   // behind the end: the last word
    if (n == 0) {
        setSelStart(0);
        return;
    }
    // The run of characters of the same kind as the one at i: a word, spaces, or punctuation.
    auto kind = [&](int k) { return isWordChar(text_[size_t(k)]) ? 0 : isSpace(text_[size_t(k)]) ? 1 : 2; };
    const int want = kind(i);
    int a = i, b = i + 1;
    // A line break counts as a space, so both loops test for it separately. Otherwise a double
    // click on the space after "a" in "a \n b" would select on into the next line.
    while (a > 0 && kind(a - 1) == want && text_[size_t(a) - 1] != u'\n')
        --a;
    while (b < n && kind(b) == want && text_[size_t(b)] != u'\n')
        ++b;
    anchor_ = a;
    caret_ = b;
    scrollToCaret();
}

// Takes its ends in either order and makes them the selection for insertText to delete. An empty
// range returns early and leaves the current selection alone.
void TextEditBase::removeRange(int a, int b)
{
    if (readOnly_ || a == b)
        return;
    anchor_ = clampIndex(std::min(a, b));
    caret_ = clampIndex(std::max(a, b));
    insertText(u"");
}

void TextEditBase::keyDown(int& key, char16_t& ch, ShiftState s)
{
    // key and ch are read only after this call, so the code below acts on whatever it leaves in
    // them.
    Object::keyDown(key, ch, s);
    const bool extend = s & ShiftShift;
    const bool command = (s & ShiftCtrl) && !(s & ShiftAlt);   // Ctrl with Alt may be AltGr typing
    const int c = caret_;
    if (command) {
        switch (key) {
        case 'A': selectAll(); break;
        case 'C':
        case key::Insert: copyToClipboard(); break;
        case 'X': cutToClipboard(); break;
        case 'V': pasteFromClipboard(); break;
        case key::Left: setCaretKeep(previousWordStart(c), extend); break;
        case key::Right: setCaretKeep(nextWordEnd(c), extend); break;
        case key::Home: setCaretKeep(0, extend); break;
        case key::End: setCaretKeep(int(text_.size()), extend); break;
        case key::Back:
            removeRange(selLength() ? selStart() : previousWordStart(c), selLength() ? selStart() + selLength() : c);
            break;
        case key::Delete:
            removeRange(selLength() ? selStart() : c, selLength() ? selStart() + selLength() : nextWordEnd(c));
            break;
        default: break;   // no other combination with Ctrl types anything
        }
        return;
    }
    switch (key) {
    case key::Left:
        // Without Shift, a selection collapses to the side of the arrow: with 2 to 5 selected,
        // Left goes to 2 and Right to 5.
        setCaretKeep(!extend && selLength() ? selStart() : c - 1, extend);
        return;
    case key::Right:
        setCaretKeep(!extend && selLength() ? selStart() + selLength() : c + 1, extend);
        return;
    case key::Home:
    case key::End:
    case key::Up:
    case key::Down: {
        const auto starts = lineStarts();
        int line = int(std::upper_bound(starts.begin(), starts.end(), c) - starts.begin()) - 1;
        const int col = c - starts[size_t(line)];
        if (key == key::Home)
            setCaretKeep(starts[size_t(line)], extend);
        else if (key == key::End)
            setCaretKeep(lineEnd(starts, line, int(text_.size())), extend);
        else {
            // The column is counted in characters and taken afresh from the caret each time, so
            // passing through a short line shortens it. Up on the first line and Down on the last
            // keep the caret where it is.
            line = std::clamp(line + (key == key::Up ? -1 : 1), 0, int(starts.size()) - 1);
            setCaretKeep(std::min(starts[size_t(line)] + col, lineEnd(starts, line, int(text_.size()))), extend);
        }
        return;
    }
    case key::Insert:
        if (extend)
            pasteFromClipboard();
        return;
    case key::Back:
        if (readOnly_)
            return;
        // Selects the character before the caret so that insertText deletes it. At index 0 the
        // selection stays empty, the text is unchanged and onChange is not called.
        if (!selLength() && c > 0)
            anchor_ = c - 1;
        insertText(u"");
        return;
    case key::Delete:
        if (extend) {
            cutToClipboard();
            return;
        }
        if (readOnly_)
            return;
        if (!selLength() && c < int(text_.size()))
            anchor_ = c + 1;
        insertText(u"");
        return;
    case key::Return:
        if (multiLine() && !readOnly_)
            insertText(u"\n");
        else if (onEnter)
            onEnter(*this);
        return;
    default:
        break;
    }
    if (ch >= 0x20 && ch != 0x7F && !readOnly_)
        insertText(std::u16string_view(&ch, 1));
}

// Memo lines stack from 3 below the top; a single line is centred, so height 24 and line height 16
// give top 4. scrollX_ is not included: callers apply it themselves.
Rect TextEditBase::lineRect(int l, float lineH) const
{
    const float top = multiLine() ? 3 + lineH * float(l) : (height() - lineH) / 2;
    return {kTextMargin, top, width() - kTextMargin, top + lineH};
}

// Takes a point in the object's own coordinates. Points above, below or beside the text give the
// nearest line or line end.
int TextEditBase::indexAt(Point p) const
{
    gfx::RecordingCanvas measure(0, 0, false);
    measure.setFont(font_);
    const float lineH = std::max(1.0f, measure.textHeight(std::u16string_view(u"Ag")));
    const auto starts = lineStarts();
    int l = multiLine() ? int(std::floor((p.y - 3) / lineH)) : 0;
    l = std::clamp(l, 0, int(starts.size()) - 1);
    const int a = starts[size_t(l)], e = lineEnd(starts, l, int(text_.size()));
    const float x = p.x - lineRect(l, lineH).left + scrollX_;
    float prev = 0;
    for (int i = a; i < e; ++i) {
        const float w = measure.textWidth(std::u16string_view(text_.data() + a, size_t(i + 1 - a)));
        // The middle of a character decides the side: if it spans 10 to 18, x below 14 gives the
        // index before it, otherwise the search goes on. Whole prefixes are measured, as paint
        // does, so the result matches the drawn positions.
        if (x < (prev + w) / 2)
            return i;
        prev = w;
    }
    return e;
}

Rect TextEditBase::caretRect() const
{
    gfx::RecordingCanvas measure(0, 0, false);
    measure.setFont(font_);
    const float lineH = std::max(1.0f, measure.textHeight(std::u16string_view(u"Ag")));
    const auto starts = lineStarts();
    const int line = int(std::upper_bound(starts.begin(), starts.end(), caret_) - starts.begin()) - 1;
    const int a = starts[size_t(line)];
    const Rect lr = lineRect(line, lineH);
    const float x = lr.left - scrollX_ + measure.textWidth(std::u16string_view(text_.data() + a, size_t(caret_ - a)));
    return {x, lr.top, x, lr.bottom};
}

void TextEditBase::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseDown(b, s, x, y);
    // Any button takes the focus, but only the left one moves the caret.
    setFocus();
    if (b != MouseButton::Left)
        return;
    if (s & ShiftDouble)
        selectWordAt(indexAt({x, y}));
    else
        setCaretKeep(indexAt({x, y}), s & ShiftShift);
}

void TextEditBase::mouseMove(ShiftState s, float x, float y)
{
    Object::mouseMove(s, x, y);
    // The anchor stays where mouseDown put it.
    if (isPressed())
        setCaretKeep(indexAt({x, y}), true);   // dragging selects
}

void TextEditBase::setFont(const gfx::Font& f)
{
    font_ = f;
    scrollToCaret();
}

// Scrolls sideways by the least that shows the caret, and repaints even if the offset stays, so
// callers need no repaint of their own.
void TextEditBase::scrollToCaret()
{
    gfx::RecordingCanvas measure(0, 0, false);
    measure.setFont(font_);
    const auto starts = lineStarts();
    const int n = int(text_.size());
    auto widthOf = [&](int a, int e) { return measure.textWidth(std::u16string_view(text_.data() + a, size_t(e - a))); };
    float widest = 0;
    for (size_t l = 0; l < starts.size(); ++l)
        widest = std::max(widest, widthOf(starts[l], lineEnd(starts, int(l), n)));
    const int line = int(std::upper_bound(starts.begin(), starts.end(), caret_) - starts.begin()) - 1;
    const float caretX = widthOf(starts[size_t(line)], caret_);
    // The room between the margins, less a pixel for a caret at its right end.
    const float room = std::max(1.0f, width() - 2 * kTextMargin - 1);
    float x = scrollX_;
    // With room 100 and offset 0, a caret at 150 gives offset 50; moving it back to 30 then gives
    // 30.
    if (caretX - x > room)
        x = caretX - room;
    if (caretX < x)
        x = caretX;
    // The widest line limits the offset, so deleting text pulls the rest back into view: once
    // everything fits, the offset is 0.
    scrollX_ = std::clamp(x, 0.0f, std::max(0.0f, widest - room));
    repaint();
}

void TextEditBase::setColor(gfx::Color32 c)
{
    color_ = c;
    repaint();
}

void TextEditBase::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    const Rect r = localRect();
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(gfx::kWhite);
    canvas.fillRect(r, o);
    canvas.setStrokeStyle(gfx::BrushStyle::Solid);
    canvas.setStrokeColor(isFocused() ? 0xFF1072C5u : 0xFFA0A0A0u);
    canvas.setThickness(1);
    canvas.drawRect(inflateRect(r, -0.5f, -0.5f), o);

    canvas.saveState();
    canvas.intersectClip(inflateRect(r, -2, -2));
    canvas.setFont(font_);
    const float lineH = std::max(1.0f, canvas.textHeight(std::u16string_view(u"Ag")));
    const auto starts = lineStarts();
    const int s0 = selStart(), s1 = s0 + selLength();
    const Scene* sc = scene();
    // A box without a scene counts as having the keyboard.
    const bool showCaret = isFocused() && (!sc || sc->hasKeyboard());
    for (size_t l = 0; l < starts.size(); ++l) {
        const int a = starts[l];
        const int e = lineEnd(starts, int(l), int(text_.size()));
        const std::u16string_view ln(text_.data() + a, size_t(e - a));
        const Rect lr = lineRect(int(l), lineH);
        // The line laid out from its scrolled start, as wide as it is (the box clips it).
        const float left = lr.left - scrollX_;
        auto xAt = [&](int i) { return left + canvas.textWidth(ln.substr(0, size_t(std::clamp(i - a, 0, e - a)))); };
        if (s1 > s0 && s1 >= a && s0 <= e) {
            canvas.setFillColor(0xFF99C9EFu);
            canvas.fillRect({xAt(s0), lr.top, xAt(s1), lr.bottom}, o);
        }
        canvas.setFillColor(color_);
        canvas.fillText({left, lr.top, std::max(lr.right, xAt(e) + 1), lr.bottom}, ln, false, gfx::TextAlign::Leading,
                        gfx::TextAlign::Center, o);
        // Both ends count, as a caret before the line break belongs to this line. The next line
        // starts one index later, so the caret is drawn once.
        if (showCaret && caret_ >= a && caret_ <= e) {
            canvas.setStrokeColor(color_);
            const float x = xAt(caret_);
            canvas.drawLine({x, lr.top}, {x, lr.bottom}, o);
        }
    }
    canvas.restoreState();
}

CaretPosition Memo::caretPosition() const
{
    const auto starts = lineStarts();
    const int line = int(std::upper_bound(starts.begin(), starts.end(), caret_) - starts.begin()) - 1;
    return {line, caret_ - starts[size_t(line)]};
}

void Memo::setCaretPosition(CaretPosition p)
{
    const auto starts = lineStarts();
    const int line = std::clamp(p.line, 0, int(starts.size()) - 1);
    const int end = lineEnd(starts, line, int(text_.size()));
    // A position past the line's end stops before its line break instead of running into the next
    // line.
    setSelStart(std::clamp(starts[size_t(line)] + std::max(0, p.pos), starts[size_t(line)], end));
}

// Returns the line without its line break, and an empty string for an index out of range.
std::u16string Memo::line(int i) const
{
    const auto starts = lineStarts();
    if (i < 0 || i >= int(starts.size()))
        return {};
    const int end = lineEnd(starts, i, int(text_.size()));
    return text_.substr(size_t(starts[size_t(i)]), size_t(end - starts[size_t(i)]));
}

} // namespace plat::scene
