// The main window's outside programs (editor, search app, classroom app), found by their fixed
// paths under the programs folder and started without a shell (the editor and the search app from
// their own folder), and the place of the advanced toolbar's focus button.
#include "main_window_fixture.h"

#include <cstdlib>

#include "foundation/u_common.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/strings.h"

namespace {

// Points the viewer's search for outside programs at an empty temporary folder and puts a
// recording launcher in place of the real one, so the tests read what would have been started from
// launcher.starts(). The launcher is declared before the scoped object that refers to it, so it is
// destroyed after it.
struct OutsidePrograms : MainWindowFixture {
    plat::core::TempDir programs{"programs"};
    plat::core::RecordingLauncher launcher;
    plat::core::ScopedLauncher useLauncher{launcher};

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        setenv("LUMI_PROGRAMS_ROOT", programs.path().c_str(), 1);
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        unsetenv("LUMI_PROGRAMS_ROOT");
    }
    // Puts an empty file where a program is looked for.
    void install(const std::string& relative)
    {
        // The joining slash means rfind finds one even for a bare file name; "Moxel/Moxel" first
        // makes the folder Moxel, then the file in it.
        const std::string path = programs.path() + "/" + relative;
        plat::core::forceDirectories(path.substr(0, path.rfind('/')));
        plat::core::writeFile(path, "");
    }
    bool minimised()
    {
        return form->windowState() == plat::ui::WindowState::Minimized;
    }
};

TEST_F(OutsidePrograms, MissingProgramsAreToldOrIgnoredAndNothingStarts)
{
    TMainForm& f = create();
    showAndWaitReady();
    EXPECT_FALSE(f.Button("btnMenuPreview_AI")->enabled()) << "no search app: its button is off from the start";
    f.RunSearchApp();
    f.RunEditorApp();
    f.RunClassroomApp();
    EXPECT_TRUE(launcher.starts().empty());
    // Three runs give two messages, in call order: the search app, run first, adds none.
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{Language->Msg.Editor, Language->Msg.Moxel}));
    EXPECT_FALSE(minimised());
}

TEST_F(OutsidePrograms, InstalledProgramsStartFromTheirOwnFolderAndTheEditorMinimisesFirst)
{
    // Installed before the window is created, because the search button's state is checked as soon
    // as the window is ready.
    install("Teravo/Scanlo/Scanlo");
    install("Velmar/Velmar Editor Professional/VelmarEditorPro");
    install("Moxel/Moxel");
    TMainForm& f = create();
    showAndWaitReady();
    EXPECT_TRUE(f.Button("btnMenuPreview_AI")->enabled());
    f.RunSearchApp();
    f.RunClassroomApp();
    // Checked between the runs, so that the minimising seen below can come from the editor alone.
    EXPECT_FALSE(minimised());
    f.RunEditorApp();
    EXPECT_TRUE(minimised()) << "the editor comes up over a minimised viewer";
    const auto starts = launcher.starts();
    // Stops the test here on a wrong count, since the entries are indexed below in the order of
    // the calls: search, classroom, editor.
    ASSERT_EQ(starts.size(), 3u);
    const std::string root = plat::core::includeTrailingSlash(programs.path());
    EXPECT_EQ(starts[0].argv, std::vector<std::string>{root + "Teravo/Scanlo/Scanlo"});
    EXPECT_EQ(starts[0].workingDir, root + "Teravo/Scanlo");
    EXPECT_EQ(starts[1].argv, std::vector<std::string>{root + "Moxel/Moxel"});
    EXPECT_TRUE(starts[1].workingDir.empty()) << "the classroom app starts in the viewer's current folder";
    // The path holds spaces, yet has to arrive as a single argument.
    EXPECT_EQ(starts[2].argv, std::vector<std::string>{root + "Velmar/Velmar Editor Professional/VelmarEditorPro"});
    EXPECT_EQ(starts[2].workingDir, root + "Velmar/Velmar Editor Professional");
    for (const auto& s : starts)
        EXPECT_FALSE(s.wait);
    EXPECT_TRUE(messageTexts().empty());
}

TEST_F(OutsidePrograms, TheAdvancedFocusButtonFollowsTheCameraTablesSwitch)
{
    TMainForm& f = create();
    showAndWaitReady();
    TvgButton* focus = f.Button("btnMenuAdvanced_Focus");
    ASSERT_TRUE(SystemInfo->ShowFOCUS());
    f.MainMenuClick(*f.Button("btnMenuAdvanced"));
    ASSERT_EQ(f.FCustomMenuKind, cmkAdvanced);
    EXPECT_TRUE(focus->visible());
    EXPECT_EQ(focus->parent()->children().front(), focus) << "first in its row";
    // Passing true hides the button, which gives the hidden state that the second half expects to
    // last.
    f.UpdateAdvancedFocusButton(true);
    EXPECT_FALSE(focus->visible());

    // With the switch off the button keeps the state it has, whatever mode is entered.
    const std::string table = home.path() + "/screen.sys";
    plat::core::writeFile(table, "[COMMON]\nFOCUS=0\n");
    delete SystemInfo;
    // The global is replaced while the window lives, so the mode changes below run against the new
    // table.
    SystemInfo = new TSystemInfo(table);
    // Goes through preview first, because the window is already in advanced mode and has to enter
    // it anew.
    f.SetMenuKind(cmkPreview);
    f.SetMenuKind(cmkAdvanced);
    EXPECT_FALSE(focus->visible());
}

}  // namespace
