#include "recognition/files.h"

namespace mirak {

bool RemoveFile(const std::string& path)
{
    // A removal needs only the folder's permission: a file the process may not write (read only,
    // or another user's) stays, and a link goes itself, never what it leads to.
    return plat::core::removeOwnFile(path) == 0;
}

} // namespace mirak
