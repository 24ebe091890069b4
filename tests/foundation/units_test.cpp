/*
 * Runs the foundation units through a UnitList and checks what they leave behind: startAll fills
 * the global objects in a fixed order, and finishAll saves the configuration and sets those
 * globals back to null. The title given to AddFoundationUnits names the data folder under the
 * documents folder, where config.ini is kept. The cycle is run normally, with a data folder that
 * cannot be created, and with damaged files.
 */
#include "foundation/foundation_units.h"

#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_common.h"
#include "foundation/u_systeminfo.h"
#include "foundation/u_urls.h"
#include "foundation_fixture.h"
#include "platform/core/ini.h"
#include "platform/core/log.h"

#include <sys/stat.h>

#include <filesystem>

using FoundationUnitsTest = FoundationFixture;

TEST_F(FoundationUnitsTest, StartInOrderAndSaveAtTheEnd)
{
    plat::core::FakeMonitors screens{{{0, 0, 1920, 1080}}, 0};
    plat::core::ScopedMonitors use(screens);
    // A width of -1 leaves SubVideo unset, which is why the PathCCTV folder is expected to be
    // absent below.
    programFileText("screen.sys", "[SUBVIDEO]\nWidth=-1\n");
    {
        plat::core::UnitList list;
        AddFoundationUnits(list, "Lumivue UHD 13M");
        AddUrlsUnit(list);
        list.startAll();
        EXPECT_EQ(list.startedNames(),
                  (std::vector<std::string>{"u_Language", "u_common", "u_Resource", "u_systeminfo", "u_Config", "u_urls"}));
        // ASSERT and not EXPECT, because the lines below dereference these globals and would crash
        // on a null one.
        ASSERT_TRUE(Language && CustomResource && SystemInfo && Config && Urls);
        EXPECT_EQ(Language->Common.btnYes, "확인");
        EXPECT_EQ(Config->Common.WorkPath.Path, documents() + "/Lumivue UHD 13M");
        EXPECT_TRUE(plat::core::directoryExists(TempPath));
        EXPECT_FALSE(plat::core::directoryExists(Config->Common.WorkPath.PathCCTV));   // no second camera
        // Changes only the object in memory; finishAll is what brings the values into config.ini.
        Config->Common.CustomState = 1;
        Config->Common.CustomBoundRect = {10, 10, 800, 600};
        list.finishAll();
        EXPECT_FALSE(Language || CustomResource || SystemInfo || Config || Urls);
        EXPECT_TRUE(DataPath.empty());
    }
    // The list is finished by now, so this reads what was saved. The fallback -9 differs from the
    // expected values, so an absent key fails the check.
    plat::core::IniFile saved(documents() + "/Lumivue UHD 13M/config.ini");
    EXPECT_EQ(saved.readInteger("COMMON", "CustomState", -9), 1);
    EXPECT_EQ(saved.readInteger("COMMON", "BoundRect_Right", -9), 800);
}

TEST_F(FoundationUnitsTest, UnwritableDataFolderIsLoggedAtTheEnd)
{
    plat::core::LogCapture log;
    // With a plain file at this path no folder can be created beneath it, so config.ini has
    // nowhere to go.
    ASSERT_TRUE(plat::core::writeFile(documents(), "a file where the documents folder should be"));
    plat::core::UnitList list;
    AddFoundationUnits(list, "Lumivue UHD 8M");
    list.startAll();
    ASSERT_NE(Config, nullptr);
    list.finishAll();
    EXPECT_TRUE(log.contains("Unable to write to " + documents() + "/Lumivue UHD 8M/config.ini"));
    EXPECT_EQ(Config, nullptr);
}

// Every run-time file that is a folder, a named pipe or noise: the units start on their defaults,
// the picture store is refused, and the end writes what it can, without an exception or a wait.
TEST_F(FoundationUnitsTest, DamagedRunTimeFilesGiveDefaultsNeverAnExceptionOrAWait)
{
    plat::core::FakeMonitors screens{{{0, 0, 1920, 1080}}, 0};
    plat::core::ScopedMonitors use(screens);
    std::string noise(70000, '\0');
    // The bytes are computed from the index, not drawn at random, so each run meets the same
    // noise.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    const std::string config = documents() + "/Lumivue UHD 13M/config.ini";
    const char* programFiles[] = {"Resource.pics", "language.ini", "screen.sys", "urls.ini"};
    enum Kind { Folder, Pipe, Noise };
    for (Kind kind : {Folder, Pipe, Noise}) {
        std::vector<std::string> all{config};
        for (const char* f : programFiles)
            all.push_back(program.file(f));
        std::filesystem::create_directories(documents() + "/Lumivue UHD 13M");
        for (const std::string& f : all) {
            // Clears what the previous kind or its save left; on an existing name create_directory
            // would return false and mkfifo would fail.
            std::filesystem::remove_all(f);
            if (kind == Folder)
                ASSERT_TRUE(std::filesystem::create_directory(f)) << f;
            else if (kind == Pipe)
                ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0) << f;
            else
                ASSERT_TRUE(plat::core::writeFile(f, noise)) << f;
        }
        plat::core::LogCapture log;
        plat::core::UnitList list;
        AddFoundationUnits(list, "Lumivue UHD 13M");
        AddUrlsUnit(list);
        // Opening a pipe for reading normally blocks until a writer appears, and there is none
        // here, so a unit that simply opened it would hang the test.
        EXPECT_NO_THROW(list.startAll()) << kind;
        EXPECT_EQ(list.startedNames().size(), 6u) << kind;
        ASSERT_TRUE(Language && CustomResource && SystemInfo && Config && Urls) << kind;
        // Starts as true so that an exception from Open, which skips the assignment, also fails
        // the EXPECT_FALSE.
        bool opened = true;
        EXPECT_NO_THROW(opened = CustomResource->Open()) << kind;   // what the main window does first
        EXPECT_FALSE(opened) << kind;
        EXPECT_EQ(Language->Common.btnYes, "확인") << kind;
        EXPECT_EQ(Config->Common.MicVolume, 70) << kind;
        list.finishAll();
        EXPECT_EQ(Config, nullptr) << kind;
        // a folder or a pipe is never replaced by the save
        if (kind != Noise) {
            EXPECT_TRUE(log.contains("Unable to write to " + config)) << kind;
        }
        std::error_code ec;
        // For noise, this check and the next both expect false: config.ini is then neither a
        // folder nor a pipe.
        EXPECT_EQ(std::filesystem::is_directory(config, ec), kind == Folder) << kind;
        EXPECT_EQ(std::filesystem::is_fifo(config, ec), kind == Pipe) << kind;
    }
}
