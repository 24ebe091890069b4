/*
 * Makes a private folder on demand and deletes it with its contents. path() picks a base, has
 * mkdtemp create the folder and stores the name once isOwnFolder has confirmed it, so a non-empty
 * path_ means a folder made here; remove() and the destructor rely on that.
 */
#include "platform/core/run_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/paths.h"

namespace plat::core {

bool isOwnFolder(const std::string& path, bool closed)
{
    struct stat st {};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test below.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // 077 covers the group and other bits: 0700 passes, 0750 does not.
    return !closed || (st.st_mode & 077) == 0;
}

RunFolder::RunFolder(std::string prefix) : prefix_(std::move(prefix)) {}

RunFolder::~RunFolder()
{
    remove();
}

const std::string& RunFolder::path()
{
    if (!path_.empty())
        return path_;
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isOwnFolder(runtime, true))
        base = runtime;
    if (base.empty()) {
        std::error_code ec;
        base = std::filesystem::temp_directory_path(ec).string();
        if (ec || base.empty())
            base = "/tmp";
    }
    std::string templ = joinPath(base, prefix_ + ".XXXXXX");
    // mkdtemp writes the real name over the X's in templ. On failure path_ stays empty, so the
    // next call tries again.
    if (!::mkdtemp(templ.data()))
        return path_;
    if (!isOwnFolder(templ, true)) {   // never work in a folder that is not ours alone
        std::error_code ec;
        std::filesystem::remove(templ, ec);
        return path_;
    }
    path_ = templ;
    return path_;
}

void RunFolder::remove()
{
    if (path_.empty())
        return;
    std::error_code ec;
    // Ownership is checked again because the path may have been replaced since; a link or another
    // user's folder is left alone, yet forgotten.
    if (isOwnFolder(path_, false))
        std::filesystem::remove_all(path_, ec);
    path_.clear();
}

} // namespace plat::core
