#pragma once
// The unit start list: the program's global services start in an explicit order and end in the
// reverse order, run by the program's main (never by static constructors). Each folder adds its
// units in its place; a start or end that throws is reported through debugLog and never ends the
// process abnormally.
#include <functional>
#include <string>
#include <vector>

namespace plat::core {

class UnitList {
public:
    using Step = std::function<void()>;

    UnitList() = default;
    ~UnitList();              // ends whatever is still started
    UnitList(const UnitList&) = delete;
    UnitList& operator=(const UnitList&) = delete;

    // Appends a unit; start or finish may be empty.
    void add(std::string name, Step start, Step finish);

    // Starts, in the order added, every unit not started yet. A unit whose start throws is logged
    // as "Unit start failed: <name>: <reason>" and counts as not started; the rest still start.
    void startAll();

    // Ends the started units in reverse order. A finish that throws is logged as
    // "Unit end failed: <name>: <reason>"; the rest still end.
    void finishAll() noexcept;

    std::vector<std::string> startedNames() const;

private:
    struct Unit {
        std::string name;
        Step start;
        Step finish;
        bool started = false;
    };
    std::vector<Unit> units;
};

} // namespace plat::core
