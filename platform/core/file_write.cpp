#include "platform/core/file_write.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::core {

namespace {

bool writeAllAt(int fd, std::string_view data, off_t at)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::pwrite(fd, data.data() + done, data.size() - done, at + off_t(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

bool readAllAt(int fd, std::string& out, size_t size)
{
    out.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, out.data() + done, size - done, off_t(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

// The temporary files of a write are named after their target: the target's name, ".tmp" and eight
// lower-case hexadecimal digits. The writer holds an exclusive lock on its temporary file from its
// creation until it has been renamed or removed.
constexpr const char kTempMark[] = ".tmp";
constexpr size_t kTempDigits = 8;
// A temporary file left this long unchanged, and locked by nobody, was left by a write that
// never ended (the program crashed or was killed).
constexpr time_t kStaleSeconds = 10 * 60;

bool isTempName(const char* name)
{
    const std::string_view n(name);
    const size_t mark = sizeof kTempMark - 1;
    if (n.size() <= mark + kTempDigits)
        return false;
    const std::string_view tail = n.substr(n.size() - mark - kTempDigits);
    if (tail.substr(0, mark) != kTempMark)
        return false;
    for (const char c : tail.substr(mark))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string folderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Removes the temporary files of earlier writes into the folder that a crash left behind: only
// regular files of the writer's name pattern, unchanged for a while, that no writer holds locked.
// Anything in doubt stays.
void removeStaleTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        if (!isTempName(e->d_name))
            continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                           now - st.st_mtime >= kStaleSeconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale) {
            // Still the file that was checked (not replaced under the name meanwhile)?
            struct stat named {};
            if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
                named.st_ino == st.st_ino)
                (void)::unlinkat(dfd, e->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Puts the folder's entries (a new or renamed name) on disk. A folder that cannot be opened for
// reading, or a file system that does not sync folders, is let be; a failing sync is a failure.
bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

enum class Outcome { Written, Failed, NoRename };

// A new file beside the target under a temporary name, locked: its descriptor, or -1 when no new
// file can be made in the folder.
int makeTemporary(const std::string& target, std::string& tmp)
{
    std::random_device rd;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%s%08x", kTempMark, static_cast<unsigned>(rd()));
        tmp = target + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        return -1;
    // Held until the file is renamed or removed: a write in progress is never taken for a leftover.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Gives the new file the old one's owner and group where the process may set them (a superuser
// always may; anyone may give a file a group of their own); the bits follow, as a change of owner
// clears some. False when the bits could not be set.
bool takeOwnerAndMode(int fd, const struct stat& old)
{
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// The content through a new file beside the target and a rename over it. NoRename: no new file can
// be made in the folder, or the rename is refused; nothing was changed.
Outcome replaceByRename(const std::string& target, std::string_view data, const struct stat* old)
{
    std::string tmp;
    const int fd = makeTemporary(target, tmp);
    if (fd < 0)
        return Outcome::NoRename;
    const bool ok = (!old || takeOwnerAndMode(fd, *old)) && writeAllAt(fd, data, 0) && ::fsync(fd) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        ::close(fd);
        return Outcome::Failed;
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        ::close(fd);
        return Outcome::NoRename;
    }
    return ::close(fd) == 0 && syncFolder(folderOf(target)) ? Outcome::Written : Outcome::Failed;
}

// The content written into the target itself. An existing file keeps owner, group and bits; when
// the write fails, its old content is written back (into the room it had, so that this needs no
// more space than before).
bool writeInPlace(const std::string& target, std::string_view data, bool existed)
{
    if (!existed) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        bool ok = writeAllAt(fd, data, 0) && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        if (!ok)
            ::unlink(target.c_str());
        return ok && syncFolder(folderOf(target));
    }
    // Not blocking, and no link: what was checked to be a regular file must still be one.
    const int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    bool readable = true;
    int fd = ::open(target.c_str(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(target.c_str(), O_WRONLY | flags);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string before;
    const bool saved = readable && readAllAt(fd, before, size_t(st.st_size));
    bool ok = writeAllAt(fd, data, 0) && ::ftruncate(fd, off_t(data.size())) == 0 && ::fsync(fd) == 0;
    if (!ok && saved && writeAllAt(fd, before, 0) && ::ftruncate(fd, off_t(before.size())) == 0)
        (void)::fsync(fd);
    ok = (::close(fd) == 0) && ok;
    return ok;
}

} // namespace

std::string followLinks(const std::string& path)
{
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return p;
        const std::string t(target, size_t(n));
        if (t.front() == '/') {
            p = t;
        } else {
            const size_t slash = p.rfind('/');
            p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + t;
        }
    }
    return p;   // a loop of links: opening it fails, as it should
}

bool mayWriteFile(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

namespace {

// What every write checks of its target before it makes anything: an existing target must be a
// regular file that the process may write itself (a rename needs only the folder's permission, so a
// read-only file or another user's would otherwise be replaced). Clears the folder of earlier
// writes' leftovers. 0, or why the target is refused.
int checkTarget(const std::string& target, struct stat& old, bool& existed)
{
    existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return EISDIR;
    if (existed && !mayWriteFile(target))
        return EACCES;
    removeStaleTemporaries(folderOf(target));
    return 0;
}

} // namespace

bool replaceFileContent(const std::string& path, std::string_view data)
{
    if (path.empty())
        return false;
    const std::string target = followLinks(path);
    struct stat old {};
    bool existed = false;
    if (checkTarget(target, old, existed) != 0)
        return false;
    switch (replaceByRename(target, data, existed ? &old : nullptr)) {
    case Outcome::Written:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::NoRename:
        break;
    }
    return writeInPlace(target, data, existed);
}

PendingFile::~PendingFile() { close(); }

int PendingFile::open(const std::string& path)
{
    close();
    placed_ = false;
    if (path.empty())
        return ENOENT;
    target_ = followLinks(path);
    struct stat old {};
    bool existed = false;
    if (const int refused = checkTarget(target_, old, existed))
        return refused;
    fd_ = makeTemporary(target_, temp_);
    if (fd_ < 0)
        return errno;
    if (existed && !takeOwnerAndMode(fd_, old)) {
        const int e = errno;
        close();
        return e;
    }
    return 0;
}

int PendingFile::place()
{
    if (fd_ < 0)
        return EBADF;
    if (placed_)
        return 0;
    if (::fsync(fd_) != 0 || std::rename(temp_.c_str(), target_.c_str()) != 0)
        return errno;
    placed_ = true;
    return syncFolder(folderOf(target_)) ? 0 : errno;
}

int PendingFile::close()
{
    if (fd_ < 0)
        return 0;
    if (!placed_)
        ::unlink(temp_.c_str());
    const int r = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return r;
}

} // namespace plat::core
