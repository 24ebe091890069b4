// The transparent pen on a real X server without a compositor (a private virtual one): its host
// with the real mouse hook module, a drag made through the XTest extension over a plain window of
// another client, the stroke seen in a copy of the root window, and a click in the pass-through
// state reaching that window as one press and one release. Skipped where the virtual X server is
// not installed.
#include <gtest/gtest.h>

#include "overlay/u_transparent.h"
#include "platform/core/dispatcher.h"
#include "platform/desktop/overlay_window.h"
#include "platform/ui/timer.h"

// After the program's headers: the X11 headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <csignal>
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
        ASSERT_EQ(posix_spawn(&server, "/usr/bin/Xvfb", nullptr, nullptr, argv.data(), environ), 0);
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

    // The presses ('p') and releases ('r') the test window got since the last call.
    std::string windowClicks() {
        std::string got;
        XSync(d, False);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ButtonPress) got += 'p';
            if (e.type == ButtonRelease) got += 'r';
        }
        return got;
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
