// The camera's still of a Motion-JPEG frame follows the one rule of damage every reader of pictures
// follows: each JPEG picture of the shared table of pictures gives a still exactly when it opens
// elsewhere (a frame that ends without its marker or is padded with zeros is whole; a frame cut
// short is not, padded or not).
#include "platform/gfx/bitmap.h"
#include "platform/media/capture/mjpeg_frame.h"
#include "support/picture_cases.h"

#include <gtest/gtest.h>

namespace {

TEST(StillPicture, EachJpegPictureGivesAStillExactlyWhenItOpens)
{
    for (const test_support::PictureCase& c : test_support::pictureCases()) {
        if (c.extension != ".jpg")
            continue;
        SCOPED_TRACE(c.name);
        plat::gfx::Bitmap still(2, 2, 0xFF123456u);
        const bool made = plat::capture::decodeMjpegPicture(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                           c.bytes.size(), still);
        EXPECT_EQ(made, c.verdict == test_support::PictureVerdict::Opens);
        if (made) {
            EXPECT_EQ(still.width(), c.width);
            EXPECT_EQ(still.height(), c.height);
            EXPECT_EQ(still.pixel(0, 0) >> 24, 0xFFu);   // opaque
        } else {
            EXPECT_EQ(still.width(), 2);   // unchanged
            EXPECT_EQ(still.pixel(0, 0), 0xFF123456u);
        }
    }
}

} // namespace
