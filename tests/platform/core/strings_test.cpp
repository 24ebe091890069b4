/*
 * Checks the rounding helpers and the small text, date and path helpers with fixed inputs. The
 * tests share no state and can run in any order.
 */
#include "platform/core/rounding.h"
#include "platform/core/strings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plat::core;

TEST(Strings, RoundHalfEven)
{
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where std::round would give 3
    // and 4.
    const std::pair<double, int64_t> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {7.0, 7}, {1e9 + 0.5, 1000000000},
    };
    for (auto [v, expected] : cases) {
        EXPECT_EQ(roundHalfEven(v), expected) << v;
        EXPECT_EQ(roundToInt(v), expected) << v;
    }
    EXPECT_EQ(roundHalfEven(std::nan("")), 0);
    // Converting a double that is out of range to an integer is undefined in C++, so the limits
    // are expected instead.
    EXPECT_EQ(roundHalfEven(1e300), INT64_MAX);
    EXPECT_EQ(roundHalfEven(-HUGE_VAL), INT64_MIN);
    // The int form stays within +-2^30, so that a rounded value plus a margin cannot overflow.
    EXPECT_EQ(roundToInt(std::nan("")), 0);
    // A tie between 1073741823 and 1073741824; the even one is 2^30, the limit itself.
    EXPECT_EQ(roundToInt(1073741823.5), 1 << 30);
    EXPECT_EQ(roundToInt(3e9), 1 << 30);
    EXPECT_EQ(roundToInt(-HUGE_VAL), -(1 << 30));
    EXPECT_EQ(roundToInt(1073741822.5), 1073741822);
}

TEST(Strings, TrimAndCase)
{
    EXPECT_EQ(trim(" \t MJPG \r\n"), "MJPG");
    EXPECT_EQ(trimLeft("  a "), "a ");
    EXPECT_EQ(trimRight("  a "), "  a");
    EXPECT_TRUE(sameText("Message17", "MESSAGE17"));
    EXPECT_FALSE(sameText("Pause", "Pauses"));
    EXPECT_EQ(upperCase("RES_MENU_draw"), "RES_MENU_DRAW");
    EXPECT_EQ(replaceAll("a\\b\\c", "\\", "/"), "a/b/c");
    // Matches are taken from the left without overlap: the first two letters become b and the
    // third stays.
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

TEST(Strings, FormatAndDateTime)
{
    EXPECT_EQ(format("(%dx%d)", 1280, 720), "(1280x720)");
    LocalTime t{2024, 3, 5, 7, 8, 9, 45};
    // Minutes are written nn, because mm is the month: 03 here, against 08 for the minutes.
    EXPECT_EQ(formatDateTime("yymmdd_hhnnss", t), "240305_070809");
    EXPECT_EQ(formatDateTime("yyyy-mm-dd zzz", t), "2024-03-05 045");
}

TEST(Strings, PathPieces)
{
    EXPECT_EQ(includeTrailingSlash("/a"), "/a/");
    EXPECT_EQ(includeTrailingSlash("/a/"), "/a/");
    // All trailing slashes go, but the root below keeps its one.
    EXPECT_EQ(excludeTrailingSlash("/a//"), "/a");
    EXPECT_EQ(excludeTrailingSlash("/"), "/");
    EXPECT_EQ(extractFilePath("/x/y/file.jpg"), "/x/y/");
    EXPECT_EQ(extractFileName("/x/y/file.jpg"), "file.jpg");
}
