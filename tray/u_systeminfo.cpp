/*
 * Reads two trimmed identifiers from an INI file when its unit starts and shares them through a
 * global pointer.
 */
#include "tray/u_systeminfo.h"

#include "platform/core/ini.h"
#include "platform/core/program_dir.h"
#include "platform/core/strings.h"
#include "platform/core/units.h"

namespace tray {

TSystemInfo* SystemInfo = nullptr;

TSystemInfo::TSystemInfo(const std::string& fileName)
{
    plat::core::IniFile ini(fileName);
    // Trimming makes a blank-only value equal to a missing key: both end up empty.
    pID1 = plat::core::trim(ini.readString("COMMON", "pID1", ""));
    pID2 = plat::core::trim(ini.readString("COMMON", "pID2", ""));
}

void AddSystemInfoUnit(plat::core::UnitList& units)
{
    // ProgramMain finishes the units only after the form's scope closes, so the form is destroyed
    // before this object.
    units.add(
        "u_systeminfo", [] { SystemInfo = new TSystemInfo(plat::core::programFile("screen.sys")); },
        [] {
            delete SystemInfo;
            SystemInfo = nullptr;
        });
}

} // namespace tray
