/*
 * Runs start steps in the order added and finish steps in reverse, linked by each unit's started
 * flag. Only a start that returns normally sets it; clearing it lets the destructor's finishAll
 * pass over units already ended.
 */
#include "platform/core/units.h"

#include <exception>

#include "platform/core/log.h"

namespace plat::core {

namespace {
std::string reason()
{
    try {
        // Rethrows the exception being handled, so reason() must be called from inside a catch
        // block; elsewhere this terminates.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
} // namespace

UnitList::~UnitList() { finishAll(); }

void UnitList::add(std::string name, Step start, Step finish)
{
    units.push_back(Unit{std::move(name), std::move(start), std::move(finish), false});
}

void UnitList::startAll()
{
    for (size_t i = 0; i < units.size(); ++i) {
        Unit& u = units[i];
        if (u.started)
            continue;
        try {
            if (u.start)
                u.start();
            u.started = true;
        } catch (...) {
            debugLog("Unit start failed: " + u.name + ": " + reason());
        }
    }
}

void UnitList::finishAll() noexcept
{
    for (size_t i = units.size(); i-- > 0;) {
        Unit& u = units[i];
        if (!u.started)
            continue;
        u.started = false;
        try {
            if (u.finish)
                u.finish();
        } catch (...) {
            // Building the message can throw too, and an exception leaving this noexcept function
            // would end the process.
            try {
                debugLog("Unit end failed: " + u.name + ": " + reason());
            } catch (...) {
            }
        }
    }
}

std::vector<std::string> UnitList::startedNames() const
{
    std::vector<std::string> r;
    for (const Unit& u : units)
        if (u.started)
            r.push_back(u.name);
    return r;
}

} // namespace plat::core
