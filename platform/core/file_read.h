#pragma once
// Reading a whole regular file. Kept free of the toolkit, so that the program's stand-alone
// libraries can use it too.
#include <cstddef>
#include <string>

namespace plat::core {

// How reading a whole file ended. Anything but a regular file (a folder, a pipe, a device) is
// refused without waiting; a file larger than the limit is not read.
enum class FileRead { Ok, Missing, NotAFile, Unreadable, TooLarge };
FileRead readFileBytes(const std::string& path, std::string& bytes, size_t maxBytes = size_t(-1));

} // namespace plat::core
