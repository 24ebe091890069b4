/*
 * Builds Windows-style hardware ids for the USB and HID devices found in a sysfs tree. The USB
 * folder is read first, into a map of devices by sysfs name, and the interfaces and then the HID
 * entries take their vendor, product or release details from that map, so this order must stay.
 * Entries whose ids can't be read are left out, and a missing folder adds nothing. Equal devices
 * give equal ids, which are not merged.
 */
#include "platform/sys/device_watch.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/core/strings.h"

namespace plat::sys {

namespace {

namespace fs = std::filesystem;

// Takes the first word of the file, which must be hexadecimal to its end and at most 0xFFFF:
// "12ab" gives 4779, while "12xy" gives nothing. std::stoul throws when no number starts the word,
// and the catch turns that into nothing too.
std::optional<unsigned> readHex(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return std::nullopt;
    try {
        size_t used = 0;
        unsigned long v = std::stoul(text, &used, 16);
        if (used != text.size() || v > 0xFFFF)
            return std::nullopt;
        return unsigned(v);
    } catch (...) {
        return std::nullopt;
    }
}

struct UsbDevice {
    unsigned vendor = 0, product = 0, release = 0, interfaces = 1;
};

// Vendor 0x1234, product 0xAB and release 0x100 give USB\VID_1234&PID_00AB&REV_0100.
std::string usbId(const UsbDevice& d)
{
    return core::format("USB\\VID_%04X&PID_%04X&REV_%04X", d.vendor, d.product, d.release);
}

class SysfsHardwareIds final : public HardwareIds {
public:
    explicit SysfsHardwareIds(std::string root) : root(std::move(root)) {}

    std::vector<std::string> list() override
    {
        std::vector<std::string> out;
        std::error_code ec;
        fs::path usbRoot = fs::path(root) / "bus/usb/devices";
        std::map<std::string, UsbDevice> devices;   // by sysfs name ("1-1")
        std::vector<fs::path> interfaces;
        for (const auto& e : fs::directory_iterator(usbRoot, ec)) {
            std::string name = e.path().filename().string();
            if (name.find(':') != std::string::npos) {
                // A folder is listed in no set order, so an interface may come before its device;
                // it waits until all devices are known.
                interfaces.push_back(e.path());
                continue;
            }
            auto v = readHex(e.path() / "idVendor");
            auto p = readHex(e.path() / "idProduct");
            if (!v || !p)
                continue;
            // A device with no readable release still counts, as REV_0000.
            UsbDevice d{*v, *p, readHex(e.path() / "bcdDevice").value_or(0), 1};
            if (auto n = readHex(e.path() / "bNumInterfaces"))
                d.interfaces = *n;   // a decimal count; read as hexadecimal it still tells one from more
            devices[name] = d;
            out.push_back(usbId(d));
        }
        for (const fs::path& i : interfaces) {
            std::string name = i.filename().string();
            // The part before the colon names the device: "1-1:1.0" belongs to "1-1".
            auto dev = devices.find(name.substr(0, name.find(':')));
            auto number = readHex(i / "bInterfaceNumber");
            if (dev == devices.end() || !number)
                continue;
            out.push_back(usbId(dev->second) + core::format("&MI_%02X", *number));
        }
        for (const auto& e : fs::directory_iterator(fs::path(root) / "bus/hid/devices", ec))
            if (auto id = hidId(e.path(), devices))
                out.push_back(*id);
        return out;
    }

private:
    // "BBBB:VVVV:PPPP.NNNN": bus 0003 is USB; the parent folder is the USB interface.
    std::optional<std::string> hidId(const fs::path& entry, const std::map<std::string, UsbDevice>& devices)
    {
        std::string name = entry.filename().string();
        // The size check covers the fixed part up to the end of PPPP (5 + 4 + 1 + 4 = 14), so the
        // substr calls below stay in range.
        if (name.size() < 14 || name.compare(0, 5, "0003:") != 0 || name[9] != ':')
            return std::nullopt;
        auto hex = [](const std::string& s) -> std::optional<unsigned> {
            try {
                size_t used = 0;
                unsigned long v = std::stoul(s, &used, 16);
                return used == s.size() ? std::optional<unsigned>(unsigned(v)) : std::nullopt;
            } catch (...) {
                return std::nullopt;
            }
        };
        auto v = hex(name.substr(5, 4));
        auto p = hex(name.substr(10, 4));
        if (!v || !p)
            return std::nullopt;
        std::string id = core::format("HID\\VID_%04X&PID_%04X", *v, *p);
        std::error_code ec;
        // The entries on the bus are links; only the resolved path has the USB interface as its
        // parent. If it can't be resolved, the id keeps just vendor and product.
        fs::path parent = fs::canonical(entry, ec).parent_path();
        if (ec)
            return id;
        std::string iface = parent.filename().string();
        auto dev = devices.find(iface.substr(0, iface.find(':')));
        // A parent without a colon in its name is no USB interface, so there is no release or
        // interface number to add.
        if (iface.find(':') == std::string::npos || dev == devices.end())
            return id;
        id += core::format("&REV_%04X", dev->second.release);
        // The interface number is added only for a device with several interfaces, unlike in
        // list(), where each USB interface listed carries one.
        if (dev->second.interfaces > 1)
            if (auto n = readHex(parent / "bInterfaceNumber"))
                id += core::format("&MI_%02X", *n);
        return id;
    }

    std::string root;
};

} // namespace

std::unique_ptr<HardwareIds> makeHardwareIds(const std::string& sysRoot)
{
    return std::make_unique<SysfsHardwareIds>(sysRoot);
}

} // namespace plat::sys
