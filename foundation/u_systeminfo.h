#pragma once
// The camera table "screen.sys" of the program folder: the capture format, the preview and record
// sizes, the focus-button switch and the second camera's size. Read once at unit start; never
// written. A width or height of -1 marks a size the camera does not offer (for SubVideo: no
// second camera).
#include <cstdint>
#include <string>

class TSystemInfo {
public:
    struct TResSize {
        int32_t Width = -1;
        int32_t Height = -1;
        friend bool operator==(const TResSize&, const TResSize&) = default;
    };
    struct TResInfo {
        TResSize Size;
        // Neither value is -1: the size is offered (for SubVideo: a second camera is configured).
        bool IsSet() const { return Size.Width != -1 && Size.Height != -1; }
        friend bool operator==(const TResInfo&, const TResInfo&) = default;
    };

    TSystemInfo();                                   // reads "screen.sys" of the program folder
    explicit TSystemInfo(const std::string& fileName);

    const std::string& Codec() const { return FCODEC; }
    const TResInfo& Size_RecordHD() const { return FSize_RecHD; }
    const TResInfo& Size_RecordFHD() const { return FSize_RecFHD; }
    const TResInfo& Size_HD() const { return FSize_HD; }
    const TResInfo& Size_FHD() const { return FSize_FHD; }
    const TResInfo& Size_UHD() const { return FSize_UHD; }
    const TResInfo& Size_Custom() const { return FSize_CUSTOM; }
    bool ShowFOCUS() const { return FFOCUS; }
    bool ShowTTS() const { return FTTS; }            // held only; nothing acts on it
    const TResInfo& SubVideo() const { return FSubVideoRes; }
    int32_t CameraType() const { return FCameraType; }   // held only; the edition decides

private:
    void Load(const std::string& fileName);

    std::string FCODEC;
    TResInfo FSize_RecHD, FSize_RecFHD, FSize_HD, FSize_FHD, FSize_UHD, FSize_CUSTOM;
    bool FFOCUS = true;
    bool FTTS = false;
    TResInfo FSubVideoRes;
    int32_t FCameraType = 0;
};

// The global camera table: created by the unit start, freed by the unit end (nullptr outside).
extern TSystemInfo* SystemInfo;
