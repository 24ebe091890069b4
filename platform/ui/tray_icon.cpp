/*
 * Shows the program's icon through one toolkit icon that lives as long as this object, converting
 * pictures and UTF-8 texts on the way in. Calls go on to the toolkit even where the desktop has no
 * notification area.
 */
#include "platform/ui/tray_icon.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/core/log.h"
#include "platform/gfx/qimage_view.h"

namespace plat::ui {

namespace {

class QtTrayIcon final : public TrayIcon {
public:
    // A program that lives in the notification area goes on when its last window (a message box)
    // closes.
    QtTrayIcon() { QApplication::setQuitOnLastWindowClosed(false); }
    void setPicture(const gfx::Bitmap& picture) override
    {
        // The copy owns its pixels, so the icon does not depend on the caller's bitmap after this
        // call.
        icon.setIcon(QIcon(QPixmap::fromImage(gfx::qimageView(picture).copy())));
    }
    void setHint(const std::string& hint) override { icon.setToolTip(QString::fromStdString(hint)); }
    void setVisible(bool visible) override
    {
        if (visible && !QSystemTrayIcon::isSystemTrayAvailable())
            core::debugLog("Tray icon: the desktop has no notification area");
        icon.setVisible(visible);
    }
    void showBalloon(const std::string& title, const std::string& text) override
    {
        // A hidden icon counts too: its balloon text, without the title, is logged even where an
        // area exists.
        if (!icon.isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
            core::debugLog("Balloon: " + text);
        icon.showMessage(QString::fromStdString(title), QString::fromStdString(text),
                         QSystemTrayIcon::Information);
    }

private:
    QSystemTrayIcon icon;
};

} // namespace

std::unique_ptr<TrayIcon> makeTrayIcon() { return std::make_unique<QtTrayIcon>(); }

} // namespace plat::ui
