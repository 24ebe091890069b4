// The camera control's window messages, the grabber's frames and stills.
#include "camera/u_CustomVideocap.h"
#include "camera/u_CustomVideocap_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/log.h"
#include "platform/core/rounding.h"
#include "platform/gfx/transfer.h"
#include "platform/media/capture/mjpeg_frame.h"
#include "platform/ui/timer.h"

using namespace plat::capture;
using namespace videocap_detail;
using plat::core::debugLog;
using plat::core::roundToInt;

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
