#pragma once
// A fresh folder per test, removed afterwards, and helpers for calls on hostile files.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/unprivileged.h"

struct TempDir {
    std::filesystem::path dir;
    TempDir()
    {
        char tmpl[] = "/tmp/lumi-recog-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

using test_support::RunUnprivileged;

// f's result when it answers within the given time; otherwise 1000, after opening every named
// pipe given for writing so that a call blocked on one of them comes back.
inline int AnswerWithin(std::chrono::seconds limit, const std::function<int()>& f,
                        const std::vector<std::string>& pipes = {})
{
    std::future<int> answer = std::async(std::launch::async, f);
    if (answer.wait_for(limit) == std::future_status::ready)
        return answer.get();
    for (const std::string& p : pipes)
        ::close(::open(p.c_str(), O_WRONLY | O_NONBLOCK));
    answer.wait();
    return 1000;
}

// f's result and how far the peak of the memory in use (resident set) rose while it ran, in MB: in
// a child process, so that nothing the test did before counts. 1000 when the child did not answer.
struct PeakMemory {
    long result = 1000;
    long growthMB = -1;
};
inline PeakMemory MeasurePeakMemory(const std::function<int()>& f)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        struct rusage before {}, after {};
        ::getrusage(RUSAGE_SELF, &before);
        const long result = f();
        ::getrusage(RUSAGE_SELF, &after);
        const long answer[2] = {result, (after.ru_maxrss - before.ru_maxrss) / 1024};
        const bool sent = ::write(fds[1], answer, sizeof answer) == ssize_t(sizeof answer);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    long answer[2] = {1000, -1};
    const bool got = child > 0 && ::read(fds[0], answer, sizeof answer) == ssize_t(sizeof answer);
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return got ? PeakMemory{answer[0], answer[1]} : PeakMemory{};
}
