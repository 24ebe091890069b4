#pragma once
// A home and a runtime folder of a benchmark's own for the programs it starts on its virtual X
// server with the virtual camera: their settings and locks go there, never into the user's.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// Makes the folder (temporary folder / name-pid) with "home" and "run" inside, names them in HOME
// and XDG_RUNTIME_DIR and sets the environment of the programs to come; the caller removes it.
inline std::filesystem::path useScratchHome(const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::create_directories(scratch / "home");
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all);
    setenv("HOME", (scratch / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("LUMI_VIRTUAL_DEVICES");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LUMI_VIRTUAL_CAMERA", "1", 1);
    return scratch;
}

} // namespace bench
