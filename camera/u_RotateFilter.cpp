/*
 * Hands the rotate filter library to the camera code through one shared module object: load it
 * from a folder first, then create filters, then unload it.
 */
#include "camera/u_RotateFilter.h"

#include "platform/media/capture/filters.h"

const char* const RotateFilterFileName = "lumi_video_rotate.so";

namespace {
// Built on first use, so load, unload and create all act on the same module.
plat::capture::FilterModule& module() {
    static plat::capture::FilterModule m(RotateFilterFileName, "lumi.video-rotate");
    return m;
}
}  // namespace

void LoadRotateFilterLibrary(const std::string& folder) { module().load(folder); }
void UnloadRotateFilterLibrary() { module().unload(); }
plat::capture::Result CreateRotateFilter(plat::capture::FilterPtr& Filter) { return module().create(Filter); }
