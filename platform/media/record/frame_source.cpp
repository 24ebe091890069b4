/*
 * Keeps two process-wide tables from small numbers to live objects, one for frame sources and one
 * for pause flags, so that text can name an object by number. Constructors take the next number
 * and enter the object, destructors take it out, and lookups give null for a number not entered. A
 * table's mutex covers the lookup only, not the use of the object found.
 */
#include "platform/media/record/frame_source.h"

#include <atomic>
#include <charconv>
#include <map>
#include <mutex>

#include "platform/media/record/pause_flag.h"

namespace plat::record {

namespace {
template <class T>
struct Registry {
    std::mutex m;
    std::map<int64_t, T> items;
    int64_t next = 1;
};
Registry<FrameSource*>& sources()
{
    // Never deleted, so a source destroyed during static destruction still finds its table.
    static auto* r = new Registry<FrameSource*>;
    return *r;
}
Registry<std::shared_ptr<std::atomic<int>>>& flags()
{
    static auto* r = new Registry<std::shared_ptr<std::atomic<int>>>;
    return *r;
}
} // namespace

FrameSource::FrameSource()
{
    auto& r = sources();
    std::lock_guard lk(r.m);
    ident = r.next++;
    r.items[ident] = this;
}

FrameSource::~FrameSource()
{
    auto& r = sources();
    std::lock_guard lk(r.m);
    r.items.erase(ident);
}

FrameSource* FrameSource::find(int64_t id)
{
    auto& r = sources();
    std::lock_guard lk(r.m);
    auto it = r.items.find(id);
    return it == r.items.end() ? nullptr : it->second;
}

FrameSource* FrameSource::findText(const std::string& text)
{
    int64_t id = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), id);
    // The number must fill the text: "12x" stops at the x and is refused.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || text.empty())
        return nullptr;
    return find(id);
}

PauseFlag::PauseFlag(int initial) : value(std::make_shared<std::atomic<int>>(initial))
{
    auto& r = flags();
    std::lock_guard lk(r.m);
    ident = int32_t(r.next++);
    r.items[ident] = value;
}

PauseFlag::~PauseFlag()
{
    auto& r = flags();
    std::lock_guard lk(r.m);
    r.items.erase(ident);
}

std::shared_ptr<std::atomic<int>> PauseFlag::find(int64_t id)
{
    auto& r = flags();
    std::lock_guard lk(r.m);
    auto it = r.items.find(id);
    return it == r.items.end() ? nullptr : it->second;
}

} // namespace plat::record
