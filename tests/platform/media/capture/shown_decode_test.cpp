// Decoding Motion-JPEG frames: once per frame whatever the frame's end; only as much as a renderer
// shows (the part seen, at the shown scale), the same pixel for pixel where it is shown at full
// scale; and no frame from before a pause reaching a still or a screen after it.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>

#include "capture_test_util.h"
#include "platform/core/program_dir.h"
#include "platform/media/capture/mjpeg_frame.h"
#include "platform/media/capture/video_panel.h"

using namespace plat::capture;
namespace gfx = plat::gfx;

namespace {

// A w x h picture with detail everywhere, so that any pixel out of place shows, as a JPEG.
std::vector<uint8_t> detailedJpeg(int w, int h, int subsampling) {
    std::vector<uint8_t> bgr(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x * 7 + y * 3);
            p[1] = uint8_t((x / 3) * (y / 5) + x);
            p[2] = uint8_t(((x ^ y) & 31) * 8);
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, bgr.data(), w, w * 3, h, TJPF_BGR, &jpeg, &size, subsampling, 90, TJFLAG_FASTDCT), 0);
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

struct MjpegSource : Filter {
    MjpegSource(int w, int h) : w(w), h(h) { addPin(PinDirection::Output, "Out"); }
    int w, h;
    std::vector<MediaType> proposedTypes(const Pin&) override { return {videoType(subtype::MJPG(), w, h, 16, 333333)}; }
    uint64_t stamp() const { return pauseGeneration(); }   // as a camera stamps the frame it takes
    void push(std::vector<uint8_t> frame, uint64_t generation = kAnyGeneration) {
        Sample s{frame.data(), frame.size(), 0, nullptr, generation};
        deliver(*pins()[0], s);
    }
};

FilterModule& decoderModule() {
    static FilterModule m("lumi_mjpeg_decoder.so", "lumi.mjpeg-decoder");
    m.load(plat::core::programDir());
    m.setWorkers(1);   // one frame at a time: the renderer has it when push() returns
    return m;
}

// A source, the decoder module and a windowless renderer shown in a panel of pw x ph pixels.
struct DecodeChain {
    FilterGraph g;
    std::shared_ptr<MjpegSource> src;
    FilterPtr decoder;
    std::shared_ptr<WindowlessRenderer> wr = std::make_shared<WindowlessRenderer>();
    int pw, ph;
    DecodeChain(int w, int h, int pw, int ph) : src(std::make_shared<MjpegSource>(w, h)), pw(pw), ph(ph) {
        EXPECT_EQ(decoderModule().create(decoder), kOk);
        g.addFilter(src, "src");
        g.addFilter(decoder, "decoder");
        g.addFilter(wr, "renderer");
        EXPECT_EQ(g.connect(*src->pins()[0], *decoder->findPin(PinDirection::Input)), kOk);
        EXPECT_EQ(g.connect(*decoder->findPin(PinDirection::Output), *wr->pins()[0]), kOk);
        wr->notePanelSize(pw, ph);
        g.run();
    }
    // The panel's picture after the frame was decoded with or without regard to what is shown.
    std::vector<uint32_t> shown(const std::vector<uint8_t>& jpeg, bool shownOnly) {
        wr->setDecodeShownOnly(shownOnly);
        const uint64_t before = wr->framesReceived();
        src->push(jpeg);
        EXPECT_EQ(wr->framesReceived(), before + 1);
        std::vector<uint32_t> img(size_t(pw) * ph, 0);
        wr->paint(img.data(), pw, ph, pw);
        return img;
    }
};

}  // namespace

// One decoder call per frame: a frame with its end marker, one padded after it (zeros or other
// bytes), one without the marker, and one whose data ended early (damaged).
TEST(MjpegDecode, OneDecodePerFrameWhateverItsEnd) {
    const std::vector<uint8_t> whole = detailedJpeg(64, 48, TJSAMP_422);
    std::vector<uint8_t> zeros = whole, junk = whole, unmarked = whole;
    zeros.resize(whole.size() + 300, 0);
    for (int k = 0; k < 509; ++k) junk.push_back(uint8_t(0xA5 ^ k));
    unmarked.resize(whole.size() - 2);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(whole.size() * 6 / 10));
    struct Case {
        const char* name;
        const std::vector<uint8_t>& frame;
        bool whole;
    };
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> out(64 * 48 * 3), scratch;
    for (const Case& c : {Case{"marked", whole, true}, Case{"zeros", zeros, true}, Case{"junk", junk, true},
                          Case{"unmarked", unmarked, true}, Case{"cut", cut, false}}) {
        int calls = 0;
        auto decode = [&](const uint8_t* d, size_t n) {
            ++calls;
            if (tjDecompress2(tj, d, (unsigned long)n, out.data(), 64, 64 * 3, 48, TJPF_BGR, 0) == 0)
                return MjpegDecoded::Whole;
            return tjGetErrorCode(tj) == TJERR_FATAL ? MjpegDecoded::Failed : MjpegDecoded::Warned;
        };
        EXPECT_EQ(decodeMjpegFrame(c.frame.data(), c.frame.size(), decode, scratch), c.whole) << c.name;
        EXPECT_EQ(calls, 1) << c.name;
    }
    tjDestroy(tj);
}

// Shown at full scale, only the part that can be seen is decoded, and what is seen is the same,
// pixel for pixel, as from the whole frame: any subsampling, any offset, mirrored or not.
TEST(MjpegDecode, AtFullScaleTheSeenPartIsTheWholeFramesPixelForPixel) {
    const int W = 1920, H = 1080, PW = 960, PH = 540;
    for (int subsampling : {TJSAMP_420, TJSAMP_422, TJSAMP_444}) {
        const std::vector<uint8_t> jpeg = detailedJpeg(W, H, subsampling);
        DecodeChain c(W, H, PW, PH);
        struct Place {
            int x, y;
            bool mirrorX, mirrorY;
        };
        for (Place p : {Place{-517, -301, false, false}, Place{-W + PW, -H + PH, false, false}, Place{0, 0, false, false},
                        Place{-333, -77, true, false}, Place{-1001, -123, false, true}, Place{200, -9, false, false}}) {
            SCOPED_TRACE(testing::Message() << "subsampling " << subsampling << " at " << p.x << "," << p.y
                                            << (p.mirrorX ? " mirrored" : "") << (p.mirrorY ? " upside down" : ""));
            c.wr->setVideoPosition({0, 0, W, H}, {p.x, p.y, p.x + W, p.y + H});
            c.wr->setOutputRect(0, {p.mirrorX ? 1.f : 0.f, p.mirrorY ? 1.f : 0.f, p.mirrorX ? 0.f : 1.f, p.mirrorY ? 0.f : 1.f});
            const std::vector<uint32_t> full = c.shown(jpeg, false);
            EXPECT_FALSE(c.wr->shownView().partOfFrame());
            const std::vector<uint32_t> part = c.shown(jpeg, true);
            const FrameView v = c.wr->shownView();
            ASSERT_TRUE(v.partOfFrame());
            EXPECT_EQ(v.scaledWidth, W);
            EXPECT_LT(int64_t(v.width) * v.height, int64_t(W) * H * 2 / 5) << "only about the part seen";
            EXPECT_TRUE(full == part) << "the same pixels";
        }
    }
}

// The scale and the part decoded follow how the frame is shown: fitted into a smaller panel, the
// smallest scale (a half, a quarter, an eighth) that still covers the shown size; zoomed in, only the part seen; all of it seen
// at full scale, the whole frame.
TEST(MjpegDecode, TheDecodedSizeFollowsWhatIsShown) {
    const int W = 1920, H = 1080;
    const std::vector<uint8_t> jpeg = detailedJpeg(W, H, TJSAMP_422);
    struct Case {
        const char* name;
        int pw, ph;
        gfx::IntRect dst;
        int scaledWidth;          // 0: the whole frame, no part
        int mostWidth, mostHeight;   // the part decoded at most (the seen part and its margins)
    };
    for (const Case& k : {Case{"fitted at half", 960, 540, {0, 0, 960, 540}, 960, 960, 540},
                          Case{"fitted at two thirds: no smaller scale covers it", 1280, 720, {0, 0, 1280, 720}, 0, W, H},
                          Case{"fitted at a fifth, letter-boxed", 400, 400, {0, 0, 400, 400}, 480, 480, 270},
                          Case{"zoomed in twice", 960, 540, {-960, -540, 2880, 1620}, 1920, 480 + 2 * 32 + 32, 270 + 2 * 32},
                          Case{"all seen at full scale", 2000, 1200, {40, 60, 1960, 1140}, 0, W, H}}) {
        SCOPED_TRACE(k.name);
        DecodeChain c(W, H, k.pw, k.ph);
        c.wr->setLetterBox(true);
        c.wr->setVideoPosition({0, 0, W, H}, k.dst);
        c.shown(jpeg, true);
        const FrameView v = c.wr->shownView();
        EXPECT_EQ(v.scaledWidth, k.scaledWidth);
        if (!v.partOfFrame()) continue;
        EXPECT_LE(v.width, k.mostWidth);
        EXPECT_LE(v.height, k.mostHeight);
        // The painted picture covers the whole shown area with no gap of the border colour inside.
        c.wr->setBorderColor(0xFFFF00FF);
        std::vector<uint32_t> img(size_t(k.pw) * k.ph, 0);
        c.wr->paint(img.data(), k.pw, k.ph, k.pw);
        const gfx::IntRect seen = c.wr->paintedArea(k.pw, k.ph);
        EXPECT_NE(img[size_t(seen.top + seen.height() / 2) * k.pw + seen.left + seen.width() / 2], 0xFFFF00FFu);
    }
}

// A frame a source took before the graph paused reaches neither the grabber's callback (a still)
// nor a renderer after the pause; frames taken after the run again do.
TEST(MjpegDecode, AFrameFromBeforeAPauseGoesNoFurther) {
    const std::vector<uint8_t> jpeg = detailedJpeg(64, 48, TJSAMP_422);
    FilterGraph g;
    auto src = std::make_shared<MjpegSource>(64, 48);
    auto grabber = std::make_shared<SampleGrabber>();
    FilterPtr decoder;
    ASSERT_EQ(decoderModule().create(decoder), kOk);
    auto wr = std::make_shared<WindowlessRenderer>();
    capture_test::CountingCallback cb;
    grabber->setCallback(&cb, 1);
    g.addFilter(src, "src");
    g.addFilter(grabber, "grabber");
    g.addFilter(decoder, "decoder");
    g.addFilter(wr, "renderer");
    ASSERT_EQ(g.connect(*src->pins()[0], *grabber->findPin(PinDirection::Input)), kOk);
    ASSERT_EQ(g.connect(*grabber->findPin(PinDirection::Output), *decoder->findPin(PinDirection::Input)), kOk);
    ASSERT_EQ(g.connect(*decoder->findPin(PinDirection::Output), *wr->pins()[0]), kOk);
    g.run();
    src->push(jpeg, src->stamp());
    EXPECT_EQ(cb.count, 1);
    EXPECT_EQ(wr->framesReceived(), 1u);
    const uint64_t before = src->stamp();   // a frame taken just before the pause
    g.pause();
    src->push(jpeg, before);
    EXPECT_EQ(cb.count, 1) << "no still of it";
    EXPECT_EQ(wr->framesReceived(), 1u) << "not on the screen";
    g.run();
    src->push(jpeg, before);
    EXPECT_EQ(wr->framesReceived(), 1u) << "nor after the run again";
    src->push(jpeg, src->stamp());
    EXPECT_EQ(cb.count, 2);
    EXPECT_EQ(wr->framesReceived(), 2u);
}
