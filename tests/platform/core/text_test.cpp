#include "platform/core/text.h"

#include <gtest/gtest.h>

using namespace plat::core;

TEST(Text, DecodesEachEncodingToTheSameText)
{
    const std::string korean = "확인 OK \xF0\x9F\x98\x80";   // with a character beyond 16 bits
    const std::string utf16 = encodeText(korean, TextEncoding::Utf16LeBom);
    EXPECT_EQ(utf16.substr(0, 2), "\xFF\xFE");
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

TEST(Text, DamagedInputGivesReplacementsNotCrashes)
{
    EXPECT_EQ(decodeText("\xFF\xFE\x41").text, "");                         // odd byte dropped
    EXPECT_EQ(utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");                     // lone surrogate
    EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\xFFFD");                             // cut sequence
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");           // encoded surrogate
}

TEST(Text, LengthAndLeftCountCharacters)
{
    EXPECT_EQ(utf8Length("가나다abc"), 6u);
    EXPECT_EQ(utf8Left("가나다abc", 2), "가나");
    EXPECT_EQ(utf8Left("ab", 5), "ab");
    EXPECT_EQ(utf8Length("\xC7\xD1"), 2u);
}
