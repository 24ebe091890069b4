/*
 * Passes loading, unloading and decoder creation to one shared module object, so all three act on
 * the same library.
 */
#include "camera/u_MJPEGFilter.h"

#include "platform/media/capture/filters.h"

const char* const MJPEGFilterFileName = "lumi_mjpeg_decoder.so";

namespace {
plat::capture::FilterModule& module() {
    // Built on first use, so a caller during static initialisation never meets it unconstructed.
    static plat::capture::FilterModule m(MJPEGFilterFileName, "lumi.mjpeg-decoder");
    return m;
}
}  // namespace

void LoadMJPEGFilterLibrary(const std::string& folder) { module().load(folder); }
void UnloadMJPEGFilterLibrary() { module().unload(); }
plat::capture::Result CreateMJPEGFilter(plat::capture::FilterPtr& Filter) { return module().create(Filter); }
void ReleaseFilter(plat::capture::FilterPtr& Filter) { Filter.reset(); }
