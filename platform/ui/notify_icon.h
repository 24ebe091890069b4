#pragma once
// An icon in the desktop's notification area that brings a hidden window back: shown while the
// window is hidden, double-clicked by the user to restore it. It goes through the notification
// area in force: the desktop's, or in tests a FakeNotifyArea that records the icons shown and can
// double-click one.
//
// Not every desktop has a notification area (a bare X server, the offscreen platform): the
// service tells, so that a window never hides itself where nothing could bring it back.
#include <functional>
#include <string>
#include <vector>

namespace plat::ui {

class NotifyIcon;

class NotifyArea {
public:
    virtual ~NotifyArea() = default;
    // Whether the desktop shows notification-area icons now.
    virtual bool available() = 0;
    virtual void show(NotifyIcon& icon) = 0;
    // Takes the icon away; the service keeps nothing of it afterwards.
    virtual void hide(NotifyIcon& icon) = 0;
};

// The notification area in force: the desktop's unless a test installed another.
NotifyArea& notifyArea();

class ScopedNotifyArea {
public:
    explicit ScopedNotifyArea(NotifyArea& s);
    ~ScopedNotifyArea();
    ScopedNotifyArea(const ScopedNotifyArea&) = delete;
    ScopedNotifyArea& operator=(const ScopedNotifyArea&) = delete;
private:
    NotifyArea* previous;
};

class NotifyIcon {
public:
    NotifyIcon() = default;
    ~NotifyIcon();
    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;

    // The text shown when the pointer rests on the icon (the program's name when empty).
    const std::string& hint() const { return hint_; }
    void setHint(std::string h) { hint_ = std::move(h); }

    bool visible() const { return visible_; }
    void setVisible(bool v);

    // Raised by the notification area when the user double-clicks the icon.
    std::function<void()> onDblClick;
    void dblClick();

private:
    std::string hint_;
    bool visible_ = false;
    NotifyArea* area_ = nullptr;   // the area that shows the icon, while it is visible
};

// Records the icons it shows; availableAnswer decides what available() answers.
class FakeNotifyArea : public NotifyArea {
public:
    bool available() override { return availableAnswer; }
    void show(NotifyIcon& icon) override;
    void hide(NotifyIcon& icon) override;
    // The icons shown now, in the order they appeared.
    const std::vector<NotifyIcon*>& shown() const { return shown_; }
    // Double-clicks the icon shown last; false when none is shown.
    bool dblClickLast();

    bool availableAnswer = true;

private:
    std::vector<NotifyIcon*> shown_;
};

} // namespace plat::ui
