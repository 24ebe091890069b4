#include "app/u_capturenames.h"

#include "foundation/u_Config.h"
#include "foundation/u_common.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/strings.h"

namespace core = plat::core;

std::string FixedFileNamePart(const std::string& value)
{
    const size_t slash = value.find_last_of("/\\");
    std::string name = slash == std::string::npos ? value : value.substr(slash + 1);
    if (name == "." || name == "..")
        name.clear();
    return name;
}

namespace {

// The first "<stem>_<n><ext>" (n from 1) that names no file and is not taken.
std::string FreeSuffixedName(const std::string& path, const std::string& taken)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    for (int n = 1;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (candidate != taken && !core::fileExists(candidate))
            return candidate;
    }
}

}  // namespace

std::string UniqueFileName(const std::string& path)
{
    return core::fileExists(path) ? FreeSuffixedName(path, {}) : path;
}

namespace {

// folder + (fixed name or prefix + stamp) + ext. busy: a file that must not be chosen.
std::string MakeName(const std::string& folder, const char* prefix, const char* ext, const std::string& busy = {})
{
    const std::string dir = core::includeTrailingSlash(folder);
    if (Config && Config->Common.WorkPath.chkOverwrite) {
        const std::string fixed = FixedFileNamePart(Config->Common.WorkPath.Filename);
        if (!fixed.empty()) {
            const std::string name = dir + fixed + ext;
            return name == busy ? FreeSuffixedName(name, busy) : name;   // overwritten, unless in use
        }
    }
    return UniqueFileName(dir + prefix + core::formatDateTime("yymmdd_hhnnss", core::localNow()) + ext);
}

std::string CaptureFolder() { return Config ? Config->Common.WorkPath.PathCapture : std::string(); }
std::string RecordFolder() { return Config ? Config->Common.WorkPath.PathRecord : std::string(); }

}  // namespace

std::string MakeCaptureFileName() { return MakeName(CaptureFolder(), "Main_", ".JPG"); }
std::string MakePlayerCaptureFileName() { return MakeName(CaptureFolder(), "movie_", ".JPG"); }
std::string MakeRecordFileName(const std::string& busy) { return MakeName(RecordFolder(), "Main_", ".mp4", busy); }
std::string MakeScreenRecordFileName(const std::string& busy)
{
    return MakeName(RecordFolder(), "Scr_", ".mp4", busy);
}
std::string MakeTempCaptureFileName() { return core::includeTrailingSlash(TempPath) + "temp.JPG"; }
