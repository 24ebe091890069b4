/*
 * Loads a whole regular file into a string and maps each way it can end to a FileRead value. Type
 * and size are checked on the open descriptor, not on the path, so the file that was checked is
 * the one read. The content counts only with Ok: bytes is emptied at the start and again after a
 * failure.
 */
#include "platform/core/file_read.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::core {

FileRead readFileBytes(const std::string& path, std::string& bytes, size_t maxBytes)
{
    bytes.clear();
    // Not blocking: a named pipe without a writer must not hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
    struct stat st;
    FileRead result = FileRead::Ok;
    if (::fstat(fd, &st) != 0)
        result = FileRead::Unreadable;
    else if (!S_ISREG(st.st_mode))
        result = FileRead::NotAFile;
    else if (uint64_t(st.st_size) > maxBytes)
        result = FileRead::TooLarge;
    else {
        // Only a hint for the allocation: files under /proc, for example, report size 0 yet give
        // data, so the loop reads until read answers 0.
        bytes.reserve(size_t(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = FileRead::Unreadable;
                break;
            }
            if (n == 0)
                break;
            if (bytes.size() + size_t(n) > maxBytes) {   // grew while being read
                result = FileRead::TooLarge;
                break;
            }
            bytes.append(buf, size_t(n));
        }
    }
    ::close(fd);
    if (result != FileRead::Ok)
        bytes.clear();
    return result;
}

} // namespace plat::core
