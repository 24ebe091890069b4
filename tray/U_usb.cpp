/*
 * Passes device arrivals and removals from a DeviceWatch to the handler set at that moment, and
 * logs what a handler throws.
 */
#include "tray/U_usb.h"

#include <exception>

#include "platform/core/log.h"
#include "platform/sys/device_watch.h"

namespace tray {

TComponentUSB::TComponentUSB(plat::sys::DeviceWatch& watch) : FWatch(watch)
{
    FWatch.onArrival = [this](const std::string& name) { Dispatch(OnUSBArrival, name); };
    FWatch.onRemoval = [this](const std::string& name) { Dispatch(OnUSBRemove, name); };
    // Started last, so that a notification sent during start() already finds both callbacks.
    FListening = FWatch.start();
}

TComponentUSB::~TComponentUSB()
{
    // The callbacks hold this, and the watch outlives the component.
    FWatch.onArrival = nullptr;
    FWatch.onRemoval = nullptr;
}

void TComponentUSB::Dispatch(const TCallback_Event& handler, const std::string& deviceName)
{
    if (!handler)
        return;
    try {
        handler(deviceName);
    } catch (const std::exception& e) {
        plat::core::debugLog(std::string("Device notification failed: ") + e.what());
    } catch (...) {
        plat::core::debugLog("Device notification failed");
    }
}

} // namespace tray
