#pragma once
// A program folder of the test's own for the time of a scope: LUMI_PROGRAM_DIR names it, and the
// folder named before comes back at the end, also when an assertion leaves the test early.
#include <cstdlib>
#include <string>

#include "platform/core/temp_dir.h"

struct ScopedProgramFolder {
    plat::core::TempDir dir;

    explicit ScopedProgramFolder(const std::string& prefix = "program") : dir(prefix)
    {
        if (const char* v = std::getenv("LUMI_PROGRAM_DIR")) {
            had_ = true;
            saved_ = v;
        }
        setenv("LUMI_PROGRAM_DIR", dir.path().c_str(), 1);
    }
    ~ScopedProgramFolder()
    {
        if (had_)
            setenv("LUMI_PROGRAM_DIR", saved_.c_str(), 1);
        else
            unsetenv("LUMI_PROGRAM_DIR");
    }
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};
