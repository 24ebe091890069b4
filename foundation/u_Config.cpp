/*
 * Fills the settings object from "config.ini" when it is constructed and writes it back when it is
 * destroyed. Both constructors end in Load, which reads each key with a default, corrects values
 * that no longer fit the connected monitors, and derives and creates the working folders. Save
 * writes the same keys from the same fields, so a key added to one must be added to the other
 * under the same section and name. The default constructor reads DataPath and SystemInfo, and Load
 * asks for the monitors, so all of these must be ready first.
 */
#include "foundation/u_Config.h"

#include <exception>

#include "foundation/u_common.h"
#include "foundation/u_systeminfo.h"
#include "platform/core/ini.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"

using plat::core::joinPath;

TConfig* Config = nullptr;
const char* const kDefaultURL = "https://www.example.com/";

namespace {
constexpr const char* kCommon = "COMMON";
// Load and Save both pick the section by index: 0 goes with MainVideo, 1 with SubVideo.
constexpr const char* kVideoSections[2] = {"MAIN_VIDEO", "SUB_VIDEO"};

// Keeps the low 8 bits, so the result fits the one-byte enums but may name no enumerator: 7 stays
// 7, 256 becomes 0 and -1 becomes 255.
uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Each key falls back on its own, so a section that holds only some of them mixes stored values
// with those of def.
void readVideo(const plat::core::IniFile& ini, const char* section, TVideoInfo& v, const TVideoInfo& def)
{
    v.VideoDevice = ini.readInteger(section, "VideoDevice", def.VideoDevice);
    v.VideoResolution = ini.readInteger(section, "VideoResolution", def.VideoResolution);
    v.AudioDevice = ini.readInteger(section, "AudioDevice", def.AudioDevice);
    v.AudioFormat = ini.readInteger(section, "AudioFormat", def.AudioFormat);
}

void writeVideo(plat::core::IniFile& ini, const char* section, const TVideoInfo& v)
{
    ini.writeInteger(section, "VideoDevice", v.VideoDevice);
    ini.writeInteger(section, "VideoResolution", v.VideoResolution);
    ini.writeInteger(section, "AudioDevice", v.AudioDevice);
    ini.writeInteger(section, "AudioFormat", v.AudioFormat);
}
} // namespace

// Without SystemInfo a second camera is assumed, so the CCTV folder is created.
TConfig::TConfig() : TConfig(DataPath, SystemInfo ? SystemInfo->SubVideo().IsSet() : true) {}

// FFileName is built from the member FDataPath because the parameter has already been moved from.
// This relies on FDataPath being declared before FFileName in the class.
TConfig::TConfig(std::string dataPath, bool secondCamera)
    : FDataPath(std::move(dataPath)), FFileName(joinPath(FDataPath, "config.ini")), FSecondCamera(secondCamera)
{
    Load();
}

TConfig::~TConfig()
{
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try {
        Save();
    } catch (const std::exception& e) {
        plat::core::debugLog(e.what());
    } catch (...) {
        plat::core::debugLog("Unable to write to " + FFileName);
    }
}

void TConfig::Load()
{
    plat::core::IniFile ini(FFileName);
    const plat::core::Monitors& screens = plat::core::monitors();
    const int primary = screens.primaryIndex();

    Common.AddOn = static_cast<TKESTAAddOn>(lowByte(ini.readInteger(kCommon, "AddOn", 0)));
    Common.CaptureType = static_cast<TKESTACaptureType>(lowByte(ini.readInteger(kCommon, "CaptureType", 0)));
    Common.DefaultURL = ini.readString(kCommon, "URL", kDefaultURL);
    Common.RecordCodec = ini.readInteger(kCommon, "RecordCodec", -1);

    Common.MonitorIdx = ini.readInteger(kCommon, "MonitorIdx", primary);
    // An index kept from a larger set of monitors falls back to the primary one: with two monitors
    // 0 and 1 are valid, and a stored 2 is replaced.
    if (Common.MonitorIdx < 0 || Common.MonitorIdx > screens.count() - 1)
        Common.MonitorIdx = primary;

    Common.WorkPath.chkOverwrite = ini.readBool(kCommon, "Overwrite", false);
    Common.WorkPath.Filename = ini.readString(kCommon, "Filename", "Image");
    Common.RecordFrame = static_cast<TVideoRecordFrame>(lowByte(ini.readInteger(kCommon, "RecordFrame", 1)));
    Common.HorizontalSlope = ini.readBool(kCommon, "HorizontalSlope", false);

    // The working folders derive from the data folder. The capture folder chosen in the settings
    // window stays across starts while "PathCapture" names an existing absolute folder.
    TPathInfo& w = Common.WorkPath;
    w.Path = FDataPath;
    const std::string storedCapture = ini.readString(kCommon, "PathCapture", "");
    // A relative path or a folder that is gone gives way to "Capture" under the data folder. The
    // next Save stores that fallback, so the earlier choice does not return when its folder does.
    const bool keepCapture = !storedCapture.empty() && storedCapture[0] == '/' &&
                             plat::core::directoryExists(storedCapture);
    w.PathCapture = keepCapture ? storedCapture : joinPath(w.Path, "Capture");
    w.PathRecord = joinPath(w.Path, "Mp4");
    w.PathCCTV = joinPath(w.Path, "CCTV");
    plat::core::forceDirectories(w.Path);
    plat::core::forceDirectories(w.PathCapture);
    plat::core::forceDirectories(w.PathRecord);
    // PathCCTV is set in either case; without a second camera it may name a folder that does not
    // exist.
    if (FSecondCamera)
        plat::core::forceDirectories(w.PathCCTV);

    Common.CustomState = ini.readInteger(kCommon, "CustomState", -1);
    plat::core::ScreenRect& r = Common.CustomBoundRect;
    r.left = ini.readInteger(kCommon, "BoundRect_Left", -1);
    r.top = ini.readInteger(kCommon, "BoundRect_Top", -1);
    r.right = ini.readInteger(kCommon, "BoundRect_Right", -1);
    r.bottom = ini.readInteger(kCommon, "BoundRect_Bottom", -1);
    Common.MicVolume = ini.readInteger(kCommon, "MicVolume", 70);

    // The stored window must still meet a monitor; otherwise the window starts maximised.
    bool onScreen = false;
    // One overlapping monitor is enough. With a single 1920x1080 monitor at 0,0, a window stored
    // from left 2000 to right 2800 meets none and is dropped.
    for (int i = 0; i < screens.count() && !onScreen; ++i)
        onScreen = plat::core::rectsOverlap(r, screens.bounds(i));
    if (!onScreen) {
        // State and rectangle are reset together, so a stored state is never kept without its
        // position.
        Common.CustomState = -1;
        r = plat::core::ScreenRect{-1, -1, -1, -1};
    }

    // The defaults are positional, in the field order of TVideoInfo: device, resolution, audio
    // device, audio format. The main camera starts with device 0 and resolution 1, the second with
    // device 1 and resolution 0.
    readVideo(ini, kVideoSections[0], MainVideo, TVideoInfo{0, 1, 0, 0});
    readVideo(ini, kVideoSections[1], SubVideo, TVideoInfo{1, 0, 1, 0});
    Thickness.Thickness1 = ini.readInteger(kCommon, "Thickness1", 2);
    Thickness.Thickness2 = ini.readInteger(kCommon, "Thickness2", 4);
    Thickness.Thickness3 = ini.readInteger(kCommon, "Thickness3", 6);
    Thickness.Thickness4 = ini.readInteger(kCommon, "Thickness4", 8);
    Thickness.Thickness5 = ini.readInteger(kCommon, "Thickness5", 15);
}

void TConfig::Save()
{
    plat::core::IniFile ini(FFileName);
    // The enums are written as their numbers, so a value outside the list survives a load and
    // save: 7 is read and written as 7.
    ini.writeInteger(kCommon, "AddOn", Common.AddOn);
    ini.writeInteger(kCommon, "CaptureType", Common.CaptureType);
    ini.writeString(kCommon, "URL", Common.DefaultURL);
    ini.writeInteger(kCommon, "RecordCodec", Common.RecordCodec);
    ini.writeString(kCommon, "PathCapture", Common.WorkPath.PathCapture);
    ini.writeInteger(kCommon, "RecordFrame", Common.RecordFrame);
    ini.writeBool(kCommon, "Overwrite", Common.WorkPath.chkOverwrite);
    ini.writeString(kCommon, "Filename", Common.WorkPath.Filename);
    ini.writeBool(kCommon, "HorizontalSlope", Common.HorizontalSlope);
    ini.writeInteger(kCommon, "MonitorIdx", Common.MonitorIdx);
    ini.writeInteger(kCommon, "CustomState", Common.CustomState);
    ini.writeInteger(kCommon, "BoundRect_Left", Common.CustomBoundRect.left);
    ini.writeInteger(kCommon, "BoundRect_Top", Common.CustomBoundRect.top);
    ini.writeInteger(kCommon, "BoundRect_Right", Common.CustomBoundRect.right);
    ini.writeInteger(kCommon, "BoundRect_Bottom", Common.CustomBoundRect.bottom);
    ini.writeInteger(kCommon, "MicVolume", Common.MicVolume);
    writeVideo(ini, kVideoSections[0], MainVideo);
    writeVideo(ini, kVideoSections[1], SubVideo);
    ini.writeInteger(kCommon, "Thickness1", Thickness.Thickness1);
    ini.writeInteger(kCommon, "Thickness2", Thickness.Thickness2);
    ini.writeInteger(kCommon, "Thickness3", Thickness.Thickness3);
    ini.writeInteger(kCommon, "Thickness4", Thickness.Thickness4);
    ini.writeInteger(kCommon, "Thickness5", Thickness.Thickness5);
    // This comes after the last key, so the file is replaced with the complete set of settings.
    ini.updateFile();
}
