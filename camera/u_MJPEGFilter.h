#pragma once
// The Motion-JPEG decoder filter module ("lumi_mjpeg_decoder.so" in the program folder). Loaded
// at unit start, freed at unit end; filters are made straight from the module's factory.
#include <string>

#include "platform/media/capture/graph.h"

// The module's file name in the program folder.
extern const char* const MJPEGFilterFileName;

// Loads folder + file name once (when not loaded and the file exists).
void LoadMJPEGFilterLibrary(const std::string& folder);
void UnloadMJPEGFilterLibrary();
// Releases what Filter held, then makes a new decoder; kFail when the module is not loaded or
// cannot make one (Filter stays clear).
plat::capture::Result CreateMJPEGFilter(plat::capture::FilterPtr& Filter);
// Releases a filter and clears the reference.
void ReleaseFilter(plat::capture::FilterPtr& Filter);
