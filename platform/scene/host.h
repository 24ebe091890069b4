#pragma once
// The host widget that shows a scene in a window: it draws what the scene renders, feeds it the
// pointer, the keys and the input method, shows the pointer shapes the objects ask for, and opens
// popups as windows of their own. Its header keeps Qt out of the code that uses it.
#include <memory>

#include "platform/scene/scene.h"

class QWidget;
class QPointingDevice;

namespace plat::scene {

class Host {
public:
    // The scene must outlive the host. With parent the host is a child widget of it.
    explicit Host(Scene& scene, QWidget* parent = nullptr);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Scene& scene() { return scene_; }
    QWidget* widget();

    // Places the host inside its parent (pixels); the scene takes the size.
    void setGeometry(int x, int y, int w, int h);
    void show();
    void hide();
    bool isVisible() const;
    // Scene point -> screen point and back.
    Point mapToScreen(Point p) const;
    Point mapFromScreen(Point p) const;

    // The host of a scene, when it has one.
    static Host* of(const Scene& scene);

private:
    struct Impl;
    Scene& scene_;
    std::unique_ptr<Impl> d;
};

// Ends a widget of the window layer. A widget may not be deleted while an event is being
// delivered to it or to a widget inside it (a popup closed by its own item's click, a window closed
// by its own button): then it is hidden, taken out of its parent and deleted once the window
// system's event is over. Otherwise it goes at once.
void retireWidget(QWidget* w);

// Marks, for its lifetime, that an event is being delivered to w. The program's own widgets mark
// every event they take, which is what retireWidget asks.
class EventDelivery {
public:
    explicit EventDelivery(QWidget* w);
    ~EventDelivery();
    EventDelivery(const EventDelivery&) = delete;
    EventDelivery& operator=(const EventDelivery&) = delete;
};

// Qt modifier and button flags -> the program's shift state.
ShiftState shiftFromQt(unsigned qtModifiers, unsigned qtButtons);
// Qt mouse button -> the program's; false for other buttons.
bool buttonFromQt(unsigned qtButton, MouseButton& out);

// Whether the device's pointer is a finger: a pen, an eraser or a puck is not, also one that a
// touch screen itself reports. A device that is not known is taken as no finger.
bool isFingerDevice(const QPointingDevice* dev);

// Gives a widget the pointer shape with this number (cursors.h).
void applyCursor(QWidget* w, int cursorId);

// Qt key number -> the virtual-key code the program works with (0 when there is none).
int virtualKeyFromQt(int qtKey);
// And back (0 when there is none).
int qtKeyFromVirtual(int vk);

} // namespace plat::scene
