#pragma once
// The foundation's place in the unit start list: the units that create the foundation globals,
// in their order of start (they end in reverse order).
#include <string>

#include "platform/core/units.h"

// Captions (Language), the path globals (creating the data and temp folders), the button-picture
// loader (CustomResource, not loaded yet), the camera table (SystemInfo) and the user settings (Config, which saves at its end). The Qt GUI application
// object must exist before the list starts: the settings read the monitors.
void AddFoundationUnits(plat::core::UnitList& list, const std::string& productName);

// The web addresses (Urls): the last foundation unit, started after the camera units.
void AddUrlsUnit(plat::core::UnitList& list);
