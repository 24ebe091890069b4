#pragma once
// Notifications of input devices (keyboards, mice, the camera's buttons) arriving and being
// removed, with the device's name. A handler that throws is reported and the tray goes on.
#include <functional>
#include <string>

namespace plat::sys {
class DeviceWatch;
}

namespace tray {

using TCallback_Event = std::function<void(const std::string& DeviceName)>;

class TComponentUSB {
public:
    // Starts listening on watch, which must outlive the component.
    explicit TComponentUSB(plat::sys::DeviceWatch& watch);
    ~TComponentUSB();
    TComponentUSB(const TComponentUSB&) = delete;
    TComponentUSB& operator=(const TComponentUSB&) = delete;

    // False when the system gives no device notifications.
    bool Listening() const { return FListening; }

    TCallback_Event OnUSBArrival;
    TCallback_Event OnUSBRemove;

private:
    void Dispatch(const TCallback_Event& handler, const std::string& deviceName);

    plat::sys::DeviceWatch& FWatch;
    bool FListening = false;
};

} // namespace tray
