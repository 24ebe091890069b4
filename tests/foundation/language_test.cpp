/*
 * Checks how TLanguage fills its captions: constructing one reads language.ini from the program
 * folder, and an absent key leaves the built-in Korean text. The entry table ties a section and
 * key to a string inside a TLanguage, so the tests can walk the fields without naming them. Since
 * reading happens in the constructor, a test has to write its file before it creates the object.
 * The last test drops the fixture and holds the shipped file against the defaults.
 */
#include "foundation/u_Language.h"

#include <set>

#include "foundation_fixture.h"
#include "platform/core/ini.h"
#include "platform/core/text.h"

using LanguageTest = FoundationFixture;

namespace {
// The fields of a that differ from b, as "SECTION/Key".
std::vector<std::string> differences(TLanguage& a, TLanguage& b)
{
    // Both objects are read through the same table, so the result follows table order; a key that
    // fills two fields appears twice when both change.
    std::vector<std::string> r;
    for (const TLanguageEntry& e : LanguageEntries())
        if (e.Field(a) != e.Field(b))
            r.push_back(std::string(e.Section) + "/" + e.Key);
    return r;
}
} // namespace

TEST_F(LanguageTest, TableHas199DistinctFieldsInTenSections)
{
    auto entries = LanguageEntries();
    EXPECT_EQ(entries.size(), 199u);
    TLanguage l;
    std::set<const std::string*> fields;
    std::set<std::string> sections, pairs;
    for (const TLanguageEntry& e : entries) {
        // The address identifies the field: two entries that filled the same string would collapse
        // into one set element and lower the count.
        fields.insert(&e.Field(l));
        sections.insert(e.Section);
        pairs.insert(std::string(e.Section) + "/" + e.Key);
    }
    EXPECT_EQ(fields.size(), 199u);     // every field filled exactly once
    EXPECT_EQ(sections.size(), 10u);
    EXPECT_EQ(pairs.size(), 198u);      // "Exit" of "COMPAREMENU" is read twice
    EXPECT_EQ(sizeof(TLanguage), 199 * sizeof(std::string));   // no field without an entry
}

TEST_F(LanguageTest, NoFileGivesKoreanDefaults)
{
    TLanguage l;    // the program folder is empty
    EXPECT_EQ(l.Common.btnYes, "확인");
    EXPECT_EQ(l.Common.btnNo, "아니오");
    EXPECT_EQ(l.MainMenu.Drawing, "판서");
    EXPECT_EQ(l.PlayerSubMenu.Pause, "일시정지");
    EXPECT_EQ(l.PreviewSubMenu.popupTransDraw.WIndow, "윈도우판서");
    EXPECT_EQ(l.TTS.Korean, "'한글'");
    EXPECT_EQ(l.Msg.NotSetting, "USB케이블이 빠졌거나 카메라 설정이 바르지 않습니다.\r\n설정 창에서 메인 카메라를 변경해 주세요");
    EXPECT_EQ(l.Msg.AlreadyBookMode, "현재 최고 해상도 모드인 북모드입니다.");
    EXPECT_EQ(l.Msg.Moxel.rfind("https://", l.Msg.Moxel.size() - 1) != std::string::npos, true);
    for (const TLanguageEntry& e : LanguageEntries())
        EXPECT_FALSE(e.Field(l).empty()) << e.Key;
}

TEST_F(LanguageTest, OneKeyChangesOneField)
{
    // Built while the folder is still empty, so it holds the defaults; created after the next line
    // it would pick up the changed message.
    TLanguage defaults;
    programFileText("language.ini", "[MESSAGE]\nMessage0=Quit?\n");
    TLanguage l;
    EXPECT_EQ(l.Msg.isExit, "Quit?");
    EXPECT_EQ(differences(l, defaults), std::vector<std::string>{"MESSAGE/Message0"});
}

TEST_F(LanguageTest, BookModeMessageFollowsTheCaption)
{
    programFileText("language.ini", "[SUBMENU]\nBookMode=Book mode\n");
    EXPECT_EQ(TLanguage().Msg.AlreadyBookMode, "현재 최고 해상도 모드인 Book mode입니다.");
    // This second file replaces the first. With Message17 present the text comes from the file,
    // and the caption is no longer worked into it.
    programFileText("language.ini", "[SUBMENU]\nBookMode=Book mode\n[MESSAGE]\nMessage17=Already in book mode\n");
    EXPECT_EQ(TLanguage().Msg.AlreadyBookMode, "Already in book mode");
}

TEST_F(LanguageTest, SectionsAreReadOnTheirOwn)
{
    programFileText("language.ini",
                    "[COMPAREMENU]\nExit=Close\nOpen=Open image\n"
                    "[playermenu]\nPAUSE=Hold\n"
                    "[SETTING]\nCancel=\n");
    TLanguage l;
    EXPECT_EQ(l.CompareMenu.WebBrowser.Exit, "Close");
    EXPECT_EQ(l.CompareMenu.Images.Exit, "Close");
    EXPECT_EQ(l.CompareMenu.Images.open, "Open image");
    EXPECT_EQ(l.PlayerSubMenu.Open, "열기");            // "Open" of other sections untouched
    EXPECT_EQ(l.DrawSubMenu.Open, "파일 열기");
    EXPECT_EQ(l.TTS.BtnLoadDoc, "열기");
    EXPECT_EQ(l.PlayerSubMenu.Pause, "Hold");          // names match without regard to case
    EXPECT_EQ(l.PreviewSubMenu.Pause, "일시 정지");
    EXPECT_EQ(l.Setting.btnCancel, "");                // empty value: empty caption
    EXPECT_EQ(l.Common.btnCancel, "취소");
}

TEST_F(LanguageTest, EveryEncodingGivesTheSameTable)
{
    // The outer double quotes of the value are dropped on reading; the single quotes inside them
    // stay.
    const std::string text = "[COMMON]\nbtnYes=예\n[TTS]\nKorean=\"'조선말'\"\n";
    for (auto e : {plat::core::TextEncoding::Utf8, plat::core::TextEncoding::Utf8Bom,
                   plat::core::TextEncoding::Utf16LeBom}) {
        programFileText("language.ini", plat::core::encodeText(text, e));
        TLanguage l;
        EXPECT_EQ(l.Common.btnYes, "예");
        EXPECT_EQ(l.TTS.Korean, "'조선말'");
    }
}

TEST(ShippedLanguage, HoldsEveryKeyWithItsDefault)
{
    // The program folder of the build holds the shipped file.
    std::string file = plat::core::joinPath(FoundationFixture::env("LUMI_PROGRAM_DIR"), "language.ini");
    ASSERT_TRUE(plat::core::fileExists(file));
    plat::core::IniFile ini(file);
    TLanguage shipped(file);
    TLanguage defaults(std::string("/nonexistent/language.ini"));
    for (const TLanguageEntry& e : LanguageEntries()) {
        // Needed beside the comparison below: a missing key would fall back to its default and
        // compare equal.
        EXPECT_TRUE(ini.valueExists(e.Section, e.Key)) << e.Key;
        std::string expected = e.Field(defaults);
        // Turns each line break into one space, so "a\r\nb" becomes "a b". The search starts from
        // the front each time and ends because the replacement holds no line break.
        for (size_t p; (p = expected.find("\r\n")) != std::string::npos;)
            expected.replace(p, 2, " ");       // a value in the file is one line
        EXPECT_EQ(e.Field(shipped), expected) << e.Section << "/" << e.Key;
    }
}
