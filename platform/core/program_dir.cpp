/*
 * Finds the folder for run-time files: the environment variable wins, then the link to the running
 * executable, then the current folder. Nothing is cached, so a changed variable counts from the
 * next call.
 */
#include "platform/core/program_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace plat::core {

std::string programDir()
{
    if (const char* env = std::getenv("LUMI_PROGRAM_DIR"); env && *env) {
        std::string dir = std::filesystem::path(env).lexically_normal().string();
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

std::string programFile(const std::string& name)
{
    std::string dir = programDir();
    // A root folder comes back as "/", so it is cut here: "/" and "a" give "/a", not "//a".
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir + "/" + name;
}

} // namespace plat::core
