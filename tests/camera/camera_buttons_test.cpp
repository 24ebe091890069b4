// The camera windows' button tables: a wrong row fails the build (the checks are constant
// expressions, as each window's table is checked by static_assert), the same rules name every
// faulty row of any table at run time, and such a fault stops a build with assertions.
#include <gtest/gtest.h>

#include "camera/u_cctv.h"
#include "camera/u_subCam.h"
#include "platform/scene/action_rows.h"

namespace {

using P = TCameraButtonPlace;
using plat::scene::ActionRowFacts;

struct Window {
    TvgButton* a = nullptr;
    TvgButton* b = nullptr;
};
void Act(Window&) {}
using Row = TCameraButton<Window>;

// A table as a window makes one: two buttons, and a tag that the first button takes at times.
constexpr Row kRight[] = {
    {&Window::a, "btnA", P::Buttons, 1, Act, "RES_A", nullptr},
    {nullptr, nullptr, P::Buttons, 2, Act, nullptr, nullptr},
    {&Window::b, "btnB", P::Title, 1, Act, "RES_B", nullptr},
};
static_assert(CameraButtonsRight(kRight));

// Each of these rows stops the build of the window whose table holds it.
constexpr Row kNameTwice[] = {{&Window::a, "btnA", P::Buttons, 1, Act, "RES_A", nullptr},
                              {&Window::b, "btnA", P::Buttons, 2, Act, "RES_B", nullptr}};
static_assert(!CameraButtonsRight(kNameTwice));
constexpr Row kHandleTwice[] = {{&Window::a, "btnA", P::Buttons, 1, Act, "RES_A", nullptr},
                                {&Window::a, "btnB", P::Buttons, 2, Act, "RES_B", nullptr}};
static_assert(!CameraButtonsRight(kHandleTwice));
constexpr Row kButtonWithoutHandle[] = {{nullptr, "btnA", P::Buttons, 1, Act, "RES_A", nullptr}};
static_assert(!CameraButtonsRight(kButtonWithoutHandle));
constexpr Row kTagWithoutAction[] = {{&Window::a, "btnA", P::Buttons, 1, nullptr, "RES_A", nullptr}};
static_assert(!CameraButtonsRight(kTagWithoutAction));
constexpr Row kTwoActions[] = {{&Window::a, "btnA", P::Buttons, 1, Act, "RES_A", nullptr},
                               {&Window::b, "btnB", P::Buttons, 1, Act, "RES_B", nullptr}};
static_assert(!CameraButtonsRight(kTwoActions));

TEST(ActionRows, EveryFaultyRowIsNamedOnce)
{
    const struct {
        const char* what;
        std::vector<ActionRowFacts> rows;
        std::vector<std::string> faults;
    } cases[] = {
        {"right", {{"btnA", 0, 1, true}, {"", 0, 2, true}, {"btnB", 1, 1, true}, {"btnC", 1, 0, false}}, {}},
        {"a name twice", {{"btnA", 0, 1, true}, {"btnA", 0, 2, true}}, {"btnA (tag 2): the name is given twice"}},
        {"a tag without action", {{"btnA", 0, 1, false}}, {"btnA (tag 1): no action for the tag"}},
        {"the tag's action in another group", {{"btnA", 0, 1, false}, {"", 1, 1, true}},
         {"btnA (tag 1): no action for the tag"}},
        {"two actions",
         {{"btnA", 0, 3, true}, {"", 0, 3, true}},
         {"btnA (tag 3): two actions for one tag", "tag without a button (tag 3): two actions for one tag"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plat::scene::actionRowFaults(c.rows), c.faults);
        EXPECT_EQ(plat::scene::actionRowsRight(c.rows), c.faults.empty());
    }
}

TEST(ActionRowsDeathTest, AProgramFaultStopsABuildWithAssertions)
{
#ifndef NDEBUG
    EXPECT_DEATH(plat::scene::reportProgramFault({"btnA (tag 1): no action for the tag"}),
                 "btnA \\(tag 1\\): no action for the tag");
#endif
    plat::scene::reportProgramFault({});   // nothing to tell: the program goes on
}

} // namespace
