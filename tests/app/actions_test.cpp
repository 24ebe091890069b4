// The main window's table of buttons: the window's own table is whole against the program's
// picture store and caption table in every edition; the check names each kind of fault of a
// table; a fault, or a control name the window does not have, stops a test build at once; and a
// picture store missing a picture is a damaged run-time file, logged while the window starts.
#include "main_window_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/u_Resource.h"
#include "platform/core/log.h"
#include "program_folder.h"
#include "platform/core/program_dir.h"
#include "platform/gfx/picture_store.h"
#include "platform/scene/text_edit.h"
#include "platform/scene/viewers.h"

namespace {

void Nothing(TMainForm&, TvgObject&) {}
void Other(TMainForm&, TvgObject&) {}

TEST(ActionTable, TheWindowsTableIsWholeInEveryEdition)
{
    plat::gfx::PictureStore store;
    ASSERT_TRUE(store.open(plat::core::programFile(ResourceFileName)));
    const TLanguage language((std::string()));   // the built-in captions
    for (const TEditionInfo& e : Editions()) {
        TActionCheckSources sources;
        sources.HasPicture = [&store](const std::string& name) { return store.contains(name); };
        sources.Language = &language;
        sources.EditionUHDPicture = e.PictureUHDButton;
        EXPECT_EQ(CheckActionTable(TMainForm::ActionTable(), sources), std::vector<std::string>{}) << e.ProductName;
        EXPECT_EQ(MissingActionPictures(TMainForm::ActionTable(), sources), std::vector<std::string>{})
            << e.ProductName;
    }
    EXPECT_EQ(CheckKeyTable(TMainForm::KeyTable(), TMainForm::ActionTable()), std::vector<std::string>{});
}

TEST(ActionTable, AKeyWithoutAnActionOrGivenTwiceIsNamed)
{
    using P = TActionPlace;
    const TMainAction rows[] = {{"btnA", P::Preview, nullptr, nullptr, 16, Nothing},
                                {nullptr, P::Keys, nullptr, nullptr, 1, Other},
                                {"btnB", P::Preview, nullptr, nullptr, 17, nullptr}};   // a tag with no action of its own
    const TMainKey keys[] = {
        {0x26, TKeyStroke::Down, TKeyScope::Preview, TToolbar::Preview, 16},
        {0x26, TKeyStroke::Up, TKeyScope::Preview, TToolbar::Preview, 16},     // another stroke: another key
        {0x79, TKeyStroke::Up, TKeyScope::Always, TToolbar::Keys, 1},
        {0x28, TKeyStroke::Down, TKeyScope::Preview, TToolbar::Preview, 17},   // no action
        {0x79, TKeyStroke::Up, TKeyScope::Always, TToolbar::Preview, 16},      // given twice
        {0x50, TKeyStroke::Up, TKeyScope::Preview, TToolbar::Preview, 1},      // tag 1 acts only for keys
    };
    EXPECT_EQ(CheckKeyTable(keys, rows), (std::vector<std::string>{"key 0x28 (tag 17): no action for the tag",
                                                                   "key 0x79 (tag 16): the key is given twice",
                                                                   "key 0x50 (tag 1): no action for the tag"}));
}

TEST(ActionTable, PicturesMissingFromTheStoreAreNamed)
{
    TActionCheckSources sources;
    sources.HasPicture = [](const std::string& name) { return name == "RES_OK_N" || name == "RES_OK_D" || name == "RES_OK_O"; };
    sources.EditionUHDPicture = "RES_UHD";
    const TMainAction rows[] = {{"btnA", TActionPlace::Draw, "RES_OK", nullptr, 101, Nothing},
                                {"btnB", TActionPlace::Draw, "RES_OKK", nullptr, 102, Other},
                                {"btnC", TActionPlace::Preview, kEditionUHDPicture, nullptr, 0, nullptr}};
    EXPECT_EQ(MissingActionPictures(rows, sources),
              (std::vector<std::string>{"btnB (tag 102): no picture RES_OKK_N, RES_OKK_D, RES_OKK_O in the picture store",
                                        "btnC (tag 0): no picture RES_UHD_N, RES_UHD_D, RES_UHD_O in the picture store"}));
    // a picture store is not a table fault
    EXPECT_EQ(CheckActionTable(rows, sources), std::vector<std::string>{});
    sources.HasPicture = nullptr;   // no store open: nothing to name
    EXPECT_EQ(MissingActionPictures(rows, sources), std::vector<std::string>{});
}

TEST(ActionTable, EachFaultIsNamed)
{
    using P = TActionPlace;
    const TLanguage language((std::string()));
    TActionCheckSources sources;
    sources.HasPicture = [](const std::string& name) { return name == "RES_OK_N" || name == "RES_OK_D" || name == "RES_OK_O"; };
    sources.Language = &language;
    struct Case {
        const char* what;
        std::vector<TMainAction> rows;
        std::string fault;   // the one line expected; "" for a whole table
    };
    const Case cases[] = {
        {"whole",
         {{"btnA", P::Draw, "RES_OK", "DRAWMENU.Open", 101, Nothing, -1, Nothing},
          {"btnB", P::Preview, "RES_OK", "SUBMENU.BookMode", 34, nullptr},   // acts through the tag's other row
          {"btnC", P::PreviewResolution, nullptr, nullptr, 34, Nothing},
          {nullptr, P::Preview, nullptr, nullptr, 7, Nothing},
          {"btnHold", P::PreviewFocus, "RES_OK", nullptr, 4, Nothing, -1, nullptr, TActionKind::Hold},
          {"btnPlain", P::TTS, "RES_OK", "TTS.Play", 0, nullptr}},
         ""},
        {"misspelt caption key",
         {{"btnA", P::Draw, nullptr, "DRAWMENU.Opne", 101, Nothing}},
         "btnA (tag 101): no caption DRAWMENU.Opne in the caption table"},
        {"caption key without its section",
         {{"btnA", P::Draw, nullptr, "Open", 101, Nothing}},
         "btnA (tag 101): no caption Open in the caption table"},
        {"tag without an action",
         {{"btnA", P::Player, nullptr, nullptr, 209, nullptr}},
         "btnA (tag 209): no action for the tag"},
        {"tag without a button and without an action",
         {{nullptr, P::Preview, nullptr, nullptr, 41, nullptr}},
         "tag without a button (tag 41): no action for the tag"},
        {"name given twice",
         {{"btnA", P::Player, nullptr, nullptr, 201, Nothing}, {"btnA", P::Player, nullptr, nullptr, 202, Other}},
         "btnA (tag 202): the name is given twice"},
        {"two actions for one tag",
         {{"btnA", P::Player, nullptr, nullptr, 201, Nothing}, {"btnB", P::Player, nullptr, nullptr, 201, Other}},
         "btnA (tag 201): two actions for one tag"},
        {"action nobody dispatches",
         {{"btnA", P::TTS, nullptr, nullptr, 1, Nothing}},
         "btnA (tag 1): an action in a place nobody dispatches"},
        {"pen action outside the drawing toolbar",
         {{"btnA", P::Preview, nullptr, nullptr, 2, Nothing, -1, Other}},
         "btnA (tag 2): a pen action outside the drawing toolbar"},
        {"hold button without its step",
         {{"btnA", P::PreviewFocus, nullptr, nullptr, 4, nullptr, -1, nullptr, TActionKind::Hold}},
         "btnA (tag 4): a hold without its button, its step or a tag"},
        {"hold without a button",
         {{nullptr, P::PreviewFocus, nullptr, nullptr, 4, Nothing, -1, nullptr, TActionKind::Hold}},
         "tag without a button (tag 4): a hold without its button, its step or a tag"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = CheckActionTable(c.rows, sources);
        if (c.fault.empty())
            EXPECT_EQ(faults, std::vector<std::string>{}) << c.what;
        else
            EXPECT_EQ(faults, std::vector<std::string>{c.fault}) << c.what;
    }
    // The same tag in two dispatchers is two tags.
    const TMainAction twoToolbars[] = {{"btnA", P::Player, nullptr, nullptr, 5, Nothing},
                                       {"btnB", P::Modes, nullptr, nullptr, 5, Other}};
    EXPECT_EQ(CheckActionTable(twoToolbars, sources), std::vector<std::string>{});
}

TEST(ActionTable, CaptionKeysReadAsTheCaptionFileNamesThem)
{
    const TLanguage language((std::string()));
    ASSERT_NE(CaptionOf(language, "drawmenu.penTOOL_title"), nullptr);
    EXPECT_EQ(CaptionOf(language, "DRAWMENU.PenTool_Title"), &language.DrawSubMenu.PenTool.Title);
    EXPECT_EQ(CaptionOf(language, "SUBMENU.Back"), &language.PreviewSubMenu.Back);
    EXPECT_EQ(CaptionOf(language, "DRAWMENU"), nullptr);
    EXPECT_EQ(CaptionOf(language, ".Open"), nullptr);
}

// Creation, pictures, hints and binding all follow the table: each button stands in its place in
// the table's order and carries the row's picture set, hint, tag and handler.
struct ActionTableWindow : MainWindowFixture {};

TEST_F(ActionTableWindow, EveryButtonIsAsItsRowSays)
{
    startUnits();
    Config->Common.AddOn = oaSpotlight;
    const TEditionInfo& edition = EditionInfo(TEdition::UHD5M);   // the edition with its own UHD picture
    TMainForm& f = create(edition);
    std::map<const TvgObject*, std::vector<std::string>> order;   // per parent, the table's names in order
    for (const TMainAction& a : TMainForm::ActionTable()) {
        if (!a.Name)
            continue;
        TvgButton* b = f.Button(a.Name);
        ASSERT_NE(b, nullptr) << a.Name;
        order[b->parent()].push_back(a.Name);
        if (a.Picture) {
            const std::string base =
                std::string(a.Picture) == kEditionUHDPicture ? edition.PictureUHDButton : std::string(a.Picture);
            EXPECT_EQ(b->tagString(), base) << a.Name;
            EXPECT_FALSE(b->bitmap().empty()) << a.Name;
        }
        if (a.TagFloat >= 0) {
            EXPECT_EQ(b->tagFloat(), a.TagFloat) << a.Name;
        }
        if (a.Caption) {   // the resolution hints go on with their sizes
            EXPECT_EQ(b->hint().rfind(*CaptionOf(*Language, a.Caption), 0), 0u) << a.Name << ": " << b->hint();
        }
        EXPECT_EQ(b->tag(), a.Tag) << a.Name;
        const bool bound = a.Kind == TActionKind::Hold ? bool(b->onMouseDown) : bool(b->onClick);
        EXPECT_EQ(bound, a.Tag != 0 || a.Handler != nullptr) << a.Name;
    }
    EXPECT_EQ(f.Button("btnMenuPreview_Resolution_UHD")->tagString(), "RES_MENU_PREVIEW_CAMRES_5M");
    for (const auto& [parent, names] : order) {
        std::vector<std::string> shown;
        for (const TvgObject* c : parent->children())
            if (std::find(names.begin(), names.end(), c->name()) != names.end())
                shown.push_back(c->name());
        EXPECT_EQ(shown, names) << parent->name();
    }
}

// A store that lacks one button's pictures (a damaged run-time file) is told in the log; the window
// starts, in a test build too, and the button keeps the picture it was built with.
TEST_F(ActionTableWindow, APictureMissingFromTheStoreIsLoggedAndTheWindowStarts)
{
    const std::string realFolder = plat::core::programDir();
    plat::gfx::PictureStore real;
    ASSERT_TRUE(real.open(plat::core::programFile(ResourceFileName)));
    ScopedProgramFolder program("pics-prog");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(realFolder, ec))
        if (entry.path().filename() != ResourceFileName)
            std::filesystem::create_symlink(entry.path(), std::filesystem::path(program.dir.path()) / entry.path().filename());
    plat::gfx::PictureStoreWriter damaged;
    for (const std::string& name : real.names()) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(real.find(name, data, size));
        if (name != "RES_MENU_DRAW_UNDO_D")
            ASSERT_TRUE(damaged.add(name, std::vector<uint8_t>(data, data + size)));
    }
    ASSERT_TRUE(damaged.save(plat::core::programFile(ResourceFileName)));

    plat::core::LogCapture log;
    TMainForm& f = create();
    EXPECT_TRUE(log.contains("The picture store Resource.pics is damaged: btnMenuDraw_Undo (tag 103): no picture "
                             "RES_MENU_DRAW_UNDO_D in the picture store"))
        << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(halts.empty());
    TvgButton* undo = f.Button("btnMenuDraw_Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->bitmap().empty());   // its other states came from the store
}

struct MainControls : MainWindowFixture {};

TEST_F(MainControls, TheWindowBindsEveryHandleToItsControl)
{
    // Bound at creation: a handle left unbound would have stopped the window there.
    TMainForm& f = create();
    const TMainControls& ui = f.UI();
    EXPECT_EQ(ui.tbFocus, f.Control("tbFocus"));
    EXPECT_EQ(ui.btnMenuPreview_Record, f.Control("btnMenuPreview_Record"));
    EXPECT_EQ(ui.PopupPreview_Record, f.Control("PopupPreview_Record"));
    EXPECT_EQ(ui.LayoutMenuPreview, f.Control("LayoutMenuPreview"));
    // Each row's button is the one its row names.
    for (const TMainAction& a : TMainForm::ActionTable())
        EXPECT_EQ(f.ActionButton(a), a.Name ? f.Control(a.Name) : nullptr) << (a.Name ? a.Name : "(no name)");
}

TEST(MainControlsBinding, AHandleWithoutAControlOfItsKindIsNamed)
{
    // A control of its own kind for every handle, but a button where the record time's text should
    // be and no "tbFocus" (the window would have called it "tbFocsu").
    plat::scene::Layout root;
    std::map<std::string, TvgObject*> made;
#define MAKE_CONTROL(Kind, Name) made[#Name] = new Kind(&root);
    MAIN_FORM_CONTROLS(MAKE_CONTROL)
#undef MAKE_CONTROL
    made["txtRecordTime"] = new TvgButton(&root);
    made.erase("tbFocus");
    const auto find = [&](const std::string& name) -> TvgObject* {
        auto it = made.find(name);
        return it == made.end() ? nullptr : it->second;
    };
    TMainControls ui;
    EXPECT_EQ(BindMainControls(ui, find), (std::vector<std::string>{"txtRecordTime: a control of another kind",
                                                                     "tbFocus: no control of that name"}));
    EXPECT_EQ(ui.tbFocus, nullptr);
    EXPECT_EQ(ui.txtRecordTime, nullptr);
    EXPECT_EQ(ui.btnMenuPreview_Record, made["btnMenuPreview_Record"]);
}

TEST(MainControlsDeathTest, AHandleLeftUnboundStopsEveryBuildAtStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(StopOnUnboundControls("The main window", {"tbFocus: no control of that name"}),
                 "The main window has 1 control handle\\(s\\) left unbound:.*tbFocus: no control of that name");
    StopOnUnboundControls("The main window", {});   // all bound: the start goes on
}

#ifndef NDEBUG
TEST(ActionTableDeathTest, AFaultStopsATestBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ReportActionTableFaults({"btnA (tag 209): no action for the tag"}),
                 "button table has 1 fault.*btnA \\(tag 209\\): no action for the tag");
    ReportActionTableFaults({});   // a whole table goes on
}

struct ActionTableWindowDeathTest : MainWindowFixture {};

TEST_F(ActionTableWindowDeathTest, AControlNameTheWindowDoesNotHaveStopsATestBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TMainForm& f = create();
    EXPECT_NE(f.Button("btnMenuPreview_Record"), nullptr);
    EXPECT_DEATH(f.Button("btnMenuPreview_Recrod"), "The main window has no control named \"btnMenuPreview_Recrod\"");
}
#endif

} // namespace
