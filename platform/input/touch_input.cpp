#include "platform/input/touch_input.h"

#include "platform/scene/host.h"

#include <QEvent>
#include <QInputDevice>
#include <QPointer>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <map>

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

} // namespace

struct TouchInput::Impl {
    TouchInput& owner;
    scene::Host& host;
    QPointer<QWidget> widget;
    std::unique_ptr<TouchFilter> filter;
    std::map<int, TouchContact> held;   // by id, at its last position

    void deliver(std::vector<TouchContact>& changed)
    {
        if (!changed.empty() && owner.onContacts)
            owner.onContacts(changed);
    }

    void touch(QTouchEvent& e)
    {
        std::vector<TouchContact> changed;
        const uint32_t time = uint32_t(e.timestamp());
        for (const QEventPoint& p : e.points()) {
            TouchContact c;
            c.id = p.id();
            c.x = float(p.globalPosition().x());
            c.y = float(p.globalPosition().y());
            c.timeMs = time;
            switch (p.state()) {
            case QEventPoint::State::Pressed:
                c.state = TouchContact::Pressed;
                held[c.id] = c;
                break;
            case QEventPoint::State::Updated:
                c.state = held.count(c.id) ? TouchContact::Moved : TouchContact::Pressed;
                held[c.id] = c;
                break;
            case QEventPoint::State::Released:
                c.state = TouchContact::Released;
                held.erase(c.id);
                break;
            default:
                continue;   // a contact that stood still
            }
            changed.push_back(c);
        }
        // the end of a sequence leaves nothing held
        if (e.type() == QEvent::TouchEnd)
            releaseHeld(changed, time);
        deliver(changed);
    }

    void releaseHeld(std::vector<TouchContact>& changed, uint32_t time)
    {
        for (auto& [id, c] : held) {
            c.state = TouchContact::Released;
            c.timeMs = time;
            changed.push_back(c);
        }
        held.clear();
    }

    void cancel(uint32_t time)
    {
        std::vector<TouchContact> changed;
        releaseHeld(changed, time);
        deliver(changed);
    }
};

bool TouchFilter::eventFilter(QObject*, QEvent* e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        e->accept();   // taken: the system makes no mouse of it
        impl_.touch(*static_cast<QTouchEvent*>(e));
        return true;
    case QEvent::TouchCancel:
        e->accept();
        impl_.cancel(uint32_t(static_cast<QTouchEvent*>(e)->timestamp()));
        return true;
    default:
        return false;
    }
}

TouchInput::TouchInput(scene::Host& host) : d(std::make_unique<Impl>(Impl{*this, host, {}, {}, {}})) {}

TouchInput::~TouchInput()
{
    stop();
}

bool TouchInput::start()
{
    if (d->filter)
        return true;
    QWidget* w = d->host.widget();
    if (!w)
        return false;
    d->widget = w;
    d->filter = std::make_unique<TouchFilter>(*d);
    w->setAttribute(Qt::WA_AcceptTouchEvents, true);
    w->installEventFilter(d->filter.get());
    return true;
}

void TouchInput::stop()
{
    if (!d->filter)
        return;
    if (d->widget) {
        d->widget->removeEventFilter(d->filter.get());
        d->widget->setAttribute(Qt::WA_AcceptTouchEvents, false);
    }
    d->filter.reset();
    d->widget.clear();
    d->held.clear();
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
