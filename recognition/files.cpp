#include "recognition/files.h"

#include <unistd.h>

namespace mirak {

bool RemoveFile(const std::string& path)
{
    return ::unlink(plat::core::followLinks(path).c_str()) == 0;
}

} // namespace mirak
