#include "foundation/foundation_units.h"

#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_common.h"
#include "foundation/u_systeminfo.h"
#include "foundation/u_urls.h"

namespace {
// Creates the global at start and frees it at end.
template <class T>
void addGlobal(plat::core::UnitList& list, const char* name, T*& global)
{
    list.add(
        name, [&global] { global = new T(); },
        [&global] {
            T* g = global;
            global = nullptr;
            delete g;
        });
}
} // namespace

void AddFoundationUnits(plat::core::UnitList& list, const std::string& productName)
{
    addGlobal(list, "u_Language", Language);
    list.add("u_common", [productName] { InitCommon(productName); }, [] { FinalizeCommon(); });
    addGlobal(list, "u_Resource", CustomResource);    // created unloaded; the main window opens it
    addGlobal(list, "u_systeminfo", SystemInfo);
    addGlobal(list, "u_Config", Config);     // freeing it saves "config.ini"
}

void AddUrlsUnit(plat::core::UnitList& list) { addGlobal(list, "u_urls", Urls); }
