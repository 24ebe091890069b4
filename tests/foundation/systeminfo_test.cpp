/*
 * Checks the camera table from screen.sys and the addresses from urls.ini, both taken from the
 * program folder when a TSystemInfo or TUrls is constructed. A number that is missing or
 * unreadable falls back to its default, whereas an explicit -1 is kept and makes a size count as
 * not set. The last test uses the program folder of the environment instead of a temporary one.
 */
#include "foundation/u_systeminfo.h"
#include "foundation/u_urls.h"

#include "foundation_fixture.h"

using SystemInfoTest = FoundationFixture;
using Size = TSystemInfo::TResSize;

TEST_F(SystemInfoTest, NoFilesGiveTheDefaultTable)
{
    TSystemInfo s;
    EXPECT_EQ(s.Codec(), "MJPG");
    EXPECT_TRUE(s.ShowFOCUS());
    EXPECT_FALSE(s.ShowTTS());
    EXPECT_EQ(s.Size_RecordHD().Size, (Size{1280, 720}));
    EXPECT_EQ(s.Size_RecordFHD().Size, (Size{1920, 1080}));
    EXPECT_EQ(s.Size_HD().Size, (Size{1280, 720}));
    EXPECT_EQ(s.Size_FHD().Size, (Size{1920, 1080}));
    EXPECT_EQ(s.Size_UHD().Size, (Size{3280, 2460}));
    EXPECT_EQ(s.Size_Custom().Size, (Size{3280, 2460}));
    EXPECT_EQ(s.SubVideo().Size, (Size{640, 480}));
    EXPECT_TRUE(s.SubVideo().IsSet());
    EXPECT_EQ(s.CameraType(), 0);
    TUrls u;
    EXPECT_EQ(u.Classpulse(), "");
    EXPECT_EQ(u.Youtube(), "");
}

TEST_F(SystemInfoTest, ValuesFromTheFile)
{
    programFileText("screen.sys",
                    "[common]\ncodec =   YUY2  \nFOCUS=0\nHD_Width=0x500\nHD_Height=abc\n"
                    "UHD_Width=-1\nUHD_Height=2160\nCameraType=2\npID1=USB\\VID_1234\n"
                    "[TTS]\nTTS=5\n[SUBVIDEO]\nWidth=-1\n");
    TSystemInfo s;
    EXPECT_EQ(s.Codec(), "YUY2");
    EXPECT_FALSE(s.ShowFOCUS());
    EXPECT_TRUE(s.ShowTTS());
    // 0x500 is 5 * 256 = 1280, and abc falls back to 720.
    EXPECT_EQ(s.Size_HD().Size, (Size{1280, 720}));     // hexadecimal; a non-number gives the default
    EXPECT_EQ(s.CameraType(), 2);
    // The width is the -1 of the file; the section has no Height, so 480 is the default.
    EXPECT_EQ(s.SubVideo().Size, (Size{-1, 480}));
    struct Case { const TSystemInfo::TResInfo& r; bool set; };
    // One side of -1 is enough: UHD is -1 x 2160 and SubVideo is -1 x 480, and both count as not
    // set.
    const Case cases[] = {
        {s.Size_HD(), true}, {s.Size_FHD(), true}, {s.Size_UHD(), false}, {s.Size_Custom(), true},
        {s.SubVideo(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.r.IsSet(), c.set);
}

TEST_F(SystemInfoTest, AddressesAreReadAsTheyStand)
{
    programFileText("urls.ini", "[COMMON]\nClasspulse=https://a.example/x\nYoutube=\"https://v.example/up\"\n");
    TUrls u;
    EXPECT_EQ(u.Classpulse(), "https://a.example/x");
    EXPECT_EQ(u.Youtube(), "https://v.example/up");
}

TEST(ShippedCameraTable, OffersTheVirtualCameraSizes)
{
    TSystemInfo s;     // the build's program folder
    EXPECT_EQ(s.Codec(), "MJPG");
    // The built-in size is 3280 x 2460, so this value shows that the shipped file was read.
    EXPECT_EQ(s.Size_UHD().Size, (Size{3840, 2160}));
    EXPECT_TRUE(s.SubVideo().IsSet());
    EXPECT_TRUE(s.Size_Custom().IsSet());
}
