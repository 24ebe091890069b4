/*
 * Covers the life of the global DataPath, TempPath and AppPath, the joining of folder names, and
 * the starting of programs and opening of targets. InitCommon fills the globals from a product
 * name and FinalizeCommon empties them again, so the tests call the two as a pair. The fixture
 * supplies the documents and program folders that the expected paths are built from.
 */
#include "foundation/u_common.h"

#include <filesystem>

#include "foundation_fixture.h"
#include "platform/core/process.h"

using CommonTest = FoundationFixture;

TEST_F(CommonTest, EachEditionGetsItsOwnDataAndTempFolder)
{
    const char* editions[] = {"Lumivue UHD 8M TARSEL", "Lumivue UHD 5M", "Lumivue UHD 13M AF"};
    for (const char* product : editions) {
        InitCommon(product);
        EXPECT_EQ(DataPath, documents() + "/" + product);
        EXPECT_EQ(TempPath, DataPath + "/temp");
        EXPECT_TRUE(plat::core::directoryExists(TempPath));
        EXPECT_TRUE(std::filesystem::is_empty(TempPath));
        EXPECT_EQ(AppPath, program.path() + "/");
        FinalizeCommon();
        EXPECT_TRUE(DataPath.empty() && TempPath.empty() && AppPath.empty());
    }
    // FinalizeCommon clears the variables but leaves the folders on disk, so three product names
    // must have left three of them.
    size_t folders = 0;
    for (auto& e : std::filesystem::directory_iterator(documents()))
        folders += e.is_directory();
    EXPECT_EQ(folders, 3u);
}

TEST_F(CommonTest, JoinsHaveExactlyOneSeparator)
{
    // The override already ends in a slash, the case where adding another one would give
    // "/opt/apps//".
    setenv("LUMI_PROGRAMS_ROOT", "/opt/apps/", 1);
    std::string root = GetProgramFilesPath();
    unsetenv("LUMI_PROGRAMS_ROOT");
    EXPECT_EQ(root, "/opt/apps/");
    EXPECT_EQ(root + "Moxel/Moxel.exe", "/opt/apps/Moxel/Moxel.exe");
    std::string docs = GetMyDocumentsPath();
    EXPECT_NE(docs.back(), '/');
    InitCommon("Lumivue UHD 8M");
    EXPECT_EQ(DataPath.find("//"), std::string::npos);
    FinalizeCommon();
}

TEST_F(CommonTest, UncreatableDataFolderIsNotFatal)
{
    // A file where the documents folder should be: the folders cannot be made, nothing throws.
    ASSERT_TRUE(plat::core::writeFile(documents(), "in the way"));
    InitCommon("Lumivue UHD 8M");
    EXPECT_FALSE(plat::core::directoryExists(DataPath));
    FinalizeCommon();
}

TEST_F(CommonTest, RunProcessStartsThePathWithABlank)
{
    std::string marker = program.file("ran.txt");
    std::string prefixMarker = program.file("prefix.txt");
    auto script = [&](const std::string& name, const std::string& m) {
        std::string p = program.file(name);
        ASSERT_TRUE(plat::core::writeFile(p, "#!/bin/sh\necho ok > \"" + m + "\"\n"));
        std::filesystem::permissions(p, std::filesystem::perms(0755));
    };
    // "Moxel" is what a command line cut at the blank would start; it would write prefix.txt
    // instead of ran.txt.
    script("Moxel", prefixMarker);
    script("Moxel App", marker);
    EXPECT_TRUE(RunProcess(program.file("Moxel App"), false, true));
    // Looked for straight after the call, so RunProcess must not return before the script has
    // finished.
    EXPECT_TRUE(plat::core::fileExists(marker));
    EXPECT_FALSE(plat::core::fileExists(prefixMarker));
    EXPECT_FALSE(RunProcess(program.file("Missing App"), false, true));
}

TEST_F(CommonTest, ShellOpenPassesOnlyAcceptedTargets)
{
    plat::core::RecordingLauncher fake;
    plat::core::ScopedLauncher use(fake);
    ShellOpen("https://example.org/support");
    ShellOpen("calc.exe");                    // neither an address nor an existing item
    ShellOpen(program.path());
    EXPECT_EQ(fake.opened(), (std::vector<std::string>{"https://example.org/support", program.path()}));
}
