/*
 * Builds the three folder paths at start and passes folder, opener and process requests on to the
 * platform layer. The paths are empty before InitCommon and again after FinalizeCommon, so code
 * that builds file names from them must run between the two.
 */
#include "foundation/u_common.h"

#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/program_dir.h"
#include "platform/core/strings.h"

std::string AppPath;
std::string DataPath;
std::string TempPath;

void InitCommon(const std::string& productName)
{
    // DataPath must come first, since TempPath is joined onto it.
    DataPath = plat::core::joinPath(GetMyDocumentsPath(), productName);
    TempPath = plat::core::joinPath(DataPath, "temp");
    // Failures are not reported here; writes into the folders fail where they happen.
    plat::core::forceDirectories(DataPath);
    plat::core::forceDirectories(TempPath);
    AppPath = plat::core::includeTrailingSlash(plat::core::programDir());
}

void FinalizeCommon()
{
    AppPath.clear();
    DataPath.clear();
    TempPath.clear();
}

void ShellOpen(const std::string& target) { plat::core::shellOpen(target); }

bool RunProcess(const std::string& fileName, bool /*hide*/, bool wait)
{
    // The file name is the only element of its list, so blanks in it do not split it.
    return plat::core::startProcess(plat::core::ProcessStart{{fileName}, {}, wait});
}

std::string GetProgramFilesPath() { return plat::core::programsRoot(); }

std::string GetMyDocumentsPath() { return plat::core::documentsDir(); }
