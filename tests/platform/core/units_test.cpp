/*
 * Checks the life cycle kept by UnitList: units start in the order they were added and end in
 * reverse, and one that throws is logged without stopping the others. The callbacks append to a
 * shared trace, whose final order is compared.
 */
#include "platform/core/units.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/log.h"

using namespace plat::core;

TEST(Units, StartInOrderEndInReverseAndSurviveFailures)
{
    LogCapture log;
    // Declared outside the block because the end callbacks refer to it and may run as late as the
    // list's destructor.
    std::vector<std::string> trace;
    {
        UnitList list;
        // The callbacks copy n, as they run after this lambda has returned.
        auto unit = [&](const std::string& n, bool failStart, bool failEnd) {
            list.add(
                n,
                [&trace, n, failStart] {
                    // Throws before the trace entry, so "+b" never appears; the end callback
                    // records first, so "-c" does.
                    if (failStart)
                        throw std::runtime_error("no");
                    trace.push_back("+" + n);
                },
                [&trace, n, failEnd] {
                    trace.push_back("-" + n);
                    if (failEnd)
                        throw std::runtime_error("Unable to write to /x/config.ini");
                });
        };
        unit("a", false, false);
        unit("b", true, false);     // never started: never ended
        unit("c", false, true);     // end fails: reported, the rest still end
        unit("d", false, false);
        list.startAll();
        EXPECT_EQ(list.startedNames(), (std::vector<std::string>{"a", "c", "d"}));
        list.startAll();            // already started units do not start twice
        list.finishAll();
        list.finishAll();           // nothing is ended twice
    }                               // the destructor ends nothing more
    EXPECT_EQ(trace, (std::vector<std::string>{"+a", "+c", "+d", "-d", "-c", "-a"}));
    EXPECT_TRUE(log.contains("Unit start failed: b: no"));
    EXPECT_TRUE(log.contains("Unit end failed: c: Unable to write to /x/config.ini"));
}

TEST(Units, DestructorEndsStartedUnits)
{
    int ended = 0;
    {
        UnitList list;
        // An empty start function is accepted, and the unit still counts as started.
        list.add("x", {}, [&] { ++ended; });
        list.startAll();
    }
    EXPECT_EQ(ended, 1);
}
