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

using FoundationUnitsTest = FoundationFixture;

TEST_F(FoundationUnitsTest, StartInOrderAndSaveAtTheEnd)
{
    plat::core::FakeMonitors screens{{{0, 0, 1920, 1080}}, 0};
    plat::core::ScopedMonitors use(screens);
    programFileText("screen.sys", "[SUBVIDEO]\nWidth=-1\n");
    {
        plat::core::UnitList list;
        AddFoundationUnits(list, "Lumivue UHD 13M");
        AddUrlsUnit(list);
        list.startAll();
        EXPECT_EQ(list.startedNames(),
                  (std::vector<std::string>{"u_Language", "u_common", "u_Resource", "u_systeminfo", "u_Config", "u_urls"}));
        ASSERT_TRUE(Language && CustomResource && SystemInfo && Config && Urls);
        EXPECT_EQ(Language->Common.btnYes, "확인");
        EXPECT_EQ(Config->Common.WorkPath.Path, documents() + "/Lumivue UHD 13M");
        EXPECT_TRUE(plat::core::directoryExists(TempPath));
        EXPECT_FALSE(plat::core::directoryExists(Config->Common.WorkPath.PathCCTV));   // no second camera
        Config->Common.CustomState = 1;
        Config->Common.CustomBoundRect = {10, 10, 800, 600};
        list.finishAll();
        EXPECT_FALSE(Language || CustomResource || SystemInfo || Config || Urls);
        EXPECT_TRUE(DataPath.empty());
    }
    plat::core::IniFile saved(documents() + "/Lumivue UHD 13M/config.ini");
    EXPECT_EQ(saved.readInteger("COMMON", "CustomState", -9), 1);
    EXPECT_EQ(saved.readInteger("COMMON", "BoundRect_Right", -9), 800);
}

TEST_F(FoundationUnitsTest, UnwritableDataFolderIsLoggedAtTheEnd)
{
    plat::core::LogCapture log;
    ASSERT_TRUE(plat::core::writeFile(documents(), "a file where the documents folder should be"));
    plat::core::UnitList list;
    AddFoundationUnits(list, "Lumivue UHD 8M");
    list.startAll();
    ASSERT_NE(Config, nullptr);
    list.finishAll();
    EXPECT_TRUE(log.contains("Unable to write to " + documents() + "/Lumivue UHD 8M/config.ini"));
    EXPECT_EQ(Config, nullptr);
}
