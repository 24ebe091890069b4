// The capture road of the main window, headless with the virtual camera: the raw frame, the
// picture as shown and a selected rectangle written as named pictures and listed, distinct names
// within one second, and the unstraightened fallback when straightening is not available.
#include "main_window_fixture.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/u_capturenames.h"
#include "platform/core/clock.h"
#include "platform/core/temp_dir.h"
#include "platform/core/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/color.h"
#include "platform/media/capture/devices.h"
#include "platform/scene/viewers.h"

using plat::scene::testing::Driver;

namespace {

struct Capture : MainWindowFixture {
    plat::core::ManualClock clock;   // the time stamps of the names
    // the window's workers pace themselves in real time; only the test moves this clock
    const bool clockOwned = (clock.advanceOnlyFromThisThread(), true);
    plat::core::ScopedClock scopedClock{clock};
    std::string folder;

    void ready(TKESTACaptureType type)
    {
        create();
        showAndWaitReady();
        clock.setLocal({2025, 3, 1, 9, 5, 7, 0});
        folder = home.path() + "/captures";
        Config->Common.WorkPath.PathCapture = folder;
        Config->Common.WorkPath.chkOverwrite = false;
        Config->Common.CaptureType = type;
    }
    plat::scene::ImageListBox& list()
    {
        return *dynamic_cast<plat::scene::ImageListBox*>(form->Control("lbCaptureList"));
    }
    void clickCapture(size_t expectItems)
    {
        Driver d = driver();
        ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
        ASSERT_TRUE(pumpUntil([&] { return list().count() == expectItems; }, 30000));
    }
    // The virtual camera's test page at a point away from its moving bar, against the picture.
    static void expectTestPage(const plat::gfx::Bitmap& pic, int w, int h)
    {
        std::vector<uint8_t> page(size_t(w) * h * 3);
        plat::capture::drawTestPage(page.data(), w, h, 0, 0);
        for (auto [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}}) {
            const int x = int(w * fx), y = int(h * fy);
            const uint8_t* p = &page[(size_t(y) * w + x) * 3];
            const plat::gfx::Color32 c = pic.pixel(x, y);
            EXPECT_NEAR(plat::gfx::redOf(c), p[2], 40) << x << "," << y;
            EXPECT_NEAR(plat::gfx::greenOf(c), p[1], 40) << x << "," << y;
            EXPECT_NEAR(plat::gfx::blueOf(c), p[0], 40) << x << "," << y;
        }
    }
};

TEST_F(Capture, RawFramesAreWrittenListedAndNamedApartWithinOneSecond)
{
    ready(ocCaptureVideo);
    ASSERT_NO_FATAL_FAILURE(clickCapture(1));
    ASSERT_NO_FATAL_FAILURE(clickCapture(2));
    EXPECT_TRUE(form->IsCaptureListVisible());
    const std::string first = folder + "/Main_250301_090507.JPG", second = folder + "/Main_250301_090507_1.JPG";
    EXPECT_EQ(list().item(0).tagString, first);
    EXPECT_EQ(list().item(1).tagString, second);
    EXPECT_EQ(list().selectedIndex(), 1);
    for (const std::string& f : {first, second}) {
        plat::gfx::Bitmap pic;
        ASSERT_TRUE(plat::gfx::readPicture(f, pic)) << f;
        EXPECT_EQ(pic.width(), 1920);
        EXPECT_EQ(pic.height(), 1080);
        expectTestPage(pic, 1920, 1080);
    }
}

TEST_F(Capture, AStillThatCannotBeWrittenIsToldAndOpensNoList)
{
    ready(ocCaptureVideo);
    // A capture folder below a plain file cannot be made or written, whoever runs the program.
    const std::string blocker = home.path() + "/not-a-folder";
    if (FILE* f = std::fopen(blocker.c_str(), "w"))
        std::fclose(f);
    folder = blocker + "/captures";
    Config->Common.WorkPath.PathCapture = folder;
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); }, 30000));
    EXPECT_EQ(messageTexts().back(), StillNotWrittenText + folder + "/Main_250301_090507.JPG");
    EXPECT_FALSE(form->IsCaptureListVisible());
    EXPECT_EQ(list().count(), 0u);
}

// The capture folder is a shared one (everyone may write it, and it keeps its entries to their
// owners) and another user planted a link named as the capture of the fixed name, leading to a
// file of the user's: the capture is refused and told, and that file stays byte for byte.
TEST_F(Capture, ALinkAnotherUserPlantedAtTheFixedNameIsNotFollowed)
{
    ready(ocCaptureVideo);
    folder = home.path() + "/shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string victim = home.path() + "/notes.txt", planted = folder + "/Image.JPG";
    ASSERT_TRUE(plat::core::writeFile(victim, "the user's own notes"));
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    // The planter: another user than the one running (and than the folder's owner).
    const uid_t other = ::geteuid() == 0 ? 42421 : 0;
    if (::lchown(planted.c_str(), other, other) != 0)
        GTEST_SKIP() << "needs the rights to give the link to another user (the tests run as root in CI)";
    Config->Common.WorkPath.PathCapture = folder;
    Config->Common.WorkPath.chkOverwrite = true;
    Config->Common.WorkPath.Filename = "Image";
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !messageTexts().empty(); }, 30000));
    EXPECT_EQ(messageTexts().back(), StillNotWrittenText + planted);
    std::string after;
    ASSERT_TRUE(plat::core::readFile(victim, after));
    EXPECT_EQ(after, "the user's own notes");
    struct stat st {};
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(list().count(), 0u);
}

// With no camera a still of any kind and a recording are refused with the notice that the camera
// is not set, instead of waiting silently for a frame that never comes.
TEST_F(Capture, WithNoCameraStillsAndRecordingsTellTheCameraIsNotSet)
{
    const std::string ini = home.path() + "/no-camera.ini";
    plat::core::writeFile(ini, "[Devices]\nRealCameras=0\nCameras=0\n");
    setenv("LUMI_VIRTUAL_DEVICES", ini.c_str(), 1);
    plat::capture::reloadVirtualDevices();
    for (TKESTACaptureType type : {ocCapture, ocCaptureRect, ocCaptureVideo}) {
        SCOPED_TRACE(int(type));
        if (!form)
            ready(type);
        Config->Common.CaptureType = type;
        ASSERT_FALSE(form->FVideoCap->Previewing());
        const size_t before = messageTexts().size();
        Driver d = driver();
        ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
        ASSERT_EQ(messageTexts().size(), before + 1);
        EXPECT_EQ(messageTexts().back(), Language->Msg.NotSetting);
        EXPECT_FALSE(form->IsSelectionMode());
        pumpUntil([] { return false; }, 200);
        EXPECT_EQ(list().count(), 0u);
        EXPECT_FALSE(form->IsCaptureListVisible());
    }
    Driver d = driver();
    const size_t before = messageTexts().size();
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
    ASSERT_EQ(messageTexts().size(), before + 1);
    EXPECT_EQ(messageTexts().back(), Language->Msg.NotSetting);
    EXPECT_FALSE(form->PopupByName("PopupPreview_Record")->isOpen());
    form->StartRecord(21);
    EXPECT_EQ(messageTexts().size(), before + 2);
    EXPECT_FALSE(form->FVideoCap->Recording());
    EXPECT_FALSE(form->lblWaiting()->visible());
}

TEST_F(Capture, ThePictureAsShownIsThePanelWithTheZoomedFrameWhereItIsShown)
{
    ready(ocCapture);
    TCustomVideoCap& cap = *form->FVideoCap;
    cap.SetZoom(0.5f);   // 960 x 540, smaller than the panel: centred on the background
    const TPoint at = cap.Location();
    const auto panel = form->pnlVideo()->bounds();   // before the list narrows it
    ASSERT_NO_FATAL_FAILURE(clickCapture(1));
    plat::gfx::Bitmap pic;
    ASSERT_TRUE(plat::gfx::readPicture(list().item(0).tagString, pic));
    ASSERT_EQ(pic.width(), panel.width());
    ASSERT_EQ(pic.height(), panel.height());
    ASSERT_GT(at.X, 10);
    const plat::gfx::Color32 bg = cap.BackgroundColor(), corner = pic.pixel(2, 2);
    EXPECT_NEAR(plat::gfx::redOf(corner), plat::gfx::redOf(bg), 40);
    EXPECT_NEAR(plat::gfx::greenOf(corner), plat::gfx::greenOf(bg), 40);
    std::vector<uint8_t> page(size_t(1920) * 1080 * 3);
    plat::capture::drawTestPage(page.data(), 1920, 1080, 0, 0);
    for (auto [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}}) {
        const uint8_t* p = &page[(size_t(1080 * fy) * 1920 + size_t(1920 * fx)) * 3];
        const plat::gfx::Color32 c = pic.pixel(at.X + int(960 * fx), at.Y + int(540 * fy));
        EXPECT_NEAR(plat::gfx::redOf(c), p[2], 48) << fx << "," << fy;
        EXPECT_NEAR(plat::gfx::greenOf(c), p[1], 48) << fx << "," << fy;
        EXPECT_NEAR(plat::gfx::blueOf(c), p[0], 48) << fx << "," << fy;
    }
}

TEST_F(Capture, RectangleModeSavesEachSelectionUntilSwitchedOff)
{
    ready(ocCaptureRect);
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
    EXPECT_TRUE(form->IsSelectionMode());
    form->FVideoCap->OnSelectionRect(form->FVideoCap.get(), TRect{100, 50, 420, 290});
    ASSERT_TRUE(pumpUntil([&] { return list().count() == 1; }, 30000));
    form->FVideoCap->OnSelectionRect(form->FVideoCap.get(), TRect{0, 0, 64, 64});
    ASSERT_TRUE(pumpUntil([&] { return list().count() == 2; }, 30000));
    plat::gfx::Bitmap pic;
    ASSERT_TRUE(plat::gfx::readPicture(list().item(0).tagString, pic));
    EXPECT_EQ(pic.width(), 320);
    EXPECT_EQ(pic.height(), 240);
    ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
    EXPECT_FALSE(form->IsSelectionMode());
}

// The recognition library in the program folder straightens the camera's page: the still is
// listed with its file, nothing is told, and the temporary picture is gone.
TEST_F(Capture, AStraightenedStillIsSavedAndItsTemporaryPictureRemoved)
{
    ready(ocCaptureVideo);
    Config->Common.HorizontalSlope = true;
    ASSERT_NO_FATAL_FAILURE(clickCapture(1));
    EXPECT_TRUE(plat::core::fileExists(list().item(0).tagString));
    EXPECT_FALSE(plat::core::fileExists(MakeTempCaptureFileName()));
    EXPECT_TRUE(messageTexts().empty());
}

// A small selected rectangle holds no straight line the library can find: the still is saved as
// it is, listed, and the user is told once, with the file and the reason.
TEST_F(Capture, AStillThatCannotBeStraightenedIsSavedAsItIsAndTold)
{
    ready(ocCaptureRect);
    Config->Common.HorizontalSlope = true;
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
    form->FVideoCap->OnSelectionRect(form->FVideoCap.get(), TRect{100, 100, 164, 164});
    ASSERT_TRUE(pumpUntil([&] { return list().count() == 1 && !messageTexts().empty(); }, 30000));
    const std::string name = folder + "/Main_250301_090507.JPG";
    EXPECT_EQ(list().item(0).tagString, name);
    plat::gfx::Bitmap pic;
    ASSERT_TRUE(plat::gfx::readPicture(name, pic));
    EXPECT_EQ(pic.width(), 64);
    EXPECT_FALSE(plat::core::fileExists(MakeTempCaptureFileName()));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{StillNotStraightenedText + name +
                                                       "\r\n이미지 각도 보정 : 직선을 찾을 수 없슴"});
}

}  // namespace
