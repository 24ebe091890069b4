// The main window driven headless: start and first show, modes and toolbars, popups, the exit
// question, hot-key halt, the frame and the window state, pictures, hints and edition differences.
#include "main_window_fixture.h"

#include <limits>

#include "foundation/u_Resource.h"
#include "platform/ui/timer.h"
#include "platform/media/capture/video_panel.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/ini.h"
#include "platform/media/record/wave_in.h"
#include "support/scoped_env.h"

using plat::scene::testing::Driver;
using plat::ui::mrNo;
using plat::ui::mrYes;

namespace {

using MainWindow = MainWindowFixture;

// The start runs in three stages: create() leaves the window busy with no mode and no resolution,
// show() puts the preview on, and only work pumped afterwards clears FBusy. A click that arrives
// before the last stage must leave the mode as it is.
TEST_F(MainWindow, CreationBuildsInOrderAndHoldsInputUntilTheFirstFocus)
{
    TMainForm& f = create();
    EXPECT_EQ(f.caption(), "Lumivue UHD 13M AF");
    EXPECT_TRUE(f.FBusy);
    EXPECT_EQ(f.FCustomMenuKind, cmkNone);
    EXPECT_EQ(f.FCustomResolutionKind, crkNone);
    EXPECT_EQ(f.SplashSteps(), 12);
    EXPECT_TRUE(f.FSplash);
    // The whole vector is compared, so adding, dropping or moving a logged object in the creation
    // order fails here.
    EXPECT_EQ(f.CreationLog(), (std::vector<std::string>{"FKESTAvgTextProc", "FPenToolList", "FKESTACanvas",
                                                           "FTransparentForm", "FWebBrowser", "FVideoCap",
                                                           "FTimerMFFocus",
                                                           "FTimerCloseSumnail"}));
    // An ASSERT, because the checks after it index entries 0 and 7 and would read past the end of
    // a shorter list.
    ASSERT_EQ(f.FPenToolList.size(), 8u);
    EXPECT_EQ(f.FPenToolList[0]->name(), "btnMenuDraw_PenTool_Pen");
    EXPECT_EQ(f.FPenToolList[7]->name(), "btnMenuDraw_ShapeTool_Rect");
    EXPECT_FALSE(f.Button("btnMenuPreview_AF")->visible());
    EXPECT_TRUE(f.FSupportVMR9);
    EXPECT_EQ(f.FTimerMFFocus->interval(), 10u);
    EXPECT_EQ(f.FTimerCloseSumnail->interval(), 2000u);
    EXPECT_FALSE(f.FTimerMFFocus->enabled());

    f.show();   // runs the after-show step; the first focus is posted
    EXPECT_FALSE(f.FSplash);
    EXPECT_EQ(f.FCustomMenuKind, cmkPreview);
    EXPECT_EQ(f.FCustomResolutionKind, crkFHD);
    EXPECT_TRUE(f.FVideoCap->Previewing());
    // The preview already runs inside show(), yet the window stays busy: running and ready are two
    // different states, and clicks depend on the second.
    EXPECT_TRUE(f.FBusy);
    // The handler is called directly, not through the driver, so the click is held by the handler
    // itself and not by hit testing in the scene.
    f.MainMenuClick(*f.Button("btnMenuDraw"));   // held: the window is not ready
    EXPECT_EQ(f.FCustomMenuKind, cmkPreview);

    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    EXPECT_TRUE(f.FEnableHotKey);
    EXPECT_FALSE(f.lblWaiting()->visible());
    EXPECT_TRUE(f.Control("RectToolbar")->hitTest());
    EXPECT_EQ(f.Control("RectToolbar")->opacity(), 1.0f);
    // The focus track shows the camera's value, and the camera got no write back from it.
    auto* track = dynamic_cast<plat::scene::TrackBar*>(f.Control("tbFocus"));
    EXPECT_EQ(int(track->value()), f.FVideoCap->MFFocus());
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuDraw")) << d.lastError();
    EXPECT_EQ(f.FCustomMenuKind, cmkDraw);
    EXPECT_TRUE(messageTexts().empty());
}

// An edition with a long first wait still pumps its queue during that wait, so clicks and keys can
// arrive in the middle of it. A probe posted to the dispatcher acts as the impatient user and
// records what it sees; the checks follow once the window is ready.
TEST_F(MainWindow, QX7HoldsClicksAndHotKeysDuringTheFirstAutofocusWait)
{
    // The manual clock is in place before the window is created, so the wait is measured on it. It
    // is declared ahead of the ScopedClock that takes it and so is destroyed after it.
    plat::core::ManualClock clock;
    plat::core::ScopedClock scopedClock(clock);
    TMainForm& f = create(EditionInfo(TEdition::QX7));
    f.show();
    bool sawBusy = false;
    TCustomMenuKind modeDuring = cmkNone;
    bool panelShown = false;
    // Posted after show(), this runs when the queue is next pumped. sawBusy shows that its turn
    // came while the window was still busy; without that, the unchanged mode and the empty halts
    // would prove nothing.
    plat::core::Dispatcher::main().post([&] {
        sawBusy = f.FBusy;
        panelShown = f.lblWaiting()->visible();
        f.MainMenuClick(*f.Button("btnMenuAdvanced"));
        Driver d = driver();
        d.keyPress(0x79);   // F10
        d.keyRelease(0x79);
        modeDuring = f.FCustomMenuKind;
    });
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(modeDuring, cmkPreview);
    EXPECT_TRUE(halts.empty());
    EXPECT_EQ(f.txtMsg()->text(), Language->Msg.CameraOpening);
    EXPECT_GE(clock.tickMs(), 5000u);   // the edition's 5000 ms wait, on the test's clock
}

// The halt lands in the halts list with its code and the test runs on, so the state after it can
// be read: the hot key is switched off by its own use.
TEST_F(MainWindow, F10HaltsWithCodeOneOnceReady)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver d = driver();
    d.keyPress(0x79);
    d.keyRelease(0x79);
    EXPECT_EQ(halts, std::vector<int>{1});
    EXPECT_FALSE(f.FEnableHotKey);
}

// Walks through the modes by real clicks, leaving each one by its own exit button before the next
// is entered. After every click all toolbars and areas are checked, not just the expected ones, so
// one left showing from the mode before is caught.
TEST_F(MainWindow, ModeSwitchesShowTheirToolbarsAndAreas)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver d = driver();
    // Each row is a click and the state it must lead to. The advanced mode has no area of its own:
    // with nullptr all four areas must be hidden while the video panel stays visible.
    struct Step { const char* button; TCustomMenuKind mode; const char* toolbar; const char* area; bool video; } steps[] = {
        {"btnMenuDraw", cmkDraw, "LayoutMenuDraw", "LayoutCanvas", false},
        {"btnMenuDraw_Exit", cmkPreview, "LayoutMenuPreview", "layoutPreview", true},
        {"btnMenuPlayer", cmkPlayer, "LayoutMenuPlayer", "LayoutPlayer", false},
        {"btnMenuPlayer_Exit", cmkPreview, "LayoutMenuPreview", "layoutPreview", true},
        {"btnMenuAdvanced", cmkAdvanced, "LayoutMenuAdvanced", nullptr, true},
        {"btnMenuAdvanced_Exit", cmkPreview, "LayoutMenuPreview", "layoutPreview", true},
    };
    const char* toolbars[] = {"LayoutMenuPreview", "LayoutMenuDraw", "LayoutMenuPlayer", "LayoutMenuAdvanced"};
    const char* areas[] = {"layoutPreview", "LayoutCanvas", "LayoutPlayer", "LayoutTTS"};
    for (const auto& s : steps) {
        ASSERT_TRUE(d.click(s.button)) << s.button << ": " << d.lastError();
        EXPECT_EQ(f.FCustomMenuKind, s.mode) << s.button;
        for (const char* t : toolbars)
            EXPECT_EQ(f.Control(t)->visible(), std::string(t) == s.toolbar) << s.button << " " << t;
        // The test of s.area comes first because a std::string must not be compared with a null
        // pointer; for the advanced row the expectation is simply false.
        for (const char* a : areas)
            EXPECT_EQ(f.Control(a)->visible(), s.area && std::string(a) == s.area) << s.button << " " << a;
        EXPECT_EQ(f.pnlVideo()->visible(), s.video) << s.button;
        EXPECT_FALSE(f.FBusy);
        // The mode button of the current mode shows its hot picture; the others their normal one.
        for (const char* m : {"btnMenuDraw", "btnMenuPlayer", "btnMenuAdvanced"}) {
            // The button's tagFloat holds the number of the mode it leads to. Comparing the two
            // truth values catches both faults: a button lit in a mode not its own, and one left
            // dark in its own. In the preview none of the three may be lit.
            TvgButton* b = f.Button(m);
            EXPECT_EQ(samePixels(b->bitmap(), b->bitmapHot()), int(s.mode) == int(b->tagFloat())) << s.button << " " << m;
        }
    }
    // The preview keeps running behind the other modes.
    EXPECT_TRUE(f.FVideoCap->Previewing());

    // The 180-degree mode button toggles the camera's support while previewing, lit exactly then.
    TvgButton* r180 = f.Button("btnMenuRotate180");
    ASSERT_TRUE(d.click(r180));
    EXPECT_EQ(f.FCustomMenuKind, cmkRotate180);
    EXPECT_TRUE(f.FVideoCap->Support180());
    EXPECT_TRUE(samePixels(r180->bitmap(), r180->bitmapHot()));
    ASSERT_TRUE(d.click(r180));
    EXPECT_FALSE(f.FVideoCap->Support180());
    EXPECT_FALSE(samePixels(r180->bitmap(), r180->bitmapHot()));
}

// A popup tells clicks on its own buttons from clicks elsewhere: the first kind leaves it open for
// more choices, the second closes it.
TEST_F(MainWindow, FilterPopupStaysOpenForItsButtonsAndClosesOnOtherClicks)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver d = driver();
    TvgPopup* filter = f.PopupByName("PopupPreview_Filter");
    EXPECT_EQ(filter->width(), 160);   // five buttons of 30 with their padding of 1 on each side
    ASSERT_TRUE(d.click("btnMenuPreview_Filter")) << d.lastError();
    EXPECT_TRUE(filter->isOpen());
    EXPECT_EQ(filter->placementTarget(), f.Button("btnMenuPreview_Filter"));
    ASSERT_TRUE(d.click("btnMenuPreview_Filter_InverColor")) << d.lastError();
    EXPECT_TRUE(filter->isOpen());
    EXPECT_TRUE(f.FVideoCap->InvertColor());
    // A busy window drops clicks, so the next one waits until the preview is running and the
    // window is free.
    ASSERT_TRUE(pumpUntil([&] { return f.FVideoCap->Previewing() && !f.FBusy; }));
    ASSERT_TRUE(d.click("btnMenuPreview_ZoomIn")) << d.lastError();
    EXPECT_FALSE(filter->isOpen());

    TvgPopup* focus = f.PopupByName("PopupPreview_Focus");
    ASSERT_TRUE(d.click("btnMenuPreview_Focus")) << d.lastError();
    EXPECT_TRUE(focus->isOpen());
    EXPECT_EQ(focus->placement(), plat::scene::Placement::Bottom);
    // At 30 plus 2 of padding for a button, 64 is room for two of them.
    EXPECT_EQ(f.PopupByName("PopupPreview_Record")->width(), 64);
}

// Popup widths are set apart from their buttons, so a button shown in one edition or table could
// be cut off. Every visible button's right edge is held against the width: in the filter popup the
// fifth starts at 4 x 32 + 1 = 129 and ends at 159, inside 160.
TEST_F(MainWindow, EveryPopupHoldsEachOfItsShownButtonsWhole)
{
    TMainForm& f = create();
    showAndWaitReady();
    for (const char* name : {"PopupPreview_Filter", "PopupPreview_Transpen", "PopupPreview_Resolution",
                             "PopupPreview_Record", "PopupDraw_PenTool", "PopupDraw_PenWidth", "PopupDraw_EraserTool",
                             "PopupDraw_ShapeTool"}) {
        TvgPopup* p = f.PopupByName(name);
        ASSERT_NE(p, nullptr) << name;
        if (std::string(name) == "PopupPreview_Resolution")
            f.imgResolutionClick(*f.Control("imgResolution"));   // fitted when it opens
        // Most of these popups have not been opened here, so the layout is run by hand before any
        // position is read.
        p->content().realign();
        int shown = 0;
        for (TvgObject* c : p->content().children()) {
            if (!c->visible())
                continue;
            ++shown;
            EXPECT_LE(c->position().x + c->width(), p->width()) << name << " cuts off " << c->name();
            EXPECT_EQ(c->width(), 30.f) << c->name();
            EXPECT_EQ(c->height(), 30.f) << c->name();
        }
        // Without this, a popup whose buttons are all hidden would pass with nothing checked.
        EXPECT_GT(shown, 0) << name;
        p->close();
    }
}

// Three answers to the same question, in turn No, the box closed, and Yes. Each is queued before
// its click, because the click runs the dialog through to its answer before it returns.
TEST_F(MainWindow, ExitQuestionNoKeepsRunningYesEndsTheLoop)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver d = driver();
    dialogs.pushResult(mrNo);
    ASSERT_TRUE(d.click("btnExit")) << d.lastError();
    // The log must hold an entry before the first one is read by index.
    ASSERT_EQ(dialogs.log().size(), 1u);
    const auto& ask = dialogs.log()[0].message;
    EXPECT_EQ(ask.text, Language->Msg.isExit);
    EXPECT_EQ(ask.caption, "Lumivue UHD 13M AF");
    EXPECT_EQ(ask.type, plat::ui::DialogType::Custom);
    EXPECT_EQ(ask.buttons, (std::vector<int>{mrYes, mrNo}));
    EXPECT_EQ(ask.buttonTexts, (std::vector<std::string>{Language->Common.btnYes, Language->Common.btnNo,
                                                         Language->Common.btnCancel}));
    EXPECT_FALSE(app->terminated());
    // A refused exit has to hand everything back: hot key on, window not busy and still on screen.
    EXPECT_TRUE(f.FEnableHotKey);
    EXPECT_FALSE(f.FBusy);
    EXPECT_TRUE(f.visible());

    dialogs.pushCancel();   // closing the box counts as No
    ASSERT_TRUE(d.click("btnExit"));
    EXPECT_FALSE(app->terminated());
    EXPECT_TRUE(f.visible());

    // Yes: the window leaves the screen at once; the stops and the teardown follow out of sight.
    dialogs.pushResult(mrYes);
    ASSERT_TRUE(d.click("btnExit"));
    EXPECT_TRUE(app->terminated());
    EXPECT_FALSE(f.visible());
    EXPECT_FALSE(f.FVideoCap->Previewing());
    EXPECT_FALSE(f.FVideoCap->Recording());
}

// Follows the state through its whole path: the window's teardown writes it to Config, the next
// window reads it from there, and finishing the units writes it to the file.
TEST_F(MainWindow, WindowStateAndBoundsRoundTripThroughTheSettings)
{
    // No stored state: maximised over the whole monitor; the teardown stores it.
    create();
    showAndWaitReady();
    EXPECT_EQ(form->FCustomWindowState, cwsMax);
    EXPECT_EQ(form->bounds(), (plat::core::ScreenRect{0, 0, 1920, 1080}));
    // Freeing the window is what stores its state, so Config is read only after this.
    form.reset();
    EXPECT_EQ(Config->Common.CustomState, 1);
    EXPECT_EQ(Config->Common.CustomBoundRect, (plat::core::ScreenRect{0, 0, 1920, 1080}));

    // A stored normal state: the window opens at the stored bounds, and restores to them.
    Config->Common.CustomState = 0;
    Config->Common.CustomBoundRect = {100, 80, 1300, 880};
    create();
    showAndWaitReady();
    EXPECT_EQ(form->FCustomWindowState, cwsNormal);
    EXPECT_EQ(form->bounds(), (plat::core::ScreenRect{100, 80, 1300, 880}));
    // Maximising must not overwrite the remembered normal bounds; going back to normal shows
    // whether they survived.
    form->SetCustomWindowState(cwsMax);
    EXPECT_EQ(form->bounds(), (plat::core::ScreenRect{0, 0, 1920, 1080}));
    form->SetCustomWindowState(cwsNormal);
    EXPECT_EQ(form->bounds(), (plat::core::ScreenRect{100, 80, 1300, 880}));
    form.reset();
    // The name is copied while the settings still exist, for the file is read after the units are
    // gone.
    const std::string file = Config->FileName();
    units->finishAll();   // the settings unit writes "config.ini"
    units.reset();
    // The default of -5 matches none of the expected values. A default of 0 would let an absent
    // CustomState pass as the stored 0.
    EXPECT_EQ(plat::core::IniFile(file).readInteger("COMMON", "CustomState", -5), 0);
    EXPECT_EQ(plat::core::IniFile(file).readInteger("COMMON", "BoundRect_Left", -5), 100);
    EXPECT_EQ(plat::core::IniFile(file).readInteger("COMMON", "BoundRect_Bottom", -5), 880);
}

// Stored bounds may come from a monitor that is gone or from a damaged file. They are kept when
// enough of the window and its title can be reached; otherwise the window is centred, with its
// size kept where that size is usable.
TEST_F(MainWindow, StoredBoundsKeepTheTitleOnAMonitorAndNeverOverflow)
{
    // The width from the smallest to the largest int is 4294967295, which an int cannot hold, so
    // the extreme cases reach any size computed in plain int.
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    // For a 1200 x 800 window on the 1920 x 1080 monitor this is {360, 140, 1560, 940}. The three
    // cases that use it all store that size, so only the place may change.
    const plat::core::ScreenRect centred{(1920 - 1200) / 2, (1080 - 800) / 2, (1920 + 1200) / 2, (1080 + 800) / 2};
    // The two extreme cases end differently: the huge rectangle is cut down to the monitor, while
    // the inverted one has no usable size and becomes 1336 x 760, centred at {292, 160, 1628,
    // 920}.
    struct Case {
        plat::core::ScreenRect stored, shown;
    } cases[] = {
        {{100, 80, 1300, 880}, {100, 80, 1300, 880}},          // on the monitor: kept
        {{1700, 900, 2900, 1700}, {1700, 900, 2900, 1700}},    // 220 x 180 of it on the monitor: kept
        {{1900, 1060, 3100, 1860}, centred},                   // 20 x 20 visible: centred
        {{5000, 5000, 6200, 5800}, centred},                   // far off: centred
        {{100, -50, 1300, 750}, centred},                      // title above the monitor
        {{kMin, kMin, kMax, kMax}, {0, 0, 1920, 1080}},        // integer extremes
        {{kMax, kMax, kMin, kMin}, {(1920 - 1336) / 2, (1080 - 760) / 2, (1920 + 1336) / 2, (1080 + 760) / 2}},
    };
    for (const Case& c : cases) {
        // Every case starts its own units, since the one before has ended them. The bounds go into
        // Config before create(), because the window reads them while opening.
        startUnits();
        Config->Common.CustomState = 0;
        Config->Common.CustomBoundRect = c.stored;
        create();
        showAndWaitReady();
        EXPECT_EQ(form->bounds(), c.shown) << c.stored.left << "," << c.stored.top << "," << c.stored.right << ","
                                           << c.stored.bottom;
        // The window goes before the units: its teardown writes into Config, which must still be
        // there.
        form.reset();
        units->finishAll();
        units.reset();
    }
}

// The smallest window (640 x 480): the row's right side (the size badge and the zoom, the mode
// buttons, the toolbar arrows) stays clear of the toolbar, and every button of every toolbar can be
// scrolled into its view with the toolbar's own arrows and then takes the pointer.
TEST_F(MainWindow, AtTheSmallestWindowEveryToolbarButtonCanBeReached)
{
    startUnits();
    Config->Common.CustomState = 0;
    // 740 - 100 = 640 wide and 580 - 100 = 480 high.
    Config->Common.CustomBoundRect = {100, 100, 740, 580};
    TMainForm& f = create();
    showAndWaitReady();
    // On a larger window the toolbars could fit and the rest would pass without trying the arrows,
    // so the test stops here if the size is not the one asked for.
    ASSERT_EQ(f.bounds().width(), 640);
    Driver d = driver();
    auto* root = &f.scene().root();
    // Asks the scene what a pointer at the middle of the object would hit. The answer is another
    // object when something lies over it or when the object itself takes no hits.
    auto hitAtCentre = [&](TvgObject* o) {
        const auto r = o->absoluteRect();
        return root->objectByPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    auto takesPointer = [&](TvgObject* o) { return hitAtCentre(o) == o; };
    // A shown button whose whole picture lies in its toolbar's view and that takes the pointer
    // there (a disabled one: that nothing else lies over it).
    auto reachable = [&](TToolbarStrip& strip, TvgButton* b) {
        const auto r = b->absoluteRect(), s = strip.absoluteRect();
        // A strip that overflows gives up an arrow's width at both ends, so a button under an
        // arrow does not count as in view. The half unit in the comparison allows for rounding.
        const float ends = strip.Overflows() ? TToolbarStrip::kArrowWidth : 0;
        const bool inView = r.left >= s.left + ends - 0.5f && r.right <= s.right - ends + 0.5f;
        // An enabled button must be hit itself. A disabled one lets the pointer through, so the
        // toolbar's background is the right answer there and anything else is an object covering
        // it.
        TvgObject* hit = hitAtCentre(b);
        return inView && (b->hitTest() ? hit == b : hit == f.Control("RectToolbar"));
    };
    for (const char* name : {"btnMenuRotate180", "btnMenuDraw", "btnMenuPlayer", "btnMenuAdvanced", "btnToolbarDown",
                             "imgResolution"})
        EXPECT_TRUE(takesPointer(f.Control(name))) << name;
    for (const char* strip : {"LayoutMenuPreview", "LayoutMenuDraw", "LayoutMenuPlayer", "LayoutMenuAdvanced"})
        EXPECT_LE(f.Control(strip)->absoluteRect().right, f.Control("Layout3")->absoluteRect().left) << strip;
    const auto zoom = f.Control("txtZoomValue")->absoluteRect();
    EXPECT_GT(zoom.width(), 0);
    // The zoom text takes no hits, so a clear view of it shows as a hit on the toolbar behind.
    EXPECT_EQ(hitAtCentre(f.Control("txtZoomValue")), f.Control("RectToolbar")) << "nothing over the zoom";

    struct Mode {
        const char* modeButton;   // nullptr: the preview
        const char* strip;
        const char* back;
    } modes[] = {{nullptr, "LayoutMenuPreview", nullptr}, {"btnMenuDraw", "LayoutMenuDraw", "btnMenuDraw_Exit"},
                 {"btnMenuPlayer", "LayoutMenuPlayer", "btnMenuPlayer_Exit"},
                 {"btnMenuAdvanced", "LayoutMenuAdvanced", "btnMenuAdvanced_Exit"}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.strip);
        if (m.modeButton) {
            ASSERT_TRUE(d.click(m.modeButton)) << d.lastError();
            ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
        }
        auto* strip = dynamic_cast<TToolbarStrip*>(f.Control(m.strip));
        ASSERT_TRUE(strip && strip->isShown());
        // Scrolls to the left end first, since from there on only the right arrow is used. The
        // loop ends when the arrow is hidden or no longer takes the pointer.
        while (strip->ArrowLeft()->isShown() && strip->ArrowLeft()->hitTest())
            ASSERT_TRUE(d.click(strip->ArrowLeft())) << d.lastError();
        int reached = 0, buttons = 0;
        // Runs over a copy of the child list, so the clicks made inside the loop cannot disturb
        // the iteration.
        for (TvgObject* c : std::vector<TvgObject*>(strip->children())) {
            auto* b = dynamic_cast<TvgButton*>(c);
            // Only visible, left-aligned buttons are counted; other children and hidden buttons
            // are passed over.
            if (!b || !b->visible() || b->align() != plat::scene::Align::Left)
                continue;
            ++buttons;
            // The view only moves right, so the children must be listed from left to right: a
            // button already scrolled past would not be found again. The limit of 20 clicks turns
            // a strip that does not move into a failure, not an endless loop.
            for (int clicks = 0; !reachable(*strip, b) && clicks < 20; ++clicks) {
                ASSERT_TRUE(strip->ArrowRight()->isShown() && strip->ArrowRight()->hitTest()) << b->name();
                ASSERT_TRUE(d.click(strip->ArrowRight())) << d.lastError();
            }
            reached += reachable(*strip, b);
            EXPECT_TRUE(reachable(*strip, b)) << b->name();
        }
        EXPECT_EQ(reached, buttons);
        // Guards against a strip with no buttons, where 0 reached of 0 would pass.
        EXPECT_GE(buttons, 3);
        if (m.back) {
            TvgButton* back = f.Button(m.back);
            // The exit button must be reachable at the scroll position where the loop ended, with
            // no scrolling back.
            ASSERT_TRUE(takesPointer(back));
            ASSERT_TRUE(d.click(back)) << d.lastError();
            ASSERT_TRUE(pumpUntil([&] { return !f.FBusy && f.FCustomMenuKind == cmkPreview; }));
        }
    }
    // Confirms that the preview strip did overflow at this size, so its buttons were really
    // reached by scrolling.
    EXPECT_TRUE(dynamic_cast<TToolbarStrip*>(f.Control("LayoutMenuPreview"))->Overflows());
    // A window wide enough for its toolbar shows it whole, without arrows.
    f.SetCustomWindowState(cwsMax);
    d.pump();
    EXPECT_FALSE(dynamic_cast<TToolbarStrip*>(f.Control("LayoutMenuPreview"))->Overflows());
    EXPECT_EQ(dynamic_cast<TToolbarStrip*>(f.Control("LayoutMenuPreview"))->Offset(), 0);
    EXPECT_TRUE(takesPointer(f.Button("btnMenuPreview_Focus")));
}

// Covers the geometry of the borderless window: resize zones, the toolbar at top or bottom with
// the popups that follow it, and the move between monitors of different size.
TEST_F(MainWindow, FrameEdgesToolbarPositionAndNextMonitor)
{
    startUnits();
    Config->Common.CustomState = 0;
    Config->Common.CustomBoundRect = {200, 100, 1000, 700};
    TMainForm& f = create();
    showAndWaitReady();
    // Edge zones of the normal window (800 x 600, padding 6), first match wins.
    struct Zone { int x, y, edge; } zones[] = {
        {2, 597, 7}, {797, 597, 8}, {797, 300, 2}, {2, 300, 1}, {400, 597, 6}, {400, 2, 0}, {400, 300, 0},
    };
    for (const auto& z : zones)
        EXPECT_EQ(f.EdgeZoneAt(z.x, z.y), z.edge) << z.x << "," << z.y;
    f.SetCustomWindowState(cwsMax);
    EXPECT_EQ(f.EdgeZoneAt(2, 300), 0);   // no resizing while maximised
    f.SetCustomWindowState(cwsNormal);

    // Toolbar at the bottom: popups open above, the down button is off.
    Driver d = driver();
    ASSERT_TRUE(d.click("btnToolbarDown")) << d.lastError();
    EXPECT_EQ(f.ToolbarPosition(), 1);
    EXPECT_EQ(f.Control("RectToolbar")->align(), plat::scene::Align::Bottom);
    EXPECT_EQ(f.PopupByName("PopupPreview_Focus")->placement(), plat::scene::Placement::Top);
    EXPECT_EQ(f.PopupByName("PopupPreview_Filter")->placement(), plat::scene::Placement::TopCenter);
    EXPECT_FALSE(f.Button("btnToolbarDown")->hitTest());
    EXPECT_EQ(f.Button("btnToolbarDown")->opacity(), 0.5f);
    EXPECT_TRUE(f.Button("btnToolbarUp")->hitTest());
    ASSERT_TRUE(d.click("btnToolbarUp")) << d.lastError();
    EXPECT_EQ(f.Control("RectToolbar")->align(), plat::scene::Align::Top);

    // Two monitors: a normal window keeps its relative place and size; a maximised one fills.
    monitors.set({{0, 0, 1920, 1080}, {1920, 0, 1920 + 2560, 1440}}, 0);
    f.MoveToNextMonitor();
    // The second monitor is 4/3 the size of the first: left 200 becomes 266.7, rounded to 267, top
    // 100 becomes 133, width 800 becomes 1067 and height 600 becomes 800. The new left is then
    // offset by 1920.
    EXPECT_EQ(f.bounds(), (plat::core::ScreenRect{1920 + 267, 133, 1920 + 267 + 1067, 133 + 800}));
    f.SetCustomWindowState(cwsMax);
    // From the last monitor the move wraps round to the first.
    f.MoveToNextMonitor();
    EXPECT_EQ(f.bounds(), (plat::core::ScreenRect{0, 0, 1920, 1080}));
    // The camera panel lies over the camera area.
    const auto r = f.Control("layoutPreview")->absoluteRect();
    // The window now starts at 0, so a position in the scene plus the 6 of padding is the position
    // on the screen.
    EXPECT_EQ(f.pnlVideo()->bounds().left, int(r.left) + 6);
    EXPECT_EQ(f.pnlVideo()->bounds().width(), int(std::lround(r.width())));
}

// The window is created but not shown, so all that is checked here must be set up during creation.
// The second half builds another window from a smaller camera table to see which buttons go.
TEST_F(MainWindow, PicturesHintsAndCameraTableVisibility)
{
    TMainForm& f = create();
    TvgButton* hd = f.Button("btnMenuPreview_Resolution_HD");
    EXPECT_EQ(hd->tagString(), "RES_MENU_PREVIEW_CAMRES_HD");
    EXPECT_EQ(hd->tagFloat(), 1);
    EXPECT_EQ(hd->tag(), 31);
    EXPECT_FALSE(hd->bitmap().empty());
    // The hint is put together from the language's text and the size in the camera table.
    EXPECT_EQ(hd->hint(), Language->PreviewSubMenu.popupResolution.ResHD + "(1280x720)");
    EXPECT_EQ(f.Button("btnMenuDraw_PenWidth_4")->tagFloat(), 15);
    EXPECT_EQ(f.Button("btnMenuDraw_Paste")->tagString(), "RES_MENU_DRAW_COPY");
    EXPECT_EQ(f.Button("btnMenuDraw_Paste")->hint(), Language->DrawSubMenu.Copy);
    EXPECT_EQ(f.Button("btnMenuDraw_Paste")->tag(), 106);
    EXPECT_EQ(f.Button("btnMenuPlayer_Forward")->tag(), 208);
    EXPECT_EQ(f.Button("btnCompareMenuIE_Close")->tag(), 408);
    EXPECT_EQ(f.Button("btnMenuDraw")->hint(), Language->MainMenu.Drawing);
    EXPECT_EQ(dynamic_cast<plat::scene::Text*>(f.Control("txtVersion"))->text(), "(v9.5)");
    for (const char* hidden : {"btnMenuPreview_AF", "btnMenuPreview_TransPen", "btnMenuPreview_Resolution",
                               "btnMenuPreview_Editor", "btnMenuPreview_UTube", "btnMenuPreview_Record_Rotate",
                               "btnMenuAdvanced_Moxel", "btnMenuAdvanced_TTS", "btnMenuAdvanced_TTSBack"})
        EXPECT_FALSE(f.Control(hidden)->visible()) << hidden;
    EXPECT_FALSE(f.Control("LayoutTTS")->visible());
    // One monitor: the next-monitor button is shown, at half opacity.
    TvgButton* mon = f.Button("btnMenuPreview_Monitor");
    EXPECT_TRUE(mon->visible());
    EXPECT_FALSE(mon->hitTest());
    EXPECT_EQ(mon->opacity(), 0.5f);
    // The shipped camera table has a second camera: four mode buttons.
    EXPECT_TRUE(f.Button("btnMenuAdvanced")->visible());
    // Kept for the second window: with one mode button fewer its row must be exactly 42 narrower.
    const float withAdvanced = f.Control("LayoutMenus")->width();
    form.reset();

    // Without a second camera or a book size.
    plat::core::TempDir t("table");
    // This table has no focus support, and its sizes of -1 mean that there is no UHD or custom
    // resolution and no second camera; the buttons for these must be hidden.
    plat::core::writeFile(t.file("screen.sys"),
                          "[COMMON]\ncodec=MJPG\nFOCUS=0\nHD_Width=1280\nHD_Height=720\nFHD_Width=1920\n"
                          "FHD_Height=1080\nUHD_Width=-1\nUHD_Height=-1\nCUSTOM_Width=-1\nCUSTOM_Height=-1\n[SUBVIDEO]\nWidth=-1\nHeight=-1\n");
    // The global points to the local table only while the window is created, and is put back
    // before that table goes out of scope.
    TSystemInfo* shipped = SystemInfo;
    TSystemInfo table(t.file("screen.sys"));
    SystemInfo = &table;
    create();
    SystemInfo = shipped;
    for (const char* hidden : {"btnMenuAdvanced", "btnMenuAdvanced_CCTV", "btnMenuPreview_SubCam",
                               "btnMenuPreview_SubRecord", "btnMenuPreview_Book", "btnMenuPreview_Resolution_Custom",
                               "btnMenuPreview_Resolution_UHD", "btnMenuPreview_Focus", "btnMenuAdvanced_Focus"})
        EXPECT_FALSE(form->Control(hidden)->visible()) << hidden;
    EXPECT_EQ(form->Control("LayoutMenus")->width(), withAdvanced - 42);
}

// Builds a window for every edition in the table, each with units of its own, and checks that the
// name, the camera type and the pictures come from that edition's entry.
TEST_F(MainWindow, EditionDifferences)
{
    for (const TEditionInfo& e : Editions()) {
        TMainForm& f = create(e);
        EXPECT_EQ(f.caption(), e.ProductName);
        EXPECT_EQ(app->title(), e.ProductName);
        EXPECT_EQ(f.FVideoCap->CameraType(), e.CameraType);
        EXPECT_EQ(f.FVideoCap->Edition(), e.Edition);
        const bool is5M = e.Edition == TEdition::UHD5M;
        EXPECT_EQ(f.Button("btnMenuPreview_Resolution_UHD")->tagString(),
                  is5M ? "RES_MENU_PREVIEW_CAMRES_5M" : "RES_MENU_PREVIEW_CAMRES_UHD");
        // The camera type does not follow the product name: the 5M edition counts as cct8M,
        // together with the two 8M ones. All others must be cct13M.
        const bool is8M = e.Edition == TEdition::Tarsel8M || e.Edition == TEdition::UHD5M || e.Edition == TEdition::UHD8M;
        EXPECT_EQ(e.CameraType, is8M ? TCustomCameraType::cct8M : TCustomCameraType::cct13M);
        form.reset();
        units->finishAll();
        units.reset();
    }
    EXPECT_TRUE(EditionInfo(TEdition::UHD5M).Switch180OffOnRecordEntry);
    EXPECT_TRUE(EditionInfo(TEdition::QX7).SpaceRunsAutofocus);
    EXPECT_FALSE(EditionInfo(TEdition::UHD13M).ShowSettingsTitleLogo);
}

TEST_F(MainWindow, BatteryWarningComesBeforeTheSplash)
{
    power.line = plat::sys::AcLine::Offline;
    // Starts as true, so the test also fails if the warning never appears and the callback never
    // runs.
    bool splashDuringWarning = true;
    plat::ui::ScriptedDialogs::Answer a;
    a.confirm = true;
    a.result = plat::ui::mrOk;
    // Runs while the warning is on screen. The window may still be under construction then, so the
    // global pointer is tested before its splash is looked at.
    a.during = [&] { splashDuringWarning = MainForm && MainForm->FSplash != nullptr; };
    dialogs.push(a);
    create();
    ASSERT_FALSE(messageTexts().empty());
    EXPECT_EQ(messageTexts()[0], Language->Msg.BatteryWarning);
    EXPECT_EQ(dialogs.log()[0].message.caption, "Lumivue UHD 13M AF");
    EXPECT_FALSE(splashDuringWarning);
    EXPECT_FALSE(app->terminated());
}

// A stored volume of 0 must reach every mixer both as level 0 and as mute. What can be checked
// depends on the machine: with no sound input the mixers must still read 50, as nothing has
// written to them.
TEST_F(MainWindow, MicrophoneVolumeGoesToEveryMixer)
{
    startUnits();
    Config->Common.MicVolume = 0;
    create();
    // Without any sound input on this machine the mixers are left alone; with one, all are set.
    if (plat::record::waveInDeviceCount() > 0) {
        EXPECT_EQ(mixer.volumes, (std::vector<int>{0, 0}));
        EXPECT_EQ(mixer.mutes, (std::vector<bool>{true, true}));
    } else {
        EXPECT_EQ(mixer.volumes, (std::vector<int>{50, 50}));
    }
}

} // namespace

namespace {

// The main window shown and ready, its focus popup open and the lens at focus.
struct FocusPopupFixture : MainWindowFixture {
    // Needs create() to have run, since it works on the existing window. It checks with EXPECT
    // because the ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    Driver openFocusPopupAt(int focus)
    {
        showAndWaitReady();
        Driver d = driver();
        EXPECT_TRUE(d.click("btnMenuPreview_Focus")) << d.lastError();
        form->FVideoCap->SetMFFocus(focus);
        return d;
    }
};

// From the top: autofocus, manual focus up, the focus track, manual focus down; each button whole,
// none over another, all inside the popup, and each one the pointer reaches.
TEST_F(FocusPopupFixture, TheFocusPopupStacksAutofocusUpTrackAndDownEachWhole)
{
    TMainForm& f = create();
    Driver d = openFocusPopupAt(100);
    TvgPopup* popup = f.PopupByName("PopupPreview_Focus");
    ASSERT_TRUE(popup->isOpen());
    const char* order[] = {"btnMenuPreview_Focus_af", "btnMenuPreview_Focus_mf_Up", "tbFocus",
                           "btnMenuPreview_Focus_mf_Down"};
    // Carries the bottom edge of the control before, so every control has to start at or below it;
    // this proves both the order and that none overlaps.
    float below = 0;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        TvgObject* o = f.Control(name);
        ASSERT_TRUE(o && o->isShown());
        const auto r = o->absoluteRect();
        EXPECT_GE(r.top, below) << "below the one before";
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, popup->width());
        EXPECT_LE(r.bottom, popup->height());
        if (dynamic_cast<TvgButton*>(o)) {
            EXPECT_EQ(o->width(), 28);   // the popup's width less the padding
            EXPECT_EQ(o->height(), 30);
        } else {
            EXPECT_GE(r.height(), 60) << "room for the track";
        }
        below = r.bottom;
    }
    for (const char* name : {"btnMenuPreview_Focus_mf_Up", "btnMenuPreview_Focus_mf_Down"}) {
        // Press and release go through the driver's pointer, so the running timer shows that the
        // press reached the button itself.
        ASSERT_TRUE(d.press(f.Button(name))) << name << ": " << d.lastError();
        EXPECT_TRUE(f.FTimerMFFocus->enabled()) << name;
        ASSERT_TRUE(d.release(f.Button(name))) << name << ": " << d.lastError();
    }
}

TEST_F(FocusPopupFixture, ManualFocusHoldButtonsStepWhileHeldAndBlockOtherClicks)
{
    // Installed before create(), so the window's timers run on this service and only advance()
    // makes them tick.
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService scopedTimers(timers);
    TMainForm& f = create();
    Driver d = openFocusPopupAt(100);
    const int before = f.FVideoCap->MFFocus();
    ASSERT_TRUE(d.press(f.Button("btnMenuPreview_Focus_mf_Up"))) << d.lastError();
    EXPECT_TRUE(f.FBusy);
    EXPECT_TRUE(f.FTimerMFFocus->enabled());
    EXPECT_EQ(f.FTimerMFFocus->tag(), 4);
    // The focus timer's interval is 10 ms, so this gives two ticks. Together they lower the focus
    // by 4, from 100 to 96 for example: the Up button moves towards smaller values.
    timers.advance(10);
    timers.advance(10);
    EXPECT_EQ(f.FVideoCap->MFFocus(), before - 4);
    f.MainMenuClick(*f.Button("btnMenuDraw"));   // dropped while the button is held
    EXPECT_EQ(f.FCustomMenuKind, cmkPreview);
    ASSERT_TRUE(d.release(f.Button("btnMenuPreview_Focus_mf_Up"))) << d.lastError();
    EXPECT_FALSE(f.FBusy);
    EXPECT_FALSE(f.FTimerMFFocus->enabled());
    // Time for five more ticks; a timer still running after the release would move the lens
    // further.
    timers.advance(50);
    EXPECT_EQ(f.FVideoCap->MFFocus(), before - 4);
    auto* track = dynamic_cast<plat::scene::TrackBar*>(f.Control("tbFocus"));
    // The track was never touched, so its value shows that it follows the lens during the hold.
    EXPECT_EQ(int(track->value()), before - 4);
}

// The popup closed from outside while a focus button is held (its release never comes): the hold
// ends, the lens stops and the window takes clicks again.
TEST_F(FocusPopupFixture, ManualFocusHoldEndsWhenItsPopupIsClosedFromOutside)
{
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService scopedTimers(timers);
    TMainForm& f = create();
    Driver d = openFocusPopupAt(100);
    ASSERT_TRUE(d.press(f.Button("btnMenuPreview_Focus_mf_Down"))) << d.lastError();
    // The hold must be in force first, or the later check that FBusy is clear would prove nothing.
    ASSERT_TRUE(f.FBusy);
    timers.advance(10);
    // A click on the main window closes the popup; the held button's release goes nowhere.
    d.click(f.Button("btnMenuDraw"));
    d.pump();
    ASSERT_FALSE(f.PopupByName("PopupPreview_Focus")->isOpen());
    EXPECT_FALSE(f.FBusy);
    EXPECT_FALSE(f.FTimerMFFocus->enabled());
    // Read once the hold has ended and compared after ten more intervals, so the test does not
    // depend on how far the lens had moved.
    const int stopped = f.FVideoCap->MFFocus();
    timers.advance(100);
    EXPECT_EQ(f.FVideoCap->MFFocus(), stopped) << "the lens does not run on";
    f.MainMenuClick(*f.Button("btnMenuDraw"));
    EXPECT_EQ(f.FCustomMenuKind, cmkDraw) << "clicks are taken again";
}

// Pressing alone does not restore the window, nor does a move event at the same point; only a real
// change of position does. A plain click on the title therefore leaves it maximised.
TEST_F(MainWindowFixture, DraggingTheTitleOfAMaximisedWindowRestoresItUnderTheCursor)
{
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_EQ(f.FCustomWindowState, cwsMax);
    f.LayoutTitleMouseDown(plat::scene::MouseButton::Left, 500, 10);
    f.LayoutTitleMouseMove(500, 10);   // the same point: nothing yet
    EXPECT_EQ(f.FCustomWindowState, cwsMax);
    f.LayoutTitleMouseMove(520, 12);
    EXPECT_EQ(f.FCustomWindowState, cwsNormal);
    EXPECT_EQ(f.bounds().top, 0);
    // The cursor is at 520 + 6 = 526 on the screen. A restored width of 1000, for example, would
    // put the left edge at 526 - 500 = 26.
    EXPECT_EQ(f.bounds().left, 526 - f.width() / 2);   // centred on the cursor (6 of padding)
    EXPECT_EQ(f.Control("LayoutTitle")->tag(), 0);
}

// With the store closed and an empty program folder, creation tells the user once and asks the
// application to end, but still runs through all twelve steps. The window is therefore whole and
// can be torn down in the usual way.
TEST_F(MainWindowFixture, MissingPictureStoreAndSplashPicture)
{
    startUnits();
    CustomResource->Close();
    plat::core::TempDir empty("noprog");
    {
        // The program folder is redirected only while the window is created; the closing brace
        // puts the environment back.
        test_support::ScopedEnv folder("LUMI_PROGRAM_DIR", empty.path());
        create();
    }
    EXPECT_EQ(messageTexts(), std::vector<std::string>{Language->Msg.NotFoundResourceFile});
    EXPECT_TRUE(app->terminated());
    EXPECT_TRUE(form->FSplash->Image1->bitmap().empty());   // no splash picture; the start went on
    EXPECT_EQ(form->SplashSteps(), 12);
    app->run();   // ends at its first turn
}

// The splash's step value stays within 0 and StepMax. Creation makes twelve steps against a
// maximum of 10, so the upper limit is met at every start, and a negative value set from outside
// becomes 0.
TEST_F(MainWindowFixture, SplashStepsStopAtTheEnd)
{
    create();
    TSplashForm& s = *form->FSplash;
    EXPECT_EQ(s.StepMax(), 10);
    EXPECT_EQ(s.StepValue(), 10);   // twelve steps during creation
    s.SetStepValue(0);
    // One step more than the maximum, so the last call has to be absorbed.
    for (int i = 0; i < 11; ++i)
        s.Process();
    EXPECT_EQ(s.StepValue(), 10);
    s.SetStepValue(-3);
    EXPECT_EQ(s.StepValue(), 0);
}

} // namespace

namespace {

TEST_F(MainWindowFixture, WithoutTheRendererTheFirstShowTellsAndEnds)
{
    // The renderer is unavailable only during create() and is back before show(). The window
    // therefore has to act on the answer it kept in FSupportVMR9 at creation, without asking
    // again.
    plat::capture::setWindowlessRendererAvailable(false);
    TMainForm& f = create();
    plat::capture::setWindowlessRendererAvailable(true);
    EXPECT_FALSE(f.FSupportVMR9);
    f.show();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{Language->Msg.VideoCardDriverUpdate});
    EXPECT_TRUE(app->terminated());
    EXPECT_TRUE(f.FSplash);                  // stays until the window is freed
    EXPECT_EQ(f.FCustomMenuKind, cmkNone);   // no after-show step
    EXPECT_FALSE(f.FVideoCap->Previewing());
}

} // namespace
