/*
 * Finds the user's and the programs' folders from the environment, the password database and the
 * XDG user-dirs file, and offers small path and folder helpers. documentsDir builds on homeDir and
 * joinPath. File system errors go into error codes and come back as false.
 */
#include "platform/core/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include "platform/core/strings.h"

namespace plat::core {

std::string joinPath(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string r(a);
    // Stops at one character so that the root stays "/": "/" and "b" give "/b", while "/usr//" and
    // "//bin" give "/usr/bin".
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    size_t s = 0;
    while (s < b.size() && b[s] == '/')
        ++s;
    if (r != "/")
        r += '/';
    r.append(b.substr(s));
    return r;
}

std::string homeDir()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return excludeTrailingSlash(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return excludeTrailingSlash(pw->pw_dir);
    return "/";
}

std::string documentsDir()
{
    const std::string home = homeDir();
    std::string config;
    // A relative value is ignored, as the XDG rules ask.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        config = x;
    else
        config = joinPath(home, ".config");
    std::ifstream in(joinPath(config, "user-dirs.dirs"));
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (!startsWithText(t, "XDG_DOCUMENTS_DIR="))
            continue;
        // 18 is the length of "XDG_DOCUMENTS_DIR=".
        std::string v = trim(std::string_view(t).substr(18));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        // No other variable is expanded; "$HOME/Docs" becomes the home folder plus "/Docs".
        if (v.rfind("$HOME", 0) == 0)
            v = home + v.substr(5);
        // Only absolute paths count, and a later valid line replaces an earlier one.
        if (!v.empty() && v[0] == '/')
            found = excludeTrailingSlash(v);
    }
    // A documents entry equal to the home folder means "not set" in the XDG rules.
    if (found.empty() || found == home)
        found = joinPath(home, "Documents");
    return found;
}

std::string programsRoot()
{
    if (const char* r = std::getenv("LUMI_PROGRAMS_ROOT"); r && *r)
        return includeTrailingSlash(r);
    return "/opt/";
}

bool forceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Checked separately because create_directories also returns false when the folder already
    // exists.
    return std::filesystem::is_directory(path, ec);
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    // Anything that is not a folder counts, pipes and devices too; links are followed, so a
    // dangling one is absent.
    return !path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

bool directoryExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace plat::core
