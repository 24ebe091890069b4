// The update server's reply over any bytes: the version list read as the update check reads it.
#include "platform/sys/ini_text.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::sys::IniText reply;
    reply.loadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* section : {"SETUP", "FILES", "UHD"}) {
        if (!reply.sectionExists(section))
            continue;
        for (const std::string& key : reply.readSection(section))
            reply.readString(section, key, "");
    }
    return 0;
}
