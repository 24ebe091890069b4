/*
 * Lists processes from a /proc-like folder, signals them through process descriptors and watches
 * one program for starts and ends. A watch merges two sources into onChange: inotify events for
 * opens in the program's folder, and a descriptor per followed process that turns readable at its
 * end. Neither says what changed, so the owner takes a new snapshot() and passes the ids of
 * interest to follow(). The fake table keeps its entries in memory under a mutex and tells its
 * watches directly from the changing call.
 */
#include "platform/sys/processes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string_view>
#include <utility>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/core/strings.h"

namespace plat::sys {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string readLink(const std::string& path)
{
    std::string buf(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    // readlink() does not report a cut path, so a full buffer is treated as a failure rather than
    // returning a shortened path.
    if (n <= 0 || size_t(n) >= buf.size())
        return {};
    buf.resize(size_t(n));
    // The kernel adds this suffix to the link once the file is unlinked; removing it gives the
    // path the process was started from.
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

// The kernel's file events on the folder (opens of the program's file) and a process descriptor of
// each followed process (readable once it ended), both read by the main thread's event loop only
// when they have something to say.
class SystemProgramWatch final : public ProgramWatch {
public:
    // Pauses after an open of the program's file before the table is looked at again.
    static constexpr std::array<int, 4> kLookAgainMs{20, 100, 500, 2000};

    // Takes ownership of the inotify descriptor, which the destructor closes.
    SystemProgramWatch(int inotifyFd, std::string fileName) : fd(inotifyFd), name(std::move(fileName))
    {
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        again.setSingleShot(true);
        QObject::connect(&again, &QTimer::timeout, [this] {
            // Each firing arms the next pause and then tells. After an open the repeats come at
            // about 20, 120, 620 and 2620 ms; at step 4 the timer is not started again.
            if (++againStep < int(kLookAgainMs.size()))
                again.start(kLookAgainMs[size_t(againStep)]);
            tell();
        });
    }

    ~SystemProgramWatch() override
    {
        // The notifiers go before the descriptors they listen on are closed.
        notifier.reset();
        for (QSocketNotifier* n : followed)
            delete n;
        for (auto& [pid, fds] : pidFds)
            ::close(fds);
        ::close(fd);
    }

    void follow(const std::vector<int>& pids) override
    {
        // Descriptors still wanted move from pidFds to keep, so what is left in pidFds is what
        // must be closed. Going from {10, 11} to {11, 12} keeps 11, opens 12 and closes 10.
        std::map<int, int> keep;
        for (int pid : pids) {
            if (auto it = pidFds.find(pid); it != pidFds.end()) {
                keep.insert(*it);
                pidFds.erase(it);
                continue;
            }
            const long pfd = ::syscall(SYS_pidfd_open, pid, 0);
            // No descriptor usually means the process is already gone. The resulting tell is
            // posted to the event loop, so onChange does not run inside follow(), and it is tied
            // to the timer object so that it lapses with the watch.
            if (pfd >= 0)
                keep.emplace(pid, int(pfd));
            else
                endedMeanwhile = true;

        }
        // Must come before the closing below, while the notifiers' descriptors are still open.
        dropFollowed();
        for (auto& [pid, pfd] : pidFds)
            ::close(pfd);
        pidFds = std::move(keep);
        for (auto& [pid, pfd] : pidFds) {
            auto* n = new QSocketNotifier(pfd, QSocketNotifier::Read);
            QObject::connect(n, &QSocketNotifier::activated, [this, n] {
                // Told once: the descriptor stays readable until the next follow() drops it.
                n->setEnabled(false);
                tell();
            });
            followed.push_back(n);
        }
        // A process that ended between the look and now has no descriptor to tell its end.
        if (std::exchange(endedMeanwhile, false))
            QTimer::singleShot(0, &again, [this] { tell(); });
    }

private:
    void readEvents()
    {
        // Aligned because the bytes are read in place as inotify_event records.
        alignas(inotify_event) char buf[4096];
        bool opened = false;
        // Drains the queue: the descriptor is non-blocking, so read() fails once nothing is
        // waiting. Many opens in one burst thus give a single tell.
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // An event on the folder itself carries no name (len 0). The name is padded with
                // zero bytes, and building the string from a char pointer stops at the first.
                if (e->len && core::sameText(std::string(e->name), name))
                    opened = true;
                // Records vary in length: the fixed header plus len bytes of name, padding
                // included.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (!opened)
            return;
        // A new open starts the series of pauses from the beginning, even when an earlier one is
        // still running.
        againStep = 0;
        again.start(kLookAgainMs[0]);
        tell();
    }

    // The notifiers go once their signal has returned: follow() may run inside one's handler.
    void dropFollowed()
    {
        for (QSocketNotifier* n : followed) {
            n->setEnabled(false);
            n->deleteLater();
        }
        followed.clear();
    }

    void tell()
    {
        if (onChange)
            onChange();
    }

    int fd;
    std::string name;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer again;
    int againStep = 0;
    bool endedMeanwhile = false;
    // Process id to its open descriptor; owned here and closed in follow() or the destructor.
    std::map<int, int> pidFds;
    std::vector<QSocketNotifier*> followed;
};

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
            // Covers processes of other users, kernel threads, which have no executable, and
            // processes that ended during the walk.
            if (exe.empty())
                continue;
            out.push_back({std::atoi(e->d_name), std::move(exe)});
        }
        ::closedir(dir);
        // readdir() promises no order.
        std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
        return out;
    }

    bool end(int pid, EndMode mode) override
    {
        if (pid <= 0)
            return false;
        int sig = mode == EndMode::Force ? SIGKILL : SIGTERM;
        // The descriptor stays bound to this one process, so the signal below cannot reach a later
        // process with the same id.
        long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd < 0)
            return false;
        long rc = ::syscall(SYS_pidfd_send_signal, int(fd), sig, nullptr, 0);
        ::close(int(fd));
        // True means the signal was sent, not that the process has ended.
        return rc == 0;
    }

    std::unique_ptr<ProgramWatch> watchProgram(const std::string& folder, const std::string& fileName) override
    {
        // Events are read by the event loop; the process table of another root has no events.
        if (!QCoreApplication::instance() || root != "/proc")
            return nullptr;
        // IN_NONBLOCK is what lets the loop in readEvents() finish instead of blocking the main
        // thread.
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return nullptr;
        if (::inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_ONLYDIR) < 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<SystemProgramWatch>(fd, fileName);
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

// Enters itself in the table's list for as long as it lives. The table must outlive it, because
// the destructor locks the table's mutex.
class FakeProcessTable::Watch final : public ProgramWatch {
public:
    explicit Watch(FakeProcessTable& t) : table(t)
    {
        std::lock_guard lk(table.m);
        table.watches.push_back(this);
    }
    ~Watch() override
    {
        std::lock_guard lk(table.m);
        std::erase(table.watches, this);
    }
    void follow(const std::vector<int>&) override {}

private:
    FakeProcessTable& table;
};

std::unique_ptr<ProgramWatch> FakeProcessTable::watchProgram(const std::string&, const std::string&)
{
    return std::make_unique<Watch>(*this);
}

void FakeProcessTable::tellWatches()
{
    // The handlers run on a copy, without the mutex: one that calls snapshot() would otherwise
    // lock the same non-recursive mutex twice.
    std::vector<Watch*> now;
    {
        std::lock_guard lk(m);
        now = watches;
    }
    for (Watch* w : now)
        if (w->onChange)
            w->onChange();
}

std::vector<ProcessEntry> FakeProcessTable::snapshot()
{
    std::lock_guard lk(m);
    ++snapshots;
    return entries;
}

bool FakeProcessTable::end(int pid, EndMode mode)
{
    {
        std::lock_guard lk(m);
        // Recorded before the lookup, so ends() also lists calls for unknown ids.
        endCalls.push_back({pid, mode});
        auto it = std::find_if(entries.begin(), entries.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
        if (it == entries.end())
            return false;
        // Plays a process that accepts the signal but keeps running: the table is unchanged and no
        // watch is told.
        if (!endRemoves)
            return true;
        entries.erase(it);
    }
    tellWatches();
    return true;
}

void FakeProcessTable::add(int pid, const std::string& exePath)
{
    {
        std::lock_guard lk(m);
        entries.push_back({pid, exePath});
    }
    tellWatches();
}

void FakeProcessTable::remove(int pid)
{
    {
        std::lock_guard lk(m);
        std::erase_if(entries, [pid](const ProcessEntry& e) { return e.pid == pid; });
    }
    // Told even when no entry had this id.
    tellWatches();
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
