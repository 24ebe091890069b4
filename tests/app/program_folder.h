#pragma once
// A program folder of the test's own for the time of a scope: LUMI_PROGRAM_DIR names it, and the
// folder named before comes back at the end, also when an assertion leaves the test early.
#include <string>

#include "platform/core/temp_dir.h"
#include "support/scoped_env.h"

struct ScopedProgramFolder {
    plat::core::TempDir dir;
    test_support::ScopedEnv env;

    explicit ScopedProgramFolder(const std::string& prefix = "program")
        : dir(prefix), env("LUMI_PROGRAM_DIR", dir.path())
    {
    }
};
