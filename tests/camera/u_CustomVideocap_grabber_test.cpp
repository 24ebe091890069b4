// The frame callback on small bottom-up BGR24 frames: the effects, their order, the bounds they
// keep, the one-shot copy and the posted messages. No device, no display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/u_CustomVideocap.h"
#include "platform/core/dispatcher.h"

namespace {

// Feeds hand-made frames to TSampleGrabberCB and compares the bytes it leaves behind with values
// worked out here. Grabber gives the callback a frame size and a message target, and its run()
// passes a Frame's buffer to BufferCB, which changes it in place. The fill pattern depends only on
// the byte index, so a second Frame of the same size serves as the unchanged reference. Posted
// messages reach the ids list only once the main dispatcher is run.
struct Frame {
    int w, h;
    std::vector<uint8_t> px;
    Frame(int w, int h) : w(w), h(h), px(size_t(w) * h * 3) {
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 + 3);
    }
    // Picture pixel (x, y): row y from the top is buffer row h-1-y.
    uint8_t* at(int x, int y) { return px.data() + (size_t(h - 1 - y) * w + x) * 3; }
};

struct Grabber {
    TSampleGrabberCB cb;
    std::vector<uint32_t> ids;
    // The handler holds this, so a Grabber must stay where it was built and not be copied or
    // moved.
    plat::core::MessageTarget owner{[this](const plat::core::Message& m) {
        ids.push_back(m.id);
        return intptr_t(0);
    }};
    Grabber(int w, int h) {
        cb.SetOwner(owner.handle());
        cb.SetVideoSize(w, h);
    }
    void run(Frame& f) { cb.BufferCB(0, f.px.data(), long(f.px.size())); }
};

}  // namespace

TEST(SampleGrabberCB, GreyAndInvertValues) {
    Frame f(4, 3);
    uint8_t* red = f.at(0, 0);
    red[0] = 0, red[1] = 0, red[2] = 255;
    uint8_t* white = f.at(1, 0);
    white[0] = white[1] = white[2] = 255;
    Grabber g(4, 3);
    g.cb.SetGrayscale(true);
    g.run(f);
    // The weights are 3 for red, 4 for green and 1 for blue, over 8: 3 * 255 = 765, and 765 >> 3 =
    // 95. White gives 8 * 255 >> 3 = 255.
    EXPECT_EQ(red[0], 95);
    EXPECT_EQ(red[1], 95);
    EXPECT_EQ(red[2], 95);
    EXPECT_EQ(white[0], 255);

    Frame z(4, 3);
    std::fill(z.px.begin(), z.px.end(), 0);
    Grabber inv(4, 3);
    inv.cb.SetInvertColor(true);
    inv.run(z);
    for (uint8_t b : z.px) EXPECT_EQ(b, 255);
}

TEST(SampleGrabberCB, EffectsApplyInOrderInvertGreyFlips) {
    const int w = 37, h = 3;   // wide enough for the 16-pixel paths and a remainder
    Frame ref(w, h), f(w, h);
    Grabber g(w, h);
    g.cb.SetInvertColor(true);
    g.cb.SetGrayscale(true);
    g.cb.SetFlipHorz(true);
    g.cb.SetFlipVert(true);
    g.run(f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = ref.at(x, y);
            const int b = 255 - s[0], gg = 255 - s[1], r = 255 - s[2];
            // The order shows in the result because the shift drops the remainder: pure red
            // inverted first gives 1275 >> 3 = 159, while grey first gives 95, which inverts to
            // 160.
            const uint8_t v = uint8_t((3 * r + 4 * gg + b) >> 3);
            const uint8_t* d = f.at(w - 1 - x, h - 1 - y);
            ASSERT_EQ(d[0], v) << x << "," << y;
            ASSERT_EQ(d[2], v);
        }
}

TEST(SampleGrabberCB, FlipsMoveThePixels) {
    struct Case { bool horz, vert; int x, y; };
    for (Case k : {Case{true, false, 29, 0}, Case{false, true, 0, 24}, Case{true, true, 29, 24}}) {
        Frame ref(30, 25), f(30, 25);
        Grabber g(30, 25);
        g.cb.SetFlipHorz(k.horz);
        g.cb.SetFlipVert(k.vert);
        g.run(f);
        EXPECT_EQ(0, std::memcmp(f.at(k.x, k.y), ref.at(0, 0), 3)) << k.horz << k.vert;
        // The opposite corner must come back as well, which shows that the pixels are swapped and
        // not just copied over.
        EXPECT_EQ(0, std::memcmp(f.at(0, 0), ref.at(k.x, k.y), 3));
    }
}

TEST(SampleGrabberCB, SelectionTintCoversRowsInclusiveColumnsExclusiveAndIsCut) {
    // y0 to y1 and x0 to x1 are the first and last tinted pixels, both included, so a rectangle
    // with right 20 ends at x1 = 19 but one with bottom 20 ends at y1 = 20.
    struct Case { TRect r; int y0, y1, x0, x1; };
    const Case cases[] = {
        {{10, 10, 20, 20}, 10, 20, 10, 19},
        {{0, 0, 3, 0}, 0, 0, 0, 2},         // top row of the picture = buffer row H-1
        {{25, 20, 40, 40}, 20, 24, 25, 29},  // cut at the frame's edges
        {{-5, -5, 2, 1}, 0, 1, 0, 1},
        {{0, 3, 30, 4}, 3, 4, 0, 29},        // whole rows: the 16-pixel path and a remainder
    };
    for (const Case& k : cases) {
        Frame ref(30, 25), f(30, 25);
        Grabber g(30, 25);
        g.cb.SetSelectionMode(true);
        g.cb.SetSelectionRect(k.r);
        g.run(f);
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool in = y >= k.y0 && y <= k.y1 && x >= k.x0 && x <= k.x1;
                const uint8_t* s = ref.at(x, y);
                const uint8_t* d = f.at(x, y);
                // Blue and green drop to 0.6, rounded to nearest, and red stays: a byte of 3
                // becomes 1.8 and so 2, where truncation would give 1.
                ASSERT_EQ(d[0], in ? uint8_t(std::nearbyint(s[0] * 0.6)) : s[0]) << x << "," << y;
                ASSERT_EQ(d[1], in ? uint8_t(std::nearbyint(s[1] * 0.6)) : s[1]);
                ASSERT_EQ(d[2], s[2]);
            }
    }
}

TEST(SampleGrabberCB, FrameOfAnotherLengthPassesUntouched) {
    Grabber g(30, 25);
    g.cb.SetInvertColor(true);
    g.cb.SetFlipVert(true);
    g.cb.SetSelectionMode(true);
    g.cb.SetSelectionRect({0, 0, 30, 25});
    // The set size needs 2250 bytes. One byte less, far less and one row more must all be left
    // alone, though three effects are on.
    for (size_t len : {size_t(30 * 25 * 3 - 1), size_t(100), size_t(30 * 26 * 3)}) {
        std::vector<uint8_t> buf(len, 9), ref = buf;
        g.cb.BufferCB(0, buf.data(), long(buf.size()));
        EXPECT_EQ(buf, ref) << len;
    }
}

TEST(SampleGrabberCB, OneCopyPerRequestAndMessagesForEveryFrame) {
    Frame f(4, 3);
    Grabber g(4, 3);
    g.cb.SetGrabbingEnabled(true);
    g.run(f);
    g.run(f);
    // Messages are posted, not sent, so ids stays empty until the queue is served.
    plat::core::Dispatcher::main().processPending();
    // The first frame takes the copy and clears the request, so the second posts no
    // WM_FRAMECAPTURED.
    EXPECT_EQ(g.ids, (std::vector<uint32_t>{WM_FRAMECAPTURED, WM_FIRSTFRAME, WM_FIRSTFRAME}));
    EXPECT_FALSE(g.cb.GrabbingEnabled());
    g.cb.DisableBufferAccess();
    ASSERT_EQ(g.cb.BufferLength(), f.px.size());
    // No effect is on, so f still holds the bytes that were copied.
    EXPECT_EQ(0, std::memcmp(g.cb.Buffer(), f.px.data(), f.px.size()));
    g.cb.EnableBufferAccess();
    g.cb.ClearBuffer();
    EXPECT_EQ(g.cb.BufferLength(), 0u);
}
