// Every tag of the main window's toolbars reaches an action through the real binding and
// dispatch: the title bar, the mode buttons, the preview, advanced, drawing and player toolbars,
// and the tags that have no button. The restore from minimised places the camera panel again.
#include "main_window_fixture.h"

#include <string>
#include <vector>

#include "platform/core/log.h"

namespace {

struct Tags : MainWindowFixture {
    plat::core::LogCapture log;
    // The log's lines of tags that a dispatcher received and had no action for.
    std::vector<std::string> tagsThatReachedNothing() const
    {
        std::vector<std::string> found;
        for (const std::string& line : log.lines())
            if (line.rfind("main window: tag ", 0) == 0 && line.find(" has no action") != std::string::npos)
                found.push_back(line);
        return found;
    }
    // Clicks the button through its own binding (hidden buttons too) and tells whether the
    // dispatcher found an action for its tag.
    void expectReaches(const std::string& name, int tag)
    {
        TvgButton* b = form->Button(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->tag(), tag) << name;
        ASSERT_TRUE(b->onClick) << name << " is bound to nothing";
        const size_t before = tagsThatReachedNothing().size();
        b->onClick(*b);
        app->processMessages();
        EXPECT_EQ(tagsThatReachedNothing().size(), before) << name << " (tag " << tag << ") reaches nothing";
    }
};

TEST_F(Tags, EveryToolbarTagReachesAnAction)
{
    startUnits();
    Config->Common.AddOn = oaSpotlight;
    TMainForm& f = create();
    showAndWaitReady();
    const std::pair<const char*, int> title[] = {
        {"btnExit", 999}, {"btnMinimize", 888}, {"btnFormSize", 777}, {"btnToolbarUp", 666}, {"btnToolbarDown", 555},
    };
    for (const auto& [name, tag] : title)
        expectReaches(name, tag);
    const std::pair<const char*, int> preview[] = {
        {"Focus", 2}, {"Focus_af", 3}, {"Control", 6}, {"Control", 7}, {"Capture", 8}, {"Fit", 9}, {"Filter", 10},
        {"Filter_InverColor", 11}, {"Filter_Grayscale", 12}, {"Filter_FlipHori", 13}, {"Filter_FlipVert", 14},
        {"Filter_Rotate", 15}, {"ZoomIn", 16}, {"ZoomOut", 17}, {"SubCam", 18}, {"Compare", 19}, {"Compare", 19},
        {"Record", 20}, {"Record_Rotate", 23}, {"TransPen", 25}, {"Transpen_Camera", 26}, {"Transpen_windows", 27},
        {"SubTool", 28}, {"SubTool", 28}, {"Resolution", 30}, {"Resolution_HD", 31}, {"Resolution_FHD", 32},
        {"Resolution_UHD", 33}, {"Resolution_Custom", 34}, {"Book", 34}, {"Setting", 35}, {"AI", 36},
        {"UTube", 37}, {"Editor", 38}, {"Monitor", 39},
    };
    for (const auto& [suffix, tag] : preview) {
        if (tag == 7)   // the control button carries 7 while the preview is paused
            ASSERT_TRUE(pumpUntil([&] { return f.Button("btnMenuPreview_Control")->tag() == 7; }));
        expectReaches(std::string("btnMenuPreview_") + suffix, tag);
    }
    EXPECT_FALSE(f.IsCompareVisible());   // 19 twice: shown and hidden again
    EXPECT_EQ(settingsShown, 1);          // tag 35
    // The record buttons and the add-on's blind need their own start; their tags are bound here.
    for (auto [suffix, tag] : {std::pair{"Record_HD", 21}, {"Record_FHD", 22}})
        EXPECT_EQ(f.Button(std::string("btnMenuPreview_") + suffix)->tag(), tag);
    for (auto [name, tag] : {std::pair{"btnMenuPreview_Focus_mf_Up", 4}, {"btnMenuPreview_Focus_mf_Down", 5}}) {
        EXPECT_EQ(f.Button(name)->tag(), tag);
        EXPECT_TRUE(f.Button(name)->onMouseDown && f.Button(name)->onMouseUp) << name;
    }

    // Tags without a button go to their dispatchers as they are.
    TvgButton probe;
    for (int tag : {40, 301, 303}) {
        probe.setTag(tag);
        const size_t before = tagsThatReachedNothing().size();
        if (tag == 40)
            f.PreviewMenuClick(probe);
        else
            f.AdvancedMenuClick(probe);
        EXPECT_EQ(tagsThatReachedNothing().size(), before) << "tag " << tag;
    }

    expectReaches("btnMenuAdvanced", 4);
    expectReaches("btnMenuAdvanced_Focus", 302);
    EXPECT_EQ(f.Button("btnMenuAdvanced_CCTV")->tag(), 305);   // its window is modal: bound only
    expectReaches("btnMenuAdvanced_Moxel", 306);
    expectReaches("btnMenuAdvanced_Exit", 307);
    expectReaches("btnMenuRotate180", 5);
    expectReaches("btnMenuRotate180", 5);

    expectReaches("btnMenuDraw", 2);
    const char* draw[] = {"Open", "Save", "Undo", "Redo", "Cut", "Paste", "Print", "PenTool", "PenTool_Pen",
                          "PenTool_Marker", "PenWidth", "PenWidth_1", "PenWidth_2", "PenWidth_3", "PenWidth_4",
                          "PenWidth_5", "PenColor", "EraserTool", "EraserTool_Normal", "EraserTool_Rect",
                          "EraserTool_All", "ShapeTool", "ShapeTool_line", "ShapeTool_Rect", "ShapeTool_Ellipse",
                          "ShapeTool_Triangle", "InputText", "Exit"};
    for (int i = 0; i < 28; ++i)
        expectReaches(std::string("btnMenuDraw_") + draw[i], 101 + i);

    expectReaches("btnMenuPlayer", 3);
    const char* player[] = {"Open", "Capture", "FullScreen", "PlayPause", "Stop", "Rewind", "Forward", "Exit"};
    const int playerTags[] = {201, 202, 203, 205, 206, 207, 208, 204};
    for (int i = 0; i < 8; ++i)
        expectReaches(std::string("btnMenuPlayer_") + player[i], playerTags[i]);

    // The compare panel's own buttons go to its dispatcher.
    const char* compare[] = {"btnCompareMenuImage_Open", "btnCompareMenuImage_IE", "btnCompareMenuImage_Rotate",
                             "btnCompareMenuImage_Close", "btnCompareMenuIE_Back", "btnCompareMenuIE_Forward",
                             "btnCompareMenuIE_Go", "btnCompareMenuIE_Close"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.Button(compare[i])->tag(), 401 + i) << compare[i];
        EXPECT_TRUE(f.Button(compare[i])->onClick) << compare[i];
    }
    EXPECT_TRUE(tagsThatReachedNothing().empty());
    // A tag without an action is seen.
    probe.setTag(1);
    f.TitleButtonClick(probe);
    EXPECT_EQ(tagsThatReachedNothing(), std::vector<std::string>{"main window: tag 1 has no action"});
}

TEST_F(Tags, RestoreFromMinimisedPlacesTheCameraPanelAgain)
{
    startUnits();
    TMainForm& f = create();
    showAndWaitReady();
    const plat::core::ScreenRect placed = f.pnlVideo()->bounds();
    f.pnlVideo()->setBounds(0, 0, 10, 10);
    ASSERT_TRUE(app->onRestore);
    app->onRestore();
    EXPECT_EQ(f.pnlVideo()->bounds(), placed);
    form.reset();
    EXPECT_FALSE(app->onRestore);   // the window that went no longer hears it
}

} // namespace
