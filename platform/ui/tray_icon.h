#pragma once
// An icon in the desktop's notification area, with a hint and balloon messages. Where the desktop
// has no notification area the icon cannot be seen; its balloons then go to the debug log, so that
// what the user should have read is not lost.
// The real service is the toolkit's; while it exists the program's event loop goes on when the
// last window closes (the icon is the program's presence). Tests use FakeTrayIcon.
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"

namespace plat::ui {

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void setPicture(const gfx::Bitmap& picture) = 0;
    virtual void setHint(const std::string& hint) = 0;
    virtual void setVisible(bool visible) = 0;
    // Shows a balloon beside the icon (title may be empty) for the desktop's usual time.
    virtual void showBalloon(const std::string& title, const std::string& text) = 0;
};

std::unique_ptr<TrayIcon> makeTrayIcon();

class FakeTrayIcon : public TrayIcon {
public:
    void setPicture(const gfx::Bitmap& p) override { picture = p; }
    void setHint(const std::string& h) override { hint = h; }
    void setVisible(bool v) override { visible = v; }
    void showBalloon(const std::string& title, const std::string& text) override
    {
        balloons.push_back({title, text});
    }

    struct Balloon {
        std::string title, text;
    };
    gfx::Bitmap picture;
    std::string hint;
    bool visible = false;
    std::vector<Balloon> balloons;
};

} // namespace plat::ui
