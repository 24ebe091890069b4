// The effects chain as the camera control builds it (decoder pool, rotate filter, colour converter,
// frame grabber, renderer), where frames go on without copies: decoded side by side, turned where
// they lie, taken by the renderer. What the renderer shows and the still the grabber copies must
// be, pixel for pixel, what the stages give run one by one on the same frame.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "camera/u_CustomVideocap.h"
#include "platform/core/dispatcher.h"
#include "platform/core/program_dir.h"
#include "platform/media/capture/capture_test_util.h"
#include "platform/media/capture/filters.h"
#include "platform/media/capture/video_panel.h"

using namespace plat::capture;

namespace {

constexpr int W = 64, H = 48;

FilterModule& module(const char* file, const char* cls) {
    static std::map<std::string, std::unique_ptr<FilterModule>> modules;
    auto& m = modules[file];
    if (!m) m = std::make_unique<FilterModule>(file, cls);
    m->load(plat::core::programDir());
    return *m;
}

// A picture of noise (every pixel its own), as the camera sends it.
std::vector<uint8_t> jpegFrame(unsigned seed) {
    std::vector<uint8_t> bgr(size_t(W) * H * 3);
    std::mt19937 rng(seed);
    for (auto& b : bgr) b = uint8_t(rng());
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, bgr.data(), W, W * 3, H, TJPF_BGR, &out, &size, TJSAMP_422, 90, TJFLAG_FASTDCT);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// The stages one by one: decode (as the decoder module does), turn (by the pixel arithmetic of a
// clockwise turn), then the grabber's effects on a callback object of its own.
std::vector<uint8_t> reference(const std::vector<uint8_t>& jpeg, uint32_t rot, TSampleGrabberCB& effects,
                               int& ow, int& oh) {
    std::vector<uint8_t> up(size_t(W) * H * 3);
    tjhandle tj = tjInitDecompress();
    tjDecompress2(tj, jpeg.data(), (unsigned long)jpeg.size(), up.data(), W, W * 3, H, TJPF_BGR,
                  TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
    tjDestroy(tj);
    const bool quarter = rot == 1 || rot == 3;
    ow = quarter ? H : W;
    oh = quarter ? W : H;
    // Upright pixel (r, c) of a bottom-up frame w wide and h high.
    auto at = [](std::vector<uint8_t>& f, int w, int h, int r, int c) { return &f[(size_t(h - 1 - r) * w + c) * 3]; };
    std::vector<uint8_t> out(up.size());
    for (int r = 0; r < oh; ++r)
        for (int c = 0; c < ow; ++c) {
            const int sr = rot == 1 ? H - 1 - c : rot == 2 ? H - 1 - r : rot == 3 ? c : r;
            const int sc = rot == 1 ? r : rot == 2 ? W - 1 - c : rot == 3 ? W - 1 - r : c;
            std::memcpy(at(out, ow, oh, r, c), at(up, W, H, sr, sc), 3);
        }
    effects.SetVideoSize(ow, oh);
    effects.BufferCB(0, out.data(), long(out.size()));
    return out;
}

struct Source : Filter {
    Source() { addPin(PinDirection::Output, "Out"); }
    bool isSource() const override { return true; }
    std::vector<MediaType> proposedTypes(const Pin&) override { return {videoType(subtype::MJPG(), W, H, 16, 333333)}; }
    // As a camera: the frame's vector is offered, and comes back as another.
    void push(const std::vector<uint8_t>& jpeg) {
        held = jpeg;
        Sample s{held.data(), held.size(), 0, &held};
        deliver(*pins()[0], s);
    }
    std::vector<uint8_t> held;
};

// The upright picture a windowless renderer shows at its own size, as bottom-up BGR24.
std::vector<uint8_t> shown(WindowlessRenderer& r, int w, int h) {
    r.setVideoPosition({0, 0, w, h}, {0, 0, w, h});
    std::vector<uint32_t> argb(size_t(w) * h);
    r.paint(argb.data(), w, h, w);
    std::vector<uint8_t> bgr(argb.size() * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = argb[size_t(y) * w + x];
            uint8_t* d = &bgr[(size_t(h - 1 - y) * w + x) * 3];
            d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16);
        }
    return bgr;
}

size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return i;
    return a.size();
}

}  // namespace

TEST(FrameChain, ShownPictureAndStillEqualTheStagesRunOneByOne) {
    struct Case {
        uint32_t rot;
        bool grey, invert, flipH, flipV, tint;
    };
    const Case cases[] = {
        {0, true, false, true, true, false},    // nothing turned: the decoded frame goes on uncopied
        {1, true, false, true, false, false},   // a quarter turn into a picture of its own
        {2, false, true, false, true, false},   // half a turn where the frame lies
        {3, false, false, false, false, true},  // the selection tint on a turned frame
        {2, true, true, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("rotation " + std::to_string(k.rot));
        auto graph = std::make_shared<FilterGraph>();
        auto src = std::make_shared<Source>();
        auto tee = std::make_shared<SmartTee>();
        FilterPtr dec, rot, captureDec;
        ASSERT_EQ(module("lumi_mjpeg_decoder.so", "lumi.mjpeg-decoder").create(dec), kOk);
        ASSERT_EQ(module("lumi_mjpeg_decoder.so", "lumi.mjpeg-decoder").create(captureDec), kOk);
        ASSERT_EQ(module("lumi_video_rotate.so", "lumi.video-rotate").create(rot), kOk);
        ASSERT_EQ(rot->query<RotateControl>()->setRotation(k.rot), kOk);
        auto conv = std::make_shared<ColourConverter>();
        auto grab = std::make_shared<SampleGrabber>();
        auto shownRenderer = std::make_shared<WindowlessRenderer>();
        auto captureRenderer = std::make_shared<WindowlessRenderer>();
        TSampleGrabberCB cb, alone;
        plat::core::MessageTarget owner{[](const plat::core::Message&) { return intptr_t(0); }};
        cb.SetOwner(owner.handle());
        for (TSampleGrabberCB* c : {&cb, &alone}) {
            c->SetGrayscale(k.grey);
            c->SetInvertColor(k.invert);
            c->SetFlipHorz(k.flipH);
            c->SetFlipVert(k.flipV);
            c->SetSelectionMode(k.tint);
            c->SetSelectionRect({5, 7, 30, 40});
        }
        grab->setCallback(&cb, 1);
        int i = 0;
        for (const FilterPtr& f : std::initializer_list<FilterPtr>{src, tee, dec, rot, conv, grab, shownRenderer, captureDec, captureRenderer})
            ASSERT_EQ(graph->addFilter(f, "f" + std::to_string(i++)), kOk);
        auto join = [&](Filter& a, Filter& b, const char* outName = nullptr) {
            Pin* out = outName ? findFreePinByName(a, outName) : findFreePin(a, PinDirection::Output);
            return out && succeeded(graph->connect(*out, *findFreePin(b, PinDirection::Input)));
        };
        // Both branches of the tee decode on pools of their own, each of which takes the vector
        // it is offered: only the last branch (the preview) may be offered it.
        ASSERT_TRUE(join(*src, *tee));
        ASSERT_TRUE(join(*tee, *captureDec, "Capture"));
        ASSERT_TRUE(join(*captureDec, *captureRenderer));
        ASSERT_TRUE(join(*tee, *dec, "Preview"));
        ASSERT_TRUE(join(*dec, *rot));
        ASSERT_TRUE(join(*rot, *conv));
        ASSERT_TRUE(join(*conv, *grab));
        ASSERT_TRUE(join(*grab, *shownRenderer));
        EXPECT_EQ(graph->findFilter("Color Space Converter"), nullptr) << "the chain needs no converter of its own";
        int ow = 0, oh = 0;
        reference(jpegFrame(1), k.rot, alone, ow, oh);
        cb.SetVideoSize(ow, oh);
        ASSERT_EQ(graph->run(), kOk);

        const unsigned seeds[] = {11, 12, 13, 14, 15};
        for (unsigned seed : seeds) src->push(jpegFrame(seed));
        ASSERT_TRUE(capture_test::waitFor([&] {
            return shownRenderer->framesReceived() == std::size(seeds) && captureRenderer->framesReceived() == std::size(seeds);
        }));
        cb.SetGrabbingEnabled(true);   // a still of the next frame
        src->push(jpegFrame(16));
        ASSERT_TRUE(capture_test::waitFor([&] {
            return shownRenderer->framesReceived() == std::size(seeds) + 1 &&
                   captureRenderer->framesReceived() == std::size(seeds) + 1;
        }));
        graph->stop();

        const std::vector<uint8_t> want = reference(jpegFrame(16), k.rot, alone, ow, oh);
        const std::vector<uint8_t> got = shown(*shownRenderer, ow, oh);
        EXPECT_EQ(firstDifference(got, want), want.size()) << "the shown picture differs";
        cb.DisableBufferAccess();
        const std::vector<uint8_t> still(cb.Buffer(), cb.Buffer() + cb.BufferLength());
        cb.EnableBufferAccess();
        EXPECT_EQ(firstDifference(still, want), want.size()) << "the still differs";

        TSampleGrabberCB plain;
        int cw = 0, ch = 0;
        EXPECT_EQ(shown(*captureRenderer, W, H), reference(jpegFrame(16), 0, plain, cw, ch))
            << "the capture branch shows the frame untouched by the preview branch";
        plat::core::Dispatcher::main().processPending();
    }
}
