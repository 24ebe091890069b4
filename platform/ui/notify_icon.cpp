/*
 * Passes each icon's show and hide on to a notification area and brings double-clicks back to the
 * icon's handler. An icon looks up the area in force when it becomes visible and remembers it, so
 * the later hide reaches the same area even if another was installed in between. That area must
 * therefore outlive the icon's visible time. An icon destroyed while visible hides itself first,
 * which keeps the areas free of stale pointers.
 */
#include "platform/ui/notify_icon.h"

#include <QApplication>
#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace plat::ui {

namespace {

// The desktop's notification area through the toolkit; one toolkit icon per shown icon.
class DesktopNotifyArea : public NotifyArea {
public:
    bool available() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void show(NotifyIcon& icon) override
    {
        // The lookup makes an empty slot for an icon not shown yet; a repeated show finds the
        // toolkit icon and connects no second handler.
        auto& q = icons[&icon];
        if (!q) {
            q = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
            NotifyIcon* target = &icon;
            QObject::connect(q.get(), &QSystemTrayIcon::activated, [target](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick)
                    target->dblClick();
            });
        }
        // The hint is read here only: one set while the icon is visible appears at the next show.
        q->setToolTip(icon.hint().empty() ? QApplication::applicationDisplayName() : QString::fromStdString(icon.hint()));
        q->show();
    }
    void hide(NotifyIcon& icon) override
    {
        auto it = icons.find(&icon);
        if (it == icons.end())
            return;
        // The toolkit may be inside this icon's own signal: let its loop delete it.
        it->second->hide();
        // Ownership leaves the map first, or the erase would delete the toolkit icon at once.
        it->second.release()->deleteLater();
        icons.erase(it);
    }

private:
    std::map<NotifyIcon*, std::unique_ptr<QSystemTrayIcon>> icons;
};

DesktopNotifyArea* g_desktop = nullptr;
NotifyArea* g_current = nullptr;

} // namespace

NotifyArea& notifyArea()
{
    if (g_current)
        return *g_current;
    if (!g_desktop)
        g_desktop = new DesktopNotifyArea();   // lives until the program ends
    return *g_desktop;
}

// Each scope puts back the area it found, so nested scopes must end in reverse order.
ScopedNotifyArea::ScopedNotifyArea(NotifyArea& s) : previous(g_current) { g_current = &s; }
ScopedNotifyArea::~ScopedNotifyArea() { g_current = previous; }

NotifyIcon::~NotifyIcon() { setVisible(false); }

void NotifyIcon::setVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    if (v) {
        area_ = &notifyArea();
        area_->show(*this);
    } else if (area_) {
        std::exchange(area_, nullptr)->hide(*this);
    }
}

void NotifyIcon::dblClick()
{
    if (onDblClick)
        onDblClick();
}

void FakeNotifyArea::show(NotifyIcon& icon)
{
    if (std::find(shown_.begin(), shown_.end(), &icon) == shown_.end())
        shown_.push_back(&icon);
}

void FakeNotifyArea::hide(NotifyIcon& icon) { shown_.erase(std::remove(shown_.begin(), shown_.end(), &icon), shown_.end()); }

bool FakeNotifyArea::dblClickLast()
{
    if (shown_.empty())
        return false;
    // The handler may hide the icon and so change the list; nothing reads the list afterwards.
    shown_.back()->dblClick();
    return true;
}

} // namespace plat::ui
