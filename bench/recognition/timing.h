/*
 * Times a callable on the steady clock, run by run, and hands the middle time to the benches.
 */
#pragma once
// Median wall time of repeated runs, in milliseconds.
#include <algorithm>
#include <chrono>
#include <vector>

template <class F>
double MedianMs(int runs, F&& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    // runs must be at least 1; an even count takes the upper of the two middle times.
    return t[t.size() / 2];
}
