// The CCTV window on the second virtual camera: its start (sizes offered, missing camera), the
// choices of size and time, the turn, the timed recording that ends by itself and leaves a file
// that plays, the names of its files, the notification-area icon and the edge resize.
#include "camera_window_fixture.h"

#include "camera/u_cctv.h"
#include "platform/scene/cursors.h"

using namespace camwin_test;

namespace {

// Every CCTV test builds on this. The device text is only stored by the constructors; the cameras
// come into being in SetUp, so a derived fixture just passes a different text. The window itself
// is not made there: each test calls open() when its settings and camera table are ready.
struct CCTVTest : CameraWindowFixture {
    explicit CCTVTest(const std::string& devices = TwoCameras()) : CameraWindowFixture(devices) {}
    // The window must go first: the base TearDown finishes the units behind Config, Language and
    // CustomResource, then destroys the application and the cameras. Left to the member's own
    // destructor, the form would outlive all of them.
    void TearDown() override
    {
        form.reset();
        CameraWindowFixture::TearDown();
    }
    // The reference is good until form is reset. When a window already exists, the assignment
    // builds the new one before it destroys the old, so a test that opens a second time resets
    // form first.
    TCCTVForm& open()
    {
        form = std::make_unique<TCCTVForm>(nullptr);
        return *form;
    }
    // Both signs must agree: the button takes the pointer and is drawn at full opacity. A dimmed
    // button that still takes clicks, or a full one that doesn't, counts as not enabled.
    bool enabled(const char* name) { return Named(*form, name)->hitTest() && Named(*form, name)->opacity() == 1.0f; }
    // The picture a button shows now equals the store's picture name.
    bool shows(const char* button, const std::string& picture)
    {
        // Compares pixels rather than a stored picture name, so the test sees what the button
        // really displays.
        plat::gfx::Bitmap expected;
        CustomResource->LoadFromResource(&expected, picture);
        return samePixels(NamedButton(*form, button)->bitmap(), expected);
    }
    // Calls the window's handler directly, with no pointer event. The click therefore arrives even
    // if the button is hidden, dimmed or covered, which lets tests press Record or Stop in states
    // where a user could not.
    void click(const char* name) { form->ControlButtonClick(*Named(*form, name)); }
    std::unique_ptr<TCCTVForm> form;
};

// Only the second camera lacks 640x480; the main one still has it. A window that read the sizes of
// the wrong camera would go on offering SD and fail the test.
struct CCTVOnlyHD : CCTVTest {
    CCTVOnlyHD() : CCTVTest(TwoCameras("1280x720 MJPG,1920x1080 MJPG")) {}
};
// TwoCameras puts its argument at the very end of the text, under [Camera2], so a line break
// inside the argument adds further keys to that camera alone: here LoseAfter=60 follows the
// Formats line.
struct CCTVCameraGoes : CCTVTest {
    // The second camera goes after 60 frames of a run: the preview lasts long enough to start a
    // recording, which then loses the camera.
    CCTVCameraGoes() : CCTVTest(TwoCameras("640x480 MJPG,1280x720 MJPG\nLoseAfter=60")) {}
};
// SetUp still sets Config->SubVideo.VideoDevice to 1, while the single camera has index 0, so the
// configured device does not exist.
struct CCTVNoSecondCamera : CCTVTest {
    CCTVNoSecondCamera() : CCTVTest("Cameras=1\n[Camera1]\nFormats=640x480 MJPG\n") {}
};

} // namespace

TEST_F(CCTVTest, OpensOnTheSecondCameraWithSDAndTenMinutesChosen)
{
    TCCTVForm& f = open();
    EXPECT_EQ(f.caption(), Language->FunctionSubMenu.CCTV);
    EXPECT_TRUE(f.frameless());
    EXPECT_EQ(f.width(), 612);
    EXPECT_EQ(f.height(), 491);
    ASSERT_TRUE(f.VideoCap());
    // Index 1 is the value SetUp wrote to Config->SubVideo.VideoDevice, counted from 0.
    EXPECT_EQ(f.VideoCap()->VideoDeviceIndex(), 1);
    EXPECT_TRUE(f.VideoCap()->Previewing());
    EXPECT_EQ(f.VideoCap()->GetCurrentFormat().Width, 640);
    // Previewing() is only the window's own view. This waits until the virtual camera has
    // delivered three more frames, which shows that the stream really runs.
    EXPECT_TRUE(secondCameraRuns());
    EXPECT_TRUE(Named(f, "btnSD")->visible());
    EXPECT_TRUE(Named(f, "btnHD")->visible());
    EXPECT_EQ(f.FCCTVResolutionType, cctvrtSD);
    EXPECT_EQ(f.FCCTVTimeType, cctvtt10M);
    // The chosen size has the picture ending in _O, the chosen time the one ending in _D; those
    // not chosen end in _N. The two groups differ, so a check copied from one to the other needs
    // its suffix changed.
    EXPECT_TRUE(shows("btnSD", "RES_CCTV_SD_O"));
    EXPECT_TRUE(shows("btnHD", "RES_CCTV_HD_N"));
    EXPECT_TRUE(shows("btn10Min", "RES_CCTV_10M_D"));
    EXPECT_TRUE(shows("btn30Min", "RES_CCTV_30M_N"));
    for (const char* n : {"btnSD", "btnHD", "btnRotate", "btn10Min", "btn30Min", "btn60Min", "btnRecord"})
        EXPECT_TRUE(enabled(n)) << n;
    EXPECT_FALSE(enabled("btnStop"));
    EXPECT_EQ(Named(f, "btnRecord")->hint(), Language->FunctionSubMenu.CCTVRec);
    EXPECT_EQ(Named(f, "btn30Min")->hint(), Language->FunctionSubMenu.CCTVTime);
    EXPECT_EQ(Named(f, "LayoutButtons")->width(), 7 * 42);
    EXPECT_TRUE(messages().empty());

    // The status strip lies between the video and the buttons; the panel covers the video area.
    f.show();
    plat::core::Dispatcher::main().processPending();
    const auto video = f.rectVideo()->absoluteRect(), strip = Named(f, "Rectangle1")->absoluteRect(),
               row = Named(f, "LayoutBottom")->absoluteRect();
    EXPECT_FLOAT_EQ(video.bottom + 10, strip.top);
    EXPECT_FLOAT_EQ(strip.bottom, row.top);
    EXPECT_EQ(f.pnlVideo()->bounds().width(), int(video.width()));
    // The panel is expected 6 further right than the scene's own figure for the video area, so the
    // two positions can't be compared directly.
    EXPECT_EQ(f.pnlVideo()->bounds().left, 6 + int(video.left));

    // The buttons take the pointer at their centres: nothing covers them.
    for (const char* name : {"btn30Min", "btnHD"}) {
        const auto r = Named(f, name)->absoluteRect();
        const float x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        // Unlike click(), this goes the whole way through the scene's hit test. It is an ASSERT
        // because a covered button would send the following press to another control and make the
        // later checks misleading.
        ASSERT_EQ(f.scene().objectAt({x, y}), Named(f, name));
        f.scene().mouseDown(plat::scene::MouseButton::Left, plat::scene::ShiftLeft, x, y);
        f.scene().mouseUp(plat::scene::MouseButton::Left, plat::scene::ShiftNone, x, y);
    }
    EXPECT_EQ(f.FCCTVTimeType, cctvtt30M);
    EXPECT_EQ(f.FCCTVResolutionType, cctvrtHD);
}

TEST_F(CCTVTest, ChoicesMoveTheChosenPictureAndShowTheChosenSize)
{
    TCCTVForm& f = open();
    EXPECT_EQ(f.VideoCap()->GetCurrentFormat().Width, 640);
    click("btnHD");
    click("btn60Min");
    EXPECT_EQ(f.FCCTVResolutionType, cctvrtHD);
    EXPECT_EQ(f.FCCTVTimeType, cctvtt60M);
    EXPECT_TRUE(shows("btnSD", "RES_CCTV_SD_N"));
    EXPECT_TRUE(shows("btnHD", "RES_CCTV_HD_O"));
    EXPECT_TRUE(shows("btn10Min", "RES_CCTV_10M_N"));
    EXPECT_TRUE(shows("btn60Min", "RES_CCTV_60M_D"));
    // Choosing a size acts on the running preview at once, without a recording: the format goes
    // from 640 to 1280 wide and the preview is still on afterwards.
    EXPECT_EQ(f.VideoCap()->GetCurrentFormat().Width, 1280);
    EXPECT_TRUE(f.VideoCap()->Previewing());
    EXPECT_TRUE(messages().empty());
}

TEST_F(CCTVTest, RecordTimeText)
{
    // Stamps are in microseconds and are cut, not rounded, to whole seconds: 999999 still gives
    // 00:00:00. 3725000000 is 3725 s, that is 1 h, 2 min and 5 s. The hours are not limited to two
    // digits, so 360000 s gives 100:00:00.
    const struct { int64_t us; const char* text; } cases[] = {
        {0, "00:00:00"},
        {999999, "00:00:00"},
        {1000000, "00:00:01"},
        {3725000000LL, "01:02:05"},
        {359999000000LL, "99:59:59"},
        {360000000000LL, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCCTVForm::FormatRecordTime(c.us), c.text) << c.us;
    // Durations are in milliseconds, while the recording stamps are in microseconds; comparing the
    // two needs a factor of 1000. No choice of time gives 0.
    EXPECT_EQ(CCTVDurationMs(cctvtt10M), 600000);
    EXPECT_EQ(CCTVDurationMs(cctvtt30M), 1800000);
    EXPECT_EQ(CCTVDurationMs(cctvtt60M), 3600000);
    EXPECT_EQ(CCTVDurationMs(cctvttNone), 0);
}

// A 30-minute recording: the progress runs to 1800000 ms and the recording ends at the first
// stamp that reaches it; the file in the CCTV folder plays at the chosen size.
TEST_F(CCTVTest, ThirtyMinuteRecordingStopsByItselfAndLeavesAPlayableFile)
{
    TCCTVForm& f = open();
    click("btn30Min");
    std::vector<int64_t> stamps;
    int stops = 0;
    TCustomVideoCap& cap = *f.VideoCap();
    // Collects every stamp the capture reports, so that the end of the recording can be judged
    // from the whole series later. A direct call of f.VideoRecording() does not pass through here.
    plat::core::Connection watchStamps = cap.OnRecording.connect([&](TCustomVideoCap*, int64_t t) { stamps.push_back(t); });
    plat::core::Connection watchStops = cap.OnStopRecord.connect([&](TCustomVideoCap*) { ++stops; });
    click("btnRecord");
    ASSERT_TRUE(cap.Recording());
    // The bar counts milliseconds while recording: 30 x 60 x 1000. At rest its maximum goes back
    // to 100.
    EXPECT_EQ(f.pbRecTime()->max(), 1800000);
    EXPECT_EQ(cap.RecordFrame(), 20);
    // The name comes from the clock's fixed local time, 2014-12-15 09:30:00. Jumps move only the
    // ticks, so the expected name holds however long the test takes.
    const std::string file = Config->Common.WorkPath.PathCCTV + "/CCTV_141215_093000.mp4";
    EXPECT_EQ(cap.RecordFilename(), file);
    // Lets some real frames reach the file before the clock jumps; the file is probed at the end
    // and needs content.
    ASSERT_TRUE(waitFor([&] { return stamps.size() >= 10; }));
    EXPECT_FALSE(enabled("btnRecord"));
    EXPECT_FALSE(enabled("btnHD"));
    EXPECT_TRUE(enabled("btnStop"));
    EXPECT_EQ(f.txtRec()->color(), 0xFFFF0000);

    // Just below the end nothing happens; then the clock jumps past 30 minutes.
    f.VideoRecording(1799999999);
    EXPECT_TRUE(cap.Recording());
    // 1799999999 is one microsecond short of 30 minutes. Cut to whole seconds it is 1799 s, hence
    // 29:59 and a recording that goes on.
    EXPECT_EQ(f.txtRec()->text(), "00:29:59");
    // Some real time has passed since the start, so adding 1800000 ms takes the next stamp beyond
    // the 1800000000 microseconds at which the recording ends.
    clock.jump(1800000);
    ASSERT_TRUE(waitFor([&] { return !cap.Recording(); }));
    EXPECT_GE(stamps.back(), 1800000000);
    // A stop that came one frame late would let a second stamp past the end into the list, so the
    // count must be exactly one.
    EXPECT_EQ(std::count_if(stamps.begin(), stamps.end(), [](int64_t t) { return t >= 1800000000; }), 1)
        << "stops at the first stamp that reaches the end";
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(f.txtRec()->text(), "00:00:00");
    EXPECT_EQ(f.txtRec()->color(), 0xFF000000);
    EXPECT_EQ(f.pbRecTime()->max(), 100);
    EXPECT_EQ(f.pbRecTime()->value(), 0);
    EXPECT_TRUE(cap.Previewing()) << "the preview comes back";
    // The button is waited for, not checked at once, since it may become usable only some time
    // after the recording has ended.
    ASSERT_TRUE(waitFor([&] { return enabled("btnRecord"); }));
    EXPECT_FALSE(enabled("btnStop"));

    const test_media::MediaProbe p = test_media::probeMediaFile(file);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_EQ(p.audioCodec, "aac");
    // Only the seconds really spent belong in the file. Had the encoder filled the gap left by the
    // jump, the duration would be near 1800 s, far above this limit.
    EXPECT_LT(p.duration, 70) << "the jump is not filled with copies";
}

TEST_F(CCTVTest, StopButtonEndsTheRecordingAndTwoRecordingsOfOneSecondKeepBothFiles)
{
    TCCTVForm& f = open();
    click("btnHD");
    int stamps = 0;
    plat::core::Connection watch = f.VideoCap()->OnRecording.connect([&](TCustomVideoCap*, int64_t) { ++stamps; });
    // The local time never moves, so both rounds ask for the same dated name. The second must get
    // the suffix _1 instead of replacing the first file.
    for (int i = 0; i < 2; ++i) {
        // The counter is shared by both rounds. Without the reset the second wait would be
        // satisfied by the first recording's stamps, and Stop could come before anything was
        // recorded.
        stamps = 0;
        click("btnRecord");
        ASSERT_TRUE(f.VideoCap()->Recording());
        ASSERT_TRUE(waitFor([&] { return stamps >= 5; }));
        click("btnStop");
        EXPECT_FALSE(f.VideoCap()->Recording());
        EXPECT_TRUE(f.VideoCap()->Previewing());
    }
    const std::string dir = Config->Common.WorkPath.PathCCTV;
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"CCTV_141215_093000.mp4", "CCTV_141215_093000_1.mp4"}));
    for (const std::string& name : filesIn(dir)) {
        const test_media::MediaProbe p = test_media::probeMediaFile(dir + "/" + name);
        ASSERT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_EQ(p.width, 1280);
        EXPECT_EQ(p.height, 720);
    }
}

TEST_F(CCTVTest, FixedNameOptionWritesThatNameInTheCCTVFolderOnly)
{
    TCCTVForm& f = open();
    // This option makes Filename count; the name is read from Config at each call, so one open
    // window serves all the cases.
    Config->Common.WorkPath.chkOverwrite = true;
    const std::string dir = Config->Common.WorkPath.PathCCTV + "/";
    // Only the last part of the configured name is used: "../../outside" becomes outside.mp4 in
    // the CCTV folder. Where no usable name remains, as with ".." or an empty text, the dated name
    // takes over.
    const struct { const char* fixed; std::string expected; } cases[] = {
        {"lesson", dir + "lesson.mp4"},
        {"../../outside", dir + "outside.mp4"},
        {"/tmp/abs", dir + "abs.mp4"},
        {"..", dir + "CCTV_141215_093000.mp4"},
        {"", dir + "CCTV_141215_093000.mp4"},
    };
    for (const auto& c : cases) {
        Config->Common.WorkPath.Filename = c.fixed;
        EXPECT_EQ(f.MakeCCTVFileName(), c.expected) << c.fixed;
    }
    // An existing fixed-name file is overwritten, as the option says.
    Config->Common.WorkPath.Filename = "lesson";
    // The file exists before the name is asked for. A dated name would now get a suffix, as in the
    // test of two recordings; a fixed one must come back unchanged.
    plat::core::writeFile(dir + "lesson.mp4", "old");
    EXPECT_EQ(f.MakeCCTVFileName(), dir + "lesson.mp4");
}

TEST_F(CCTVTest, TurningCyclesBackToNoneAndForbidsRecordingAtNinetyAndTwoSeventy)
{
    TCCTVForm& f = open();
    TCustomVideoCap& cap = *f.VideoCap();
    // Four clicks make the full circle, the last one returning to vrtNone, where the button shows
    // its _N picture again.
    const TVideoRotationType expected[] = {vrt90, vrt180, vrt270, vrtNone};
    for (TVideoRotationType r : expected) {
        click("btnRotate");
        EXPECT_EQ(cap.VideoRotate(), r);
        if (r == vrtNone)
            EXPECT_TRUE(shows("btnRotate", "RES_CCTV_ROTATE_N"));
        else
            EXPECT_TRUE(shows("btnRotate", "RES_CCTV_ROTATE_D"));
        // Recording is tried only at these two turns, so the circle yields exactly two messages,
        // one for each refused attempt.
        if (r == vrt90 || r == vrt270) {
            click("btnRecord");
            EXPECT_FALSE(cap.Recording());
            EXPECT_TRUE(cap.Previewing()) << "the preview keeps running";
        }
    }
    EXPECT_EQ(messages(), (std::vector<std::string>{Language->Msg.RecordFailRotate, Language->Msg.RecordFailRotate}));
    EXPECT_EQ(dialogs.log()[0].message.caption, kProduct);
    // filesIn also returns an empty list when the folder doesn't exist, so this holds whether or
    // not the folder was ever made.
    EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathCCTV).empty());
}

// A camera with only 1280 x 720: the SD button goes, the preview and the preselection are HD. A
// size the camera lacks, asked for anyway, gives the message and the picture comes back.
TEST_F(CCTVOnlyHD, OnlyHDOfferedHidesSDAndPreselectsHD)
{
    TCCTVForm& f = open();
    EXPECT_FALSE(Named(f, "btnSD")->visible());
    EXPECT_TRUE(Named(f, "btnHD")->visible());
    EXPECT_EQ(f.VideoCap()->GetCurrentFormat().Width, 1280);
    EXPECT_TRUE(f.VideoCap()->Previewing());
    EXPECT_EQ(f.FCCTVResolutionType, cctvrtHD);

    // The SD button is hidden here, so the size is set through the method behind the choice. The
    // attempt must then fail with a single message and leave the preview at 1280, not at the
    // refused 640.
    f.SelectResolution(cctvrtSD);
    click("btnRecord");
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.NotSupportResolution});
    EXPECT_FALSE(f.VideoCap()->Recording());
    EXPECT_TRUE(f.VideoCap()->Previewing());
    EXPECT_EQ(f.VideoCap()->GetCurrentFormat().Width, 1280);
    EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathCCTV).empty());
}

TEST_F(CCTVTest, NoSizeOfferedShowsTheMessageAndNoPicture)
{
    // This table lists no size, although the camera itself has both: what the window offers
    // depends on the table too. It is replaced before the window opens because useCameraTable
    // deletes the old SystemInfo object.
    useCameraTable("[COMMON]\ncodec=YUY2\n");
    TCCTVForm& f = open();
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.NotSupportResolution});
    EXPECT_FALSE(Named(f, "btnSD")->visible());
    EXPECT_FALSE(Named(f, "btnHD")->visible());
    EXPECT_FALSE(f.VideoCap()->Previewing());
}

// A second camera that another program holds (its format refused: EBUSY) or that has no room on
// its USB bus (its stream refused at the start: ENOSPC): the window says so at the start and again
// once for a recording that cannot start, which leaves no file and the window at rest.
TEST_F(CCTVTest, ACameraThatRefusesToStreamIsTold)
{
    for (const char* refusal : {"RunFails=1", "RefuseFormat=1"}) {
        SCOPED_TRACE(refusal);
        // The window goes before the cameras it uses, in the same order as in TearDown; then the
        // new set of devices is made and a new window opened on it.
        form.reset();
        devices.reset();
        devices.emplace(TwoCameras(std::string("640x480 MJPG,1280x720 MJPG\n") + refusal));
        // The dialog log keeps growing over both rounds, so counts are taken relative to its
        // length here: 0, 1, 2 in the first round and 2, 3, 4 in the second.
        const size_t before = messages().size();
        TCCTVForm& f = open();
        plat::core::Dispatcher::main().processPending();
        EXPECT_EQ(messages().size(), before + 1);
        EXPECT_EQ(messages().back(), Language->Msg.NotSupportResolution);
        EXPECT_FALSE(f.VideoCap()->Previewing());
        f.SelectResolution(cctvrtSD);
        click("btnRecord");
        // Runs whatever has been posted before counting, so a second notice that arrives late
        // would be caught. Choosing the size and pressing Record may add only one message between
        // them.
        plat::core::Dispatcher::main().processPending();
        EXPECT_EQ(messages().size(), before + 2) << "one notice for the recording";
        EXPECT_EQ(messages().back(), Language->Msg.NotSupportResolution);
        EXPECT_FALSE(f.VideoCap()->Recording());
        EXPECT_TRUE(enabled("btnRecord"));
        EXPECT_FALSE(enabled("btnStop"));
        EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathCCTV).empty());
    }
}

TEST_F(CCTVNoSecondCamera, MissingSecondCameraSaysSoAndNothingBreaks)
{
    TCCTVForm& f = open();
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.NotFoundCamera});
    EXPECT_FALSE(f.VideoCap()->Previewing());
    EXPECT_FALSE(Named(f, "btnSD")->visible());
    click("btnRecord");
    plat::core::Dispatcher::main().processPending();
    EXPECT_EQ(messages(), (std::vector<std::string>{Language->Msg.NotFoundCamera, Language->Msg.NotFoundCamera}))
        << "the record button tells the missing camera, once";
    EXPECT_FALSE(f.VideoCap()->Recording());
    // With no camera there is nothing to turn or stop; the handlers must simply get through this
    // and leave no file.
    click("btnRotate");
    click("btnStop");
    EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathCCTV).empty());
}

TEST_F(CCTVTest, HidesToTheNotificationAreaAndComesBack)
{
    TCCTVForm& f = open();
    f.show();
    f.TitleButtonClick(*Named(f, "btnMin"));
    EXPECT_FALSE(f.visible());
    ASSERT_EQ(tray.shown().size(), 1u);
    // Hiding the window must not stop the camera: the preview goes on while only the icon is
    // shown.
    EXPECT_TRUE(f.VideoCap()->Previewing());
    ASSERT_TRUE(tray.dblClickLast());
    EXPECT_TRUE(f.visible());
    EXPECT_TRUE(tray.shown().empty());

    // Without a notification area the window only minimises: nothing could bring it back.
    tray.availableAnswer = false;
    f.TitleButtonClick(*Named(f, "btnMin"));
    EXPECT_TRUE(tray.shown().empty());
    EXPECT_EQ(f.windowState(), plat::ui::WindowState::Minimized);
}

TEST_F(CCTVTest, OpenFolderButtonOpensTheCCTVFolderOnly)
{
    open();
    click("btnOpenFolder");
    ASSERT_EQ(launcher.opened().size(), 1u);
    // Compared as paths, so that a doubled separator in one of the texts makes no difference.
    EXPECT_EQ(std::filesystem::path(launcher.opened()[0]), std::filesystem::path(Config->Common.WorkPath.PathCCTV));
    // A settings file naming a file (or nothing) there opens nothing.
    const std::string file = home.file("program.sh");
    plat::core::writeFile(file, "#!/bin/sh\n");
    // One path is an existing script, the other doesn't exist. Neither is a folder, so the
    // launcher's count must stay at the one opening from before.
    for (const std::string& path : {file, home.file("missing")}) {
        Config->Common.WorkPath.PathCCTV = path;
        click("btnOpenFolder");
    }
    EXPECT_EQ(launcher.opened().size(), 1u);
}

TEST_F(CCTVTest, CloseEndsTheModalLoop)
{
    TCCTVForm& f = open();
    // Posted beforehand because showModal() returns only when the window closes; the click is run
    // by the modal loop itself.
    plat::core::Dispatcher::main().post([&] { f.TitleButtonClick(*Named(f, "btnClose")); });
    EXPECT_EQ(f.showModal(), plat::ui::mrCancel);
    EXPECT_FALSE(f.visible());
}

TEST_F(CCTVTest, EdgesOfTheWindow)
{
    TCCTVForm& f = open();
    // The points below are chosen for exactly this size: 609 and 488 lie 3 pixels inside the right
    // and bottom borders.
    f.setBounds(0, 0, 612, 491);
    namespace cur = plat::scene::cursor;
    // By these rows 1 is the left edge, 2 the right, 6 the bottom, 7 and 8 the lower corners, and
    // 0 no edge. A corner wins over the two edges that meet there.
    const struct { int x, y, edge, cursor; } cases[] = {
        {2, 488, 7, cur::SizeNESW},   // bottom-left corner
        {609, 488, 8, cur::SizeNWSE}, // bottom-right corner
        {609, 200, 2, cur::SizeWE},
        {609, 2, 2, cur::SizeWE},     // the right edge reaches the top
        {2, 200, 1, cur::SizeWE},
        {300, 488, 6, cur::SizeNS},
        {300, 2, 0, cur::Default},    // the top is not an edge
        {300, 200, 0, cur::Default},
        {6, 485, 0, cur::Default},    // on the padding's inner line
    };
    for (const auto& c : cases) {
        // Set anew for each case, so a cursor from the previous point can't make a wrong result
        // look right.
        int cursor = cur::Default;
        EXPECT_EQ(f.EdgeAt(c.x, c.y, &cursor), c.edge) << c.x << "," << c.y;
        EXPECT_EQ(cursor, c.cursor) << c.x << "," << c.y;
    }
    f.setWindowState(plat::ui::WindowState::Maximized);
    // The same point gave edge 1 in the table above, so only the window state makes the
    // difference.
    EXPECT_EQ(f.EdgeAt(2, 200), 0) << "no resize while maximised";
}

TEST_F(CCTVCameraGoes, CameraLostWhileRecordingFinishesTheFileAndSaysSo)
{
    TCCTVForm& f = open();
    click("btnRecord");
    ASSERT_TRUE(f.VideoCap()->Recording());
    // The camera must first deliver its 60 frames before it goes, so the wait has its own limit of
    // 10000.
    ASSERT_TRUE(waitFor([&] { return !messages().empty(); }, 10000));
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.VideoDeviceLost});
    EXPECT_FALSE(f.VideoCap()->Recording());
    EXPECT_TRUE(enabled("btnRecord")) << "the window is at rest again";
    EXPECT_FALSE(enabled("btnStop"));
    EXPECT_EQ(f.pbRecTime()->max(), 100);
    // The loss must still close the file properly: the probe has to read it, at the 640 width
    // chosen when the window opened.
    const test_media::MediaProbe p =
        test_media::probeMediaFile(Config->Common.WorkPath.PathCCTV + "/CCTV_141215_093000.mp4");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 640);
}
