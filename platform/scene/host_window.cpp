/*
 * Wraps Qt's pixel regions, turns them into the mask of a host's widget, and handles that widget's
 * parent, size and stacking. Regions are built and combined as values; the mask on the widget is
 * the copy in force and is read back for queries. An event filter owned by the widget ties its
 * size to the parent's, and is taken down and rebuilt when the parent changes. SceneWindow joins a
 * scene with its host and keeps its own visible flag.
 */
#include "platform/scene/host_window.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace plat::scene {

struct Region::Impl {
    QRegion r;
};

namespace {
QRect toQRect(const gfx::IntRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

Region fromQRegion(const QRegion& q)
{
    Region out;
    out.impl().r = q;
    return out;
}
} // namespace

Region::Region() : d(std::make_unique<Impl>()) {}
Region::~Region() = default;
// Each copy has its own Impl, but QRegion shares its data until one side changes, so this stays
// cheap.
Region::Region(const Region& o) : d(std::make_unique<Impl>(*o.d)) {}
Region& Region::operator=(const Region& o)
{
    if (this != &o)
        *d = *o.d;
    return *this;
}

Region Region::rectangle(const gfx::IntRect& r)
{
    return r.empty() ? Region() : fromQRegion(QRegion(toQRect(r)));
}

std::optional<Region> Region::ellipse(const gfx::IntRect& r)
{
    if (r.empty())
        return std::nullopt;
    return fromQRegion(QRegion(toQRect(r), QRegion::Ellipse));
}

Region Region::xored(const Region& o) const { return fromQRegion(d->r.xored(o.d->r)); }
Region Region::united(const Region& o) const { return fromQRegion(d->r.united(o.d->r)); }
Region Region::subtracted(const Region& o) const { return fromQRegion(d->r.subtracted(o.d->r)); }
bool Region::isEmpty() const { return d->r.isEmpty(); }
bool Region::contains(int x, int y) const { return d->r.contains(QPoint(x, y)); }
bool Region::operator==(const Region& o) const { return d->r == o.d->r; }

gfx::IntRect Region::boundingRect() const
{
    const QRect b = d->r.boundingRect();
    if (b.isEmpty())
        return {};
    // QRect::right() is left + width - 1, so the exclusive edges come from the size: pixels 10 to
    // 19 give left 10, width 10 and right 20.
    return {b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
}

bool setWindowRegion(Host& host, const Region& r)
{
    QWidget* w = host.widget();
    if (!w)
        return false;
    // An empty mask would mean "no mask" to the window system: a region without pixels is kept
    // as one pixel outside the widget, so that really nothing of it shows.
    const QRegion q = r.isEmpty() ? QRegion(-1, -1, 1, 1) : r.impl().r;
    if (w->mask() != q)
        w->setMask(q);   // repaints what it uncovers and what it covers
    return true;
}

void clearWindowRegion(Host& host)
{
    if (QWidget* w = host.widget())
        w->clearMask();
}

std::optional<Region> windowRegion(Host& host)
{
    QWidget* w = host.widget();
    if (!w || w->mask().isEmpty())
        return std::nullopt;
    return fromQRegion(w->mask());
}

bool windowRegionContains(Host& host, int x, int y)
{
    QWidget* w = host.widget();
    // The widget's own rectangle is tested first, since a mask may reach beyond it.
    if (!w || !w->rect().contains(x, y))
        return false;
    const QRegion m = w->mask();
    return m.isEmpty() || m.contains(QPoint(x, y));
}

namespace {
// Keeps a widget at its parent's client rectangle.
class FillParentFilter : public QObject {
public:
    explicit FillParentFilter(QWidget* w) : QObject(w), widget(w)
    {
        follow();
        if (w->parentWidget())
            w->parentWidget()->installEventFilter(this);
    }
    ~FillParentFilter() override
    {
        // The QPointer is null once the widget's own destructor runs, so then nothing is touched;
        // a delete from setFillParent still finds the parent and unhooks the filter.
        if (widget && widget->parentWidget())
            widget->parentWidget()->removeEventFilter(this);
    }
    void follow()
    {
        if (widget && widget->parentWidget())
            widget->setGeometry(widget->parentWidget()->rect());
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (widget && o == widget->parentWidget() && e->type() == QEvent::Resize)
            follow();
        // The event is only observed: false lets the parent handle its resize as usual.
        return false;
    }

private:
    QPointer<QWidget> widget;
};

const char* const kFillName = "plat_scene_fill_parent";
} // namespace

void setHostParent(Host& host, void* parentWidget)
{
    QWidget* w = host.widget();
    if (!w)
        return;
    // The size follower watches the old parent: it goes and comes back with the new one.
    const bool fill = w->findChild<QObject*>(kFillName, Qt::FindDirectChildrenOnly) != nullptr;
    if (fill)
        setFillParent(host, false);
    w->setParent(static_cast<QWidget*>(parentWidget));
    // Qt shows a child along with its parent unless it was hidden explicitly, so this call keeps
    // the widget down when the new parent is shown later.
    w->hide();
    if (fill)
        setFillParent(host, true);
}

void setFillParent(Host& host, bool on)
{
    QWidget* w = host.widget();
    if (!w)
        return;
    // The search stops at direct children, so a follower belonging to a widget further inside is
    // not mistaken for this one.
    auto* existing = w->findChild<FillParentFilter*>(kFillName, Qt::FindDirectChildrenOnly);
    if (on && !existing) {
        auto* f = new FillParentFilter(w);
        f->setObjectName(kFillName);
    } else if (!on && existing) {
        delete existing;
    }
}

void raiseHost(Host& host)
{
    if (QWidget* w = host.widget())
        w->raise();
}

gfx::IntRect hostGeometry(Host& host)
{
    QWidget* w = host.widget();
    if (!w)
        return {};
    const QRect g = w->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

gfx::IntRect hostParentArea(Host& host)
{
    QWidget* w = host.widget();
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (!parent)
        return {};
    return {0, 0, parent->width(), parent->height()};
}

SceneWindow::SceneWindow(gfx::Color32 fill, int width, int height) : scene_(std::make_unique<Scene>())
{
    scene_->setFill(fill);
    // Without a positive size on both axes the scene keeps the size it was made with.
    if (width > 0 && height > 0)
        scene_->setSize(float(width), float(height));
    host_ = std::make_unique<Host>(*scene_);
    host_->hide();
}

SceneWindow::~SceneWindow()
{
    // The host holds a reference to the scene, so it has to go first.
    host_.reset();
    scene_.reset();
}

void SceneWindow::setVisible(bool v)
{
    // After destroyWindow() there is no host to show, and the flag stays as it was.
    if (!host_)
        return;
    visible_ = v;
    if (v) {
        // Raised before it is shown, so that it does not first appear below a sibling.
        raiseHost(*host_);
        host_->show();
    } else {
        host_->hide();
    }
}

void SceneWindow::setGeometry(int x, int y, int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    host_->setGeometry(x, y, w, h);
    scene_->setSize(float(w), float(h));
}

} // namespace plat::scene
