/*
 * Holds one table of picture paths per camera type and looks up the row of an edition. The
 * constexpr builders start from the defaults in TEditionPaths and set only what their kind of row
 * needs. Names and rows are found by the enum's number, so TEdition, kNames and both tables must
 * keep the same order.
 */
#include "camera/u_CameraEdition.h"

namespace {

constexpr std::string_view kNames[kEditionCount] = {
    "Lumivue UHD 8M TARSEL", "Lumivue UHD 5M", "Lumivue UHD QX7",
    "Lumivue UHD 13M AF",    "Lumivue UHD 8M", "Lumivue UHD 13M",
};

// Colour is left at its Grabber default. Turning 180 off writes 2 here, but 0 in roll13M.
constexpr TEditionPaths roll8M(int defaultRoll) {
  TEditionPaths p;
  p.defaultRoll = defaultRoll;
  p.flip = TFlipPath::Roll;
  p.rollBoth = 0; p.rollHorz = 1; p.rollVert = 3;
  p.rotate180 = TFlipPath::Roll;
  p.roll180On = 3; p.roll180Off = 2;
  return p;
}

constexpr TEditionPaths renderer8M(int defaultRoll) {
  TEditionPaths p;
  p.defaultRoll = defaultRoll;
  p.flip = TFlipPath::Renderer;
  p.rotate180 = TFlipPath::Renderer;
  return p;
}

// cct13M rows share DefaultRoll with the edition's cct8M row.
constexpr TEditionPaths roll13M(int defaultRoll, int both, int horz, int vert, int on,
                                TColourPath colour, int hi, int hg, bool waitFix) {
  TEditionPaths p;
  p.defaultRoll = defaultRoll;
  p.flip = TFlipPath::Roll;
  p.rollBoth = both; p.rollHorz = horz; p.rollVert = vert;
  p.rotate180 = TFlipPath::Roll;
  p.roll180On = on; p.roll180Off = 0;
  p.colour = colour;
  p.hueInvert = hi; p.hueGray = hg;
  p.autofocusWaitAndFix = waitFix;
  return p;
}

constexpr TEditionPaths nothing13M(int defaultRoll) {
  TEditionPaths p;
  p.defaultRoll = defaultRoll;
  p.colour = TColourPath::ClearOther;
  p.autofocusWaitAndFix = true;
  return p;
}

constexpr TEditionPaths kPaths8M[kEditionCount] = {
    roll8M(-1),     renderer8M(-1), renderer8M(0),
    renderer8M(0),  roll8M(2),      renderer8M(0),
};

// Index 2 is QX7: both flips write Roll 2, horizontal 1, vertical 3 and 180 on 3, with hue 7 for
// invert and 6 for gray.
constexpr TEditionPaths kPaths13M[kEditionCount] = {
    nothing13M(-1),
    nothing13M(-1),
    roll13M(0, 2, 1, 3, 3, TColourPath::Hue, 7, 6, true),
    roll13M(0, 3, 1, 2, 2, TColourPath::Hue, 3, 2, false),
    nothing13M(2),
    roll13M(0, 2, 3, 1, 1, TColourPath::ClearOtherThenGrabber, 0, 0, false),
};

}  // namespace

std::string_view EditionName(TEdition e) { return kNames[static_cast<int>(e)]; }

// The reference points into a constant table and stays valid. The edition is not range-checked.
const TEditionPaths& EditionPaths(TEdition e, TCustomCameraType t) {
  return t == TCustomCameraType::cct8M ? kPaths8M[static_cast<int>(e)]
                                       : kPaths13M[static_cast<int>(e)];
}
