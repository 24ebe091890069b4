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
#include <sys/wait.h>
#include <unistd.h>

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

// Runs f without the rights of the superuser, so that file permissions hold: in a child process
// that has become "nobody" when the test runs as root, else directly. f's result must lie in
// -100..100. Returns f's result, or 1000 when the child could not run it.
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
