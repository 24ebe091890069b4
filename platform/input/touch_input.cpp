#include "platform/input/touch_input.h"

#include "platform/scene/host.h"

#include <QEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPointer>
#include <QTouchEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace plat::input {

bool hasTouchScreen()
{
    const auto devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(), [](const QInputDevice* d) {
        return d && d->type() == QInputDevice::DeviceType::TouchScreen;
    });
}

namespace {

class TouchFilter : public QObject {
public:
    explicit TouchFilter(TouchInput::Impl& impl) : impl_(impl) {}
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TouchInput::Impl& impl_;
};

// A contact of one device: the device and the id the device gave it.
using Key = std::pair<const QInputDevice*, int>;

} // namespace

struct TouchInput::Impl {
    TouchInput& owner;
    scene::Host& host;
    QPointer<QWidget> widget;
    std::unique_ptr<TouchFilter> filter;
    std::map<Key, TouchContact> held;     // taken, at the last position
    std::set<Key> declined;               // not taken: they belong to the controls until lifted
    // The contact of the controls that their mouse follows (one at a time), and the widget its
    // press went to.
    std::optional<Key> mouseContact;
    QPointer<QWidget> mouseTarget;
    // The mouse contact's press was copied here: the system never saw it, so every later change of
    // that contact is copied here too, in whatever order the fingers are lifted.
    bool mouseOwn = false;
    std::map<const QInputDevice*, QMetaObject::Connection> watched;   // the end of each device
    int nextOwnId = 1 << 30;              // ids for contacts whose device id another device holds

    void deliver(std::vector<TouchContact>& changed)
    {
        if (!changed.empty() && owner.onContacts)
            owner.onContacts(changed);
    }

    // A touch is taken when it begins on the host and claims (when set) says yes.
    bool claimed(float x, float y) const
    {
        if (!widget || !widget->rect().contains(widget->mapFromGlobal(QPointF(x, y)).toPoint()))
            return false;
        return !owner.claims || owner.claims(x, y);
    }

    // The window the host lies in: its touch comes there first, from every device, before the
    // toolkit hands it on (a window's widgets follow one touch sequence at a time).
    QWindow* window() const { return widget ? widget->window()->windowHandle() : nullptr; }

    int idFor(const Key& k) const
    {
        for (const auto& [other, c] : held)
            if (other.first != k.first && c.id == k.second)
                return -1;   // another device holds that id
        return k.second;
    }

    void press(const Key& k, TouchContact c, std::vector<TouchContact>& changed)
    {
        const int id = idFor(k);
        c.id = id >= 0 ? id : nextOwnId++;
        c.state = TouchContact::Pressed;
        held[k] = c;
        changed.push_back(c);
        watch(k.first);
    }

    // When the device goes, its contacts go with it.
    void watch(const QInputDevice* dev)
    {
        if (!dev || watched.count(dev))
            return;
        watched[dev] = QObject::connect(dev, &QObject::destroyed, widget.data(), [this, dev] { deviceGone(dev); });
    }

    void deviceGone(const QInputDevice* dev)
    {
        watched.erase(dev);
        std::vector<TouchContact> changed;
        releaseHeld(changed, dev, 0);
        forgetControls(dev);
        deliver(changed);
    }

    // The contacts of the controls of dev (of every device when dev is null) take no further part.
    void forgetControls(const QInputDevice* dev)
    {
        std::erase_if(declined, [dev](const Key& k) { return !dev || k.first == dev; });
        if (mouseContact && (!dev || mouseContact->first == dev))
            mouseContact.reset();
    }

    // The widget of the host's window under a screen point (the window itself where none is).
    QWidget* widgetAt(const QPointF& global) const
    {
        QWidget* top = widget ? widget->window() : nullptr;
        if (!top)
            return nullptr;
        QWidget* at = top->childAt(top->mapFromGlobal(global).toPoint());
        return at ? at : top;
    }

    // The mouse copy of a contact of the controls, in an event the window keeps (the system makes
    // copies only of the touches the window leaves alone). Posted: what a control does at a click
    // may end this input.
    void mouseCopy(const QTouchEvent& e, const QEventPoint& p, QEvent::Type type)
    {
        const QPointF global = p.globalPosition();
        QWidget* target = mouseTarget;
        if (!target)
            return;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const QPointF local = target->mapFromGlobal(global);
        auto* m = new QMouseEvent(type, local, local, global, button, buttons, e.modifiers(),
                                  Qt::MouseEventSynthesizedByQt, e.pointingDevice());
        QCoreApplication::postEvent(target, m);
    }

    // Returns whether the event belongs to the contacts taken here (the window keeps it then).
    // A contact of the controls that changes in such an event (a finger that taps a button while
    // another draws) gets its mouse copy here; in an event of theirs alone the system makes it.
    // The receiver of the touch leaves the mouse copies of touches alone.
    bool touch(QTouchEvent& e)
    {
        const QInputDevice* dev = e.device();
        // a pen or an eraser that the touch screen itself reports is a pointer like the mouse
        if (!scene::isFingerDevice(e.pointingDevice()))
            return false;
        std::vector<TouchContact> changed;
        const uint32_t time = uint32_t(e.timestamp());
        bool ours = false;
        std::vector<std::pair<const QEventPoint*, QEvent::Type>> copies;   // of the controls' mouse contact
        bool mousePressed = false;   // the controls' mouse contact began in this event
        auto controls = [&](const Key& k, const QEventPoint& p, QEvent::Type type) {
            if (type == QEvent::MouseButtonPress && !mouseContact) {
                mouseContact = k;
                mousePressed = true;
                mouseTarget = widgetAt(p.globalPosition());   // where its press goes, whoever makes it
            }
            if (mouseContact != k)
                return;
            copies.emplace_back(&p, type);
            if (type == QEvent::MouseButtonRelease)
                mouseContact.reset();
        };
        for (const QEventPoint& p : e.points()) {
            const Key k{dev, p.id()};
            TouchContact c;
            c.id = p.id();
            c.x = float(p.globalPosition().x());
            c.y = float(p.globalPosition().y());
            c.timeMs = time;
            auto h = held.find(k);
            switch (p.state()) {
            case QEventPoint::State::Pressed:
                if (h != held.end()) {
                    // pressed again while held: the release it had was lost; it ends where it was
                    release(h, time, changed);
                    h = held.end();
                }
                declined.erase(k);
                if (!claimed(c.x, c.y)) {
                    declined.insert(k);
                    controls(k, p, QEvent::MouseButtonPress);
                    break;
                }
                press(k, c, changed);
                ours = true;
                break;
            case QEventPoint::State::Updated:
                if (h != held.end()) {
                    c.id = h->second.id;
                    c.state = TouchContact::Moved;
                    h->second = c;
                    changed.push_back(c);
                    ours = true;
                } else if (!declined.count(k) && claimed(c.x, c.y)) {
                    // first seen moving: a touch that begins here
                    press(k, c, changed);
                    ours = true;
                } else {
                    declined.insert(k);
                    controls(k, p, QEvent::MouseMove);
                }
                break;
            case QEventPoint::State::Released:
                declined.erase(k);
                if (h != held.end()) {
                    c.id = h->second.id;
                    c.state = TouchContact::Released;
                    held.erase(h);
                    changed.push_back(c);
                    ours = true;
                } else {
                    controls(k, p, QEvent::MouseButtonRelease);
                }
                break;
            default:
                // a contact that stood still
                if (h != held.end())
                    ours = true;
                break;
            }
        }
        // the end of a sequence leaves nothing of that device held
        if (e.type() == QEvent::TouchEnd) {
            releaseHeld(changed, dev, time);
            forgetControls(dev);
        }
        // The copies are made here when the system sees nothing of the event (it is ours) or never
        // saw the contact's press (a copy of ours): it would leave the control pressed. The window
        // then keeps the event, so that the system makes no copy of its own.
        const bool ownCopies = mousePressed ? ours : mouseOwn;
        if (mouseContact)
            mouseOwn = ownCopies;
        if (!copies.empty() && (ours || ownCopies)) {
            for (const auto& [p, type] : copies)
                mouseCopy(e, *p, type);
            ours = true;
        }
        deliver(changed);
        return ours;
    }

    void release(std::map<Key, TouchContact>::iterator h, uint32_t time, std::vector<TouchContact>& changed)
    {
        TouchContact c = h->second;
        c.state = TouchContact::Released;
        c.timeMs = time;
        changed.push_back(c);
        held.erase(h);
    }

    // Every contact of dev held now (of every device when dev is null).
    void releaseHeld(std::vector<TouchContact>& changed, const QInputDevice* dev, uint32_t time)
    {
        for (auto h = held.begin(); h != held.end();) {
            auto next = std::next(h);
            if (!dev || h->first.first == dev)
                release(h, time, changed);
            h = next;
        }
    }

    void cancel(const QInputDevice* dev, uint32_t time)
    {
        std::vector<TouchContact> changed;
        releaseHeld(changed, dev, time);
        forgetControls(dev);
        deliver(changed);
    }
};

bool TouchFilter::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        if (!watched || watched != impl_.window())
            return false;
        // taken: the system makes no mouse of it; not taken: the controls get the system's mouse
        if (!impl_.touch(*static_cast<QTouchEvent*>(e)))
            return false;
        e->accept();
        return true;
    case QEvent::TouchCancel: {
        if (!watched || (watched != impl_.window() && watched != impl_.widget.data()))
            return false;
        auto* t = static_cast<QTouchEvent*>(e);
        e->accept();
        impl_.cancel(t->device(), uint32_t(t->timestamp()));
        return true;
    }
    default:
        return false;
    }
}

TouchInput::TouchInput(scene::Host& host) : d(std::make_unique<Impl>(Impl{*this, host, {}, {}, {}, {}, {}, {}, {}})) {}

TouchInput::~TouchInput()
{
    stop();
}

bool TouchInput::start()
{
    if (d->filter)
        return true;
    QWidget* w = d->host.widget();
    if (!w || !QCoreApplication::instance())
        return false;
    d->widget = w;
    d->filter = std::make_unique<TouchFilter>(*d);
    w->setAttribute(Qt::WA_AcceptTouchEvents, true);
    // on the application: the host's window may be made only when it is first shown
    QCoreApplication::instance()->installEventFilter(d->filter.get());
    return true;
}

void TouchInput::stop()
{
    if (!d->filter)
        return;
    releaseAll();
    for (auto& [dev, connection] : d->watched)
        QObject::disconnect(connection);
    d->watched.clear();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(d->filter.get());
    if (d->widget)
        d->widget->setAttribute(Qt::WA_AcceptTouchEvents, false);
    d->filter.reset();
    d->widget.clear();
}

void TouchInput::releaseAll()
{
    d->cancel(nullptr, 0);
}

bool TouchInput::started() const
{
    return d->filter != nullptr;
}

size_t TouchInput::heldCount() const
{
    return d->held.size();
}

} // namespace plat::input
