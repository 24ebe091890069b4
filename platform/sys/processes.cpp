#include "platform/sys/processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat::sys {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string readLink(const std::string& path)
{
    std::string buf(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0 || size_t(n) >= buf.size())
        return {};
    buf.resize(size_t(n));
    if (buf.size() > kDeletedSuffix.size() && buf.ends_with(kDeletedSuffix))
        buf.resize(buf.size() - kDeletedSuffix.size());
    return buf;
}

bool allDigits(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

class ProcTable final : public ProcessTable {
public:
    explicit ProcTable(std::string root) : root(std::move(root)) {}

    std::vector<ProcessEntry> snapshot() override
    {
        std::vector<ProcessEntry> out;
        DIR* dir = ::opendir(root.c_str());
        if (!dir)
            return out;
        while (dirent* e = ::readdir(dir)) {
            if (!allDigits(e->d_name))
                continue;
            std::string exe = readLink(root + "/" + e->d_name + "/exe");
            if (exe.empty())
                continue;
            out.push_back({std::atoi(e->d_name), std::move(exe)});
        }
        ::closedir(dir);
        std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
        return out;
    }

    bool end(int pid, EndMode mode) override
    {
        if (pid <= 0)
            return false;
        int sig = mode == EndMode::Force ? SIGKILL : SIGTERM;
        long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd < 0)
            return false;
        long rc = ::syscall(SYS_pidfd_send_signal, int(fd), sig, nullptr, 0);
        ::close(int(fd));
        return rc == 0;
    }

private:
    std::string root;
};

} // namespace

std::unique_ptr<ProcessTable> makeSystemProcessTable() { return std::make_unique<ProcTable>("/proc"); }

std::unique_ptr<ProcessTable> makeProcessTableAt(const std::string& procRoot)
{
    return std::make_unique<ProcTable>(procRoot);
}

std::vector<ProcessEntry> FakeProcessTable::snapshot()
{
    std::lock_guard lk(m);
    ++snapshots;
    return entries;
}

bool FakeProcessTable::end(int pid, EndMode mode)
{
    std::lock_guard lk(m);
    endCalls.push_back({pid, mode});
    auto it = std::find_if(entries.begin(), entries.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
    if (it == entries.end())
        return false;
    if (endRemoves)
        entries.erase(it);
    return true;
}

void FakeProcessTable::add(int pid, const std::string& exePath)
{
    std::lock_guard lk(m);
    entries.push_back({pid, exePath});
}

void FakeProcessTable::remove(int pid)
{
    std::lock_guard lk(m);
    std::erase_if(entries, [pid](const ProcessEntry& e) { return e.pid == pid; });
}

std::vector<FakeProcessTable::EndCall> FakeProcessTable::ends() const
{
    std::lock_guard lk(m);
    return endCalls;
}

size_t FakeProcessTable::snapshotCount() const
{
    std::lock_guard lk(m);
    return snapshots;
}

} // namespace plat::sys
