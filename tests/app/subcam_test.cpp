// The second-camera window from the main window, on the second of two virtual cameras: preview
// tag 18 opens one window (a second click brings the same one forward), its stills land in the
// main window's capture list, and the hot keys D and A reach it only while it exists.
#include "main_window_fixture.h"

#include <filesystem>
#include <functional>

#include "camera/u_cctv.h"
#include "camera/u_subCam.h"
#include "platform/core/paths.h"
#include "platform/gfx/codec.h"
#include "platform/media/capture/devices.h"
#include "support/media/media_probe.h"
#include "platform/scene/viewers.h"

using plat::scene::testing::Driver;

namespace {

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    return names;
}

struct SecondCamera : MainWindowFixture {
    std::string captures, records;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        const std::string ini = home.file("devices.ini");
        if (FILE* fh = std::fopen(ini.c_str(), "w")) {
            std::fputs("[Devices]\nRealCameras=0\nCameras=2\n[Camera1]\nFormats=1920x1080 MJPG,1280x720 MJPG\n"
                       "[Camera2]\nFormats=640x480 MJPG\n",
                       fh);
            std::fclose(fh);
        }
        setenv("LUMI_VIRTUAL_DEVICES", ini.c_str(), 1);
        plat::capture::reloadVirtualDevices();
    }
    TMainForm& ready()
    {
        startUnits();
        Config->SubVideo.VideoDevice = 1;
        captures = home.path() + "/captures";
        records = home.path() + "/records";
        Config->Common.WorkPath.PathCapture = captures;
        Config->Common.WorkPath.PathRecord = records;
        Config->Common.WorkPath.chkOverwrite = false;
        std::filesystem::create_directories(records);   // the settings make their folders at start
        create();
        showAndWaitReady();
        return *form;
    }
    void tap(int vk)
    {
        Driver d = driver();
        d.keyPress(vk);
        d.keyRelease(vk);
        ASSERT_TRUE(pumpUntil([&] { return !form->FBusy; }));
        pumpUntil([] { return false; }, 30);
    }
    size_t listed() { return dynamic_cast<plat::scene::ImageListBox*>(form->Control("lbCaptureList"))->count(); }
};

} // namespace

TEST_F(SecondCamera, HotKeysDAndADoNothingWithoutTheWindow)
{
    TMainForm& f = ready();
    ASSERT_EQ(f.FindSubCamera(), nullptr);
    tap('D');
    tap('A');
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(f.FindSubCamera(), nullptr);
    EXPECT_EQ(listed(), 0u);
    EXPECT_TRUE(filesIn(captures).empty());
    EXPECT_TRUE(filesIn(records).empty());
    EXPECT_TRUE(messageTexts().empty());
}

TEST_F(SecondCamera, Tag18OpensOneWindowWhoseStillsAndRecordingsFollowTheHotKeys)
{
    TMainForm& f = ready();
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_SubCam")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    TsubCamera* sub = f.FindSubCamera();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->owner(), &f);
    EXPECT_TRUE(sub->visible());
    ASSERT_TRUE(sub->VideoCap());
    EXPECT_EQ(sub->VideoCap()->VideoDeviceIndex(), 1);
    ASSERT_TRUE(pumpUntil([&] { return sub->VideoCap()->Previewing(); }));

    // A second click brings the same window forward.
    ASSERT_TRUE(d.click("btnMenuPreview_SubCam")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    EXPECT_EQ(f.FindSubCamera(), sub);

    // D: a still of the second camera goes the main window's way (capture folder, list).
    tap('D');
    ASSERT_TRUE(pumpUntil([&] { return listed() == 1; }));
    EXPECT_TRUE(f.IsCaptureListVisible());
    const auto stills = filesIn(captures);
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_EQ(stills[0].rfind("Main_", 0), 0u) << stills[0];
    plat::gfx::Bitmap pic;
    ASSERT_TRUE(plat::gfx::readPicture(captures + "/" + stills[0], pic));
    EXPECT_EQ(pic.width(), 640);
    EXPECT_EQ(pic.height(), 480);

    // A: the second camera's recording starts and ends.
    tap('A');
    ASSERT_TRUE(pumpUntil([&] { return !sub->RecordingFile().empty(); }));
    const std::string file = sub->RecordingFile();
    tap('A');   // at once: however quick, the file holds a picture and plays
    ASSERT_TRUE(pumpUntil([&] { return sub->RecordingFile().empty(); }));
    EXPECT_TRUE(plat::core::fileExists(file)) << file;
    const test_media::MediaProbe p = test_media::probeMediaFile(file, 1);
    EXPECT_TRUE(p.ok) << p.error;
    EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("Sub_", 0), 0u) << file;
}

// With the fixed-name option both cameras may record at once: neither writes the other's file.
TEST_F(SecondCamera, FixedNameRecordingsOfBothCamerasKeepApart)
{
    TMainForm& f = ready();
    Config->Common.WorkPath.chkOverwrite = true;
    Config->Common.WorkPath.Filename = "lesson";
    f.PreviewMenuClick(*f.Control("btnMenuPreview_SubCam"));
    TsubCamera* sub = f.FindSubCamera();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return sub->VideoCap()->Previewing(); }));
    tap('A');
    ASSERT_EQ(sub->RecordingFile(), records + "/lesson.mp4");

    TCustomVideoCap& cap = *f.FVideoCap;
    f.StartRecord(21);
    ASSERT_TRUE(pumpUntil([&] { return cap.Recording() && !f.lblWaiting()->visible(); }));
    EXPECT_EQ(cap.RecordFilename(), records + "/lesson_1.mp4");
    pumpUntil([] { return false; }, 300);
    f.StopRecord();
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && !f.lblWaiting()->visible(); }));
    tap('A');
    ASSERT_TRUE(pumpUntil([&] { return sub->RecordingFile().empty(); }));
    auto names = filesIn(records);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"lesson.mp4", "lesson_1.mp4"}));
}

// A camera that another program holds (its format change and its stream refused, as a V4L2 camera
// refuses them), in the main window, the second-camera window and the CCTV window: each press that
// needs the camera tells it once, also when the message box runs the event loop (as a real one
// does, so that work posted before it runs while it is shown). The main window's record then
// brings no second notice and no settings window; the second-camera window shows play over its
// dark picture; the CCTV sizes stay offered and work once the camera is let go.
TEST_F(SecondCamera, ABusyCameraIsToldOncePerPressInEveryWindow)
{
    dialogs.whileShown = [this] { app->processMessages(); };
    TMainForm& f = ready();
    ASSERT_TRUE(f.FVideoCap->Previewing());
    auto mainCamera = plat::capture::virtualCameraState(0);
    auto secondCamera = plat::capture::virtualCameraState(1);
    mainCamera->setBusy(true);
    secondCamera->setBusy(true);

    // Lets every consequence of a press run: the window free again, posted work done, and a still
    // asked for given its time to be missed.
    auto settle = [&](bool still) {
        ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
        const size_t before = messageTexts().size();
        if (still)
            pumpUntil([&] { return messageTexts().size() > before; }, 3 * int(TCustomVideoCap::StillTimeoutMs));
        pumpUntil([] { return false; }, 200);
    };
    TvgButton probe;
    auto mainTag = [&](int tag) {
        probe.setTag(tag);
        f.PreviewMenuClick(probe);
    };
    struct Press {
        const char* name;
        std::function<void()> act;
        bool still = false;
    };
    // Each press tells exactly one message (text, when given), then check() holds.
    auto eachTellsOnce = [&](const std::vector<Press>& presses, const std::string& text,
                             const std::function<void()>& check) {
        for (const Press& p : presses) {
            SCOPED_TRACE(p.name);
            const size_t before = messageTexts().size();
            p.act();
            settle(p.still);
            EXPECT_EQ(messageTexts().size(), before + 1);
            if (!text.empty() && !messageTexts().empty())
                EXPECT_EQ(messageTexts().back(), text);
            check();
        }
    };
    const int settingsBefore = settingsShown;
    eachTellsOnce(
        {
            {"main: record", [&] { mainTag(21); }},
            {"main: capture", [&] { mainTag(8); }},
            {"main: size", [&] { mainTag(31); }},
            {"main: full screen", [&] { tap(0x0D); }},
            {"main: record button", [&] { mainTag(20); }},
        },
        {}, [&] { EXPECT_FALSE(f.IsCameraFullScreen()); });
    EXPECT_EQ(settingsShown, settingsBefore + 1) << "the settings open for the size only";

    // The second-camera window on its held camera.
    size_t before = messageTexts().size();
    f.PreviewMenuClick(*f.Control("btnMenuPreview_SubCam"));
    settle(false);
    TsubCamera* sub = f.FindSubCamera();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(messageTexts().size(), before + 1) << "opening";
    EXPECT_EQ(sub->btnControl()->tag(), 3) << "play over a picture that never started";
    eachTellsOnce(
        {
            {"second: record", [&] { sub->ControlButtonClick(*sub->btnRecord()); }},
            {"second: capture", [&] { sub->ControlButtonClick(*sub->btnCapture()); }, true},
            {"second: capture key", [&] { tap('D'); }, true},
            {"second: record key", [&] { tap('A'); }},
            {"second: play", [&] { sub->ControlButtonClick(*sub->btnControl()); }},
        },
        Language->Msg.NotSupportResolution, [&] {
            EXPECT_FALSE(sub->VideoCap()->Recording());
            EXPECT_EQ(sub->btnControl()->tag(), 3);
        });
    delete sub;

    // The CCTV window on the same held camera.
    before = messageTexts().size();
    auto cctv = std::make_unique<TCCTVForm>(&f, f.Edition().Edition);
    settle(false);
    EXPECT_EQ(messageTexts().size(), before + 1) << "opening";
    eachTellsOnce(
        {
            {"cctv: SD", [&] { cctv->ControlButtonClick(*cctv->btnSD()); }},
            {"cctv: SD again", [&] { cctv->ControlButtonClick(*cctv->btnSD()); }},
            {"cctv: record", [&] { cctv->ControlButtonClick(*cctv->btnRecord()); }},
        },
        Language->Msg.NotSupportResolution,
        [&] { EXPECT_TRUE(cctv->btnSD()->visible()) << "the size the camera lists"; });
    EXPECT_TRUE(filesIn(records).empty());
    EXPECT_TRUE(filesIn(Config->Common.WorkPath.PathCCTV).empty());

    // Let go: the size chosen brings the picture, without a word.
    secondCamera->setBusy(false);
    before = messageTexts().size();
    cctv->ControlButtonClick(*cctv->btnSD());
    ASSERT_TRUE(pumpUntil([&] { return cctv->VideoCap()->Previewing(); }));
    EXPECT_EQ(cctv->VideoCap()->GetCurrentFormat().Width, 640);
    cctv.reset();
    settle(false);
    EXPECT_EQ(messageTexts().size(), before);

    // The second-camera window's play button starts a camera that was held when it opened.
    mainCamera->setBusy(false);
    secondCamera->setBusy(true);
    f.PreviewMenuClick(*f.Control("btnMenuPreview_SubCam"));
    settle(false);
    sub = f.FindSubCamera();
    ASSERT_NE(sub, nullptr);
    secondCamera->setBusy(false);
    before = messageTexts().size();
    sub->ControlButtonClick(*sub->btnControl());
    ASSERT_TRUE(pumpUntil([&] { return sub->btnControl()->tag() == 4; }));
    EXPECT_TRUE(sub->VideoCap()->Previewing());
    EXPECT_EQ(messageTexts().size(), before);
}

// Opened with no second camera chosen, the window says so once, and each of its buttons and hot
// keys tells that same failure once. Once the camera is chosen in the
// settings window, the open window takes it: its picture starts, and a still arrives.
TEST_F(SecondCamera, TheWindowFollowsTheCameraChosenInTheSettingsAndTellsItsAbsenceOncePerPress)
{
    dialogs.whileShown = [this] { app->processMessages(); };
    TMainForm& f = ready();
    Config->SubVideo.VideoDevice = -1;   // none chosen
    ASSERT_TRUE(f.Control("btnMenuPreview_SubCam"));
    f.PreviewMenuClick(*f.Control("btnMenuPreview_SubCam"));
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    TsubCamera* sub = f.FindSubCamera();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{Language->Msg.NotFoundCamera});
    EXPECT_FALSE(sub->VideoCap()->Previewing());

    struct Press {
        const char* name;
        std::function<void()> act;
    };
    const Press presses[] = {
        {"capture", [&] { sub->ControlButtonClick(*sub->btnCapture()); }},
        {"capture key", [&] { tap('D'); }},
        {"record", [&] { sub->ControlButtonClick(*sub->btnRecord()); }},
        {"record key", [&] { tap('A'); }},
        {"play", [&] { sub->ControlButtonClick(*sub->btnControl()); }},
        {"turn", [&] { sub->ControlButtonClick(*sub->btnRotate()); }},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        const size_t before = messageTexts().size();
        p.act();
        pumpUntil([] { return false; }, 200);
        const std::vector<std::string> all = messageTexts(), told(all.begin() + long(before), all.end());
        EXPECT_EQ(told, std::vector<std::string>{Language->Msg.NotFoundCamera});
        EXPECT_FALSE(sub->VideoCap()->Recording());
    }

    // The second camera chosen in the settings window and confirmed.
    bool chosen = false;
    f.OnSettingsCreate = [&](TSettingForm& s) {
        plat::core::Dispatcher::main().post([&] {
            plat::scene::testing::Driver d(s.sceneHost());
            ASSERT_TRUE(d.click("btnCamera_Sub")) << d.lastError();
            ASSERT_TRUE(d.click("PopupDevice_Item1")) << d.lastError();
            ASSERT_TRUE(d.click("btnApply")) << d.lastError();
            chosen = true;
        });
    };
    const size_t before = messageTexts().size();
    f.ShowSettings();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(Config->SubVideo.VideoDevice, 1);
    ASSERT_TRUE(pumpUntil([&] { return sub->VideoCap()->Previewing(); }));
    EXPECT_EQ(sub->VideoCap()->VideoDeviceIndex(), 1);
    EXPECT_TRUE(pumpUntil([&] { return sub->btnControl()->tag() == 4; })) << "pause over a running picture";
    tap('D');
    ASSERT_TRUE(pumpUntil([&] { return listed() == 1; }));
    EXPECT_EQ(messageTexts().size(), before) << "no camera in use, no other failure";
}
