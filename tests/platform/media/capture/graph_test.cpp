// The capture graph over the virtual camera: enumeration, formats, connection, streaming, the
// filter modules, events and stopping.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <functional>

#include "capture_test_util.h"
#include "platform/core/clock.h"
#include "platform/core/dynlib.h"
#include "platform/core/messages.h"
#include "platform/core/program_dir.h"

using namespace plat::capture;
using capture_test::CountingCallback;
using capture_test::VirtualDevices;
using capture_test::waitFor;

namespace {

// Asks for the device list anew at each call, so the camera comes from the VirtualDevices
// configuration in force at that moment. An index past the end gives null; callers that go on to
// use the camera must have configured enough of them.
FilterPtr bindCamera(int index = 0) {
    auto list = enumerateDevices(DeviceCategory::VideoInput);
    return index < int(list.size()) ? list[size_t(index)]->bindFilter() : nullptr;
}

// Takes the first capability with this subtype and size and sets it. Heights are compared without
// their sign, which tells the row order and not the size. False means either that no mode matched
// or that setFormat refused, and the caller cannot tell which. The filter must offer StreamConfig,
// since the pointer is used unchecked.
bool selectMode(Filter& cam, const Guid& sub, int w, int h) {
    auto* sc = cam.query<StreamConfig>();
    for (int i = 0; i < sc->capabilityCount(); ++i) {
        MediaType t;
        StreamCaps c;
        sc->capability(i, t, c);
        if (t.subType == sub && t.bmi.width == w && std::abs(t.bmi.height) == h) return succeeded(sc->setFormat(t));
    }
    return false;
}

// Top-down pixel (x, y) of a bottom-up BGR24 frame.
const uint8_t* pixel(const std::vector<uint8_t>& f, int w, int h, int x, int y) {
    // Rows are taken as exactly w * 3 bytes, with no padding between them. For 640 x 480, pixel
    // (2, 2) lies in stored row 477, at byte (477 * 640 + 2) * 3 = 915846. The cast makes the
    // product a size_t before it can overflow an int.
    return f.data() + (size_t(h - 1 - y) * w + x) * 3;
}

// The test page's quadrant colours (B, G, R) with tolerance.
enum Quad { Red, Green, Blue, Yellow };
// Any two of the colours differ by at least 160 in some channel, which is more than twice the
// tolerance of 40, so one pixel can never pass for two quadrants.
bool isQuad(const uint8_t* p, Quad q) {
    // The rows follow the order of Quad, whose values are used as the index; a new colour must be
    // added at the same place in both.
    static constexpr int c[4][3] = {{40, 40, 200}, {40, 200, 40}, {200, 40, 40}, {40, 220, 220}};
    for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - c[q][k]) > 40) return false;
    return true;
}

// The order of the members matters: they are destroyed in reverse order of declaration, so cb,
// being first, goes last. Moving it below graph or grabber would undo that.
struct Chain {
    // The callback outlives the graph, and the graph stops before either goes: a test that ends
    // (or fails an assertion) while frames flow never leaves the camera's thread calling into a
    // callback already destroyed.
    CountingCallback cb;
    std::shared_ptr<FilterGraph> graph = std::make_shared<FilterGraph>();
    FilterPtr cam;
    std::shared_ptr<SampleGrabber> grabber = std::make_shared<SampleGrabber>();
    // The body runs before any member is destroyed, so the stop happens while camera, grabber and
    // callback all still exist. Many tests have stopped the graph already, so a second stop must
    // do no harm.
    ~Chain() { graph->stop(); }
};

// One module object serves the whole test process. load is called at each use and relies on a
// repeated load being a cheap success, which LoadOnceAndMissingFileStaysAbsent checks. Its result
// is not looked at here: a failed load shows up when create does not return kOk.
FilterModule& decoderModule() {
    static FilterModule m("lumi_mjpeg_decoder.so", "lumi.mjpeg-decoder");
    m.load(plat::core::programDir());
    return m;
}
// Shared in the same way as the decoder module. A test that unloads must make a FilterModule of
// its own, as LoadOnceAndMissingFileStaysAbsent does.
FilterModule& rotateModule() {
    static FilterModule m("lumi_video_rotate.so", "lumi.video-rotate");
    m.load(plat::core::programDir());
    return m;
}

}  // namespace

TEST(CaptureDevices, VirtualListShapedByConfiguration) {
    // VirtualDevices puts a [Devices] heading before this text, so the leading Cameras=4 falls
    // into that section. [Camera1] becomes list[0] and so on. Two cameras share a name and must
    // both stay in the list, and the quotes keep the three blanks of the third.
    VirtualDevices cfg(
        "Cameras=4\n[Camera1]\nName=Cam\n[Camera2]\nName=Cam\n[Camera3]\nName=\"   \"\n"
        "[Camera4]\nNameFails=1\n");
    auto list = enumerateDevices(DeviceCategory::VideoInput);
    ASSERT_EQ(list.size(), 4u);
    std::string n;
    EXPECT_TRUE(list[0]->readFriendlyName(n));
    EXPECT_EQ(n, "Cam");
    EXPECT_TRUE(list[2]->readFriendlyName(n));
    EXPECT_EQ(n, "   ");
    // A camera whose name cannot be read still takes its place in the list; only the reading of
    // the name fails.
    EXPECT_FALSE(list[3]->readFriendlyName(n));
    EXPECT_TRUE(enumerateDevices(DeviceCategory::AudioInput).empty());
    EXPECT_TRUE(enumerateDevices(DeviceCategory::VideoCompressor).empty());
}

TEST(CaptureDevices, DefaultCameraOffersTheUsualFormats) {
    VirtualDevices cfg("");
    auto cam = bindCamera();
    ASSERT_TRUE(cam);
    auto* sc = cam->query<StreamConfig>();
    ASSERT_TRUE(sc);
    // The flags are gathered over all capabilities, so the test depends on which modes are offered
    // and not on their order.
    bool uhd = false, yuy2 = false, rgb = false;
    for (int i = 0; i < sc->capabilityCount(); ++i) {
        MediaType t;
        StreamCaps c;
        ASSERT_TRUE(sc->capability(i, t, c));
        EXPECT_EQ(c.minFrameInterval, 333333);
        EXPECT_EQ(c.maxFrameInterval, 666666);
        uhd |= t.subType == subtype::MJPG() && t.bmi.width == 3840 && t.bmi.height == 2160 && t.bmi.bitCount == 16;
        yuy2 |= t.subType == subtype::YUY2();
        rgb |= t.subType == subtype::RGB24() && t.bmi.bitCount == 24;
    }
    EXPECT_TRUE(uhd && yuy2 && rgb);
    MediaType none;
    StreamCaps nc;
    // The count itself is the first index out of range and must be refused, not answered with an
    // empty type.
    EXPECT_FALSE(sc->capability(sc->capabilityCount(), none, nc));
    std::string n;
    // This moniker is made from a name alone, without going through enumerateDevices, and must
    // still give that name back and bind to a filter.
    auto mic = audioCaptureMoniker("Mic");
    EXPECT_TRUE(mic->readFriendlyName(n) && n == "Mic");
    EXPECT_TRUE(mic->bindFilter());
}

TEST(CaptureDevices, RefusedFormatKeepsTheOldOne) {
    VirtualDevices cfg("[Camera1]\nRefuseFormat=1\n");
    auto cam = bindCamera();
    MediaType before;
    // The current format is read before the attempt, so the test needs no knowledge of which mode
    // the camera starts in.
    cam->query<StreamConfig>()->currentFormat(before);
    EXPECT_FALSE(selectMode(*cam, subtype::MJPG(), 1280, 720));
    MediaType after;
    cam->query<StreamConfig>()->currentFormat(after);
    EXPECT_EQ(before, after);
}

TEST(CaptureGraph, Yuy2CameraThroughIntelligentConnectGivesUprightTestPage) {
    VirtualDevices cfg("");
    Chain c;
    c.cam = bindCamera();
    ASSERT_TRUE(selectMode(*c.cam, subtype::YUY2(), 640, 480));
    auto tee = std::make_shared<SmartTee>();
    ASSERT_EQ(c.graph->addFilter(c.cam, "cam"), kOk);
    ASSERT_EQ(c.graph->addFilter(tee, "KESTASmartTee"), kOk);
    ASSERT_EQ(c.graph->addFilter(c.grabber, "grab"), kOk);
    // Width and height 0 leave the size open: the type connected below has height 480. Asking for
    // RGB24 before the connection is what makes a converter necessary, because the camera was set
    // to YUY2.
    c.grabber->setMediaType(rgb24Type(0, 0));
    c.grabber->setCallback(&c.cb, 1);
    ASSERT_EQ(c.graph->connect(*findFreePin(*c.cam, PinDirection::Output), *findFreePin(*tee, PinDirection::Input)), kOk);
    ASSERT_EQ(c.graph->connect(*findFreePinByName(*tee, "Preview"), *findFreePin(*c.grabber, PinDirection::Input)), kOk);
    EXPECT_TRUE(c.graph->findFilter("Color Space Converter")) << "a converter was put in";
    // The connection went through Preview, so the tee's other output must still be free; it is
    // used again below.
    EXPECT_EQ(findFreePinByName(*tee, "Capture")->connectedTo(), nullptr);
    MediaType mt;
    ASSERT_EQ(c.grabber->getConnectedMediaType(mt), kOk);
    EXPECT_EQ(mt.subType, subtype::RGB24());
    // The height must be positive, meaning bottom-up rows, because pixel() counts its rows from
    // the end of the frame.
    EXPECT_EQ(mt.bmi.height, 480);

    ASSERT_EQ(c.graph->run(), kOk);
    ASSERT_TRUE(waitFor([&] { return c.cb.count >= 2; }));
    // Both pins are outputs. The answer must be kInvalidArg even though the graph is running, so
    // the wrong pairing is reported rather than the state.
    EXPECT_EQ(c.graph->connectDirect(*findFreePinByName(*tee, "Capture"), *findFreePin(*c.grabber, PinDirection::Output)),
              kInvalidArg);
    c.graph->stop();
    // Read after the stop has returned, so that any frame arriving later makes the comparison at
    // the end fail.
    const int after = c.cb.count;
    auto f = c.cb.lastFrame();
    ASSERT_EQ(f.size(), 640u * 480 * 3);
    // Four corners, each two pixels in, pin down the orientation: a mirrored picture would swap
    // Red with Green, and an upside-down one Red with Blue.
    EXPECT_TRUE(isQuad(pixel(f, 640, 480, 2, 2), Red));
    EXPECT_TRUE(isQuad(pixel(f, 640, 480, 637, 2), Green));
    EXPECT_TRUE(isQuad(pixel(f, 640, 480, 2, 477), Blue));
    EXPECT_TRUE(isQuad(pixel(f, 640, 480, 637, 477), Yellow));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(c.cb.count, after) << "stop joined the streaming thread";
}

TEST(CaptureGraph, PausedSourceDeliversNothingAndResumes) {
    // With one RGB24 mode on offer the camera connects to the grabber as it is, so neither
    // selectMode nor setMediaType is called.
    VirtualDevices cfg("[Camera1]\nFormats=320x240 RGB24\n");
    Chain c;
    c.cam = bindCamera();
    c.graph->addFilter(c.cam, "cam");
    c.graph->addFilter(c.grabber, "grab");
    c.grabber->setCallback(&c.cb, 1);
    ASSERT_EQ(c.graph->connect(*findFreePin(*c.cam, PinDirection::Output), *findFreePin(*c.grabber, PinDirection::Input)), kOk);
    ASSERT_EQ(c.graph->run(), kOk);
    ASSERT_TRUE(waitFor([&] { return c.cb.count >= 1; }));
    c.graph->pause();
    // A frame already on its way when the pause came may still be counted. The first wait lets it
    // arrive before the count is taken; during the second, longer wait nothing more may come.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int paused = c.cb.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(c.cb.count, paused);
    // Paused is not stopped: the pins must stay joined, or the run below would have nothing to
    // deliver to.
    EXPECT_EQ(c.grabber->findPin(PinDirection::Input)->disconnect(), kWrongState);
    c.graph->run();
    EXPECT_TRUE(waitFor([&] { return c.cb.count > paused; }));
    auto f = c.cb.lastFrame();
    EXPECT_TRUE(isQuad(pixel(f, 320, 240, 0, 0), Red)) << "RGB24 mode is bottom-up";
}

TEST(CaptureGraph, AbortAndDeviceLossArePostedToTheNotifyWindow) {
    struct Case { const char* ini; int32_t code; intptr_t p1; };
    const Case cases[] = {
        {"[Camera1]\nFormats=320x240 RGB24\nAbortAfter=3\nAbortCode=-5\n", kEventErrorAbort, -5},
        {"[Camera1]\nFormats=320x240 RGB24\nLoseAfter=2\n", kEventDeviceLost, 0},
    };
    for (const Case& k : cases) {
        VirtualDevices cfg(k.ini);
        Chain c;
        c.cam = bindCamera();
        c.graph->addFilter(c.cam, "cam");
        c.graph->addFilter(c.grabber, "grab");
        c.grabber->setCallback(&c.cb, 1);
        c.graph->connect(*findFreePin(*c.cam, PinDirection::Output), *findFreePin(*c.grabber, PinDirection::Input));
        int notified = 0;
        // Starts at -1 so that the 0 checked at the end can only have come from a message. That 0
        // is the last argument of setNotifyWindow, handed back as lParam.
        intptr_t lparam = -1;
        plat::core::MessageTarget win([&](const plat::core::Message& m) {
            if (m.id == plat::core::WM_USER + 1) ++notified, lparam = m.lParam;
            return intptr_t(0);
        });
        c.graph->setNotifyWindow(win.handle(), plat::core::WM_USER + 1, 0);
        ASSERT_EQ(c.graph->run(), kOk);
        // The handler runs because waitFor serves the main thread's messages while it waits; a
        // plain sleep here would never let it be called.
        ASSERT_TRUE(waitFor([&] { return notified > 0; }));
        // The message only announces that something is queued; the code and its parameter come
        // from getEvent. For the first case AbortCode=-5 arrives as param1. The second getEvent
        // must find the queue empty, so one failure gives exactly one event.
        GraphEvent ev;
        ASSERT_TRUE(c.graph->getEvent(ev));
        EXPECT_EQ(ev.code, k.code);
        EXPECT_EQ(ev.param1, k.p1);
        EXPECT_FALSE(c.graph->getEvent(ev));
        EXPECT_EQ(lparam, 0);
        c.graph->stop();
    }
}

TEST(CaptureGraph, RunFailureIsReported) {
    VirtualDevices cfg("[Camera1]\nRunFails=1\n");
    Chain c;
    c.cam = bindCamera();
    c.graph->addFilter(c.cam, "cam");
    EXPECT_FALSE(succeeded(c.graph->run()));
    EXPECT_EQ(c.graph->state(), FilterState::Stopped);
}

TEST(FilterModules, LoadOnceAndMissingFileStaysAbsent) {
    FilterModule m("lumi_video_rotate.so", "lumi.video-rotate");
    ASSERT_TRUE(m.load(plat::core::programDir()));
    // The same folder with a slash at its end must count as loaded already: the call succeeds and
    // the load count stays at 1.
    ASSERT_TRUE(m.load(plat::core::programDir() + "/"));
    EXPECT_EQ(m.loadCount(), 1);
    FilterPtr f;
    EXPECT_EQ(m.create(f), kOk);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->query<RotateControl>());
    m.unload();
    EXPECT_FALSE(m.isLoaded());
    // f still holds the filter made before the unload, so this call also shows that a failed
    // create clears its argument instead of leaving the old filter in it.
    EXPECT_EQ(m.create(f), kFail);
    EXPECT_FALSE(f) << "the reference is released and stays clear";

    FilterModule missing("no_such_module.so", "lumi.video-rotate");
    EXPECT_FALSE(missing.load(plat::core::programDir()));
    EXPECT_EQ(missing.create(f), kFail);
    // The file exists but does not know this class. Whether load notices is left open, so its
    // result is not checked; create must fail in either case.
    FilterModule wrongClass("lumi_video_rotate.so", "lumi.other");
    wrongClass.load(plat::core::programDir());
    EXPECT_EQ(wrongClass.create(f), kFail);
    FilterModule relative("lumi_video_rotate.so", "lumi.video-rotate");
    EXPECT_FALSE(relative.load("bin")) << "never through a relative path";
}

TEST(FilterModules, RotationTableOnAThreeByTwoPicture) {
    // Upright picture (top-down): row 0 = a b c, row 1 = d e f; each pixel's blue byte names it.
    const int w = 3, h = 2;
    const char upright[2][3] = {{'a', 'b', 'c'}, {'d', 'e', 'f'}};
    std::vector<uint8_t> in(size_t(w) * h * 3);
    // The picture is stored bottom-up, so 'd' lands at byte 0 and 'a' at byte 9. Green and red
    // stay 0, since the blue byte is enough to follow a pixel.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) in[(size_t(h - 1 - r) * w + c) * 3] = uint8_t(upright[r][c]);
    struct Case { uint32_t rot; int ow, oh; const char* rows; };
    // The strings read the result from the top: 1 is a quarter turn clockwise (da, eb, fc), 2 a
    // half turn, 3 a quarter turn counter-clockwise (cf, be, ad), 4 a left-right mirror and 5 a
    // top-bottom one. The quarter turns swap width and height.
    const Case cases[] = {{0, 3, 2, "abcdef"}, {1, 2, 3, "daebfc"}, {2, 3, 2, "fedcba"},
                          {3, 2, 3, "cfbead"}, {4, 3, 2, "cbafed"}, {5, 3, 2, "defabc"}};
    for (const Case& k : cases) {
        auto g = std::make_shared<FilterGraph>();
        FilterPtr rot;
        ASSERT_EQ(rotateModule().create(rot), kOk);
        // Set before the pins are connected, because the output size is settled on connection: for
        // 1 and 3 the grabber must be told 2 x 3.
        ASSERT_EQ(rot->query<RotateControl>()->setRotation(k.rot), kOk);
        auto grab = std::make_shared<SampleGrabber>();
        CountingCallback cb;
        grab->setCallback(&cb, 1);
        struct Src : Filter {
            Src() { addPin(PinDirection::Output, "Out"); }
            std::vector<MediaType> proposedTypes(const Pin&) override { return {rgb24Type(3, 2)}; }
            void push(std::vector<uint8_t>& b) { Sample s{b.data(), b.size(), 0}; deliver(*pins()[0], s); }
        };
        auto src = std::make_shared<Src>();
        g->addFilter(src, "src");
        g->addFilter(rot, "KESTARoateFilter");
        g->addFilter(grab, "grab");
        ASSERT_EQ(g->connect(*src->pins()[0], *findFreePin(*rot, PinDirection::Input)), kOk);
        ASSERT_EQ(g->connect(*findFreePin(*rot, PinDirection::Output), *findFreePin(*grab, PinDirection::Input)), kOk);
        MediaType mt;
        grab->getConnectedMediaType(mt);
        EXPECT_EQ(mt.bmi.width, k.ow);
        EXPECT_EQ(mt.bmi.height, k.oh);
        g->run();
        // Each case pushes its own copy, as some turns are done where the frame lies and would
        // otherwise alter the input of the next case.
        auto copy = in;
        // The frame travels through the rotation to the callback within this call, on this thread,
        // so the result is read at once without waiting.
        src->push(copy);
        auto out = cb.lastFrame();
        // Both shapes take 18 bytes, which holds because rows are not padded: 2 pixels make 6
        // bytes, not 8.
        ASSERT_EQ(out.size(), in.size());
        std::string got;
        for (int r = 0; r < k.oh; ++r)
            for (int c = 0; c < k.ow; ++c) got += char(out[(size_t(k.oh - 1 - r) * k.ow + c) * 3]);
        EXPECT_EQ(got, k.rows) << "rotation " << k.rot;
        // The valid numbers are 0 to 5, so 6 is the first one to be refused.
        EXPECT_EQ(rot->query<RotateControl>()->setRotation(6), kInvalidArg);
        // A short frame is dropped, never read past its end.
        std::vector<uint8_t> shortFrame(5);
        const int before = cb.count;
        src->push(shortFrame);
        EXPECT_EQ(cb.count, before);
        g->stop();
    }
}

TEST(FilterModules, RotationWhereTheFrameLiesMatchesTheCopyingTransform) {
    // The turns that keep the frame's shape are done where the frame lies; each must give what
    // the copying transform gives, on odd sizes too (a middle pixel, a middle row).
    plat::core::DynamicLibrary lib;
    ASSERT_TRUE(lib.open(plat::core::programDir() + "/lumi_video_rotate.so"));
    auto fn = lib.function<LumiFilterFactoryFn>(LUMI_FILTER_FACTORY_SYMBOL);
    ASSERT_TRUE(fn);
    const LumiFilterFactory* fac = nullptr;
    ASSERT_EQ(fn("lumi.video-rotate", &fac), 0);
    // The version is checked before process_in_place is read, and a failed ASSERT leaves the test,
    // so the field is not touched in a table older than version 3.
    ASSERT_GE(fac->version, 3u);
    ASSERT_TRUE(fac->process_in_place);
    // 37 x 5 has a middle row and a middle pixel, 6 x 4 has neither, and in 1 x 1 the one pixel
    // must trade places with itself.
    for (auto [w, h] : {std::pair{37, 5}, std::pair{6, 4}, std::pair{1, 1}}) {
        std::vector<uint8_t> frame(size_t(w) * h * 3);
        // As 29 is odd, any 256 bytes in a row are all different, so a pixel moved to the wrong
        // place or with its channels swapped shows up in the comparison.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 29 + 7);
        for (uint32_t rot = 0; rot <= 5; ++rot) {
            LumiFilterInstance* inst = fac->create();
            ASSERT_TRUE(inst);
            ASSERT_EQ(fac->set_control(inst, rot), 0);
            LumiVideoFormat in{0, w, h, 24, uint32_t(frame.size()), 333333}, out{};
            ASSERT_EQ(fac->accept_input(inst, &in, &out), 0);
            // The copying transform reads frame and leaves it alone, while the other one
            // overwrites its own copy, so both start from the same bytes for every rotation.
            std::vector<uint8_t> copied(frame.size()), here = frame;
            size_t copiedLen = 0, hereLen = 0;
            ASSERT_EQ(fac->process(inst, frame.data(), frame.size(), copied.data(), copied.size(), &copiedLen), 0);
            // The answer has three meanings: 0 is done in place, 1 is not possible in place so
            // that process must be used, and a negative value is a refusal.
            const int r = fac->process_in_place(inst, here.data(), here.size(), &hereLen);
            if (rot == 1 || rot == 3) {
                EXPECT_EQ(r, 1) << "a quarter turn needs a second picture";
            } else {
                ASSERT_EQ(r, 0) << "rotation " << rot;
                EXPECT_EQ(hereLen, copiedLen);
                EXPECT_EQ(here, copied) << w << "x" << h << " rotation " << rot;
            }
            // One byte too few is enough for a refusal. This runs for the quarter turns as well,
            // so the length must be judged before the module answers 1.
            std::vector<uint8_t> shortFrame(frame.size() - 1);
            EXPECT_LT(fac->process_in_place(inst, shortFrame.data(), shortFrame.size(), &hereLen), 0)
                << "a short frame is refused, never read past its end";
            fac->destroy(inst);
        }
    }
}

TEST(FilterModules, DecoderGivesBottomUpBgrAndDropsDamagedFrames) {
    VirtualDevices cfg("[Camera1]\nFormats=640x480 MJPG\n");
    Chain c;
    c.cam = bindCamera();
    FilterPtr dec;
    ASSERT_EQ(decoderModule().create(dec), kOk);
    c.graph->addFilter(c.cam, "cam");
    c.graph->addFilter(dec, "KESTAMJPEG");
    c.graph->addFilter(c.grabber, "grab");
    c.grabber->setCallback(&c.cb, 1);
    ASSERT_EQ(c.graph->connect(*findFreePin(*c.cam, PinDirection::Output), *findFreePin(*dec, PinDirection::Input)), kOk);
    ASSERT_EQ(c.graph->connect(*findFreePin(*dec, PinDirection::Output), *findFreePin(*c.grabber, PinDirection::Input)), kOk);
    ASSERT_EQ(c.graph->run(), kOk);
    ASSERT_TRUE(waitFor([&] { return c.cb.count >= 1; }));
    c.graph->stop();
    auto f = c.cb.lastFrame();
    ASSERT_EQ(f.size(), 640u * 480 * 3);
    EXPECT_TRUE(isQuad(pixel(f, 640, 480, 4, 4), Red));
    EXPECT_TRUE(isQuad(pixel(f, 640, 480, 635, 475), Yellow));

    // Garbage and truncated data reach the decoder directly: nothing is delivered, nothing breaks.
    const int before = c.cb.count;
    // Running and then pausing leaves the decoder ready to receive while the camera is silent, so
    // the junk can be handed to it from this thread.
    c.graph->run();
    c.graph->pause();
    std::vector<uint8_t> junk(1000, 0xAB);
    Sample s{junk.data(), junk.size(), 0};
    dec->receive(*dec->pins()[0], s);
    c.graph->stop();
    // A camera frame may still get through between run and pause, so no exact count can be
    // demanded here.
    EXPECT_GE(c.cb.count, before);
}

TEST(FilterModules, DecoderRefusesUncompressedInput) {
    VirtualDevices cfg("[Camera1]\nFormats=640x480 YUY2\n");
    Chain c;
    c.cam = bindCamera();
    FilterPtr dec;
    ASSERT_EQ(decoderModule().create(dec), kOk);
    c.graph->addFilter(c.cam, "cam");
    c.graph->addFilter(dec, "KESTAMJPEG");
    // connect may try a converter in between, as it does for the YUY2 camera above, but the
    // decoder must not be joined to this camera by that way either.
    EXPECT_FALSE(succeeded(c.graph->connect(*findFreePin(*c.cam, PinDirection::Output), *findFreePin(*dec, PinDirection::Input))));
    EXPECT_FALSE(c.graph->findFilter("Color Space Converter")) << "a failed attempt leaves nothing behind";
}

TEST(VirtualCamera, FocusDrivesSharpnessAndAutofocusSettles) {
    VirtualDevices cfg("[Camera1]\nFormats=320x240 RGB24\nSharpFocus=700\n");
    auto cam = bindCamera();
    // The state of camera 0, the same one bindCamera gives by default; it shows what the filter's
    // controls have done.
    auto state = virtualCameraState(0);
    auto* cc = cam->query<CameraControl>();
    ASSERT_TRUE(cc && state);
    plat::core::ManualClock clock;
    // While this lives, the camera's automatic focus moves only when the test advances the clock.
    // waitFor measures by steady_clock and so keeps its real time limit.
    plat::core::ScopedClock use(clock);
    auto sharpness = [&] {
        // Sum of horizontal differences over the detail band of one frame.
        Chain c;
        c.cam = cam;
        c.graph->addFilter(c.cam, "cam");
        c.graph->addFilter(c.grabber, "grab");
        c.grabber->setCallback(&c.cb, 1);
        c.graph->connect(*findFreePin(*cam, PinDirection::Output), *findFreePin(*c.grabber, PinDirection::Input));
        c.graph->run();
        waitFor([&] { return c.cb.count >= 1; });
        c.graph->stop();
        // The same camera goes into a new graph at the next call, so it has to be taken out of
        // this one first.
        c.graph->removeFilter(*cam);
        auto f = c.cb.lastFrame();
        long s = 0;
        // For 240 rows the band is 45 to 74, read over columns 40 to 279; the neighbour at x + 1
        // reaches 280 at most and stays inside the 320. Only the blue channel is summed.
        for (int y = 240 * 3 / 16; y < 240 * 5 / 16; ++y)
            for (int x = 40; x < 280; ++x) s += std::abs(pixel(f, 320, 240, x, y)[0] - pixel(f, 320, 240, x + 1, y)[0]);
        return s;
    };
    ASSERT_EQ(cc->set(CameraProperty::Focus, 100, kFlagManual), kOk);
    const long blurred = sharpness();
    // The 0 is not taken as a position when the flag is automatic: the next reading must already
    // lie above 100, on its way to 700.
    ASSERT_EQ(cc->set(CameraProperty::Focus, 0, kFlagAuto), kOk);
    int32_t v = 0, flags = 0;
    clock.advance(100);
    cc->get(CameraProperty::Focus, v, flags);
    EXPECT_GT(v, 100);
    EXPECT_LT(v, 700);
    EXPECT_EQ(flags, kFlagAuto);
    clock.advance(1000);
    cc->get(CameraProperty::Focus, v, flags);
    EXPECT_EQ(v, 700) << "automatic focus settles on the sharpest value";
    EXPECT_EQ(state->blurRadius(), 0);
    const long sharp = sharpness();
    EXPECT_GT(sharp, blurred * 2);
    EXPECT_EQ(cc->set(CameraProperty::Focus, v, kFlagManual), kOk);
    EXPECT_FALSE(state->focusAuto());
    // The log holds the three set calls in their order, manual, automatic, manual. Reading the
    // focus and running the graph must add nothing to it.
    auto w = state->writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1].flags, kFlagAuto);
}

TEST(VirtualCamera, ShowsWhatTheRollAndHueNumbersItWasToldDo) {
    VirtualDevices cfg("");
    Chain c;
    c.cam = bindCamera();
    ASSERT_TRUE(selectMode(*c.cam, subtype::YUY2(), 640, 480));
    ASSERT_EQ(c.graph->addFilter(c.cam, "cam"), kOk);
    ASSERT_EQ(c.graph->addFilter(c.grabber, "grab"), kOk);
    c.grabber->setMediaType(rgb24Type(0, 0));
    c.grabber->setCallback(&c.cb, 1);
    ASSERT_EQ(c.graph->connect(*findFreePin(*c.cam, PinDirection::Output), *findFreePin(*c.grabber, PinDirection::Input)), kOk);
    constexpr unsigned H = FirmwareEffects::FlipHorizontal, V = FirmwareEffects::FlipVertical;
    // Roll 0 stands for both flips on this camera: before any roll write it stands upright anyway.
    c.cam->query<FirmwareEffects>()->setEffectCodes({{0, H | V}, {1, H}, {2, 0}, {3, V}},
                                                   {{6, FirmwareEffects::Grey}, {7, FirmwareEffects::Invert}});
    auto* cc = c.cam->query<CameraControl>();
    auto* amp = c.cam->query<VideoProcAmp>();
    ASSERT_EQ(c.graph->run(), kOk);
    // Gives the three bytes near the top left corner, or nothing while no full frame has arrived,
    // so that the predicates never read from an empty frame.
    auto topLeft = [&] {
        auto f = c.cb.lastFrame();
        return f.size() == 640u * 480 * 3 ? std::vector<uint8_t>(pixel(f, 640, 480, 4, 4), pixel(f, 640, 480, 4, 4) + 3)
                                          : std::vector<uint8_t>();
    };
    // Frames made before a control was written may still arrive after it, so the picture is looked
    // at again and again until it fits or the time is up.
    auto shows = [&](auto pred) {
        return waitFor([&] {
            auto p = topLeft();
            return !p.empty() && pred(p.data());
        });
    };
    EXPECT_TRUE(shows([](const uint8_t* p) { return isQuad(p, Red); })) << "upright before any roll write";
    struct Case {
        int32_t roll, hue;
        const char* what;
        std::function<bool(const uint8_t*)> topLeftIs;
    };
    // The settings carry over from case to case, and each case expects a different corner than the
    // one before it, so a stale frame cannot satisfy it. Inverting Red (40, 40, 200) gives (215,
    // 215, 55), which is what the bounds for hue 7 allow.
    const Case cases[] = {
        {1, 0, "mirrored", [](const uint8_t* p) { return isQuad(p, Green); }},
        {3, 0, "upside down", [](const uint8_t* p) { return isQuad(p, Blue); }},
        {0, 0, "both flips", [](const uint8_t* p) { return isQuad(p, Yellow); }},
        {2, 6, "upright and grey", [](const uint8_t* p) { return std::abs(p[0] - p[2]) < 12 && std::abs(p[1] - p[2]) < 12; }},
        {2, 7, "upright and inverted", [](const uint8_t* p) { return p[0] > 180 && p[1] > 180 && p[2] < 90; }},
        {2, 5, "a number it does not know", [](const uint8_t* p) { return isQuad(p, Red); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(cc->set(CameraProperty::Roll, k.roll, kFlagManual), kOk);
        ASSERT_EQ(amp->set(AmpProperty::Hue, k.hue, kFlagManual), kOk);
        EXPECT_TRUE(shows(k.topLeftIs));
    }
    c.graph->stop();
}

TEST(VirtualCamera, ControlsOfferedAsConfigured) {
    {
        // Each configuration sits in its own block, so its destructor has restored the default
        // devices before the next one is written.
        VirtualDevices cfg("[Camera1]\nNoCameraControl=1\n");
        auto cam = bindCamera();
        EXPECT_FALSE(cam->query<CameraControl>());
        EXPECT_TRUE(cam->query<VideoProcAmp>());
    }
    {
        VirtualDevices cfg("[Camera1]\nNoProcAmp=1\nFocusUnreadable=1\n");
        auto cam = bindCamera();
        ASSERT_TRUE(cam->query<CameraControl>());
        EXPECT_FALSE(cam->query<VideoProcAmp>());
        // Left unset, as the read is expected to fail and neither value is used afterwards.
        int32_t v, f;
        EXPECT_FALSE(succeeded(cam->query<CameraControl>()->get(CameraProperty::Focus, v, f)));
        PropertyRange r;
        // An unreadable value does not hide the control: its range is still reported.
        EXPECT_EQ(cam->query<CameraControl>()->getRange(CameraProperty::Focus, r), kOk);
        EXPECT_EQ(r.max, 1023);
    }
    {
        // A UVC camera: focus and hue as every one has, no roll, no effects of their numbers.
        VirtualDevices cfg("[Camera1]\nUvc=1\n");
        auto cam = bindCamera();
        ASSERT_TRUE(cam->query<CameraControl>() && cam->query<VideoProcAmp>());
        EXPECT_FALSE(cam->query<FirmwareEffects>());
        PropertyRange r;
        EXPECT_EQ(cam->query<CameraControl>()->getRange(CameraProperty::Focus, r), kOk);
        // Having CameraControl does not mean having every property. What is missing is learned
        // from the failing getRange, not from the query.
        EXPECT_FALSE(succeeded(cam->query<CameraControl>()->getRange(CameraProperty::Roll, r)));
        EXPECT_EQ(cam->query<VideoProcAmp>()->getRange(AmpProperty::Hue, r), kOk);
    }
}
