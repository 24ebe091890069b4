#pragma once
// Debugger-output sink: the short texts the program writes for a developer ("Grabber Fail", ...).
// Lines go to standard error when LUMI_DEBUG_LOG is set, and to every open LogCapture (tests).
#include <string>
#include <string_view>
#include <vector>

namespace plat::core {

void debugLog(std::string_view text);

// Collects every line logged, from any thread, while it exists.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view text) const;   // some line equals text
    void clear();

private:
    friend void debugLog(std::string_view);
    void add(std::string_view text);
    struct Impl;
    Impl* d;
};

} // namespace plat::core
