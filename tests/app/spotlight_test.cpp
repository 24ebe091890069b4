// The spotlight and the blind of the main window, driven headless with the virtual camera: the
// add-on button opens and closes them by the settings' choice, the spotlight keeps the zoom and pan
// of before and takes the camera window's mouse from inside its hole, the wheel rule, and the
// overlays' own close buttons releasing the add-on button.
#include "main_window_fixture.h"

#include "foundation/u_Resource.h"
#include "overlay/u_CustomBlind.h"
#include "overlay/u_CustomSpotlight.h"

using plat::scene::testing::Driver;

namespace {

struct Overlays : MainWindowFixture {
    TMainForm& start(TKESTAAddOn addOn)
    {
        startUnits();
        Config->Common.AddOn = addOn;
        TMainForm& f = create();
        showAndWaitReady();
        return f;
    }
    bool subToolPressed()
    {
        TvgButton* b = form->Button("btnMenuPreview_SubTool");
        return samePixels(b->bitmap(), b->bitmapDown());
    }
    void clickSubTool()
    {
        Driver d = driver();
        ASSERT_TRUE(d.click("btnMenuPreview_SubTool")) << d.lastError();
        app->processMessages();
    }
};

TEST_F(Overlays, BothAreCreatedHiddenWithTheirPictures)
{
    TMainForm& f = start(oaSpotlight);
    ASSERT_TRUE(f.FSpotlight);
    ASSERT_TRUE(f.FBlind);
    EXPECT_FALSE(f.IsSpotlightShown());
    EXPECT_FALSE(f.IsBlindShown());
    plat::gfx::Bitmap pic;
    CustomResource->LoadFromResource(&pic, "RES_SPOTLIGHT_RESIZE");
    EXPECT_TRUE(samePixels(f.FSpotlight->Spotlight().SizeImage()->bitmap(), pic));
    CustomResource->LoadFromResource(&pic, "RES_SPOTLIGHT_CLOSE");
    EXPECT_TRUE(samePixels(f.FSpotlight->Spotlight().BtnClose()->bitmap(), pic));
    CustomResource->LoadFromResource(&pic, "RES_SPOTLIGHT_BACKGROUND");
    EXPECT_TRUE(samePixels(f.FSpotlight->Spotlight().BtnShape()->bitmap(), pic));
    CustomResource->LoadFromResource(&pic, "RES_BLIND_COLOR");
    EXPECT_TRUE(samePixels(f.FBlind->BtnColor()->bitmap(), pic));
    // The blind: 300 x 300 around the primary screen's centre, in the video panel, light grey.
    EXPECT_EQ(f.FBlind->Left(), 1920 / 2 - 150);
    EXPECT_EQ(f.FBlind->Top(), 1080 / 2 - 150);
    EXPECT_EQ(f.FBlind->Width(), 300);
    EXPECT_EQ(f.FBlind->Color(), 0xFFE0E0E0u);
    EXPECT_EQ(f.Button("btnMenuPreview_SubTool")->tag(), 28);
}

TEST_F(Overlays, TheSpotlightFromTheToolbarTakesTheCameraMouseAndGivesBackTheZoomAndPan)
{
    TMainForm& f = start(oaSpotlight);
    TCustomVideoCap& cap = *f.FVideoCap;
    cap.SetZoom(2.5f);
    const TPoint centred = cap.Location();
    cap.SetLocation({centred.X - 120, centred.Y - 40});
    cap.ResizeWindow();
    const TPoint panned = cap.Location();
    ASSERT_NE(panned, centred);

    clickSubTool();
    EXPECT_TRUE(f.IsSpotlightShown());
    EXPECT_TRUE(subToolPressed());
    EXPECT_FALSE(cap.EnableMouseEvent());
    EXPECT_TRUE(cap.OnCustomMouseDown && cap.OnCustomMouseMove && cap.OnCustomMouseUp);

    // Meanwhile the view changes (keys still zoom).
    cap.SetZoom(1.2f);
    cap.Centre();
    clickSubTool();
    EXPECT_FALSE(f.IsSpotlightShown());
    EXPECT_FALSE(subToolPressed());
    EXPECT_FLOAT_EQ(cap.Zoom(), 2.5f);
    EXPECT_EQ(cap.Location(), panned);
    EXPECT_TRUE(cap.EnableMouseEvent());
    EXPECT_FALSE(cap.OnCustomMouseDown || cap.OnCustomMouseMove || cap.OnCustomMouseUp);
    EXPECT_TRUE(f.HasNoStoredZoom());
}

TEST_F(Overlays, APressInsideTheHoleReachesTheCameraWindowAndMovesTheHoleWithoutPanning)
{
    TMainForm& f = start(oaSpotlight);
    TCustomVideoCap& cap = *f.FVideoCap;
    cap.SetZoom(2);
    clickSubTool();
    ASSERT_TRUE(f.IsSpotlightShown());
    TCustomSpotlightObject& spot = f.FSpotlight->Spotlight();
    const plat::scene::Point c = spot.HoleCenter();
    const TPoint before = cap.Location();
    int cameraPresses = 0;
    plat::core::Connection watch =
        cap.OnCustomMouseDown.connect([&](TCustomVideoCap*, TMouseButton, TShiftState, int, int) { ++cameraPresses; });

    Driver d(*f.FSpotlight->window());
    ASSERT_TRUE(d.pressAt(&spot, {c.x + 10, c.y + 5})) << d.lastError();
    EXPECT_EQ(cameraPresses, 1);   // the camera window below got the press
    ASSERT_TRUE(d.moveTo(&spot, {c.x - 150, c.y + 60})) << d.lastError();
    ASSERT_TRUE(d.releaseAt(&spot, {c.x - 150, c.y + 60})) << d.lastError();
    EXPECT_EQ(spot.HoleCenter(), (plat::scene::Point{c.x - 150, c.y + 60}));
    EXPECT_EQ(cap.Location(), before);   // the camera itself did not pan

    // A press on the dark layer goes to the spotlight itself and moves the hole just the same.
    const plat::scene::Point c2 = spot.HoleCenter();
    ASSERT_TRUE(d.pressAt(&spot, {c2.x + 250, c2.y})) << d.lastError();
    ASSERT_TRUE(d.moveTo(&spot, {c2.x + 40, c2.y - 30})) << d.lastError();
    ASSERT_TRUE(d.releaseAt(&spot, {c2.x + 40, c2.y - 30})) << d.lastError();
    EXPECT_EQ(cameraPresses, 1);
    EXPECT_EQ(spot.HoleCenter(), (plat::scene::Point{c2.x + 40, c2.y - 30}));
}

TEST_F(Overlays, TheWheelReleasesTheFitOnlyWithoutTheSpotlight)
{
    TMainForm& f = start(oaSpotlight);
    TCustomVideoCap& cap = *f.FVideoCap;
    f.SetOldFit(1.5f);
    f.SetSpotlight(true);
    cap.OnCustomMouseWheel(&cap);
    EXPECT_FLOAT_EQ(f.FOldFit, 1.5f);
    f.SetSpotlight(false);
    cap.OnCustomMouseWheel(&cap);
    EXPECT_EQ(f.FOldFit, 0);
}

TEST_F(Overlays, TheSpotlightsCloseButtonSwitchesItOffAndReleasesTheButton)
{
    TMainForm& f = start(oaSpotlight);
    TCustomVideoCap& cap = *f.FVideoCap;
    cap.SetZoom(1.7f);
    clickSubTool();
    cap.SetZoom(1);
    Driver d(*f.FSpotlight->window());
    ASSERT_TRUE(d.click(f.FSpotlight->Spotlight().BtnClose())) << d.lastError();
    EXPECT_FALSE(f.IsSpotlightShown());
    EXPECT_FALSE(subToolPressed());
    EXPECT_FLOAT_EQ(cap.Zoom(), 1.7f);
    EXPECT_TRUE(cap.EnableMouseEvent());
}

TEST_F(Overlays, TheAddOnButtonTogglesTheBlindAndItsCloseButtonReleasesIt)
{
    TMainForm& f = start(oaBlind);
    EXPECT_EQ(f.Button("btnMenuPreview_SubTool")->tag(), 29);
    clickSubTool();
    EXPECT_TRUE(f.IsBlindShown());
    EXPECT_FALSE(f.IsSpotlightShown());
    EXPECT_TRUE(subToolPressed());
    EXPECT_TRUE(f.FVideoCap->EnableMouseEvent());

    f.FBlind->SetBounds(200, 100, 320, 240);
    Driver d(*f.FBlind->window());
    ASSERT_TRUE(d.click(f.FBlind->BtnClose())) << d.lastError();
    EXPECT_FALSE(f.IsBlindShown());
    EXPECT_FALSE(subToolPressed());

    clickSubTool();   // back where it was
    EXPECT_TRUE(f.IsBlindShown());
    EXPECT_EQ(f.FBlind->Left(), 200);
    EXPECT_EQ(f.FBlind->Height(), 240);
    clickSubTool();
    EXPECT_FALSE(f.IsBlindShown());
    EXPECT_FALSE(subToolPressed());
}

// In a window smaller than the screen and in a maximised one, the spotlight opens with its hole
// and every handle on the picture, and the blind, enlarged past the picture, stays within it with
// its close button in reach.
TEST_F(Overlays, BothStayOnThePictureInASmallAndInAMaximisedWindow)
{
    startUnits();
    Config->Common.CustomState = 0;
    Config->Common.CustomBoundRect = {100, 80, 740, 560};
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_EQ(f.bounds().width(), 640);
    for (TCustomWindowState state : {cwsNormal, cwsMax}) {
        SCOPED_TRACE(state == cwsNormal ? "640 x 480" : "maximised");
        f.SetCustomWindowState(state);
        app->processMessages();
        const plat::core::ScreenRect panel = f.pnlVideo()->bounds();
        const auto inPanel = [&](float left, float top, float right, float bottom) {
            return left >= 0 && top >= 0 && right <= float(panel.width()) && bottom <= float(panel.height());
        };

        f.SetSpotlight(true);
        app->processMessages();
        TCustomSpotlightObject& spot = f.FSpotlight->Spotlight();
        const plat::scene::Point c = spot.HoleCenter();
        EXPECT_TRUE(inPanel(c.x, c.y, c.x, c.y)) << c.x << ", " << c.y;
        for (plat::scene::Object* b : {static_cast<plat::scene::Object*>(spot.BtnClose()),
                                       static_cast<plat::scene::Object*>(spot.BtnShape()),
                                       static_cast<plat::scene::Object*>(spot.SizeImage())}) {
            const plat::scene::Rect r = b->absoluteRect();
            EXPECT_TRUE(inPanel(r.left, r.top, r.right, r.bottom)) << b->name();
        }
        f.SetSpotlight(false);

        f.SetBlind(true);
        TCustomBlind& blind = *f.FBlind;
        EXPECT_TRUE(inPanel(float(blind.Left()), float(blind.Top()), float(blind.Left() + blind.Width()),
                            float(blind.Top() + blind.Height())));
        plat::scene::Object* corner = blind.Corner(TCustomBlind::kRightBottomTag);
        blind.BeginDrag(*corner, plat::scene::MouseButton::Left, 7, 7);
        blind.DragMove(*corner, 7 + 3000, 7 + 3000);
        blind.EndDrag();
        EXPECT_EQ(blind.Left() + blind.Width(), panel.width());
        EXPECT_EQ(blind.Top() + blind.Height(), panel.height());
        const plat::scene::Rect close = blind.BtnClose()->absoluteRect();
        EXPECT_TRUE(inPanel(blind.Left() + close.left, blind.Top() + close.top, blind.Left() + close.right,
                            blind.Top() + close.bottom));
        f.SetBlind(false);
        blind.SetBounds(100, 100, 300, 300);
    }
    // Shown over the whole picture of the maximised window, it follows the window back to its
    // smaller size.
    f.SetBlind(true);
    f.FBlind->SetBounds(0, 0, f.pnlVideo()->bounds().width(), f.pnlVideo()->bounds().height());
    f.SetCustomWindowState(cwsNormal);
    app->processMessages();
    const plat::core::ScreenRect small = f.pnlVideo()->bounds();
    ASSERT_LT(small.width(), 640);
    EXPECT_EQ(f.FBlind->Left(), 0);
    EXPECT_EQ(f.FBlind->Width(), small.width());
    EXPECT_EQ(f.FBlind->Height(), small.height());
}

TEST_F(Overlays, ABlindLeftWhollyOutsideThePictureComesBackToItsMiddleWhenShown)
{
    TMainForm& f = start(oaBlind);
    f.FBlind->SetBounds(-2000, 300, 300, 300);
    f.SetBlind(true);
    const plat::core::ScreenRect panel = f.pnlVideo()->bounds();
    EXPECT_EQ(f.FBlind->Left(), panel.width() / 2 - 150);
    EXPECT_EQ(f.FBlind->Top(), panel.height() / 2 - 150);
    // Partly outside, it is brought in as far as it must.
    f.SetBlind(false);
    f.FBlind->SetBounds(-200, -100, 300, 300);
    f.SetBlind(true);
    EXPECT_EQ(f.FBlind->Left(), 0);
    EXPECT_EQ(f.FBlind->Top(), 0);
}

} // namespace
