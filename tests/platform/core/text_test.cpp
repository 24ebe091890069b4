/*
 * Checks that bytes in several encodings decode to the same UTF-8 text and encode back to the same
 * bytes, and that damaged input gives a defined result. Decoding reports the encoding it found,
 * which the tests pass back to encodeText.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

using namespace plat::core;

TEST(Text, DecodesEachEncodingToTheSameText)
{
    const std::string korean = "확인 OK \xF0\x9F\x98\x80";   // with a character beyond 16 bits
    const std::string utf16 = encodeText(korean, TextEncoding::Utf16LeBom);
    EXPECT_EQ(utf16.substr(0, 2), "\xFF\xFE");
    // Two bytes for the mark, then two for each of 8 units: 2 syllables, a blank, 2 letters, a
    // blank and a surrogate pair, 18 in all.
    EXPECT_EQ(utf16.size(), 2 + 2 * (2 + 1 + 2 + 1 + 2));
    struct Case { std::string bytes; TextEncoding encoding; };
    const Case cases[] = {
        {korean, TextEncoding::Utf8},
        {"\xEF\xBB\xBF" + korean, TextEncoding::Utf8Bom},
        {utf16, TextEncoding::Utf16LeBom},
    };
    for (const Case& c : cases) {
        DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.text, korean);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(encodeText(d.text, d.encoding), c.bytes);
    }
}

TEST(Text, Utf16WithoutMarkIsToldByItsZeroBytes)
{
    // "[A]\r\nk=확" in UTF-16, both byte orders, without a mark
    const std::string le("[\0A\0]\0\r\0\n\0k\0=\0\x55\xD6", 16), be("\0[\0A\0]\0\r\0\n\0k\0=\xD6\x55", 16);
    // The strings above give their length, 16 bytes for 8 characters, because a plain literal
    // would end at its first zero byte.
    struct Case { std::string bytes; TextEncoding encoding; } cases[] = {
        {le, TextEncoding::Utf16Le},
        {be, TextEncoding::Utf16Be},
        {"\xFE\xFF" + be, TextEncoding::Utf16BeBom},
    };
    for (const Case& c : cases) {
        DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.text, "[A]\r\nk=확") << int(c.encoding);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(encodeText(d.text, d.encoding), c.bytes);
    }
    // text without zero bytes stays UTF-8, Korean included
    EXPECT_EQ(decodeText("[메뉴]\n그리기=판서\n").encoding, TextEncoding::Utf8);
    EXPECT_EQ(decodeText("x").encoding, TextEncoding::Utf8);
}

TEST(Text, DamagedInputGivesReplacementsNotCrashes)
{
    EXPECT_EQ(decodeText("\xFF\xFE\x41").text, "");                         // odd byte dropped
    EXPECT_EQ(utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");                     // lone surrogate
    EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\xFFFD");                             // cut sequence
    // These bytes would spell U+D800, which UTF-8 does not allow, and each of the three becomes
    // its own replacement.
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");           // encoded surrogate
}

TEST(Text, LeftCountsCharacters)
{
    EXPECT_EQ(utf8Left("가나다abc", 2), "가나");
    EXPECT_EQ(utf8Left("ab", 5), "ab");
    // 0xD1 cannot continue the sequence begun by 0xC7, so the first byte stands alone.
    EXPECT_EQ(utf8Left("\xC7\xD1", 1), "\xC7");   // a stray byte counts as one
}
