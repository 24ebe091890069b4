// The renderers: frames stored on the streaming side reach the screen on the GUI thread, placed,
// mirrored, letterboxed and overlaid; the classic renderer's child drains its mouse to the panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "capture_test_util.h"
#include "platform/media/capture/video_panel.h"

using namespace plat::capture;
using capture_test::waitFor;

namespace {

// A 4 x 2 bottom-up BGR frame; upright pixel (x, y) has blue 10 * (y * 4 + x) + 10.
std::vector<uint8_t> frame4x2() {
    std::vector<uint8_t> f(4 * 2 * 3, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) f[(size_t(1 - y) * 4 + x) * 3] = uint8_t(10 * (y * 4 + x) + 10);
    return f;
}

struct Source : Filter {
    explicit Source(int w = 4, int h = 2) : w(w), h(h) { addPin(PinDirection::Output, "Out"); }
    int w, h;
    std::vector<MediaType> proposedTypes(const Pin&) override { return {rgb24Type(w, h)}; }
    void push(std::vector<uint8_t> b) {
        Sample s{b.data(), b.size(), 0};
        deliver(*pins()[0], s);
    }
};

// A source joined to a windowless renderer in a running graph.
struct WindowlessChain {
    FilterGraph g;
    std::shared_ptr<Source> src;
    std::shared_ptr<WindowlessRenderer> wr = std::make_shared<WindowlessRenderer>();
    explicit WindowlessChain(int w = 4, int h = 2) : src(std::make_shared<Source>(w, h)) {
        g.addFilter(src, "src");
        g.addFilter(wr, "renderer");
        EXPECT_EQ(g.connect(*src->pins()[0], *wr->pins()[0]), kOk);
        g.run();
    }
};

uint8_t blueAt(const std::vector<uint32_t>& img, int w, int x, int y) { return uint8_t(img[size_t(y) * w + x]); }

}  // namespace

TEST(Renderers, WindowlessPlacesMirrorsLetterboxesAndOverlays) {
    WindowlessChain c;
    auto& [g, src, wr] = c;
    src->push(frame4x2());
    EXPECT_EQ(wr->framesReceived(), 1u);
    const int W = 16, H = 8;
    std::vector<uint32_t> img(W * H, 0);
    wr->setVideoPosition({0, 0, 4, 2}, {0, 0, 8, 4});   // twice the size at the top-left
    wr->paint(img.data(), W, H, W);
    EXPECT_EQ(blueAt(img, W, 0, 0), 10);
    EXPECT_EQ(blueAt(img, W, 7, 3), 80);
    EXPECT_EQ(img[size_t(5) * W + 10], 0u) << "outside the destination nothing is painted";
    wr->setOutputRect(0, {1, 0, 0, 1});   // left and right swapped: mirrored
    wr->paint(img.data(), W, H, W);
    EXPECT_EQ(blueAt(img, W, 0, 0), 40);
    wr->setOutputRect(0, {0, 1, 1, 0});   // upside down
    wr->paint(img.data(), W, H, W);
    EXPECT_EQ(blueAt(img, W, 0, 0), 50);
    wr->setOutputRect(0, {0, 0, 1, 1});
    // Letterbox: a 4:2 picture in an 8 x 8 destination gets bars in the border colour.
    std::fill(img.begin(), img.end(), 0);
    wr->setBorderColor(0xFF0000FF);
    wr->setLetterBox(true);
    wr->setVideoPosition({0, 0, 4, 2}, {0, 0, 8, 8});
    wr->paint(img.data(), W, H, W);
    EXPECT_EQ(img[0], 0xFF0000FFu);
    EXPECT_EQ(img[size_t(7) * W + 7], 0xFF0000FFu) << "the bar below the picture";
    EXPECT_EQ(blueAt(img, W, 0, 2), 10);
    EXPECT_EQ(blueAt(img, W, 7, 5), 80);
    // Overlay: white is transparent, red blends at 30 %.
    wr->setLetterBox(false);
    wr->setVideoPosition({0, 0, 4, 2}, {0, 0, 8, 4});
    plat::gfx::Bitmap over(4, 2, plat::gfx::kWhite);
    over.setPixel(0, 0, 0xFFFF0000);
    wr->setAlphaBitmap(over, {0, 0, 4, 2}, {0, 0, 1, 1}, 0.3f, 0xFFFFFF);
    wr->paint(img.data(), W, H, W);
    EXPECT_EQ(plat::gfx::redOf(img[0]), 77);   // 0 * 0.7 + 255 * 0.3
    EXPECT_EQ(blueAt(img, W, 0, 0), 7);        // 10 * 0.7
    EXPECT_EQ(blueAt(img, W, 2, 0), 20) << "the colour key shows the picture";
    g.stop();
    // A short frame is not stored.
    g.run();
    src->push(std::vector<uint8_t>(5));
    EXPECT_EQ(wr->framesReceived(), 1u);
    g.stop();
}

TEST(Renderers, PanelShowsItsColourAroundTheWindowlessPictureWhereverItPaints) {
    VideoPanel panel;
    panel.setBounds(0, 0, 40, 20);
    panel.setColor(0xFF00FF00);
    panel.setVisible(true);
    WindowlessChain c;
    auto& [g, src, wr] = c;
    src->push(frame4x2());
    wr->setClippingWindow(&panel);
    wr->setVideoPosition({0, 0, 4, 2}, {10, 5, 18, 9});
    const auto shot = panel.grab();
    for (auto [x, y] : {std::pair{2, 2}, {9, 5}, {18, 8}, {12, 4}, {12, 9}, {39, 19}})
        EXPECT_EQ(shot.pixel(x, y), 0xFF00FF00u) << x << "," << y;
    EXPECT_EQ(plat::gfx::blueOf(shot.pixel(10, 5)), 10);
    EXPECT_EQ(plat::gfx::blueOf(shot.pixel(17, 8)), 80);
    // Rendered into a 32-bit picture, as into its window's backing store, the panel paints at its
    // place in that picture and only inside the region it is asked for.
    const uint32_t untouched = 0xFF123456u;
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage into(60, 40, f);
        into.fill(untouched);
        const QRegion asked = QRegion(0, 0, 14, 20) + QRegion(30, 0, 10, 3);   // panel coordinates
        static_cast<QWidget*>(panel.nativeWidget())->render(&into, QPoint(3, 2), asked);
        const QRegion where = asked.translated(3, 2);
        for (int y = 0; y < into.height(); ++y)
            for (int x = 0; x < into.width(); ++x) {
                const QRgb px = into.pixel(x, y);
                if (!where.contains(QPoint(x, y))) {
                    ASSERT_EQ(px, untouched) << "outside the region: " << x << "," << y;
                    continue;
                }
                const int qx = x - 3, qy = y - 2;   // panel coordinates
                if (qx >= 10 && qx < 18 && qy >= 5 && qy < 9)
                    ASSERT_EQ(plat::gfx::blueOf(px), 10 * ((qy - 5) / 2 * 4 + (qx - 10) / 2) + 10) << x << "," << y;
                else
                    ASSERT_EQ(px, 0xFF00FF00u) << x << "," << y;
            }
    }
    wr->setClippingWindow(nullptr);
    g.stop();
}

TEST(Renderers, ScaleSamplesPixelCentres) {
    std::vector<uint8_t> f = frame4x2();
    std::vector<uint32_t> out(2);
    scaleBgrToArgb(f.data(), 4, 2, true, out.data(), 2, 1, 2, false, false);
    // Destination pixel i of 2 takes source column floor((i + 0.5) * 4 / 2) = 1, 3 of row 1.
    EXPECT_EQ(uint8_t(out[0]), 60);
    EXPECT_EQ(uint8_t(out[1]), 80);
    EXPECT_EQ(out[0] >> 24, 0xFFu);
}

TEST(Renderers, PictureAtItsOwnSizeShowsEveryPixelWhereverItLies) {
    // At zoom 100 % rows are copied as runs of pixels; placed partly outside the panel, mirrored
    // or not, each shown pixel must be the source pixel the placement names.
    const int w = 37, h = 5;   // runs of sixteen and a remainder
    std::vector<uint8_t> f(size_t(w) * h * 3);
    for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 13 + 1);
    WindowlessChain c(w, h);
    auto& [g, src, wr] = c;
    src->push(f);
    const int W = 30, H = 6;
    for (int left : {0, -5, 4})
        for (bool mx : {false, true})
            for (bool my : {false, true}) {
                SCOPED_TRACE(testing::Message() << "left " << left << " mirrored " << mx << my);
                wr->setOutputRect(0, {mx ? 1.f : 0.f, my ? 1.f : 0.f, mx ? 0.f : 1.f, my ? 0.f : 1.f});
                wr->setVideoPosition({0, 0, w, h}, {left, 1, left + w, 1 + h});
                std::vector<uint32_t> img(size_t(W) * H, 0);
                wr->paint(img.data(), W, H, W);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const int i = x - left, j = y - 1;
                        uint32_t want = 0;
                        if (i >= 0 && i < w && j >= 0 && j < h) {
                            const int sx = mx ? w - 1 - i : i, sy = my ? h - 1 - j : j;
                            const uint8_t* p = &f[(size_t(h - 1 - sy) * w + sx) * 3];   // bottom-up rows
                            want = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                        }
                        ASSERT_EQ(img[size_t(y) * W + x], want) << x << "," << y;
                    }
            }
    g.stop();
}

TEST(Renderers, OwnSizeConversionMatchesPlainPixelByPixelConversion) {
    // The converted rows at 100 %: any width (runs of sixteen, a remainder, a single pixel), any
    // row stride (rows starting off a 16-byte boundary), either row order and mirror, and a frame
    // larger than the cache, which is written around it.
    struct Case { int w, h, stride; bool bottomUp, mx, my; };
    const Case cases[] = {
        {1, 3, 1, true, false, false},      {15, 2, 17, true, true, false},
        {37, 5, 41, false, false, true},    {48, 4, 51, true, true, true},
        {2051, 1031, 2053, true, false, false}, {2051, 1031, 2055, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stride " << c.stride << " bottom-up " << c.bottomUp
                                        << " mirrored " << c.mx << c.my);
        std::vector<uint8_t> f(size_t(c.w) * c.h * 3);
        for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 29 + i / 7);
        const uint32_t guard = 0x12345678u;
        std::vector<uint32_t> out(size_t(c.stride) * c.h + 3, guard);
        // One pixel in: the target's rows start at a four-byte but not a sixteen-byte boundary.
        scaleBgrToArgb(f.data(), c.w, c.h, c.bottomUp, out.data() + 1, c.w, c.h, c.stride, c.mx, c.my);
        size_t wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.stride; ++x) {
                uint32_t want = guard;
                if (x < c.w) {
                    const int sx = c.mx ? c.w - 1 - x : x;
                    int sy = c.my ? c.h - 1 - y : y;
                    if (c.bottomUp) sy = c.h - 1 - sy;
                    const uint8_t* p = &f[(size_t(sy) * c.w + sx) * 3];
                    want = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
                if (out[1 + size_t(y) * c.stride + x] != want && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(out[0], guard);
        EXPECT_EQ(out[out.size() - 2], guard);
    }
}

TEST(Renderers, ClassicChildShowsFramesAndDrainsTheMouseToThePanel) {
    VideoPanel panel;
    panel.setBounds(0, 0, 200, 100);
    panel.setVisible(true);
    std::vector<std::pair<int, int>> downs;
    panel.hooks.mouseDown = [&](MouseButton b, int, int x, int y) {
        EXPECT_EQ(b, MouseButton::Left);
        downs.push_back({x, y});
    };
    FilterGraph g;
    auto src = std::make_shared<Source>();
    auto r = std::make_shared<ClassicRenderer>();
    g.addFilter(src, "src");
    g.addFilter(r, "KESTARenderFilter");
    ASSERT_EQ(g.connect(*src->pins()[0], *r->pins()[0]), kOk);
    EXPECT_FALSE(r->hasWindow());
    ASSERT_EQ(r->setOwner(&panel), kOk);
    r->setMessageDrain(&panel);
    r->setWindowPosition(50, 20, 100, 50);
    r->setVisible(true);
    EXPECT_EQ(r->windowRect(), (plat::gfx::IntRect{50, 20, 150, 70}));
    g.run();
    src->push(frame4x2());
    auto shot = panel.grab();
    EXPECT_EQ(plat::gfx::blueOf(shot.pixel(52, 22)), 10);
    EXPECT_EQ(plat::gfx::blueOf(shot.pixel(148, 68)), 80);
    auto* child = static_cast<QWidget*>(panel.nativeWidget())->childAt(60, 30);
    ASSERT_TRUE(child);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(60, 30), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child, &press);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0], (std::pair<int, int>{10, 10})) << "positions relative to the child";
    g.stop();
    r->setOwner(nullptr);
    EXPECT_FALSE(r->hasWindow());
}
