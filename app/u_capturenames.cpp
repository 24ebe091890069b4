/*
 * Pairs a folder from the settings with a prefix and an extension and leaves the rest of the name
 * to MakeWorkFileName. Nothing is stored between calls, so a changed folder setting counts from
 * the next name on.
 */
#include "app/u_capturenames.h"

#include "foundation/u_Config.h"
#include "foundation/u_common.h"
#include "foundation/work_file_names.h"
#include "platform/core/strings.h"

namespace core = plat::core;

namespace {

// Config may be null here; the folder is then the empty string.
std::string CaptureFolder() { return Config ? Config->Common.WorkPath.PathCapture : std::string(); }
std::string RecordFolder() { return Config ? Config->Common.WorkPath.PathRecord : std::string(); }

}  // namespace

std::string MakeCaptureFileName() { return MakeWorkFileName(CaptureFolder(), "Main_", ".JPG"); }
std::string MakePlayerCaptureFileName() { return MakeWorkFileName(CaptureFolder(), "movie_", ".JPG"); }
std::string MakeRecordFileName(const std::string& busy)
{
    return MakeWorkFileName(RecordFolder(), "Main_", ".mp4", busy);
}
std::string MakeScreenRecordFileName(const std::string& busy)
{
    return MakeWorkFileName(RecordFolder(), "Scr_", ".mp4", busy);
}
std::string MakeTempCaptureFileName() { return core::includeTrailingSlash(TempPath) + "temp.JPG"; }
