#pragma once
// Processor time of a process and of each of its threads, read from /proc: the benchmarks print
// the whole program's figures thread by thread.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace bench {

struct ThreadTime {
    std::string name;   // as the system shows it (comm)
    uint64_t ns = 0;    // the scheduler's own count, finer than the clock ticks of stat
};

// Every thread of process pid so far, by thread id.
inline std::map<int, ThreadTime> threadTimes(int pid = int(getpid()))
{
    std::map<int, ThreadTime> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string base = dir + "/" + e->d_name;
            ThreadTime t;
            std::getline(std::ifstream(base + "/comm"), t.name);
            std::ifstream(base + "/schedstat") >> t.ns;
            out[std::atoi(e->d_name)] = t;
        }
        closedir(d);
    }
    return out;
}

// The whole of process pid so far in nanoseconds (its user and system clock ticks).
inline uint64_t processTime(int pid)
{
    std::string line;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return (utime + stime) * (1000000000ull / uint64_t(sysconf(_SC_CLK_TCK)));
}

} // namespace bench
