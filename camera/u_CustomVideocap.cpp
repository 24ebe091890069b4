/*
 * Implements the camera control's setup half: it lists capture devices, binds the chosen camera
 * and microphone into a filter graph, and reads and selects the camera's formats. Init fills the
 * device lists, the device setters pick monikers from them, and BindDevices turns the monikers
 * into filters and finds the stream configuration that the format methods query. Those methods
 * answer with empty or zero values while no stream configuration is bound. Taking things apart
 * follows a fixed order: recording or preview ends first, then the graph stops, then the filters
 * go. The message waits at the top keep the window responsive during a delay and let other code
 * postpone work until no wait is running.
 */
#include "camera/u_CustomVideocap.h"
#include "camera/u_CustomVideocap_parts.h"

#include <algorithm>
#include <array>
#include <map>
#include <cctype>
#include <cmath>
#include <cstring>
#include <chrono>
#include <thread>

#include "camera/WaveCapture.h"
#include "camera/u_MJPEGFilter.h"
#include "camera/u_RotateFilter.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/rounding.h"
#include "platform/core/strings.h"
#include "platform/core/program_dir.h"
#include "platform/core/scoped_flag.h"
#include "platform/gfx/transfer.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/media/capture/mjpeg_frame.h"
#include "platform/media/record/wave_in.h"
#include "platform/media/record/audio_devices.h"

using namespace plat::capture;
using plat::core::debugLog;
using namespace videocap_detail;

namespace {

// The subtype table: the name is appended to a capability's text; searched first row first.
const TSubTypeName kSubTypeNames[] = {
    {subtype::YVU9, "(YVU9)"},     {subtype::Y411, "(Y411)"},   {subtype::Y41P, "(Y41P)"},
    {subtype::YUY2, "(YUY2)"},     {subtype::YVYU, "(YVYU)"},   {subtype::UYVY, "(UYVY)"},
    {subtype::Y211, "(Y211)"},     {subtype::RGB24, "(RGB24)"}, {subtype::RGB32, "(RGB32)"},
    {subtype::RGB565, "(RGB565)"}, {subtype::RGB555, "(RGB555)"}, {subtype::ARGB32, "(ARGB32)"},
    {subtype::MJPG, "(MJPG)"},
};

using plat::core::roundToInt;
using plat::core::trim;
using plat::core::upperCase;

// The name of a subtype in the table ("(MJPG)"), nullptr when it has none.
const char* SubTypeName(const TGuid& sub) {
    // A linear search; a subtype that is not in the table gives nullptr, so callers must test the
    // result before using it as text.
    for (const TSubTypeName& r : kSubTypeNames)
        if (r.SubType() == sub) return r.Name;
    return nullptr;
}

}  // namespace

namespace videocap_detail {
// Without an application object the main dispatcher's queue is run directly, so the waits below
// also work in a process that has no user interface.
void ProcessMessages() {
    if (plat::ui::Application* app = plat::ui::Application::instance()) app->processMessages();
    else plat::core::Dispatcher::main().processPending();
}
}  // namespace videocap_detail

namespace {
int gMessageWaits = 0;   // WaitWithMessages calls running now (main thread)

// Counts one message wait for as long as it runs.
struct MessageWaitDepth {
    MessageWaitDepth() { ++gMessageWaits; }
    ~MessageWaitDepth() { --gMessageWaits; }
    MessageWaitDepth(const MessageWaitDepth&) = delete;
    MessageWaitDepth& operator=(const MessageWaitDepth&) = delete;
};
}  // namespace

// Handlers run inside this call, so the caller's state may have changed when it returns. With ms 0
// the loop is skipped and the messages are processed once.
void WaitWithMessages(uint32_t ms) {
    const MessageWaitDepth depth;
    const uint64_t start = plat::core::tickMs();
    while (plat::core::tickMs() - start < ms) {
        ProcessMessages();
        // Sleeps at most 5 ms and no longer than the time left: with ms 12 and 10 ms gone it
        // sleeps 2. If the handlers overran the wait, the unsigned subtraction wraps to a huge
        // number and the minimum is still 5.
        plat::core::sleepMs(uint32_t(std::min<uint64_t>(5, ms - (plat::core::tickMs() - start))));
    }
    ProcessMessages();
}

namespace videocap_detail {
// Tests the condition before the first round of messages, so one that already holds costs no
// delay. The deadline is checked between rounds only; a slow handler can stretch the wait.
bool WaitWithMessagesFor(const std::function<bool()>& done, uint32_t ms) {
    const MessageWaitDepth depth;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more, so that a condition met during the last round counts as success. done is
    // therefore called again after it has returned true and must stand repeated calls.
    return done();
}
}  // namespace videocap_detail

bool InsideMessageWait() { return gMessageWaits > 0; }

// The task is never run inside this call, even when no wait is active. Whether a wait runs is
// decided when the dispatcher reaches the task, because one may have begun after the posting.
void PostAfterMessageWaits(std::function<void()> task, const void* owner) {
    // Queued again as long as a wait runs, so that it stays with the dispatcher (and its owner
    // can still cancel it).
    plat::core::Dispatcher::main().post(
        [task = std::move(task), owner]() mutable {
            if (InsideMessageWait()) PostAfterMessageWaits(std::move(task), owner);
            else task();
        },
        owner);
}

// =============================================================================================
// TCustomVideoCap: creation, devices, formats (data model)
// =============================================================================================

TCustomVideoCap::TCustomVideoCap(TCustomCameraType ACameraType, TEdition AEdition)
    : FCameraType(ACameraType), FEdition(AEdition) {
    FWindow = std::make_unique<VideoPanel>();
    FHandle = std::make_unique<plat::core::MessageTarget>([this](const plat::core::Message& m) { return WndProc(m); });
    FSupport180 = false;
    FRecordFrame = 20;
    FEnableMouseEvent = true;
    FMaxZoom = 10.0f;
    FGrabberCB = std::make_unique<TSampleGrabberCB>();
    FPixelFormat = pf24bit;
    // Stops and frees nothing here, as there is no graph yet; it gives the run flags, zoom and
    // picture offset their starting values.
    ResetRunState();
    FWindow->setColor(plat::gfx::kBlack);
    FWindow->setFillParent(true);
    HookMouse();
    FFMpegLoaded = LoadFFmpeg();
}

TCustomVideoCap::~TCustomVideoCap() {
    if (FRecording) EndRecording();
    // The encoder finishes its file and ends its threads before its frame input goes.
    FFEncoder.reset();
    FFIA.reset();
    // The graph stops (joining its streaming thread) before anything the callback uses goes.
    if (FGraph) FGraph->stop();
    FPreviewing = false;
    if (FFullScreen) {
        // The video window returns to its former native parent before the full-screen holder is
        // freed, so that it is not left a child of a window that is gone.
        FWindow->setNativeParent(FOldParent);
        FFullScreen.reset();
    }
    ClearGraph();
    // The hooks capture this, so they are removed before the members their handlers use are
    // released.
    FWindow->hooks = {};
    FGraph.reset();
    FVCap.reset();
    FACap.reset();
}

// Gives up the graph and the camera filter and returns the picture effects to neutral. The chosen
// monikers, the audio filter and the rotation are left alone.
void TCustomVideoCap::ResetRunState() {
    if (FGraph) FGraph->stop();
    FGraph.reset();
    FBuilder.reset();
    FVStreamConf = nullptr;
    FVCap.reset();
    FMediaEvent = false;
    FPreviewing = false;
    FGraphBuilt = false;
    FAspectRatio = false;
    FStretchMode = false;
    FFlipHorizontal = FFlipVertical = FGrayscale = FInvertColor = false;
    FFirstFrame = true;
    FZoom = 1.0f;
    FVideoPoint = {0, 0};
    FMouseDown = false;
}

void TCustomVideoCap::HookMouse() {
    FWindow->hooks.mouseDown = [this](MouseButton b, int s, int x, int y) { VideoMouseDown(b, s, x, y); };
    FWindow->hooks.mouseMove = [this](int s, int x, int y) { VideoMouseMove(s, x, y); };
    FWindow->hooks.mouseUp = [this](MouseButton b, int s, int x, int y) { VideoMouseUp(b, s, x, y); };
    FWindow->hooks.wheel = [this](int d) { VideoMouseWheel(d); };
}

void TCustomVideoCap::SetParent(void* nativeParent) { FWindow->setNativeParent(nativeParent); }
void TCustomVideoCap::SetParent(plat::ui::Form& form) { SetParent(static_cast<void*>(form.widget())); }
void TCustomVideoCap::SetParent(plat::ui::Panel& panel) { SetParent(static_cast<void*>(panel.widget())); }
void TCustomVideoCap::SetBounds(int x, int y, int w, int h) {
    // The constructor makes the window fill its parent; explicit bounds end that mode first.
    FWindow->setFillParent(false);
    FWindow->setBounds(x, y, w, h);
}

// Has to run before a device is chosen, since the setters look only in these lists. The result
// speaks for cameras alone: a missing microphone or compressor does not make it false.
bool TCustomVideoCap::Init() {
    if (!FGraph) FGraph = std::make_shared<FilterGraph>();
    if (!FBuilder) FBuilder = std::make_unique<CaptureGraphBuilder>();
    FBuilder->setFiltergraph(FGraph);
    EnumerateDevices(DeviceCategory::VideoInput, FVideoDevicesList);
    EnumerateDevices(DeviceCategory::AudioInput, FAudioDeviceObjectList);
    EnumerateDevices(DeviceCategory::VideoCompressor, FVideoCompressorList);
    EnumerateDevices(DeviceCategory::AudioCompressor, FAudioCompressorList);
    FillWaveInList();
    return !FVideoDevicesList.empty();
}

void TCustomVideoCap::EnumerateDevices(DeviceCategory category, TCapDeviceList& list) {
    list.clear();
    std::vector<MonikerPtr> monikers;
    if (category == DeviceCategory::AudioInput) {
        // The sound layer's one device list, so that one number indexes both audio lists.
        for (const std::string& n : plat::record::audioInputDevices()) monikers.push_back(audioCaptureMoniker(n));
    } else {
        monikers = enumerateDevices(category);
    }
    for (auto& m : monikers) {
        std::string name;
        if (!m->readFriendlyName(name)) continue;
        if (trim(name).empty()) continue;
        // Counts earlier devices by their plain name, not by the name in the list, so that every
        // repeat gets a new number: three devices called "Cam" become "Cam", "Cam (2)" and "Cam
        // (3)".
        int count = 1;
        for (auto& d : list)
            if (d->DeviceName == name) ++count;
        std::string inList = name;
        if (count > 1) inList += " (" + std::to_string(count) + ")";
        list.push_back(std::make_unique<TCapDeviceInfo>(name, inList, m));
    }
}

void TCustomVideoCap::FillWaveInList() {
    FAudioDevicesList.clear();
    const int n = plat::record::waveInDeviceCount();
    for (int i = 0; i < n; ++i) FAudioDevicesList.push_back({plat::record::waveInDeviceName(i), i});
}

// Leaves the control without a camera but keeps the chosen monikers, which is why BindDevices can
// start with this call and then bind them again.
void TCustomVideoCap::ClearInterfaces() {
    // A recording ends with its file finished and told; a running preview is stopped and told, so
    // that the window does not go on showing a camera that runs.
    if (FRecording) {
        EndRecording();
    } else if (FPreviewing) {
        StopPreview();
        // StopPreview may leave the preview running; the event is raised only when the flag shows
        // that it has really ended.
        if (!FPreviewing) Raise(OnStopPreview);
    }
    // The old graph is taken apart first: its streaming thread stops before anything goes.
    if (FGraph) {
        FPreviewing = false;
        FGraph->stop();
        ClearGraph();
    }
    FGraph.reset();
    FBuilder.reset();
    FVStreamConf = nullptr;
    FVCap.reset();
    // These describe the camera just released; ProbeCameraEffects sets them anew for the next one.
    FRollOffered = FHueOffered = false;
}

void TCustomVideoCap::ProbeCameraEffects() {
    // Only a camera whose firmware turns the edition's numbers into flips and colours is driven
    // by them. Any other camera's roll turns the picture by degrees and its hue shifts the colours
    // (every UVC camera has a hue control): writing 6 or 7 there would tint the picture instead
    // of greying it, so such a camera keeps its own values and the control does the effects.
    const bool speaksEffects = FVCap && FVCap->query<FirmwareEffects>() != nullptr;
    PropertyRange r;
    CameraControl* cc = CameraCtl();
    VideoProcAmp* amp = ProcAmp();
    FRollOffered = speaksEffects && cc && succeeded(cc->getRange(CameraProperty::Roll, r));
    FHueOffered = speaksEffects && amp && succeeded(amp->getRange(AmpProperty::Hue, r));
}

// Rebuilds everything from the two chosen monikers, so changing only the microphone by index also
// releases and rebinds the camera. True means that a stream configuration was found and formats
// can be queried.
bool TCustomVideoCap::BindDevices() {
    ClearInterfaces();
    try {
        FBuilder = std::make_unique<CaptureGraphBuilder>();
        if (FmVideo) {
            std::string name;
            if (FmVideo->readFriendlyName(name)) FVideoDeviceName = name;
            FVCap = FmVideo->bindFilter();
        }
        // Reached with no camera when none is chosen or its binding gave nothing; the graph is not
        // created then.
        if (!FVCap) return false;
        TellFirmwareEffects();
        ProbeCameraEffects();
        FACap.reset();
        if (FmAudio) {
            std::string name;
            if (FmAudio->readFriendlyName(name)) FAudioDeviceName = name;
            FACap = FmAudio->bindFilter();
        }
        debugLog(FACap ? "Audio Setting" : "Audio Not Setting");
        FGraph = std::make_shared<FilterGraph>();
        FBuilder->setFiltergraph(FGraph);
        if (!succeeded(FGraph->addFilter(FVCap, FVideoDeviceName))) return false;
        if (FACap && !succeeded(FGraph->addFilter(FACap, FAudioDeviceName))) return false;
        // An interleaved stream carries picture and sound together, as DV cameras deliver it. It
        // is tried first, and the plain video stream is the fallback.
        FVStreamConf = FBuilder->findStreamConfig(major::interleaved(), *FVCap);
        if (!FVStreamConf) FVStreamConf = FBuilder->findStreamConfig(major::video(), *FVCap);
        return FVStreamConf != nullptr;
    } catch (...) {
        // Binding may throw halfway; the partly built set is dropped so that no later call works
        // with half of it.
        ClearInterfaces();
        return false;
    }
}

void TCustomVideoCap::SetVideoDeviceIndex(int v) {
    // An index outside the list, such as -1, selects no camera, and the bind below then releases
    // the current one.
    FmVideo = (v >= 0 && v < int(FVideoDevicesList.size())) ? FVideoDevicesList[size_t(v)]->Moniker : nullptr;
    BindDevices();
    FCustomVideoDeviceIndex = v;
}

void TCustomVideoCap::SetVideoDeviceName(const std::string& v) {
    FmVideo = nullptr;
    // Compares with the numbered name, so "Cam (2)" picks the second of two equal cameras. An
    // unknown name leaves the control without a camera.
    for (auto& d : FVideoDevicesList)
        if (d->DeviceNameInList == v) {
            FmVideo = d->Moniker;
            break;
        }
    BindDevices();
}

void TCustomVideoCap::SetAudioDeviceIndex(int v) {
    FmAudio = (v >= 0 && v < int(FAudioDeviceObjectList.size())) ? FAudioDeviceObjectList[size_t(v)]->Moniker : nullptr;
    BindDevices();
    // Must follow BindDevices, which writes the moniker's friendly name into FAudioDeviceName; the
    // wave-in text replaces it here. Only 0 to 255 within the wave-in list is kept, anything else
    // gives -1 and an empty name.
    FAudioDeviceIndex = (v >= 0 && v <= 255 && v < int(FAudioDevicesList.size())) ? v : -1;
    FAudioDeviceName = FAudioDeviceIndex >= 0 ? FAudioDevicesList[size_t(FAudioDeviceIndex)].Text : std::string();
}

// Stores the choice without binding it; the microphone joins the graph at the next BindDevices,
// for example through SetVideoDeviceName.
void TCustomVideoCap::SetAudioDeviceName(const std::string& v) {
    FmAudio = nullptr;
    for (auto& d : FAudioDeviceObjectList)
        if (d->DeviceNameInList == v) {
            FmAudio = d->Moniker;
            break;
        }
    // The wave-in list is matched without regard to case or outer spaces, unlike the exact match
    // above.
    const std::string key = upperCase(trim(v));
    for (size_t i = 0; i < FAudioDevicesList.size(); ++i)
        if (upperCase(trim(FAudioDevicesList[i].Text)) == key) {
            FAudioDeviceIndex = int(i);
            break;
        }
}

TStringList TCustomVideoCap::VideoDeviceList() const {
    TStringList l;
    // The number stored with each name is its list position, which SetVideoDeviceIndex accepts.
    for (size_t i = 0; i < FVideoDevicesList.size(); ++i) l.push_back({FVideoDevicesList[i]->DeviceNameInList, intptr_t(i)});
    return l;
}

void TCustomVideoCap::SetAspectRatio(bool v) {
    if (v == FAspectRatio) return;
    FAspectRatio = v;
    // A running preview is taken apart and started again to take up the new setting; otherwise
    // only the flag is stored.
    if (FPreviewing) {
        ClearGraph();
        StartPreview();
    }
}

plat::gfx::Color32 TCustomVideoCap::BackgroundColor() const { return FWindow->color(); }
void TCustomVideoCap::SetBackgroundColor(plat::gfx::Color32 c) {
    FWindow->setColor(c);
    // The renderer draws its own border, so it needs the colour as well as the panel; it may not
    // exist yet.
    if (FVMR9Filter) FVMR9Filter->setBorderColor(c);
}

// Gives, for example, "640x480x24b (RGB24)"; a subtype missing from the table leaves just
// "640x480x24b".
std::string TCustomVideoCap::CapModeToText(const TVCapMode& m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%dx%dx%db", m.Width, m.Height, m.BitCount);
    std::string s = buf;
    if (const char* name = SubTypeName(m.MediaSubType)) {
        s += " ";
        s += name;
    }
    return s;
}

// A negative count is reported as 0, so loops over the capabilities simply do not run.
int TCustomVideoCap::GetCapabilityCount() { return FVStreamConf ? std::max(0, FVStreamConf->capabilityCount()) : 0; }

namespace {
TVCapMode ModeOf(const MediaType& t) {
    TVCapMode m;
    m.MediaType = t.majorType;
    m.MediaSubType = t.subType;
    if (t.formatType == FormatType::VideoInfo || t.formatType == FormatType::VideoInfo2) {
        // Bitmap headers use the sign of the height for the row order, so the sizes are taken
        // without sign. Other format types keep the mode's default size.
        m.Width = std::abs(t.bmi.width);
        m.Height = std::abs(t.bmi.height);
        m.BitCount = t.bmi.bitCount;
    }
    return m;
}
}  // namespace

TVCapMode TCustomVideoCap::OnGetVCapModes(int i) {
    if (!FVStreamConf || i < 0 || i >= GetCapabilityCount()) return {};
    MediaType t;
    StreamCaps c;
    if (!FVStreamConf->capability(i, t, c)) return {};
    TVCapMode m = ModeOf(t);
    // Intervals are in units of 100 ns, so 10,000,000 of them make a second: 400000 gives 25
    // frames per second. An interval of 0 gives rate 0 instead of a division by zero.
    m.FrameRate = t.avgTimePerFrame > 0 ? 10000000.0 / double(t.avgTimePerFrame) : 0;
    // The longest interval belongs to the lowest rate, hence the crossed names: a maximum interval
    // of 2000000 is a minimum of 5 frames per second.
    m.MinFrameRate = c.maxFrameInterval > 0 ? 10000000.0 / double(c.maxFrameInterval) : 0;
    m.MaxFrameRate = c.minFrameInterval > 0 ? 10000000.0 / double(c.minFrameInterval) : 0;
    return m;
}

// Fills in subtype, size and bit count only; the frame rates are not computed here.
TVCapMode TCustomVideoCap::GetCurrentFormat() {
    MediaType t;
    if (!FVStreamConf || !FVStreamConf->currentFormat(t)) return {};
    return ModeOf(t);
}

int TCustomVideoCap::FindCapMode(int AWidth, int AHeight, const std::string& ACodec) {
    // The capability of exactly that size whose subtype the codec names ("MJPG" or "(MJPG)", in
    // any case): 640 x 480 is not found in 6400 x 4800.
    std::string codec = upperCase(trim(ACodec));
    // Brings the codec into the table's form, so "mjpg" becomes "(MJPG)". An empty codec becomes
    // "()", which matches no row, and the search ends with -1.
    if (codec.size() < 2 || codec.front() != '(' || codec.back() != ')') codec = "(" + codec + ")";
    for (int i = 0, n = GetCapabilityCount(); i < n; ++i) {
        const TVCapMode m = OnGetVCapModes(i);
        const char* name = SubTypeName(m.MediaSubType);
        if (m.Width == AWidth && m.Height == AHeight && name && codec == name) return i;
    }
    return -1;
}

bool TCustomVideoCap::setVideoSize(int AWidth, int AHeight, const std::string& ACodec) {
    // A format the camera refuses (another program holds it) is a failure like a size it lacks.
    const int i = FindCapMode(AWidth, AHeight, ACodec);
    // For a size that is not offered, SelectCapMode is not called and the current graph stays as
    // it is.
    return i >= 0 && SelectCapMode(i);
}

bool TCustomVideoCap::OffersVideoSize(int AWidth, int AHeight, const std::string& ACodec) {
    return FindCapMode(AWidth, AHeight, ACodec) >= 0;
}

bool TCustomVideoCap::SelectCapMode(int i) {
    // The graph is cleared before the format is set, even when i turns out to be invalid, so a
    // preview does not survive this call.
    ClearGraph();
    bool accepted = false;
    if (FVStreamConf && i >= 0 && i < GetCapabilityCount()) {
        MediaType t;
        StreamCaps c;
        if (FVStreamConf->capability(i, t, c)) accepted = succeeded(FVStreamConf->setFormat(t));
    }
    // Listeners hear only of a format the camera accepted; after a refusal they are not called.
    if (accepted) Raise(FOnChangeDevice);
    return accepted;
}

int TCustomVideoCap::VideoWidth() {
    TVCapMode m = GetCurrentFormat();
    // A quarter turn swaps the sides: a 640 x 480 format turned by 90 or 270 degrees reports width
    // 480 here and height 640 below.
    return (FVideoRotate == vrt90 || FVideoRotate == vrt270) ? m.Height : m.Width;
}

int TCustomVideoCap::VideoHeight() {
    TVCapMode m = GetCurrentFormat();
    return (FVideoRotate == vrt90 || FVideoRotate == vrt270) ? m.Width : m.Height;
}

void TCustomVideoCap::SetVideoRotate(TVideoRotationType v) {
    FVideoRotate = v;
    RebuildPreview();
}
