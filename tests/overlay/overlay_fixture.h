#pragma once
// A window with a video panel, as the main window has it: the panel's own scene stands for the
// camera picture (one green object filling it that records the mouse it gets), and the overlay
// under test lies over it. The primary screen is a fake 1920 x 1080 monitor.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/monitors.h"
#include "platform/scene/host.h"
#include "platform/scene/shapes.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

struct OverlayFixture : ::testing::Test {
    static constexpr plat::gfx::Color32 kCamera = 0xFF00C000u;

    plat::core::FakeMonitors monitors{{{0, 0, 1920, 1080}}, 0};
    plat::core::ScopedMonitors scopedMonitors{monitors};
    plat::ui::ScriptedDialogs dialogs;
    plat::ui::ScopedDialogService scopedDialogs{dialogs};
    plat::ui::Form form;
    plat::ui::Panel panel{form};
    plat::scene::Rectangle* camera = nullptr;
    struct MouseEvent {
        char kind;   // 'd', 'm', 'u'
        plat::scene::MouseButton button;
        float x, y;
    };
    std::vector<MouseEvent> cameraMouse;

    OverlayFixture()
    {
        form.setFrameless(true);
        form.setBounds(0, 0, 800, 600);
        panel.setBounds(0, 0, 800, 600);
        camera = new plat::scene::Rectangle(&panel.scene().root());
        camera->setName("camera");
        camera->setAlign(plat::scene::Align::Client);
        camera->setFill(kCamera);
        camera->setStrokeStyle(plat::gfx::BrushStyle::None);
        camera->onMouseDown = [this](plat::scene::Object&, plat::scene::MouseButton b, plat::scene::ShiftState, float x,
                                     float y) { cameraMouse.push_back({'d', b, x, y}); };
        camera->onMouseMove = [this](plat::scene::Object&, plat::scene::ShiftState s, float x, float y) {
            if (s & (plat::scene::ShiftLeft | plat::scene::ShiftRight))
                cameraMouse.push_back({'m', plat::scene::MouseButton::Left, x, y});
        };
        camera->onMouseUp = [this](plat::scene::Object&, plat::scene::MouseButton b, plat::scene::ShiftState, float x,
                                   float y) { cameraMouse.push_back({'u', b, x, y}); };
    }

};
