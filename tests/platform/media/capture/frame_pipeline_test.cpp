// Frames transformed side by side on a pool: handed on in their order, each delivered, skipped
// or dropped, never more in the pool than it has workers, a stop with frames in flight, and the
// Motion-JPEG decoder module on the pool with damaged frames among good ones.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/program_dir.h"
#include "platform/media/capture/filters.h"
#include "platform/media/capture/frame_pipeline.h"

using namespace plat::capture;

namespace {

// Frames carry their number in the first four bytes; the transform copies them on after a random
// short work, so later frames often finish first. Frames whose number is in `bad` are refused.
// Some frames go in and out of the pool by their vectors instead of copies.
struct Numbered {
    std::mutex lock;
    std::vector<uint32_t> delivered;
    std::vector<int> bad;
    std::atomic<int> deliverDelayMs{0};

    FramePipeline::Transform transform() {
        return [this](int worker, const uint8_t* in, size_t len, std::vector<uint8_t>& out, plat::capture::FrameView&) {
            thread_local std::mt19937 rng(unsigned(worker) * 7919u + 1u);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
            uint32_t n = 0;
            std::memcpy(&n, in, sizeof n);
            for (int b : bad)
                if (uint32_t(b) == n) return false;
            out.assign(in, in + len);
            return true;
        };
    }
    FramePipeline::Deliver deliver() {
        return [this](std::vector<uint8_t>& frame, double, uint64_t, const plat::capture::FrameView&) {
            const uint8_t* data = frame.data();
            uint32_t n = 0;
            std::memcpy(&n, data, sizeof n);
            if (deliverDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(deliverDelayMs.load()));
            std::lock_guard<std::mutex> g(lock);
            delivered.push_back(n);
            // Every third frame is kept by taking its vector; the pool gets an empty one back.
            if (n % 3 == 0) std::vector<uint8_t>().swap(frame);
        };
    }
    // Odd frames are handed over with their vector (taken, not copied), even ones copied in.
    void submit(FramePipeline& p, uint32_t n) {
        std::vector<uint8_t> frame(64);
        std::memcpy(frame.data(), &n, sizeof n);
        p.submit(frame.data(), frame.size(), n / 30.0, n % 2 ? &frame : nullptr);
    }
};

bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

}  // namespace

TEST(FramePipeline, FramesKeepTheirOrderAndEachIsDeliveredOrSkipped) {
    struct Case {
        int workers;
        std::vector<int> bad;
    };
    const Case cases[] = {{1, {}}, {3, {}}, {2, {0, 7, 8, 199}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.workers << " workers, " << k.bad.size() << " damaged");
        Numbered n;
        n.bad = k.bad;
        FramePipeline p(k.workers, n.transform(), n.deliver());
        EXPECT_EQ(p.workers(), k.workers);
        for (uint32_t i = 0; i < 200; ++i) n.submit(p, i);
        ASSERT_TRUE(waitUntil([&] { auto c = p.counts(); return c.delivered + c.skipped == 200; }));
        const auto c = p.counts();
        EXPECT_EQ(c.submitted, 200u);
        EXPECT_EQ(c.skipped, k.bad.size());
        EXPECT_EQ(c.dropped, 0u);
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < 200; ++i)
            if (std::find(k.bad.begin(), k.bad.end(), int(i)) == k.bad.end()) want.push_back(i);
        std::lock_guard<std::mutex> g(n.lock);
        EXPECT_EQ(n.delivered, want);
    }
}

TEST(FramePipeline, ASlowTakerHoldsTheSourceBackInsteadOfQueueing) {
    Numbered n;
    n.deliverDelayMs = 20;
    FramePipeline p(8, n.transform(), n.deliver());
    EXPECT_EQ(p.workers(), FramePipeline::kMostInPool) << "no more workers than frames may wait";
    // A producer as fast as it can: never more than three frames between submit and hand-over.
    std::atomic<bool> done{false};
    std::atomic<uint64_t> worstGap{0};
    std::thread watch([&] {
        while (!done) {
            const auto c = p.counts();
            const uint64_t inPool = c.submitted - c.delivered - c.skipped - c.dropped;
            worstGap = std::max<uint64_t>(worstGap, inPool);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (uint32_t i = 0; i < 30; ++i) n.submit(p, i);
    ASSERT_TRUE(waitUntil([&] { return p.counts().delivered == 30; }));
    done = true;
    watch.join();
    // The submit in progress counts before it waits: at most the pool plus that one.
    EXPECT_LE(worstGap.load(), 4u);
}

TEST(FramePipeline, AStopWithFramesInFlightEndsCleanlyAndCountsThem) {
    Numbered n;
    n.deliverDelayMs = 30;
    FramePipeline p(3, n.transform(), n.deliver());
    std::atomic<bool> stopSource{false};
    std::thread source([&] {   // the streaming thread, still submitting while the stop comes
        for (uint32_t i = 0; !stopSource; ++i) n.submit(p, i);
    });
    ASSERT_TRUE(waitUntil([&] { return p.counts().delivered >= 2; }));
    p.stop();
    const size_t atStop = [&] { std::lock_guard<std::mutex> g(n.lock); return n.delivered.size(); }();
    stopSource = true;
    source.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> g(n.lock);
        EXPECT_EQ(n.delivered.size(), atStop) << "nothing is handed on after the stop";
        for (size_t i = 0; i < n.delivered.size(); ++i) EXPECT_EQ(n.delivered[i], i);
    }
    const auto c = p.counts();
    EXPECT_GT(c.dropped, 0u);
    EXPECT_EQ(c.submitted, c.delivered + c.skipped + c.dropped) << "every frame is accounted for";
    // Started again, it carries on with new frames.
    p.start();
    n.deliverDelayMs = 0;
    n.submit(p, 1000);
    ASSERT_TRUE(waitUntil([&] { std::lock_guard<std::mutex> g(n.lock); return n.delivered.back() == 1000; }));
}

// The decoder module on its pool, between a source of JPEG frames and a grabber.
TEST(FramePipeline, DecoderModuleDecodesSideBySideAndSkipsDamagedFrames) {
    FilterModule decoder("lumi_mjpeg_decoder.so", "lumi.mjpeg-decoder");
    ASSERT_TRUE(decoder.load(plat::core::programDir()));
    FilterPtr dec;
    ASSERT_EQ(decoder.create(dec), kOk);
    FrameCounter* counter = dec->query<FrameCounter>();
    ASSERT_TRUE(counter);
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(counter->frameWorkers(), 1);
    }

    // Four pictures of 64 x 48, each one grey level, as JPEG.
    const int W = 64, H = 48;
    std::vector<std::vector<uint8_t>> jpegs;
    tjhandle tj = tjInitCompress();
    for (int k = 0; k < 4; ++k) {
        std::vector<uint8_t> bgr(size_t(W) * H * 3, uint8_t(40 + 50 * k));
        unsigned char* out = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(tj, bgr.data(), W, W * 3, H, TJPF_BGR, &out, &size, TJSAMP_422, 90, 0), 0);
        jpegs.emplace_back(out, out + size);
        tjFree(out);
    }
    tjDestroy(tj);

    struct Src : Filter {
        Src() { addPin(PinDirection::Output, "Out"); }
        std::vector<MediaType> proposedTypes(const Pin&) override {
            return {videoType(subtype::MJPG(), 64, 48, 16, 333333)};
        }
        void push(std::vector<uint8_t> b) { Sample s{b.data(), b.size(), 0}; deliver(*pins()[0], s); }
    };
    auto g = std::make_shared<FilterGraph>();
    auto src = std::make_shared<Src>();
    auto grab = std::make_shared<SampleGrabber>();
    std::mutex lock;
    std::vector<int> levels;   // grey level of each delivered frame
    struct Cb : GrabberCallback {
        std::function<void(uint8_t*, long)> f;
        Result bufferCB(double, uint8_t* b, long n) override { f(b, n); return kOk; }
    } cb;
    cb.f = [&](uint8_t* b, long n) {
        ASSERT_EQ(n, long(W) * H * 3);
        std::lock_guard<std::mutex> l(lock);
        levels.push_back(b[(size_t(H / 2) * W + W / 2) * 3]);
    };
    grab->setCallback(&cb, 1);
    g->addFilter(src, "src");
    g->addFilter(dec, "KESTAMJPEG");
    g->addFilter(grab, "grab");
    ASSERT_EQ(g->connect(*src->pins()[0], *findFreePin(*dec, PinDirection::Input)), kOk);
    ASSERT_EQ(g->connect(*findFreePin(*dec, PinDirection::Output), *findFreePin(*grab, PinDirection::Input)), kOk);
    ASSERT_EQ(g->run(), kOk);

    // Good frames 0..3 twice, with damaged ones between: garbage, a cut-off header, nothing, and a
    // picture of another size; then one whose data ends early.
    std::vector<uint8_t> truncated(jpegs[1].begin(), jpegs[1].begin() + 20);
    std::vector<uint8_t> garbage(5000, 0xAB);
    std::vector<uint8_t> otherSize;
    {
        tjhandle t = tjInitCompress();
        std::vector<uint8_t> bgr(32 * 32 * 3, 200);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(t, bgr.data(), 32, 96, 32, TJPF_BGR, &out, &size, TJSAMP_422, 90, 0);
        otherSize.assign(out, out + size);
        tjFree(out);
        tjDestroy(t);
    }
    // A detailed picture whose data ends part-way through its scan (a short USB transfer): the
    // decoder warns and fills the rest grey; it is damaged too.
    std::vector<uint8_t> endsEarly;
    {
        tjhandle t = tjInitCompress();
        std::vector<uint8_t> bgr(size_t(W) * H * 3);
        for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t((i * 7919) >> 3);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(t, bgr.data(), W, W * 3, H, TJPF_BGR, &out, &size, TJSAMP_422, 90, 0);
        endsEarly.assign(out, out + size * 9 / 10);
        tjFree(out);
        tjDestroy(t);
    }
    const std::vector<std::vector<uint8_t>> damaged = {garbage, truncated, {}, otherSize, endsEarly};
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 4; ++k) {
            src->push(jpegs[size_t(k)]);
            src->push(damaged[size_t(k)]);
        }
    src->push(damaged[4]);
    ASSERT_TRUE(waitUntil([&] { auto c = counter->frameCounts(); return c.delivered + c.skipped == 17; }));
    g->stop();
    const auto c = counter->frameCounts();
    EXPECT_EQ(c.delivered, 8u);
    EXPECT_EQ(c.skipped, 9u) << "each damaged frame is a clear skip";
    {
        std::lock_guard<std::mutex> l(lock);
        ASSERT_EQ(levels.size(), 8u);
        for (size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(levels[i], 40 + 50 * int(i % 4), 3) << "frame " << i;
    }

    // A pause shows the picture of its moment: frames still in the pool when it comes are dropped,
    // none is handed on after it (a slow taker keeps them waiting there).
    std::atomic<int> takerMs{20};
    cb.f = [&](uint8_t*, long) {
        std::this_thread::sleep_for(std::chrono::milliseconds(takerMs.load()));
        std::lock_guard<std::mutex> l(lock);
        levels.push_back(0);
    };
    ASSERT_EQ(g->run(), kOk);
    const auto before = counter->frameCounts();
    for (int k = 0; k < 3; ++k) src->push(jpegs[size_t(k)]);
    ASSERT_EQ(g->pause(), kOk);
    const auto paused = counter->frameCounts();
    EXPECT_EQ(paused.submitted, paused.delivered + paused.skipped + paused.dropped) << "nothing is left in the pool";
    size_t shown;
    {
        std::lock_guard<std::mutex> l(lock);
        shown = levels.size();
        EXPECT_EQ(shown - 8, paused.delivered - before.delivered);
    }
    takerMs = 0;
    ASSERT_EQ(g->stop(), kOk);
    ASSERT_EQ(g->run(), kOk);
    src->push(jpegs[0]);
    EXPECT_TRUE(waitUntil([&] { std::lock_guard<std::mutex> l(lock); return levels.size() == shown + 1; }))
        << "the stream flows again after the pause";
    g->stop();
}
