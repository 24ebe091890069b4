/*
 * Exercises IniFile against real files in a temporary folder. Tests put raw bytes on disk, open an
 * IniFile on that path, read or change values, and compare the answers or the bytes left on disk.
 * The write tests call updateFile before they look at the file, and some then read it back through
 * a new IniFile, so that the check rests on the disk and not on the object that wrote it.
 */
#include "platform/core/ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/temp_dir.h"
#include "platform/core/text.h"

using namespace plat::core;

namespace {

struct IniFixture : ::testing::Test {
    TempDir dir{"ini"};
    // Must stay below dir: members are initialised in declaration order and this one calls
    // dir.file.
    std::string path = dir.file("test.ini");
    // ASSERT_TRUE returns from put alone, so after a failed write the test is marked failed but
    // its body still runs on.
    void put(const std::string& bytes) { ASSERT_TRUE(writeFile(path, bytes)); }
    std::string content()
    {
        std::string s;
        // The result is ignored; a failed read shows up in the comparison made by the caller.
        readFile(path, s);
        return s;
    }
};

TEST_F(IniFixture, ReadingRules)
{
    // Longer than the 2047 characters that readString is expected to return, so the cut can be
    // seen.
    std::string longValue(3000, 'x');
    put("; comment line\n"
        "[Main]\n"
        "  Name  =   Value with blanks   \n"
        "name=second duplicate\n"
        "Empty=\n"
        "Quoted=\"  kept inside  \"\n"
        "Single='한글'\n"
        "Unbalanced=\"abc\n"
        "Backslash=a\\nb\n"
        "Long=" + longValue + "\n"
        ";Commented=1\n"
        "NoEquals\n"
        "[main]\n"
        "Other=in the second section of the same name\n"
        "[ Spaced ]\n"
        "k = v\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.loaded());
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"Main", "Name", "Value with blanks"},
        {"MAIN", "NAME", "Value with blanks"},          // case-insensitive, first duplicate wins
        {"Main", "Empty", ""},                         // empty value is not the default
        {"Main", "Quoted", "  kept inside  "},         // one pair of quotes removed
        {"Main", "Single", "한글"},
        {"Main", "Unbalanced", "\"abc"},
        {"Main", "Backslash", "a\\nb"},                // no escapes
        {"Main", "Commented", "default"},
        {"Main", "NoEquals", "default"},
        {"Main", "Other", "default"},                  // later sections of the same name are not seen
        {"Spaced", "K", "v"},
        {"Missing", "Name", "default"},
        {"Main", "Missing", "default"},
    };
    // The default is a word that appears nowhere in the file, which tells a missing key from one
    // that is present but empty.
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ini.readString("Main", "Long", ""), std::string(2047, 'x'));
    // An empty value still counts as existing, while a key behind a semicolon does not.
    EXPECT_TRUE(ini.valueExists("main", "empty"));
    EXPECT_FALSE(ini.valueExists("main", "Commented"));
    EXPECT_TRUE(ini.sectionExists("SPACED"));
}

TEST_F(IniFixture, LongValuesAreCutInCharactersNotBytes)
{
    std::string v;
    // Each of these characters takes three bytes in UTF-8 and one UTF-16 unit. A cut at 2047 bytes
    // would leave 682 whole characters, so the expected 2047 units prove that characters are
    // counted.
    for (int i = 0; i < 2100; ++i)
        v += "가";
    put("[S]\nK=" + v + "\n");
    EXPECT_EQ(utf8ToUtf16(IniFile(path).readString("S", "K", "")).size(), 2047u);
}

TEST_F(IniFixture, IntegersAndBooleans)
{
    put("[N]\n"
        "dec=42\nneg=-7\nplus=+5\nhex=0x1A\nHEX=0X1a\nffff=0xFFFFFFFF\n"
        "junk=12abc\nword=yes\nempty=\nspace=1 2\ndollar=$10\nbig=2147483648\nmin=-2147483648\n"
        "quoted=\"15\"\nlonghex=0x123456789\nbarehex=0x\n");
    IniFile ini(path);
    struct Case { const char* key; int32_t expected; };
    // Hexadecimal may fill all 32 bits, so 0xFFFFFFFF reads as -1, while decimal 2147483648 is one
    // above the int32_t maximum and gives the default 99. Text after the digits, as in 12abc or "1
    // 2", also gives the default instead of the leading number.
    const Case cases[] = {
        {"dec", 42}, {"neg", -7}, {"plus", 5}, {"hex", 26}, {"ffff", -1}, {"junk", 99}, {"word", 99},
        {"empty", 99}, {"space", 99}, {"dollar", 99}, {"big", 99}, {"min", INT32_MIN}, {"quoted", 15},
        {"longhex", 99}, {"barehex", 99}, {"missing", 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readInteger("n", c.key, 99), c.expected) << c.key;
    // A number other than zero is true: 42 here, and -1 from ffff below.
    EXPECT_TRUE(ini.readBool("N", "dec", false));
    // The same key is read with both defaults, since a single call could not tell the default from
    // a fixed answer.
    EXPECT_FALSE(ini.readBool("N", "word", false));     // not a number: the default
    EXPECT_TRUE(ini.readBool("N", "word", true));
    EXPECT_TRUE(ini.readBool("N", "ffff", false));
    EXPECT_FALSE(ini.readBool("N", "empty", false));
}

TEST_F(IniFixture, WritingKeepsEveryOtherLine)
{
    const std::string before =
        "; settings\n"
        "[COMMON]\n"
        "AddOn = 0\n"
        "Foreign=keep me\n"
        "\n"
        "[OTHER]\n"
        "x=1\n";
    put(before);
    IniFile ini(path);
    // The line is found without regard to case and keeps its key as AddOn, but it is rebuilt
    // without the blanks around the equals sign.
    ini.writeInteger("common", "ADDON", 1);        // in place, keeping the file's spelling
    ini.writeString("COMMON", "New", "added");      // appended to its section, before the blank line
    ini.writeBool("Fresh", "Flag", true);           // new section at the end
    // A line break kept in the value would put "lines" on a line of its own in the file, so it is
    // turned into a blank.
    ini.writeString("OTHER", "y", "two\nlines");    // one line only
    ini.updateFile();
    EXPECT_EQ(content(),
              "; settings\n"
              "[COMMON]\n"
              "AddOn=1\n"
              "Foreign=keep me\n"
              "New=added\n"
              "\n"
              "[OTHER]\n"
              "x=1\n"
              "y=two lines\n"
              "[Fresh]\n"
              "Flag=1\n");
    IniFile again(path);
    EXPECT_EQ(again.readInteger("COMMON", "AddOn", 0), 1);
    EXPECT_EQ(again.readString("Fresh", "flag", ""), "1");
}

TEST_F(IniFixture, WritingKeepsLineEndingsAndMissingFinalNewline)
{
    // CRLF after the first two lines and nothing after the last; the save may neither change the
    // line ends nor add one.
    put("[A]\r\nk=1\r\nlast=2");
    IniFile ini(path);
    ini.writeString("A", "k", "3");
    ini.updateFile();
    EXPECT_EQ(content(), "[A]\r\nk=3\r\nlast=2");
}

TEST_F(IniFixture, NewFileIsCreatedByTheFirstWrite)
{
    // Nothing has been put at path yet, so the object starts from a missing file and must still
    // accept writes.
    IniFile ini(path);
    ini.writeString("S", "K", "값");
    ini.updateFile();
    EXPECT_EQ(content(), "[S]\nK=값\n");
    EXPECT_EQ(readProfileString(path, "s", "k", ""), "값");
    EXPECT_EQ(IniFile(path).readInteger("s", "none", 5), 5);
}

TEST_F(IniFixture, EncodingsReadTheSameAndAreKeptOnWrite)
{
    const std::string text = "[MENU]\nDraw=판서\n";
    const TextEncoding encodings[] = {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom};
    for (TextEncoding e : encodings) {
        // Each pass overwrites the file from the pass before, so the Player key is new every time.
        put(encodeText(text, e));
        IniFile ini(path);
        EXPECT_EQ(ini.readString("MENU", "Draw", ""), "판서") << int(e);
        ini.writeString("MENU", "Player", "동영상");
        ini.updateFile();
        DecodedText d;
        ASSERT_TRUE(readTextFile(path, d));
        EXPECT_EQ(d.encoding, e);
        EXPECT_EQ(d.text, "[MENU]\nDraw=판서\nPlayer=동영상\n");
    }
}

TEST_F(IniFixture, InvalidUtf8BytesSurviveASave)
{
    // 0xC7 announces a two-byte sequence, but 0xD1 is not a continuation byte. Decoding to
    // replacement characters and saving those would lose the original bytes, even though the edit
    // touches another line.
    const std::string odd = "[X]\nlegacy=\xC7\xD1\xB1\xDB\nk=1\n";   // not UTF-8
    put(odd);
    IniFile ini(path);
    ini.writeString("X", "k", "2");
    ini.updateFile();
    EXPECT_EQ(content(), "[X]\nlegacy=\xC7\xD1\xB1\xDB\nk=2\n");
}

TEST_F(IniFixture, FailedSaveThrowsAndLeavesNoTrace)
{
    // The parent folder does not exist. Opening and writeString stay outside the try block,
    // because the error is expected from updateFile and not earlier.
    std::string missing = dir.file("no-such-folder/config.ini");
    IniFile ini(missing);
    ini.writeString("S", "K", "v");
    try {
        ini.updateFile();
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missing);
        EXPECT_EQ(e.file(), missing);
    }
}

TEST_F(IniFixture, SomethingThatIsNotAReadableFileIsNeverReplaced)
{
    // A folder at the path stands for something that exists but cannot be read as a file. Unlike a
    // missing file, it must make the save fail.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    IniFile ini(path);
    EXPECT_FALSE(ini.loaded());
    ini.writeString("S", "K", "v");
    EXPECT_THROW(ini.updateFile(), IniWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(IniFixture, SaveReplacesTheFileAndKeepsItsMode)
{
    put("[S]\nK=1\n");
    // Replacing a file through a temporary one would give it the mode of the new file unless the
    // old mode is carried over.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    IniFile ini(path);
    ini.writeString("S", "K", "2");
    ini.updateFile();
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    // The folder holds test.ini alone before the save, so a second entry would be a leftover.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);    // no temporary file left behind
}

TEST_F(IniFixture, ALinkedFileKeepsItsLink)
{
    std::string real = dir.file("real.ini");
    ASSERT_TRUE(writeFile(real, "[S]\nK=1\n"));
    // Renaming a new file onto the link would destroy the link and leave real.ini at K=1, so both
    // the link and the content of its target are checked.
    std::filesystem::create_symlink(real, path);
    IniFile ini(path);
    ini.writeString("S", "K", "2");
    ini.updateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readProfileString(real, "S", "K", ""), "2");
}

} // namespace
