#include "platform/scene/text_edit.h"

#include <algorithm>
#include <cmath>

#include "platform/core/text.h"
#include "platform/gfx/recording_canvas.h"

namespace plat::scene {

namespace {
// The index behind the last character of line l (before its '\n').
int lineEnd(const std::vector<int>& starts, int l, int size)
{
    return l + 1 < int(starts.size()) ? starts[size_t(l) + 1] - 1 : size;
}
} // namespace

TextEditBase::TextEditBase(Object* parent) : Object(parent)
{
    setCanFocus(true);
    setCursor(1);   // the text beam
}

int TextEditBase::clampIndex(int i) const { return std::clamp(i, 0, int(text_.size())); }

void TextEditBase::setText(std::u16string t)
{
    if (maxLength_ > 0 && int(t.size()) > maxLength_)
        t.resize(size_t(maxLength_));
    const bool changed = t != text_;
    text_ = std::move(t);
    anchor_ = clampIndex(anchor_);
    caret_ = clampIndex(caret_);
    repaint();
    if (changed && onChange)
        onChange(*this);
}

std::string TextEditBase::textUtf8() const { return core::utf16ToUtf8(text_); }

void TextEditBase::setTextUtf8(std::string_view t) { setText(core::utf8ToUtf16(t)); }

int TextEditBase::selStart() const { return std::min(anchor_, caret_); }
int TextEditBase::selLength() const { return std::abs(caret_ - anchor_); }

void TextEditBase::setSelStart(int i)
{
    anchor_ = caret_ = clampIndex(i);
    repaint();
}

void TextEditBase::setSelLength(int n)
{
    const int start = selStart();
    anchor_ = start;
    caret_ = clampIndex(start + std::max(0, n));
    repaint();
}

std::u16string TextEditBase::selectedText() const { return text_.substr(size_t(selStart()), size_t(selLength())); }

void TextEditBase::insertText(std::u16string_view s)
{
    std::u16string add(s);
    if (!multiLine())
        add.erase(std::remove_if(add.begin(), add.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }),
                  add.end());
    const int start = selStart();
    std::u16string t = text_;
    t.erase(size_t(start), size_t(selLength()));
    if (maxLength_ > 0)
        add.resize(std::min(add.size(), size_t(std::max(0, maxLength_ - int(t.size())))));
    t.insert(size_t(start), add);
    anchor_ = caret_ = start + int(add.size());
    setText(std::move(t));
}

void TextEditBase::setCaretKeep(int caret, bool extend)
{
    caret_ = clampIndex(caret);
    if (!extend)
        anchor_ = caret_;
    repaint();
}

std::vector<int> TextEditBase::lineStarts() const
{
    std::vector<int> starts{0};
    if (multiLine())
        for (size_t i = 0; i < text_.size(); ++i)
            if (text_[i] == u'\n')
                starts.push_back(int(i) + 1);
    return starts;
}

void TextEditBase::keyDown(int& key, char16_t& ch, ShiftState s)
{
    Object::keyDown(key, ch, s);
    const bool extend = s & ShiftShift;
    const int c = caret_;
    switch (key) {
    case key::Left:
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
            line = std::clamp(line + (key == key::Up ? -1 : 1), 0, int(starts.size()) - 1);
            setCaretKeep(std::min(starts[size_t(line)] + col, lineEnd(starts, line, int(text_.size()))), extend);
        }
        return;
    }
    case key::Back:
        if (readOnly_)
            return;
        if (!selLength() && c > 0)
            anchor_ = c - 1;
        insertText(u"");
        return;
    case key::Delete:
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
    if (ch >= 0x20 && ch != 0x7F && !readOnly_ && !(s & ShiftCtrl))
        insertText(std::u16string_view(&ch, 1));
}

Rect TextEditBase::lineRect(int l, float lineH) const
{
    const float top = multiLine() ? 3 + lineH * float(l) : (height() - lineH) / 2;
    return {4, top, width() - 4, top + lineH};
}

int TextEditBase::indexAt(Point p) const
{
    gfx::RecordingCanvas measure(0, 0, false);
    measure.setFont(font_);
    const float lineH = std::max(1.0f, measure.textHeight(std::u16string_view(u"Ag")));
    const auto starts = lineStarts();
    int l = multiLine() ? int(std::floor((p.y - 3) / lineH)) : 0;
    l = std::clamp(l, 0, int(starts.size()) - 1);
    const int a = starts[size_t(l)], e = lineEnd(starts, l, int(text_.size()));
    const float x = p.x - lineRect(l, lineH).left;
    float prev = 0;
    for (int i = a; i < e; ++i) {
        const float w = measure.textWidth(std::u16string_view(text_.data() + a, size_t(i + 1 - a)));
        if (x < (prev + w) / 2)
            return i;
        prev = w;
    }
    return e;
}

void TextEditBase::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseDown(b, s, x, y);
    setFocus();
    if (b == MouseButton::Left)
        setCaretKeep(indexAt({x, y}), s & ShiftShift);
}

void TextEditBase::mouseMove(ShiftState s, float x, float y)
{
    Object::mouseMove(s, x, y);
    if (isPressed())
        setCaretKeep(indexAt({x, y}), true);   // dragging selects
}

void TextEditBase::setFont(const gfx::Font& f)
{
    font_ = f;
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
    for (size_t l = 0; l < starts.size(); ++l) {
        const int a = starts[l];
        const int e = lineEnd(starts, int(l), int(text_.size()));
        const std::u16string_view ln(text_.data() + a, size_t(e - a));
        const Rect lr = lineRect(int(l), lineH);
        auto xAt = [&](int i) { return lr.left + canvas.textWidth(ln.substr(0, size_t(std::clamp(i - a, 0, e - a)))); };
        if (s1 > s0 && s1 >= a && s0 <= e) {
            canvas.setFillColor(0xFF99C9EFu);
            canvas.fillRect({xAt(s0), lr.top, xAt(s1), lr.bottom}, o);
        }
        canvas.setFillColor(color_);
        canvas.fillText(lr, ln, false, gfx::TextAlign::Leading, gfx::TextAlign::Center, o);
        if (isFocused() && caret_ >= a && caret_ <= e) {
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
    setSelStart(std::clamp(starts[size_t(line)] + std::max(0, p.pos), starts[size_t(line)], end));
}

std::u16string Memo::line(int i) const
{
    const auto starts = lineStarts();
    if (i < 0 || i >= int(starts.size()))
        return {};
    const int end = lineEnd(starts, i, int(text_.size()));
    return text_.substr(size_t(starts[size_t(i)]), size_t(end - starts[size_t(i)]));
}

} // namespace plat::scene
