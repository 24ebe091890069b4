#pragma once
// Helpers shared by the tray's units.
#include <string>
#include <vector>

namespace plat::sys {
class HardwareIds;
}

namespace tray {

// The first hardware identifier of every present device, in upper case, in enumeration order;
// empty when the devices cannot be listed.
std::vector<std::string> GetHardwareIdList(plat::sys::HardwareIds& devices);

} // namespace tray
