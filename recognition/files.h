#pragma once
// File access of the library: reading only regular files (plat::core::readFileBytes: a named pipe,
// a device or a folder is never opened for reading and so can never block a call), and replacing a
// file's content in one step while keeping its permissions and writing through symbolic links.
#include "platform/core/file_read.h"

#include <string>
#include <string_view>

namespace mirak {

// The file a path finally names: symbolic links followed (relative ones against their own folder),
// up to 40 of them; the path itself when it is no link or leads nowhere further.
std::string FollowLinks(const std::string& path);

// Writes text to the file the path names (through symbolic links) via a temporary file in the same
// folder that then replaces it, so that a failed write leaves the old file whole; the new file
// keeps the old one's permission bits. False when anything fails, or when the path names something
// other than a regular file.
bool ReplaceFileContent(const std::string& path, std::string_view text);

// Removes the file the path names (through symbolic links, which stay). False when it fails.
bool RemoveFile(const std::string& path);

} // namespace mirak
