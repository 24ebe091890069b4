// The main window's hot keys by mode and edition, the middle-button autofocus, the autofocus
// message and the camera's abort and device-lost events, driven headless with the virtual camera.
#include "main_window_fixture.h"

#include <cmath>

#include "platform/core/clock.h"
#include "platform/media/capture/devices.h"

using plat::scene::testing::Driver;

namespace {

constexpr int kEnter = 0x0D, kSpace = 0x20, kUp = 0x26, kDown = 0x28, kF5 = 0x74, kF10 = 0x79;

struct HotKeys : MainWindowFixture {
    plat::core::ManualClock clock;   // the autofocus waits run on the test's clock
    // the window's workers pace themselves in real time; only the test moves this clock
    const bool clockOwned = (clock.advanceOnlyFromThisThread(), true);
    plat::core::ScopedClock scopedClock{clock};

    void tap(int vk)
    {
        Driver d = driver();
        d.keyPress(vk);
        d.keyRelease(vk);
        pumpUntil([] { return false; }, 20);
        ASSERT_TRUE(pumpUntil([&] { return !form->FBusy && !form->lblWaiting()->visible(); }));
    }
    // True when an autofocus ran since the last call: it writes to the camera's focus control.
    bool autofocusRan()
    {
        pumpUntil([] { return false; }, 50);
        auto cam = plat::capture::virtualCameraState(0);
        const bool ran = cam && !cam->writes().empty();
        if (cam)
            cam->clearWrites();
        return ran;
    }
};

TEST_F(HotKeys, PreviewKeysZoomRotatePauseAndFullScreen)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    autofocusRan();

    Driver d = driver();
    d.keyPress(kUp);
    d.keyPress(kUp, {}, 0, true);   // held: the repeat steps again
    d.keyRelease(kUp);
    EXPECT_NEAR(cap.Zoom(), 1.2f, 1e-4);
    d.keyPress(kDown);
    d.keyRelease(kDown);
    EXPECT_NEAR(cap.Zoom(), 1.1f, 1e-4);

    tap('T');
    EXPECT_EQ(cap.VideoRotate(), vrt90);
    tap(kSpace);
    EXPECT_FALSE(cap.Previewing());
    tap(kSpace);
    EXPECT_TRUE(cap.Previewing());
    tap(kEnter);
    EXPECT_TRUE(f.IsCameraFullScreen());
    tap(kEnter);
    EXPECT_FALSE(f.IsCameraFullScreen());
    EXPECT_FALSE(autofocusRan());
    tap(kF5);
    EXPECT_TRUE(autofocusRan());
    EXPECT_TRUE(halts.empty());
    tap('P');
    EXPECT_EQ(halts, std::vector<int>{1});
}

// A release acts only for a press the hook took: an Enter pressed in the main window while its
// hot keys were off (the wait panel was up) does not switch the full screen when it is let go.
// (Keys pressed in other windows, boxes and dialogs: modal_keys_test.cpp.)
TEST_F(HotKeys, AReleaseActsOnlyForAPressTheHookTook)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver d = driver();
    d.keyRelease(kEnter);
    EXPECT_FALSE(f.IsCameraFullScreen()) << "a release without its press";
    f.FEnableHotKey = false;   // the wait panel is up
    d.keyPress(kEnter);
    f.FEnableHotKey = true;    // it went
    d.keyRelease(kEnter);
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(f.IsCameraFullScreen()) << "the release after the panel went";
    tap(kEnter);
    EXPECT_TRUE(f.IsCameraFullScreen()) << "a whole press and release still acts";
    tap(kEnter);
    EXPECT_FALSE(f.IsCameraFullScreen());
}

// With no camera the full screen, which shows the camera's picture, is not entered: each press
// tells it once, and no wait panel (and with it the hot keys off) stays behind.
TEST_F(HotKeys, WithNoCameraTheFullScreenIsToldOncePerPressAndLeavesNoWaitBehind)
{
    const std::string ini = home.path() + "/no-camera.ini";
    plat::core::writeFile(ini, "[Devices]\nRealCameras=0\nCameras=0\n");
    setenv("LUMI_VIRTUAL_DEVICES", ini.c_str(), 1);
    plat::capture::reloadVirtualDevices();
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_FALSE(f.FVideoCap->Previewing());
    dialogs.whileShown = [this] { app->processMessages(); };   // boxes that run the event loop
    for (int press = 1; press <= 2; ++press) {
        const size_t before = messageTexts().size();
        tap(kEnter);
        ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
        pumpUntil([] { return false; }, 100);
        EXPECT_EQ(messageTexts().size(), before + 1) << "press " << press;
        EXPECT_EQ(messageTexts().back(), Language->Msg.NotSetting);
        EXPECT_FALSE(f.IsCameraFullScreen());
        EXPECT_FALSE(f.lblWaiting()->visible());
        EXPECT_TRUE(f.FEnableHotKey);
    }
}

TEST_F(HotKeys, DrawModeAndTheComparePanelLeaveOnlyTheirKeys)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    autofocusRan();

    // The compare panel in a preview mode: only F10 acts.
    f.Control("LayoutCompare")->setVisible(true);
    for (int vk : {int('T'), int('P'), kF5, kSpace}) {
        tap(vk);
        SCOPED_TRACE(vk);
        EXPECT_EQ(cap.VideoRotate(), vrtNone);
        EXPECT_TRUE(cap.Previewing());
    }
    EXPECT_FALSE(autofocusRan());
    EXPECT_TRUE(halts.empty());
    f.Control("LayoutCompare")->setVisible(false);

    f.MainMenuClick(*f.Button("btnMenuDraw"));
    ASSERT_EQ(f.FCustomMenuKind, cmkDraw);
    Driver d = driver();
    d.keyPress(kUp);
    d.keyRelease(kUp);
    EXPECT_FLOAT_EQ(cap.Zoom(), 1);
    for (int vk : {int('T'), int('P'), kF5, kEnter})
        tap(vk);
    EXPECT_EQ(cap.VideoRotate(), vrtNone);
    EXPECT_FALSE(f.IsCameraFullScreen());
    EXPECT_FALSE(autofocusRan());
    EXPECT_TRUE(halts.empty());

    // A middle click anywhere starts an autofocus, in every mode.
    plat::ui::InputMessage middle;
    middle.kind = plat::ui::InputMessage::MouseUp;
    middle.button = plat::scene::MouseButton::Middle;
    f.ApplicationEvents1Message(middle);
    EXPECT_TRUE(autofocusRan());

    tap(kF10);
    EXPECT_EQ(halts, std::vector<int>{1});
}

TEST_F(HotKeys, QX7SpaceFocusesInsteadOfPausing)
{
    TMainForm& f = create(EditionInfo(TEdition::QX7));
    showAndWaitReady();
    autofocusRan();
    tap(kSpace);
    EXPECT_TRUE(f.FVideoCap->Previewing());
    EXPECT_TRUE(autofocusRan());
}

TEST_F(HotKeys, AfterAnAutofocusTheTrackShowsTheLensWithoutWritingItBack)
{
    TMainForm& f = create();
    showAndWaitReady();
    auto* track = dynamic_cast<plat::scene::TrackBar*>(f.Control("tbFocus"));
    ASSERT_TRUE(track);
    int writesFromTrack = 0;
    auto change = std::move(track->onChange);
    track->onChange = nullptr;
    track->setValue(float(f.FVideoCap->MFFocus() + 7));   // stale on purpose
    track->onChange = [&](plat::scene::TrackBar& t) {
        ++writesFromTrack;
        if (change)
            change(t);
    };
    f.RequestAutofocus();
    ASSERT_TRUE(pumpUntil([&] { return autofocusRan(); }));
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    EXPECT_EQ(int(track->value()), f.FVideoCap->MFFocus());
    EXPECT_EQ(writesFromTrack, 0);
    for (const char* n : {"btnMenuPreview_Focus_mf_Up", "btnMenuPreview_Focus_mf_Down", "tbFocus"})
        EXPECT_TRUE(f.Control(n)->enabled()) << n;
}

TEST_F(HotKeys, HoldingAManualFocusButtonStepsByTwoUntilReleaseAndTheTrackFollows)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    auto* track = dynamic_cast<plat::scene::TrackBar*>(f.Control("tbFocus"));
    ASSERT_TRUE(track);
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Focus")) << d.lastError();
    ASSERT_TRUE(f.PopupByName("PopupPreview_Focus")->isOpen());

    struct Hold {
        const char* button;
        int direction;   // "down" moves the lens towards far (+2), "up" towards near (-2)
    };
    for (const Hold& h : {Hold{"btnMenuPreview_Focus_mf_Down", +1}, Hold{"btnMenuPreview_Focus_mf_Up", -1}}) {
        SCOPED_TRACE(h.button);
        const int start = cap.MFFocus();
        // the thumb goes towards the button held
        auto thumbToButton = [&] {
            const auto t = track->absoluteRect(), b = f.Control(h.button)->absoluteRect();
            const float thumbY = t.top + (track->thumbRect().top + track->thumbRect().bottom) / 2;
            return std::abs(thumbY - (b.top + b.bottom) / 2);
        };
        const float apart = thumbToButton();
        ASSERT_TRUE(d.press(d.find(h.button))) << d.lastError();
        EXPECT_TRUE(f.FBusy);   // neither hot keys nor toolbar clicks act while it is held
        ASSERT_TRUE(pumpUntil([&] { return std::abs(cap.MFFocus() - start) >= 10; }));
        ASSERT_TRUE(d.release(d.find(h.button))) << d.lastError();
        EXPECT_FALSE(f.FBusy);
        const int held = cap.MFFocus();
        EXPECT_EQ((held - start) * h.direction > 0, true);
        EXPECT_EQ((held - start) % 2, 0);
        EXPECT_EQ(int(track->value()), held);
        EXPECT_LT(thumbToButton(), apart);
        pumpUntil([] { return false; }, 100);
        EXPECT_EQ(cap.MFFocus(), held) << "the steps stop with the release";
    }

    // Moving the track sets the lens to its value, rounded.
    track->setValue(float(cap.MFFocus()) + 20.4f);
    EXPECT_EQ(float(cap.MFFocus()), std::round(track->value()));
}

TEST_F(HotKeys, CameraAbortIsToldWithItsCodeAndTheProgramGoesOn)
{
    useCameraFormats("", "AbortAfter=40\nAbortCode=-2147024882\n");   // 0x8007000E
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); }));
    EXPECT_EQ(messageTexts().back(), Language->Msg.VideoAborted + "(8007000e)");
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(halts.empty());
    EXPECT_TRUE(f.visible());
}

TEST_F(HotKeys, LosingTheCameraIsToldAndEndsTheProgramWithCodeOne)
{
    useCameraFormats("", "LoseAfter=40\n");
    create();
    showAndWaitReady();
    ASSERT_TRUE(pumpUntil([&] { return !halts.empty(); }));
    EXPECT_EQ(halts, std::vector<int>{1});
    ASSERT_FALSE(messageTexts().empty());
    EXPECT_EQ(messageTexts().back(), Language->Msg.VideoDeviceLost);
}

}  // namespace
