/*
 * Turns the fault bits of actionRowFaultsOf() into readable lines, and reports such lines. A
 * caller can pass the result of actionRowFaults() straight to reportProgramFault(), which logs it
 * and, without NDEBUG, also prints it and aborts.
 */
#include "platform/scene/action_rows.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/core/log.h"

namespace plat::scene {

std::vector<std::string> actionRowFaults(std::span<const ActionRowFacts> rows)
{
    static const std::pair<ActionRowFault, const char*> kTexts[] = {
        {NameTwice, "the name is given twice"},
        {TagWithoutAction, "no action for the tag"},
        {TagWithTwoActions, "two actions for one tag"},
    };
    std::vector<std::string> faults;
    for (size_t i = 0; i < rows.size(); ++i) {
        const unsigned f = actionRowFaultsOf(rows, i);
        const std::string who = (rows[i].name.empty() ? std::string("tag without a button") : std::string(rows[i].name)) +
                                " (tag " + std::to_string(rows[i].tag) + "): ";
        // A row with several bits set gives one line for each, in the order of kTexts.
        for (const auto& [bit, text] : kTexts)
            if (f & bit)
                faults.push_back(who + text);
    }
    return faults;
}

void reportProgramFault(const std::vector<std::string>& lines)
{
    // Without this return an empty list would abort a debug build.
    if (lines.empty())
        return;
    for (const std::string& l : lines)
        core::debugLog(l);
#ifndef NDEBUG
    for (const std::string& l : lines)
        std::fprintf(stderr, "%s\n", l.c_str());
    std::abort();
#endif
}

} // namespace plat::scene
