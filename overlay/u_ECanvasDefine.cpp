/*
 * Packs stroke and message records into fixed little-endian byte layouts, and runs the optional
 * tablet module and the shared resampler for the program's life. ECanvasDefineStart and
 * ECanvasDefineEnd frame that life, and AddECanvasDefineUnit hands both to the unit list. Between
 * them PenGetPackets polls the module with PenTabletActive as the gate, so without a tablet
 * callers just get no packets. The module state sits in one file-local pointer, where null means
 * nothing is loaded.
 */
#include "overlay/u_ECanvasDefine.h"

#include <cstring>

#include "platform/core/program_dir.h"
#include "platform/core/units.h"
#include "platform/input/pen_tablet.h"

namespace lumi::overlay {

TTabletInfo TabletInfo;
TNearestResampler* NearestResampler = nullptr;
const char* const PenTabletModuleName = "Penbridge.so";

namespace {

// Shifting the value instead of copying memory fixes the byte order on every host: 0x01020304 is
// stored as 04 03 02 01.
void putU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// memcpy moves the bit pattern without breaking the aliasing rules, so a float comes back bit for
// bit; with IEEE floats 1.0f becomes 00 00 80 3F.
void putF32(uint8_t* p, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(p, v);
}
float getF32(const uint8_t* p) {
    uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void putPoint(uint8_t* p, const TRealPoint& pt) {
    putF32(p, pt.x);
    putF32(p + 4, pt.y);
    putF32(p + 8, pt.r);
}
TRealPoint getPoint(const uint8_t* p) { return {getF32(p), getF32(p + 4), getF32(p + 8)}; }

// getPackets and snd point into the loaded module, so they are valid only as long as module lives
// in the same object.
struct PenModuleState {
    std::unique_ptr<plat::input::Module> module;
    TPenMouseGetPackets getPackets = nullptr;
    TPenMouseSnd snd = nullptr;
    bool started = false;
};
PenModuleState* penModule = nullptr;

template <class F>
F lookup(plat::input::Module& m, const char* name) {
    return reinterpret_cast<F>(m.symbol(name));
}

} // namespace

void WriteDrawData(const RDrawData& d, uint8_t* out) {
    out[0] = uint8_t(d.Tool);
    putU32(out + 1, uint32_t(d.Color));
    putF32(out + 5, d.Thickness);
    putPoint(out + 9, d.SP);
    putPoint(out + 21, d.EP);
    putU32(out + 33, d.Time);
}

void WriteMsgData(const TMsgData& m, uint8_t* out) {
    out[0] = uint8_t(m.Msg);
    putPoint(out + 1, m.SP);
    putU32(out + 13, uint32_t(m.Rect.Left));
    putU32(out + 17, uint32_t(m.Rect.Top));
    putU32(out + 21, uint32_t(m.Rect.Right));
    putU32(out + 25, uint32_t(m.Rect.Bottom));
    putU32(out + 29, uint32_t(m.Data));
    putU32(out + 33, m.Time);
}

// The tool byte is tested before the first assignment, which is what keeps d untouched on failure.
// The numbers are not checked here; LoadPBFFromStream leaves that to Accepts, by way of
// SetDrawEvent.
bool ReadDrawData(const uint8_t* in, RDrawData& d) {
    if (in[0] >= kPenToolCount) return false;
    d.Tool = TPenTool(in[0]);
    d.Color = int32_t(getU32(in + 1));
    d.Thickness = getF32(in + 5);
    d.SP = getPoint(in + 9);
    d.EP = getPoint(in + 21);
    d.Time = getU32(in + 33);
    return true;
}

bool ReadMsgData(const uint8_t* in, TMsgData& m) {
    if (in[0] >= kDrawMsgCount) return false;
    m.Msg = TDrawMsg(in[0]);
    m.SP = getPoint(in + 1);
    m.Rect = {int32_t(getU32(in + 13)), int32_t(getU32(in + 17)), int32_t(getU32(in + 21)),
              int32_t(getU32(in + 25))};
    m.Data = int32_t(getU32(in + 29));
    m.Time = getU32(in + 33);
    return true;
}

void LoadPenTablet() {
    if (penModule) return;
    plat::input::TabletSystem& sys = plat::input::tabletSystem();
    // Without a tablet among the input devices the module is not even loaded.
    if (!sys.tabletPresent()) return;
    auto module = sys.openModule(plat::core::programFile(PenTabletModuleName));
    if (!module) return;
    auto* state = new PenModuleState;
    state->module = std::move(module);
    plat::input::Module& m = *state->module;
    auto start = lookup<TPenMouseStart>(m, "penmouse_start");
    auto device = lookup<TPenMouseDevice>(m, "penmouse_device");
    auto maxPressure = lookup<TPenMouseInt>(m, "penmouse_maxpressure");
    auto maxX = lookup<TPenMouseInt>(m, "penmouse_maxx");
    auto maxY = lookup<TPenMouseInt>(m, "penmouse_maxy");
    state->getPackets = lookup<TPenMouseGetPackets>(m, "penmouse_getpackets");
    state->snd = lookup<TPenMouseSnd>(m, "penmouse_snd");
    // Set before the test of start, so that UnloadPenTablet finds and frees a module that was
    // loaded but has no start function.
    penModule = state;
    if (!start) return;   // stays loaded until the end, but the tablet stays off
    // No hidden application window exists here: the module gets 0 as its window.
    start(0);
    state->started = true;
    TTabletInfo info;
    if (device) {
        const char* model = device();
        if (model) info.Model = model;
    }
    if (maxPressure) info.MaxPressure = maxPressure();
    if (maxX) info.MaxX = maxX();
    if (maxY) info.MaxY = maxY();
    // PenTabletActive needs a level above 0. A module without a pressure export still counts as
    // inactive, because MaxPressure stays 0.
    info.PreLevel = 15;
    TabletInfo = info;
}

void UnloadPenTablet() {
    if (!penModule) return;
    PenModuleState* state = penModule;
    // Cleared first, so PenTabletActive already answers false while snd runs. The delete comes
    // last because snd is code inside the module.
    penModule = nullptr;
    if (state->snd) state->snd();
    delete state;   // unloads the module
}

bool PenTabletActive() {
    return penModule && penModule->started && penModule->getPackets && TabletInfo.MaxPressure > 0 &&
           TabletInfo.PreLevel > 0;
}

// buffer must have room for kPenPacketBufferSize packets. A negative result from the module reads
// as no packets, and a reported 1500 comes back as 1024.
int PenGetPackets(TPenPacket* buffer) {
    if (!PenTabletActive()) return 0;
    int n = penModule->getPackets(buffer);
    if (n < 0) return 0;
    return n > kPenPacketBufferSize ? kPenPacketBufferSize : n;
}

void TNearestResampler::Transfer(plat::gfx::Bitmap& dst, const plat::gfx::IntRect& dstRect,
                                 const plat::gfx::Bitmap& src, const plat::gfx::IntRect& srcRect,
                                 const plat::gfx::Combine& combine, const plat::gfx::IntRect& dstClip) const {
    plat::gfx::stretchTransfer(dst, dstRect, src, srcRect, combine, dstClip);
}

void ECanvasDefineStart() {
    LoadPenTablet();
    if (!NearestResampler) NearestResampler = new TNearestResampler;
}

void ECanvasDefineEnd() {
    UnloadPenTablet();
    delete NearestResampler;
    NearestResampler = nullptr;
    TabletInfo = TTabletInfo{};
}

void AddECanvasDefineUnit(plat::core::UnitList& list) {
    list.add("ECanvasDefine", ECanvasDefineStart, ECanvasDefineEnd);
}

} // namespace lumi::overlay
