#pragma once
// A folder whose disk fills after a few bytes: a size-limited tmpfs mounted on it where the test
// may mount (root), else a file-size limit on the process (writes past it fail with EFBIG, as on a
// FAT32 stick). Either way a write that goes past the limit fails part-way; both are undone when
// the object goes.
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <cstdio>
#include <string>
#include <system_error>

namespace test_support {

class SmallDisk {
public:
    SmallDisk(std::filesystem::path folder, size_t bytes) : dir(std::move(folder)) {
        std::filesystem::create_directories(dir);
        const std::string opts = "size=" + std::to_string(bytes) + ",mode=0777";
        mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, opts.c_str()) == 0;
        if (!mounted) {
            oldSignal = std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit lim = old;
            lim.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &lim);
        }
    }
    ~SmallDisk() { unmount(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Fills the disk to its last byte; under a size limit, no file may grow any more.
    void fill() {
        if (!mounted) {
            rlimit lim = old;
            lim.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &lim);
            return;
        }
        FILE* f = std::fopen((dir / "filler").c_str(), "wb");
        if (!f) return;
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(65536, 'x');
        for (size_t chunk = block.size(); chunk > 0; chunk /= 2)
            while (std::fwrite(block.data(), 1, chunk, f) == chunk) {}
        std::fclose(f);
    }
    size_t freeBytes() const {
        std::error_code ec;
        auto s = std::filesystem::space(dir, ec);
        return ec ? 0 : size_t(s.available);
    }
    bool isMount() const { return mounted; }
    const std::filesystem::path& path() const { return dir; }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    // Room again: the files written stay readable (a mounted disk keeps them until it goes).
    void release() {
        if (released) return;
        released = true;
        if (mounted) {
            std::error_code ec;
            std::filesystem::remove(dir / "filler", ec);
        } else {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldSignal);
        }
    }
    // Takes the tmpfs away (its files with it).
    void unmount() {
        release();
        if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
        mounted = false;
    }

private:
    std::filesystem::path dir;
    bool mounted = false;
    bool released = false;
    rlimit old{};
    void (*oldSignal)(int) = SIG_DFL;
};

}  // namespace test_support
