#pragma once
// The barrier at the top of every thread of the player: whatever the thread's work throws (an
// allocation that fails on a damaged frame size, an error of a library) ends there and is handed
// to the failure step, never to the host program. A failure step that throws in turn is ignored.
#include <exception>

namespace player {

template <class Body, class Failed>
void runGuarded(Body&& body, Failed&& failed) noexcept
{
    const char* what = nullptr;
    try {
        body();
        return;
    } catch (const std::exception& e) {
        what = e.what();
        try {
            failed(what);
        } catch (...) {
        }
        return;
    } catch (...) {
    }
    try {
        failed("unknown error");
    } catch (...) {
    }
}

} // namespace player
