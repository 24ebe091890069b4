// The popups that close at a click on one of their own entries, clicked through the windows as a
// person clicks them (the address sanitizer watches the popup's window end inside its own click):
// the settings window's device lists, the preview toolbar's resolution and record popups, the
// drawing toolbar's four popups and the player's full-screen menu. Each entry acts, and its popup
// is closed, its window gone, once the click is over.
#include "main_window_fixture.h"

#include <filesystem>
#include <functional>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "board/u_KESTACanvas.h"
#include "support/media/sample_clip.h"
#include "platform/scene/choice_controls.h"
#include "platform/scene/host.h"

using plat::scene::testing::Driver;
using namespace lumi::board;

namespace {

struct SelfClosingPopups : MainWindowFixture {};

TEST_F(SelfClosingPopups, EveryEntryActsAndItsPopupClosesWithItsClick)
{
    const std::string clip = home.file("clip.mp4");
    ASSERT_TRUE(test_media::writeSampleClip(clip, 160, 120, 250, 25, [](int, uint8_t* bgra, int stride) {
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                bgra[y * stride + x * 4 + 3] = 255;
    }));
    TMainForm& f = create();
    showAndWaitReady();
    Config->Common.WorkPath.PathRecord = home.path() + "/records";
    std::filesystem::create_directories(Config->Common.WorkPath.PathRecord);
    TCustomVideoCap& cap = *f.FVideoCap;
    auto previewReady = [&] { return cap.Previewing() && !f.FBusy && !f.lblWaiting()->visible(); };

    TSettingForm settings(&f);
    settings.setSubCamera(true);
    settings.setVideoList({"Cam A", "Cam B"});
    settings.setAudioList({"Mic A", "Mic B"});
    auto choice = [&](const char* name) { return dynamic_cast<plat::scene::TextButton*>(settings.Control(name))->text(); };
    auto penTool = [&] { return f.FKESTACanvas->PenTool(); };

    enum Window { Settings, Main, Player };
    struct Row {
        const char* name;
        Window window;
        const char* opener;   // in the window's scene; none for the player's menu (the right button)
        const char* popup;    // by name; none for the player's menu
        const char* entry;    // by name, or the tag of the player's menu entry
        int entryTag;
        std::function<bool()> acted;
        std::function<void()> before;   // brings the window to where the opener is
    };
    const Row rows[] = {
        {"main camera list", Settings, "btnCamera_Main", "PopupDevice", "PopupDevice_Item1", 0,
         [&] { return choice("btnCamera_Main") == "Cam B"; }, [&] { settings.show(); }},
        {"second camera list", Settings, "btnCamera_Sub", "PopupDevice", "PopupDevice_Item0", 0,
         [&] { return choice("btnCamera_Sub") == "Cam A"; }, {}},
        {"audio list", Settings, "btnCamera_Audio", "PopupDevice", "PopupDevice_Item1", 0,
         [&] { return choice("btnCamera_Audio") == "Mic B"; }, [&] {}},
        {"resolution", Main, "imgResolution", "PopupPreview_Resolution", "btnMenuPreview_Resolution_HD", 0,
         [&] { return f.FCustomResolutionKind == crkHD && previewReady(); }, [&] { settings.hide(); }},
        {"record", Main, "btnMenuPreview_Record", "PopupPreview_Record", "btnMenuPreview_Record_HD", 0,
         [&] { return cap.Recording(); }, {}},
        {"pen tool", Main, "btnMenuDraw_PenTool", "PopupDraw_PenTool", "btnMenuDraw_PenTool_Marker", 0,
         [&] { return penTool() == cptMarker; },
         [&] {
             Driver d = driver();
             ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();   // stops the recording
             ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && previewReady(); }));
             ASSERT_TRUE(d.click("btnMenuDraw")) << d.lastError();
             // The camera's next picture starts the board anew with the pen: the choices follow it.
             ASSERT_TRUE(pumpUntil([&] { return !f.FKESTACanvas->BackBitmap().empty(); }));
         }},
        {"pen width", Main, "btnMenuDraw_PenWidth", "PopupDraw_PenWidth", "btnMenuDraw_PenWidth_4", 0,
         [&] { return f.FKESTACanvas->PenWidth() == 15; }, {}},
        {"eraser", Main, "btnMenuDraw_EraserTool", "PopupDraw_EraserTool", "btnMenuDraw_EraserTool_Rect", 0,
         [&] { return penTool() == cptEraserRect; }, {}},
        {"shape", Main, "btnMenuDraw_ShapeTool", "PopupDraw_ShapeTool", "btnMenuDraw_ShapeTool_Ellipse", 0,
         [&] { return penTool() == cptVector; }, {}},
        {"player menu: play and pause", Player, nullptr, nullptr, nullptr, 205,
         [&] { return !f.FKESTAPlayer->Playing(); },
         [&] { playInFullScreen(clip); }},
        {"player menu: exit", Player, nullptr, nullptr, nullptr, 204,
         [&] { return !f.IsPlayerFullScreen() && !f.FPlayerFullScreenClosePanel; }, {}},
    };
    for (const Row& r : rows) {
        if (r.before)
            r.before();
        ASSERT_FALSE(HasFatalFailure()) << r.name;
        TvgPopup* popup = nullptr;
        if (r.window == Player) {
            // The right button anywhere over the playing video.
            QTest::mouseClick(f.widget()->windowHandle(), Qt::RightButton, {}, QPoint(300, 200));
            popup = f.PlayerPopupMenu();
        } else {
            Driver d(r.window == Settings ? settings.sceneHost() : f.sceneHost());
            ASSERT_TRUE(d.click(r.opener)) << r.name << ": " << d.lastError();
            popup = r.window == Settings ? settings.DevicePopup() : f.PopupByName(r.popup);
        }
        ASSERT_TRUE(popup && popup->isOpen()) << r.name;
        plat::scene::Host* window = plat::scene::Host::of(popup->popupScene());
        ASSERT_TRUE(window) << r.name;
        Driver d(*window);
        plat::scene::Object* entry = r.entry ? d.find(r.entry) : d.findByTag(r.entryTag, &popup->content());
        const bool menuGoes = r.entryTag == 204;   // leaving the full-screen view frees the menu
        ASSERT_TRUE(d.click(entry)) << r.name << ": " << d.lastError();
        if (!menuGoes) {
            EXPECT_FALSE(popup->isOpen()) << r.name;
            EXPECT_EQ(plat::scene::Host::of(popup->popupScene()), nullptr) << r.name << ": its window is gone";
        }
        EXPECT_TRUE(pumpUntil(r.acted)) << r.name << ::testing::PrintToString(messageTexts());
    }
}

} // namespace
