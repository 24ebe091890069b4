#include "platform/core/file_write.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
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

enum class Outcome { Written, Failed, NoRename };

// The content through a new file beside the target and a rename over it. NoRename: no new file can
// be made in the folder, or the rename is refused; nothing was changed.
Outcome replaceByRename(const std::string& target, std::string_view data, const struct stat* old)
{
    std::random_device rd;
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(rd()));
        tmp = target + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Outcome::NoRename;
    }
    if (fd < 0)
        return Outcome::NoRename;
    bool ok = true;
    if (old) {
        // Owner and group as before where the process may set them (a superuser always may; anyone
        // may give a file a group of their own). The bits follow, as a change of owner clears some.
        struct stat made {};
        if (::fstat(fd, &made) == 0 && (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), old->st_gid);
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && writeAllAt(fd, data, 0) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmp.c_str());
        return Outcome::Failed;
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return Outcome::NoRename;
    }
    return Outcome::Written;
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
        return ok;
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

bool replaceFileContent(const std::string& path, std::string_view data)
{
    if (path.empty())
        return false;
    const std::string target = followLinks(path);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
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

} // namespace plat::core
