#pragma once
// What the parts of the camera control (its creation and devices, graphs, recording, stills,
// display and camera settings, one file each) share among themselves; not for its users.
#include <cstdint>
#include <functional>

#include "camera/u_CustomVideocap.h"
#include "platform/core/messages.h"

namespace videocap_detail {

// The application's pending messages: window events and the main thread's queued work.
void ProcessMessages();
// Handles messages until done() or ms of real time passed (frames are awaited: the wait does not
// follow an injected clock). True when done.
bool WaitWithMessagesFor(const std::function<bool()>& done, uint32_t ms);

// The selection rectangle a mouse-up posts to the control's window.
struct RectPayload : plat::core::Payload {
    explicit RectPayload(const TRect& r) : rect(r) {}
    TRect rect;
};

}  // namespace videocap_detail
