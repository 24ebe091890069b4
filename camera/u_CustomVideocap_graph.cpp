// The camera control's preview graphs: build, run, pause, stop and tear down.
#include "camera/u_CustomVideocap.h"
#include "camera/u_CustomVideocap_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/u_MJPEGFilter.h"
#include "camera/u_RotateFilter.h"
#include "platform/core/log.h"
#include "platform/core/rounding.h"

using namespace plat::capture;
using namespace videocap_detail;
using plat::core::debugLog;
using plat::core::roundToInt;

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
