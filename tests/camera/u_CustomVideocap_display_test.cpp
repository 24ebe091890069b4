// Zoom, pan, placement, selection and full screen of the camera control.
#include "videocap_fixture.h"

using namespace videocap_test;

namespace {

// Checks how the camera control places its picture: zoom, mouse and selection calls go in, and the
// resulting zoom, location, renderer rectangles, event counts or grabbed pixels are compared with
// worked-out values. The fixture's make() creates the control in cap, so it comes before any use
// of cap, and bigPicture() adds a picture larger than its control. Other tests start a preview,
// which draws through a windowless renderer, or switch on grayscale, which moves the control to
// the effects graph with a child window and a frame grabber. The two graphs take mouse positions
// in different coordinates, so clicks and selections are checked on both.
class Display : public VideoCapTest {
protected:
    // A 1920 x 1080 picture in a 1000 x 600 control.
    void bigPicture() {
        make();
        ASSERT_TRUE(cap->setVideoSize(1920, 1080, "MJPG"));
        cap->SetBounds(0, 0, 1000, 600);
    }
};

}  // namespace

TEST_F(Display, ZoomIsClampedAndEveryWriteRaisesTheEvent) {
    bigPicture();
    cap->SetZoom(0.05f);
    EXPECT_FLOAT_EQ(cap->Zoom(), 0.1f);
    cap->SetZoom(12);
    EXPECT_FLOAT_EQ(cap->Zoom(), 10.0f);
    // The upper bound drops from 10 to 8, so the next write of 9 lands on 8.
    cap->SetMaxZoom(8);
    cap->SetZoom(9);
    EXPECT_FLOAT_EQ(cap->Zoom(), 8.0f);
    cap->SetZoom(8);
    // Four SetZoom calls give four events: the last one writes the 8 that already stands and still
    // counts, while SetMaxZoom adds none.
    EXPECT_EQ(events["ChangeZoom"], 4);
}

TEST_F(Display, WheelNotchesChangeZoomByFourHundredths) {
    bigPicture();
    int wheels = 0;
    cap->OnCustomMouseWheel = [&](TCustomVideoCap*) { ++wheels; };
    cap->SetZoom(1);
    for (int i = 0; i < 3; ++i) cap->VideoMouseWheel(120);
    EXPECT_NEAR(cap->Zoom(), 1.12f, 1e-5);
    cap->SetZoom(1);
    // The step follows the wheel delta, not the number of calls: 360 is three notches of 120, so 3
    // x 0.04 = 0.12 in one call.
    cap->VideoMouseWheel(360);
    EXPECT_NEAR(cap->Zoom(), 1.12f, 1e-5);
    cap->SetEnableMouseEvent(false);
    cap->VideoMouseWheel(120);
    EXPECT_NEAR(cap->Zoom(), 1.12f, 1e-5);
    // 3 + 1 + 1 calls: the handler also runs for the last one, where mouse events are off and the
    // zoom stays.
    EXPECT_EQ(wheels, 5);
}

TEST_F(Display, PanningStaysInsideTheDisplay) {
    bigPicture();
    cap->SetZoom(1);
    cap->Centre();
    EXPECT_EQ(cap->Location(), (TPoint{-460, -240}));
    struct Step { int dx, dy; TPoint expect; };
    // Each drag starts where the one before ended. From -410, a drag of 500 would give 90 and is
    // held at 0; the far limit is control minus picture, 1000 - 1920 = -920 and 600 - 1080 = -480.
    const Step steps[] = {{50, 0, {-410, -240}}, {500, 300, {0, 0}}, {-2000, -2000, {-920, -480}}, {10, 5, {-910, -475}}};
    for (const Step& s : steps) {
        cap->VideoMouseDown(TMouseButton::Left, 0, 500, 300);
        cap->VideoMouseMove(0, 500 + s.dx, 300 + s.dy);
        cap->VideoMouseUp(TMouseButton::Left, 0, 500 + s.dx, 300 + s.dy);
        EXPECT_EQ(cap->Location(), s.expect) << s.dx << "," << s.dy;
    }
    // A picture smaller than the display stays centred whatever the drag.
    cap->SetZoom(0.25f);   // 480 x 270
    // The free space is halved: (1000 - 480) / 2 = 260 and (600 - 270) / 2 = 165.
    EXPECT_EQ(cap->Location(), (TPoint{260, 165}));
    cap->VideoMouseDown(TMouseButton::Left, 0, 100, 100);
    cap->VideoMouseMove(0, 300, 200);
    EXPECT_EQ(cap->Location(), (TPoint{260, 165}));
}

TEST_F(Display, ZoomKeepsTheViewCentreAndCentreClamps) {
    bigPicture();
    cap->SetZoom(1);
    cap->Centre();
    cap->SetZoom(2);   // 3840 x 2160: the centre of the view stays
    // The control's centre (500, 300) shows picture point (960, 540), which zoom 2 puts at (1920,
    // 1080); 500 - 1920 = -1420 and 300 - 1080 = -780.
    EXPECT_EQ(cap->Location(), (TPoint{-460 - 960, -240 - 540}));
    cap->Centre();     // by the unscaled size, then clamped
    EXPECT_EQ(cap->Location(), (TPoint{-460, -240}));
}

TEST_F(Display, VideoRect2RectRoundsHalvesToEven) {
    bigPicture();
    cap->SetZoom(2);
    cap->SetLocation({-100, -50});
    // The location is taken off first, then the zoom divided out: (100 + 100) / 2 = 100 and (50 +
    // 50) / 2 = 50.
    EXPECT_EQ(cap->VideoRect2Rect(TRect{100, 50, 300, 250}), (TRect{100, 50, 200, 150}));
    cap->SetLocation({0, 0});
    // The size is rounded by itself and added to the rounded corner: the width 5 / 2 = 2.5 gives
    // 2, so right is 0 + 2 = 2, although 6 / 2 is 3. Bottom is 2 + 2 = 4.
    EXPECT_EQ(cap->VideoRect2Rect(TRect{1, 3, 6, 8}), (TRect{0, 2, 2, 4})) << "0.5 -> 0, 1.5 -> 2, 2.5 -> 2";
    const TvgRect f = cap->VideoRect2Rect(TvgRect{1, 3, 6, 8});
    EXPECT_FLOAT_EQ(f.left, 0.5f);
    EXPECT_FLOAT_EQ(f.bottom, 4.0f);
}

TEST_F(Display, FitsUseTheControlAndLeaveZoomAloneWithoutAPicture) {
    bigPicture();
    cap->SetSelectionMode(true);
    events.clear();
    cap->FitScreen();
    // The smaller of the two ratios wins, 0.521 against 600 / 1080 = 0.556, so that the whole
    // picture fits. The fit also ends selection mode.
    EXPECT_NEAR(cap->Zoom(), 1000.0f / 1920.0f, 1e-6);
    EXPECT_FALSE(cap->SelectionMode());
    EXPECT_EQ(events["ChangeFilter"], 1);
    cap->FitHeight();
    EXPECT_NEAR(cap->Zoom(), 600.0f / 1080.0f, 1e-6);

    // This control never gets a video size, so there is nothing to divide by and the fits must
    // keep the zoom of 2.
    TCustomVideoCap empty(TCustomCameraType::cct8M);
    empty.SetZoom(2);
    empty.FitScreen();
    empty.FitWidth();
    EXPECT_FLOAT_EQ(empty.Zoom(), 2.0f);
}

TEST_F(Display, SelectionOverlayShowsRedOverThePicture) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    cap->Centre();   // 640 x 480 at (80, 60)
    // The grabs below need a picture that has arrived; before that there are no colours to
    // compare.
    ASSERT_TRUE(waitFor([&] { return cap->Windowless()->framesReceived() >= 2; }));
    const auto before = cap->CaptureWindow();
    cap->SetSelectionMode(true);
    cap->VideoMouseDown(TMouseButton::Left, 0, 100, 100);
    cap->VideoMouseMove(0, 200, 200);
    const auto during = cap->CaptureWindow();
    const auto in0 = before->pixel(150, 350), in1 = during->pixel(150, 350);   // blue quadrant
    const auto inside0 = before->pixel(150, 150), inside1 = during->pixel(150, 150);
    // The overlay is red at 30 percent: the red channel keeps 0.7 of its value and gains 76.5,
    // while green only loses its 0.3. The margin of 6 allows for rounding.
    EXPECT_NEAR(plat::gfx::redOf(inside1), plat::gfx::redOf(inside0) * 0.7 + 255 * 0.3, 6);
    EXPECT_NEAR(plat::gfx::greenOf(inside1), plat::gfx::greenOf(inside0) * 0.7, 6);
    EXPECT_EQ(in1, in0) << "outside the rectangle nothing changes";
    cap->VideoMouseUp(TMouseButton::Left, 0, 200, 200);
    EXPECT_EQ(cap->CaptureWindow()->pixel(150, 150), inside0) << "the overlay is cleared";
}

TEST_F(Display, SelectionInTheEffectsGraphTintsThroughTheGrabber) {
    make();
    cap->SetGrayscale(true);   // effects graph, child window fills the control
    ASSERT_TRUE(cap->Previewing());
    cap->SetSelectionMode(true);
    cap->SetLocation({0, 0});
    cap->VideoMouseDown(TMouseButton::Left, 0, 10, 20);
    // The grabber's flag differs from the control's: it is set by the button press and dropped by
    // the release, so the frames are tinted only during the drag.
    EXPECT_TRUE(cap->GrabberCallback().SelectionMode());
    cap->VideoMouseMove(0, 110, 70);
    EXPECT_EQ(cap->GrabberCallback().SelectionRect(), (TRect{10, 20, 110, 70}));
    cap->VideoMouseUp(TMouseButton::Left, 0, 110, 70);
    EXPECT_FALSE(cap->GrabberCallback().SelectionMode());
}

TEST_F(Display, OwnersGetMousePositionsInTheControlsCoordinatesWithEitherGraph) {
    make();
    std::vector<std::pair<int, int>> seen;
    cap->OnCustomMouseDown = [&](TCustomVideoCap*, TMouseButton, TShiftState, int x, int y) { seen.push_back({x, y}); };
    ASSERT_TRUE(cap->StartPreview());
    cap->Centre();   // 640 x 480 at (80, 60): the windowless renderer gets the control's positions
    cap->VideoMouseDown(TMouseButton::Left, 0, 100, 100);
    cap->VideoMouseUp(TMouseButton::Left, 0, 100, 100);
    cap->SetGrayscale(true);   // effects graph: its own child window, filling the control
    ASSERT_TRUE(cap->Previewing());
    cap->Centre();
    cap->VideoMouseDown(TMouseButton::Left, 0, 20, 40);
    cap->VideoMouseUp(TMouseButton::Left, 0, 20, 40);
    cap->SetAspectRatio(true);   // now the child window stands at the picture's place
    ASSERT_TRUE(cap->Previewing());
    cap->Centre();
    cap->VideoMouseDown(TMouseButton::Left, 0, 20, 40);
    cap->VideoMouseUp(TMouseButton::Left, 0, 20, 40);
    // Stops the test here if a click was lost, since the lines below index three entries.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(100, 100));
    EXPECT_EQ(seen[1], std::make_pair(20, 40)) << "the child covers the control from its corner";
    EXPECT_EQ(seen[2], std::make_pair(20 + cap->Location().X, 40 + cap->Location().Y));
    // With a location of 0 the check above would pass even if the child's positions were handed on
    // unconverted.
    EXPECT_NE(cap->Location().X, 0) << "the picture is not at the corner";
}

// In the effects graph the mouse comes in the picture window's own positions: a zoomed pan moves
// the picture by what the mouse moved, and a selection is where it was dragged.
TEST_F(Display, EffectsGraphPanAndSelectionUseTheControlsCoordinates) {
    make();
    cap->SetAspectRatio(true);
    cap->SetGrayscale(true);
    ASSERT_TRUE(cap->Previewing());
    cap->Centre();
    cap->SetZoom(2);   // 1280 x 960 in 800 x 600, centred: at (-240, -180)
    ASSERT_EQ(cap->Location(), (TPoint{-240, -180}));
    ASSERT_EQ(cap->ClassicWindow()->windowRect(), (TRect{-240, -180, 1040, 780}));

    cap->VideoMouseDown(TMouseButton::Left, 0, 400, 300);   // the child's own position
    // The child stands at (-240, -180), so in the control the mouse goes from (160, 120) to (210,
    // 140).
    cap->VideoMouseMove(plat::capture::kLeft, 450, 320);                   // dragged by (50, 20)
    EXPECT_EQ(cap->Location(), (TPoint{-190, -160}));
    // The child moved with the picture: the same mouse point is now (400, 300) in it.
    cap->VideoMouseMove(plat::capture::kLeft, 400, 300);
    // (400, 300) in the child, now at (-190, -160), is again (210, 140) in the control. Compared
    // in child positions, it would look like a drag back by (50, 20).
    EXPECT_EQ(cap->Location(), (TPoint{-190, -160})) << "the mouse stood still";
    cap->VideoMouseUp(TMouseButton::Left, 0, 400, 300);

    TRect posted;
    cap->OnSelectionRect = [&](TCustomVideoCap*, const TRect& r) { posted = r; };
    cap->SetSelectionMode(true);
    cap->VideoMouseDown(TMouseButton::Left, 0, 200, 100);   // control (10, -60): picture (100, 50)
    cap->VideoMouseMove(plat::capture::kLeft, 300, 200);                   // control (110, 40): picture (150, 100)
    // The child's corner is the picture's corner, so the location cancels out and only the zoom is
    // divided out: 200 / 2 = 100, 300 / 2 = 150.
    EXPECT_EQ(cap->GrabberCallback().SelectionRect(), (TRect{100, 50, 150, 100}));
    cap->VideoMouseUp(TMouseButton::Left, 0, 300, 200);
    ASSERT_TRUE(waitFor([&] { return posted.width() > 0; }));
    EXPECT_EQ(posted, (TRect{100, 50, 150, 100}));
}

// At zoom 10 the effects window is ten times the picture; a repaint fills only what can be seen.
TEST_F(Display, EffectsWindowPaintsOnlyItsVisiblePart) {
    make();
    cap->SetAspectRatio(true);
    cap->SetGrayscale(true);
    ASSERT_TRUE(cap->Previewing());
    cap->Centre();
    cap->SetZoom(10);
    ASSERT_TRUE(waitFor([&] { return cap->ClassicWindow()->framesReceived() >= 2; }));
    const plat::gfx::Bitmap shown = cap->Window().grab();
    const TRect win = cap->ClassicWindow()->windowRect();
    ASSERT_EQ(win.width(), 6400);
    const TRect painted = cap->ClassicWindow()->lastPaintedRect();
    EXPECT_LE(painted.width(), 800);
    EXPECT_LE(painted.height(), 600);
    // The painted rectangle is in the child's coordinates: with the child's left edge at -2800,
    // the control's left edge is 2800 within it.
    EXPECT_EQ(painted.left, -win.left) << "from the control's corner";
    // The centre of the control shows the centre of the picture: the moving bar's band, grey.
    const auto c = shown.pixel(10, 10);
    // Grayscale is on, so a painted pixel has equal channels; black would pass this too, hence the
    // next check.
    EXPECT_EQ(plat::gfx::redOf(c), plat::gfx::greenOf(c));
    EXPECT_NE(c, plat::gfx::kBlack) << "painted";
}

TEST_F(Display, RendererPlacementFollowsStretchAndAspect) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    cap->SetZoom(1);
    // The 640 x 480 picture is smaller than the 800 x 600 control, so this location is not kept:
    // the picture goes to (80, 60).
    cap->SetLocation({10, 20});
    cap->ResizeWindow();
    EXPECT_EQ(cap->Windowless()->destination(), (TRect{80, 60, 720, 540})) << "clamped to the centre";
    cap->SetStretchMode(true);
    cap->ResizeWindow();
    EXPECT_EQ(cap->Windowless()->destination(), (TRect{0, 0, 800, 600}));
    cap->SetStretchMode(false);
    cap->SetGrayscale(true);
    EXPECT_EQ(cap->ClassicWindow()->windowRect(), (TRect{0, 0, 800, 600})) << "no aspect ratio: the client area";
    cap->SetAspectRatio(true);   // rebuilds
    ASSERT_TRUE(cap->Previewing());
    cap->SetZoom(0.5f);
    // Half size is 320 x 240, centred at ((800 - 320) / 2, (600 - 240) / 2) = (240, 180).
    EXPECT_EQ(cap->ClassicWindow()->windowRect(), (TRect{240, 180, 560, 420}));
}

TEST_F(Display, FullScreenOnAndOffKeepsThePreview) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    void* parent = cap->Window().nativeParent();
    plat::core::postMessage(cap->Handle(), WM_EXITFULLSCREEN);
    pumpFor(10);
    EXPECT_EQ(events["ChangeFullScreen"], 0) << "not in full screen: nothing";
    // A zoom other than 1, so that the reset on entering full screen shows.
    cap->SetZoom(3);
    cap->SetFullScreen(true);
    EXPECT_TRUE(cap->FullScreen());
    EXPECT_TRUE(cap->Previewing());
    EXPECT_FLOAT_EQ(cap->Zoom(), 1.0f);
    EXPECT_EQ(events["ChangeFullScreen"], 1);
    EXPECT_NE(cap->Window().nativeParent(), parent);
    ASSERT_TRUE(framesFlow());
    cap->FullScreenForm()->clickExit();   // posts the leave message
    // The click only posts its message, so full screen stands until waitFor serves the queue.
    EXPECT_TRUE(cap->FullScreen());
    ASSERT_TRUE(waitFor([&] { return !cap->FullScreen(); }));
    EXPECT_EQ(events["ChangeFullScreen"], 2);
    EXPECT_TRUE(cap->Previewing());
    EXPECT_FLOAT_EQ(cap->Zoom(), 1.0f);
    EXPECT_EQ(cap->Window().nativeParent(), parent);
    EXPECT_TRUE(waitFor([&] { return events["StartPreview"] >= 1; }));
    // The control's own mouse handling is back.
    cap->VideoMouseWheel(120);
    EXPECT_NEAR(cap->Zoom(), 1.04f, 1e-5);
}
