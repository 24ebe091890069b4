/*
 * Picks a folder that belongs to the user, derives a lock file name from the caller's name and
 * takes a non-blocking flock on that file. An empty path stands for "no usable folder" and passes
 * from lockFolder() through instanceLockFile() to become Failed.
 */
#include "platform/sys/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/log.h"

namespace plat::sys {

namespace {
std::string lockFolder()
{
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt) {
        struct stat st{};
        // A runtime folder that is missing or owned by someone else is passed over for the
        // temporary one.
        if (::stat(rt, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            return rt;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    std::string dir = base + "/lumivue-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st{};
    // A folder of that name that another user made (or a link) is not ours: refuse it.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return dir;
}

std::string safeName(const std::string& name)
{
    std::string s;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_' || c == '(' || c == ')';
        // Replaced byte by byte, so "My App/2" gives "My_App_2" and a slash cannot lead into
        // another folder.
        s += ok ? c : '_';
    }
    return s;
}
} // namespace

std::string instanceLockFile(const std::string& name)
{
    const std::string dir = lockFolder();
    if (dir.empty())
        return {};
    return dir + "/" + safeName(name) + ".lock";
}

LockResult acquireInstanceLock(const std::string& name)
{
    const std::string file = instanceLockFile(name);
    if (file.empty())
        return LockResult::Failed;
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // lock after this process ends. O_NOFOLLOW refuses a symbolic link as the file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        core::debugLog("Instance lock: cannot open " + file);
        return LockResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close() may change errno.
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? LockResult::AlreadyHeld : LockResult::Failed;
    }
    return LockResult::Acquired;   // fd stays open on purpose: the lock lives with the process
}

} // namespace plat::sys
