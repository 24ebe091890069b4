#pragma once
// How a benchmark hands a figure to the report (scripts/run-bench collects these lines from every
// benchmark's output and writes build/bench/report.md; see bench/README.md):
//
//   FIGURE <what>|<value>|<unit>|<goal>|<peer>|<peer value>|<peer unit>
//
// one line for each repetition of the measured work. Lines of the same <what> are the repetitions
// of one figure: the report gives their median and their worst, and the verdict "met" only where
// the worst but one meets the goal (at least five repetitions). <goal> is "<= x", ">= x" or empty
// (a figure shown beside the others, without a verdict); <peer> names what did the same work in
// the same seconds, and <peer value> is its figure (empty without a peer), in <peer unit> (empty: the
// figure's own unit; a ratio "x" of the program to its peer gives the peer's own figure so). A
// value that could not be measured is written "nan" and counts as the worst.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// A figure's goal: the value must be at most (or at least) the bound.
struct Goal {
    const char* op = "";   // "<=", ">=" or "" for none
    double bound = 0;
};
inline Goal atMost(double v) { return {"<=", v}; }
inline Goal atLeast(double v) { return {">=", v}; }
inline Goal noGoal() { return {}; }

namespace detail {
inline std::string number(double v)
{
    if (std::isnan(v) || std::isinf(v))
        return "nan";
    char b[40];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}
} // namespace detail

// One repetition of a figure, with its peer's value measured in the same seconds (NAN: none).
inline void figure(const std::string& what, double value, const char* unit, Goal goal, const std::string& peer = "",
                   double peerValue = NAN, const char* peerUnit = "")
{
    std::string g;
    if (*goal.op)
        g = std::string(goal.op) + " " + detail::number(goal.bound);
    std::printf("FIGURE %s|%s|%s|%s|%s|%s|%s\n", what.c_str(), detail::number(value).c_str(), unit, g.c_str(),
                peer.c_str(), peer.empty() ? "" : detail::number(peerValue).c_str(), peerUnit);
    std::fflush(stdout);
}

// How many times a benchmark repeats its measured work (LUMI_BENCH_RUNS, at least 5 unless set).
inline int repetitions(int fallback = 5)
{
    const char* v = std::getenv("LUMI_BENCH_RUNS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

} // namespace bench
