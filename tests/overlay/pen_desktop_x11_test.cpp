// The transparent pen on a real X server without a compositor (a private virtual one): its host
// with the real mouse hook module, a drag made through the XTest extension over a plain window of
// another client, the stroke seen in a copy of the root window, and a click in the pass-through
// state reaching that window as one press and one release. Then what the desktop does meanwhile:
// right clicks, a pen that rests before it moves, windows mapped and raised later, a compositor
// that starts and stops, and a screen that grows. Skipped where the virtual X server is not
// installed.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "overlay/u_transparent.h"
#include "platform/core/dispatcher.h"
#include "platform/desktop/overlay_window.h"
#include "platform/ui/timer.h"

// After the program's headers: the X11 headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace lumi::overlay;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        plat::core::Dispatcher::main().processPending();
        QCoreApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

void pumpFor(int ms) {
    waitUntil([] { return false; }, ms);
}

class PenOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        plat::core::Dispatcher::main().bindToCurrentThread();
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no virtual X server";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                         "-screen", "0", "800x600x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server's output goes nowhere, so that it never holds the test's output open.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&server, "/usr/bin/Xvfb", &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(spawned, 0);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "the virtual X server did not start";
        const char* old = std::getenv("DISPLAY");
        hadDisplay = old != nullptr;
        oldDisplay = old ? old : "";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        // A plain white window of another client, recording its presses and releases.
        win = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 500, 300, 0, 0, 0xFFFFFF);
        XSelectInput(d, win, ButtonPressMask | ButtonReleaseMask | ExposureMask);
        XMapRaised(d, win);
        XSync(d, False);
        screen = plat::desktop::openX11OverlayScreen();
        ASSERT_NE(screen, nullptr);
        scopedScreen = std::make_unique<plat::desktop::ScopedOverlayScreen>(*screen);
    }

    void TearDown() override {
        form.reset();
        scopedScreen.reset();
        screen.reset();
        if (d) XCloseDisplay(d);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (hadDisplay) setenv("DISPLAY", oldDisplay.c_str(), 1);
        else unsetenv("DISPLAY");
    }

    // The presses ('p') and releases ('r') of the left button the test window got since the last
    // call; of the right button 'P' and 'R'.
    std::string windowClicks() {
        std::string got;
        XSync(d, False);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != ButtonPress && e.type != ButtonRelease) continue;
            const bool right = e.xbutton.button == Button3;
            if (e.type == ButtonPress) got += right ? 'P' : 'p';
            if (e.type == ButtonRelease) got += right ? 'R' : 'r';
        }
        return got;
    }
    // The clicks that reach the window within a moment.
    std::string clicksSoon(size_t expected) {
        std::string clicks;
        waitUntil([&] {
            clicks += windowClicks();
            return clicks.size() >= expected;
        }, 2000);
        pumpFor(200);
        return clicks + windowClicks();
    }

    // A left drag along a line, one motion every few milliseconds.
    void drag(int x0, int y0, int x1, int y1, int steps = 20) {
        motion(x0, y0);
        pumpFor(30);
        button(true);
        pumpFor(30);
        for (int i = 1; i <= steps; ++i) {
            motion(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
            pumpFor(5);
        }
        button(false);
    }
    // Drawn and shown: nothing waits in the stroke thread or in the tiles.
    bool settled() {
        return waitUntil([&] { return form->Canvas().DrawThread().Completed() && form->Canvas().DirtyTileCount() == 0; });
    }
    static bool red(unsigned long p) { return (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40; }
    // The pen's tiles on the server: its override-redirect windows named "overlay".
    std::vector<Window> tiles() {
        std::vector<Window> found;
        Window r = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name) {
                if (std::string(name) == "overlay") found.push_back(children[i]);
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }
    // Whether a window's bounding shape is cut (the pixels without alpha let the desktop through).
    bool shaped(Window w) {
        Bool boundingShaped = False, clipShaped = False;
        int x = 0, y = 0, cx = 0, cy = 0;
        unsigned wb = 0, hb = 0, wc = 0, hc = 0;
        XShapeQueryExtents(d, w, &boundingShaped, &x, &y, &wb, &hb, &clipShaped, &cx, &cy, &wc, &hc);
        return boundingShaped;
    }

    void startPen() {
        form = std::make_unique<TtransparentForm>();
        form->Show();
        ASSERT_TRUE(form->HookLoaded()) << "the mouse-hook module is missing from the program folder";
        timers.advance(TtransparentForm::kStartDelayMs);
        ASSERT_TRUE(waitUntil([&] { return form->HookStatus() == plat::input::HookStatus::Running; }));
    }

    void motion(int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XFlush(d);
    }
    void button(bool down) {
        XTestFakeButtonEvent(d, 1, down, CurrentTime);
        XFlush(d);
    }

    // The root window's pixel as 0xRRGGBB.
    unsigned long rootPixel(int x, int y) {
        XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return 0xFFFFFFFF;
        const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }

    pid_t server = -1;
    bool hadDisplay = false;
    std::string oldDisplay;
    Display* d = nullptr;
    Window win = 0;
    std::unique_ptr<plat::desktop::OverlayScreen> screen;
    std::unique_ptr<plat::desktop::ScopedOverlayScreen> scopedScreen;
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService scopedTimers{timers};
    std::unique_ptr<TtransparentForm> form;
};

TEST_F(PenOnX11, ADragDrawsOverAnotherWindowAndAClickGoesThroughToIt) {
    startPen();
    form->OnSetPenWidth(8);
    EXPECT_EQ(rootPixel(250, 200), 0xFFFFFFu);
    windowClicks();

    // The drag: kept from the window, drawn on the overlay.
    motion(150, 200);
    pumpFor(50);
    button(true);
    pumpFor(30);
    for (int x = 160; x <= 350; x += 10) {
        motion(x, 200);
        pumpFor(10);
    }
    button(false);
    ASSERT_TRUE(waitUntil([&] { return form->Canvas().DrawBitmap().pixel(250, 200) >> 24 != 0; }));
    ASSERT_TRUE(waitUntil([&] {
        return form->Canvas().DrawThread().Completed() && form->Canvas().DirtyTileCount() == 0;
    }));
    XSync(d, False);
    int red = 0;
    for (int x = 180; x <= 320; x += 10) {
        const unsigned long p = rootPixel(x, 200);
        if ((p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) ++red;
    }
    EXPECT_GE(red, 14) << "the stroke is not seen over the window";
    EXPECT_EQ(rootPixel(250, 260), 0xFFFFFFu);   // away from the stroke the window shows through
    EXPECT_EQ(windowClicks(), "");

    // A click: kept, then handed to the window as one press and one release.
    motion(400, 300);
    pumpFor(30);
    button(true);
    pumpFor(30);
    button(false);
    std::string clicks;
    waitUntil([&] {
        clicks += windowClicks();
        return clicks.size() >= 2;
    });
    pumpFor(200);
    clicks += windowClicks();
    EXPECT_EQ(clicks, "pr");

    // Paused, the pen keeps nothing: the window gets the press itself.
    form->PauseActive();
    ASSERT_TRUE(waitUntil([&] { return form->HookStatus() == plat::input::HookStatus::Paused; }));
    button(true);
    button(false);
    clicks.clear();
    waitUntil([&] {
        clicks += windowClicks();
        return clicks.size() >= 2;
    });
    EXPECT_EQ(clicks, "pr");
    EXPECT_EQ(rootPixel(250, 200), 0xFFFFFFu);   // the tiles are hidden
}

TEST_F(PenOnX11, AnotherProgramHoldingTheButtonIsToldAndAResumeTriesAgain) {
    // Another client holds the left button on the root window before the pen starts.
    XGrabButton(d, Button1, AnyModifier, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                None, None);
    XSync(d, False);
    form = std::make_unique<TtransparentForm>();
    form->Show();
    ASSERT_TRUE(form->HookLoaded());
    timers.advance(TtransparentForm::kStartDelayMs);
    ASSERT_TRUE(waitUntil([&] { return form->HookStatus() == plat::input::HookStatus::Conflict; }));
    // It stays in conflict (no grab retried on its own) until the owner resumes it.
    pumpFor(100);
    EXPECT_EQ(form->HookStatus(), plat::input::HookStatus::Conflict);

    // The other program lets go; pausing and resuming the pen takes the button and it draws.
    XUngrabButton(d, Button1, AnyModifier, DefaultRootWindow(d));
    XSync(d, False);
    form->PauseActive();
    ASSERT_TRUE(waitUntil([&] { return form->HookStatus() == plat::input::HookStatus::Paused; }));
    form->ResumeActive();
    ASSERT_TRUE(waitUntil([&] { return form->HookStatus() == plat::input::HookStatus::Running; }));
    form->OnSetPenWidth(8);
    motion(150, 250);
    pumpFor(50);
    button(true);
    pumpFor(30);
    for (int x = 160; x <= 300; x += 10) {
        motion(x, 250);
        pumpFor(10);
    }
    button(false);
    EXPECT_TRUE(waitUntil([&] { return form->Canvas().DrawBitmap().pixel(220, 250) >> 24 != 0; }));
}

} // namespace

namespace {

TEST_F(PenOnX11, ARightClickGoesThroughAloneAndTheNextDragStillDraws) {
    startPen();
    form->OnSetPenWidth(8);
    // A drag first, so that the last left press lies far from the right click.
    drag(150, 150, 300, 150);
    ASSERT_TRUE(settled());
    windowClicks();
    motion(450, 350);
    pumpFor(30);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XFlush(d);
    pumpFor(150);   // held a while
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XFlush(d);
    EXPECT_EQ(clicksSoon(2), "PR");
    // Nothing waits for a press that never comes: the next drag draws, the window gets nothing.
    drag(150, 250, 300, 250);
    EXPECT_TRUE(waitUntil([&] { return form->Canvas().DrawBitmap().pixel(220, 250) >> 24 != 0; }));
    pumpFor(200);
    EXPECT_EQ(windowClicks(), "");
}

TEST_F(PenOnX11, APenThatRestsBeforeItMovesDrawsAndClicksNothing) {
    startPen();
    form->OnSetPenWidth(8);
    windowClicks();
    motion(150, 300);
    pumpFor(30);
    button(true);
    pumpFor(600);   // the pen rests on the tablet
    for (int x = 160; x <= 350; x += 10) {
        motion(x, 300);
        pumpFor(5);
    }
    button(false);
    ASSERT_TRUE(waitUntil([&] { return form->Canvas().DrawBitmap().pixel(250, 300) >> 24 != 0; }));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(red(rootPixel(250, 300)));
    pumpFor(200);
    EXPECT_EQ(windowClicks(), "");
}

TEST_F(PenOnX11, WindowsMappedOrRaisedLaterDoNotCoverTheStrokes) {
    startPen();
    form->OnSetPenWidth(8);
    drag(150, 200, 350, 200);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(red(rootPixel(250, 200)));
    const Window root = DefaultRootWindow(d);

    // Another program maps a window over the stroke.
    const Window later = XCreateSimpleWindow(d, root, 200, 150, 200, 100, 0, 0, 0xFFFF00);
    XMapRaised(d, later);
    XSync(d, False);
    EXPECT_TRUE(waitUntil([&] { return red(rootPixel(250, 200)); }));
    EXPECT_EQ(rootPixel(250, 230), 0xFFFF00u);   // the window shows around the stroke

    // The windows are raised again, one after the other.
    XRaiseWindow(d, win);
    XSync(d, False);
    EXPECT_TRUE(waitUntil([&] { return red(rootPixel(250, 200)); }));
    XRaiseWindow(d, later);
    XSync(d, False);
    EXPECT_TRUE(waitUntil([&] { return red(rootPixel(250, 200)); }));

    // The pen's own tool bar (an except window) may lie over the strokes and stays there.
    const Window bar = XCreateSimpleWindow(d, root, 220, 180, 60, 40, 0, 0, 0x00FF00);
    form->AddExceptHandle(-1, bar);
    XMapRaised(d, bar);
    XSync(d, False);
    pumpFor(300);
    EXPECT_EQ(rootPixel(250, 200), 0x00FF00u);
    // Shown again, the pen keeps its bar above.
    form->PauseActive();
    form->ResumeActive();
    pumpFor(300);
    EXPECT_EQ(rootPixel(250, 200), 0x00FF00u);
    EXPECT_TRUE(red(rootPixel(320, 200)));
    XDestroyWindow(d, bar);
    XDestroyWindow(d, later);
    XSync(d, False);
}

TEST_F(PenOnX11, ACompositorThatStartsOrStopsIsFollowed) {
    // A compositing manager holds its selection when the pen starts.
    const Window root = DefaultRootWindow(d);
    const Window manager = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(d, "_NET_WM_CM_S0", False);
    XSetSelectionOwner(d, selection, manager, CurrentTime);
    XSync(d, False);
    startPen();
    form->OnSetPenWidth(8);
    auto allShaped = [&](bool want) {
        const std::vector<Window> t = tiles();
        if (t.empty()) return false;
        for (Window w : t)
            if (shaped(w) != want) return false;
        return true;
    };
    ASSERT_EQ(tiles().size(), TTransparentCanvas::TileGrid(800, 600).size());
    EXPECT_TRUE(allShaped(false));   // per-pixel alpha: the compositor blends the whole tile
    drag(150, 200, 350, 200);
    ASSERT_TRUE(settled());

    // It stops: the tiles cut their shape to the strokes, so the desktop shows between them.
    XSetSelectionOwner(d, selection, None, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(waitUntil([&] { return allShaped(true); }));
    pumpFor(100);
    EXPECT_TRUE(red(rootPixel(250, 200)));
    EXPECT_EQ(rootPixel(250, 260), 0xFFFFFFu);   // the window below, not black

    // Another one starts (its owner goes away without a word first).
    XSetSelectionOwner(d, selection, manager, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(waitUntil([&] { return allShaped(false); }));
    XDestroyWindow(d, manager);
    XSync(d, False);
    EXPECT_TRUE(waitUntil([&] { return allShaped(true); }));
    pumpFor(100);
    EXPECT_EQ(rootPixel(250, 260), 0xFFFFFFu);
}

TEST_F(PenOnX11, TheTilesFollowTheScreenWhenItGrows) {
    // The screen is smaller when the pen starts.
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResources(d, root);
    ASSERT_NE(res, nullptr);
    ASSERT_GE(res->ncrtc, 1);
    XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRFreeScreenResources(res);
    XRRSetScreenSize(d, root, 640, 480, 169, 127);
    XSync(d, False);
    startPen();
    form->OnSetPenWidth(8);
    ASSERT_EQ(form->Canvas().Desktop(), (plat::core::ScreenRect{0, 0, 640, 480}));
    drag(100, 450, 300, 450);
    ASSERT_TRUE(settled());

    // A second monitor is added: the screen grows and the pen covers all of it.
    XRRSetScreenSize(d, root, 800, 600, 211, 158);
    XSync(d, False);
    ASSERT_TRUE(waitUntil([&] { return form->Canvas().Desktop() == plat::core::ScreenRect{0, 0, 800, 600}; }));
    EXPECT_EQ(form->Canvas().TileCount(), TTransparentCanvas::TileGrid(800, 600).size());
    EXPECT_EQ(tiles().size(), TTransparentCanvas::TileGrid(800, 600).size());   // the old ones are gone
    drag(560, 550, 760, 550);   // across the old edge into the new area
    ASSERT_TRUE(settled());
    EXPECT_TRUE(red(rootPixel(700, 550)));
    EXPECT_TRUE(red(rootPixel(200, 450)));   // what was drawn before stays
}

} // namespace
