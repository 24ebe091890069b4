#pragma once
// User settings: "config.ini" in the data folder, held in the global Config for the whole run.
// Loading also derives the working folders (capture, recording, CCTV) from the data folder and
// creates them. Save writes every key (other keys and sections of the file stay as they are) and
// replaces the file at once; a failure throws plat::core::IniWriteError ("Unable to write to
// <file>"). The destructor saves and reports a failure through debugLog instead of throwing.
#include <cstdint>
#include <string>

#include "platform/core/monitors.h"

// Stored in one byte as their ordinal. A value read from the file is kept even when it is outside
// the list, so users must check before they index a table with it.
enum TKESTAAddOn : uint8_t { oaSpotlight = 0, oaBlind = 1 };
enum TKESTACaptureType : uint8_t { ocCapture = 0, ocCaptureRect = 1, ocCaptureVideo = 2 };
enum TVideoRecordFrame : uint8_t { vrfLow = 0, vrfMedium = 1, vrfHigh = 2 };

struct TPathInfo {
    std::string PathCapture;     // still captures
    std::string PathRecord;      // recordings (camera, screen, second camera)
    std::string PathCCTV;        // recordings of the CCTV window
    std::string Path;            // the data folder itself
    bool chkOverwrite = false;   // use Filename instead of prefix plus time stamp
    std::string Filename;        // that fixed name, without folder and extension
    friend bool operator==(const TPathInfo&, const TPathInfo&) = default;
};

struct TVideoInfo {
    int32_t VideoDevice = 0;
    int32_t VideoResolution = 0;
    int32_t AudioDevice = 0;     // -1: no audio
    int32_t AudioFormat = 0;
    friend bool operator==(const TVideoInfo&, const TVideoInfo&) = default;
};

struct TThicknessInfo {
    int32_t Thickness1 = 0, Thickness2 = 0, Thickness3 = 0, Thickness4 = 0, Thickness5 = 0;
    friend bool operator==(const TThicknessInfo&, const TThicknessInfo&) = default;
};

class TConfig {
public:
    struct TCommon {
        TPathInfo WorkPath;
        TKESTAAddOn AddOn = oaSpotlight;
        TKESTACaptureType CaptureType = ocCapture;
        std::string DefaultURL;
        int32_t RecordCodec = -1;
        TVideoRecordFrame RecordFrame = vrfMedium;
        bool HorizontalSlope = false;
        int32_t MonitorIdx = 0;
        plat::core::ScreenRect CustomBoundRect{-1, -1, -1, -1};   // right and bottom exclusive
        int32_t CustomState = -1;     // -1: none stored; else cwsNormal 0, cwsMax 1
        int32_t MicVolume = 70;
        friend bool operator==(const TCommon&, const TCommon&) = default;
    };

    TCommon Common;
    TVideoInfo MainVideo;
    TVideoInfo SubVideo;
    TThicknessInfo Thickness;

    // Loads "config.ini" of DataPath; the CCTV folder is created when SystemInfo has a second camera.
    TConfig();
    // Loads "config.ini" of dataPath; secondCamera decides whether the CCTV folder is created.
    TConfig(std::string dataPath, bool secondCamera);
    ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    // Writes every key; throws plat::core::IniWriteError when the file cannot be written (the file
    // on disk is then the previous one, whole).
    void Save();

    const std::string& FileName() const { return FFileName; }

private:
    void Load();

    std::string FDataPath;
    std::string FFileName;
    bool FSecondCamera = true;
};

// The address the compare panel's web page opens when "config.ini" holds none.
extern const char* const kDefaultURL;

// The global settings: created by the unit start, freed by the unit end (nullptr outside).
extern TConfig* Config;
