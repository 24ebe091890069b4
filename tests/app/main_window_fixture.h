#pragma once
// The main window on the offscreen display with the virtual camera, scripted dialogs, a fake power
// supply, fake mixers and a fake monitor layout; the program's units run in a temporary home.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/u_CustomFFMpegPlayer.h"
#include "app/u_main.h"
#include "app/u_Setting.h"
#include "app/u_program.h"
#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_systeminfo.h"
#include "platform/core/dispatcher.h"
#include "platform/core/monitors.h"
#include "platform/core/temp_dir.h"
#include "platform/core/units.h"
#include "platform/media/capture/devices.h"
#include "platform/media/record/mixer.h"
#include "platform/scene/testing/driver.h"
#include "platform/sys/power.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/web/web_view.h"
#include "support/same_pixels.h"
#include "support/stand_ins/mixer.h"

using test_support::samePixels;

struct MainWindowFixture : ::testing::Test {
    plat::core::TempDir home{"mw-home"};
    std::string savedHome = env("HOME");
    plat::ui::ScriptedDialogs dialogs;
    plat::ui::ScopedDialogService scopedDialogs{dialogs};
    plat::sys::FakePower power;
    plat::sys::ScopedPowerSource scopedPower{power};
    plat::record::FakeMixer mixer{2};
    plat::record::ScopedMixer scopedMixer{mixer};
    plat::core::FakeMonitors monitors{{{0, 0, 1920, 1080}}, 0};
    plat::core::ScopedMonitors scopedMonitors{monitors};
    // Scripted web pages, so that no browser engine starts; a test that wants the real one resets
    // scopedWebPages before it creates the window.
    plat::ui::ScriptedWebViewService webPages;
    std::unique_ptr<plat::ui::ScopedWebViewService> scopedWebPages =
        std::make_unique<plat::ui::ScopedWebViewService>(webPages);
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<plat::core::UnitList> units;
    std::unique_ptr<TMainForm> form;
    std::vector<int> halts;
    int settingsShown = 0;   // settings windows opened by the main window (each cancelled)
    int previewStarts = 0;   // start-of-preview events the window handled (one per graph start)
    plat::core::Connection previewWatch;   // may outlive the window's camera control

    static std::string env(const char* n)
    {
        const char* v = std::getenv(n);
        return v ? v : "";
    }

    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        app = std::make_unique<plat::ui::Application>(argc, argv);
    }
    void TearDown() override
    {
        form.reset();
        if (units)
            units->finishAll();
        units.reset();
        app.reset();
        if (std::getenv("LUMI_VIRTUAL_DEVICES"))
            useCameraFormats(nullptr);
        setenv("HOME", savedHome.c_str(), 1);
    }

    void startUnits(const TEditionInfo& e = EditionInfo(TEdition::AF13M))
    {
        SetCurrentEdition(e);
        units = std::make_unique<plat::core::UnitList>();
        AddProgramUnits(*units, e);
        units->startAll();
    }
    // Creates the window (FormCreate) without showing it.
    TMainForm& create(const TEditionInfo& e = EditionInfo(TEdition::AF13M))
    {
        if (!units)
            startUnits(e);
        form = std::make_unique<TMainForm>(e);
        form->Halt = [this](int code) { halts.push_back(code); };
        form->OnSettingsCreate = [this](TSettingForm& s) {
            ++settingsShown;
            plat::core::Dispatcher::main().post([&s] { s.setModalResult(plat::ui::mrCancel); });
        };
        if (form->FVideoCap)
            previewWatch = form->FVideoCap->OnStartPreview.connect([this](TCustomVideoCap*) { ++previewStarts; });
        return *form;
    }
    // Shows it and lets the start run until the first autofocus released the window and the
    // camera's first picture was handled (that sets the starting zoom, after which a test's own
    // zoom stays).
    void showAndWaitReady()
    {
        form->show();
        pumpUntil([this] { return !form->FBusy && form->FFIrstShow; });
    }
    // Waits until a graph started after `before` start-of-preview events showed its first picture
    // and the window is free again.
    bool waitPreviewStarted(int before, int ms = 15000)
    {
        return pumpUntil([&] { return previewStarts > before && !form->FBusy; }, ms);
    }
    template <class Pred>
    bool pumpUntil(Pred pred, int ms = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            app->processMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The virtual camera offers only these modes ("1920x1080 MJPG,..."), with more of its test keys
    // ("AbortAfter=30\n") when given; nullptr restores the default camera.
    void useCameraFormats(const char* formats, const char* moreKeys = "")
    {
        if (!formats) {
            unsetenv("LUMI_VIRTUAL_DEVICES");
        } else {
            const std::string ini = home.path() + "/devices.ini";
            if (FILE* fh = std::fopen(ini.c_str(), "w")) {
                std::fprintf(fh, "[Devices]\nRealCameras=0\nCameras=1\n[Camera1]\nFormats=%s\n%s", formats, moreKeys);
                std::fclose(fh);
            }
            setenv("LUMI_VIRTUAL_DEVICES", ini.c_str(), 1);
        }
        plat::capture::reloadVirtualDevices();
    }
    plat::scene::testing::Driver driver() { return plat::scene::testing::Driver(form->sceneHost()); }
    // Opens the clip through player mode's dialog, waits until it plays and enters the player's
    // full-screen view, through the toolbar.
    void playInFullScreen(const std::string& clip)
    {
        dialogs.pushText(clip);
        plat::scene::testing::Driver d = driver();
        ASSERT_TRUE(d.click("btnMenuPlayer")) << d.lastError();
        ASSERT_TRUE(pumpUntil([&] { return form->FKESTAPlayer->Playing() && !form->FBusy; }));
        ASSERT_TRUE(d.click("btnMenuPlayer_FullScreen")) << d.lastError();
        ASSERT_TRUE(form->IsPlayerFullScreen());
    }
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> t;
        for (const auto& e : dialogs.log())
            if (e.kind == "message")
                t.push_back(e.message.text);
        return t;
    }
};
