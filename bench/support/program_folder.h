#pragma once
// The build's program folder (pictures, captions, the camera table, modules) for benchmarks that
// run the programs' parts: it lies beside the benchmarks' own folder.
#include <cstdlib>
#include <filesystem>

namespace bench {

// Names the program folder in LUMI_PROGRAM_DIR unless it is set already.
inline void useBuildProgramFolder()
{
    if (std::getenv("LUMI_PROGRAM_DIR"))
        return;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    setenv("LUMI_PROGRAM_DIR", (exe.parent_path().parent_path() / "bin").c_str(), 1);
}

} // namespace bench
