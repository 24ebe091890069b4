#pragma once
// A temporary home folder (documents under it) and program folder for one test, restored after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/paths.h"
#include "platform/core/temp_dir.h"

struct FoundationFixture : ::testing::Test {
    plat::core::TempDir home{"home"};
    plat::core::TempDir program{"program"};
    std::string savedHome = env("HOME");
    std::string savedProgram = env("LUMI_PROGRAM_DIR");

    static std::string env(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("LUMI_PROGRAM_DIR", program.path().c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", savedHome.c_str(), 1);
        setenv("LUMI_PROGRAM_DIR", savedProgram.c_str(), 1);
    }
    std::string documents() const { return home.path() + "/Documents"; }
    // Writes a file of the program folder.
    void programFileText(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(plat::core::writeFile(program.file(name), text));
    }
};
