// The record roads of the main window, headless with the virtual camera and microphone: the time
// display's format, the refusal of a turned picture, the desktop recording and the 5M edition's
// record entry.
#include "main_window_fixture.h"

#include <cstdio>

#include "platform/core/paths.h"
#include "platform/media/capture/devices.h"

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
        Config->Common.WorkPath.PathRecord = folder;
        Config->Common.RecordFrame = vrfHigh;
    }
};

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
        EXPECT_EQ(messageTexts().back(), Language->Msg.RecordFail);
        EXPECT_FALSE(samePixels(b->bitmap(), b->bitmapDown()));
        return;
    }
    EXPECT_TRUE(samePixels(b->bitmap(), b->bitmapDown()));
    pumpUntil([] { return false; }, 500);
    form->ToggleScreenRecord();
    EXPECT_EQ(form->FScreenRecord, nullptr);
    EXPECT_FALSE(samePixels(b->bitmap(), b->bitmapDown()));
}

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
    EXPECT_TRUE(messageTexts().empty());
}

}  // namespace
