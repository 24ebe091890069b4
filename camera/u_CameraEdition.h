#pragma once
// The six editions of the main program and, per edition and camera type, the paths that the
// camera control takes for its picture switches (roll, renderer mirroring, hue, colour effects,
// autofocus). One table, so that every edition runs the same code.

#include <cstdint>
#include <string_view>

enum class TEdition : std::uint8_t {
  Tarsel8M,  // "Lumivue UHD 8M TARSEL"
  UHD5M,     // "Lumivue UHD 5M"
  QX7,       // "Lumivue UHD QX7"
  AF13M,     // "Lumivue UHD 13M AF"
  UHD8M,     // "Lumivue UHD 8M"
  UHD13M,    // "Lumivue UHD 13M"
};
inline constexpr int kEditionCount = 6;

enum class TCustomCameraType : std::uint8_t { cct8M, cct13M };

// The display name of an edition, e.g. "Lumivue UHD 8M TARSEL".
std::string_view EditionName(TEdition e);

// How a Horizontal / Vertical / Support180 write reaches the picture.
enum class TFlipPath : std::uint8_t {
  Nothing,   // flag stored, OnChangeFilter raised, no effect on the picture
  Roll,      // the camera's Roll control (R(a, b, c) and the 180 on/off values)
  Renderer,  // swap the renderer's output rectangle, or the grabber's flip flags
};

// How a Grayscale / InvertColor write reaches the picture.
enum class TColourPath : std::uint8_t {
  Grabber,             // grabber flags when the effects window exists, else a rebuild
  Hue,                 // H(i, g): the camera's Hue control
  ClearOther,          // only clears the other flag
  ClearOtherThenGrabber,
};

struct TEditionPaths {
  // DefaultRoll: -1 does nothing, otherwise the Roll written.
  int defaultRoll = -1;
  TFlipPath flip = TFlipPath::Nothing;
  // R(a, b, c): both flips, only horizontal, only vertical.
  int rollBoth = 0, rollHorz = 0, rollVert = 0;
  TFlipPath rotate180 = TFlipPath::Nothing;
  int roll180On = 0, roll180Off = 0;
  TColourPath colour = TColourPath::Grabber;
  int hueInvert = 0, hueGray = 0;  // H(i, g)
  bool autofocusWaitAndFix = false;
};

const TEditionPaths& EditionPaths(TEdition e, TCustomCameraType t);
