#pragma once
// Shared by the files that implement TMainForm: the window's constants and small helpers.
#include <string>

#include "app/u_main.h"
#include "foundation/u_Language.h"
#include "foundation/u_common.h"
#include "platform/core/rounding.h"
#include "platform/core/scoped_flag.h"
#include "platform/core/strings.h"
#include "platform/gfx/color.h"

namespace mainwin {
inline constexpr plat::gfx::Color32 kFrameColour = plat::gfx::argb(255, 0xD1, 0xD2, 0xD4);   // $D4D2D1 in blue-green-red
inline constexpr float kButton = 42;
inline constexpr float kPopupButton = 30;
// Virtual-key codes of the hot keys.
inline constexpr int kVirtualReturn = 0x0D;
inline constexpr int kVirtualSpace = 0x20;
inline constexpr int kVirtualUp = 0x26;
inline constexpr int kVirtualDown = 0x28;
inline constexpr int kVirtualF5 = 0x74;
inline constexpr int kVirtualF10 = 0x79;
inline const TPoint kNoLocation{-2147483647, -2147483647};
// Shown in the compare panel's web side while the browser starts and the page loads.
inline constexpr const char* kMsgWebLoading = "웹 페이지를 여는 중입니다...";

inline std::string SearchAppPath() { return GetProgramFilesPath() + "Teravo/Scanlo/Scanlo"; }
inline std::string EditorPath() { return GetProgramFilesPath() + "Velmar/Velmar Editor Professional/VelmarEditorPro"; }

inline const TLanguage& L() { return *Language; }

// The stamps of the drawing toolbar's three shape buttons, as path text.
extern const char* const kStampRectangle;
extern const char* const kStampEllipse;
extern const char* const kStampTriangle;

// The picture files the board and the compare panel open (and the board saves).
inline constexpr const char* kCanvasPictureFilter =
    "All|*.JPG;*.TIF;*.PNG;*.JPEG;*.BMP;*.GIF;|TIF|*.TIF|PNG|*.PNG|JPG|*.JPG;*.JPEG|BITMAP|*.BMP|GIF|*.GIF";

// The capture folder of the settings ("" without settings).
std::string PathCaptureSetting();
// The open dialog for a picture file, starting in the capture folder; false when cancelled.
bool AskPictureToOpen(plat::ui::Form* owner, std::string& path);

// Holds the window's busy flag while an action runs and clears it when the action ends, however it ends.
using BusyGuard = plat::core::ScopedFlag;

using plat::core::roundToInt;
} // namespace mainwin
