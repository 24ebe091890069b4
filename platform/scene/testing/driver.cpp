/*
 * Plays a user for tests: it sends mouse, key, touch and pen input to a host's window and reads
 * back object state, tool tips and screenshots. Mouse actions run through mouse(), which asks
 * locate() to prove that the object would really get the pointer before anything is sent. Failures
 * there return false and leave the reason in error_. Keys go to the open popup or else the main
 * window. Touches are collected and sent by commit(), while pen and system mouse events go
 * straight to the host widget. Mouse and key calls pump the queues before returning, so their
 * effects can be checked at once.
 */
#include "platform/scene/testing/driver.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDevice>
#include <QCoreApplication>
#include <QPointer>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "platform/core/dispatcher.h"
#include "platform/gfx/qimage_view.h"
#include "platform/scene/picture_button.h"

namespace plat::scene::testing {

namespace {

Qt::KeyboardModifiers qtModifiers(unsigned m)
{
    Qt::KeyboardModifiers q;
    if (m & ShiftShift) q |= Qt::ShiftModifier;
    if (m & ShiftCtrl) q |= Qt::ControlModifier;
    if (m & ShiftAlt) q |= Qt::AltModifier;
    return q;
}

// The values for Driver::mouse only; systemMouse() and Stylus::send() below number their actions
// differently (0 press, 1 move, 2 release).
enum Action { Press, Release, Click, DoubleClick, Move };

} // namespace

Driver::Driver(Host& main) : main_(main) {}

Object* Driver::find(const std::string& name)
{
    Object* o = main_.scene().findByName(name);
    error_ = o ? "" : "no object named " + name;
    return o;
}

// The tag must be unique among the shown objects, or the result is nullptr rather than a guess.
// Hidden objects with the same tag do not count, and neither does the scene's root.
Object* Driver::findByTag(int tag, Object* root)
{
    Object* found = nullptr;
    int count = 0;
    (root ? root : &main_.scene().root())->forEach([&](Object& o) {
        if (o.tag() == tag && o.isShown() && &o != &main_.scene().root()) {
            ++count;
            found = &o;
        }
    });
    if (count == 1) {
        error_.clear();
        return found;
    }
    error_ = (count ? "several shown objects have tag " : "no shown object has tag ") + std::to_string(tag);
    return nullptr;
}

// Qt events and dispatcher tasks can each queue work for the other, so both are emptied in turn.
// Three rounds let short chains finish; a longer chain may still have work left.
void Driver::pump()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        core::Dispatcher::main().processPending();
    }
}

// Checks that o is shown in a visible window and gets the pointer at the point, then gives the
// native window and the position in it. The outputs are written only on success.
bool Driver::locate(Object* o, Point local, bool centre, void*& window, Point& at)
{
    if (!o) {
        // A message left by find() or findByTag() is kept, so click(find("x")) reports the missing
        // name and not just "no object".
        if (error_.empty())
            error_ = "no object";
        return false;
    }
    Scene* s = o->scene();
    Host* h = s ? Host::of(*s) : nullptr;
    if (!h || !h->widget()) {
        error_ = "object " + o->name() + " is in no window";
        return false;
    }
    QWidget* w = h->widget();
    if (!o->isShown() || !w->isVisible()) {
        error_ = "object " + o->name() + " is not shown";
        return false;
    }
    const Point p = o->localToAbsolute(centre ? Point{o->width() / 2, o->height() / 2} : local);
    Object* hit = s->objectAt(p);
    // Three hits count: o itself, something inside o, or an ancestor of o when o has hit testing
    // off. So a click on a button's caption is accepted when the button takes it, but an unrelated
    // object lying over o is an error.
    if (hit != o && !o->isAncestorOf(hit) && !(hit && hit->isAncestorOf(o) && !o->hitTest())) {
        error_ = "object " + o->name() + " does not take the pointer there (" +
                 (hit ? "object " + hit->name() : std::string("nothing")) + " does)";
        return false;
    }
    QWidget* top = w->window();
    if (!top->windowHandle()) {
        error_ = "object " + o->name() + " has no native window";
        return false;
    }
    // Scene coordinates are those of the host widget, which may sit anywhere inside its top-level
    // window, while the events are addressed to that window.
    const QPointF inTop = w->mapTo(top, QPointF(p.x, p.y));
    window = top->windowHandle();
    at = {float(inTop.x()), float(inTop.y())};
    error_.clear();
    return true;
}

// True means that the input was sent, not that the object reacted to it.
bool Driver::mouse(Object* o, Point local, bool centre, int action, int button)
{
    void* win = nullptr;
    Point at;
    if (!locate(o, local, centre, win, at))
        return false;
    auto* window = static_cast<QWindow*>(win);
    // Floor rather than a plain cast, which rounds towards zero: -0.5 must become -1, outside the
    // window, and not 0.
    const QPoint pos(int(std::floor(at.x)), int(std::floor(at.y)));
    const auto b = static_cast<Qt::MouseButton>(button);
    switch (action) {
    case Press: QTest::mousePress(window, b, {}, pos); break;
    case Release: QTest::mouseRelease(window, b, {}, pos); break;
    case Click: QTest::mouseClick(window, b, {}, pos); break;
    case DoubleClick:   // two clicks, the second seen as a double click
        QTest::mouseDClick(window, b, {}, pos);
        break;
    case Move:
        // The window system drops a move to where the pointer already is (a window of an earlier
        // test may have left it there), so come from one pixel aside.
        QTest::mouseMove(window, pos + QPoint(1, 0));
        QTest::mouseMove(window, pos);
        break;
    }
    pump();
    return true;
}

bool Driver::click(Object* o) { return mouse(o, {}, true, Click, Qt::LeftButton); }
bool Driver::doubleClick(Object* o) { return mouse(o, {}, true, DoubleClick, Qt::LeftButton); }
bool Driver::press(Object* o) { return mouse(o, {}, true, Press, Qt::LeftButton); }
// A release passes the same checks as a press. If o is hidden or covered by then, the call fails,
// nothing is sent and the button stays down.
bool Driver::release(Object* o) { return mouse(o, {}, true, Release, Qt::LeftButton); }
bool Driver::hover(Object* o) { return mouse(o, {}, true, Move, Qt::NoButton); }
bool Driver::moveTo(Object* o, Point local) { return mouse(o, local, false, Move, Qt::NoButton); }
// Returns an empty string both when the pointer cannot reach o and when no tip appears in time;
// only the first leaves a message in error_.
std::string Driver::restAndReadToolTip(Object* o, int waitMs)
{
    // A tip shown before goes first (it fades out on a timer).
    QToolTip::hideText();
    // One deadline covers both waits, so time spent on the fading of an old tip is taken from the
    // wait for the new one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto waitFor = [&](bool visible) {
        while (QToolTip::isVisible() != visible && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // The old tip must be gone before the hover, or the second wait would take it for the new one.
    waitFor(false);
    if (!hover(o))
        return {};
    waitFor(true);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

bool Driver::pressAt(Object* o, Point local) { return mouse(o, local, false, Press, Qt::LeftButton); }
// For a drag, o must still take the pointer at the release point, which is given in its local
// coordinates as they are now, after any movement.
bool Driver::releaseAt(Object* o, Point local) { return mouse(o, local, false, Release, Qt::LeftButton); }

namespace {

// An open popup gets the keys, as Qt sends keyboard input there while one is up. Otherwise the
// main window is activated when the focus is elsewhere.
QWindow* keyboardWindow(Host& main)
{
    if (QWidget* active = QApplication::activePopupWidget())
        return active->windowHandle();
    QWidget* top = main.widget()->window();
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != top) {
        top->activateWindow();
        main.widget()->setFocus();
    }
    // The window system gives a window the keyboard before it sends it keys: the activation is
    // let arrive first (keys belong to the window that is the active one).
    for (int i = 0; i < 200 && top->windowHandle() && QGuiApplication::focusWindow() != top->windowHandle(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return top->windowHandle();
}

void sendKey(Host& main, bool press, int vk, const std::u16string& text, unsigned modifiers, bool repeat)
{
    // Looked up for each event, since a press may open or close a popup and the release then
    // belongs to another window.
    QWindow* w = keyboardWindow(main);
    int code = qtKeyFromVirtual(vk);
    const QString t = QString::fromStdU16String(text);
    // A key without a virtual code takes it from its text: "a" becomes 0x41, which is Qt::Key_A.
    // Only the first UTF-16 unit counts.
    if (!code && !t.isEmpty())
        code = t.at(0).toUpper().unicode();
    QTest::simulateEvent(w, press, code, qtModifiers(modifiers), t, repeat);
}

} // namespace

void Driver::keyPress(int vk, const std::u16string& text, unsigned modifiers, bool autoRepeat)
{
    sendKey(main_, true, vk, text, modifiers, autoRepeat);
    pump();
}

void Driver::keyRelease(int vk, const std::u16string& text, unsigned modifiers, bool autoRepeat)
{
    sendKey(main_, false, vk, text, modifiers, autoRepeat);
    pump();
}

void Driver::key(int vk, const std::u16string& text, unsigned modifiers)
{
    keyPress(vk, text, modifiers);
    keyRelease(vk, text, modifiers);
}

void Driver::typeText(const std::u16string& text)
{
    // Goes by UTF-16 units, so a character outside the basic plane arrives as two keys, one for
    // each surrogate.
    for (char16_t c : text)
        key(0, std::u16string(1, c));
}

// A snapshot: later changes of the object do not show in it. A null object gives the default
// state, and shownPicture is filled in only for a picture button.
ObjectState Driver::state(const Object* o)
{
    ObjectState s;
    if (!o)
        return s;
    s.name = o->name();
    s.visible = o->visible();
    s.shown = o->isShown();
    s.enabled = o->isEnabledInTree();
    s.hitTest = o->hitTest();
    s.opacity = o->opacity();
    s.absoluteOpacity = o->absoluteOpacity();
    s.tag = o->tag();
    s.tagFloat = o->tagFloat();
    s.tagString = o->tagString();
    s.hint = o->hint();
    s.pressed = o->isPressed();
    s.mouseOver = o->isMouseOver();
    if (auto* b = dynamic_cast<const PictureButton*>(o))
        s.shownPicture = static_cast<int>(b->shownState());
    return s;
}

// Pumps first so that pending changes are in the picture, which shows the whole top-level window
// and not just the host widget.
gfx::Bitmap Driver::screenshot()
{
    pump();
    return gfx::fromQImage(main_.widget()->window()->grab().toImage());
}

// The object only selects the window; the picture is not cropped to it. An object without a host
// gives an empty bitmap.
gfx::Bitmap Driver::screenshot(Object* o)
{
    Scene* s = o ? o->scene() : nullptr;
    Host* h = s ? Host::of(*s) : nullptr;
    if (!h)
        return {};
    pump();
    return gfx::fromQImage(h->widget()->window()->grab().toImage());
}

// --- touch screen --------------------------------------------------------------------------------

namespace {

// Per number, one per application object (a new application lists its own devices).
QPointer<QPointingDevice>& deviceSlot(int number)
{
    static std::map<int, QPointer<QPointingDevice>> devices;
    return devices[number];
}

QPointingDevice* touchDevice(int number = 0)
{
    QPointer<QPointingDevice>& device = deviceSlot(number);
    // The pointer clears itself when the device is deleted, by unplug() or with its application. A
    // device that Qt no longer lists is replaced as well.
    if (!device || !QInputDevice::devices().contains(device.data())) {
        device = QTest::createTouchDevice();
        // The caller owns a made device: it goes with the application object it was made for.
        device->setParent(QCoreApplication::instance());
    }
    return device;
}

// A touch screen whose pointer is a pen (one per application object).
QPointingDevice* penScreenDevice()
{
    static QPointer<QPointingDevice> device;
    if (!device)
        device = new QPointingDevice("test pen screen", 0x7e57, QInputDevice::DeviceType::TouchScreen,
                                     QPointingDevice::PointerType::Pen,
                                     QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 1,
                                     QString(), QPointingDeviceUniqueId(), QCoreApplication::instance());
    return device;
}

} // namespace

// The sequence is built from the device member, so device must stay declared before it. The false
// turns off automatic sending: touches wait for commit().
struct TouchScreen::Impl {
    Host& host;
    QPointer<QPointingDevice> device;
    QTest::QTouchEventWidgetSequence sequence;
    Impl(Host& h, QPointingDevice* d) : host(h), device(d), sequence(QTest::touchEvent(h.widget(), device, false)) {}
    QPoint at(Point p) const { return QPoint(int(std::floor(p.x)), int(std::floor(p.y))); }
};

// Screens made with the same number share one device; different numbers act as separate touch
// screens.
TouchScreen::TouchScreen(Host& host, int device) : d(std::make_unique<Impl>(host, touchDevice(device))) {}

TouchScreen::TouchScreen(Host& host, PenPointer) : d(std::make_unique<Impl>(host, penScreenDevice())) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
TouchScreen::~TouchScreen() = default;

void TouchScreen::install()
{
    touchDevice();
}

// Adds a finger to the frame being built and returns the screen for chaining, so that several
// fingers can change in one event. p is in the host widget's coordinates.
TouchScreen& TouchScreen::press(int id, Point p)
{
    d->sequence.press(id, d->at(p), d->host.widget());
    return *this;
}

TouchScreen& TouchScreen::move(int id, Point p)
{
    d->sequence.move(id, d->at(p), d->host.widget());
    return *this;
}

TouchScreen& TouchScreen::release(int id, Point p)
{
    d->sequence.release(id, d->at(p), d->host.widget());
    return *this;
}

// For a finger that stays down without moving while others change in the same frame.
TouchScreen& TouchScreen::stationary(int id)
{
    d->sequence.stationary(id);
    return *this;
}

// Sends the collected touches as one frame. Unlike pump(), this runs Qt's events once and does not
// call the dispatcher.
void TouchScreen::commit()
{
    d->sequence.commit();
    QCoreApplication::processEvents();
}

// Deleting the device also clears the shared pointer to it, so the next TouchScreen gets a new
// one. This object's sequence was built on the old device, so send no more touches through it.
void TouchScreen::unplug()
{
    delete d->device.data();   // its end unregisters it
    QCoreApplication::processEvents();
}

void TouchScreen::cancel()
{
    QTouchEvent e(QEvent::TouchCancel, d->device);
    QCoreApplication::sendEvent(d->host.widget(), &e);
    QCoreApplication::processEvents();
}

// Imitates the mouse events that a system makes out of touches, marked as synthesized by the
// system and carrying the touch device. action is 0 for press, 1 for move and anything else for
// release.
void TouchScreen::systemMouse(int action, Point p)
{
    const QPointF local(p.x, p.y);
    const QPointF global = d->host.widget()->mapToGlobal(local);
    const QEvent::Type type = action == 0 ? QEvent::MouseButtonPress
                            : action == 1 ? QEvent::MouseMove
                                          : QEvent::MouseButtonRelease;
    // Qt's rule for mouse events: button is the one that changed, so none for a move, and held is
    // the state after the event, so none after a release.
    const Qt::MouseButton button = action == 1 ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = action == 2 ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, local, global, button, held, Qt::NoModifier, Qt::MouseEventSynthesizedBySystem,
                  d->device);
    QCoreApplication::sendEvent(d->host.widget(), &e);
    QCoreApplication::processEvents();
}

// --- stylus --------------------------------------------------------------------------------------

struct Stylus::Impl {
    Host& host;
    // Owned here and not by the application, so the pen device ends with its Stylus.
    std::unique_ptr<QPointingDevice> device;
};

// With throughTouchScreen the device calls itself a touch screen but its pointer is still a pen,
// so code that looks only at the device type sees a difference.
Stylus::Stylus(Host& host, bool throughTouchScreen)
    : d(std::make_unique<Impl>(Impl{host, std::make_unique<QPointingDevice>(
                                              "test stylus", 0x5157,
                                              throughTouchScreen ? QInputDevice::DeviceType::TouchScreen
                                                                 : QInputDevice::DeviceType::Stylus,
                                              QPointingDevice::PointerType::Pen,
                                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                                              1, 2)}))
{
}

Stylus::~Stylus() = default;

void Stylus::press(Point p) { send(0, p); }
void Stylus::move(Point p) { send(1, p); }
void Stylus::release(Point p) { send(2, p); }

// Follows Qt's order for a pen: the tablet event goes first, and a mouse event follows only when
// nobody accepted it.
void Stylus::send(int action, Point p)
{
    QWidget* w = d->host.widget();
    const QPointF local(p.x, p.y);
    const QPointF global = w->mapToGlobal(local);
    const Qt::MouseButton button = action == 1 ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = action == 2 ? Qt::NoButton : Qt::LeftButton;
    const QEvent::Type tabletType = action == 0 ? QEvent::TabletPress : action == 1 ? QEvent::TabletMove
                                                                                      : QEvent::TabletRelease;
    // Half pressure while the pen is down or moving, and none at the release.
    QTabletEvent tablet(tabletType, d->device.get(), local, global, action == 2 ? 0.0 : 0.5, 0, 0, 0, 0, 0,
                        Qt::NoModifier, button, held);
    // Events start out accepted, so this is cleared first; otherwise an unhandled event could pass
    // for a handled one and the mouse event would be left out.
    tablet.ignore();
    QCoreApplication::sendEvent(w, &tablet);
    if (!tablet.isAccepted()) {
        const QEvent::Type type = action == 0 ? QEvent::MouseButtonPress
                                : action == 1 ? QEvent::MouseMove
                                              : QEvent::MouseButtonRelease;
        QMouseEvent e(type, local, local, global, button, held, Qt::NoModifier, Qt::MouseEventSynthesizedByQt,
                      d->device.get());
        QCoreApplication::sendEvent(w, &e);
    }
    QCoreApplication::processEvents();
}

} // namespace plat::scene::testing
