// The second-camera window on the second virtual camera: its start, stills handed on through
// OnCaptured (also by the hot key while recording, and while paused the frozen picture), pause
// and resume, recordings by the record button and the hot key, a size the camera
// lacks, a missing camera, and the window's end.
#include "camera_window_fixture.h"

#include <functional>
#include <optional>

#include "support/small_disk.h"

#include "camera/u_subCam.h"

using namespace camwin_test;

namespace {

// The camera's own first format is HD, while the camera table asks for 640 x 480.
struct SubCameraTest : CameraWindowFixture {
    explicit SubCameraTest(const std::string& devices = TwoCameras("1280x720 MJPG,640x480 MJPG"))
        : CameraWindowFixture(devices)
    {
    }
    void TearDown() override
    {
        FreeSubCameras(&owner);
        CameraWindowFixture::TearDown();
    }
    TsubCamera& open()
    {
        owner.setBounds(100, 100, 1000, 800);
        auto* w = new TsubCamera(&owner);
        w->SetOnCaptured([this](TCustomVideoCap*, TvgBitmap& b) { stills.push_back(b); });
        return *w;
    }
    bool enabled(TsubCamera& w, const char* name) { return Named(w, name)->hitTest() && Named(w, name)->opacity() == 1.0f; }
    bool shows(TsubCamera& w, const char* button, const std::string& picture)
    {
        plat::gfx::Bitmap expected;
        CustomResource->LoadFromResource(&expected, picture);
        return samePixels(NamedButton(w, button)->bitmap(), expected);
    }
    void click(TsubCamera& w, const char* name) { w.ControlButtonClick(*Named(w, name)); }
    bool stillArrives(size_t before) { return waitFor([&] { return stills.size() > before; }); }

    plat::ui::Form owner;
    std::vector<TvgBitmap> stills;
};

struct SubCameraMissing : SubCameraTest {
    SubCameraMissing() : SubCameraTest("Cameras=1\n[Camera1]\nFormats=640x480 MJPG\n") {}
};

} // namespace

TEST_F(SubCameraTest, OpensBesideTheMainWindowOnTheSecondCamera)
{
    TsubCamera& w = open();
    EXPECT_EQ(FindSubCamera(&owner), &w);
    EXPECT_EQ(w.caption(), Language->PreviewSubMenu.SubView);
    EXPECT_TRUE(w.stayOnTop());
    EXPECT_TRUE(w.frameless());
    EXPECT_EQ(w.width(), 563);
    EXPECT_EQ(w.height(), 457);
    EXPECT_EQ(w.bounds().left, 100 + (1000 - 563) / 2);
    EXPECT_EQ(w.txtResolution()->text(), "640x480");
    EXPECT_FALSE(w.txtRec()->visible());
    ASSERT_TRUE(w.VideoCap());
    EXPECT_EQ(w.VideoCap()->VideoDeviceIndex(), 1);
    EXPECT_TRUE(w.VideoCap()->Previewing());
    EXPECT_EQ(w.VideoCap()->GetCurrentFormat().Width, 640);
    EXPECT_TRUE(secondCameraRuns());
    EXPECT_EQ(Named(w, "LayoutControl")->width(), 4 * 42);
    EXPECT_EQ(Named(w, "btnCapture")->hint(), Language->Setting.CaptureAll);
    EXPECT_TRUE(messages().empty());

    // Shown, the video panel is placed over the preview area once the posted message is handled.
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.pnlVideo()->bounds().width() > 0; }));
    const auto area = Named(w, "LayoutPreview")->absoluteRect();
    EXPECT_EQ(w.pnlVideo()->bounds().height(), int(area.height()));
}

TEST_F(SubCameraTest, CapturedStillsReachOnCapturedAsCopies)
{
    TsubCamera& w = open();
    ASSERT_TRUE(secondCameraRuns());
    click(w, "btnCapture");
    ASSERT_TRUE(stillArrives(0));
    EXPECT_EQ(stills[0].width(), 640);
    EXPECT_EQ(stills[0].height(), 480);
    w.HotkeyCapture();
    ASSERT_TRUE(stillArrives(1));
}

TEST_F(SubCameraTest, PauseShowsPlayAndAStillIsTheFrozenPicture)
{
    TsubCamera& w = open();
    ASSERT_TRUE(secondCameraRuns());
    ASSERT_TRUE(waitFor([&] { return w.VideoCap()->Windowless() && w.VideoCap()->Windowless()->framesReceived() > 0; }));
    click(w, "btnControl");
    EXPECT_EQ(Named(w, "btnControl")->tag(), 3);
    EXPECT_TRUE(shows(w, "btnControl", "RES_SUBCAMERA_Play_N"));
    const uint64_t shown = w.VideoCap()->Windowless()->framesReceived();
    w.HotkeyCapture();
    ASSERT_TRUE(stillArrives(0)) << "the frozen picture";
    EXPECT_EQ(stills[0].width(), 640);
    EXPECT_EQ(stills[0].height(), 480);
    EXPECT_FALSE(waitFor([&] { return w.VideoCap()->Windowless()->framesReceived() != shown; }, 300))
        << "no frame passes while paused";
    click(w, "btnControl");
    EXPECT_EQ(Named(w, "btnControl")->tag(), 4);
    EXPECT_TRUE(shows(w, "btnControl", "RES_SUBCAMERA_Pause_N"));
    ASSERT_TRUE(waitFor([&] { return w.VideoCap()->Windowless()->framesReceived() > shown + 2; }));
    EXPECT_EQ(stills.size(), 1u) << "the frames after the resume bring no second still";
}

// A resume that does not bring the camera back keeps the play button and says so.
TEST_F(SubCameraTest, AResumeThatFailsKeepsPlayAndIsTold)
{
    TsubCamera& w = open();
    ASSERT_TRUE(secondCameraRuns());
    click(w, "btnControl");
    ASSERT_EQ(Named(w, "btnControl")->tag(), 3);
    plat::capture::virtualCameraState(1)->refuseNextRuns(1);
    click(w, "btnControl");
    plat::core::Dispatcher::main().processPending();
    EXPECT_FALSE(w.VideoCap()->Previewing());
    EXPECT_EQ(Named(w, "btnControl")->tag(), 3);
    EXPECT_TRUE(shows(w, "btnControl", "RES_SUBCAMERA_Play_N"));
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.NotSupportResolution});
    click(w, "btnControl");
    EXPECT_EQ(Named(w, "btnControl")->tag(), 4) << "the next resume runs";
}

// HotKeyRecord twice: a recording of the second camera with the main camera's microphone, at the
// camera table's size (kept although choosing the microphone binds the camera anew), then the
// preview again; the capture hot key works meanwhile.
TEST_F(SubCameraTest, RecordHotKeyStartsAndStopsARecordingThatPlays)
{
    TsubCamera& w = open();
    Config->SubVideo.AudioDevice = -1;
    Config->MainVideo.AudioDevice = 0;
    Config->Common.RecordFrame = vrfHigh;
    TCustomVideoCap& cap = *w.VideoCap();
    int stamps = 0;
    int64_t lastStamp = -1;
    plat::core::Connection watch = cap.OnRecording.connect([&](TCustomVideoCap*, int64_t t) {
        ++stamps;
        lastStamp = t;
    });
    w.HotKeyRecord();
    ASSERT_TRUE(cap.Recording());
    const std::string file = Config->Common.WorkPath.PathRecord + "/Sub_141215_093000.mp4";
    EXPECT_EQ(w.RecordingFile(), file);
    EXPECT_EQ(cap.AudioDeviceIndex(), 0);
    EXPECT_EQ(cap.RecordFrame(), 30);
    ASSERT_TRUE(waitFor([&] { return stamps >= 10; }));
    for (const char* n : {"btnControl", "btnCapture", "btnRotate"})
        EXPECT_FALSE(enabled(w, n)) << n;
    EXPECT_TRUE(enabled(w, "btnRecord"));
    EXPECT_TRUE(shows(w, "btnRecord", "RES_SUBCAMERA_STOP_N"));
    EXPECT_TRUE(w.txtRec()->visible());

    // The hot key still asks the control for the whole picture (whose copies feed the recording
    // meanwhile), although the capture button is disabled.
    w.VideoCap()->GrabberCallback().SetGrabbingEnabled(false);
    w.VideoCap()->CaptureRect({0, 0, 1, 1});
    w.HotkeyCapture();
    EXPECT_EQ(cap.SelectionRectangle(), (TRect{0, 0, 640, 480}));
    EXPECT_TRUE(cap.Recording());

    // An hour, two minutes and five seconds later (plus however long the frames so far took):
    // the shown time follows the recording's stamps.
    clock.jump(3725000);
    ASSERT_TRUE(waitFor([&] { return lastStamp >= int64_t(3725000) * 1000; }));
    EXPECT_EQ(w.txtRec()->text(), TsubCamera::FormatRecordTime(lastStamp));
    EXPECT_EQ(w.txtRec()->text().substr(0, 6), "01:02:");
    w.HotKeyRecord();
    EXPECT_FALSE(cap.Recording());
    EXPECT_TRUE(cap.Previewing());
    EXPECT_EQ(w.RecordingFile(), "");
    for (const char* n : {"btnControl", "btnCapture", "btnRotate"})
        EXPECT_TRUE(enabled(w, n)) << n;
    EXPECT_TRUE(shows(w, "btnRecord", "RES_SUBCAMERA_Record_N"));
    EXPECT_FALSE(w.txtRec()->visible());

    const test_media::MediaProbe p = test_media::probeMediaFile(file);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_NEAR(p.frameRate, 30, 0.01);
    EXPECT_EQ(p.audioCodec, "aac");
}

TEST_F(SubCameraTest, ARecordingThatCannotBeWrittenIsToldAndThePreviewComesBack)
{
    enum Fault { FolderGone, DiskFillsPartWay, EndCannotBeWritten };
    const std::pair<Fault, const char*> cases[] = {{FolderGone, "folder removed since the start"},
                                                   {DiskFillsPartWay, "disk fills part-way"},
                                                   {EndCannotBeWritten, "disk full at the stop"}};
    const std::string folder = Config->Common.WorkPath.PathRecord;
    for (const auto& [fault, what] : cases) {
        SCOPED_TRACE(what);
        std::optional<test_support::SmallDisk> disk;
        Config->Common.WorkPath.PathRecord = folder + "/gone";
        if (fault != FolderGone) {
            disk.emplace(folder + "/stick", fault == DiskFillsPartWay ? 768 << 10 : 32 << 20);
            Config->Common.WorkPath.PathRecord = disk->path().string();
        }
        TsubCamera& w = open();
        TCustomVideoCap& cap = *w.VideoCap();
        int frames = 0;   // frames the encoder took
        plat::core::Connection watch = cap.OnRecording.connect([&](TCustomVideoCap*, int64_t) { ++frames; });
        const size_t told = messages().size();
        w.HotKeyRecord();
        if (fault == EndCannotBeWritten) {
            // a few frames, less than one fragment: the disk holds the header only
            ASSERT_TRUE(waitFor([&] { return frames >= 3; })) << "the recording runs";
            disk->fill();
            w.HotKeyRecord();   // the stop: the last part of the file finds no room
        }
        ASSERT_TRUE(waitFor([&] { return messages().size() > told; }, 15000));
        EXPECT_EQ(messages().back(), Language->Msg.RecordFail);
        ASSERT_TRUE(waitFor([&] { return !cap.Recording() && cap.Previewing(); }));
        EXPECT_TRUE(shows(w, "btnRecord", "RES_SUBCAMERA_Record_N"));
        EXPECT_TRUE(enabled(w, "btnCapture"));
        EXPECT_FALSE(w.txtRec()->visible());
        FreeSubCameras(&owner);
    }
}

TEST_F(SubCameraTest, FixedNameRecordingGoesToTheRecordingFolderAndAvoidsABusyFile)
{
    TsubCamera& w = open();
    Config->Common.WorkPath.chkOverwrite = true;
    Config->Common.WorkPath.Filename = "lesson";
    const std::string dir = Config->Common.WorkPath.PathRecord + "/";
    EXPECT_EQ(w.MakeSubCameraFileName(), dir + "lesson.mp4");
    w.BusyRecordFile = [&] { return dir + "lesson.mp4"; };
    EXPECT_EQ(w.MakeSubCameraFileName(), dir + "lesson_1.mp4") << "the main camera records into it now";
    Config->Common.WorkPath.chkOverwrite = false;
    EXPECT_EQ(w.MakeSubCameraFileName(), dir + "Sub_141215_093000.mp4");
}

TEST_F(SubCameraTest, TurnedBy90TheRecordingIsRefused)
{
    TsubCamera& w = open();
    click(w, "btnRotate");
    EXPECT_EQ(w.VideoCap()->VideoRotate(), vrt90);
    EXPECT_TRUE(shows(w, "btnRotate", "RES_SUBCAMERA_Rotate_D"));
    click(w, "btnRecord");
    EXPECT_FALSE(w.VideoCap()->Recording());
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.RecordFailRotate});
    EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathRecord).empty());
    for (int i = 0; i < 3; ++i)
        click(w, "btnRotate");
    EXPECT_EQ(w.VideoCap()->VideoRotate(), vrtNone);
    EXPECT_TRUE(shows(w, "btnRotate", "RES_SUBCAMERA_Rotate_N"));
}

TEST_F(SubCameraTest, SizeTheCameraLacksGivesTheMessageAndNoPreview)
{
    useCameraTable("[SUBVIDEO]\nWidth=800\nHeight=600\n");
    TsubCamera& w = open();
    EXPECT_EQ(w.txtResolution()->text(), "800x600");
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.NotSupportResolution});
    EXPECT_FALSE(w.VideoCap()->Previewing());
}

// A second camera that another program holds (its format refused: EBUSY) or that has no room on
// its USB bus (its stream refused at the start: ENOSPC): said at the start, and once again for a
// recording that cannot start, which leaves no file and the record button as it was.
TEST_F(SubCameraTest, ACameraThatRefusesToStreamIsTold)
{
    for (const char* refusal : {"RunFails=1", "RefuseFormat=1"}) {
        SCOPED_TRACE(refusal);
        FreeSubCameras(&owner);
        devices.reset();
        devices.emplace(TwoCameras(std::string("640x480 MJPG,1280x720 MJPG\n") + refusal));
        const size_t before = messages().size();
        TsubCamera& w = open();
        plat::core::Dispatcher::main().processPending();
        EXPECT_EQ(messages().size(), before + 1);
        EXPECT_EQ(messages().back(), Language->Msg.NotSupportResolution);
        EXPECT_FALSE(w.VideoCap()->Previewing());
        w.HotKeyRecord();
        plat::core::Dispatcher::main().processPending();
        EXPECT_EQ(messages().size(), before + 2) << "one notice for the recording";
        EXPECT_EQ(messages().back(), Language->Msg.NotSupportResolution);
        EXPECT_FALSE(w.VideoCap()->Recording());
        EXPECT_TRUE(shows(w, "btnRecord", "RES_SUBCAMERA_Record_N"));
        EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathRecord).empty());
    }
}

// Each button and hot key tells the missing camera once, as the window's opening did.
TEST_F(SubCameraMissing, MissingSecondCameraSaysSoOncePerPressAndNothingBreaks)
{
    TsubCamera& w = open();
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.NotFoundCamera});
    EXPECT_FALSE(w.VideoCap()->Previewing());
    const struct {
        const char* name;
        std::function<void()> press;
    } presses[] = {
        {"capture key", [&] { w.HotkeyCapture(); }}, {"record key", [&] { w.HotKeyRecord(); }},
        {"capture", [&] { click(w, "btnCapture"); }}, {"play", [&] { click(w, "btnControl"); }},
        {"record", [&] { click(w, "btnRecord"); }},   {"turn", [&] { click(w, "btnRotate"); }},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.name);
        const size_t before = messages().size();
        p.press();
        plat::core::Dispatcher::main().processPending();
        const std::vector<std::string> all = messages(), told(all.begin() + long(before), all.end());
        EXPECT_EQ(told, std::vector<std::string>{Language->Msg.NotFoundCamera});
    }
    EXPECT_FALSE(w.VideoCap()->Recording());
    EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathRecord).empty());
}

// The camera chosen in the settings after the window opened without one: the window takes it,
// and its picture starts; a recording under way keeps its camera until it ends.
TEST_F(SubCameraTest, TheWindowTakesTheCameraTheSettingsNameNow)
{
    Config->SubVideo.VideoDevice = -1;
    TsubCamera& w = open();
    EXPECT_EQ(messages(), std::vector<std::string>{Language->Msg.NotFoundCamera});
    EXPECT_FALSE(w.FollowSettings()) << "nothing chosen yet";
    Config->SubVideo.VideoDevice = 1;
    EXPECT_TRUE(w.FollowSettings());
    ASSERT_TRUE(waitFor([&] { return w.VideoCap()->Previewing(); }));
    EXPECT_EQ(w.VideoCap()->VideoDeviceIndex(), 1);
    EXPECT_TRUE(waitFor([&] { return Named(w, "btnControl")->tag() == 4; })) << "pause over a running picture";
    const size_t before = stills.size();
    w.HotkeyCapture();
    EXPECT_TRUE(stillArrives(before));
    EXPECT_EQ(messages().size(), 1u);

    // Chosen again while it records: the recording goes on; the stop takes the new camera.
    w.HotKeyRecord();
    ASSERT_TRUE(w.VideoCap()->Recording());
    Config->SubVideo.VideoDevice = 0;
    EXPECT_FALSE(w.FollowSettings());
    EXPECT_TRUE(w.VideoCap()->Recording());
    EXPECT_EQ(w.VideoCap()->VideoDeviceIndex(), 1);
    w.HotKeyRecord();
    EXPECT_FALSE(w.VideoCap()->Recording());
    ASSERT_TRUE(waitFor([&] { return w.VideoCap()->Previewing(); }));
    EXPECT_EQ(w.VideoCap()->VideoDeviceIndex(), 0);
    EXPECT_EQ(filesIn(Config->Common.WorkPath.PathRecord).size(), 1u);

    // Set to none: the picture stops and the window says so.
    Config->SubVideo.VideoDevice = -1;
    EXPECT_TRUE(w.FollowSettings());
    EXPECT_FALSE(w.VideoCap()->Previewing());
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages().back(), Language->Msg.NotFoundCamera);
}

TEST_F(SubCameraTest, ClosingFreesTheWindowAndEndsItsRecording)
{
    TsubCamera& w = open();
    w.show();
    int stamps = 0;
    // The watch outlives the camera control, which goes with the window.
    plat::core::Connection watch = w.VideoCap()->OnRecording.connect([&](TCustomVideoCap*, int64_t) { ++stamps; });
    w.HotKeyRecord();
    ASSERT_TRUE(w.VideoCap()->Recording());
    ASSERT_TRUE(waitFor([&] { return stamps >= 5; }));
    w.TitleButtonClick(*Named(w, "btnClose"));
    EXPECT_TRUE(waitFor([&] { return FindSubCamera(&owner) == nullptr; }));
    const test_media::MediaProbe p =
        test_media::probeMediaFile(Config->Common.WorkPath.PathRecord + "/Sub_141215_093000.mp4");
    EXPECT_TRUE(p.ok) << p.error;
}

// The record button first stops the preview, which waits handling messages: a close clicked in
// that wait frees the window only once the wait and the click are over.
TEST_F(SubCameraTest, ClosedDuringTheStopWaitTheWindowGoesAfterTheWait)
{
    TsubCamera& w = open();
    w.show();
    ASSERT_TRUE(secondCameraRuns());
    bool closeRan = false, freedInWait = false;
    plat::core::Dispatcher::main().post([&] {
        closeRan = true;
        w.TitleButtonClick(*Named(w, "btnClose"));
        // Whatever else the wait handles: the window is still there.
        plat::core::Dispatcher::main().post([&] { freedInWait = InsideMessageWait() && !FindSubCamera(&owner); });
    });
    click(w, "btnRecord");   // inside: StopPreview's wait handles the close
    ASSERT_TRUE(closeRan);
    EXPECT_FALSE(freedInWait);
    EXPECT_TRUE(waitFor([&] { return FindSubCamera(&owner) == nullptr; })) << "freed after the wait";
}
