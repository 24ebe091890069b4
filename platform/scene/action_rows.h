#pragma once
// The rules of a window's table of buttons and actions, for every window built from one.
//
// A window keeps its buttons in one table: a row names a button (or a tag that no button of its own
// carries, as a button whose tag changes), says which click handler (group) it is bound to, the tag
// it carries and whether the row says what that tag does. The window makes its buttons from the
// rows and keeps each in a typed handle (a member, or an index into the table) made at creation,
// so that its code reaches a button only through the handle: a misspelt handle does not build.
// The rows themselves are checked by these rules, at compile time where the table is a constant
// expression (the build fails) and otherwise when the window is made (reportProgramFault).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::scene {

struct ActionRowFacts {
    std::string_view name;   // the button's name; empty: a tag without a button of its own
    int group = 0;           // the click handler it is bound to; tags are unique within one group
    int tag = 0;             // 0: not bound
    bool action = false;     // the row says what its tag does
};

// The faults a row can have (bits).
enum ActionRowFault : unsigned {
    NoActionRowFault = 0,
    NameTwice = 1,           // a button of the same name stands before it
    TagWithoutAction = 2,    // a bound tag that no row of its group says what to do with
    TagWithTwoActions = 4,   // two rows of one group say what the same tag does
};

// The faults of row i of a table.
constexpr unsigned actionRowFaultsOf(std::span<const ActionRowFacts> rows, size_t i)
{
    const ActionRowFacts& r = rows[i];
    unsigned faults = NoActionRowFault;
    int actions = 0;
    for (size_t j = 0; j < rows.size(); ++j) {
        const ActionRowFacts& o = rows[j];
        if (j < i && !r.name.empty() && o.name == r.name)
            faults |= NameTwice;
        if (o.group == r.group && o.tag == r.tag && o.action)
            ++actions;
    }
    if (r.tag != 0 && actions == 0)
        faults |= TagWithoutAction;
    if (r.action && actions > 1)
        faults |= TagWithTwoActions;
    return faults;
}

// Whether a table keeps the rules (usable in a static_assert).
constexpr bool actionRowsRight(std::span<const ActionRowFacts> rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (actionRowFaultsOf(rows, i) != NoActionRowFault)
            return false;
    return true;
}

// Every fault of a table, one line each ("btnRecord (tag 5): the name is given twice").
std::vector<std::string> actionRowFaults(std::span<const ActionRowFacts> rows);

// A fault of the program found while it runs (a table row that cannot be right, a control its code
// asks for that the window does not have): each line is logged; a build with assertions (the test
// build) stops there, naming them.
void reportProgramFault(const std::vector<std::string>& lines);

} // namespace plat::scene
