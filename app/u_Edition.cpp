/*
 * Holds the constant table of editions and a pointer to the row in use. Until SetCurrentEdition is
 * called, CurrentEdition gives the fourth row, so code that runs without a chosen edition still
 * has names and settings to read.
 */
#include "app/u_Edition.h"

#include <string_view>

const char* const InstanceLockName = "Lumivue2013-07-14";

namespace {
using enum TCustomCameraType;
constexpr const char* kUHD = "RES_MENU_PREVIEW_CAMRES_UHD";
constexpr const char* kUHDBadge = "RES_MENU_PREVIEW_CAMSIZE_UHD";

// EditionInfo() uses the enum value as the index, so the rows must stay in the order of TEdition.
const TEditionInfo kEditions[kEditionCount] = {
    {TEdition::Tarsel8M, "lumivue-uhd-8m-tarsel", "Lumivue UHD 8M TARSEL", "Lumivue UHD 8M Tarsel", "8M_Tarsel",
     cct8M, kUHD, kUHDBadge, false, false, true},
    {TEdition::UHD5M, "lumivue-uhd-5m", "Lumivue UHD 5M", "Lumivue UHD 5M", "5M", cct8M,
     "RES_MENU_PREVIEW_CAMRES_5M", "RES_MENU_PREVIEW_CAMSIZE_5M", true, false, true},
    {TEdition::QX7, "lumivue-uhd-qx7", "Lumivue UHD QX7", "Lumivue UHD QX7", "QX7", cct13M, kUHD, kUHDBadge, false, true, true},
    {TEdition::AF13M, "lumivue-uhd-13m-af", "Lumivue UHD 13M AF", "Lumivue UHD 13M AF", "13M_AF", cct13M, kUHD, kUHDBadge,
     false, false, true},
    {TEdition::UHD8M, "lumivue-uhd-8m", "Lumivue UHD 8M", "Lumivue UHD 8M", "8M", cct8M, kUHD, kUHDBadge, false, false, true},
    {TEdition::UHD13M, "lumivue-uhd-13m", "Lumivue UHD 13M", "Lumivue UHD 13M", "13M", cct13M, kUHD, kUHDBadge, false, false,
     false},
};

// Index 3 is the AF13M row; moving rows means changing this number too.
const TEditionInfo* g_current = &kEditions[3];
} // namespace

std::span<const TEditionInfo> Editions() { return kEditions; }

const TEditionInfo& EditionInfo(TEdition e) { return kEditions[static_cast<int>(e)]; }

const TEditionInfo& CurrentEdition() { return *g_current; }
// Keeps the address and not a copy, so the row must outlive its use, as those of kEditions do.
void SetCurrentEdition(const TEditionInfo& e) { g_current = &e; }
