/*
 * Checks that libraries load by absolute path only, that a failed open leaves the object closed
 * with an error text, and that an environment variable overrides the program folder.
 */
#include "platform/core/dynlib.h"
#include "platform/core/program_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>

#include "platform/core/temp_dir.h"
#include "support/scoped_env.h"

using namespace plat::core;

TEST(DynamicLibrary, OnlyAbsolutePathsAndDamagedFilesFailCleanly)
{
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("broken.so"), "not a library"));
    DynamicLibrary lib;
    // The first three are not absolute; the last two name a missing file and one that is no
    // library. One object takes them all in turn.
    const std::string refused[] = {"libm.so.6", "./libm.so.6", "", dir.file("absent.so"), dir.file("broken.so")};
    for (const std::string& p : refused) {
        EXPECT_FALSE(lib.open(p)) << p;
        EXPECT_FALSE(lib.isOpen());
        EXPECT_FALSE(lib.lastError().empty());
        EXPECT_EQ(lib.symbol("cos"), nullptr);
    }
}

TEST(DynamicLibrary, LoadsByAbsolutePathAndResolves)
{
    Dl_info info{};
    // The pointer type picks the double overload, whose address then leads dladdr to the loaded
    // library's own path.
    double (*own)(double) = &std::cos;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(own), &info), 0);
    ASSERT_EQ(info.dli_fname[0], '/');
    DynamicLibrary lib;
    ASSERT_TRUE(lib.open(info.dli_fname)) << lib.lastError();
    auto f = lib.function<double (*)(double)>("cos");
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f(0.0), 1.0);
    EXPECT_EQ(lib.symbol("no_such_symbol_here"), nullptr);
    lib.close();
    EXPECT_FALSE(lib.isOpen());
}

TEST(ProgramDir, OverrideAndJoin)
{
    test_support::ScopedEnv folder("LUMI_PROGRAM_DIR", "/opt/lumi/bin/");
    EXPECT_EQ(programDir(), "/opt/lumi/bin");     // never a trailing "/"
    EXPECT_EQ(programFile("screen.sys"), "/opt/lumi/bin/screen.sys");
    // With the override gone the next call must look again, so the folder cannot be remembered
    // from the first call.
    unsetenv("LUMI_PROGRAM_DIR");
    std::string real = programDir();     // the folder of this test program
    EXPECT_EQ(real.front(), '/');
    EXPECT_NE(real.back(), '/');
    EXPECT_EQ(programFile("x"), real + "/x");
}
