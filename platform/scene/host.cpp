#include "platform/scene/host.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "platform/core/monitors.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/qimage_view.h"
#include "platform/scene/controls.h"
#include "platform/scene/cursors.h"
#include "platform/scene/text_edit.h"

namespace plat::scene {

// --- keys ----------------------------------------------------------------------------------------

namespace {
struct KeyPair { int qt; int vk; };
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11}, {Qt::Key_Alt, 0x12}, {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26}, {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_Plus, 0xBB}, {Qt::Key_Equal, 0xBB},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Period, 0xBE}, {Qt::Key_Hangul, 0x15},
    {Qt::Key_Hangul_Hanja, 0x19},
};
} // namespace

int virtualKeyFromQt(int k)
{
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return k;   // the same numbers
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 0x70 + (k - Qt::Key_F1);
    for (const KeyPair& p : kKeys)
        if (p.qt == k)
            return p.vk;
    return 0;
}

int qtKeyFromVirtual(int vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    for (const KeyPair& p : kKeys)
        if (p.vk == vk)
            return p.qt;
    return 0;
}

// --- cursors -------------------------------------------------------------------------------------

namespace {
struct PictureCursor { QCursor cursor; int hx; int hy; };
std::map<int, PictureCursor>& cursorTable()
{
    static auto* table = new std::map<int, PictureCursor>();   // lives until the program ends
    return *table;
}

QCursor qcursorFor(int id)
{
    switch (id) {
    case cursor::Default: return QCursor(Qt::ArrowCursor);
    case cursor::IBeam: return QCursor(Qt::IBeamCursor);
    case cursor::Cross: return QCursor(Qt::CrossCursor);
    case cursor::Hand: return QCursor(Qt::PointingHandCursor);
    case cursor::SizeAll: return QCursor(Qt::SizeAllCursor);
    case cursor::SizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case cursor::SizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case cursor::SizeWE: return QCursor(Qt::SizeHorCursor);
    case cursor::SizeNS: return QCursor(Qt::SizeVerCursor);
    case cursor::Wait: return QCursor(Qt::WaitCursor);
    case cursor::None: return QCursor(Qt::BlankCursor);
    default: break;
    }
    auto it = cursorTable().find(id);
    return it != cursorTable().end() ? it->second.cursor : QCursor(Qt::ArrowCursor);
}
} // namespace

void registerCursor(int id, const gfx::Bitmap& picture, int hotX, int hotY)
{
    if (picture.empty()) {
        cursorTable().erase(id);
        return;
    }
    hotX = std::clamp(hotX, 0, picture.width() - 1);
    hotY = std::clamp(hotY, 0, picture.height() - 1);
    const QPixmap pix = QPixmap::fromImage(gfx::qimageView(picture).copy());
    cursorTable()[id] = {QCursor(pix, hotX, hotY), hotX, hotY};
}

bool hasCursor(int id) { return cursorTable().count(id) > 0; }

bool cursorHotSpot(int id, int& hotX, int& hotY)
{
    auto it = cursorTable().find(id);
    if (it == cursorTable().end())
        return false;
    hotX = it->second.hx;
    hotY = it->second.hy;
    return true;
}

gfx::Bitmap cursorPicture(int id)
{
    auto it = cursorTable().find(id);
    return it == cursorTable().end() ? gfx::Bitmap() : gfx::fromQImage(it->second.cursor.pixmap().toImage());
}

void clearCursors() { cursorTable().clear(); }

bool isFingerDevice(const QPointingDevice* dev)
{
    if (!dev)
        return false;
    const QPointingDevice::PointerType t = dev->pointerType();
    return t != QPointingDevice::PointerType::Pen && t != QPointingDevice::PointerType::Eraser &&
           t != QPointingDevice::PointerType::Cursor;
}

void applyCursor(QWidget* w, int cursorId)
{
    if (w)
        w->setCursor(qcursorFor(cursorId));
}

// --- input conversion ------------------------------------------------------------------------

ShiftState shiftFromQt(unsigned m, unsigned b)
{
    ShiftState s = ShiftNone;
    if (m & Qt::ShiftModifier) s |= ShiftShift;
    if (m & Qt::AltModifier) s |= ShiftAlt;
    if (m & Qt::ControlModifier) s |= ShiftCtrl;
    if (b & Qt::LeftButton) s |= ShiftLeft;
    if (b & Qt::RightButton) s |= ShiftRight;
    if (b & Qt::MiddleButton) s |= ShiftMiddle;
    return s;
}

bool buttonFromQt(unsigned b, MouseButton& out)
{
    switch (b) {
    case Qt::LeftButton: out = MouseButton::Left; return true;
    case Qt::RightButton: out = MouseButton::Right; return true;
    case Qt::MiddleButton: out = MouseButton::Middle; return true;
    default: return false;
    }
}

// --- ending widgets --------------------------------------------------------------------------

namespace {
// The widgets an event is being delivered to now, innermost last (main thread only).
std::vector<QPointer<QWidget>>& deliveries()
{
    static auto* list = new std::vector<QPointer<QWidget>>();   // lives until the program ends
    return *list;
}
} // namespace

EventDelivery::EventDelivery(QWidget* w) { deliveries().emplace_back(w); }
EventDelivery::~EventDelivery() { deliveries().pop_back(); }

void retireWidget(QWidget* w)
{
    if (!w)
        return;
    bool inEvent = false;
    for (const QPointer<QWidget>& d : deliveries())
        if (d && (d == w || w->isAncestorOf(d)))
            inEvent = true;
    if (!inEvent) {
        delete w;
        return;
    }
    w->hide();
    if (w->parentWidget())
        w->setParent(nullptr);   // a parent that goes now must not take it along
    w->deleteLater();
}

// --- the widget ----------------------------------------------------------------------------------

namespace {

class SceneWidget : public QWidget {
public:
    SceneWidget(Scene& s, QWidget* parent) : QWidget(parent), scene(&s)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_InputMethodEnabled, true);
        setAttribute(Qt::WA_OpaquePaintEvent, gfx::alphaOf(s.fill()) == 255);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Cleared when the host ends: a handler may end the host (or the whole scene) from inside one
    // of this widget's events, and the rest of that event must then leave the scene alone.
    Scene* scene;
    int shownCursor = -1;     // the scene's cursor this widget shows (-1: none set yet)
    std::string shownHint;    // the hint shown as the tool tip
    gfx::Bitmap backing;
    std::function<void()> onHidden;

protected:
    bool event(QEvent* e) override
    {
        if (!scene && e->type() != QEvent::DeferredDelete)
            return false;   // retired: waits for its deletion
        EventDelivery delivery(this);
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        if (backing.width() != width() || backing.height() != height())
            backing.setSize(width(), height());
        if (backing.empty())
            return;
        const QRect qr = e->rect().intersected(rect());
        backing.clearRect({qr.left(), qr.top(), qr.right() + 1, qr.bottom() + 1});
        {
            gfx::PainterCanvas canvas(backing);
            const Rect clip{float(qr.left()), float(qr.top()), float(qr.right() + 1), float(qr.bottom() + 1)};
            scene->render(canvas, &clip);
        }
        scene->takeDirty();
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(qr, gfx::qimageView(std::as_const(backing)), qr);
    }

    void resizeEvent(QResizeEvent*) override { scene->setSize(float(width()), float(height())); }

    // A mouse event that the window system or Qt made from a touch carries the touch flag, so that
    // a receiver that takes the touch itself can leave its copy alone. Only a finger's copies are:
    // a pen (of a tablet or of the touch screen) comes as a made mouse too, and it is a pointer like
    // the mouse.
    static ShiftState shiftOf(const QMouseEvent* e)
    {
        ShiftState s = shiftFromQt(e->modifiers().toInt(), e->buttons().toInt());
        if (isTouchCopy(*e))
            s |= ShiftTouch;
        return s;
    }

    static bool isTouchCopy(const QMouseEvent& e)
    {
        const QPointingDevice* dev = e.pointingDevice();
        if (dev && dev->type() == QInputDevice::DeviceType::TouchScreen)
            return isFingerDevice(dev);
        // a copy whose device is not known: the window system makes its copies from touches
        return !dev && e.source() == Qt::MouseEventSynthesizedBySystem;
    }

    void mousePressEvent(QMouseEvent* e) override { press(e, ShiftNone); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { press(e, ShiftDouble); }

    void press(QMouseEvent* e, ShiftState extra)
    {
        // A popup window gets the presses outside it while it is open: they close it, and the
        // press then goes on to the window under the pointer (a press on the drawing board that
        // closes a popup also starts the stroke).
        if (windowType() == Qt::Popup && !rect().contains(e->position().toPoint())) {
            const QPointF global = e->globalPosition();
            close();
            replayPress(e, global);
            return;
        }
        MouseButton b;
        if (!buttonFromQt(e->button(), b))
            return;
        const QPointF p = e->position();
        scene->mouseDown(b, shiftOf(e) | extra, float(p.x()), float(p.y()));
        updateCursor();
    }

    static void replayPress(QMouseEvent* e, const QPointF& global)
    {
        QWidget* target = QApplication::widgetAt(global.toPoint());
        if (!target) {
            // Window systems that cannot tell: the visible window of the program under the point.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowType() != Qt::Popup && top->geometry().contains(global.toPoint()))
                    target = top;
        }
        if (target)
            if (QWidget* child = target->childAt(target->mapFromGlobal(global.toPoint())))
                target = child;
        if (!target || target->windowType() == Qt::Popup)
            return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && target->window() != modal)
            return;   // a window behind a modal one takes no input
        QMouseEvent press(QEvent::MouseButtonPress, target->mapFromGlobal(global), global, e->button(), e->buttons(),
                          e->modifiers());
        QPointer<QWidget> guard = target;
        QCoreApplication::sendEvent(target, &press);
        // The window system saw the press go to the popup: the rest of this drag (moves and the
        // release) is taken to the same place.
        if (auto* sw = dynamic_cast<SceneWidget*>(guard.data()); sw && sw->scene) {
            sw->grabMouse();
            sw->replayGrab = true;
        }
    }

    bool replayGrab = false;

    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPointF p = e->position();
        scene->mouseMove(shiftOf(e), float(p.x()), float(p.y()));
        updateCursor();
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (replayGrab && e->buttons() == Qt::NoButton) {
            replayGrab = false;
            releaseMouse();
        }

        MouseButton b;
        if (!buttonFromQt(e->button(), b))
            return;
        const QPointF p = e->position();
        scene->mouseUp(b, shiftOf(e), float(p.x()), float(p.y()));
        updateCursor();
    }

    void wheelEvent(QWheelEvent* e) override
    {
        const QPointF p = e->position();
        scene->mouseWheel(shiftFromQt(e->modifiers().toInt(), e->buttons().toInt()), e->angleDelta().y(), float(p.x()), float(p.y()));
    }

    void leaveEvent(QEvent*) override { scene->mouseLeave(); }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Escape closes an open list, as it does any popup of the window system.
        if (windowType() == Qt::Popup && e->key() == Qt::Key_Escape) {
            close();
            return;
        }
        const QString t = e->text();
        const char16_t ch = t.size() == 1 ? char16_t(t.at(0).unicode()) : 0;
        if (!scene->keyDown(virtualKeyFromQt(e->key()), ch, shiftFromQt(e->modifiers().toInt(), 0)))
            e->ignore();
    }

    bool focusNextPrevChild(bool) override { return false; }   // Tab goes to the scene

    // The focused text box shows its caret only while this window has the keyboard.
    void focusInEvent(QFocusEvent*) override { scene->setHasKeyboard(true); }
    void focusOutEvent(QFocusEvent*) override { scene->setHasKeyboard(false); }

    void inputMethodEvent(QInputMethodEvent* e) override
    {
        e->accept();
        const QString pre = e->preeditString(), com = e->commitString();
        if (!scene->composing() && (!pre.isEmpty() || !com.isEmpty())) {
            scene->setComposing(true);
            scene->imeMessage({ImeMessage::StartComposition});
            if (!scene)
                return;
        }
        if (scene->composing()) {
            // A finished string that comes with the start of the next syllable is reported first
            // on its own, so that the new syllable shows at once behind it.
            if (!com.isEmpty() && !pre.isEmpty()) {
                ImeMessage done;
                done.hasComposition = true;
                done.hasResult = true;
                done.result = com.toStdU16String();
                scene->imeMessage(done);
                if (!scene)
                    return;
            }
            ImeMessage m;
            m.kind = ImeMessage::Composition;
            m.hasComposition = true;
            m.composition = pre.toStdU16String();
            m.hasResult = !com.isEmpty() && pre.isEmpty();
            m.result = m.hasResult ? com.toStdU16String() : std::u16string();
            scene->imeMessage(m);
            if (scene && pre.isEmpty()) {
                scene->setComposing(false);
                scene->imeMessage({ImeMessage::EndComposition});
            }
        }
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override
    {
        Object* f = scene ? scene->focused() : nullptr;
        switch (q) {
        case Qt::ImEnabled:
            return dynamic_cast<TextEditBase*>(f) != nullptr;
        case Qt::ImCursorRectangle:
        case Qt::ImAnchorRectangle: {
            // Where the input method shows its candidates: at the caret.
            auto* edit = dynamic_cast<TextEditBase*>(f);
            if (!edit)
                return QRectF();
            const Rect c = edit->caretRect();
            const Point a = edit->localToAbsolute({c.left, c.top}), b = edit->localToAbsolute({c.right, c.bottom});
            return QRectF(a.x, a.y, std::max(1.0f, b.x - a.x), b.y - a.y);
        }
        default:
            return QWidget::inputMethodQuery(q);
        }
    }

    void hideEvent(QHideEvent*) override
    {
        if (scene)
            scene->pointerGone();
        if (onHidden)
            onHidden();
    }

    void updateCursor()
    {
        if (!scene)
            return;   // the event ended this host
        // Every pointer motion comes here: the cursor and the tip change only with their object.
        const int cursor = scene->currentCursor();
        if (cursor != shownCursor) {
            shownCursor = cursor;
            setCursor(qcursorFor(cursor));
        }
        // The hint of the object under the pointer shows as its tool tip.
        Object* h = scene->hovered();
        const std::string hint = h ? h->hint() : std::string();
        if (hint == shownHint)
            return;
        shownHint = hint;
        const QString tip = QString::fromStdString(hint);
        setToolTip(tip);
        // Hints show wherever the pointer rests, also over a window that is not the active one
        // (the camera's own window or a tool window may hold the activation).
        if (!tip.isEmpty() && !window()->testAttribute(Qt::WA_AlwaysShowToolTips))
            window()->setAttribute(Qt::WA_AlwaysShowToolTips, true);
    }
};

// Watches the window of an open popup's target: when that window moves or changes its size, the
// popup is put at its place again, once the window has laid itself out.
class TargetWindowWatch : public QObject {
public:
    TargetWindowWatch(QWidget* window, std::function<void()> moved) : window_(window), moved_(std::move(moved))
    {
        window->installEventFilter(this);
    }
    ~TargetWindowWatch() override
    {
        if (window_)
            window_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                moved_();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> moved_;
    bool pending_ = false;
};

// Popups as windows of their own.
class WindowPopupPresenter : public PopupPresenter {
public:
    void show(Popup& p) override
    {
        auto& w = windows[&p];
        w = std::make_unique<Host>(p.popupScene());
        watches.erase(&p);
        if (Object* t = p.placementTarget())
            if (Scene* ts = t->scene())
                if (Host* th = Host::of(*ts))
                    if (QWidget* tw = th->widget())
                        watches[&p] = std::make_unique<TargetWindowWatch>(tw->window(), [this, pp = &p] { place(*pp); });
        QWidget* qw = w->widget();
        qw->setWindowFlags(p.staysOpen() ? (Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
                                         : (Qt::Popup | Qt::FramelessWindowHint));
        place(p);
        Popup* pp = &p;
        static_cast<SceneWidget*>(qw)->onHidden = [this, pp] {
            if (windows.count(pp) && !hiding)
                pp->closedFromOutside();
        };
        qw->show();
    }

    void place(Popup& p) override
    {
        auto it = windows.find(&p);
        if (it == windows.end())
            return;
        Point at = p.placementPoint();
        core::ScreenRect owner{};   // the window of the popup's target, on the screen
        if (Object* t = p.placementTarget())
            if (Scene* ts = t->scene())
                if (Host* th = Host::of(*ts)) {
                    at = th->mapToScreen(at);
                    if (QWidget* tw = th->widget(); tw && tw->window()) {
                        const QRect g = tw->window()->geometry();
                        owner = {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
                    }
                }
        const int left = int(std::lround(at.x)), top = int(std::lround(at.y));
        core::ScreenRect r{left, top, left + int(std::lround(p.width())), top + int(std::lround(p.height()))};
        // Within the screen that holds the target's window: a popup at a button near the screen's
        // edge is moved in rather than opened off the screen.
        if (!owner.isEmpty())
            r = core::placeOnMonitorOf(r, owner);
        it->second->widget()->setGeometry(r.left, r.top, r.width(), r.height());
    }

    void hide(Popup& p) override
    {
        auto it = windows.find(&p);
        if (it == windows.end())
            return;
        hiding = true;
        watches.erase(&p);
        auto host = std::move(it->second);
        windows.erase(it);
        hiding = false;
        // Last: when this was the last host, its end deletes this presenter too.
        host.reset();
    }

    bool empty() const { return windows.empty(); }

private:
    std::map<Popup*, std::unique_ptr<Host>> windows;
    std::map<Popup*, std::unique_ptr<TargetWindowWatch>> watches;
    bool hiding = false;
};

int g_hosts = 0;
WindowPopupPresenter* g_windowPresenter = nullptr;

} // namespace

struct Host::Impl {
    QPointer<SceneWidget> widget;   // gone already when a Qt parent deleted it
};

Host::Host(Scene& scene, QWidget* parent) : scene_(scene), d(std::make_unique<Impl>())
{
    d->widget = new SceneWidget(scene, parent);
    scene.setHostHandle(this);
    scene.setHasKeyboard(d->widget->hasFocus());
    QPointer<QWidget> w = d->widget.data();
    scene.onInvalidate = [w](const Rect& r) {
        if (w)
            w->update(QRect(int(std::floor(r.left)), int(std::floor(r.top)), int(std::ceil(r.width())) + 2,
                        int(std::ceil(r.height())) + 2));
    };
    if (scene.width() > 0 && scene.height() > 0)
        d->widget->resize(int(std::ceil(scene.width())), int(std::ceil(scene.height())));
    if (++g_hosts == 1 && !popupPresenter()) {
        g_windowPresenter = new WindowPopupPresenter();
        setPopupPresenter(g_windowPresenter);
    }
}

Host::~Host()
{
    if (scene_.hostHandle() == this) {
        scene_.pointerGone();   // a popup's scene stays for its next window
        scene_.setHostHandle(nullptr);
        scene_.onInvalidate = nullptr;
        scene_.setHasKeyboard(true);
    }
    if (SceneWidget* w = d->widget) {
        w->onHidden = nullptr;
        w->scene = nullptr;
        retireWidget(w);
    }
    if (--g_hosts == 0 && g_windowPresenter && g_windowPresenter->empty()) {
        if (popupPresenter() == g_windowPresenter)
            setPopupPresenter(nullptr);
        delete g_windowPresenter;
        g_windowPresenter = nullptr;
    }
}

QWidget* Host::widget() { return d->widget; }

void Host::setGeometry(int x, int y, int w, int h) { d->widget->setGeometry(x, y, w, h); }
void Host::show() { d->widget->show(); }
void Host::hide() { d->widget->hide(); }
bool Host::isVisible() const { return d->widget->isVisible(); }

Point Host::mapToScreen(Point p) const
{
    const QPointF g = d->widget->mapToGlobal(QPointF(p.x, p.y));
    return {float(g.x()), float(g.y())};
}

Point Host::mapFromScreen(Point p) const
{
    const QPointF l = d->widget->mapFromGlobal(QPointF(p.x, p.y));
    return {float(l.x()), float(l.y())};
}

Host* Host::of(const Scene& scene) { return static_cast<Host*>(scene.hostHandle()); }

} // namespace plat::scene
