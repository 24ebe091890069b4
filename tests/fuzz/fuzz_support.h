#pragma once
// What the fuzz targets share: a private scratch folder for inputs that only a file path can reach,
// and the headless start of the window system for targets that paint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace lumi_fuzz {

// A folder made for this process (mode 0700), removed at exit.
const std::string& scratchFolder();

// Writes the input to a file of the scratch folder with the given name and returns its path.
std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Starts the application object on the offscreen platform (once).
void startHeadlessGui();

} // namespace lumi_fuzz
