#include "platform/input/touch_input.h"

#include "platform/scene/host.h"

#include <QEvent>
#include <QInputDevice>
#include <QPointer>
#include <QTouchEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <map>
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
        std::erase_if(declined, [dev](const Key& k) { return k.first == dev; });
        deliver(changed);
    }

    // Returns whether the event belongs to the contacts taken here (the window keeps it then).
    bool touch(QTouchEvent& e)
    {
        const QInputDevice* dev = e.device();
        std::vector<TouchContact> changed;
        const uint32_t time = uint32_t(e.timestamp());
        bool ours = std::any_of(held.begin(), held.end(), [dev](const auto& h) { return h.first.first == dev; });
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
                } else if (!declined.count(k)) {
                    // first seen moving: a touch that begins here
                    if (claimed(c.x, c.y)) {
                        press(k, c, changed);
                        ours = true;
                    } else {
                        declined.insert(k);
                    }
                }
                break;
            case QEventPoint::State::Released:
                declined.erase(k);
                if (h != held.end()) {
                    c.id = h->second.id;
                    c.state = TouchContact::Released;
                    held.erase(h);
                    changed.push_back(c);
                }
                break;
            default:
                break;   // a contact that stood still
            }
        }
        // the end of a sequence leaves nothing of that device held
        if (e.type() == QEvent::TouchEnd) {
            releaseHeld(changed, dev, time);
            std::erase_if(declined, [dev](const Key& k) { return k.first == dev; });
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
        std::erase_if(declined, [dev](const Key& k) { return !dev || k.first == dev; });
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

TouchInput::TouchInput(scene::Host& host) : d(std::make_unique<Impl>(Impl{*this, host, {}, {}, {}, {}, {}})) {}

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
