#pragma once
// The pen tablet as the program sees it: whether the kernel lists a tablet among its input
// devices (a device with an absolute pressure axis and a pen tool), and the optional pen-tablet
// module, a library of the program folder that turns the tablet's packets into screen positions.
//
// The machine is reached through a TabletSystem: the real one reads the kernel's input-device list
// and opens modules by absolute path; tests install one of their own.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::input {

// One entry of the kernel's input-device list.
struct InputDevice {
    std::string name;
    bool pressure = false;   // absolute pressure axis
    bool penTool = false;    // pen or stylus tool key
    std::string eventNode;   // "eventN" among its handlers; empty when none
    bool isTablet() const { return pressure && penTool; }
};

// Parses the text of the kernel's input-device list (blocks of "N: Name=...", "B: ABS=...",
// "B: KEY=..." lines, separated by blank lines). Lines it cannot read are skipped; a damaged
// capability mask counts as no capability.
std::vector<InputDevice> parseInputDevices(std::string_view text);

// A loaded module; symbols are looked up by name (nullptr when absent). Destroying it unloads it.
class Module {
public:
    virtual ~Module() = default;
    virtual void* symbol(const char* name) = 0;
};

class TabletSystem {
public:
    virtual ~TabletSystem() = default;
    // True when some input device is a pen tablet.
    virtual bool tabletPresent() = 0;
    // Opens the module at an absolute path; nullptr when it cannot be loaded.
    virtual std::unique_ptr<Module> openModule(const std::string& absolutePath) = 0;
};

// The system in force (the machine's unless a test installed another).
TabletSystem& tabletSystem();

class ScopedTabletSystem {
public:
    explicit ScopedTabletSystem(TabletSystem& s);
    ~ScopedTabletSystem();
    ScopedTabletSystem(const ScopedTabletSystem&) = delete;
    ScopedTabletSystem& operator=(const ScopedTabletSystem&) = delete;
private:
    TabletSystem* previous;
};

} // namespace plat::input
