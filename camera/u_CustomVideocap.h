#pragma once
// TCustomVideoCap: the camera control. It finds the capture devices, binds the chosen camera into
// a capture graph, selects a capture format, shows the live picture in its own window (directly,
// or through the effects chain: decoder, rotate, colour converter, frame grabber, child window),
// grabs frames for stills and recordings, drives the camera's focus, roll and hue, and places the
// picture by zoom and position, with selection and full screen.
//
// Everything runs on the main thread except TSampleGrabberCB::BufferCB, which runs on the graph's
// streaming thread and talks to the control only by posted messages.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/u_CameraEdition.h"
#include "platform/core/event.h"
#include "platform/core/messages.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/geometry.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/filters.h"
#include "platform/media/capture/graph.h"
#include "platform/media/capture/video_panel.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/frame_source.h"

namespace plat::ui {
class Form;
class Panel;
}  // namespace plat::ui

enum TVideoRotationType { vrtNone, vrt90, vrt180, vrt270, vrtFlipHorz, vrtFlipVert };

// Pixel format of grabbed frames: the device's own, or a fixed layout (24-bit at creation).
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

using TRect = plat::gfx::IntRect;            // Left, Top, Right, Bottom as left, top, right, bottom
using TvgRect = plat::gfx::RectF;
using TvgBitmap = plat::gfx::Bitmap;
struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
using TGuid = plat::capture::Guid;
using TMouseButton = plat::capture::MouseButton;
using TShiftState = int;

class TCustomVideoCap;
using TNotifyEvent = std::function<void(TCustomVideoCap* Sender)>;
namespace plat::ui {
class Timer;
}

using TOnCapturedEvent = std::function<void(TCustomVideoCap* Sender, TvgBitmap& Image)>;
using TOnSelectionRect = std::function<void(TCustomVideoCap* Sender, const TRect& ARect)>;
using TOnRecording = std::function<void(TCustomVideoCap* Sender, int64_t ATimeStamp)>;
using TOnAborted = std::function<void(TCustomVideoCap* Sender, int32_t hr)>;
using TMouseEvent = std::function<void(TCustomVideoCap* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TCustomVideoCap* Sender, TShiftState Shift, int X, int Y)>;

// Window messages of the control.
constexpr uint32_t WM_GRAPHNOTIFY = plat::core::WM_USER + 1;      // $0401
constexpr uint32_t WM_FRAMECAPTURED = plat::core::WM_USER + 2;    // $0402
constexpr uint32_t WM_FIRSTFRAME = plat::core::WM_USER + 3;       // $0403
constexpr uint32_t WM_EXITFULLSCREEN = plat::core::WM_USER + 4;   // $0404
constexpr uint32_t WM_CAPTUREVIDEO = plat::core::WM_USER + 5;     // $0405
constexpr uint32_t WM_SELECTIONRECT = plat::core::WM_USER + 6;    // $0406

// One stream capability of the camera.
struct TVCapMode {
    TGuid MediaType;
    TGuid MediaSubType;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitCount = 0;
    double FrameRate = 0;
    double MinFrameRate = 0;
    double MaxFrameRate = 0;
};

struct TSubTypeName {
    TGuid (*SubType)();
    const char* Name;
};

// One enumerated device.
class TCapDeviceInfo {
public:
    TCapDeviceInfo(std::string aDeviceName, std::string aDeviceNameInList, plat::capture::MonikerPtr aMoniker)
        : DeviceName(std::move(aDeviceName)), DeviceNameInList(std::move(aDeviceNameInList)), Moniker(std::move(aMoniker)) {}
    std::string DeviceName;
    std::string DeviceNameInList;
    plat::capture::MonikerPtr Moniker;
};
using TCapDeviceList = std::vector<std::unique_ptr<TCapDeviceInfo>>;

// A string list whose items carry a number (the item's object).
struct TStringItem {
    std::string Text;
    intptr_t Object = 0;
};
using TStringList = std::vector<TStringItem>;

// The frame callback: effects in place, one copy per request, messages to the owner window.
class TSampleGrabberCB : public plat::capture::GrabberCallback {
public:
    TSampleGrabberCB();
    ~TSampleGrabberCB() override;

    plat::capture::Result BufferCB(double SampleTime, uint8_t* pBuffer, long BufferLen);
    plat::capture::Result bufferCB(double t, uint8_t* b, long n) override { return BufferCB(t, b, n); }

    void ClearBuffer();
    // The copy for a still made of data instead of a frame that passes (a frozen picture).
    void SetBuffer(const std::vector<uint8_t>& data);
    // Keeps the last few frames that pass, with their times (the direct graph: compressed frames
    // are small), so that a still of the picture on show can be the very frame it shows.
    void SetKeepRecent(bool v);
    void ClearRecent();
    // Makes the kept frame of that time the copy for a still; false when none is kept.
    bool TakeRecent(double time);
    void DisableBufferAccess() { FLock.lock(); }
    void EnableBufferAccess() { FLock.unlock(); }

    // Read while holding the buffer access.
    const uint8_t* Buffer() const { return FBuffer.data(); }
    uint32_t BufferLength() const { return FBuffLen; }

    plat::core::Handle Owner() const { return FOwner.load(); }
    void SetOwner(plat::core::Handle h) { FOwner = h; }
    bool GrabbingEnabled() const { return FEnable.load(); }
    void SetGrabbingEnabled(bool v) { FEnable = v; }

    // Settings written by the main thread; the streaming thread takes one snapshot per frame.
    bool InvertColor() const;
    void SetInvertColor(bool v);
    bool Grayscale() const;
    void SetGrayscale(bool v);
    bool FlipHorz() const;
    void SetFlipHorz(bool v);
    bool FlipVert() const;
    void SetFlipVert(bool v);
    TRect SelectionRect() const;
    void SetSelectionRect(const TRect& r);
    bool SelectionMode() const;
    void SetSelectionMode(bool v);
    TPoint VideoSize() const;   // X = cx, Y = cy
    void SetVideoSize(int cx, int cy);

private:
    struct TSettings {
        bool FInvertColor = false, FGrayscale = false, FFlipHorz = false, FFlipVert = false;
        TRect FSelectionRect;
        bool FSelectionMode = false;
        int cx = 0, cy = 0;
    };
    std::vector<uint8_t> FBuffer;
    uint32_t FBuffLen = 0;
    std::atomic<plat::core::Handle> FOwner{0};
    std::atomic<bool> FEnable{false};
    std::mutex FLock;
    mutable std::mutex FSettingsLock;
    TSettings FSettings;
    std::vector<uint8_t> FRow;   // one row of work space for the upside-down flip
    struct TRecent {
        double time = -1;
        std::vector<uint8_t> data;
    };
    // The renderer shows a frame at most the decode pool's places behind the newest one.
    static constexpr size_t kRecent = plat::capture::FramePipeline::kMostInPool + 3;
    std::atomic<bool> FKeepRecent{false};
    std::mutex FRecentLock;
    TRecent FRecent[kRecent];
    size_t FRecentNext = 0;
};

// Waits ms milliseconds (by the injectable clock) while handling the application's messages.
void WaitWithMessages(uint32_t ms);
// Whether a WaitWithMessages runs now: whatever called it is still on the stack.
bool InsideMessageWait();
// Runs task on the main thread once no WaitWithMessages runs; for what must not happen inside
// one (freeing a window whose control waits). owner lets Dispatcher::cancelOwner drop it.
void PostAfterMessageWaits(std::function<void()> task, const void* owner);

class TCustomVideoCap {
public:
    explicit TCustomVideoCap(TCustomCameraType ACameraType, TEdition AEdition = TEdition::UHD13M);
    virtual ~TCustomVideoCap();
    TCustomVideoCap(const TCustomVideoCap&) = delete;
    TCustomVideoCap& operator=(const TCustomVideoCap&) = delete;

    // The control's window.
    plat::capture::VideoPanel& Window() { return *FWindow; }
    plat::core::Handle Handle() const { return FHandle->handle(); }
    void SetParent(void* nativeParent);   // a native widget of the window layer, or nullptr
    void SetParent(plat::ui::Form& form);
    void SetParent(plat::ui::Panel& panel);
    void SetBounds(int x, int y, int w, int h);

    bool Init();

    // ---- properties ----
    bool Previewing() const { return FPreviewing; }
    // True while a started graph's first picture has not come yet (OnStartPreview follows it).
    bool AwaitingFirstPicture() const { return FPreviewing && FFirstFrame; }
    // The picture is held still: a graph is built but does not run (after PausePreview, or a
    // resume that failed); ResumePreview runs it again.
    bool PreviewPaused() const;
    bool Recording() const { return FRecording; }
    // True from OnStartRecord (the encoder writes the file) until the recording's end is told
    // (OnStopRecord, or OnStopPreview when that is not assigned), whichever way it ends: what an
    // owner shows as a running recording (the stop button, the time).
    bool RecordStarted() const { return FRecording && FRecordStarted; }
    TPixelFormat BitmapPixelFormat() const { return FPixelFormat; }
    void SetBitmapPixelFormat(TPixelFormat v) { FPixelFormat = v; }
    std::string VideoDeviceName() const { return FVideoDeviceName; }
    void SetVideoDeviceName(const std::string& v);
    int VideoDeviceIndex() const { return FCustomVideoDeviceIndex; }
    void SetVideoDeviceIndex(int v);
    int VideoDeviceCount() const { return int(FVideoDevicesList.size()); }
    std::string AudioDeviceName() const { return FAudioDeviceName; }
    void SetAudioDeviceName(const std::string& v);
    int AudioDeviceIndex() const { return FAudioDeviceIndex; }
    void SetAudioDeviceIndex(int v);
    TStringList VideoDeviceList() const;
    TStringList AudioDeviceList() const { return FAudioDevicesList; }
    bool EnableMouseEvent() const { return FEnableMouseEvent; }
    void SetEnableMouseEvent(bool v) { FEnableMouseEvent = v; }
    bool AspectRatio() const { return FAspectRatio; }
    void SetAspectRatio(bool v);
    bool StretchMode() const { return FStretchMode; }
    void SetStretchMode(bool v) { FStretchMode = v; }
    int VideoWidth();
    int VideoHeight();
    TPoint Location() const { return FVideoPoint; }
    void SetLocation(const TPoint& p) { FVideoPoint = p; }
    plat::gfx::Color32 BackgroundColor() const;
    void SetBackgroundColor(plat::gfx::Color32 c);
    // Whether the live picture is on show (true at creation). While the owner hides it behind
    // another view, the frames go past the picture branch, so nothing decodes or draws them,
    // except while a still or a recording needs them or a started preview awaits its first frame.
    void SetPictureShown(bool v);

    int32_t Hue();
    void SetHue(int32_t v);
    int32_t Roll();
    void SetRoll(int32_t v);
    int32_t MFFocus();
    void SetMFFocus(int32_t v) { ManualFocus(v); }
    bool Horizontal() const { return FFlipHorizontal; }
    void SetHorizontal(bool v);
    bool Vertical() const { return FFlipVertical; }
    void SetVertical(bool v);
    bool Grayscale() const { return FGrayscale; }
    void SetGrayscale(bool v);
    bool InvertColor() const { return FInvertColor; }
    void SetInvertColor(bool v);
    bool Support180() const { return FSupport180; }
    void SetSupport180(bool v);

    float Zoom() const { return FZoom; }
    void SetZoom(float v);
    float MaxZoom() const { return FMaxZoom; }
    void SetMaxZoom(float v) { FMaxZoom = v; }
    bool FullScreen() const { return FFullScreen != nullptr; }
    void SetFullScreen(bool v);
    bool SelectionMode() const { return FSelectionMode; }
    void SetSelectionMode(bool v);
    TVideoRotationType VideoRotate() const { return FVideoRotate; }
    void SetVideoRotate(TVideoRotationType v);
    int RecordFrame() const { return FRecordFrame; }
    void SetRecordFrame(int v) { FRecordFrame = v; }
    std::string RecordFilename() const { return FRecordFilename; }
    void SetRecordFilename(const std::string& v) { FRecordFilename = v; }
    // Why the last recording failed (its file and the reason), empty when it did not.
    const std::string& RecordError() const { return FRecordError; }

    // ---- events ----
    // Assigned by the owner of the control (the single handler), or connected by a window that
    // may go before the control (its Connection unhooks it).
    using TNotify = plat::core::Event<TCustomVideoCap*>;
    TNotify OnStartPreview, OnStartRecord, OnPausePreview, OnResumePreview, OnStopPreview, OnStopRecord;
    plat::core::Event<TCustomVideoCap*, TvgBitmap&> OnCapturedEvent;
    plat::core::Event<TCustomVideoCap*, const TRect&> OnSelectionRect;
    TNotify OnChangeFilter, OnChangeZoom, OnChangeFullScreen;
    plat::core::Event<TCustomVideoCap*, int64_t> OnRecording;
    TNotify OnError;
    // A still asked for (CaptureRect, CaptureVideo) did not come: within StillTimeoutMs of the
    // request no frame reached the grabber (the camera is busy or gone quiet, or no picture is
    // on show), or the preview it waited for ended. The request is dropped; a later one asks
    // anew. A still asked for while the preview is paused is the frozen picture on show, at the
    // frame's size, at once.
    TNotify OnCaptureFailed;
    static constexpr uint32_t StillTimeoutMs = 1000;
    plat::core::Event<TCustomVideoCap*, int32_t> OnAborted;
    TNotify OnDeviceLost;
    TNotify FOnChangeDevice;
    plat::core::Event<TCustomVideoCap*, TMouseButton, TShiftState, int, int> OnCustomMouseDown, OnCustomMouseUp;
    plat::core::Event<TCustomVideoCap*, TShiftState, int, int> OnCustomMouseMove;
    TNotify OnCustomMouseWheel;

    // ---- operations ----
    bool setVideoSize(int AWidth, int AHeight, const std::string& ACodec);
    // Whether the camera lists that size in that format (whether or not it is free to take it now).
    bool OffersVideoSize(int AWidth, int AHeight, const std::string& ACodec);
    bool StartPreview();
    void PausePreview();
    void ResumePreview();
    void StopPreview();
    // The picture shown now stays in the window through a stop until the next start's first
    // frame (a change of size or format shows no black window between the two); a failed start,
    // a lost camera or HoldPicture(false) lets it go.
    void HoldPicture(bool on);
    bool SupportVMR9();
    bool StartRecord();
    void StopRecord();
    TvgBitmap* CaptureRect(const TRect& ARect);
    TvgBitmap* CaptureVideo();
    std::unique_ptr<TvgBitmap> CaptureWindow();
    void ManualFocus(int32_t Value);
    void Autofocus(uint32_t ADelay);
    void GetFocusRange(int32_t& Amin, int32_t& Amax, int32_t& AValue);
    void DefaultRoll();
    void TellFirmwareEffects();
    void ShowDialog_Filter(plat::core::Handle AHandle);
    void ShowDialog_Pin(plat::core::Handle AHandle);
    void FitHeight();
    void FitWidth();
    void FitScreen();
    void Centre();
    void ResizeWindow();
    void Invalidate();
    void UpdateScreen();
    TRect VideoRect2Rect(const TRect& ARect) const;
    TvgRect VideoRect2Rect(const TvgRect& ARect) const;

    // Capabilities of the bound camera.
    int GetCapabilityCount();
    TVCapMode OnGetVCapModes(int i);
    int FindCapMode(int AWidth, int AHeight, const std::string& ACodec);
    TVCapMode GetCurrentFormat();
    static std::string CapModeToText(const TVCapMode& m);

    // Mouse entry points (hooked to the window; public for hosts and tests).
    void VideoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void VideoMouseMove(TShiftState Shift, int X, int Y);
    void VideoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void VideoMouseWheel(int WheelDelta);

    // ---- for tests and hosts: the graph as it stands ----
    plat::capture::GraphPtr Graph() const { return FGraph; }
    plat::capture::FilterPtr CaptureFilter() const { return FVCap; }
    TSampleGrabberCB& GrabberCallback() { return *FGrabberCB; }
    plat::capture::WindowlessRenderer* Windowless() const;
    plat::capture::ClassicRenderer* ClassicWindow() const;
    bool GraphBuilt() const { return FGraphBuilt; }
    TEdition Edition() const { return FEdition; }
    TCustomCameraType CameraType() const { return FCameraType; }
    const TRect& SelectionRectangle() const { return FSelectionRect; }
    plat::capture::FullScreenHost* FullScreenForm() const { return FFullScreen.get(); }
    // The picture of the full-screen exit button (from the button store; optional).
    plat::gfx::Bitmap ExitButtonPicture;

private:
    // Recording: the encoder and its frame input are created and started here (camera recording).
    bool LoadFFmpeg();
    bool StartEncoder();
    // A recording whose file could not be written (part-way or at its end): said once per
    // recording through OnError, while Recording is still true, so that the owner ends it.
    void RecordFailed(const std::string& Reason);
    // Stops the encoder and finishes the file (a failure is told), before the graph goes.
    void StopEncoder();
    // Ends the encoder and tells the recording's end (from StopPreview, running or paused).
    void TellRecordingStopped();
    TPoint PanelOffset() const;
    // The frame input's picture event (main thread): the newest grabber copy and its time stamp.
    int ReadFrameBMP(plat::record::FrameSource& Sender, uint8_t* Data, plat::record::FrameInfo& Info);
    void AttachFrameInput();

    intptr_t WndProc(const plat::core::Message& m);
    void WMGraphNotify();
    void WMFrameCaptured(TSampleGrabberCB* cb);
    void WMFirstFrame();
    void WMExitFullScreen();
    void WMCaptureVideo() { CaptureVideo(); }
    void WMSelectionRect(const TRect* r);

    void ResetRunState();
    // Makes the picture on show (a paused preview's frozen frame) the copy for a still and posts
    // it; false when no picture is on show.
    bool CaptureShownPicture();
    // A still that waited is dropped and told.
    void StillFailed();
    // Lets the frames reach the picture branch while anything needs them (see SetPictureShown).
    void UpdatePreviewFlow();
    void EnumerateDevices(plat::capture::DeviceCategory category, TCapDeviceList& list);
    void FillWaveInList();
    bool BindDevices();
    void ClearInterfaces();
    bool SelectCapMode(int i);
    void ClearGraph();
    void RebuildPreview();
    bool BuildGraphMJPEG();              // the direct graph
    bool BuildGraphFilter();             // the effects graph
    bool BuildGraph(bool effects);       // either of them
    void AddVMR9Renderer(plat::capture::Filter& decoder);
    void SetupVMRWindowless(plat::capture::VideoPanel* window);
    void UpdateVMRPosition();
    bool SetupVideoWindow();
    void UpdateVideoWindowPosition();
    void ApplyRotation(TVideoRotationType value);
    void RemoveDownstream(plat::capture::Filter& filter);
    void SetNotifyWindow();
    plat::capture::CameraControl* CameraCtl() const;
    plat::capture::VideoProcAmp* ProcAmp() const;
    std::unique_ptr<TvgBitmap> SampleToBitmap(const plat::capture::MediaType& mt, const uint8_t* data, uint32_t len);
    void ApplyRollPath();
    // StopRecord without waiting for a first picture (the camera went, or the control goes).
    void EndRecording();
    void ApplyFlip();
    void ProbeCameraEffects();
    void ControlFlips(bool& horz, bool& vert) const;
    void ApplyControlFlips();
    static void SetOutputFlips(plat::capture::WindowlessRenderer& renderer, bool horz, bool vert);
    void ApplyColourPath(bool invertWrite);
    void ShowSelectionOverlay();
    void ClearSelectionOverlay();
    void CreateFullScreenForm();
    int DisplayWidth() const;
    int DisplayHeight() const;
    bool EffectsWindowExists() const;
    void HookMouse();
    void Raise(const TNotify& e) { e(this); }

    // configuration
    TCustomCameraType FCameraType;
    TEdition FEdition;
    bool FFlipHorizontal = false, FFlipVertical = false, FGrayscale = false, FInvertColor = false;
    // Whether the bound camera's roll and hue make the edition's flips and colours (a camera whose
    // firmware knows the edition's numbers); where they do not, the control flips (renderer or
    // grabber) and colours (grabber) the picture itself and leaves the camera's values alone.
    bool FRollOffered = false, FHueOffered = false;
    float FZoom = 1.0f;
    TVideoRotationType FVideoRotate = vrtNone;
    bool FAspectRatio = false, FStretchMode = false, FEnableMouseEvent = true, FSupport180 = false;
    float FMaxZoom = 10.0f;
    TPixelFormat FPixelFormat = pf24bit;
    int FRecordFrame = 20;
    std::string FRecordFilename;
    // run state
    bool FPreviewing = false, FGraphBuilt = false, FFirstFrame = true, FRecording = false, FFrameFlag = false;
    bool FPictureShown = true;
    bool FMouseDown = false;
    TPoint FMouseDownPos, FVideoPoint;
    bool FSelectionMode = false;
    TRect FSelectionRect;
    // graph objects
    plat::capture::GraphPtr FGraph;
    std::unique_ptr<plat::capture::CaptureGraphBuilder> FBuilder;
    std::shared_ptr<plat::capture::SampleGrabber> FGrabber;
    std::shared_ptr<plat::capture::SmartTee> FSmartTee;
    plat::capture::FilterPtr FMjpegDecoder, FRotateFilter;
    std::shared_ptr<plat::capture::ColourConverter> FColorSpaceConvert;
    std::shared_ptr<plat::capture::ClassicRenderer> FRenderFilter;
    std::shared_ptr<plat::capture::WindowlessRenderer> FVMR9Filter;
    bool FMediaEvent = false;
    plat::capture::FilterPtr FVCap, FACap;
    plat::capture::StreamConfig* FVStreamConf = nullptr;
    plat::capture::MonikerPtr FmVideo, FmAudio;
    // devices
    std::string FVideoDeviceName, FAudioDeviceName;
    int FAudioDeviceIndex = 0;
    int FCustomVideoDeviceIndex = 0;
    TCapDeviceList FVideoDevicesList, FAudioDeviceObjectList, FVideoCompressorList, FAudioCompressorList;
    TStringList FAudioDevicesList;
    // owned
    std::unique_ptr<TSampleGrabberCB> FGrabberCB;
    TvgBitmap FSelectionBitmap;
    std::unique_ptr<plat::capture::FullScreenHost> FFullScreen;
    void* FOldParent = nullptr;
    bool FFMpegLoaded = false;
    std::unique_ptr<plat::record::FrameSource> FFIA;     // the encoder's video input
    std::unique_ptr<plat::record::Encoder> FFEncoder;    // none when the libraries failed to load
    uint64_t FRecStart = 0;                               // tick of the first frame the encoder read
    bool FInFrameEvent = false;                           // ReadFrameBMP runs (OnRecording may stop)
    uint64_t FFramesRecorded = 0;                         // pictures the encoder took of this recording
    static constexpr uint32_t kFirstPictureWaitMs = 3000;
    bool FRecordStarted = false;                          // OnStartRecord told, its end not yet
    bool FRecordFailed = false;                           // this recording's failure was told
    std::string FRecordError;                             // why it failed, for the user
    bool FStillWanted = false;                            // a still was asked for and has not come
    std::unique_ptr<plat::ui::Timer> FStillDeadline;
    std::unique_ptr<plat::capture::VideoPanel> FWindow;
    std::unique_ptr<plat::core::MessageTarget> FHandle;
};
