// The camera control's camera settings (focus, roll, hue), flips and colours by edition.
#include "camera/u_CustomVideocap.h"
#include "camera/u_CustomVideocap_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/core/log.h"
#include "platform/core/rounding.h"

using namespace plat::capture;
using namespace videocap_detail;
using plat::core::debugLog;
using plat::core::roundToInt;

// =============================================================================================
// Camera settings and the edition paths
// =============================================================================================

CameraControl* TCustomVideoCap::CameraCtl() const { return FVCap ? FVCap->query<CameraControl>() : nullptr; }
VideoProcAmp* TCustomVideoCap::ProcAmp() const { return FVCap ? FVCap->query<VideoProcAmp>() : nullptr; }

void TCustomVideoCap::ManualFocus(int32_t Value) {
    CameraControl* cc = CameraCtl();
    if (!cc) return;
    PropertyRange r;
    if (!succeeded(cc->getRange(CameraProperty::Focus, r))) return;
    if (Value >= r.min && Value <= r.max) cc->set(CameraProperty::Focus, Value, kFlagManual);
}

namespace {
// The current value of a camera property, -1 when it cannot be read.
template <class Ctl, class Prop>
int32_t ReadProperty(Ctl* ctl, Prop p) {
    int32_t v = -1, f = 0;
    if (!ctl || !succeeded(ctl->get(p, v, f))) return -1;
    return v;
}
}  // namespace

int32_t TCustomVideoCap::MFFocus() { return ReadProperty(CameraCtl(), CameraProperty::Focus); }

void TCustomVideoCap::Autofocus(uint32_t ADelay) {
    CameraControl* cc = CameraCtl();
    if (!cc) return;
    int32_t v = 0, f = 0;
    if (!succeeded(cc->get(CameraProperty::Focus, v, f))) {
        PropertyRange r;
        if (succeeded(cc->getRange(CameraProperty::Focus, r))) v = r.defaultValue;
    }
    cc->set(CameraProperty::Focus, v, kFlagAuto);
    if (FCameraType != TCustomCameraType::cct13M || !EditionPaths(FEdition, FCameraType).autofocusWaitAndFix) return;
    WaitWithMessages(ADelay);
    ProcessMessages();
    // Other actions ran inside the wait: the camera may be gone or another one bound.
    cc = CameraCtl();
    if (cc && succeeded(cc->get(CameraProperty::Focus, v, f))) cc->set(CameraProperty::Focus, v, kFlagManual);
}

void TCustomVideoCap::GetFocusRange(int32_t& Amin, int32_t& Amax, int32_t& AValue) {
    CameraControl* cc = CameraCtl();
    if (!cc) return;
    PropertyRange r;
    if (succeeded(cc->getRange(CameraProperty::Focus, r))) {
        Amin = r.min;
        Amax = r.max;
        AValue = r.defaultValue;
    }
    int32_t v = 0, f = 0;
    if (succeeded(cc->get(CameraProperty::Focus, v, f))) AValue = v;
    else debugLog("Get Focus Range Error");
}

int32_t TCustomVideoCap::Roll() { return ReadProperty(CameraCtl(), CameraProperty::Roll); }

void TCustomVideoCap::SetRoll(int32_t v) {
    CameraControl* cc = CameraCtl();
    if (!cc) return;
    cc->set(CameraProperty::Roll, v, 1);
    Raise(OnChangeFilter);
}

int32_t TCustomVideoCap::Hue() { return ReadProperty(ProcAmp(), AmpProperty::Hue); }

void TCustomVideoCap::SetHue(int32_t v) {
    if (VideoProcAmp* amp = ProcAmp()) amp->set(AmpProperty::Hue, v, 1);
}

// A stand-in camera is told what the roll and hue numbers of the camera this edition drives do, so
// that it shows the picture that camera would. Where two meanings share a number the plain flips
// win; the upright roll and the 180-degree "off" roll show the picture as it is.
void TCustomVideoCap::TellFirmwareEffects() {
    FirmwareEffects* fx = FVCap ? FVCap->query<FirmwareEffects>() : nullptr;
    if (!fx) return;
    const TEditionPaths& p = EditionPaths(FEdition, FCameraType);
    constexpr unsigned H = FirmwareEffects::FlipHorizontal, V = FirmwareEffects::FlipVertical;
    std::map<int32_t, unsigned> roll, hue;
    if (p.flip == TFlipPath::Roll || p.rotate180 == TFlipPath::Roll) {
        if (p.defaultRoll >= 0) roll.emplace(p.defaultRoll, 0u);
        if (p.rotate180 == TFlipPath::Roll) roll.emplace(p.roll180Off, 0u);
        if (p.flip == TFlipPath::Roll) {
            roll.emplace(p.rollBoth, H | V);
            roll.emplace(p.rollHorz, H);
            roll.emplace(p.rollVert, V);
        }
        if (p.rotate180 == TFlipPath::Roll) roll.emplace(p.roll180On, H | V);
    }
    if (p.colour == TColourPath::Hue) {
        hue.emplace(p.hueGray, FirmwareEffects::Grey);
        hue.emplace(p.hueInvert, FirmwareEffects::Invert);
    }
    fx->setEffectCodes(std::move(roll), std::move(hue));
}

void TCustomVideoCap::DefaultRoll() {
    // Only a camera that makes the edition's flips of its roll numbers is given them; any other
    // camera's roll turns its picture by degrees, and it keeps its own (as its hue is kept).
    const int r = EditionPaths(FEdition, FCameraType).defaultRoll;
    if (r >= 0 && FRollOffered) SetRoll(r);
}

void TCustomVideoCap::ApplyRollPath() {
    const TEditionPaths& p = EditionPaths(FEdition, FCameraType);
    if (FFlipHorizontal && FFlipVertical) SetRoll(p.rollBoth);
    else if (FFlipHorizontal) SetRoll(p.rollHorz);
    else if (FFlipVertical) SetRoll(p.rollVert);
    // Neither flip: the picture stands upright again. An edition without a default roll turns it
    // back by its roll for the 180-degree turn switched off, instead of leaving the last flip on.
    else if (p.defaultRoll < 0 && p.rotate180 == TFlipPath::Roll) SetRoll(p.roll180Off);
    else DefaultRoll();
}

void TCustomVideoCap::SetOutputFlips(WindowlessRenderer& renderer, bool horz, bool vert) {
    renderer.setOutputRect(0, {horz ? 1.f : 0.f, vert ? 1.f : 0.f, horz ? 0.f : 1.f, vert ? 0.f : 1.f});
}

// The mirror and the upside-down turn the control makes itself (renderer or grabber), from the
// buttons' state alone: a flip or the 180-degree turn that the camera does not make by its roll.
// Turning by 180 degrees is both flips, so it undoes a flip the control makes as well.
void TCustomVideoCap::ControlFlips(bool& horz, bool& vert) const {
    const TEditionPaths& p = EditionPaths(FEdition, FCameraType);
    auto byControl = [this](TFlipPath path) {
        return path == TFlipPath::Renderer || (path == TFlipPath::Roll && !FRollOffered);
    };
    const bool turned = FSupport180 && byControl(p.rotate180);
    const bool flips = byControl(p.flip);
    horz = (flips && FFlipHorizontal) != turned;
    vert = (flips && FFlipVertical) != turned;
}

void TCustomVideoCap::ApplyControlFlips() {
    bool horz = false, vert = false;
    ControlFlips(horz, vert);
    if (FVMR9Filter) SetOutputFlips(*FVMR9Filter, horz, vert);
    if (EffectsWindowExists()) {
        FGrabberCB->SetFlipHorz(horz);
        FGrabberCB->SetFlipVert(vert);
    }
}

void TCustomVideoCap::ApplyFlip() {
    const TEditionPaths& p = EditionPaths(FEdition, FCameraType);
    if (p.flip == TFlipPath::Roll && FRollOffered) ApplyRollPath();
    ApplyControlFlips();
    Raise(OnChangeFilter);
}

void TCustomVideoCap::SetHorizontal(bool v) {
    FFlipHorizontal = v;
    ApplyFlip();
}

void TCustomVideoCap::SetVertical(bool v) {
    FFlipVertical = v;
    ApplyFlip();
}

void TCustomVideoCap::SetSupport180(bool v) {
    FSupport180 = v;
    FFlipHorizontal = false;
    FFlipVertical = false;
    const TEditionPaths& p = EditionPaths(FEdition, FCameraType);
    if (p.rotate180 == TFlipPath::Roll && FRollOffered) SetRoll(v ? p.roll180On : p.roll180Off);
    ApplyControlFlips();
    Raise(OnChangeFilter);
}

void TCustomVideoCap::ApplyColourPath(bool invertWrite) {
    const TEditionPaths& p = EditionPaths(FEdition, FCameraType);
    const bool value = invertWrite ? FInvertColor : FGrayscale;
    // Both grabber flags follow the control's, so that a flag another write cleared goes too.
    auto grabberPath = [&] {
        if (EffectsWindowExists() && (FGrayscale || FInvertColor)) {
            FGrabberCB->SetInvertColor(FInvertColor);
            FGrabberCB->SetGrayscale(FGrayscale);
        } else {
            RebuildPreview();
        }
    };
    auto clearOther = [&] {
        if (invertWrite) FGrayscale = false;
        else FInvertColor = false;
    };
    switch (p.colour) {
    case TColourPath::Grabber: grabberPath(); break;
    case TColourPath::Hue:
        clearOther();
        // A camera without the edition's hue effects (a UVC camera) is stood in for by the grabber.
        if (FHueOffered) SetHue(value ? (invertWrite ? p.hueInvert : p.hueGray) : 0);
        else grabberPath();
        break;
    case TColourPath::ClearOther: clearOther(); break;
    case TColourPath::ClearOtherThenGrabber:
        clearOther();
        grabberPath();
        break;
    }
}

void TCustomVideoCap::SetGrayscale(bool v) {
    FGrayscale = v;
    ApplyColourPath(false);
    Raise(OnChangeFilter);
}

void TCustomVideoCap::SetInvertColor(bool v) {
    FInvertColor = v;
    ApplyColourPath(true);
    Raise(OnChangeFilter);
}

void TCustomVideoCap::ShowDialog_Filter(plat::core::Handle AHandle) {
    PropertyPages* pages = FVCap ? FVCap->query<PropertyPages>() : nullptr;
    if (pages && pages->hasPages()) pages->showPages(AHandle, 30, 30);
}

void TCustomVideoCap::ShowDialog_Pin(plat::core::Handle AHandle) {
    if (!FVCap) return;
    ClearGraph();
    StreamConfig* conf = FBuilder ? FBuilder->findStreamConfig(major::video(), *FVCap) : nullptr;
    if (auto* pages = dynamic_cast<PropertyPages*>(conf); pages && pages->hasPages()) pages->showPages(AHandle, 30, 30);
    StartPreview();
}
