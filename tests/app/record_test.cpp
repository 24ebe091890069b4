// The record roads of the main window, headless with the virtual camera and microphone: camera
// recordings by the frame-rate table with the time running, the time display's format, the refusal
// of a turned picture, the desktop recording and the 5M edition's record entry.
#include "main_window_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "foundation/u_Resource.h"
#include "platform/core/file_write.h"
#include "platform/core/paths.h"
#include "platform/desktop/screen.h"
#include "platform/media/capture/devices.h"
#include "support/media/media_probe.h"
#include "support/small_disk.h"

using plat::scene::testing::Driver;

namespace {

TEST(RecordTime, HoursMinutesSeconds)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"},           {999999, "00:00:00"},         {59999999, "00:00:59"},
        {3661000000, "01:01:01"}, {360000000000, "100:00:00"},
    };
    for (const auto& [us, text] : cases)
        EXPECT_EQ(FormatRecordTime(us), text) << us;
}

struct Record : MainWindowFixture {
    std::string folder;
    void ready(const TEditionInfo& e = EditionInfo(TEdition::AF13M))
    {
        create(e);
        showAndWaitReady();
        folder = home.path() + "/recordings";
        std::filesystem::create_directories(folder);
        Config->Common.WorkPath.PathRecord = folder;
        Config->Common.RecordFrame = vrfHigh;
    }
};

// The failed-recording message, with the file (or, for a desktop recording, its folder) and why.
void expectToldWithFileAndWhy(const std::string& told, const std::string& file, int why)
{
    EXPECT_EQ(told.rfind(Language->Msg.RecordFail + "\r\n", 0), 0u) << told;
    EXPECT_NE(told.find(file), std::string::npos) << told;
    EXPECT_NE(told.find(plat::core::failureReason(why)), std::string::npos) << told;
}

// The .mp4 files in a folder, sorted.
std::vector<std::string> recordings(const std::string& folder)
{
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".mp4")
            r.push_back(e.path().string());
    std::sort(r.begin(), r.end());
    return r;
}

TEST_F(Record, CameraRecordingRunsAtTheTablesRateShowsItsTimeAndStopsBackToTheSizeOfBefore)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    form->SetResolution(crkFHD);
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
    auto* time = dynamic_cast<plat::scene::Text*>(form->Control("txtRecordTime"));
    ASSERT_TRUE(time);

    // One real recording through the toolbar: record, then the HD entry of its popup.
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
    ASSERT_TRUE(d.click("btnMenuPreview_Record_HD")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return cap.Recording() && time->visible(); }));
    EXPECT_EQ(cap.RecordFrame(), 30);   // HD at the high setting
    ASSERT_TRUE(pumpUntil([&] { return time->text() >= "00:00:02"; }));
    EXPECT_FALSE(form->lblWaiting()->visible());
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !form->lblWaiting()->visible(); }));
    EXPECT_FALSE(time->visible());
    EXPECT_EQ(form->FCustomResolutionKind, crkFHD);
    EXPECT_EQ(cap.VideoWidth(), 1920);

    const auto files = recordings(folder);
    ASSERT_EQ(files.size(), 1u);
    const auto probe = test_media::probeMediaFile(files[0]);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.videoCodec, "mpeg4");
    EXPECT_EQ(probe.width, 1280);
    EXPECT_EQ(probe.height, 720);
    EXPECT_NEAR(probe.frameRate, 30, 0.5);
    EXPECT_GE(probe.duration, 1.5);
    EXPECT_EQ(probe.audioCodec, "aac");

    // The rest of the frame-rate table: HD (tag 21) and FHD (tag 22) by low, medium and high.
    struct Case {
        TVideoRecordFrame setting;
        int tag, frames;
    };
    const Case cases[] = {{vrfLow, 21, 20}, {vrfMedium, 21, 23}, {vrfLow, 22, 10}, {vrfMedium, 22, 15},
                          {vrfHigh, 22, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << int(c.setting) << " tag " << c.tag);
        Config->Common.RecordFrame = c.setting;
        form->StartRecord(c.tag);
        ASSERT_TRUE(pumpUntil([&] { return cap.Recording() && !form->lblWaiting()->visible(); }));
        EXPECT_EQ(cap.RecordFrame(), c.frames);
        form->StopRecord();
        ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !form->lblWaiting()->visible(); }));
    }
    EXPECT_EQ(recordings(folder).size(), 1u + std::size(cases));   // none overwrote another
}

// The record button and the time beside the toolbar follow the recorder in every order of its
// events and the user's clicks (the toolbar's record button and its HD entry): stopped before any
// frame came, after frames came whose messages still wait, after the start was shown, by a click
// that comes while the start is told or while the stop waits for the first picture, and after a
// pause (the space key) while recording. Once all is settled nothing records, the button is up
// with the record picture and no time shows; a start shown meanwhile was a real one.
TEST_F(Record, TheRecordButtonAndTimeFollowTheRecorderInEveryOrderOfEvents)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    form->SetResolution(crkFHD);
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
    auto* time = form->Control("txtRecordTime");
    auto* button = form->Button("btnMenuPreview_Record");
    ASSERT_TRUE(time && button);
    plat::gfx::Bitmap up;
    CustomResource->LoadFromResource(&up, "RES_MENU_PREVIEW_MainRec_N");
    Driver d = driver();
    auto clickStop = [&] { EXPECT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError(); };
    auto postStop = [&] {
        plat::core::Dispatcher::main().post([&] { clickStop(); }, this);
    };
    struct Order {
        const char* name;
        std::function<void()> between;   // after the start, before the stop's click
        bool stopClicked = true;         // else the stop came by itself in between
    };
    const Order orders[] = {
        {"stopped before any frame came", [] {}},
        {"stopped while the frames' messages wait",
         [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }},
        {"stopped after the start was shown", [&] { ASSERT_TRUE(pumpUntil([&] { return time->visible(); })); }},
        {"stop clicked while the start is told",
         [&] {
             cap.OnStartRecord = [&](TCustomVideoCap*) {
                 postStop();   // handled by the first pass over the messages inside the handler
                 form->VideoCapStartRecord();
             };
             ASSERT_TRUE(pumpUntil([&] { return !cap.Recording(); }));
             cap.OnStartRecord = [&](TCustomVideoCap*) { form->VideoCapStartRecord(); };
         },
         false},
        {"stop clicked while the stop waits for the first picture", [&] { postStop(); }},
        {"paused by the space key while recording, then stopped",
         [&] {
             ASSERT_TRUE(pumpUntil([&] { return time->visible() && form->lblWaiting()->visible() == false; }));
             ASSERT_TRUE(pumpUntil([&] { return dynamic_cast<plat::scene::Text*>(time)->text() >= "00:00:01"; }));
             d.keyPress(0x20);   // the space key
             d.keyRelease(0x20);
             ASSERT_TRUE(pumpUntil([&] { return cap.PreviewPaused(); }));
         }},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.name);
        ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
        ASSERT_TRUE(d.click("btnMenuPreview_Record_HD")) << d.lastError();
        ASSERT_TRUE(cap.Recording());
        o.between();
        if (o.stopClicked && cap.Recording())
            clickStop();
        ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !form->lblWaiting()->visible(); }));
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
        EXPECT_FALSE(time->visible());
        EXPECT_TRUE(samePixels(button->bitmap(), up)) << "the record button is up";
    }
}

TEST_F(Record, ARecordingThatCannotBeWrittenIsToldAndThePreviewComesBack)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    form->SetResolution(crkFHD);
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
    Config->Common.WorkPath.PathRecord = folder + "/gone";   // a folder removed since the start
    form->StartRecord(21);
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); }));
    expectToldWithFileAndWhy(messageTexts().back(), folder + "/gone/", ENOENT);
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !form->lblWaiting()->visible(); }));
    EXPECT_FALSE(form->Control("txtRecordTime")->visible());
    EXPECT_EQ(form->FCustomResolutionKind, crkFHD);
    EXPECT_EQ(cap.VideoWidth(), 1920);
}

// A recording the camera will not run (no room on its USB bus for the recording's stream): told
// once, and the preview comes back at the size chosen before.
TEST_F(Record, ARecordingTheCameraWillNotRunIsToldOnceAndThePreviewComesBack)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    form->SetResolution(crkFHD);
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
    plat::capture::virtualCameraState(0)->refuseNextRuns(1);
    form->StartRecord(21);
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !form->lblWaiting()->visible(); }));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{Language->Msg.RecordFail});
    EXPECT_EQ(form->FCustomResolutionKind, crkFHD);
    EXPECT_EQ(cap.VideoWidth(), 1920);
    EXPECT_TRUE(recordings(folder).empty());
}

TEST_F(Record, ADiskThatFillsDuringARecordingIsToldThePreviewComesBackAndTheFileKeepsWhatWasWritten)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    form->SetResolution(crkFHD);
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
    test_support::SmallDisk disk(folder + "/stick", 1 << 20);
    Config->Common.WorkPath.PathRecord = disk.path().string();
    form->StartRecord(21);
    ASSERT_TRUE(pumpUntil([&] { return cap.Recording() && form->Control("txtRecordTime")->visible(); }));
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); }, 20000)) << "the full disk is told";
    expectToldWithFileAndWhy(messageTexts().back(), cap.RecordFilename(), ENOSPC);
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !form->lblWaiting()->visible(); }));
    EXPECT_FALSE(form->Control("txtRecordTime")->visible()) << "no time runs on";
    EXPECT_EQ(form->FCustomResolutionKind, crkFHD);
    disk.release();
    const auto files = recordings(disk.path().string());
    ASSERT_EQ(files.size(), 1u);
    const auto probe = test_media::probeMediaFile(files[0]);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_GT(probe.videoDuration, 0.3) << "what was written before the disk filled plays";
}

TEST_F(Record, AStopWhoseFileCannotBeFinishedIsTold)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    test_support::SmallDisk disk(folder + "/stick", 32 << 20);
    Config->Common.WorkPath.PathRecord = disk.path().string();
    int frames = 0;   // frames the encoder took
    plat::core::Connection watch = cap.OnRecording.connect([&](TCustomVideoCap*, int64_t) { ++frames; });
    form->StartRecord(21);
    // a few frames, less than one fragment: the disk holds the header only
    ASSERT_TRUE(pumpUntil([&] { return cap.Recording() && frames >= 3; }));
    disk.fill();
    form->StopRecord();
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); })) << "the lost end is told";
    expectToldWithFileAndWhy(messageTexts().back(), cap.RecordFilename(), ENOSPC);
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !form->lblWaiting()->visible(); }));
}

TEST_F(Record, DesktopRecordingOfAVirtualScreenWritesAPlayableFile)
{
    plat::desktop::VirtualScreen screen{{{{0, 0, 1920, 1080}, 40, 80, 120, true}}};
    plat::desktop::ScopedScreen useScreen{screen};
    ready();
    form->ToggleScreenRecord();
    ASSERT_NE(form->FScreenRecord, nullptr) << (messageTexts().empty() ? "" : messageTexts().back());
    pumpUntil([] { return false; }, 1500);
    form->ToggleScreenRecord();
    ASSERT_EQ(form->FScreenRecord, nullptr);
    const auto files = recordings(folder);
    ASSERT_EQ(files.size(), 1u);
    const auto probe = test_media::probeMediaFile(files[0], 0);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_GT(probe.videoFrames, 0);
    ASSERT_FALSE(probe.picture.empty());
    const uint8_t* mid = &probe.picture[size_t(((probe.height / 2) * probe.width + probe.width / 2) * 3)];
    EXPECT_NEAR(mid[0], 40, 12);   // blue, green, red of the virtual monitor
    EXPECT_NEAR(mid[1], 80, 12);
    EXPECT_NEAR(mid[2], 120, 12);
}

TEST_F(Record, ATurnedPictureIsNotRecorded)
{
    ready();
    form->RotateVideo();
    ASSERT_TRUE(pumpUntil([&] { return form->FVideoCap->Previewing() && !form->lblWaiting()->visible(); }));
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
    EXPECT_FALSE(form->PopupByName("PopupPreview_Record")->isOpen());
    ASSERT_FALSE(messageTexts().empty());
    EXPECT_EQ(messageTexts().back(), Language->Msg.RecordFailRotate);
    EXPECT_FALSE(form->FVideoCap->Recording());
}

TEST_F(Record, DesktopRecordingTogglesAndTheButtonFollows)
{
    ready();
    TvgButton* b = form->Button("btnMenuPreview_SubRecord");
    form->ToggleScreenRecord();
    if (!form->FScreenRecord) {   // no screen to grab here: told, nothing kept
        ASSERT_FALSE(messageTexts().empty());
        EXPECT_EQ(messageTexts().back().rfind(Language->Msg.RecordFail, 0), 0u);
        EXPECT_FALSE(samePixels(b->bitmap(), b->bitmapDown()));
        return;
    }
    EXPECT_TRUE(samePixels(b->bitmap(), b->bitmapDown()));
    pumpUntil([] { return false; }, 500);
    form->ToggleScreenRecord();
    EXPECT_EQ(form->FScreenRecord, nullptr);
    EXPECT_FALSE(samePixels(b->bitmap(), b->bitmapDown()));
}

// A disk that fills during a desktop recording: told once, and the button comes back up (the
// recorder is gone, so the next press starts a new recording). What was written still plays.
TEST_F(Record, ADiskThatFillsDuringADesktopRecordingIsToldOnceAndTheButtonComesUp)
{
    plat::desktop::VirtualScreen screen{{{{0, 0, 640, 480}, 40, 80, 120, true}}};
    plat::desktop::ScopedScreen useScreen{screen};
    ready();
    TvgButton* b = form->Button("btnMenuPreview_SubRecord");
    test_support::SmallDisk disk(folder + "/stick", 8 << 10);
    Config->Common.WorkPath.PathRecord = disk.path().string();
    Config->MainVideo.AudioDevice = -1;
    form->ToggleScreenRecord();
    ASSERT_NE(form->FScreenRecord, nullptr) << (messageTexts().empty() ? "" : messageTexts().back());
    EXPECT_TRUE(samePixels(b->bitmap(), b->bitmapDown()));
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); }, 20000)) << "the full disk is told";
    pumpUntil([] { return false; }, 300);
    ASSERT_EQ(messageTexts().size(), 1u);
    expectToldWithFileAndWhy(messageTexts()[0], disk.path().string() + "/", ENOSPC);
    EXPECT_EQ(form->FScreenRecord, nullptr);
    EXPECT_FALSE(samePixels(b->bitmap(), b->bitmapDown())) << "the button is up";
    disk.release();
    const auto files = recordings(disk.path().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(test_media::probeMediaFile(files[0]).ok);
}

// In the 5M edition the record entry switches 180-degree support off, also when the size is not
// offered; that recording is told as failed, the preview keeps running.
TEST_F(Record, The5MEditionSwitches180OffEvenWhenTheSizeIsRefused)
{
    useCameraFormats("1920x1080 MJPG");
    ready(EditionInfo(TEdition::UHD5M));
    TCustomVideoCap& cap = *form->FVideoCap;
    form->MainMenuClick(*form->Button("btnMenuRotate180"));
    ASSERT_TRUE(pumpUntil([&] { return cap.Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
    ASSERT_TRUE(cap.Support180());
    form->StartRecord(21);   // 1280 x 720 is not offered
    useCameraFormats(nullptr);
    EXPECT_FALSE(cap.Support180());
    EXPECT_FALSE(cap.Recording());
    EXPECT_TRUE(cap.Previewing());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{Language->Msg.RecordFail});
}

}  // namespace
