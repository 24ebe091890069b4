#pragma once
// The six editions of the main program: one row each. The executables differ only in the row
// they pass to ProgramMain; everything else is the same code.
#include <span>
#include <string>

#include "camera/u_CameraEdition.h"

struct TEditionInfo {
    TEdition Edition;
    const char* ExeName;           // file name of the executable in the program folder
    const char* ProductName;       // window and application title, message-box caption, data folder
    const char* RegistryName;      // the installation's key is "\software\" + this
    const char* UpdateSuffix;      // request path "/Update_LumivueV3/lumivueUHD_" + this + ".php"
    TCustomCameraType CameraType;  // given to the main camera control
    const char* PictureUHDButton;  // picture set of the UHD resolution button
    const char* PictureUHDBadge;   // resolution badge shown while the UHD resolution runs
    // The three small behaviours.
    bool Switch180OffOnRecordEntry;   // the record entry switches 180-degree support off
    bool SpaceRunsAutofocus;          // Space: autofocus in preview, ignored in player mode
    bool ShowSettingsTitleLogo;       // the settings window shows the title logo

    std::string RegistryKey() const { return std::string("\\software\\") + RegistryName; }
    std::string UpdatePath() const { return std::string("/Update_LumivueV3/lumivueUHD_") + UpdateSuffix + ".php"; }
};

// All six rows, in the order of TEdition.
std::span<const TEditionInfo> Editions();
const TEditionInfo& EditionInfo(TEdition e);

// The edition of the running program (set by ProgramMain; the 13M AF row before that).
const TEditionInfo& CurrentEdition();
void SetCurrentEdition(const TEditionInfo& e);

// The name of the single-instance lock, the same for every edition.
extern const char* const InstanceLockName;
