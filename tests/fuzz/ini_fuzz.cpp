// The INI reader over any bytes: a settings file from disk, read, changed and written back.
#include "fuzz_support.h"

#include "platform/core/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = lumi_fuzz::writeScratchFile("config.ini", data, size);
    plat::core::IniFile ini(path);
    ini.readString("Common", "PathCapture", "");
    ini.readInteger("MainVideo", "VideoDevice", -1);
    ini.readBool("Common", "chkOverwrite", false);
    ini.sectionExists("SubVideo");
    ini.writeString("Common", "Filename", "capture");
    try {
        ini.updateFile();
    } catch (const plat::core::IniWriteError&) {
    }
    plat::core::IniFile again(path);
    again.readString("Common", "Filename", "");
    return 0;
}
