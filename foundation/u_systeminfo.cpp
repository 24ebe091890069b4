/*
 * Reads the whole camera table in one pass when the object is built, with a fallback for each
 * value, so a missing key still leaves a usable table.
 */
#include "foundation/u_systeminfo.h"

#include "platform/core/ini.h"
#include "platform/core/program_dir.h"
#include "platform/core/strings.h"

TSystemInfo* SystemInfo = nullptr;

TSystemInfo::TSystemInfo() : TSystemInfo(plat::core::programFile("screen.sys")) {}

TSystemInfo::TSystemInfo(const std::string& fileName) { Load(fileName); }

void TSystemInfo::Load(const std::string& fileName)
{
    plat::core::IniFile ini(fileName);
    // Joins prefix and suffix into the key: "HD_" gives "HD_Width" and "HD_Height", an empty
    // prefix plain "Width" and "Height". A missing key gives the fallback and not -1, so a size
    // counts as offered until the file says -1.
    auto size = [&](TResInfo& r, const char* section, const std::string& prefix, int32_t w, int32_t h) {
        r.Size.Width = ini.readInteger(section, prefix + "Width", w);
        r.Size.Height = ini.readInteger(section, prefix + "Height", h);
    };
    FCODEC = plat::core::trim(ini.readString("COMMON", "codec", "MJPG"));
    FFOCUS = ini.readBool("COMMON", "FOCUS", true);
    FTTS = ini.readBool("TTS", "TTS", false);
    size(FSize_RecHD, "COMMON", "RecHD_", 1280, 720);
    size(FSize_RecFHD, "COMMON", "RecFHD_", 1920, 1080);
    size(FSize_HD, "COMMON", "HD_", 1280, 720);
    size(FSize_FHD, "COMMON", "FHD_", 1920, 1080);
    size(FSize_UHD, "COMMON", "UHD_", 3280, 2460);
    size(FSize_CUSTOM, "COMMON", "CUSTOM_", 3280, 2460);
    FCameraType = ini.readInteger("COMMON", "CameraType", 0);
    size(FSubVideoRes, "SUBVIDEO", "", 640, 480);
}
