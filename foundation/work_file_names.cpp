/*
 * Builds a full file name from a folder and either the fixed name of the settings or a time stamp.
 * MakeWorkFileName tries the fixed name first and falls back to the stamp when nothing usable is
 * left of it; FreeSuffixedName resolves clashes for both.
 */
#include "foundation/work_file_names.h"

#include "foundation/u_Config.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/strings.h"

namespace core = plat::core;

std::string FixedFileNamePart(const std::string& value)
{
    // Both kinds of slash count: "a/b\c" gives "c", and a value ending in a slash gives an empty
    // name.
    const size_t slash = value.find_last_of("/\\");
    std::string name = slash == std::string::npos ? value : value.substr(slash + 1);
    if (name == "." || name == "..")
        name.clear();
    return name;
}

std::string FreeSuffixedName(const std::string& path, const std::string& busy)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only behind the last slash, so "my.dir/clip" has no extension and becomes
    // "my.dir/clip_1".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    for (int n = 1;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + ext;
        // busy is compared separately because a recording's file may not be on disk yet.
        if (candidate != busy && !core::fileExists(candidate))
            return candidate;
    }
}

std::string MakeWorkFileName(const std::string& folder, const std::string& prefix, const std::string& ext,
                             const std::string& busy)
{
    const std::string dir = core::includeTrailingSlash(folder);
    if (Config && Config->Common.WorkPath.chkOverwrite) {
        const std::string fixed = FixedFileNamePart(Config->Common.WorkPath.Filename);
        if (!fixed.empty()) {
            const std::string name = dir + fixed + ext;
            return name == busy ? FreeSuffixedName(name, busy) : name;   // overwritten, unless in use
        }
    }
    const std::string name = dir + prefix + core::formatDateTime("yymmdd_hhnnss", core::localNow()) + ext;
    return core::fileExists(name) || name == busy ? FreeSuffixedName(name, busy) : name;
}
