// The transparent pen from the main window, headless with a fake desktop (overlay windows) and a
// fake mouse hook: switched on from the preview toolbar's pen popup, steered from its floating tool
// bar and the drawing toolbar's popups, the hook paused around the main window's dialogs, closed
// by its tool bar's close button, and refused with one notice in a Wayland session.
#include "main_window_fixture.h"

#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

#include "board/u_KESTACanvas.h"
#include "overlay/u_transparent.h"
#include "overlay/u_transpenMenu.h"
#include "platform/core/dispatcher.h"
#include "platform/desktop/overlay_window.h"
#include "platform/gfx/color.h"
#include "platform/input/mouse_hook.h"
#include "platform/core/paths.h"
#include "support/damaged_picture_files.h"
#include "support/scoped_env.h"
#include "support/stand_ins/overlay_screen.h"
#include "support/stand_ins/mouse_hook.h"

using namespace lumi::overlay;
using plat::input::HookStatus;
using plat::scene::testing::Driver;

namespace {

struct TransPen : MainWindowFixture {
    plat::desktop::FakeOverlayScreen screen{{0, 0, 1920, 1080}};
    plat::desktop::ScopedOverlayScreen scopedScreen{screen};
    plat::input::ScopedFakeMouseHooks hooks;

    void ready() {
        create();
        showAndWaitReady();
    }
    TtransparentForm& pen() { return *form->FTransparentForm; }
    TTranspenMenuForm* bar() { return form->FTranspenMenu.get(); }
    void switchOn() {
        form->PreviewMenuClick(*form->Button("btnMenuPreview_Transpen_Camera"));
        ASSERT_TRUE(form->IsTransparentPenShown());
        ASSERT_NE(bar(), nullptr);
        // The pen starts from a clean drawing 300 ms after it shows.
        ASSERT_TRUE(pumpUntil([&] { return !pen().Timer1.enabled(); }, 3000));
    }
    std::vector<float> toolTagFloats() {
        std::vector<float> v;
        for (const char* n : {"btnMenuDraw_PenTool_Pen", "btnMenuDraw_PenTool_Marker", "btnMenuDraw_EraserTool_Normal",
                              "btnMenuDraw_EraserTool_Rect"})
            v.push_back(form->Button(n)->tagFloat());
        return v;
    }
    void clickMain(const char* name) {
        Driver d = driver();
        ASSERT_TRUE(d.click(form->Button(name))) << name << ": " << d.lastError();
    }
    // A popup item, whose click closes its popup.
    void pick(const char* popup, const char* item) {
        clickMain(item);
        EXPECT_FALSE(form->PopupByName(popup)->isOpen()) << item;
    }
    void clickBar(const char* name) {
        Driver d(bar()->sceneHost());
        ASSERT_TRUE(d.click(name)) << name << ": " << d.lastError();
    }
};

TEST_F(TransPen, TheToolBarAndTheDrawingPopupsSteerThePenAndItsCloseButtonEndsIt) {
    ready();
    ASSERT_NE(form->FTransparentForm, nullptr);   // made at start, hidden, no hook yet
    EXPECT_FALSE(form->IsTransparentPenShown());
    EXPECT_EQ(hooks.last, nullptr);
    EXPECT_EQ(pen().PenColor(), 0xFF0000);   // blue

    switchOn();
    EXPECT_EQ(hooks.last->status(), HookStatus::Running);
    for (const auto& w : screen.windows) EXPECT_TRUE(w->visible);
    EXPECT_EQ(pen().PenTool(), ptPen);
    EXPECT_EQ(pen().PenWidth(), 2);
    EXPECT_EQ(toolTagFloats(), (std::vector<float>{1, 3, 4, 5}));
    EXPECT_EQ(form->Button("btnMenuDraw")->opacity(), 0.5f);
    // The tool bar is an except window of the hook.
    ASSERT_EQ(pen().Canvas().RgnCanvas()->ExceptHandleCount(), 1u);
    EXPECT_EQ(pen().Canvas().RgnCanvas()->ExceptHandles()[0], bar()->nativeWindow());
    EXPECT_NE(bar()->nativeWindow(), 0u);
    EXPECT_EQ(bar()->Tag, 0);

    // The bar's pen-tool button opens the tool popup at itself; its marker reaches the pen.
    clickBar("btnDraw_PenTool");
    EXPECT_TRUE(form->PopupByName("PopupDraw_PenTool")->isOpen());
    EXPECT_EQ(form->PopupByName("PopupDraw_PenTool")->placementTarget(), bar()->btnDraw_PenTool);
    pick("PopupDraw_PenTool", "btnMenuDraw_PenTool_Marker");
    EXPECT_EQ(pen().PenTool(), ptMarker);
    clickBar("btnDraw_PenWidth");
    pick("PopupDraw_PenWidth", "btnMenuDraw_PenWidth_3");
    EXPECT_EQ(pen().PenWidth(), 10);
    clickBar("btnDraw_EraserTool");
    pick("PopupDraw_EraserTool", "btnMenuDraw_EraserTool_Normal");
    EXPECT_EQ(pen().PenTool(), ptEraser);
    {
        // Highlighted by the pen's tool through its TagFloat (4), the others not.
        auto lit = [&](const char* n) {
            TvgButton* b = form->Button(n);
            return samePixels(b->bitmap(), b->bitmapHot());
        };
        EXPECT_TRUE(lit("btnMenuDraw_EraserTool_Normal"));
        EXPECT_FALSE(lit("btnMenuDraw_PenTool_Marker"));
    }
    // The colour dialog: preset with the pen's colour, the hook paused while it is open.
    HookStatus during = HookStatus::Off;
    plat::ui::ScriptedDialogs::Answer a;
    a.confirm = true;
    a.color = 0xFF00FF00u;
    a.during = [&] { during = hooks.last->status(); };
    dialogs.push(a);
    clickBar("btnDraw_PenColor");
    EXPECT_EQ(during, HookStatus::Paused);
    EXPECT_EQ(hooks.last->status(), HookStatus::Running);
    EXPECT_EQ(pen().PenColor(), 0x00FF00);

    // A drag over the desktop draws in the pen's colour.
    clickBar("btnDraw_PenTool");
    pick("PopupDraw_PenTool", "btnMenuDraw_PenTool_Pen");
    hooks.last->feed({plat::input::kHookLeftDown, 600, 500, 0});
    for (int i = 1; i <= 8; ++i) hooks.last->feed({plat::input::kHookMove, 600 + 12 * i, 500, uint32_t(10 * i)});
    hooks.last->feed({plat::input::kHookLeftUp, 696, 500, 100});
    pumpUntil([&] { return (pen().Canvas().DrawBitmap().pixel(650, 500) >> 24) != 0; }, 3000);
    EXPECT_EQ(pen().Canvas().DrawBitmap().pixel(650, 500) & 0xFFFFFFu, 0x00FF00u);
    // Other tags do nothing while the pen is shown.
    const auto boardTool = form->FKESTACanvas->PenTool();
    form->DrawMenuClick(*form->Button("btnMenuDraw_ShapeTool_line"));
    EXPECT_EQ(form->FKESTACanvas->PenTool(), boardTool);

    // Close: the pen is erased and hidden, the bar goes, the board's tool ordinals come back.
    clickBar("btnDraw_Close");
    EXPECT_FALSE(form->IsTransparentPenShown());
    EXPECT_EQ(hooks.last->status(), HookStatus::Paused);
    for (const auto& w : screen.windows) EXPECT_FALSE(w->visible);
    EXPECT_EQ(pen().Canvas().DrawBitmap().pixel(650, 500), 0u);
    EXPECT_EQ(pen().Canvas().RgnCanvas()->ExceptHandleCount(), 0u);
    EXPECT_EQ(toolTagFloats(), (std::vector<float>{1, 3, 8, 9}));
    EXPECT_EQ(form->Button("btnMenuDraw")->opacity(), 1.0f);
    EXPECT_EQ(form->PopupByName("PopupDraw_PenTool")->placementTarget(), form->Button("btnMenuDraw_PenTool"));
    EXPECT_TRUE(pumpUntil([&] { return bar() == nullptr; }, 2000));

    // On again, twice: one bar.
    switchOn();
    TTranspenMenuForm* first = bar();
    form->SetTransparentPen(true);
    EXPECT_EQ(bar(), first);
}

TEST_F(TransPen, TheSettingsWindowAndTheExitQuestionPauseTheHook) {
    ready();
    switchOn();
    HookStatus during = HookStatus::Off;
    // The settings window is modal: a task run by its loop looks at the hook and closes it.
    plat::core::Dispatcher::main().post([&] {
        during = hooks.last->status();
        if (auto* f = plat::ui::Form::fromWidget(QApplication::activeModalWidget())) f->close();
    });
    form->PreviewMenuClick(*form->Button("btnMenuPreview_Setting"));
    EXPECT_EQ(during, HookStatus::Paused);
    EXPECT_EQ(hooks.last->status(), HookStatus::Running);

    plat::ui::ScriptedDialogs::Answer no;
    no.confirm = true;
    no.result = plat::ui::mrNo;
    no.during = [&] { during = hooks.last->status(); };
    dialogs.push(no);
    form->ExitProgram(true);
    EXPECT_EQ(during, HookStatus::Paused);
    EXPECT_EQ(hooks.last->status(), HookStatus::Running);
}

TEST_F(TransPen, AWaylandSessionWithoutXWaylandGetsOneNoticeAndNoPen) {
    ready();
    {
        test_support::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        test_support::ScopedEnv noX11("DISPLAY", nullptr);
        form->PreviewMenuClick(*form->Button("btnMenuPreview_Transpen_Camera"));
        form->PreviewMenuClick(*form->Button("btnMenuPreview_Transpen_Camera"));
    }
    EXPECT_FALSE(form->IsTransparentPenShown());
    EXPECT_EQ(bar(), nullptr);
    const auto texts = messageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("X11"), std::string::npos);
}

TEST_F(TransPen, AWaylandSessionWithXWaylandDrawsOverTheX11Windows) {
    ready();
    test_support::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    test_support::ScopedEnv type("XDG_SESSION_TYPE", "wayland");
    test_support::ScopedEnv x11("DISPLAY", ":0");
    switchOn();
    EXPECT_TRUE(messageTexts().empty());
}

TEST_F(TransPen, MouseButtonsHeldByAnotherProgramAreToldOnce) {
    ready();
    switchOn();
    EXPECT_TRUE(messageTexts().empty());
    clickBar("btnDraw_Close");
    ASSERT_TRUE(pumpUntil([&] { return bar() == nullptr; }, 2000));
    // Meanwhile another program takes the buttons: the hook cannot resume.
    hooks.last->state = HookStatus::Conflict;
    switchOn();
    auto texts = messageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("다른 프로그램이 마우스 단추를"), std::string::npos);
    // The tool bar still works with the normal mouse: it closes the pen, and the next start says
    // nothing again.
    clickBar("btnDraw_Close");
    EXPECT_FALSE(form->IsTransparentPenShown());
    ASSERT_TRUE(pumpUntil([&] { return bar() == nullptr; }, 2000));
    switchOn();
    EXPECT_EQ(messageTexts().size(), 1u);
}

// A picture given to the pen's picture tools (a picture layer, a stamp) that cannot be read is told
// by the main window with its file; the pen keeps its drawing, its tool and its layers.
TEST_F(TransPen, APictureThePenCannotReadIsToldWithItsFile) {
    ready();
    switchOn();
    TTransparentCanvas& canvas = pen().Canvas();
    const TPenTool tool = canvas.PenTool();
    const std::string folder = home.path() + "/damaged";
    plat::core::forceDirectories(folder);
    const std::vector<std::string> files = test_support::writeDamagedPictures(folder, {".JPG", ".BMP"});
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& file : files)
        for (const bool stamp : {false, true}) {
            SCOPED_TRACE(file + (stamp ? " as a stamp" : " as a picture"));
            const size_t before = messageTexts().size();
            EXPECT_FALSE(stamp ? canvas.SetStamp(file) : canvas.LoadImage(file, false, 0));
            ASSERT_EQ(messageTexts().size(), before + 1);
            const std::string told = messageTexts().back();
            EXPECT_EQ(told.rfind("그림을 열지 못했습니다.", 0), 0u) << told;
            EXPECT_EQ(told.substr(told.size() - file.size()), file);
            EXPECT_EQ(canvas.UserLayerCount(), 0);
            EXPECT_EQ(canvas.PenTool(), tool);
        }
    EXPECT_TRUE(form->IsTransparentPenShown());
}

} // namespace
