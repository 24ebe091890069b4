/*
 * Drives TConfig against a real config.ini in the fixture's documents folder: the constructor
 * reads it, replaces unusable values and makes the folders, and Save or the destructor writes it
 * back. Tests either prepare the text with configText and look at the loaded fields, or change a
 * field and look at the file. An inner scope around a TConfig is there to make the destructor save
 * before the file is read. Monitors are faked throughout, because the monitor index and the stored
 * window are judged against them.
 */
#include "foundation/u_Config.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "foundation_fixture.h"
#include "platform/core/ini.h"
#include "platform/core/log.h"

using plat::core::ScreenRect;

namespace {

struct ConfigTest : FoundationFixture {
    // Two monitors side by side; the primary is the second in the list.
    plat::core::FakeMonitors screens{{{1920, 0, 3840, 1080}, {0, 0, 1920, 1080}}, 1};
    // Must stay below screens: members are initialised in the order of their declaration, and this
    // one is built from it.
    plat::core::ScopedMonitors useScreens{screens};
    std::string data() const { return documents() + "/Lumivue UHD 8M"; }
    std::string file() const { return data() + "/config.ini"; }
    void configText(const std::string& text)
    {
        // A test may write its file before any TConfig has made the folder. A failed assertion
        // below leaves only this helper, and the calling test goes on.
        plat::core::forceDirectories(data());
        ASSERT_TRUE(plat::core::writeFile(file(), text));
    }
    std::string fileText() const
    {
        std::string s;
        plat::core::readFile(file(), s);
        return s;
    }
};

// Counts '=' characters, which equals the number of keys only while no value or comment contains
// one.
size_t keyCount(const std::string& text)
{
    size_t n = 0;
    // The step past each hit is needed, as find would otherwise return the same position for ever.
    for (size_t p = 0; (p = text.find('=', p)) != std::string::npos; ++p)
        ++n;
    return n;
}

} // namespace

TEST_F(ConfigTest, NoFileGivesDefaultsAndFolders)
{
    for (bool secondCamera : {true, false}) {
        // The first round's objects save when they go out of scope and leave a CCTV folder behind.
        // Without the removal the second round would start with a file, and its check that no CCTV
        // folder is made would fail.
        std::filesystem::remove_all(data());
        TConfig c(data(), secondCamera);
        EXPECT_EQ(c.Common.AddOn, oaSpotlight);
        EXPECT_EQ(c.Common.CaptureType, ocCapture);
        EXPECT_EQ(c.Common.DefaultURL, kDefaultURL);
        EXPECT_EQ(c.Common.RecordCodec, -1);
        // Not a fixed default but the position of the primary monitor in the faked list.
        EXPECT_EQ(c.Common.MonitorIdx, 1);
        EXPECT_FALSE(c.Common.WorkPath.chkOverwrite);
        EXPECT_EQ(c.Common.WorkPath.Filename, "Image");
        EXPECT_EQ(c.Common.RecordFrame, vrfMedium);
        EXPECT_FALSE(c.Common.HorizontalSlope);
        EXPECT_EQ(c.Common.CustomState, -1);
        EXPECT_EQ(c.Common.CustomBoundRect, (ScreenRect{-1, -1, -1, -1}));
        EXPECT_EQ(c.Common.MicVolume, 70);
        EXPECT_EQ(c.MainVideo, (TVideoInfo{0, 1, 0, 0}));
        EXPECT_EQ(c.SubVideo, (TVideoInfo{1, 0, 1, 0}));
        EXPECT_EQ(c.Thickness, (TThicknessInfo{2, 4, 6, 8, 15}));
        const TPathInfo& w = c.Common.WorkPath;
        EXPECT_EQ(w.Path, data());
        EXPECT_EQ(w.PathCapture, data() + "/Capture");
        EXPECT_EQ(w.PathRecord, data() + "/Mp4");
        EXPECT_EQ(w.PathCCTV, data() + "/CCTV");
        EXPECT_TRUE(plat::core::directoryExists(w.PathCapture));
        EXPECT_TRUE(plat::core::directoryExists(w.PathRecord));
        // PathCCTV is filled in either case; the folder itself is made only for a second camera.
        EXPECT_EQ(plat::core::directoryExists(w.PathCCTV), secondCamera);
        EXPECT_FALSE(plat::core::fileExists(file()));     // loading creates no file
        c.Save();
        // 21 keys in COMMON and 4 in each of the two video sections.
        EXPECT_EQ(keyCount(fileText()), 29u);
        TConfig again(data(), secondCamera);
        EXPECT_EQ(again.Common, c.Common);
        EXPECT_EQ(again.MainVideo, c.MainVideo);
        EXPECT_EQ(again.SubVideo, c.SubVideo);
        EXPECT_EQ(again.Thickness, c.Thickness);
    }
}

TEST_F(ConfigTest, KeysAreWrittenInOrder)
{
    { TConfig c(data(), true); }    // the destructor saves
    // Compares the whole text, so a new, moved or renamed key shows up here. Of the folders only
    // the capture path is stored; those for Mp4 and CCTV are not written.
    EXPECT_EQ(fileText(),
              "[COMMON]\nAddOn=0\nCaptureType=0\nURL=" + std::string(kDefaultURL) + "\nRecordCodec=-1\n"
              "PathCapture=" + data() + "/Capture\nRecordFrame=1\nOverwrite=0\nFilename=Image\n"
              "HorizontalSlope=0\nMonitorIdx=1\nCustomState=-1\nBoundRect_Left=-1\nBoundRect_Top=-1\n"
              "BoundRect_Right=-1\nBoundRect_Bottom=-1\nMicVolume=70\n"
              "Thickness1=2\nThickness2=4\nThickness3=6\nThickness4=8\nThickness5=15\n"
              "[MAIN_VIDEO]\nVideoDevice=0\nVideoResolution=1\nAudioDevice=0\nAudioFormat=0\n"
              "[SUB_VIDEO]\nVideoDevice=1\nVideoResolution=0\nAudioDevice=1\nAudioFormat=0\n");
}

TEST_F(ConfigTest, ValuesAreReadByTheIniRules)
{
    // Mixes decimal, hexadecimal with either case of the x, text that is no number, and a section
    // name in lower case that must still be found as MAIN_VIDEO.
    configText("[COMMON]\nOverwrite=yes\nAddOn=0x1\nRecordFrame=258\nCaptureType=7\nMonitorIdx=5\n"
               "HorizontalSlope=2\nMicVolume=abc\nRecordCodec=0X10\n[main_video]\nAudioDevice=-1\n");
    TConfig c(data(), true);
    EXPECT_FALSE(c.Common.WorkPath.chkOverwrite);         // not a number: the default
    EXPECT_EQ(c.Common.AddOn, oaBlind);
    EXPECT_EQ(c.Common.RecordFrame, vrfHigh);             // the low byte of 258
    EXPECT_EQ(int(c.Common.CaptureType), 7);              // kept as read, outside its list
    EXPECT_EQ(c.Common.MonitorIdx, 1);                    // no monitor 5: the primary
    EXPECT_TRUE(c.Common.HorizontalSlope);
    EXPECT_EQ(c.Common.MicVolume, 70);
    EXPECT_EQ(c.Common.RecordCodec, 16);
    EXPECT_EQ(c.MainVideo.AudioDevice, -1);
    c.Save();
    plat::core::IniFile saved(file());
    // Saving stores the corrected values, 1 for monitor 5 and 2 for 258, while the 7 goes back as
    // it came. The default of -9 keeps a missing key from passing as a match.
    EXPECT_EQ(saved.readInteger("COMMON", "MonitorIdx", -9), 1);
    EXPECT_EQ(saved.readString("COMMON", "CaptureType", ""), "7");
    EXPECT_EQ(saved.readString("COMMON", "RecordFrame", ""), "2");
}

TEST_F(ConfigTest, MonitorIndexRule)
{
    struct Case { const char* value; int expected; };
    // Two monitors make 0 and 1 valid. As the fallback is also 1, only the row with 0 proves that
    // a stored index is used.
    const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"-1", 1}, {"junk", 1}};
    for (const Case& c : cases) {
        configText(std::string("[COMMON]\nMonitorIdx=") + c.value + "\n");
        // The temporary saves over the file at the end of this statement, so each round writes its
        // text afresh.
        EXPECT_EQ(TConfig(data(), true).Common.MonitorIdx, c.expected) << c.value;
    }
}

TEST_F(ConfigTest, StoredWindowMustMeetAMonitor)
{
    struct Case { ScreenRect r; int state; bool kept; };
    // Together the monitors cover x from 0 to 3840 and y from 0 to 1080, right and bottom edges
    // excluded. A window from -900 to 0 therefore ends just where they begin, and one with its top
    // at 1080 starts just below them.
    const Case cases[] = {
        {{100, 100, 900, 700}, 0, true},
        {{2000, 100, 2900, 700}, 1, true},          // on the other monitor
        {{-900, 100, -100, 700}, 0, false},         // left of every monitor
        {{-900, 100, 0, 700}, 0, false},            // touches only at the exclusive edge
        {{900, 100, 900, 700}, 0, false},           // right not greater than left
        {{900, 100, 100, 700}, 0, false},
        {{100, 1080, 900, 1500}, 0, false},         // below both monitors
        {{-1, -1, -1, -1}, 0, false},
    };
    for (const Case& c : cases) {
        configText("[COMMON]\nCustomState=" + std::to_string(c.state) +
                   "\nBoundRect_Left=" + std::to_string(c.r.left) + "\nBoundRect_Top=" + std::to_string(c.r.top) +
                   "\nBoundRect_Right=" + std::to_string(c.r.right) +
                   "\nBoundRect_Bottom=" + std::to_string(c.r.bottom) + "\n");
        TConfig cfg(data(), true);
        if (c.kept) {
            EXPECT_EQ(cfg.Common.CustomBoundRect, c.r);
            EXPECT_EQ(cfg.Common.CustomState, c.state);
        } else {
            EXPECT_EQ(cfg.Common.CustomBoundRect, (ScreenRect{-1, -1, -1, -1})) << c.r.left << "," << c.r.right;
            // Window and state are dropped together: the rejected rows store state 0 and still
            // load as -1.
            EXPECT_EQ(cfg.Common.CustomState, -1);
        }
    }
}

TEST_F(ConfigTest, NoMonitorsResetTheWindow)
{
    plat::core::FakeMonitors none;
    plat::core::ScopedMonitors use(none);
    // The rectangle is well formed and would meet the primary of the fixture's pair, so only the
    // empty monitor list can reject it.
    configText("[COMMON]\nCustomState=0\nBoundRect_Left=0\nBoundRect_Top=0\nBoundRect_Right=10\nBoundRect_Bottom=10\n");
    TConfig c(data(), true);
    EXPECT_EQ(c.Common.CustomState, -1);
    EXPECT_EQ(c.Common.MonitorIdx, 0);
}

TEST_F(ConfigTest, ACaptureFolderChosenInTheSettingsSurvivesARestartWhileItExists)
{
    const std::string chosen = data() + "/chosen";
    // The folder has to exist before the reload, since a missing one is replaced by the default.
    ASSERT_TRUE(plat::core::forceDirectories(chosen));
    {
        TConfig c(data(), true);
        c.Common.WorkPath.PathCapture = chosen;   // as the settings window stores it
    }
    EXPECT_EQ(TConfig(data(), true).Common.WorkPath.PathCapture, chosen);

    // A folder that is gone, a relative or an empty value: the data folder's "Capture", made.
    for (const char* stored : {"/elsewhere/not/there", "relative/folder", ""}) {
        configText(std::string("[COMMON]\nPathCapture=") + stored + "\n");
        TConfig c(data(), true);
        EXPECT_EQ(c.Common.WorkPath.PathCapture, data() + "/Capture") << stored;
        EXPECT_TRUE(plat::core::directoryExists(c.Common.WorkPath.PathCapture));
        // The replacement reaches the file as well, so the unusable path does not come back at the
        // next load.
        c.Save();
        EXPECT_EQ(plat::core::IniFile(file()).readString("COMMON", "PathCapture", ""), data() + "/Capture");
    }
}

TEST_F(ConfigTest, SaveKeepsForeignContent)
{
    configText("; written by hand\n[COMMON]\nMicVolume=30\nFutureKey=x y z\n\n[PLUGIN]\nkey=\"quoted\"\n");
    {
        TConfig c(data(), true);
        EXPECT_EQ(c.Common.MicVolume, 30);
        // Zero differs from both the 30 in the file and the default of 70, and must be saved like
        // any other value.
        c.Common.MicVolume = 0;
    }
    std::string text = fileText();
    // rfind with position 0 tests for a prefix: MicVolume is changed on its own line, and the
    // comment and the unknown key keep their places.
    EXPECT_EQ(text.rfind("; written by hand\n[COMMON]\nMicVolume=0\nFutureKey=x y z\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n\n[PLUGIN]\nkey=\"quoted\"\n"), std::string::npos) << text;
    // The 29 settings, FutureKey and the plugin's key; MicVolume must not appear a second time.
    EXPECT_EQ(keyCount(text), 31u);
}

// UTF-16 of ASCII text, byte by byte, in either order, with the mark or without.
std::string utf16Bytes(const std::string& ascii, bool bigEndian, bool mark)
{
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : ascii) {
        // Appended as single characters, because a C string would end at the zero byte. 'M'
        // becomes 4D 00 in little-endian order and 00 4D in big-endian order.
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

TEST_F(ConfigTest, Utf16SettingsAreReadAndWrittenBackInTheirOwnEncoding)
{
    struct Case { const char* name; bool bigEndian, mark; } cases[] = {
        {"little-endian without mark", false, false},
        {"big-endian with mark", true, true},
        {"big-endian without mark", true, false},
        {"little-endian with mark", false, true},
    };
    for (const auto& k : cases) {
        configText(utf16Bytes("[COMMON]\r\nMicVolume=33\r\nHandWritten=yes\r\n", k.bigEndian, k.mark));
        {
            TConfig c(data(), true);
            EXPECT_EQ(c.Common.MicVolume, 33) << k.name;
            c.Common.MicVolume = 44;
        }
        const std::string bytes = fileText();
        // the whole file in the encoding it came in: no UTF-8 lines appended after the UTF-16 text
        ASSERT_EQ(bytes.size() % 2, 0u) << k.name;
        std::string ascii;
        const size_t from = k.mark ? 2 : 0;
        if (k.mark) {
            EXPECT_EQ(bytes.substr(0, 2), k.bigEndian ? "\xFE\xFF" : "\xFF\xFE") << k.name;
        }
        for (size_t i = from; i + 1 < bytes.size(); i += 2) {
            // The high half of each unit is zero for ASCII text; a stray UTF-8 line would put
            // letters there.
            EXPECT_EQ(bytes[k.bigEndian ? i : i + 1], '\0') << k.name << " at " << i;
            ascii += bytes[k.bigEndian ? i + 1 : i];
        }
        EXPECT_EQ(ascii.rfind("[COMMON]\r\nMicVolume=44\r\nHandWritten=yes\r\n", 0), 0u) << k.name << ascii;
        EXPECT_EQ(keyCount(ascii), 30u) << k.name;   // the settings and the hand-written key, once each
        TConfig again(data(), true);
        EXPECT_EQ(again.Common.MicVolume, 44) << k.name;
    }
}

TEST_F(ConfigTest, FailedSaveKeepsThePreviousFileWhole)
{
    const std::string before = "[COMMON]\nMicVolume=30\n";
    configText(before);
    // Lives to the end of the test, so the save in its destructor comes after the limit is lifted
    // and the file has been compared.
    TConfig c(data(), true);
    c.Common.MicVolume = 10;
    // Files may not grow beyond 16 bytes: writing the new file fails half-way.
    struct sigaction ignore {}, old {};
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, and Save can report it.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    // The outcome is kept in a flag and checked once the limit is back, since the limit holds for
    // every file the process writes.
    bool threw = false;
    try {
        c.Save();
    } catch (const plat::core::IniWriteError& e) {
        threw = true;
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file());
    }
    // The limit goes first: with the signal's old action back too early, a long write could still
    // end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_TRUE(threw);
    EXPECT_EQ(fileText(), before);
    // config.ini and the folders Capture, Mp4 and CCTV; a leftover of the broken write would be a
    // fifth entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data()), {}), 4);   // no stray file
}

TEST_F(ConfigTest, FailedSaveAtTheEndIsLoggedNotThrown)
{
    plat::core::LogCapture log;
    std::string gone = data() + "/gone";
    // Made with new so that the test decides when the destructor runs: after the folder has been
    // swapped for a file.
    auto* c = new TConfig(gone, false);
    std::filesystem::remove_all(gone);
    ASSERT_TRUE(plat::core::writeFile(gone, "a file where the folder was"));
    EXPECT_THROW(c->Save(), plat::core::IniWriteError);
    // Destructors are noexcept by default, so an exception leaving this one would call
    // std::terminate. The failure that Save throws to its caller must therefore end up in the log
    // here.
    delete c;    // must not end the process
    EXPECT_TRUE(log.contains("Unable to write to " + gone + "/config.ini"));
}
