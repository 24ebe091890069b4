#pragma once
// File access of the library: reading only regular files (plat::core::readFileBytes: a named pipe,
// a device or a folder is never opened for reading and so can never block a call), and replacing a
// file's content in one step (plat::core::replaceFileContent: through symbolic links as the
// protected-link rule allows, keeping the file's permissions, owner, group and other names, never
// opening anything but a regular file).
#include "platform/core/file_read.h"
#include "platform/core/file_write.h"

#include <string>

namespace mirak {

// Removes the file the path names; a symbolic link goes itself, never the file it leads to. False
// when it fails, and for a file the process may not write itself.
bool RemoveFile(const std::string& path);

} // namespace mirak
