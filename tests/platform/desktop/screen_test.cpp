// Screen copy and pointer picture: the virtual screen with any monitor layout, and the X display
// (a private Xvfb server started by the test).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop/screen.h"

using namespace plat::desktop;

namespace {
const uint8_t* pixel(const std::vector<uint8_t>& img, int w, int x, int y) { return &img[size_t((y * w + x) * 3)]; }
}

TEST(VirtualScreen, MonitorLeftOfThePrimaryHasNegativeCoordinates)
{
    VirtualScreen s({{{-1920, 0, 0, 1080}, 255, 0, 0, false}, {{0, 0, 1280, 1024}, 0, 0, 255, true}});
    ScopedScreen scope(s);
    ASSERT_EQ(screen().monitors().size(), 2u);
    std::vector<uint8_t> img(100 * 50 * 3);
    // a rectangle across both monitors: left half blue (left monitor), right half red, marker at 0
    ASSERT_TRUE(screen().copy({-50, 0, 50, 50}, img.data(), 100 * 3));
    EXPECT_EQ(pixel(img, 100, 10, 20)[0], 255);   // blue byte of the left monitor
    EXPECT_EQ(pixel(img, 100, 10, 20)[2], 0);
    EXPECT_EQ(pixel(img, 100, 60, 20)[2], 255);   // red monitor
    EXPECT_EQ(pixel(img, 100, 52, 2)[1], 255);    // the primary's top-left marker
    // below the shorter monitor: black
    std::vector<uint8_t> low(10 * 10 * 3, 7);
    ASSERT_TRUE(screen().copy({100, 1030, 110, 1040}, low.data(), 30));
    EXPECT_EQ(low[size_t((5 * 10 + 5) * 3)], 0);
    // the left monitor's own marker at its top-left corner
    std::vector<uint8_t> left(20 * 20 * 3);
    screen().copy({-1920, 0, -1900, 20}, left.data(), 60);
    EXPECT_EQ(pixel(left, 20, 1, 1)[2], 255);
    EXPECT_EQ(pixel(left, 20, 12, 12)[2], 0);
}

TEST(Pointer, DrawnAtItsCornerBlendedAndClipped)
{
    PointerPicture p;
    p.width = p.height = 48;   // larger than the 32 x 32 that is drawn
    p.argb.assign(48 * 48, 0xFF00FF00u);
    p.argb[1] = 0x80400000u;   // half-transparent premultiplied red
    p.argb[2] = 0x00000000u;   // transparent
    std::vector<uint8_t> img(40 * 40 * 3, 100);
    drawPointer(p, 30, -2, img.data(), 40, 40, 120);
    EXPECT_EQ(pixel(img, 40, 29, 5)[1], 100);          // left of the pointer
    EXPECT_EQ(pixel(img, 40, 30, 0)[1], 255);          // row 2 of the picture at row 0
    EXPECT_EQ(pixel(img, 40, 39, 29)[1], 255);         // clipped at the right edge
    EXPECT_EQ(pixel(img, 40, 30, 30)[1], 100);         // below its 32 rows (from -2 to 29)
    std::vector<uint8_t> img2(8 * 8 * 3, 100);
    drawPointer(p, 0, 0, img2.data(), 8, 8, 24);
    EXPECT_EQ(pixel(img2, 8, 1, 0)[2], uint8_t(0x40 + 100 * 127 / 255));
    EXPECT_EQ(pixel(img2, 8, 2, 0)[1], 100);
}

// An Xvfb server of its own for the test; skipped when it cannot start.
class X11ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and the line end apart, and ends itself when the second
        // write finds the pipe closed: read up to the line end.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            GTEST_SKIP() << "no Xvfb";
        display = ":" + number;
    }
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string display;
};

TEST_F(X11ScreenTest, CopiesTheRootWindowAndReadsThePointer)
{
    // paint the root window: a red square at (10, 20) on black
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_TRUE(d);
    Window root = DefaultRootWindow(d);
    GC gc = XCreateGC(d, root, 0, nullptr);
    XSetForeground(d, gc, 0x000000);
    XFillRectangle(d, root, gc, 0, 0, 320, 240);
    XSetForeground(d, gc, 0xFF0000);
    XFillRectangle(d, root, gc, 10, 20, 30, 30);
    XWarpPointer(d, None, root, 0, 0, 0, 0, 100, 50);
    XSync(d, False);

    auto s = openX11Screen(display);
    ASSERT_TRUE(s);
    auto mons = s->monitors();
    ASSERT_FALSE(mons.empty());
    EXPECT_EQ(mons[0].bounds.width(), 320);
    std::vector<uint8_t> img(64 * 64 * 3);
    ASSERT_TRUE(s->copy({0, 0, 64, 64}, img.data(), 64 * 3));
    EXPECT_EQ(pixel(img, 64, 15, 25)[2], 255);
    EXPECT_EQ(pixel(img, 64, 15, 25)[0], 0);
    EXPECT_EQ(pixel(img, 64, 5, 5)[2], 0);
    // a rectangle partly off the screen: the rest is black, the part on it is copied
    std::vector<uint8_t> edge(40 * 40 * 3, 9);
    ASSERT_TRUE(s->copy({-20, 0, 20, 40}, edge.data(), 120));
    EXPECT_EQ(pixel(edge, 40, 5, 25)[2], 0);
    EXPECT_EQ(pixel(edge, 40, 35, 25)[2], 255);
    int x = 0, y = 0;
    ASSERT_TRUE(s->pointerPosition(x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    PointerPicture p;
    ASSERT_TRUE(s->pointerPicture(p));
    EXPECT_GT(p.width, 0);
    EXPECT_EQ(p.argb.size(), size_t(p.width * p.height));
    XFreeGC(d, gc);
    XCloseDisplay(d);
}
