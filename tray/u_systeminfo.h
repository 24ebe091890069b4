#pragma once
// The tray's view of the camera table "screen.sys" in the program folder: only the camera's two
// hardware identifiers of section [COMMON]; every other key belongs to the main program.
#include <string>

namespace plat::core {
class UnitList;
}

namespace tray {

class TSystemInfo {
public:
    TSystemInfo() = default;
    // Reads fileName; a missing file or key leaves the identifier empty.
    explicit TSystemInfo(const std::string& fileName);

    std::string pID1;
    std::string pID2;
};

// The global of the running tray program (nullptr outside its unit's life).
extern TSystemInfo* SystemInfo;

// The unit that creates SystemInfo from "screen.sys" of the program folder and frees it.
void AddSystemInfoUnit(plat::core::UnitList& units);

} // namespace tray
