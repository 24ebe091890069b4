#pragma once
// What every part of the transparent pen shares: the tools and canvas messages, the stroke point
// and stroke record (also the record of the stroke stream), the queued stroke object, the pen
// tablet and its optional module, the pen callbacks and the nearest resampler of the raster canvas.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/transfer.h"

namespace plat::core {
class UnitList;
}

namespace lumi::overlay {

// Colour value: low byte red, then green, then blue; high byte 0.
using TColor = int32_t;

enum TPenTool : uint8_t {
    ptNone, ptPen, ptBrush, ptMarker, ptEraser, ptEraserRect, ptArea, ptMove, ptRectangle, ptCircle,
    ptLine, ptUnderline, ptStamp, ptPosition, ptAdjustFigure, ptAccent, ptCopy
};
constexpr uint8_t kPenToolCount = 17;

enum TDrawMsg : uint8_t {
    dmNone, dmNew, dmPenPosition, dmPenColor, dmPenThickness, dmEraserAll, dmZoom, dmColorBoard, dmMove
};
constexpr uint8_t kDrawMsgCount = 9;

// One stroke point: canvas pixels and the tool's r (opacity cap, dab radius or width).
struct TRealPoint {
    float x = 0;
    float y = 0;
    float r = 0;
    friend bool operator==(const TRealPoint&, const TRealPoint&) = default;
};

// One stroke record. In the stroke stream it is 37 bytes, packed and little-endian: Tool at 0,
// Color at 1, Thickness at 5, SP at 9 (x, y, r), EP at 21, Time at 33.
struct RDrawData {
    TPenTool Tool = ptNone;
    TColor Color = 0;
    float Thickness = 0;
    TRealPoint SP;
    TRealPoint EP;
    uint32_t Time = 0;
    friend bool operator==(const RDrawData&, const RDrawData&) = default;
};

struct TIntRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TIntRect&, const TIntRect&) = default;
};

// One canvas message, 37 bytes packed: Msg at 0, SP at 1, Rect at 13, Data at 29, Time at 33.
struct TMsgData {
    TDrawMsg Msg = dmNone;
    TRealPoint SP;
    TIntRect Rect;
    int32_t Data = -1;
    uint32_t Time = 0;
    friend bool operator==(const TMsgData&, const TMsgData&) = default;
};

constexpr size_t kDrawDataSize = 37;
constexpr size_t kMsgDataSize = 37;

// Byte-exact records, independent of the host's padding and byte order.
void WriteDrawData(const RDrawData& d, uint8_t* out);    // kDrawDataSize bytes
void WriteMsgData(const TMsgData& m, uint8_t* out);      // kMsgDataSize bytes
// False (and d untouched) when the tool byte is not a known tool.
bool ReadDrawData(const uint8_t* in, RDrawData& d);
// False (and m untouched) when the message byte is not a known message.
bool ReadMsgData(const uint8_t* in, TMsgData& m);

// A stroke record on its way between the canvas, the stroke thread and the event queues; whoever
// takes one out of a queue owns it.
class TDrawData {
public:
    TDrawData() = default;
    explicit TDrawData(const RDrawData& d) : DrawInfo(d) {}
    RDrawData DrawInfo;
};
using TDrawDataPtr = std::unique_ptr<TDrawData>;

struct TTabletInfo {
    std::string Model;
    std::string Driver;
    int32_t MaxPressure = 0;
    int32_t MaxX = 0;
    int32_t MaxY = 0;
    int32_t PreLevel = 0;
};
// The pen tablet; all zero and empty unless a tablet module runs.
extern TTabletInfo TabletInfo;

using TPenToolProc = std::function<void(TPenTool PenTool)>;
using TPenColorProc = std::function<void(TColor PenColor)>;
using TPenThicknessProc = std::function<void(float Value)>;

// One packet of the tablet module: screen pixels and pressure (0 .. MaxPressure).
struct TPenPacket {
    int32_t X = 0;
    int32_t Y = 0;
    uint32_t Pressure = 0;
};
static_assert(sizeof(TPenPacket) == 12, "a module packet is 12 bytes");
constexpr int kPenPacketBufferSize = 1024;

// The module's file in the program folder and its exports (C linkage).
extern const char* const PenTabletModuleName;
using TPenMouseStart = int32_t (*)(uintptr_t window);
using TPenMouseDevice = const char* (*)();
using TPenMouseInt = int32_t (*)();
using TPenMouseGetPackets = int32_t (*)(TPenPacket* buffer);
using TPenMouseSnd = void (*)();

// Probes for a tablet and, when the kernel lists one, loads and starts the module of the program
// folder and fills TabletInfo. Every failure is silent and leaves the tablet off.
void LoadPenTablet();
// Stops (penmouse_snd) and unloads the module when it is loaded.
void UnloadPenTablet();
// True when a module started and reported a usable pressure range (MaxPressure > 0).
bool PenTabletActive();
// The packets that arrived since the last call, at most kPenPacketBufferSize; 0 when the tablet
// is not active.
int PenGetPackets(TPenPacket* buffer);

// The nearest-neighbour resampler used for every scaled copy of the raster canvas.
class TNearestResampler {
public:
    void Transfer(plat::gfx::Bitmap& dst, const plat::gfx::IntRect& dstRect, const plat::gfx::Bitmap& src,
                  const plat::gfx::IntRect& srcRect, const plat::gfx::Combine& combine,
                  const plat::gfx::IntRect& dstClip = {}) const;
};
extern TNearestResampler* NearestResampler;

// Unit start (LoadPenTablet, then the resampler) and end (UnloadPenTablet, the resampler freed,
// TabletInfo cleared).
void ECanvasDefineStart();
void ECanvasDefineEnd();
void AddECanvasDefineUnit(plat::core::UnitList& list);

} // namespace lumi::overlay
