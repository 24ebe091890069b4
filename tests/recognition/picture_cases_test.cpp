// The recognition library loads every picture of the shared table of pictures as the table says,
// decoding each once: good ones (the largest, unusual but valid ones) load at their size, damaged
// ones give -1, and ones beyond the limits give the size refusal.
#include "recognition/operations.h"
#include "support/picture_cases.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using test_support::PictureVerdict;

TEST(RecognitionPictures, EachPictureLoadsOrIsToldAsDamagedOrTooLarge)
{
    TempDir dir;
    int n = 0;
    for (const test_support::PictureCase& c : test_support::pictureCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path("case" + std::to_string(n++) + c.extension);
        std::ofstream(file, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
        cv::Mat picture;
        const int r = mirak::LoadPicture(file, picture);
        switch (c.verdict) {
        case PictureVerdict::Opens:
            ASSERT_EQ(r, 0);
            EXPECT_EQ(picture.cols, c.width);
            EXPECT_EQ(picture.rows, c.height);
            EXPECT_EQ(picture.type(), CV_8UC3);
            break;
        case PictureVerdict::Damaged:
            EXPECT_EQ(r, -1);
            EXPECT_TRUE(picture.empty());
            break;
        case PictureVerdict::TooLarge:
            EXPECT_EQ(r, mirak::kPictureSizeRefused);
            EXPECT_TRUE(picture.empty());
            break;
        }
    }
}

} // namespace
