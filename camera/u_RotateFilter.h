#pragma once
// The rotate filter module ("lumi_video_rotate.so" in the program folder). Its control takes the
// ordinal of TVideoRotationType: 0 none, 1 90, 2 180, 3 270 degrees, 4 mirror, 5 upside down.
#include <string>

#include "camera/u_MJPEGFilter.h"
#include "platform/media/capture/graph.h"

extern const char* const RotateFilterFileName;

void LoadRotateFilterLibrary(const std::string& folder);
void UnloadRotateFilterLibrary();
plat::capture::Result CreateRotateFilter(plat::capture::FilterPtr& Filter);
