// The board opens every picture of the shared table of pictures as the table says: good ones (the
// largest, unusual but valid ones) open at their size, damaged ones are refused, and ones beyond
// the limits are refused and told apart as too large, which the main window's message uses.
#include "board_fixture.h"

#include "platform/core/temp_dir.h"
#include "platform/gfx/codec.h"
#include "support/picture_cases.h"

#include <fstream>

namespace {

using test_support::PictureVerdict;

struct BoardPictures : board_test::BoardTest {};

TEST_F(BoardPictures, EachPictureOpensOrIsToldAsDamagedOrTooLarge)
{
    plat::core::TempDir dir("board_pictures");
    int n = 0;
    for (const test_support::PictureCase& c : test_support::pictureCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("case" + std::to_string(n++) + c.extension);
        std::ofstream(file, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
        // opened onto the board (fitted to the area that shows it)
        EXPECT_EQ(board->setBackground(file), c.verdict == PictureVerdict::Opens);
        // read whole, as the compare panel does
        plat::gfx::Bitmap whole;
        const bool read = plat::gfx::readPicture(file, whole);
        EXPECT_EQ(read, c.verdict == PictureVerdict::Opens);
        if (read) {
            EXPECT_EQ(whole.width(), c.width);
            EXPECT_EQ(whole.height(), c.height);
        }
        // what the refusal is told as
        EXPECT_EQ(plat::gfx::pictureFileTooLarge(file), c.verdict == PictureVerdict::TooLarge);
    }
}

} // namespace
