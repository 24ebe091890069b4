#pragma once
// Running a step without the rights of the superuser, so that file permissions hold (tests run as
// root on some machines, and root may write anywhere).
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_support {

// Runs f in a child process that has become "nobody" when the test runs as root, else directly.
// f's result must lie in -100..100. Returns f's result, or 1000 when the child could not run it.
inline int RunUnprivileged(const std::function<int()>& f)
{
    if (::geteuid() != 0)
        return f();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ::_exit(f() + 100);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return 1000;
    return WEXITSTATUS(status) - 100;
}

}  // namespace test_support
