#include "platform/core/file_write.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat::core {

namespace {

// errno of the last failure, never 0 (a call that failed without saying why still failed).
int lastError()
{
    return errno ? errno : EIO;
}

bool writeAllAt(int fd, std::string_view data, off_t at)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::pwrite(fd, data.data() + done, data.size() - done, at + off_t(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0)
            errno = ENOSPC;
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
        if (r == 0)
            errno = EIO;   // shorter than it was a moment ago
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

// The whole content of one file as the whole content of another (from offset 0, the rest cut).
bool copyAll(int from, int to)
{
    struct stat st {};
    if (::fstat(from, &st) != 0)
        return false;
    std::vector<char> buffer(size_t(1) << 20);
    off_t at = 0;
    while (at < st.st_size) {
        const ssize_t r = ::pread(from, buffer.data(), buffer.size(), at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            errno = EIO;
        if (r <= 0 || !writeAllAt(to, std::string_view(buffer.data(), size_t(r)), at))
            return false;
        at += r;
    }
    return ::ftruncate(to, at) == 0;
}

// The temporary files of a write are named after their target: the target's name, ".tmp" and eight
// lower-case hexadecimal digits. A name too long for that keeps its beginning and gets "~" and a
// hash of the whole name instead of its end, so the temporary's name still fits and still tells
// its target. The writer holds an exclusive lock on its temporary file from its creation until it
// has been renamed or removed.
constexpr const char kTempMark[] = ".tmp";
constexpr size_t kTempMarkSize = sizeof kTempMark - 1;
constexpr size_t kTempDigits = 8;
constexpr size_t kNameMax = NAME_MAX;
// A temporary file left this long unchanged, and held by nobody, was left by a write that never
// ended (the program crashed or was killed).
constexpr time_t kStaleSeconds = 10 * 60;

std::string tempStem(const std::string& leaf)
{
    const size_t room = kNameMax - kTempMarkSize - kTempDigits;
    if (leaf.size() <= room)
        return leaf;
    size_t cut = room - 1 - kTempDigits;
    while (cut > 0 && (static_cast<unsigned char>(leaf[cut]) & 0xC0) == 0x80)
        --cut;   // never inside a UTF-8 character
    uint32_t hash = 2166136261u;
    for (const unsigned char c : leaf)
        hash = (hash ^ c) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08x", static_cast<unsigned>(hash));
    return leaf.substr(0, cut) + tail;
}

bool isTempOf(const char* name, const std::string& stem)
{
    const std::string_view n(name);
    if (n.size() != stem.size() + kTempMarkSize + kTempDigits || n.substr(0, stem.size()) != stem ||
        n.substr(stem.size(), kTempMarkSize) != kTempMark)
        return false;
    for (const char c : n.substr(stem.size() + kTempMarkSize))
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

std::string leafOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Removes the temporary files that crashed writes of this very target left behind, after the
// target has been written (the new content supersedes theirs): only regular files of the target's
// temporary names with one name, the user's own, unchanged for a while, that no writer holds
// locked and nobody holds open (a write lease is only granted on a file open nowhere else).
// Anything in doubt stays.
void removeStaleTemporaries(const std::string& target)
{
    const std::string stem = tempStem(leafOf(target));
    DIR* dir = ::opendir(folderOf(target).c_str());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        if (!isTempOf(e->d_name, stem))
            continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                           st.st_uid == ::geteuid() && now - st.st_mtime >= kStaleSeconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
        if (stale) {
            // Still the file that was checked (not replaced under the name meanwhile)?
            struct stat named {};
            if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
                named.st_ino == st.st_ino)
                (void)::unlinkat(dfd, e->d_name, 0);
            (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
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
    const int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

// A new file beside the target under a temporary name, locked: its descriptor, or -1 (errno set)
// when no new file can be made in the folder.
int makeTemporary(const std::string& target, std::string& tmp)
{
    std::random_device rd;
    const std::string base = folderOf(target) + "/" + tempStem(leafOf(target));
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%s%08x", kTempMark, static_cast<unsigned>(rd()));
        tmp = base + suffix;
        fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        return -1;
    // Held until the file is renamed or removed: a write in progress is never taken for a leftover.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

void dropTemporary(int& fd, const std::string& tmp)
{
    if (fd < 0)
        return;
    ::unlink(tmp.c_str());
    ::close(fd);
    fd = -1;
}

// Gives the new file the old one's owner, group and bits where the process may set them (a
// superuser always may; anyone may give a file a group of their own; the bits follow, as a change
// of owner clears some). True when the new file carries all three as the old one had them.
bool takeOwnerAndMode(int fd, const struct stat& old)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
    return ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777);
}

// What a write knows of its target before it makes anything.
struct Target {
    std::string path;   // physical: no link along it
    struct stat old {};
    bool existed = false;
};

// An existing target must be a regular file that the process may write itself (a rename needs
// only the folder's permission, so a read-only file or another user's would otherwise be
// replaced). 0, or why the target is refused.
int checkTarget(const std::string& path, Target& t)
{
    if (path.empty())
        return ENOENT;
    if (const int e = resolvePath(path, true, t.path))
        return e;
    t.existed = ::lstat(t.path.c_str(), &t.old) == 0;
    if (!t.existed && errno != ENOENT)
        return lastError();
    if (t.existed && !S_ISREG(t.old.st_mode))
        return S_ISDIR(t.old.st_mode) ? EISDIR : EINVAL;
    if (t.existed && !mayWriteFile(t.path))
        return EACCES;
    return 0;
}

// Rewrites the existing target in place. Its old content first goes to a safe copy: the file
// copy (a temporary file beside it) when there is one, else memory. Then put writes the new
// content into the file itself; when that fails, the old content is put back from the copy (a copy
// that could not be put back stays on disk). The copy goes when it is no longer needed. 0, or the
// errno value of the failure. On success the target's descriptor is handed to the caller when
// it asks for it.
int rewriteInPlace(const Target& t, const std::function<bool(int)>& put, int copy, const std::string& copyPath,
                   int* keepFd = nullptr)
{
    // Not blocking, and no link: what was checked to be a regular file must still be that one.
    const int fd = ::open(t.path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return lastError();   // also a file the process may write but not read: no safe copy, no write
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != t.old.st_dev || st.st_ino != t.old.st_ino || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EAGAIN;
    }
    std::string before;
    const bool saved = copy >= 0 ? ::fchmod(copy, 0600) == 0 && copyAll(fd, copy) && ::fsync(copy) == 0
                                 : readAllAt(fd, before, size_t(st.st_size));
    if (!saved) {
        const int e = lastError();
        ::close(fd);
        return e;
    }
    int result = 0;
    if (!put(fd) || ::fsync(fd) != 0) {
        result = lastError();
        const bool back = (copy >= 0 ? copyAll(copy, fd)
                                     : writeAllAt(fd, before, 0) && ::ftruncate(fd, off_t(before.size())) == 0) &&
                          ::fsync(fd) == 0;
        if (!back && copy >= 0)
            copy = -1;   // the old content lives on only there
    }
    if (copy >= 0)
        ::unlink(copyPath.c_str());
    if (result == 0 && keepFd) {
        *keepFd = fd;
        return 0;
    }
    if (::close(fd) != 0 && result == 0)
        result = lastError();
    return result;
}

} // namespace

int resolvePath(const std::string& path, bool followLast, std::string& resolved)
{
    if (path.empty())
        return ENOENT;
    std::string done;   // the physical folder reached so far, without a trailing "/"; empty: the root
    if (path.front() != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return lastError();
        done = cwd;
        std::free(cwd);
        if (done == "/")
            done.clear();
    }
    std::vector<std::string> rest;   // the components still to walk, the next one last
    auto push = [&rest](const std::string& p) {
        std::vector<std::string> parts;
        size_t at = 0;
        while (at <= p.size()) {
            const size_t slash = std::min(p.find('/', at), p.size());
            if (slash > at && p.compare(at, slash - at, ".") != 0)
                parts.push_back(p.substr(at, slash - at));
            at = slash + 1;
        }
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    push(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string c = std::move(rest.back());
        rest.pop_back();
        if (c == "..") {
            done.erase(std::min(done.size(), done.rfind('/')));
            continue;
        }
        const std::string p = done + "/" + c;
        const bool last = rest.empty();
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT && last) {
                done = p;   // a new file
                break;
            }
            return lastError();
        }
        if (!S_ISLNK(st.st_mode) || (last && !followLast)) {
            done = p;
            continue;
        }
        if (++links > 40)
            return ELOOP;
        // The protected-link rule: in a folder that everyone may write and that keeps its entries
        // to their owners, only a link of the user's own or of the folder's owner is followed.
        struct stat folder {};
        if (::stat(done.empty() ? "/" : done.c_str(), &folder) != 0)
            return lastError();
        if ((folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && st.st_uid != ::geteuid() &&
            st.st_uid != folder.st_uid)
            return EACCES;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size())
            return n < 0 ? lastError() : ENAMETOOLONG;
        target.resize(size_t(n));
        if (target.front() == '/')
            done.clear();
        push(target);
    }
    resolved = done.empty() ? "/" : done;
    return 0;
}

bool mayWriteFile(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

int writeFileContent(const std::string& path, std::string_view data)
{
    Target t;
    if (const int refused = checkTarget(path, t))
        return refused;
    std::string tmp;
    int fd = makeTemporary(t.path, tmp);
    if (fd < 0 && !t.existed)
        return lastError();
    // A rename keeps nothing of the old file but what the new one is given: where its owner, group,
    // bits or other names cannot be kept, the file is rewritten in place instead.
    const bool renameKeepsAll = fd >= 0 && (!t.existed || (t.old.st_nlink == 1 && takeOwnerAndMode(fd, t.old)));
    if (renameKeepsAll) {
        if (!writeAllAt(fd, data, 0) || ::fsync(fd) != 0) {
            const int e = lastError();
            dropTemporary(fd, tmp);
            return e;
        }
        if (std::rename(tmp.c_str(), t.path.c_str()) == 0) {
            const int closed = ::close(fd) == 0 ? 0 : lastError();
            if (closed)
                return closed;
            if (!syncFolder(folderOf(t.path)))
                return lastError();
            removeStaleTemporaries(t.path);
            return 0;
        }
        if (!t.existed) {
            const int e = lastError();
            dropTemporary(fd, tmp);
            return e;
        }
        // The rename is refused (a shared folder that keeps its entries to their owners): in place.
    }
    const int e = rewriteInPlace(
        t, [&](int to) { return writeAllAt(to, data, 0) && ::ftruncate(to, off_t(data.size())) == 0; }, fd, tmp);
    if (fd >= 0)
        ::close(fd);
    if (e == 0) {
        (void)syncFolder(folderOf(t.path));
        removeStaleTemporaries(t.path);
    }
    return e;
}

bool replaceFileContent(const std::string& path, std::string_view data)
{
    return writeFileContent(path, data) == 0;
}

int removeOwnFile(const std::string& path)
{
    std::string named;
    if (const int e = resolvePath(path, false, named))
        return e;
    struct stat st {};
    if (::lstat(named.c_str(), &st) != 0)
        return lastError();
    if (S_ISLNK(st.st_mode)) {
        // The link goes, when it leads (by the rule) to a file the process may write.
        std::string target;
        if (const int e = resolvePath(named, true, target))
            return e;
        if (!mayWriteFile(target))
            return EACCES;
    } else if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (!mayWriteFile(named)) {
        return EACCES;
    }
    return ::unlink(named.c_str()) == 0 ? 0 : lastError();
}

std::string failureReason(int error)
{
    switch (error) {
    case 0: return std::string();
    case EACCES:
    case EPERM: return "권한이 없습니다.";
    case EROFS: return "읽기 전용 저장 장치입니다.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "저장 공간이 부족합니다.";
    case ENOENT:
    case ENOTDIR: return "폴더나 파일이 없습니다.";
    case EISDIR:
    case EINVAL: return "일반 파일이 아닙니다.";
    case ELOOP: return "바로 가기(링크)가 서로를 가리킵니다.";
    case ENAMETOOLONG: return "파일 이름이 너무 깁니다.";
    case EAGAIN: return "파일이 쓰는 도중에 바뀌었습니다.";
    case EIO: return "저장 장치에서 입출력 오류가 발생했습니다.";
    default: return std::strerror(error);
    }
}

PendingFile::~PendingFile() { close(); }

int PendingFile::open(const std::string& path)
{
    close();
    placed_ = false;
    inPlace_ = false;
    Target t;
    if (const int refused = checkTarget(path, t))
        return refused;
    target_ = t.path;
    fd_ = makeTemporary(target_, temp_);
    if (fd_ < 0)
        return lastError();
    inPlace_ = t.existed && !(t.old.st_nlink == 1 && takeOwnerAndMode(fd_, t.old));
    return 0;
}

// The content written so far copied into the old file after a safe copy of it; from then on the
// descriptor writes into the old file (at the same position), and the temporary goes.
int PendingFile::placeInPlace()
{
    Target t;
    if (const int refused = checkTarget(target_, t))
        return refused;
    if (!t.existed)
        return ENOENT;
    std::string copyPath;
    int copy = makeTemporary(target_, copyPath);
    int into = -1;
    const int e = rewriteInPlace(t, [this](int to) { return copyAll(fd_, to); }, copy, copyPath, &into);
    if (copy >= 0)
        ::close(copy);
    if (e)
        return e;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ::lseek(into, at, SEEK_SET) != at || ::dup3(into, fd_, O_CLOEXEC) < 0) {
        const int failed = lastError();
        ::close(into);
        return failed;
    }
    ::close(into);
    ::unlink(temp_.c_str());
    return 0;
}

int PendingFile::place()
{
    if (fd_ < 0)
        return EBADF;
    if (placed_)
        return 0;
    if (::fsync(fd_) != 0)
        return lastError();
    if (!inPlace_ && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int e = lastError();
        struct stat old {};
        // A rename that a shared folder refuses, over a file the process may write: in place.
        if (!((e == EPERM || e == EACCES) && ::lstat(target_.c_str(), &old) == 0))
            return e;
        inPlace_ = true;
    }
    if (inPlace_)
        if (const int e = placeInPlace())
            return e;
    placed_ = true;
    if (!syncFolder(folderOf(target_)))
        return lastError();
    removeStaleTemporaries(target_);
    return 0;
}

int PendingFile::close(bool keep)
{
    if (fd_ < 0)
        return 0;
    int r = 0;
    if (placed_ || keep) {
        if (::fsync(fd_) != 0)   // a finished recording is on disk before it is called finished
            r = lastError();
    } else {
        ::unlink(temp_.c_str());
    }
    if (::close(fd_) != 0 && r == 0)
        r = lastError();
    fd_ = -1;
    return r;
}

} // namespace plat::core
