/*
 * Folds the listed hardware identifiers to upper case, so callers must fold their own side before
 * comparing.
 */
#include "tray/u_common.h"

#include "platform/core/strings.h"
#include "platform/sys/device_watch.h"

namespace tray {

std::vector<std::string> GetHardwareIdList(plat::sys::HardwareIds& devices)
{
    std::vector<std::string> ids = devices.list();
    for (std::string& id : ids)
        id = plat::core::upperCase(id);
    return ids;
}

} // namespace tray
