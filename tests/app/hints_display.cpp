// Hints of the main window's toolbar buttons: resting the pointer on a button shows its Korean
// hint as a tool tip, through the window system's own path.
#include "main_window_fixture.h"

namespace {

struct Hints : MainWindowFixture {};

TEST_F(Hints, RestingOnAToolbarButtonShowsItsHint)
{
    startUnits();
    TMainForm& f = create();
    showAndWaitReady();
    plat::scene::testing::Driver d = driver();
    const TLanguage& l = *Language;
    const std::pair<const char*, std::string> cases[] = {
        {"btnMenuPreview_Focus", l.PreviewSubMenu.Focus.Title},
        {"btnMenuPreview_SubCam", l.PreviewSubMenu.SubView},
        {"btnMenuPreview_Book", l.PreviewSubMenu.BookMode},
        {"btnMenuDraw", l.MainMenu.Drawing},
    };
    for (const auto& [name, hint] : cases) {
        ASSERT_FALSE(hint.empty()) << name;
        EXPECT_EQ(d.restAndReadToolTip(f.Button(name)), hint) << name << ": " << d.lastError();
    }
}

} // namespace
