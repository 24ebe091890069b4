#pragma once
// Running a step without the rights of the superuser, so that file permissions hold (tests run as
// root on some machines, and root may write anywhere).
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace test_support {

// The user and group "nobody" that an unprivileged step runs as.
constexpr uid_t kNobody = 65534;

// A spare user and group for "another user" (a colleague) in tests that run as root: no account
// of the system uses them.
constexpr uid_t kColleague = 42421;
constexpr gid_t kColleagueGroup = 42422;

// Runs f in a child process that has become the user and group given, with the supplementary
// groups given. Only as root; f's result must lie in -100..100. Returns f's result, or 1000 when
// the child could not run it.
inline int RunAs(uid_t user, gid_t group, const std::vector<gid_t>& groups, const std::function<int()>& f)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(255);
        ::_exit(f() + 100);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return 1000;
    return WEXITSTATUS(status) - 100;
}

// Runs f in a child process that has become "nobody" (no supplementary groups, group "nogroup")
// when the test runs as root, else directly.
// f's result must lie in -100..100. Returns f's result, or 1000 when the child could not run it.
inline int RunUnprivileged(const std::function<int()>& f)
{
    if (::geteuid() != 0)
        return f();
    return RunAs(kNobody, kNobody, {}, f);
}

}  // namespace test_support
