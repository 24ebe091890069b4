#include "recognition/files.h"

#include <unistd.h>

namespace mirak {

bool RemoveFile(const std::string& path)
{
    // A removal needs only the folder's permission: a file the process may not write (read only,
    // or another user's) stays.
    const std::string target = plat::core::followLinks(path);
    return plat::core::mayWriteFile(target) && ::unlink(target.c_str()) == 0;
}

} // namespace mirak
