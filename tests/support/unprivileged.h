#pragma once
// Running a step without the rights of the superuser, so that file permissions hold (tests run as
// root on some machines, and root may write anywhere).
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_support {

// The user and group "nobody" that an unprivileged step runs as.
constexpr uid_t kNobody = 65534;

// Runs f in a child process that has become "nobody" (no supplementary groups, group "nogroup")
// when the test runs as root, else directly.
// f's result must lie in -100..100. Returns f's result, or 1000 when the child could not run it.
inline int RunUnprivileged(const std::function<int()>& f)
{
    if (::geteuid() != 0)
        return f();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(255);
        ::_exit(f() + 100);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return 1000;
    return WEXITSTATUS(status) - 100;
}

}  // namespace test_support
