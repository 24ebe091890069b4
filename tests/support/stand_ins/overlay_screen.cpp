/*
 * Each window writes its visibility and pushes into a record the screen shares, so a test can
 * still read them after the owner destroyed the window, while the screen itself must outlive its
 * windows.
 */
#include "support/stand_ins/overlay_screen.h"

namespace plat::desktop {

namespace {

class FakeWindow : public OverlayWindow {
public:
    FakeWindow(FakeOverlayScreen& s, std::shared_ptr<FakeOverlayScreen::Window> w, int index)
        : screen(s), w(std::move(w)), index(index) {}
    ~FakeWindow() override {
        w->alive = false;
        w->visible = false;
    }
    void show() override {
        w->visible = true;
        ++w->raises;
    }
    void hide() override { w->visible = false; }
    bool visible() const override { return w->visible; }
    bool push(const gfx::Bitmap& picture, const gfx::IntRect& changed) override {
        // A refused push leaves no trace in the record or in pushLog.
        if (screen.failPushes) return false;
        w->pushes.push_back(picture);
        w->changed.push_back(changed);
        screen.pushLog.push_back(index);
        return true;
    }
private:
    FakeOverlayScreen& screen;
    std::shared_ptr<FakeOverlayScreen::Window> w;
    int index;
};

} // namespace

std::unique_ptr<OverlayWindow> FakeOverlayScreen::createWindow(const core::ScreenRect& r) {
    auto w = std::make_shared<Window>();
    w->rect = r;
    windows.push_back(w);
    // The record was added just above, so the first window gets index 0.
    return std::make_unique<FakeWindow>(*this, w, int(windows.size()) - 1);
}

} // namespace plat::desktop
