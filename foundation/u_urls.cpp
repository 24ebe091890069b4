/*
 * Reads two addresses into strings once, when the object is built; a missing key gives an empty
 * string, which callers must expect.
 */
#include "foundation/u_urls.h"

#include "platform/core/ini.h"
#include "platform/core/program_dir.h"

TUrls* Urls = nullptr;

TUrls::TUrls() : TUrls(plat::core::programFile("urls.ini")) {}

TUrls::TUrls(const std::string& fileName) { Load(fileName); }

void TUrls::Load(const std::string& fileName)
{
    plat::core::IniFile ini(fileName);
    FClasspulse = ini.readString("COMMON", "Classpulse", "");
    FYoutube = ini.readString("COMMON", "Youtube", "");
}
