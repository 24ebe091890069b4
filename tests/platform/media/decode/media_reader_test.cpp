/*
 * Reads media files written for the purpose and checks what comes back: the reason a file is
 * refused, the pictures with their times, seeking, and the size limits. One clip of 10 frames, 64
 * x 36 at 25 per second, is made for the whole suite and shared through static members, so a test
 * must leave it unchanged. The tests open it in readers of their own, pull pictures into an
 * AVFrame, turn its stamp into microseconds and hand it to a converter. Because the clip is
 * painted with a known grey level per frame, one centre pixel tells which picture arrived.
 */
#include "platform/core/temp_dir.h"
#include "platform/media/decode/media_reader.h"
#include "platform/media/decode/video_file_player.h"
#include "support/media/sample_clip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace plat::media;

namespace {

constexpr int kFrames = 10, kFps = 25, kWidth = 64, kHeight = 36;

class MediaReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<plat::core::TempDir>("media-reader");
        clip = dir->file("clip.avi");
        ASSERT_TRUE(test_media::writeSampleClip(clip, kWidth, kHeight, kFrames, kFps));
    }
    static void TearDownTestSuite() { dir.reset(); }

    // Needs tightly packed rows. For 64 x 36 the centre pixel is 18 * 64 + 32 = 1184, so green is
    // byte 4737 at four bytes a pixel and byte 3553 at three. Green is byte 1 in both BGRA and
    // BGR24, which lets one function serve both.
    static int centreGreen(const std::vector<uint8_t>& px, int bytesPerPixel)
    {
        return px[(size_t(kHeight / 2) * kWidth + kWidth / 2) * size_t(bytesPerPixel) + 1];
    }

    static inline std::unique_ptr<plat::core::TempDir> dir;
    static inline std::string clip;
};

TEST_F(MediaReaderTest, OpenTellsWhyAFileCannotBeRead)
{
    ASSERT_TRUE(plat::core::writeFile(dir->file("notes.avi"), std::string(4096, 'x')));
    // The two outer rates sit just past a limit, 3999 and 384001, while 2000000000 still fits an
    // int before the cast to uint32_t.
    for (int rate : {1, 3999, 44100, 384001, 2000000000})
        ASSERT_TRUE(test_media::writeSampleWav(dir->file("tone" + std::to_string(rate) + ".wav"), uint32_t(rate), 4000, 44100));
    struct Case {
        std::string file;
        bool video, sound;
        ReadError expected;
    };
    // The 44100 Hz tone opens with video and sound both asked for, so one stream of the kinds
    // wanted is enough; NoStreams is for a file that has none of them.
    const Case cases[] = {
        {"missing.avi", true, true, ReadError::Missing},
        {"", true, true, ReadError::Missing},
        {".", true, true, ReadError::Missing},   // a folder
        {"notes.avi", true, true, ReadError::Unreadable},
        // sound rates that no sound is recorded at are a damaged header
        {"tone1.wav", true, true, ReadError::Damaged},
        {"tone3999.wav", false, true, ReadError::Damaged},
        {"tone384001.wav", false, true, ReadError::Damaged},
        {"tone2000000000.wav", false, true, ReadError::Damaged},
        {"tone44100.wav", true, true, ReadError::None},
        // nothing asked for is there
        {"tone44100.wav", true, false, ReadError::NoStreams},
        {"clip.avi", false, true, ReadError::NoStreams},
        {"clip.avi", true, false, ReadError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.video ? " video" : "") + (c.sound ? " sound" : ""));
        MediaReader r;
        ReadOptions o;
        o.video = c.video;
        o.sound = c.sound;
        // The empty name is passed on as it is, so that open() sees an empty path rather than one
        // inside the folder.
        const std::string path = c.file.empty() ? c.file : c.file == "." ? dir->path() : dir->file(c.file);
        const bool opened = r.open(path, o);
        EXPECT_EQ(opened, c.expected == ReadError::None);
        EXPECT_EQ(r.error(), c.expected);
        EXPECT_EQ(r.isOpen(), opened);
    }
}

TEST_F(MediaReaderTest, PicturesComeInOrderWithTheirTimesAndConvert)
{
    MediaReader r;
    ASSERT_TRUE(r.open(clip, ReadOptions{}));
    EXPECT_EQ(r.width(), kWidth);
    EXPECT_EQ(r.height(), kHeight);
    // 10 frames at 25 per second last 400000 us; the tolerance is one frame period, 40000 us.
    EXPECT_NEAR(double(r.durationUs()), 400000.0, 40000.0);
    EXPECT_DOUBLE_EQ(r.frameRate(), kFps);
    PictureConverter bgra, bgr(PictureConverter::Pixels::Bgr24, PictureConverter::Filter::Nearest);
    AVFrame* f = av_frame_alloc();
    std::vector<uint8_t> a, b;
    int n = 0;
    for (; r.nextPicture(f); ++n) {
        SCOPED_TRACE(n);
        // Picture 3, for example, must be stamped 3 * 1000000 / 25 = 120000 us. The -1 passed here
        // equals no expected time, so getting it back fails the check.
        EXPECT_EQ(r.frameUs(f, r.videoTimeBase(), -1), int64_t(n) * 1000000 / kFps);
        ASSERT_TRUE(bgra.convert(f, a));
        ASSERT_TRUE(bgr.convert(f, b));
        ASSERT_EQ(a.size(), size_t(kWidth) * kHeight * 4);
        ASSERT_EQ(b.size(), size_t(kWidth) * kHeight * 3);
        EXPECT_NEAR(centreGreen(a, 4), test_media::sampleClipLevel(n, kFrames), 3);
        EXPECT_NEAR(centreGreen(b, 3), test_media::sampleClipLevel(n, kFrames), 3);
        EXPECT_EQ(a[3], 255);   // opaque
        av_frame_unref(f);
    }
    EXPECT_EQ(n, kFrames);
    EXPECT_FALSE(r.nextPicture(f));   // stays at the end
    // The last picture starts at 9 * 40000 = 360000 us, so the reader must have got past 300000.
    EXPECT_GT(r.readEndUs(), 300000);
    av_frame_free(&f);
}

TEST_F(MediaReaderTest, SeekMovesToAKeyFrameAtOrBeforeTheTime)
{
    MediaReader r;
    ASSERT_TRUE(r.open(clip, ReadOptions{}));
    AVFrame* f = av_frame_alloc();
    // One reader takes all the targets in turn, so it has to move backwards, forwards and from a
    // time before the start.
    for (int64_t target : {int64_t(280000), int64_t(0), int64_t(-5000000), int64_t(200000)}) {
        SCOPED_TRACE(target);
        r.seek(target);
        ASSERT_TRUE(r.nextPicture(f));
        const int64_t first = r.frameUs(f, r.videoTimeBase(), -1);
        EXPECT_LE(first, std::max<int64_t>(target, 0));
        int64_t t = first;
        // Walks from the key frame to the first picture at or after the target. The comma
        // expression releases the old picture before the next is read, and the loop also ends if
        // the pictures run out.
        while (t < target && (av_frame_unref(f), r.nextPicture(f)))
            t = r.frameUs(f, r.videoTimeBase(), -1);
        EXPECT_EQ(t, std::max<int64_t>(target, 0) / 40000 * 40000);
        av_frame_unref(f);
    }
    av_frame_free(&f);
}

// One set of limits for every reader: a picture beyond them is never allocated, by the reader, the
// converter or the video file player.
TEST_F(MediaReaderTest, PicturesBeyondTheLimitsAreRefusedEverywhere)
{
    struct Case {
        int w, h;
        bool fits;
    };
    // Both a side and the area are limited: 8192 x 8192 and 16384 x 4096 are the same 67108864
    // pixels and fit, one more column does not, and 16385 x 2 fails by its width alone. 65535 x
    // 65535 would overflow a signed 32-bit product.
    const Case cases[] = {{1, 1, true},      {7680, 4320, true},   {8192, 8192, true},  {16384, 4096, true},
                          {0, 10, false},    {10, -1, false},      {16385, 2, false},   {2, 16385, false},
                          {8193, 8192, false}, {16384, 16384, false}, {65535, 65535, false}};
    for (const Case& c : cases)
        EXPECT_EQ(pictureFits(c.w, c.h), c.fits) << c.w << "x" << c.h;

    // a frame that claims a size beyond the limits is not converted, and its target stays as it was
    uint8_t pixel[4] = {1, 2, 3, 4};
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_BGRA;
    f->width = 16385;
    f->height = 1;
    // Four bytes stand behind a frame that claims 16385 pixels, so the refusal has to come before
    // any pixel is read. The frame does not own this stack array, hence the pointer is cleared
    // before the frame is freed.
    f->data[0] = pixel;
    f->linesize[0] = 4;
    PictureConverter conv;
    std::vector<uint8_t> out(7, 9);
    EXPECT_FALSE(conv.convert(f, out));
    EXPECT_EQ(out, std::vector<uint8_t>(7, 9));
    f->data[0] = nullptr;
    av_frame_free(&f);

    // a real file of such pictures: nothing to show, for the reader and the video file player alike
    const std::string wide = dir->file("wide.nut");
    // 16400 is past the side limit of 16384 while the area stays tiny; 0.4 s at 5 per second makes
    // two pictures.
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=gray:s=16400x2:r=5:d=0.4 "
                            "-c:v rawvideo -pix_fmt gray '" + wide + "'";
    if (std::system(cmd.c_str()) != 0)
        GTEST_SKIP() << "the ffmpeg program could not write the file";
    MediaReader r;
    EXPECT_FALSE(r.open(wide, ReadOptions{}));
    EXPECT_EQ(r.error(), ReadError::NoStreams);
    VideoFilePlayer player;
    EXPECT_FALSE(player.open(wide));
}

} // namespace
