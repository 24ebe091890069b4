// The main window's commands on the camera picture, driven headless with the virtual camera:
// filters, flips and rotation keep the zoom and pan across the camera's graph rebuilds, the fit
// toggle, the button states that follow the camera and the resolution switches with their notices.
#include "main_window_fixture.h"

#include <algorithm>
#include <cstdio>

#include "foundation/u_Resource.h"
#include "platform/media/capture/devices.h"

using plat::scene::testing::Driver;

namespace {

struct CameraView : MainWindowFixture {
    // Clicks a button of the filter popup through the scene and waits until the rebuilt preview runs again.
    void clickAndWait(const std::string& name)
    {
        Driver d = driver();
        if (!form->PopupByName("PopupPreview_Filter")->isOpen()) {
            ASSERT_TRUE(d.click("btnMenuPreview_Filter")) << d.lastError();
        }
        ASSERT_TRUE(d.click(name)) << d.lastError();
        ASSERT_TRUE(pumpUntil(
            [&] { return form->FVideoCap->Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
        pumpUntil([] { return false; }, 300);   // a rebuilt graph's first frame

    }
    // The button shows its pressed picture.
    bool pressed(const char* suffix)
    {
        TvgButton* b = form->Button(std::string("btnMenuPreview_") + suffix);
        return samePixels(b->bitmap(), b->bitmapDown());
    }
};

TEST_F(CameraView, FiltersKeepZoomAndPanRotationKeepsOnlyTheZoom)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    cap.SetZoom(2.5f);
    const TPoint centred = cap.Location();
    cap.SetLocation({centred.X - 100, centred.Y - 50});
    cap.ResizeWindow();
    const TPoint panned = cap.Location();
    ASSERT_NE(panned, centred);

    for (const char* filter : {"Filter_Grayscale", "Filter_FlipHori", "Filter_FlipVert"}) {
        SCOPED_TRACE(filter);
        clickAndWait(std::string("btnMenuPreview_") + filter);
        EXPECT_FLOAT_EQ(cap.Zoom(), 2.5f);
        EXPECT_EQ(cap.Location(), panned);
        EXPECT_TRUE(pressed(filter));
    }
    EXPECT_TRUE(cap.Grayscale());
    // Both flips on: the hidden both-flips button shows pressed; its tag switches both off.
    EXPECT_TRUE(pressed("Record_Rotate"));
    f.PreviewMenuClick(*f.Button("btnMenuPreview_Record_Rotate"));
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !f.FBusy; }));
    pumpUntil([] { return false; }, 300);
    EXPECT_FALSE(cap.Horizontal());
    EXPECT_FALSE(cap.Vertical());
    EXPECT_FALSE(pressed("Record_Rotate"));
    EXPECT_FLOAT_EQ(cap.Zoom(), 2.5f);

    clickAndWait("btnMenuPreview_Filter_Rotate");
    EXPECT_EQ(cap.VideoRotate(), vrt90);
    EXPECT_FLOAT_EQ(cap.Zoom(), 2.5f);
    const TPoint afterRotate = cap.Location();
    cap.SetZoom(1);
    cap.Centre();
    cap.SetZoom(2.5f);
    EXPECT_EQ(cap.Location(), afterRotate);   // centred, then zoomed: the old pan is not applied
    EXPECT_TRUE(pressed("Filter_Rotate"));
    EXPECT_FALSE(f.Button("btnMenuRotate180")->enabled());
    EXPECT_FALSE(f.lblWaiting()->visible());
}

TEST_F(CameraView, FitTogglesBackAndAWheelTurnStartsTheNextFitFromTheNewZoom)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    Driver d = driver();
    cap.SetZoom(3);
    ASSERT_TRUE(d.click("btnMenuPreview_Fit")) << d.lastError();
    EXPECT_FLOAT_EQ(f.FOldFit, 3);
    EXPECT_TRUE(pressed("Fit"));
    const float fitted = cap.Zoom();
    EXPECT_NE(fitted, 3);
    ASSERT_TRUE(d.click("btnMenuPreview_Fit")) << d.lastError();
    EXPECT_FLOAT_EQ(cap.Zoom(), 3);
    EXPECT_EQ(f.FOldFit, 0);
    EXPECT_FALSE(pressed("Fit"));

    ASSERT_TRUE(d.click("btnMenuPreview_Fit")) << d.lastError();
    cap.SetZoom(2);
    ASSERT_TRUE(cap.OnCustomMouseWheel);
    cap.OnCustomMouseWheel(&cap);   // the wheel zoomed: no longer fitted
    EXPECT_EQ(f.FOldFit, 0);
    EXPECT_FALSE(pressed("Fit"));
    ASSERT_TRUE(d.click("btnMenuPreview_Fit")) << d.lastError();
    EXPECT_FLOAT_EQ(f.FOldFit, 2);
    ASSERT_TRUE(d.click("btnMenuPreview_Fit")) << d.lastError();
    EXPECT_FLOAT_EQ(cap.Zoom(), 2);

    ASSERT_TRUE(d.click("btnMenuPreview_ZoomIn")) << d.lastError();
    EXPECT_NEAR(cap.Zoom(), 2.1f, 1e-4);
    ASSERT_TRUE(d.click("btnMenuPreview_ZoomOut")) << d.lastError();
    ASSERT_TRUE(d.click("btnMenuPreview_ZoomOut")) << d.lastError();
    EXPECT_NEAR(cap.Zoom(), 1.9f, 1e-4);
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(dynamic_cast<plat::scene::Text*>(f.Control("txtZoomValue"))->text(), "190%");

    // Two quick clicks, the second within the double-click time, zoom in twice.
    ASSERT_TRUE(d.doubleClick(f.Button("btnMenuPreview_ZoomIn"))) << d.lastError();
    EXPECT_NEAR(cap.Zoom(), 2.1f, 1e-4);
}

TEST_F(CameraView, Support180DisablesRotateAndFlipsAndRectCaptureShowsItsPicture)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    Config->Common.CaptureType = ocCaptureRect;
    f.MainMenuClick(*f.Button("btnMenuRotate180"));
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !f.FBusy; }));
    ASSERT_TRUE(cap.Support180());
    for (const char* n : {"Filter_Rotate", "Filter_FlipVert", "Filter_FlipHori"}) {
        EXPECT_FALSE(f.Button(std::string("btnMenuPreview_") + n)->enabled()) << n;
        EXPECT_FLOAT_EQ(f.Button(std::string("btnMenuPreview_") + n)->opacity(), 0.5f) << n;
    }

    plat::gfx::Bitmap rect;
    CustomResource->LoadFromResource(&rect, "RES_MENU_PREVIEW_CaptureRect_N");
    plat::gfx::Bitmap rectDown;
    CustomResource->LoadFromResource(&rectDown, "RES_MENU_PREVIEW_CaptureRect_D");
    f.SetSelectionMode(true);
    EXPECT_TRUE(f.IsSelectionMode());
    EXPECT_TRUE(samePixels(f.Button("btnMenuPreview_Capture")->bitmap(), rectDown));
    f.SetSelectionMode(false);
    EXPECT_TRUE(samePixels(f.Button("btnMenuPreview_Capture")->bitmap(), rect));
}

TEST_F(CameraView, ResolutionSwitchesSetZoomLimitsBadgesAndButtons)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    struct Case {
        TCustomResolutionKind kind;
        const char* button;
        int width;
        float maxZoom;
        const char* badge;
    };
    const Case cases[] = {
        {crkHD, "Resolution_HD", 1280, 10, "RES_MENU_PREVIEW_CAMSIZE_HD"},
        {crkCustom, "Book", 3280, 7, "RES_MENU_PREVIEW_CAMSIZE_BOOK"},
        {crkFHD, "Resolution_FHD", 1920, 10, "RES_MENU_PREVIEW_CAMSIZE_FHD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const int started = previewStarts;
        f.SetResolution(c.kind);
        ASSERT_TRUE(waitPreviewStarted(started));
        EXPECT_EQ(f.FCustomResolutionKind, c.kind);
        EXPECT_EQ(cap.VideoWidth(), c.width);
        EXPECT_FLOAT_EQ(cap.MaxZoom(), c.maxZoom);
        EXPECT_TRUE(pressed(c.button));
        EXPECT_EQ(pressed("Book"), c.kind == crkCustom);
        plat::gfx::Bitmap badge;
        CustomResource->LoadFromResource(&badge, c.badge);
        ASSERT_FALSE(badge.empty());
        EXPECT_TRUE(samePixels(dynamic_cast<plat::scene::Image*>(f.Control("imgResolution"))->bitmap(), badge));
    }
    EXPECT_TRUE(messageTexts().empty());

    // The running kind again: nothing; the book mode again: a message.
    const uint64_t before = dialogs.log().size();
    f.SetResolution(crkFHD);
    EXPECT_EQ(dialogs.log().size(), before);
    const int started = previewStarts;
    f.SetResolution(crkCustom);
    ASSERT_TRUE(waitPreviewStarted(started));
    f.SetResolution(crkCustom);
    EXPECT_EQ(messageTexts().back(), Language->Msg.AlreadyBookMode);

    // The resolution picture offers the book button only with a custom size; tag 30 never does.
    Driver d = driver();
    ASSERT_TRUE(d.click("imgResolution")) << d.lastError();
    EXPECT_TRUE(f.PopupByName("PopupPreview_Resolution")->isOpen());
    EXPECT_TRUE(f.Button("btnMenuPreview_Resolution_Custom")->visible());
    f.PopupByName("PopupPreview_Resolution")->close();
    f.PreviewMenuClick(*f.Button("btnMenuPreview_Resolution"));
    EXPECT_FALSE(f.Button("btnMenuPreview_Resolution_Custom")->visible());
}

// Share of the camera window's pixels that are black (the window's colour with no picture).
double blackShare(TCustomVideoCap& cap)
{
    const plat::gfx::Bitmap shot = cap.Window().grab();
    if (shot.empty())
        return 1;
    int black = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const uint32_t p = shot.row(y)[x];
            black += ((p >> 16) & 0xFF) < 24 && ((p >> 8) & 0xFF) < 24 && (p & 0xFF) < 24;
        }
    return double(black) / (double(shot.width()) * shot.height());
}

// A change of size keeps the last picture in the window, under the wait panel, until the new
// size's first frame is placed: the window never shows more black than the old or the new picture
// (HD at its own size leaves black around it, FHD fills the window).
TEST_F(CameraView, AResolutionChangeKeepsTheLastPictureUntilTheNewSizesFirstFrame)
{
    TMainForm& f = create();
    showAndWaitReady();
    TCustomVideoCap& cap = *f.FVideoCap;
    ASSERT_TRUE(pumpUntil([&] { return cap.Windowless() && cap.Windowless()->hasFrame(); }));
    pumpUntil([] { return false; }, 200);
    double before = blackShare(cap);
    ASSERT_LT(before, 0.2) << "the FHD test page fills the window";

    for (const TCustomResolutionKind kind : {crkHD, crkFHD}) {
        SCOPED_TRACE(int(kind));
        const int started = previewStarts;
        f.SetResolution(kind);
        double worst = blackShare(cap);
        EXPECT_LE(worst, before + 0.05) << "the last picture stays while the camera starts again";
        ASSERT_TRUE(pumpUntil([&] {
            worst = std::max(worst, blackShare(cap));
            return previewStarts > started && cap.Windowless() && cap.Windowless()->hasFrame();
        }));
        pumpUntil([&] {
            worst = std::max(worst, blackShare(cap));
            return false;
        }, 300);
        const double after = blackShare(cap);
        EXPECT_FALSE(cap.Window().holdingPicture()) << "the new picture ends the hold";
        EXPECT_LE(worst, std::max(before, after) + 0.05);
        before = after;
    }
}

TEST_F(CameraView, ASizeTheCameraDoesNotOfferIsToldAndTheWaitPanelGoes)
{
    useCameraFormats("1280x720 MJPG,1920x1080 MJPG");
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_TRUE(f.FVideoCap->Previewing());
    f.SetResolution(crkUHD);
    useCameraFormats(nullptr);
    ASSERT_FALSE(messageTexts().empty());
    EXPECT_EQ(messageTexts().back(), Language->Msg.NotSetting);
    EXPECT_EQ(settingsShown, 1);   // then the settings window, to choose another camera
    EXPECT_FALSE(f.lblWaiting()->visible());
    EXPECT_EQ(f.FCustomResolutionKind, crkUHD);   // the requested kind stays
    EXPECT_FALSE(f.FVideoCap->Previewing());
    EXPECT_FALSE(f.FVideoCap->Window().holdingPicture()) << "no old picture is left standing for a camera that stopped";
}

// The pause button's resume that does not bring the camera back: told, and the button keeps
// offering the resume.
TEST_F(CameraView, AResumeThatFailsIsToldAndTheButtonStaysResume)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Control")) << d.lastError();   // pause
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    ASSERT_FALSE(f.FVideoCap->Previewing());
    ASSERT_EQ(f.Button("btnMenuPreview_Control")->tag(), 7);
    plat::capture::virtualCameraState(0)->refuseNextRuns(1);
    ASSERT_TRUE(d.click("btnMenuPreview_Control")) << d.lastError();   // resume
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    EXPECT_FALSE(f.FVideoCap->Previewing());
    ASSERT_FALSE(messageTexts().empty());
    EXPECT_EQ(messageTexts().back(), Language->Msg.NotSetting);
    EXPECT_EQ(f.Button("btnMenuPreview_Control")->tag(), 7) << "still the resume";
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(messageTexts().size(), 1u) << "told once";
}

// A picture built anew (a turn) that the camera will not stream (another camera took its room on
// the USB bus): the window does not stay dark without a word; told once, the wait panel gone.
TEST_F(CameraView, ATurnTheCameraWillNotStreamIsToldOnce)
{
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_TRUE(messageTexts().empty());
    plat::capture::virtualCameraState(0)->refuseNextRuns(1);
    f.RotateVideo();
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); }));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{Language->Msg.NotSetting});
    EXPECT_FALSE(f.FVideoCap->Previewing());
    EXPECT_FALSE(f.lblWaiting()->visible());
}

// The pause button shows what the picture does: the resume while the picture is held still, the
// pause as soon as a new graph makes it live again (a recording, a turn, the full screen), and a
// rebuild from a held picture ends its wait like any start.
TEST_F(CameraView, ThePauseButtonFollowsThePictureThroughRecordingsTurnsAndFullScreen)
{
    TMainForm& f = create();
    showAndWaitReady();
    Config->Common.WorkPath.PathRecord = home.path();
    TCustomVideoCap& cap = *f.FVideoCap;
    TvgButton* control = f.Button("btnMenuPreview_Control");
    Driver d = driver();
    auto shows = [&](bool resume) {
        return control->tag() == (resume ? 7 : 6) &&
               control->tagString() == (resume ? "RES_MENU_PREVIEW_RESUME" : "RES_MENU_PREVIEW_PAUSE") &&
               control->hint() == (resume ? Language->PreviewSubMenu.Resume : Language->PreviewSubMenu.Pause);
    };
    auto ready = [&] { return pumpUntil([&] { return !f.FBusy && !f.lblWaiting()->visible() && f.FEnableHotKey; }); };
    auto pause = [&] {
        ASSERT_TRUE(d.click(control)) << d.lastError();
        ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
        ASSERT_TRUE(cap.PreviewPaused());
        EXPECT_TRUE(shows(true));
    };
    auto live = [&] {
        const uint64_t before = cap.ClassicWindow() ? cap.ClassicWindow()->framesReceived() : 0;
        return pumpUntil([&] { return cap.Previewing() && cap.ClassicWindow() &&
                                      cap.ClassicWindow()->framesReceived() > before + 2; }, 8000);
    };
    ASSERT_TRUE(shows(false));

    pause();
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
    ASSERT_TRUE(d.click("btnMenuPreview_Record_HD")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return cap.Recording() && f.Control("txtRecordTime")->visible(); }));
    ASSERT_TRUE(ready());
    EXPECT_TRUE(live()) << "the recording shows the live picture";
    EXPECT_TRUE(shows(false)) << "while recording";
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();   // stop
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing(); }));
    ASSERT_TRUE(ready());
    EXPECT_TRUE(shows(false)) << "after the recording";

    pause();
    ASSERT_TRUE(d.click("btnMenuPreview_Filter")) << d.lastError();
    ASSERT_TRUE(d.click("btnMenuPreview_Filter_Rotate")) << d.lastError();
    ASSERT_TRUE(ready()) << "a turn of a held picture runs the camera again and ends its wait";
    EXPECT_EQ(cap.VideoRotate(), vrt90);
    EXPECT_TRUE(live());
    EXPECT_TRUE(shows(false)) << "after the turn";

    pause();
    d.keyPress(0x0D);
    d.keyRelease(0x0D);
    ASSERT_TRUE(pumpUntil([&] { return f.IsCameraFullScreen(); }));
    ASSERT_TRUE(ready()) << "the full screen's start ends its wait";
    EXPECT_TRUE(shows(false)) << "in full screen";
    d.keyPress(0x0D);
    d.keyRelease(0x0D);
    ASSERT_TRUE(pumpUntil([&] { return !f.IsCameraFullScreen(); }));
    ASSERT_TRUE(ready());
    EXPECT_TRUE(shows(false));
}

}  // namespace
