// Device notifications from the kernel's device manager (udev): a monitor on the subsystem of the
// device kind, read on the main thread when its socket has data. The kernel removes a device's
// children first (an input device before the USB device it belongs to), so a removal is announced
// only once the rest of the unplugged device has had time to leave the device tree.
#include "platform/sys/device_watch.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <libudev.h>

#include <cstring>

#include "platform/core/log.h"

namespace plat::sys {

namespace {

constexpr int kRemovalSettleMs = 1000;

const char* subsystemOf(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::HumanInterface:
        return "hid";
    }
    return "hid";
}

class UdevDeviceWatch final : public DeviceWatch {
public:
    explicit UdevDeviceWatch(DeviceKind kind) : subsystem(subsystemOf(kind)) {}

    ~UdevDeviceWatch() override
    {
        notifier.reset();
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }

    bool start() override
    {
        if (monitor)
            return true;
        if (!QCoreApplication::instance())
            return false;
        if (!context)
            context = udev_new();
        if (context)
            monitor = udev_monitor_new_from_netlink(context, "udev");
        if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor) < 0) {
            core::debugLog("Device watch: no device notifications");
            if (monitor)
                udev_monitor_unref(monitor);
            monitor = nullptr;
            return false;
        }
        notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readOne(); });
        return true;
    }

private:
    void readOne()
    {
        udev_device* dev = udev_monitor_receive_device(monitor);
        if (!dev)
            return;
        const char* action = udev_device_get_action(dev);
        const char* path = udev_device_get_syspath(dev);
        std::string name = path ? path : "";
        udev_device_unref(dev);
        if (!action)
            return;
        if (std::strcmp(action, "add") == 0 && onArrival)
            onArrival(name);
        else if (std::strcmp(action, "remove") == 0)
            QTimer::singleShot(kRemovalSettleMs, notifier.get(), [this, name] {
                if (onRemoval)
                    onRemoval(name);
            });
    }

    const char* subsystem;
    struct udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
};

} // namespace

std::unique_ptr<DeviceWatch> makeDeviceWatch(DeviceKind kind) { return std::make_unique<UdevDeviceWatch>(kind); }

} // namespace plat::sys
