/*
 * Starts programs and opens files or web addresses with the desktop's opener. Requests go to the
 * launcher in force: the system one, or another that a ScopedLauncher has installed, such as
 * RecordingLauncher, which only notes calls and returns preset results. The system launcher either
 * spawns a child and waits for its end, or detaches the program through a double fork. shellOpen
 * first passes its target through shellOpenTarget, and only an accepted target reaches a launcher.
 */
#include "platform/core/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/strings.h"

extern char** environ;

namespace plat::core {

namespace {

// The pointers lead into argv's own strings, so argv must outlive the result and stay unchanged.
// The closing null is what exec expects.
std::vector<char*> argPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> p;
    p.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        p.push_back(const_cast<char*>(a.c_str()));
    p.push_back(nullptr);
    return p;
}

// Waits for pid; true when it could be waited for (or was already reaped by someone else).
void reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool spawnAndWait(const ProcessStart& r)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Runs in the child before the exec, so a relative program path is resolved against the
    // working folder.
    if (!r.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, r.workingDir.c_str());
    // Leaves the child only standard input, output and error.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, defaults;
    // Blocked and ignored signals are inherited through exec; the program gets an empty mask and
    // the default SIGPIPE whatever this process has set.
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args = argPointers(r.argv);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, r.argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    // The exit status is dropped: true means the program ran, not that it succeeded.
    reap(pid);
    return true;
}

// Double fork: the grandchild runs the program and is adopted (and reaped) by the system; a pipe
// that closes on exec tells whether the exec succeeded.
bool spawnDetached(const ProcessStart& r)
{
    // Everything that allocates is prepared before the fork: in a process with threads, another
    // thread may hold the allocator's lock at that moment, and the child could then hang on it.
    std::vector<char*> args = argPointers(r.argv);
    const char* file = r.argv[0].c_str();
    const char* wd = r.workingDir.empty() ? nullptr : r.workingDir.c_str();
    // Bounds the fallback loop below, as the limit can be unknown or huge.
    long maxFd = ::sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536)
        maxFd = 65536;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t mid = ::fork();
    if (mid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (mid == 0) {
        pid_t g = ::fork();
        if (g == 0) {
            int e = 0;
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &dfl, nullptr);
            // Marks the descriptors instead of closing them, because fds[1] must stay open to
            // report a failed exec. Where the call is not available, the loop marks them one by
            // one; fds[1] already has the flag from pipe2.
            if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
                for (int fd = 3; fd < maxFd; ++fd)
                    if (fd != fds[1])
                        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            if (wd && ::chdir(wd) != 0) {
                e = errno;
            } else {
                ::execv(file, args.data());
                e = errno;
            }
            // Reached only when chdir or execv failed. _exit then skips the exit handlers and
            // stream buffers copied from the parent.
            ssize_t unused = ::write(fds[1], &e, sizeof e);
            (void)unused;
            ::_exit(127);
        }
        if (g < 0) {
            int e = errno;
            ssize_t unused = ::write(fds[1], &e, sizeof e);
            (void)unused;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The middle process exits right after its fork, so this wait is short however long the
    // program runs.
    reap(mid);
    int e = 0;
    ssize_t n;
    while ((n = ::read(fds[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    // A successful exec closes the last write end and read returns 0. A missing program instead
    // sends its errno, so n is sizeof(int) and the result is false.
    return n == 0;
}

std::string findOnPath(const std::string& name)
{
    const char* p = std::getenv("PATH");
    std::string path = p ? p : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // "<=" lets an empty last entry, as in "/bin:", pass through the loop; empty and relative
    // entries are skipped.
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string f = joinPath(dir, name);
            // Folders can pass the X_OK test too, hence the second check.
            if (::access(f.c_str(), X_OK) == 0 && fileExists(f))
                return f;
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return {};
}

class SystemLauncher final : public Launcher {
public:
    bool start(const ProcessStart& r) override
    {
        // Both ways of starting read argv[0] as the program's path, and neither searches PATH.
        if (r.argv.empty() || r.argv[0].empty())
            return false;
        return r.wait ? spawnAndWait(r) : spawnDetached(r);
    }
    bool openWithDesktop(const std::string& target) override
    {
        std::string opener;
        if (const char* o = std::getenv("LUMI_DESKTOP_OPENER"); o && *o == '/')
            opener = o;
        else
            opener = findOnPath("xdg-open");
        if (opener.empty()) {
            debugLog("No desktop opener");
            return false;
        }
        // The target is an argument of its own and no shell is involved, so blanks and quotes in
        // it need no escaping.
        return start(ProcessStart{{opener, target}, {}, false});
    }
};

SystemLauncher& systemLauncher()
{
    static SystemLauncher l;
    return l;
}

std::atomic<Launcher*> current{nullptr};

// Rejects blanks, control characters and DEL. Without the cast, bytes of non-ASCII UTF-8 text
// would be negative where char is signed, and be refused.
bool isUrlCharacter(char c) { return static_cast<unsigned char>(c) > 32 && c != 127; }

} // namespace

Launcher& launcher()
{
    Launcher* l = current.load(std::memory_order_acquire);
    return l ? *l : systemLauncher();
}

// Scopes must end in the reverse order of their creation, since each puts back the launcher it
// found.
ScopedLauncher::ScopedLauncher(Launcher& l) : previous(current.exchange(&l)) {}
ScopedLauncher::~ScopedLauncher() { current.store(previous); }

bool RecordingLauncher::start(const ProcessStart& request)
{
    std::lock_guard lk(m);
    startCalls.push_back(request);
    return startResult;
}

bool RecordingLauncher::openWithDesktop(const std::string& target)
{
    std::lock_guard lk(m);
    openCalls.push_back(target);
    return openResult;
}

std::vector<ProcessStart> RecordingLauncher::starts() const
{
    std::lock_guard lk(m);
    return startCalls;
}

std::vector<std::string> RecordingLauncher::opened() const
{
    std::lock_guard lk(m);
    return openCalls;
}

bool startProcess(const ProcessStart& request) { return launcher().start(request); }

// Returns the form to hand to the opener, or an empty string for a refusal.
std::string shellOpenTarget(const std::string& target)
{
    for (const char* scheme : {"http://", "https://"}) {
        if (startsWithText(target, scheme)) {
            std::string_view rest = std::string_view(target).substr(std::char_traits<char>::length(scheme));
            if (rest.empty() || rest[0] == '/')
                return {};
            for (char c : target)
                if (!isUrlCharacter(c))
                    return {};
            return target;
        }
    }
    if (target.empty() || target.find("://") != std::string::npos)
        return {};
    std::error_code ec;
    std::filesystem::path p(target);
    if (!std::filesystem::exists(p, ec))
        return {};
    // An absolute path starts with "/", so a file named "-x" cannot be read as an option by the
    // opener.
    auto abs = std::filesystem::absolute(p, ec);
    if (ec)
        return {};
    return abs.lexically_normal().string();
}

bool shellOpen(const std::string& target)
{
    // The launcher gets the checked form, not the caller's text; openWithDesktop makes no such
    // check itself.
    std::string checked = shellOpenTarget(target);
    if (checked.empty()) {
        debugLog("Open refused");
        return false;
    }
    return launcher().openWithDesktop(checked);
}

} // namespace plat::core
