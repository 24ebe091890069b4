// File names of stills and recordings: the time-stamp pattern, distinct names within one second,
// the fixed-name option and its confinement to the folder.
#include <gtest/gtest.h>

#include <fstream>

#include "app/u_capturenames.h"
#include "foundation/u_Config.h"
#include "foundation/u_common.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/temp_dir.h"

namespace {

// Pins down the exact paths that the naming functions build from the global Config, TempPath, the
// clock and the files already on disk. The fixture points the first two into a temporary folder
// and sets the clock by hand, so a whole name can be predicted. The tests then change one input
// between calls, such as a touched file or a new fixed name, and compare the next path.
struct CaptureNames : ::testing::Test {
    plat::core::TempDir data{"names"};
    plat::core::ManualClock clock;
    plat::core::ScopedClock scopedClock{clock};
    std::unique_ptr<TConfig> config;
    TConfig* savedConfig = Config;
    std::string savedTemp = TempPath;

    void SetUp() override
    {
        config = std::make_unique<TConfig>(data.path(), false);
        Config = config.get();
        Config->Common.WorkPath.PathCapture = data.path() + "/cap";
        Config->Common.WorkPath.PathRecord = data.path() + "/rec";
        TempPath = data.path() + "/tmp";
        clock.setLocal({2025, 3, 1, 9, 5, 7, 0});
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the global never points at the freed
        // config.
        Config = savedConfig;
        TempPath = savedTemp;
    }
    static void touch(const std::string& p)
    {
        // An ofstream makes no folders and would fail silently, leaving no file to collide with.
        plat::core::forceDirectories(p.substr(0, p.find_last_of('/')));
        std::ofstream(p) << "x";
    }
};

TEST_F(CaptureNames, StampedNamesByKindAndDistinctWithinOneSecond)
{
    const std::string cap = data.path() + "/cap/", rec = data.path() + "/rec/";
    EXPECT_EQ(MakeCaptureFileName(), cap + "Main_250301_090507.JPG");
    EXPECT_EQ(MakePlayerCaptureFileName(), cap + "movie_250301_090507.JPG");
    EXPECT_EQ(MakeRecordFileName(), rec + "Main_250301_090507.mp4");
    EXPECT_EQ(MakeScreenRecordFileName(), rec + "Scr_250301_090507.mp4");
    EXPECT_EQ(MakeTempCaptureFileName(), data.path() + "/tmp/temp.JPG");

    // The calls above created nothing; a suffix appears only once the file exists, counting up
    // from _1.
    touch(cap + "Main_250301_090507.JPG");
    EXPECT_EQ(MakeCaptureFileName(), cap + "Main_250301_090507_1.JPG");
    touch(cap + "Main_250301_090507_1.JPG");
    EXPECT_EQ(MakeCaptureFileName(), cap + "Main_250301_090507_2.JPG");
    clock.advance(1000);
    EXPECT_EQ(MakeCaptureFileName(), cap + "Main_250301_090508.JPG");
    // The year keeps its leading zero: 2009 gives 09.
    clock.setLocal({2009, 12, 31, 23, 59, 59, 0});
    EXPECT_EQ(MakeRecordFileName(), rec + "Main_091231_235959.mp4");
}

TEST_F(CaptureNames, FixedNameOverwritesStaysInItsFolderAndNeverMeetsARunningRecording)
{
    auto& w = Config->Common.WorkPath;
    w.chkOverwrite = true;
    const std::string cap = data.path() + "/cap/", rec = data.path() + "/rec/";
    struct Case {
        const char* value;
        std::string capture;
    };
    // Only what follows the last slash or backslash counts. When that is empty or "..", the
    // stamped name is used instead.
    const Case cases[] = {
        {"lesson", cap + "lesson.JPG"},
        {"../../etc/lesson", cap + "lesson.JPG"},
        {"..\\lesson", cap + "lesson.JPG"},
        {"/abs/x", cap + "x.JPG"},
        {"..", cap + "Main_250301_090507.JPG"},
        {"sub/", cap + "Main_250301_090507.JPG"},
        {"", cap + "Main_250301_090507.JPG"},
    };
    for (const Case& c : cases) {
        w.Filename = c.value;
        EXPECT_EQ(MakeCaptureFileName(), c.capture) << c.value;
    }

    w.Filename = "lesson";
    touch(cap + "lesson.JPG");
    EXPECT_EQ(MakeCaptureFileName(), cap + "lesson.JPG");   // replaced on purpose
    EXPECT_EQ(MakeRecordFileName(), rec + "lesson.mp4");
    // No file exists in rec, so the _1 comes from the argument alone: it equals the fixed path. A
    // different path, as in the last check, adds no suffix.
    EXPECT_EQ(MakeScreenRecordFileName(rec + "lesson.mp4"), rec + "lesson_1.mp4");
    EXPECT_EQ(MakeRecordFileName(rec + "lesson.mp4"), rec + "lesson_1.mp4");
    EXPECT_EQ(MakeRecordFileName(rec + "other.mp4"), rec + "lesson.mp4");
}

}  // namespace
