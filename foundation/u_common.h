#pragma once
// Working folders and shell helpers shared by every part of the program.
#include <string>

namespace lumi {

} // namespace lumi
