#pragma once
// The desktop mouse hook over X11: a passive synchronous grab of the left button on the root
// window, served by its own thread on its own connection. A press freezes the pointer until the
// owner's answer: a passed press is replayed to the window under the pointer, a kept one lets the
// pointer go on with the grab active, so its moves and release come to the owner (and a press of
// another button meanwhile, which is reported too). The other buttons are never grabbed: their
// clicks go straight to the window under the pointer.
// Injected clicks go through the XTest extension.
#include <memory>

#include "platform/input/mouse_hook.h"

namespace plat::input {

std::unique_ptr<MouseHook> makeX11MouseHook();

} // namespace plat::input
