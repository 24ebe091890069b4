/*
 * Reads and writes text through Qt's clipboard when a GUI application exists, and otherwise
 * through a string inside the process. The choice is made on each call, and text kept locally is
 * not carried over.
 */
#include "platform/scene/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace plat::scene {

namespace {
std::u16string& localClipboard()
{
    static auto* text = new std::u16string();   // lives until the program ends
    return *text;
}

// The cast gives null for a plain QCoreApplication too, as the clipboard needs a QGuiApplication.
QClipboard* systemClipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
} // namespace

std::u16string clipboardText()
{
    if (QClipboard* c = systemClipboard())
        return c->text(QClipboard::Clipboard).toStdU16String();
    return localClipboard();
}

void setClipboardText(std::u16string_view text)
{
    if (QClipboard* c = systemClipboard())
        c->setText(QString::fromUtf16(text.data(), qsizetype(text.size())), QClipboard::Clipboard);
    else
        localClipboard() = text;
}

} // namespace plat::scene
