#pragma once
// The program folder: the folder of the running executable, where every run-time file, plugin and
// library lies. LUMI_PROGRAM_DIR overrides it (tests run from another folder than the program's).
#include <string>

namespace plat::core {

std::string programDir();                        // no trailing "/"
std::string programFile(const std::string& name); // programDir() + "/" + name

} // namespace plat::core
