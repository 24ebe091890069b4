#pragma once
// A camera control on the virtual camera, with the filter modules loaded, a manual clock (so the
// control's long waits cost nothing), event counters and a debug-log capture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "camera/u_CustomVideocap.h"
#include "camera/u_MJPEGFilter.h"
#include "camera/u_RotateFilter.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/program_dir.h"
#include "platform/gfx/transfer.h"
#include "platform/media/capture/capture_test_util.h"
#include "platform/media/capture/devices.h"

namespace videocap_test {

using capture_test::VirtualDevices;
using capture_test::waitFor;

// Lets real frames flow for a while, serving the main thread.
inline void pumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    plat::core::Dispatcher::main().pumpWhile([&] { return std::chrono::steady_clock::now() < end; }, 2);
}

constexpr const char* kSmallCamera =
    "[Camera1]\nFormats=640x480 MJPG,1280x720 MJPG,1920x1080 MJPG,640x480 YUY2,320x240 RGB24\n";

class VideoCapTest : public ::testing::Test {
protected:
    explicit VideoCapTest(std::string ini = kSmallCamera) : devices(ini) {}

    void SetUp() override {
        LoadMJPEGFilterLibrary(plat::core::programDir());
        LoadRotateFilterLibrary(plat::core::programDir());
    }
    void TearDown() override { cap.reset(); }

    // Creates, binds the first camera and selects 640x480 MJPG (unless told not to).
    TCustomVideoCap& make(TCustomCameraType type = TCustomCameraType::cct8M, TEdition ed = TEdition::UHD5M,
                          bool selectSize = true) {
        cap = std::make_unique<TCustomVideoCap>(type, ed);
        cap->SetBounds(0, 0, 800, 600);
        cap->Window().setVisible(true);
        auto count = [this](const char* name) { return [this, name](TCustomVideoCap*) { ++events[name]; }; };
        cap->OnStartPreview = count("StartPreview");
        cap->OnPausePreview = count("PausePreview");
        cap->OnResumePreview = count("ResumePreview");
        cap->OnStopPreview = count("StopPreview");
        cap->OnChangeFilter = count("ChangeFilter");
        cap->OnChangeZoom = count("ChangeZoom");
        cap->OnChangeFullScreen = count("ChangeFullScreen");
        cap->OnError = count("Error");
        cap->OnCaptureFailed = count("CaptureFailed");
        cap->OnDeviceLost = count("DeviceLost");
        cap->FOnChangeDevice = count("ChangeDevice");
        cap->OnAborted = [this](TCustomVideoCap*, int32_t hr) { ++events["Aborted"], abortCode = hr; };
        cap->OnCapturedEvent = [this](TCustomVideoCap*, TvgBitmap& b) { ++events["Captured"], still = b; };
        EXPECT_TRUE(cap->Init());
        cap->SetVideoDeviceIndex(0);
        if (selectSize) EXPECT_TRUE(cap->setVideoSize(640, 480, "MJPG"));
        events.clear();
        return *cap;
    }

    bool framesFlow(int n = 3) {
        auto st = plat::capture::virtualCameraState(0);
        const uint64_t start = st->framesDelivered();
        return waitFor([&] { return st->framesDelivered() >= start + uint64_t(n); });
    }

    // A still through OnCapturedEvent.
    bool takeStill() {
        const int before = events["Captured"];
        cap->CaptureVideo();
        return waitFor([&] { return events["Captured"] > before; });
    }

    std::vector<std::string> filterNames() {
        std::vector<std::string> n;
        for (auto& f : cap->Graph()->filters()) n.push_back(f->nameInGraph());
        return n;
    }
    bool hasFilter(const std::string& name) {
        auto n = filterNames();
        return std::find(n.begin(), n.end(), name) != n.end();
    }

    VirtualDevices devices;
    plat::core::ManualClock clock;
    plat::core::ScopedClock useClock{clock};
    plat::core::LogCapture log;
    std::unique_ptr<TCustomVideoCap> cap;
    std::map<std::string, int> events;
    int32_t abortCode = 0;
    TvgBitmap still;
};

// The camera type the main window gives each edition.
inline TCustomCameraType mainCameraType(TEdition e) {
    return e == TEdition::QX7 || e == TEdition::AF13M || e == TEdition::UHD13M ? TCustomCameraType::cct13M
                                                                              : TCustomCameraType::cct8M;
}
inline constexpr TEdition kAllEditions[] = {TEdition::Tarsel8M, TEdition::UHD5M, TEdition::QX7,
                                            TEdition::AF13M,    TEdition::UHD8M, TEdition::UHD13M};

// The test page's quadrant colours with a tolerance (JPEG).
enum Quad { Red, Green, Blue, Yellow, NoQuad };
inline bool isQuad(plat::gfx::Color32 c, Quad q) {
    static constexpr int rgb[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 40}};
    return std::abs(plat::gfx::redOf(c) - rgb[q][0]) <= 45 && std::abs(plat::gfx::greenOf(c) - rgb[q][1]) <= 45 &&
           std::abs(plat::gfx::blueOf(c) - rgb[q][2]) <= 45;
}
// Corner colours of a picture: top-left, top-right, bottom-left, bottom-right.
inline std::array<Quad, 4> cornersOf(const plat::gfx::Bitmap& b, int inset = 4) {
    auto q = [&](int x, int y) {
        for (Quad k : {Red, Green, Blue, Yellow})
            if (isQuad(b.pixel(x, y), k)) return k;
        return NoQuad;
    };
    const int w = b.width() - 1 - inset, h = b.height() - 1 - inset;
    return {q(inset, inset), q(w, inset), q(inset, h), q(w, h)};
}

// The corners as a left-right mirror shows them.
inline std::array<Quad, 4> mirrored(const std::array<Quad, 4>& c) { return {c[1], c[0], c[3], c[2]}; }

// What the control's window shows of the picture: the renderer's destination (direct graph) or
// the effects window, cut out of the window's picture.
inline plat::gfx::Bitmap shownPicture(TCustomVideoCap& cap) {
    const plat::gfx::Bitmap all = cap.Window().grab();
    const plat::gfx::IntRect r = cap.Windowless() ? cap.Windowless()->destination() : cap.ClassicWindow()->windowRect();
    plat::gfx::Bitmap part(std::max(0, r.width()), std::max(0, r.height()));
    plat::gfx::blockTransfer(part, 0, 0, all, r, plat::gfx::Combine{plat::gfx::DrawMode::Opaque, 255, {}});
    return part;
}

}  // namespace videocap_test
