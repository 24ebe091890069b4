#include "camera/u_CustomVideocap.h"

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
    for (const TSubTypeName& r : kSubTypeNames)
        if (r.SubType() == sub) return r.Name;
    return nullptr;
}

TRect Normalised(TPoint a, TPoint b) {
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

struct RectPayload : plat::core::Payload {
    explicit RectPayload(const TRect& r) : rect(r) {}
    TRect rect;
};

}  // namespace

namespace {
// The application's pending messages: window events and the main thread's queued work.
void ProcessMessages() {
    if (plat::ui::Application* app = plat::ui::Application::instance()) app->processMessages();
    else plat::core::Dispatcher::main().processPending();
}
}  // namespace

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

void WaitWithMessages(uint32_t ms) {
    const MessageWaitDepth depth;
    const uint64_t start = plat::core::tickMs();
    while (plat::core::tickMs() - start < ms) {
        ProcessMessages();
        plat::core::sleepMs(uint32_t(std::min<uint64_t>(5, ms - (plat::core::tickMs() - start))));
    }
    ProcessMessages();
}

namespace {
// Handles messages until done() or ms of real time passed (frames are awaited: the wait does not
// follow an injected clock). True when done.
bool WaitWithMessagesFor(const std::function<bool()>& done, uint32_t ms) {
    const MessageWaitDepth depth;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}
}  // namespace

bool InsideMessageWait() { return gMessageWaits > 0; }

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
        FWindow->setNativeParent(FOldParent);
        FFullScreen.reset();
    }
    ClearGraph();
    FWindow->hooks = {};
    FGraph.reset();
    FVCap.reset();
    FACap.reset();
}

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
    FWindow->setFillParent(false);
    FWindow->setBounds(x, y, w, h);
}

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

void TCustomVideoCap::ClearInterfaces() {
    // A recording ends with its file finished and told; a running preview is stopped and told, so
    // that the window does not go on showing a camera that runs.
    if (FRecording) {
        EndRecording();
    } else if (FPreviewing) {
        StopPreview();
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

bool TCustomVideoCap::BindDevices() {
    ClearInterfaces();
    try {
        FBuilder = std::make_unique<CaptureGraphBuilder>();
        if (FmVideo) {
            std::string name;
            if (FmVideo->readFriendlyName(name)) FVideoDeviceName = name;
            FVCap = FmVideo->bindFilter();
        }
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
        FVStreamConf = FBuilder->findStreamConfig(major::interleaved(), *FVCap);
        if (!FVStreamConf) FVStreamConf = FBuilder->findStreamConfig(major::video(), *FVCap);
        return FVStreamConf != nullptr;
    } catch (...) {
        ClearInterfaces();
        return false;
    }
}

void TCustomVideoCap::SetVideoDeviceIndex(int v) {
    FmVideo = (v >= 0 && v < int(FVideoDevicesList.size())) ? FVideoDevicesList[size_t(v)]->Moniker : nullptr;
    BindDevices();
    FCustomVideoDeviceIndex = v;
}

void TCustomVideoCap::SetVideoDeviceName(const std::string& v) {
    FmVideo = nullptr;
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
    FAudioDeviceIndex = (v >= 0 && v <= 255 && v < int(FAudioDevicesList.size())) ? v : -1;
    FAudioDeviceName = FAudioDeviceIndex >= 0 ? FAudioDevicesList[size_t(FAudioDeviceIndex)].Text : std::string();
}

void TCustomVideoCap::SetAudioDeviceName(const std::string& v) {
    FmAudio = nullptr;
    for (auto& d : FAudioDeviceObjectList)
        if (d->DeviceNameInList == v) {
            FmAudio = d->Moniker;
            break;
        }
    const std::string key = upperCase(trim(v));
    for (size_t i = 0; i < FAudioDevicesList.size(); ++i)
        if (upperCase(trim(FAudioDevicesList[i].Text)) == key) {
            FAudioDeviceIndex = int(i);
            break;
        }
}

TStringList TCustomVideoCap::VideoDeviceList() const {
    TStringList l;
    for (size_t i = 0; i < FVideoDevicesList.size(); ++i) l.push_back({FVideoDevicesList[i]->DeviceNameInList, intptr_t(i)});
    return l;
}

void TCustomVideoCap::SetAspectRatio(bool v) {
    if (v == FAspectRatio) return;
    FAspectRatio = v;
    if (FPreviewing) {
        ClearGraph();
        StartPreview();
    }
}

plat::gfx::Color32 TCustomVideoCap::BackgroundColor() const { return FWindow->color(); }
void TCustomVideoCap::SetBackgroundColor(plat::gfx::Color32 c) {
    FWindow->setColor(c);
    if (FVMR9Filter) FVMR9Filter->setBorderColor(c);
}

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

int TCustomVideoCap::GetCapabilityCount() { return FVStreamConf ? std::max(0, FVStreamConf->capabilityCount()) : 0; }

namespace {
TVCapMode ModeOf(const MediaType& t) {
    TVCapMode m;
    m.MediaType = t.majorType;
    m.MediaSubType = t.subType;
    if (t.formatType == FormatType::VideoInfo || t.formatType == FormatType::VideoInfo2) {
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
    m.FrameRate = t.avgTimePerFrame > 0 ? 10000000.0 / double(t.avgTimePerFrame) : 0;
    m.MinFrameRate = c.maxFrameInterval > 0 ? 10000000.0 / double(c.maxFrameInterval) : 0;
    m.MaxFrameRate = c.minFrameInterval > 0 ? 10000000.0 / double(c.minFrameInterval) : 0;
    return m;
}

TVCapMode TCustomVideoCap::GetCurrentFormat() {
    MediaType t;
    if (!FVStreamConf || !FVStreamConf->currentFormat(t)) return {};
    return ModeOf(t);
}

int TCustomVideoCap::FindCapMode(int AWidth, int AHeight, const std::string& ACodec) {
    // The capability of exactly that size whose subtype the codec names ("MJPG" or "(MJPG)", in
    // any case): 640 x 480 is not found in 6400 x 4800.
    std::string codec = upperCase(trim(ACodec));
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
    return i >= 0 && SelectCapMode(i);
}

bool TCustomVideoCap::OffersVideoSize(int AWidth, int AHeight, const std::string& ACodec) {
    return FindCapMode(AWidth, AHeight, ACodec) >= 0;
}

bool TCustomVideoCap::SelectCapMode(int i) {
    ClearGraph();
    bool accepted = false;
    if (FVStreamConf && i >= 0 && i < GetCapabilityCount()) {
        MediaType t;
        StreamCaps c;
        if (FVStreamConf->capability(i, t, c)) accepted = succeeded(FVStreamConf->setFormat(t));
    }
    if (accepted) Raise(FOnChangeDevice);
    return accepted;
}

int TCustomVideoCap::VideoWidth() {
    TVCapMode m = GetCurrentFormat();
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

// =============================================================================================
// Preview graphs
// =============================================================================================

bool TCustomVideoCap::SupportVMR9() { return windowlessRendererAvailable(); }

WindowlessRenderer* TCustomVideoCap::Windowless() const { return FVMR9Filter.get(); }
ClassicRenderer* TCustomVideoCap::ClassicWindow() const { return FRenderFilter.get(); }

bool TCustomVideoCap::StartPreview() {
    if (FGraph && FPreviewing) return true;
    auto fail = [this] {
        HoldPicture(false);
        Raise(OnError);
        return false;
    };
    if (FVideoRotate == vrtNone && !FGrayscale && !FInvertColor) {
        if (!BuildGraphMJPEG()) {
            ClearGraph();
            debugLog("BuildGraphMJPEG Fail");
            return fail();
        }
    } else if (!BuildGraphFilter()) {
        return fail();
    }
    if (!FGraph) return fail();
    if (!succeeded(FGraph->run())) {
        FGraph->stop();
        return fail();
    }
    FPreviewing = true;
    FGrabberCB->SetVideoSize(VideoWidth(), VideoHeight());
    UpdatePreviewFlow();
    return true;
}

void TCustomVideoCap::SetPictureShown(bool v) {
    FPictureShown = v;
    UpdatePreviewFlow();
}

void TCustomVideoCap::UpdatePreviewFlow() {
    if (!FSmartTee) return;
    const bool needed = FPictureShown || FRecording || FFirstFrame || FGrabberCB->GrabbingEnabled();
    FSmartTee->setPreviewHeld(!needed);
}

void TCustomVideoCap::HoldPicture(bool on) { FWindow->holdPicture(on); }

void TCustomVideoCap::SetNotifyWindow() {
    FGraph->setNotifyWindow(Handle(), WM_GRAPHNOTIFY, 0);
    FMediaEvent = true;
}

namespace {
// Connects the first free output of a (or its free pin named outName) to the first free input of b.
bool Join(FilterGraph& g, Filter& a, Filter& b, const char* outName = nullptr) {
    Pin* out = outName ? findFreePinByName(a, outName) : findFreePin(a, PinDirection::Output);
    Pin* in = findFreePin(b, PinDirection::Input);
    return out && in && succeeded(g.connect(*out, *in));
}
}  // namespace

namespace {
bool Step(bool ok, const char* text) {
    if (!ok) debugLog(text);
    return ok;
}
}  // namespace

bool TCustomVideoCap::BuildGraphMJPEG() { return BuildGraph(false); }

bool TCustomVideoCap::BuildGraphFilter() { return BuildGraph(true); }

// The preview branch behind the camera's Smart Tee, through the frame grabber. The direct graph
// hands the camera's compressed samples to the grabber and decodes them once, for the windowless
// renderer; the effects graph decodes, rotates and converts the picture to RGB24 in front of the
// grabber, which colours and flips it for the classic renderer. Stops at the first failing step
// and writes its text; an exception tears the graph down.
bool TCustomVideoCap::BuildGraph(bool effects) {
    if (!FGraph || !FVCap) return false;
    if (FGraphBuilt) return true;
    try {
        FSmartTee = std::make_shared<SmartTee>();
        if (!Step(FSmartTee != nullptr, "CLSID_SmartTee Fail")) return false;
        FGrabber = std::make_shared<SampleGrabber>();
        if (!Step(FGrabber != nullptr, "Grabber Fail")) return false;
        if (effects) {
            FRenderFilter = std::make_shared<ClassicRenderer>();
            if (!Step(FRenderFilter != nullptr, "FRenderFilter Fail")) return false;
        }
        if (!Step(succeeded(FGraph->addFilter(FGrabber, "KESTABitmapGrabber")), "Grabber AddFilter Fail") ||
            !Step(FGrabber->query<SampleGrabber>() != nullptr, "QueryInterface IID_ISampleGrabber  Fail"))
            return false;
        if (effects && FPixelFormat != pfDevice) {
            MediaType t;
            t.majorType = major::video();
            t.subType = subtype::RGB24();
            t.formatType = FormatType::VideoInfo;
            FGrabber->setMediaType(t);
        }
        FGrabber->setBufferSamples(!effects);
        FGrabber->setOneShot(false);
        bool grey = false, invert = false, horz = false, vert = false;
        if (effects) {
            // The grabber flips what the camera does not; a camera that colours the picture itself
            // is not coloured a second time.
            const TEditionPaths& paths = EditionPaths(FEdition, FCameraType);
            const bool cameraColours = paths.colour == TColourPath::Hue && FHueOffered;
            grey = FGrayscale && !cameraColours;
            invert = FInvertColor && !cameraColours;
            ControlFlips(horz, vert);
        }
        FGrabberCB->SetOwner(Handle());
        // The direct graph's frames are compressed: the last few are kept for a still of the
        // frame on show (the effects graph's renderer keeps its whole frame itself).
        FGrabberCB->SetKeepRecent(!effects);
        FGrabberCB->SetGrayscale(grey);
        FGrabberCB->SetInvertColor(invert);
        FGrabberCB->SetFlipHorz(horz);
        FGrabberCB->SetFlipVert(vert);
        FGrabber->setCallback(FGrabberCB.get(), 1);
        if (effects &&
            !Step(succeeded(FGraph->addFilter(FRenderFilter, "KESTARenderFilter")), "Redner AddFilter Fail"))
            return false;
        if (!Step(succeeded(FGraph->addFilter(FSmartTee, "KESTASmartTee")), "Smart Tee AddFilter Fail") ||
            !Step(succeeded(CreateMJPEGFilter(FMjpegDecoder)), "MJPEG FIlter Fail") ||
            !Step(succeeded(FGraph->addFilter(FMjpegDecoder, "KESTAMJPEG")), "MJPEG Add Filter Fail"))
            return false;
        if (effects) {
            if (!Step(succeeded(CreateRotateFilter(FRotateFilter)), "Rotate FIlter Fail") ||
                !Step(succeeded(FGraph->addFilter(FRotateFilter, "KESTARoateFilter")), "Rotate Add Filter Fail"))
                return false;
            ApplyRotation(FVideoRotate);
            FColorSpaceConvert = std::make_shared<ColourConverter>();
            if (!Step(FColorSpaceConvert != nullptr, "Color Space Fail") ||
                !Step(succeeded(FGraph->addFilter(FColorSpaceConvert, "Color Convert")), "Color Space Add Filter Fail"))
                return false;
        }
        struct Link {
            Filter* from;
            Filter* to;
            const char* outName;   // the output pin by name, else the first free one
            const char* failure;
        };
        const std::vector<Link> chain =
            effects ? std::vector<Link>{{FVCap.get(), FSmartTee.get(), nullptr, "Smart Tee Connect Fail"},
                                        {FSmartTee.get(), FMjpegDecoder.get(), "Preview", "MJPEG Connect Fail"},
                                        {FMjpegDecoder.get(), FRotateFilter.get(), nullptr, "Rotate Connect Fail"},
                                        {FRotateFilter.get(), FColorSpaceConvert.get(), nullptr, "Color Convert Connect Fail"},
                                        {FColorSpaceConvert.get(), FGrabber.get(), nullptr, "SampleGrabber Connect Fail"},
                                        {FGrabber.get(), FRenderFilter.get(), nullptr, "Render Connect Fail"}}
                    : std::vector<Link>{{FVCap.get(), FSmartTee.get(), nullptr, "Smart Tee Connect Fail"},
                                        {FSmartTee.get(), FGrabber.get(), "Preview", "SampleGrabber Connect Fail"},
                                        {FGrabber.get(), FMjpegDecoder.get(), nullptr, "FMJPEG Connect Fail"}};
        for (const Link& l : chain)
            if (!Step(Join(*FGraph, *l.from, *l.to, l.outName), l.failure)) return false;
        if (effects) {
            if (!SetupVideoWindow()) return false;
        } else {
            AddVMR9Renderer(*FMjpegDecoder);
        }
        SetNotifyWindow();
        FGraphBuilt = true;
        return true;
    } catch (...) {
        ClearGraph();
        return false;
    }
}

void TCustomVideoCap::AddVMR9Renderer(Filter& decoder) {
    if (FVMR9Filter) return;
    if (!windowlessRendererAvailable()) {
        UpdateVMRPosition();
        return;
    }
    auto renderer = std::make_shared<WindowlessRenderer>();
    if (!succeeded(FGraph->addFilter(renderer, "KESTAVMR9Renderer"))) {
        UpdateVMRPosition();
        return;
    }
    FVMR9Filter = renderer;
    // Nothing but the window needs the decoded frames of the direct graph (stills and recordings
    // take the camera's own frames, effects run in the other graph): the decoder decodes only
    // what the window shows, at the size it shows it.
    FVMR9Filter->setDecodeShownOnly(true);
    SetupVMRWindowless(FWindow.get());
    bool horz = false, vert = false;
    ControlFlips(horz, vert);
    SetOutputFlips(*FVMR9Filter, horz, vert);
    if (!Join(*FGraph, decoder, *FVMR9Filter)) debugLog("VMR9 Fail");
    UpdateVMRPosition();
}

void TCustomVideoCap::SetupVMRWindowless(VideoPanel* window) {
    FVMR9Filter->setBorderColor(FWindow->color());
    FVMR9Filter->setLetterBox(FAspectRatio);
    FVMR9Filter->setClippingWindow(window);
}

void TCustomVideoCap::UpdateVMRPosition() {
    if (!FVMR9Filter) return;
    const TRect src{0, 0, VideoWidth(), VideoHeight()};
    TRect dst;
    if (FStretchMode) {
        dst = {0, 0, FWindow->clientWidth(), FWindow->clientHeight()};
    } else {
        dst = {FVideoPoint.X, FVideoPoint.Y, FVideoPoint.X + roundToInt(double(VideoWidth() * FZoom)),
               FVideoPoint.Y + roundToInt(double(VideoHeight() * FZoom))};
    }
    FVMR9Filter->setVideoPosition(src, dst);
}

void TCustomVideoCap::ApplyRotation(TVideoRotationType value) {
    RotateControl* rc = FRotateFilter ? FRotateFilter->query<RotateControl>() : nullptr;
    if (!rc) return;
    if (!succeeded(rc->setRotation(uint32_t(value)))) debugLog("rotate Fail");
}

bool TCustomVideoCap::SetupVideoWindow() {
    if (!FRenderFilter) return false;
    if (!succeeded(FRenderFilter->setOwner(FWindow.get()))) return false;
    FRenderFilter->setMessageDrain(FWindow.get());
    FRenderFilter->setWindowStyle(0x44000000u);
    ResizeWindow();
    FRenderFilter->setVisible(true);
    return true;
}

void TCustomVideoCap::UpdateVideoWindowPosition() {
    if (!EffectsWindowExists()) return;
    if (!FAspectRatio || FStretchMode) {
        FRenderFilter->setWindowPosition(0, 0, FWindow->clientWidth(), FWindow->clientHeight());
    } else {
        FRenderFilter->setWindowPosition(FVideoPoint.X, FVideoPoint.Y, roundToInt(double(VideoWidth() * FZoom)),
                                         roundToInt(double(VideoHeight() * FZoom)));
    }
}

bool TCustomVideoCap::EffectsWindowExists() const { return FRenderFilter && FRenderFilter->hasWindow(); }

void TCustomVideoCap::PausePreview() {
    // The event's handlers see the preview as it is now: held still.
    FPreviewing = false;
    if (FGraph) {
        FGraph->pause();
        // A still asked for just before: the picture that stays on show.
        if (FStillWanted && !FRecording && CaptureShownPicture()) FGrabberCB->SetGrabbingEnabled(false);
        Raise(OnPausePreview);
    }
}

bool TCustomVideoCap::PreviewPaused() const {
    return !FPreviewing && FGraph && FGraphBuilt;
}

void TCustomVideoCap::ResumePreview() {
    // Only a preview that runs is reported as resumed; a failure raises OnError (StartPreview
    // raises its own).
    bool running;
    if (!FGraph || !FGraphBuilt) {
        StopPreview();
        running = StartPreview();
    } else {
        FGraph->stop();
        running = succeeded(FGraph->run());
        if (!running) {
            FGraph->stop();
            Raise(OnError);
        }
    }
    FPreviewing = running;
    if (running) Raise(OnResumePreview);
}

void TCustomVideoCap::StopPreview() {
    if (FPreviewing) {
        if (FGraph && !succeeded(FGraph->stop())) return;
        // A frame that passed before the stop starts nothing, also when its message is handled
        // while the stop is told (a recording is never told as started after its end).
        FFirstFrame = false;
        Invalidate();
        if (FRecording) TellRecordingStopped();
        FPreviewing = false;
        SetSelectionMode(false);
        FZoom = 1.0f;
        // Messages the callback already posted are handled before the graph is taken apart. The
        // stop above joined the streaming threads, so everything they posted is queued now: one
        // pass over the queue handles it, with no fixed wait that would hold the picture still.
        WaitWithMessages(0);
    } else if (FRecording) {
        // A recording whose picture was paused ends here as well, and its end is told the same.
        FFirstFrame = false;
        TellRecordingStopped();
    }
    ClearGraph();
    FRecording = false;
    FRecordStarted = false;
}

void TCustomVideoCap::TellRecordingStopped() {
    // The recording ends with the preview: its file is finished before the end is told, and the
    // recording reads as no longer started while its end is told.
    StopEncoder();
    if (OnStopRecord) OnStopRecord(this);
    else Raise(OnStopPreview);
}

void TCustomVideoCap::ClearGraph() {
    if (FPreviewing) StopPreview();
    // A paused graph still has its streaming thread: stop it before taking the chain apart.
    if (FGraph && FGraph->state() != FilterState::Stopped) FGraph->stop();
    if (FRenderFilter) {
        FRenderFilter->setVisible(false);
        FRenderFilter->setOwner(nullptr);
    }
    if (FVMR9Filter) {
        FVMR9Filter->setClippingWindow(nullptr);
        FVMR9Filter.reset();
    }
    FMediaEvent = false;
    if (FGrabber) FGrabber->setCallback(nullptr, 1);
    FSmartTee.reset();
    FGrabber.reset();
    FRenderFilter.reset();
    FColorSpaceConvert.reset();
    FGrabberCB->SetKeepRecent(false);
    // A still that waited for this preview's frames gets none now.
    if (std::exchange(FGraphBuilt, false) && FStillWanted) StillFailed();
    // The next graph's first picture is a start again, also after a paused one (no StopPreview
    // ran for that): its owner hears of it and puts away what it showed while waiting.
    FFirstFrame = true;
    if (FVCap && FGraph) RemoveDownstream(*FVCap);
    // Filters a failed build added but never connected do not pile up in the graph.
    if (FGraph)
        for (auto& f : FGraph->filters())
            if (f != FVCap && f != FACap) FGraph->removeFilter(*f);
    ReleaseFilter(FMjpegDecoder);
    ReleaseFilter(FRotateFilter);
}

void TCustomVideoCap::RemoveDownstream(Filter& filter) {
    for (const auto& pin : filter.pins()) {
        Pin* peer = pin->connectedTo();
        if (!peer || peer->direction() != PinDirection::Input) continue;
        Filter& next = peer->owner();
        RemoveDownstream(next);
        peer->disconnect();
        pin->disconnect();
        FGraph->removeFilter(next);
    }
}

void TCustomVideoCap::RebuildPreview() {
    ClearGraph();
    StartPreview();
    Raise(OnChangeFilter);
}

// =============================================================================================
// Recording
// =============================================================================================

void TCustomVideoCap::AttachFrameInput() {
    FFIA->onReadFrameBmp = [this](plat::record::FrameSource& s, uint8_t* d, plat::record::FrameInfo& i) {
        return ReadFrameBMP(s, d, i);
    };
}

bool TCustomVideoCap::LoadFFmpeg() {
    FFIA = std::make_unique<plat::record::FrameSource>();
    AttachFrameInput();
    FFEncoder = std::make_unique<plat::record::Encoder>();
    FFEncoder->onTerminate = [this](int, const std::string& error) { RecordFailed(error); };
    if (FFEncoder->loadLibraries(plat::core::programDir() + "/libav")) {
        plat::record::registerFrameInput();
        RegisterWaveCapture();
        return true;
    }
    debugLog(FFEncoder->lastError());
    FFEncoder.reset();
    return false;
}

bool TCustomVideoCap::StartRecord() {
    FRecordError.clear();
    ClearGraph();
    if (FGraph && FPreviewing) return true;   // the old graph would not stop
    auto fail = [this] {
        HoldPicture(false);
        Raise(OnError);
        return false;
    };
    // The effects graph whatever the rotation and colour settings: its grabber hands RGB24 frames,
    // bottom row first, to the encoder.
    if (!BuildGraphFilter() || !FGraph) return fail();
    if (!succeeded(FGraph->run())) {
        FGraph->stop();
        return fail();
    }
    FPreviewing = true;
    FGrabberCB->SetVideoSize(VideoWidth(), VideoHeight());
    FGrabberCB->SetGrabbingEnabled(true);
    FRecording = true;
    FRecordStarted = false;
    FRecordFailed = false;
    FFramesRecorded = 0;
    UpdatePreviewFlow();
    Centre();
    if (FFIA) AttachFrameInput();
    return true;
}

bool TCustomVideoCap::StartEncoder() {
    if (!FFEncoder) return false;
    FFEncoder->clearTasks();
    // A refused start keeps nothing: the sound device is closed and no file stays.
    auto fail = [this](const std::string& text) {
        debugLog(text);
        FRecordError = text;
        FFEncoder->clearTasks();
        return false;
    };
    const bool audio = plat::record::waveInDeviceCount() > 0 && FAudioDeviceIndex != -1;
    char size[32], rate[32], map[64];
    std::snprintf(size, sizeof size, "%dx%d", VideoWidth(), VideoHeight());
    const int task = FFEncoder->addTask(FFIA->idText(), std::string("-f frameinput -input_type ") + "bmp" + " -pix_fmt " +
                                                            "bgr24" + " -r 30/1 -s " + size);
    if (task < 0) return fail(FFEncoder->lastError());
    if (audio) {
        const std::string name = trim(FAudioDeviceName).empty() ? "-1" : std::to_string(FAudioDeviceIndex);
        if (FFEncoder->addInput(task, name, "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16") < 0)
            return fail("FFEncoder.AddInput=" + FFEncoder->lastError());
    }
    std::snprintf(rate, sizeof rate, "%d/1", FRecordFrame);
    std::string options;
    if (audio) {
        std::snprintf(map, sizeof map, "-map 0:%d -map 1:%d", task, 0);
        options = std::string("-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r ") + rate +
                  " -s " + size + " -vsync -1" + " " + map;
    } else {
        options = std::string("-c:v mpeg4 -b:v 3000k -r ") + rate + " -s " + size;
    }
    if (FFEncoder->setOutput(task, FRecordFilename, options) < 0) {
        FFEncoder->removeTask(task);
        return fail("FFEncoder.SetOutput" + FFEncoder->lastError());
    }
    FFEncoder->setPreview(false);
    if (!FFEncoder->start(1)) return fail(FFEncoder->lastError());
    return true;
}

int TCustomVideoCap::ReadFrameBMP(plat::record::FrameSource&, uint8_t* Data, plat::record::FrameInfo& Info) {
    // The graph went without StopRecord (a preview stop or rebuild while recording): the
    // recording ends here and its file is finished, rather than repeating the last picture on.
    if (!FRecording) {
        if (FFEncoder) FFEncoder->stop(true);
        return -1;
    }
    if (Info.timeStamp == 0) {
        FRecStart = plat::core::tickMs();
        debugLog("Rec Start");
    }
    if (FFrameFlag) {
        // Without a new copy the frame data keeps the previous picture: the last frame repeats.
        FGrabberCB->DisableBufferAccess();
        const size_t n = std::min<size_t>(FGrabberCB->BufferLength(), Info.bytesPerFrame > 0 ? size_t(Info.bytesPerFrame) : 0);
        if (Data && n > 0) {
            std::memcpy(Data, FGrabberCB->Buffer(), n);
            ++FFramesRecorded;
        }
        FGrabberCB->EnableBufferAccess();
        FFrameFlag = false;
    }
    Info.timeStamp = int64_t(plat::core::tickMs() - FRecStart) * 1000;
    if (OnRecording) {
        plat::core::ScopedFlag inEvent(FInFrameEvent);   // cleared also when the handler throws
        OnRecording(this, Info.timeStamp);
    }
    std::this_thread::yield();
    return 0;
}

void TCustomVideoCap::RecordFailed(const std::string& Reason) {
    if (!FRecording || FRecordFailed) return;
    FRecordFailed = true;
    FRecordError = Reason;
    debugLog(Reason);
    Raise(OnError);
}

void TCustomVideoCap::StopEncoder() {
    // A file whose end could not be written is told before the recording state goes.
    if (FFEncoder && !FFEncoder->stop(true)) RecordFailed(FFEncoder->lastError());
    // Inside the frame event the handler stays (it is running); the stopped encoder asks no more.
    if (FFIA && !FInFrameEvent) FFIA->onReadFrameBmp = nullptr;
    FGrabberCB->SetGrabbingEnabled(false);
    FRecordStarted = false;
}

void TCustomVideoCap::StopRecord() {
    // A stop that comes before the first picture was recorded (record and stop at once on a busy
    // machine) waits for it, so that the file holds at least that picture; when none comes in
    // time, nothing was recorded, and that is told (OnError while still recording).
    if (FRecording && !FRecordFailed && FFramesRecorded == 0 && !FInFrameEvent) {
        if (!WaitWithMessagesFor([this] { return !FRecording || FRecordFailed || FFramesRecorded > 0; },
                                 kFirstPictureWaitMs))
            RecordFailed("Nothing was recorded: no picture came before the stop");
        if (!FRecording) return;   // ended meanwhile (the camera went, or a handler stopped it)
    }
    EndRecording();
}

void TCustomVideoCap::EndRecording() {
    StopEncoder();
    StopPreview();
}

// =============================================================================================
// Frame grabber messages and stills
// =============================================================================================

intptr_t TCustomVideoCap::WndProc(const plat::core::Message& m) {
    switch (m.id) {
    case WM_GRAPHNOTIFY: WMGraphNotify(); break;
    case WM_FRAMECAPTURED: WMFrameCaptured(reinterpret_cast<TSampleGrabberCB*>(m.wParam)); break;
    case WM_FIRSTFRAME: WMFirstFrame(); break;
    case WM_EXITFULLSCREEN: WMExitFullScreen(); break;
    case WM_CAPTUREVIDEO: WMCaptureVideo(); break;
    case WM_SELECTIONRECT: {
        auto* p = dynamic_cast<RectPayload*>(m.payload.get());
        WMSelectionRect(p ? &p->rect : nullptr);
        break;
    }
    default: break;
    }
    return 0;
}

void TCustomVideoCap::WMGraphNotify() {
    if (!FMediaEvent || !FGraph) return;
    GraphEvent ev;
    while (FGraph && FGraph->getEvent(ev)) {
        if (ev.code == kEventErrorAbort || ev.code == kEventDeviceLost) {
            if (!FPreviewing && !FRecording) return;
            HoldPicture(false);
            if (FRecording) EndRecording();
            if (FPreviewing) StopPreview();
            if (ev.code == kEventErrorAbort) {
                if (OnAborted) OnAborted(this, int32_t(ev.param1));
            } else {
                Raise(OnDeviceLost);
            }
            return;
        }
    }
}

void TCustomVideoCap::WMFrameCaptured(TSampleGrabberCB* cb) {
    if (!FGrabber || cb != FGrabberCB.get()) return;
    MediaType mt;
    if (!succeeded(FGrabber->getConnectedMediaType(mt))) return;
    std::unique_ptr<TvgBitmap> picture;
    {
        // The callback's buffer lock is held while the copy is read, never while the event
        // handler runs: a handler may wait handling messages (straightening), and a graph stop
        // inside that wait must find the streaming thread free to end.
        struct Access {
            TSampleGrabberCB* cb;
            explicit Access(TSampleGrabberCB* c) : cb(c) { cb->DisableBufferAccess(); }
            ~Access() { cb->EnableBufferAccess(); }
        } access(cb);
        if (FRecording) {
            FFrameFlag = true;
            cb->SetGrabbingEnabled(true);
        }
        // A copy whose still was told as missing, or was already given (a frozen picture at the
        // pause), comes to nothing.
        if (!FStillWanted) return;
        picture = SampleToBitmap(mt, cb->Buffer(), cb->BufferLength());
        if (!picture && mt.subType == subtype::MJPG()) {
            // A frame the decoder finds damaged (its data ended early): the next one is taken.
            cb->SetGrabbingEnabled(true);
            return;
        }
    }
    UpdatePreviewFlow();   // the still has its frame
    if (!picture) return;
    FStillWanted = false;
    if (FStillDeadline) FStillDeadline->setEnabled(false);
    if (FSelectionMode) {
        const TRect& r = FSelectionRect;
        auto part = std::make_unique<TvgBitmap>(std::max(0, r.width()), std::max(0, r.height()));
        plat::gfx::stretchTransfer(*part, {0, 0, part->width(), part->height()}, *picture, r,
                                   plat::gfx::Combine{plat::gfx::DrawMode::Opaque, 255, {}});
        picture = std::move(part);
    }
    if (OnCapturedEvent) OnCapturedEvent(this, *picture);
}

std::unique_ptr<TvgBitmap> TCustomVideoCap::SampleToBitmap(const MediaType& mt, const uint8_t* data, uint32_t len) {
    if (mt.subType == subtype::RGB24()) {
        if (mt.formatType != FormatType::VideoInfo && mt.formatType != FormatType::VideoInfo2) return nullptr;
        const int w = mt.bmi.width, h = std::abs(mt.bmi.height);
        if (w <= 0 || h <= 0) return nullptr;
        auto bmp = std::make_unique<TvgBitmap>(w, h, plat::gfx::kBlack);
        if (len == 0) return bmp;
        const size_t row = size_t(w) * 3;
        if (len < row * size_t(h)) return nullptr;   // never read past the frame
        const bool bottomUp = mt.bmi.height > 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = data + size_t(bottomUp ? h - 1 - y : y) * row;
            uint32_t* d = bmp->row(y);
            for (int x = 0; x < w; ++x, s += 3) d[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
        }
        return bmp;
    }
    if (mt.subType == subtype::MJPG()) {
        auto bmp = std::make_unique<TvgBitmap>();
        if (!decodeMjpegPicture(data, len, *bmp)) return nullptr;
        // The still is what the renderer shows: mirrored and turned as its output is now (the
        // camera's own roll is already in the frame).
        NormRect out;
        if (FVMR9Filter && succeeded(FVMR9Filter->getOutputRect(0, out))) {
            const int w = bmp->width(), h = bmp->height();
            if (out.left > out.right)
                for (int y = 0; y < h; ++y) std::reverse(bmp->row(y), bmp->row(y) + w);
            if (out.top > out.bottom)
                for (int y = 0; y < h / 2; ++y) std::swap_ranges(bmp->row(y), bmp->row(y) + w, bmp->row(h - 1 - y));
        }
        return bmp;
    }
    return nullptr;
}

void TCustomVideoCap::WMFirstFrame() {
    // A frame that passed before a stop or a pause starts nothing: a recording stopped before its
    // first frame was handled is never told as started after it was told as stopped.
    if (!FFirstFrame || !FPreviewing) return;
    FFirstFrame = false;
    UpdatePreviewFlow();
    // The kept picture goes when the new one is painted, after the handlers below placed it.
    FWindow->releasePictureAtFrame();
    if (FRecording) {
        // An encoder that cannot start writes nothing: that is an error, not a started recording
        // (the owner ends the recording with StopRecord).
        if (StartEncoder()) {
            FRecordStarted = true;
            Raise(OnStartRecord);
        } else {
            FRecordFailed = true;   // told now; a stop adds nothing
            Raise(OnError);
        }
    } else {
        Raise(OnStartPreview);
    }
}

void TCustomVideoCap::WMSelectionRect(const TRect* r) {
    if (r && OnSelectionRect) {
        const TRect copy = *r;
        OnSelectionRect(this, copy);
    }
}

TvgBitmap* TCustomVideoCap::CaptureRect(const TRect& ARect) {
    FSelectionRect = ARect;
    FStillWanted = true;
    // A frozen picture is kept as it is seen: the still is that picture, at once.
    if (PreviewPaused() && !FRecording && CaptureShownPicture()) {
        if (FStillDeadline) FStillDeadline->setEnabled(false);
        return nullptr;
    }
    FGrabberCB->SetGrabbingEnabled(true);
    UpdatePreviewFlow();
    // A still that does not come within the time is told rather than left pending unseen; its
    // time runs from the request, whatever happens to the preview meanwhile.
    if (!FStillDeadline) {
        FStillDeadline = std::make_unique<plat::ui::Timer>();
        FStillDeadline->setInterval(StillTimeoutMs);
        FStillDeadline->onTimer = [this](plat::ui::Timer& t) {
            t.setEnabled(false);
            if (FStillWanted) StillFailed();
        };
    }
    if (!FStillDeadline->enabled()) FStillDeadline->setEnabled(true);
    return nullptr;
}

void TCustomVideoCap::StillFailed() {
    FStillWanted = false;
    if (FStillDeadline) FStillDeadline->setEnabled(false);
    if (!FRecording) FGrabberCB->SetGrabbingEnabled(false);
    UpdatePreviewFlow();
    Raise(OnCaptureFailed);
}

bool TCustomVideoCap::CaptureShownPicture() {
    if (FRenderFilter) {
        // The effects graph's renderer keeps the whole frame it shows, as the grabber made it.
        std::vector<uint8_t> frame;
        if (!FRenderFilter->copyShownFrame(frame)) return false;
        FGrabberCB->SetBuffer(frame);
    } else {
        // The direct graph's renderer may keep only the part it shows: the camera's frame of the
        // same time is kept beside.
        double time = 0;
        if (!FVMR9Filter || !FVMR9Filter->shownFrameTime(time) || !FGrabberCB->TakeRecent(time)) return false;
    }
    plat::core::postMessage(Handle(), WM_FRAMECAPTURED, reinterpret_cast<intptr_t>(FGrabberCB.get()), 0);
    return true;
}

TvgBitmap* TCustomVideoCap::CaptureVideo() { return CaptureRect({0, 0, VideoWidth(), VideoHeight()}); }

std::unique_ptr<TvgBitmap> TCustomVideoCap::CaptureWindow() {
    return std::make_unique<TvgBitmap>(FWindow->grab());
}

// =============================================================================================
// Display: zoom, pan, selection, full screen
// =============================================================================================

int TCustomVideoCap::DisplayWidth() const {
    return FFullScreen ? FFullScreen->geometry().width() : FWindow->clientWidth();
}
int TCustomVideoCap::DisplayHeight() const {
    return FFullScreen ? FFullScreen->geometry().height() : FWindow->clientHeight();
}

namespace {
// Placement of one axis when the picture's size or the zoom changed.
int Place(int pos, int size, int display) {
    if (size > display) {
        if (pos > 0) pos = 0;
        if (pos + size < display) pos = display - size;
        return pos;
    }
    return (display - size) / 2;
}
}  // namespace

void TCustomVideoCap::SetZoom(float v) {
    if (v < 0.1f) v = 0.1f;
    if (v > FMaxZoom) v = FMaxZoom;
    const int vw = VideoWidth(), vh = VideoHeight();
    const int oldW = roundToInt(double(vw * FZoom)), oldH = roundToInt(double(vh * FZoom));
    FZoom = v;
    const int w = roundToInt(double(vw * FZoom)), h = roundToInt(double(vh * FZoom));
    const int dw = DisplayWidth(), dh = DisplayHeight();
    if (w > dw) FVideoPoint.X = Place(FVideoPoint.X - (w - oldW) / 2, w, dw);
    else FVideoPoint.X = (dw - w) / 2;
    if (h > dh) FVideoPoint.Y = Place(FVideoPoint.Y - (h - oldH) / 2, h, dh);
    else FVideoPoint.Y = (dh - h) / 2;
    Raise(OnChangeZoom);
    ResizeWindow();
    // The strips the smaller picture uncovers are painted in the control's colour.
    FWindow->repaint();
}

void TCustomVideoCap::ResizeWindow() {
    const int w = roundToInt(double(VideoWidth() * FZoom)), h = roundToInt(double(VideoHeight() * FZoom));
    const TPoint p{Place(FVideoPoint.X, w, DisplayWidth()), Place(FVideoPoint.Y, h, DisplayHeight())};
    if (!(p == FVideoPoint)) FVideoPoint = p;
    UpdateVideoWindowPosition();
    UpdateVMRPosition();
}

void TCustomVideoCap::FitHeight() {
    if (VideoHeight() > 0) SetZoom(float(FWindow->bounds().height()) / float(VideoHeight()));
}
void TCustomVideoCap::FitWidth() {
    if (VideoWidth() > 0) SetZoom(float(FWindow->bounds().width()) / float(VideoWidth()));
}

void TCustomVideoCap::FitScreen() {
    const int vw = VideoWidth(), vh = VideoHeight();
    if (vw > 0 && vh > 0) {
        const double cw = FWindow->clientWidth(), ch = FWindow->clientHeight();
        const TRect b = FWindow->bounds();
        if (cw / vw >= ch / vh) SetZoom(float(b.height()) / float(vh));
        else SetZoom(float(b.width()) / float(vw));
    }
    UpdateScreen();
    FSelectionMode = false;
    Raise(OnChangeFilter);
}

void TCustomVideoCap::Centre() {
    FVideoPoint = {DisplayWidth() / 2 - VideoWidth() / 2, DisplayHeight() / 2 - VideoHeight() / 2};
    ResizeWindow();
    Invalidate();
}

void TCustomVideoCap::Invalidate() { FWindow->repaint(); }
void TCustomVideoCap::UpdateScreen() { FWindow->repaint(); }

TRect TCustomVideoCap::VideoRect2Rect(const TRect& a) const {
    const double k = 1.0 / double(FZoom);
    const int left = roundToInt((a.left - FVideoPoint.X) * k), top = roundToInt((a.top - FVideoPoint.Y) * k);
    return {left, top, left + roundToInt(k * a.width()), top + roundToInt(k * a.height())};
}

TvgRect TCustomVideoCap::VideoRect2Rect(const TvgRect& a) const {
    const float k = 1.0f / FZoom;
    const float left = (a.left - float(FVideoPoint.X)) * k, top = (a.top - float(FVideoPoint.Y)) * k;
    return {left, top, left + k * a.width(), top + k * a.height()};
}

void TCustomVideoCap::VideoMouseWheel(int WheelDelta) {
    if (FEnableMouseEvent) SetZoom(FZoom + float(WheelDelta) / 120.0f * 0.04f);
    Raise(OnCustomMouseWheel);
}

// The effects graph's picture is a child window of its own, so its mouse positions are its own.
// Every handler turns them into the control's coordinates first (by where the child stands when
// the event comes), so that the press, the drag and the owner's events share one system.
TPoint TCustomVideoCap::PanelOffset() const {
    if (!EffectsWindowExists()) return {0, 0};
    const plat::gfx::IntRect r = FRenderFilter->windowRect();
    return {r.left, r.top};
}

void TCustomVideoCap::VideoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TPoint off = PanelOffset();
    const TPoint at{X + off.X, Y + off.Y};
    if (FEnableMouseEvent) {
        FWindow->setFocus();
        FMouseDown = Button == TMouseButton::Left;
        FMouseDownPos = at;
        if (EffectsWindowExists()) {
            if (Button == TMouseButton::Left && FSelectionMode) FGrabberCB->SetSelectionRect({0, 0, 0, 0});
            FGrabberCB->SetSelectionMode(true);
        }
    }
    if (OnCustomMouseDown) OnCustomMouseDown(this, Button, Shift, at.X, at.Y);
}

void TCustomVideoCap::VideoMouseMove(TShiftState Shift, int X, int Y) {
    const TPoint off = PanelOffset();
    const TPoint at{X + off.X, Y + off.Y};
    if (FEnableMouseEvent && FMouseDown) {
        if (FSelectionMode && FVMR9Filter) {
            FSelectionBitmap.clear(plat::gfx::kWhite);
            const TRect r = VideoRect2Rect(Normalised(FMouseDownPos, at));
            FSelectionBitmap.clearRect(r, plat::gfx::argb(255, 255, 0, 0));
            ShowSelectionOverlay();
        } else if (FSelectionMode && EffectsWindowExists()) {
            FGrabberCB->SetSelectionRect(VideoRect2Rect(Normalised(FMouseDownPos, at)));
        } else if (!FSelectionMode) {
            const int w = roundToInt(double(VideoWidth() * FZoom)), h = roundToInt(double(VideoHeight() * FZoom));
            const int dw = DisplayWidth(), dh = DisplayHeight();
            TPoint p = FVideoPoint;
            p.X = w < dw ? (dw - w) / 2 : Place(p.X + at.X - FMouseDownPos.X, w, dw);
            p.Y = h < dh ? (dh - h) / 2 : Place(p.Y + at.Y - FMouseDownPos.Y, h, dh);
            if (!(p == FVideoPoint)) {
                FVideoPoint = p;
                ResizeWindow();
            }
            FMouseDownPos = at;
        }
    }
    if (OnCustomMouseMove) OnCustomMouseMove(this, Shift, at.X, at.Y);
}

void TCustomVideoCap::VideoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TPoint off = PanelOffset();
    const TPoint at{X + off.X, Y + off.Y};
    if (FEnableMouseEvent) {
        if (FSelectionMode && FMouseDown) {
            ClearSelectionOverlay();
            if (EffectsWindowExists()) FGrabberCB->SetSelectionMode(false);
            const TRect r = Normalised(FMouseDownPos, at);
            if (r.width() > 10 && r.height() > 10)
                plat::core::postMessage(Handle(), WM_SELECTIONRECT, 0, 0, std::make_unique<RectPayload>(VideoRect2Rect(r)));
        }
        FMouseDown = false;
    }
    if (OnCustomMouseUp) OnCustomMouseUp(this, Button, Shift, at.X, at.Y);
}

void TCustomVideoCap::ShowSelectionOverlay() {
    if (!FVMR9Filter) return;
    FVMR9Filter->setAlphaBitmap(FSelectionBitmap, {0, 0, FSelectionBitmap.width(), FSelectionBitmap.height()},
                                {0.f, 0.f, 1.f, 1.f}, 0.3f, 0xFFFFFF);
}

void TCustomVideoCap::ClearSelectionOverlay() {
    if (!FVMR9Filter) return;
    FSelectionBitmap.clear(plat::gfx::kWhite);
    ShowSelectionOverlay();
}

void TCustomVideoCap::SetSelectionMode(bool v) {
    if (v == FSelectionMode) return;
    FSelectionMode = v;
    if (v) FSelectionBitmap.setSize(VideoWidth(), VideoHeight());
    else FSelectionBitmap.setSize(0, 0);
    FSelectionRect = {0, 0, 0, 0};
    FGrabberCB->SetSelectionMode(v);
    FGrabberCB->SetSelectionRect({0, 0, 0, 0});
    Raise(OnChangeFilter);
}

void TCustomVideoCap::CreateFullScreenForm() {
    FFullScreen = std::make_unique<FullScreenHost>(FWindow->nativeParent() ? FWindow->nativeParent() : FWindow->nativeWidget(),
                                                   &ExitButtonPicture);
    const plat::core::Handle h = Handle();
    FFullScreen->onExit = [h] { plat::core::postMessage(h, WM_EXITFULLSCREEN); };
}

void TCustomVideoCap::SetFullScreen(bool v) {
    if (v == FullScreen()) return;
    if (!v) {
        plat::core::postMessage(Handle(), WM_EXITFULLSCREEN);
        return;
    }
    ClearGraph();
    CreateFullScreenForm();
    FFullScreen->show();
    FOldParent = FWindow->nativeParent();
    FWindow->setNativeParent(FFullScreen->panelWidget());
    FWindow->setFillParent(true);
    FWindow->setVisible(true);
    ProcessMessages();
    StartPreview();
    SetZoom(1);
    Centre();
    Raise(OnChangeFullScreen);
}

void TCustomVideoCap::WMExitFullScreen() {
    if (!FFullScreen) return;
    FWindow->setNativeParent(FOldParent);
    FOldParent = nullptr;
    ClearGraph();
    FFullScreen.reset();
    StartPreview();
    SetZoom(1);
    Centre();
    HookMouse();
    Raise(OnChangeFullScreen);
}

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
