/*
 * Passes each logged text to standard error, when enabled, and to every LogCapture alive at that
 * moment. Captures join a shared list on construction and leave it on destruction; one mutex
 * guards that list and is held for the whole of a log call. Each capture guards its own lines with
 * a second mutex, taken inside the shared one.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat::core {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
std::vector<LogCapture*>& captures()
{
    static std::vector<LogCapture*> v;
    return v;
}
} // namespace

struct LogCapture::Impl {
    mutable std::mutex m;
    std::vector<std::string> lines;
};

LogCapture::LogCapture() : d(new Impl)
{
    std::lock_guard lk(sinkMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture()
{
    {
        // Waits for a debugLog in progress, so add cannot be running on this capture when its Impl
        // is deleted below.
        std::lock_guard lk(sinkMutex());
        auto& v = captures();
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    delete d;
}

void LogCapture::add(std::string_view text)
{
    std::lock_guard lk(d->m);
    d->lines.emplace_back(text);
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lk(d->m);
    return d->lines;
}

bool LogCapture::contains(std::string_view text) const
{
    std::lock_guard lk(d->m);
    return std::find(d->lines.begin(), d->lines.end(), text) != d->lines.end();
}

void LogCapture::clear()
{
    std::lock_guard lk(d->m);
    d->lines.clear();
}

void debugLog(std::string_view text)
{
    // Looked up once, at the first call; setting the variable later changes nothing.
    static const bool toStderr = std::getenv("LUMI_DEBUG_LOG") != nullptr;
    std::lock_guard lk(sinkMutex());
    if (toStderr)
        std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    for (LogCapture* c : captures())
        c->add(text);
}

} // namespace plat::core
