#pragma once
// The raster drawing canvas of the transparent pen: a 32-bit drawing over a background picture.
// Pointer and tablet input become stroke records that the stroke thread renders; every recorded
// record is kept in an event queue that is written to and replayed from the stroke stream; a
// 30-step undo stack holds rectangle snapshots; the canvas zooms from 100 % to 300 % inside its
// parent, takes a plain colour or a picture as background and writes its picture to a file.
// Over the drawing lie layers: movable pictures, a stamp that follows the pointer and blinking
// accent strokes; the figure tool turns a drawn stroke into straight lines or an ellipse.
//
// The canvas is a model without a window of its own: its owner shows the drawing with its layers
// (PaintTo, for each rectangle reported by Callback_Drawing or DrawingChanged), feeds it the mouse
// and tells it its parent's size.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "overlay/u_ECanvasDefine.h"
#include "overlay/u_EDrawThread.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/timer.h"

namespace lumi::overlay {

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

using TDrawEventProc = std::function<void(const TDrawData& Data)>;
using TDrawMsgProc = std::function<void(const TMsgData& Msg)>;
using TDrawBMPBGProc = std::function<void(const plat::gfx::Bitmap& Drawing)>;
using TDrawColorBGProc = std::function<void(TColor Color)>;
using TDrawMouseDownProc = std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)>;

// One point of the figure recogniser's lists.
struct TAdjustInfo {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TAdjustInfo&, const TAdjustInfo&) = default;
};

// The file name's extension in upper case, with its dot (".BMP").
std::string UpperExtension(const std::string& FileName);

// What a stroke drawn with the figure tool is taken for.
enum TFigureKind : int { fkNone = 0, fkPolyline = 1, fkEllipse = 2 };
// Points: the stroke as drawn. Vertices receives the polyline's vertices, or the top-left and
// bottom-right corners of the ellipse's box. AdjustAngle: a turn sharper than this angle (in
// degrees, 100 to 150) at a point makes a corner.
int RecogniseFigure(const std::vector<TAdjustInfo>& Points, int AdjustAngle, std::vector<TAdjustInfo>& Vertices);

// Paces a blinking layer: every 120 ms the main thread runs its step, until destroyed. Only the
// pace is needed, so a timer of the main thread gives it (nothing wakes between the steps).
class TBlinkThread {
public:
    static constexpr uint32_t kStepMs = 120;
    static constexpr int kFirstCount = -25;
    // One step of the blink: the next master alpha after Alpha, Count turning round at 0 and 255.
    // From 255 the alpha runs 230, 205, ..., 5, 0, 25, ..., 250, 255, 230, ... (22 steps).
    static uint8_t NextAlpha(uint8_t Alpha, int& Count);

    explicit TBlinkThread(std::function<void()> OnStep);
    TBlinkThread(const TBlinkThread&) = delete;
    TBlinkThread& operator=(const TBlinkThread&) = delete;

    int FCount = kFirstCount;

private:
    std::function<void()> FOnStep;
    plat::ui::Timer FTimer;
};

// A picture over the drawing. Location is in drawing pixels (as shown); Bitmap blends over the
// drawing with its master alpha; Scale is the canvas zoom when the layer was made.
class TCanvasLayer {
public:
    virtual ~TCanvasLayer() = default;
    plat::gfx::Bitmap Bitmap;
    plat::gfx::RectF Location;
    float Scale = 1;
    plat::gfx::IntRect Bounds() const;   // Location rounded outward
};

// A picture layer (tag 0) or the stamp layer (tag 999). A picture layer can be moved (dragged
// inside) and resized (dragged at its bottom-right corner) while it has its rubber band.
class TUserBitmapLayer : public TCanvasLayer {
public:
    static constexpr int kStampTag = 999;
    int Tag = 0;
    bool RubberBand = false;
};

// An accent stroke that blinks until the next press.
class TBlinkBitmaplayer : public TCanvasLayer {
public:
    ~TBlinkBitmaplayer() override { FBlinkThread.reset(); }
    std::unique_ptr<TBlinkThread> FBlinkThread;
};

struct TUndoData {
    TPenTool PenTool = ptNone;
    plat::gfx::Bitmap BackBuf;
    plat::gfx::IntRect Area;
    float Scale = 1;
};

class TUndoClass {
public:
    static constexpr size_t kCapacity = 30;
    size_t Count() const { return FItems.size(); }
    // On a full stack the oldest entry goes first.
    void Push(std::unique_ptr<TUndoData> Data);
    std::unique_ptr<TUndoData> Pop();   // nullptr when empty
    void Clear() { FItems.clear(); }
private:
    std::deque<std::unique_ptr<TUndoData>> FItems;
};

class TDrawCanvas {
public:
    static constexpr int kMinZoom = 100, kMaxZoom = 300;

    // w x h: the creation size (also the parent's size until SetParentSize). Transparent: the
    // drawing has per-pixel alpha. The stroke thread starts at once.
    static constexpr int kRubberBandGrip = 6;   // px of a layer's corner that resize it
    TDrawCanvas(int w, int h, bool Transparent);
    virtual ~TDrawCanvas();
    TDrawCanvas(const TDrawCanvas&) = delete;
    TDrawCanvas& operator=(const TDrawCanvas&) = delete;

    // Callbacks (each optional).
    TOnRect Callback_Drawing;
    TOnRect Callback_SelectRect;
    TPenToolProc Callback_ChangeTool;
    TPenColorProc Callback_ChangeColor;
    TPenThicknessProc Callback_ChangeThickness;
    TDrawEventProc Callback_DrawEvent;
    TDrawMsgProc Callback_DrawMsg;
    TDrawBMPBGProc Callback_DrawBmpBG;
    TDrawColorBGProc Callback_DrawColorBg;
    TDrawMouseDownProc Callback_MouseDown;
    std::function<void()> Callback_Once;
    // Asked to drag the canvas's window (stands for the press on its caption).
    std::function<void()> Callback_DragWindow;
    // A picture file given to LoadImage, SetStamp or SetBackGround is missing or cannot be read
    // (damaged, cut short, a metafile); the canvas stays as it was.
    std::function<void(const std::string& FileName)> Callback_PictureNotRead;
    // The picture on screen (the owner's paint buffer, canvas pixels) on which the rubber band of
    // a dragged rectangle, ellipse or line is drawn by inverting pixels; none when null.
    plat::gfx::Bitmap* RubberBandTarget = nullptr;

    // Properties.
    float PenWidth() const { return FPenWidth; }
    void SetPenWidth(float Value);
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor Value);
    TPenTool PenTool() const { return FPenTool; }
    void SetPenTool(TPenTool Value);
    int MouseSen() const { return FMouseSen; }
    void SetMouseSen(int Value);
    int AdjustAngle() const { return FAdjustAngle; }
    void SetAdjustAngle(int Value);
    TColor BGColor() const { return FBGColor; }
    size_t UndoCount() const { return FUndo.Count(); }
    bool IsDraw() const { return FIsDraw; }
    float Scale() const { return FZoomValue; }

    // Placement in the parent (pixels); the canvas always covers its parent.
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetParentSize(int w, int h);
    // Moves the canvas: centred when narrower than the parent, else kept covering it.
    void SetPosition(int x, int y);

    plat::gfx::Bitmap& DrawBitmap() { return FBitmap; }
    const plat::gfx::Bitmap& BaseBitmap() const { return FBaseBitmap; }
    TDrawThread& DrawThread() { return *FDrawThread; }
    const std::deque<TDrawDataPtr>& DrawEvents() const { return FDrawEvent; }

    // Drawing by program and by the stream reader. A damaged record (see TDrawThread::Accepts) is
    // neither drawn nor recorded: false.
    bool SetDrawEvent(TPenTool Tool, TColor AColor, float AWidth, const TRealPoint& SP, const TRealPoint& EP);
    void SetDrawMsg(TDrawMsg DrawMsg, int32_t Data, const TIntRect& Rect, const TRealPoint& SP);
    virtual void RecordDrawEvent(TPenTool Tool, TColor Color, float Width, const TRealPoint& SP,
                                 const TRealPoint& EP, uint32_t Time);
    virtual void RecordAccentEvent(TPenTool Tool, TColor Color, float Width, const TRealPoint& SP,
                                   const TRealPoint& EP, uint32_t Time);
    void ClearEvent();
    void ClearAccentEvent();

    // The stroke stream: a headerless run of 37-byte records. Send returns the number of records
    // (-1 without a stream); Load replays the whole records and returns the bytes it used.
    int SendPBFToStream(std::vector<uint8_t>* Stream);
    size_t LoadPBFFromStream(const std::vector<uint8_t>& Stream);

    virtual void EraserAll();
    virtual void Clear();
    void Undo();
    void ClearUndo() { FUndo.Clear(); }

    virtual void ScaleTo(int Percent);
    virtual void SetZoom(int Percent);
    virtual int SetZoomRect(const TIntRect& Area);

    virtual void SetBackGround(TColor Color);
    virtual void SetBackGround(const plat::gfx::Bitmap& Picture);
    virtual void SetBackGround(const std::string& FileName);
    void GetBackGround(plat::gfx::Bitmap* Bmp) const;
    void SendToBitmap(plat::gfx::Bitmap* Bmp) const;
    bool SendToFile(const std::string& FileName) const;

    // Gestures; X and Y are canvas pixels (a tablet packet's screen position wins when present).
    virtual void FOnMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void FOnMouseMove(TShiftState Shift, int X, int Y);
    virtual void FOnMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // A double click: picture layers are drawn into the drawing.
    void FOnDblClick();

    // Picture layers, the stamp and blinking accents over the drawing (bottom first).
    const std::vector<std::unique_ptr<TCanvasLayer>>& Layers() const { return FLayers; }
    int UserLayerCount() const;
    TUserBitmapLayer* FindStampLayer() const;
    // The topmost picture or stamp layer under a point of the drawing, or null.
    TUserBitmapLayer* LayerAt(int X, int Y) const;
    bool MultiLoadImage() const { return FIsMultiLoadImage; }
    void SetMultiLoadImage(bool Value) { FIsMultiLoadImage = Value; }
    // A picture on a movable layer centred in the parent; with Transparent the pixels of
    // TransparentColor are keyed out. The file form reads ".BMP" and ".JPG"; a picture metafile
    // (".WMF", ".EMF") cannot be read on this system and is refused. False when nothing was loaded.
    virtual bool LoadImage(const plat::gfx::Bitmap& Picture, bool Transparent, TColor TransparentColor);
    virtual bool LoadImage(const std::string& FileName, bool Transparent, TColor TransparentColor);
    // A stamp that follows the pointer (its top-left pixel's colour keyed out); each click stamps
    // it into the drawing. The tool becomes ptStamp.
    bool SetStamp(const plat::gfx::Bitmap& Picture);
    bool SetStamp(const std::string& FileName);
    // Keep: picture and stamp layers are drawn into the drawing (each with an undo snapshot)
    // before they go; otherwise every layer, blinking ones included, just goes.
    virtual void FlattenLayers(bool Keep);
    // The drawing with its layers over it, for Area (canvas pixels) of Dst (same coordinates).
    void PaintTo(plat::gfx::Bitmap& Dst, const plat::gfx::IntRect& Area) const;

protected:
    // Work for the end of each stroke-thread step that drew everything queued (main thread), e.g.
    // a derived canvas pushing what changed to its windows. May be called at any
    // time, also from a derived constructor; an empty callback stops it. A derived class that
    // installs one clears it first thing in its destructor, before its own members go.
    void SetDrawIdle(TOnIdle Callback) { FDrawThread->SetOnIdle(std::move(Callback)); }
    virtual void DrawingChanged(const plat::gfx::IntRect& Rect);
    // The canvas (and its parent) become w x h at zoom 1, keeping the drawing and the background
    // where they are: what lies beyond the new size goes, a new area shows the background colour
    // (nothing on a transparent drawing). What is still queued is drawn first.
    void ResizeCanvas(int w, int h);
    virtual void CommitBackground();
    virtual void PushUndo();
    virtual void PopUndo();
    void ReportMsg(TDrawMsg Msg, const TRealPoint& SP, const TIntRect& Rect, int32_t Data);

private:
    struct Position {
        TRealPoint p;
        bool tablet = false;
        uint32_t pressure = 0;
    };
    Position ReadPosition(int X, int Y, std::vector<TPenPacket>* all = nullptr);
    float PointR(TPointKind Kind, const Position& pos);
    void QueueStroke(TPenTool Tool, TColor Color, float Width, const TRealPoint& SP, const TRealPoint& EP);
    void GrowUndoRect(const TRealPoint& p);
    plat::gfx::Bitmap PlainBitmap(int w, int h) const;
    static bool IsFreehand(TPenTool t);
    // Layers.
    // The picture of a ".BMP" or ".JPG" file; otherwise why not (a file of another kind is left
    // alone, one that cannot be read is also told through Callback_PictureNotRead).
    const char* ReadPicture(const std::string& FileName, plat::gfx::Bitmap& Picture) const;
    void BeforeFirstLayer();
    void AddImageLayer(const plat::gfx::Bitmap& Picture, bool Transparent, TColor TransparentColor);
    void AddStampLayer(const plat::gfx::Bitmap& Picture, bool Keyed);
    void BlendIntoDrawing(const TCanvasLayer& Layer, const plat::gfx::IntRect& r);
    void Stamp();
    void CentreStamp(int X, int Y);
    void RemoveBlinkLayers();
    void RemoveImageLayers();
    void LayerChanged(const plat::gfx::IntRect& Before, const TCanvasLayer& Layer);
    // The layers' part of a press and a release; true when the gesture ends there.
    bool PressOnLayers(TMouseButton Button, TShiftState Shift, int X, int Y);
    bool ReleaseOnLayers(TMouseButton Button, int X, int Y);
    void DragLayer(int X, int Y);
    void CutArea(const plat::gfx::IntRect& Area);
    // Figures and accents.
    void AddAdjustPoint(const TRealPoint& p);
    plat::gfx::IntRect GrownUndoRect() const;
    void FinishFigure();
    void RenderAccent();
    void AddBlinkLayer(const plat::gfx::Bitmap& Accent, const plat::gfx::IntRect& r);
    // Both bitmaps resampled to zoom s of the canvas size; no message.
    bool Rescale(float s);
    void InvertRubberBand();

    TColor FPenColor = 0xFF0000;
    TPenTool FPenTool = ptPen;
    std::mutex FAccentCriticalSection;
    plat::gfx::Bitmap FBitmap;       // the drawing
    plat::gfx::Bitmap FBaseBitmap;   // the background
    plat::gfx::Bitmap FBackBuffer;   // the drawing at the last press
    TColor FBGColor = 0xFFFFFF;
    int FMinCanvasWidth, FMinCanvasHeight;
    int FCanvasWidth, FCanvasHeight;
    std::deque<TDrawDataPtr> FDrawEvent;
    std::deque<TDrawDataPtr> FAccentEvent;
    int FMouseSen = 2;
    TSpeedWidth FSpeed;
    int FAdjustAngle = 100;
    float FZoomValue = 1;
    bool FIsDraw = false;
    plat::gfx::IntRect FUndoRect;
    TUndoClass FUndo;
    float FPenWidth = 3;
    plat::gfx::IntRect FAreaRect;   // left/top: the start; right/bottom: the current corner
    int FLeft = 0, FTop = 0, FWidth, FHeight, FParentWidth, FParentHeight;
    bool FTransparent;
    int FPointerX = 0, FPointerY = 0;   // the pointer's last position on the canvas
    TColor FTransparentColor = 0xFFFFFF;
    bool FIsMultiLoadImage = false;
    bool FDblClickFlattens = false;
    TAdjustInfo FAdjustPoint1;
    std::vector<TAdjustInfo> FAdjustPointList;
    std::vector<TAdjustInfo> FDrawPointList;
    struct LayerDrag {
        TUserBitmapLayer* layer = nullptr;
        bool resize = false;
        int x = 0, y = 0;
        plat::gfx::RectF from;
    } FLayerDrag;
    std::vector<std::unique_ptr<TCanvasLayer>> FLayers;
    // Last: destroyed (stopped and joined) before the bitmaps it renders into.
    std::unique_ptr<TDrawThread> FDrawThread;
};

} // namespace lumi::overlay
