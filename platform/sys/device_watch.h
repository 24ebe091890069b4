#pragma once
// Devices coming and going, and the identifiers of the devices present.
// - DeviceWatch announces, on the main thread, each device of a kind that appears or goes, with
//   the system's name for it (its device path). A removal is announced once the whole unplugged
//   device has left the device tree (about a second after the system's first notice).
// - HardwareIds lists the present devices' hardware identifiers in the form the device manager of
//   the camera's other platform shows, in upper case, so that a camera named once in a settings
//   file is found on both:
//     every USB device:            USB\VID_vvvv&PID_pppp&REV_rrrr
//     every USB interface:         USB\VID_vvvv&PID_pppp&REV_rrrr&MI_ii
//     every input device on USB:   HID\VID_vvvv&PID_pppp&REV_rrrr, plus &MI_ii when its USB device
//                                  has more than one interface
//   (v, p, r, i: hexadecimal digits of vendor, product, release and interface number).
// The real services read the kernel's device notifications and its device tree; tests use
// FakeDeviceWatch and FakeHardwareIds, or a device tree laid out in a folder.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::sys {

enum class DeviceKind {
    HumanInterface,   // keyboards, mice, buttons of cameras and other input devices
};

class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    // Starts the announcements; false when the system gives none (nothing will be announced).
    virtual bool start() = 0;

    std::function<void(const std::string& deviceName)> onArrival;
    std::function<void(const std::string& deviceName)> onRemoval;
};

std::unique_ptr<DeviceWatch> makeDeviceWatch(DeviceKind kind);

class FakeDeviceWatch : public DeviceWatch {
public:
    bool start() override { started = true; return startResult; }
    void arrive(const std::string& name) { if (onArrival) onArrival(name); }
    void remove(const std::string& name) { if (onRemoval) onRemoval(name); }
    bool started = false;
    bool startResult = true;
};

class HardwareIds {
public:
    virtual ~HardwareIds() = default;
    // Empty when the device tree cannot be read.
    virtual std::vector<std::string> list() = 0;
};

// The devices under sysRoot (the system's device tree, "/sys"; tests give a folder laid out alike).
std::unique_ptr<HardwareIds> makeHardwareIds(const std::string& sysRoot = "/sys");

class FakeHardwareIds : public HardwareIds {
public:
    std::vector<std::string> list() override { ++calls; return ids; }
    std::vector<std::string> ids;
    int calls = 0;
};

} // namespace plat::sys
