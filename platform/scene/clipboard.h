#pragma once
// The system clipboard as text boxes use it: plain text in and out. Without a running application
// (scenes driven alone) the text stays inside the process.
#include <string>
#include <string_view>

namespace plat::scene {

std::u16string clipboardText();
void setClipboardText(std::u16string_view text);

} // namespace plat::scene
