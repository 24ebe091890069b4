/*
 * Wraps a top-level Qt widget as a Form and a child widget as a Panel, each with a scene and its
 * host made on first use. Qt events reach FormWidget, which calls the form's hooks and also holds
 * the state of a modal loop and of a drag. A form and its widget may end at different times: the
 * destructor marks the widget detached and hands it to retireWidget, so that an event under way
 * can finish. showModal runs a nested event loop, which ends through setModalResult, a close,
 * endModalLoops or the form's destruction.
 */
#include "platform/ui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/scene/host.h"
#include "platform/ui/application.h"

namespace plat::ui {

namespace {

// Holds each Form from its constructor to its destructor, for the lookups by window or widget. As
// the vector is not destroyed at exit, a form that ends during static destruction can still take
// itself out.
std::vector<Form*>& liveForms()
{
    static auto* forms = new std::vector<Form*>();   // lives until the program ends
    return *forms;
}

QColor qcolor(gfx::Color32 c) { return QColor(gfx::redOf(c), gfx::greenOf(c), gfx::blueOf(c), gfx::alphaOf(c)); }

// The form's own move or resize, where the window system offers none.
struct OwnDrag {
    bool active = false;
    bool resize = false;
    SizeEdge edge = SizeEdge::BottomRight;
    // The pointer on the screen and the geometry when the drag began. Each step is worked out from
    // these two and not from the step before, so rounding does not add up.
    QPointF startPointer;
    QRect startGeometry;
};

} // namespace

// The window of one Form. It refers to the form by reference, so once detached is set no handler
// here may run.
class FormWidget : public QWidget {
public:
    // The program ends: the modal loop ends as cancelled, whatever the window's close rules say.
    void endModal()
    {
        // A result that was already chosen is kept; only mrNone turns into mrCancel.
        if (form.inModal_ && form.modalResult_ == mrNone)
            form.modalResult_ = mrCancel;
        if (modalLoop)
            modalLoop->quit();
    }

    FormWidget(Form& f, QWidget* parent) : QWidget(parent, Qt::Window), form(f) { setMouseTracking(true); }

    Form& form;
    // Set when the form ends: the widget may outlive it until an event under way is over, and
    // then takes no more events.
    bool detached = false;
    OwnDrag drag;
    // Points at the loop on showModal's stack while the form is modal, otherwise null. It must be
    // cleared before that loop goes out of scope.
    QEventLoop* modalLoop = nullptr;

    void beginOwnDrag(bool resize, SizeEdge edge, QPointF pointer)
    {
        drag.active = true;
        drag.resize = resize;
        drag.edge = edge;
        drag.startPointer = pointer;
        drag.startGeometry = geometry();
        // With the mouse grabbed, moves and the release arrive here even when the pointer leaves
        // the window; mouseReleaseEvent gives the grab back.
        grabMouse();
    }

    void followPointer(const QPointF& global)
    {
        // A pointer that went from (500, 300) to (520, 290) gives (20, -10), so a window that
        // started at (100, 100) goes to (120, 90).
        const QPoint dp = (global - drag.startPointer).toPoint();
        QRect g = drag.startGeometry;
        if (!drag.resize) {
            g.translate(dp);
        } else {
            const int e = static_cast<int>(drag.edge);
            // The edge's number tells which sides follow the pointer: 1, 4 and 7 the left, 2, 5
            // and 8 the right, 3 to 5 the top, 6 to 8 the bottom. Edge 4 thus moves left and top
            // together while the opposite corner stays.
            if (e == 1 || e == 4 || e == 7) g.setLeft(g.left() + dp.x());
            if (e == 2 || e == 5 || e == 8) g.setRight(g.right() + dp.x());
            if (e == 3 || e == 4 || e == 5) g.setTop(g.top() + dp.y());
            if (e == 6 || e == 7 || e == 8) g.setBottom(g.bottom() + dp.y());
            const QSize min = minimumSize().expandedTo(QSize(1, 1));
            // A size below the minimum is corrected on the dragged side, so the other side stands
            // still. QRect's right is left + width - 1, hence the + 1: right 499 with a minimum of
            // 200 puts left at 300, which is 200 wide.
            if (g.width() < min.width()) {
                if (e == 1 || e == 4 || e == 7) g.setLeft(g.right() - min.width() + 1);
                else g.setWidth(min.width());
            }
            if (g.height() < min.height()) {
                if (e == 3 || e == 4 || e == 5) g.setTop(g.bottom() - min.height() + 1);
                else g.setHeight(min.height());
            }
        }
        setGeometry(g);
    }

protected:
    bool event(QEvent* e) override
    {
        // DeferredDelete still passes, or a detached widget waiting for deleteLater would never be
        // freed.
        if (detached && e->type() != QEvent::DeferredDelete)
            return false;
        scene::EventDelivery delivery(this);
        return QWidget::event(e);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        scene::MouseButton b;
        if (scene::buttonFromQt(e->button(), b) && form.onMouseDown)
            form.onMouseDown(form, b, scene::shiftFromQt(e->modifiers().toInt(), e->buttons().toInt()), int(e->position().x()), int(e->position().y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // While the form drags itself, the moves serve the drag alone and onMouseMove is not
        // called.
        if (drag.active) {
            followPointer(e->globalPosition());
            return;
        }
        if (form.onMouseMove)
            form.onMouseMove(form, scene::shiftFromQt(e->modifiers().toInt(), e->buttons().toInt()), int(e->position().x()), int(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (drag.active) {
            // The release point counts as the last step of the drag, and onMouseUp is not called
            // for it.
            followPointer(e->globalPosition());
            drag.active = false;
            releaseMouse();
            return;
        }
        scene::MouseButton b;
        if (scene::buttonFromQt(e->button(), b) && form.onMouseUp)
            form.onMouseUp(form, b, scene::shiftFromQt(e->modifiers().toInt(), e->buttons().toInt()), int(e->position().x()), int(e->position().y()));
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The scene gets its new size first, so onResize already finds it laid out.
        form.layoutScene();
        if (form.onResize)
            form.onResize(form);
    }
    void moveEvent(QMoveEvent*) override
    {
        if (form.onMove)
            form.onMove(form);
    }
    void showEvent(QShowEvent*) override
    {
        if (form.onShow)
            form.onShow(form);
    }
    void hideEvent(QHideEvent*) override
    {
        if (form.onHide)
            form.onHide(form);
    }
    void closeEvent(QCloseEvent* e) override
    {
        // A refusal leaves the window open and a modal loop running.
        if (form.onCloseQuery && !form.onCloseQuery(form)) {
            e->ignore();
            return;
        }
        e->accept();
        if (form.inModal_ && form.modalResult_ == mrNone)
            form.modalResult_ = mrCancel;
        // quit only asks the loop to end; showModal goes on after this handler has returned. The
        // result is therefore settled before, and onClose still runs while showModal waits.
        if (modalLoop)
            modalLoop->quit();
        if (form.onClose)
            form.onClose(form);
    }
};

struct Form::Impl {
    // A guarded pointer, because Qt destroys a child widget along with its parent: when the
    // owner's widget goes first, this one reads null.
    QPointer<FormWidget> widget;
    std::unique_ptr<scene::Host> host;
    std::unique_ptr<core::MessageTarget> target;
};

Form::Form(Form* owner) : d(std::make_unique<Impl>()), owner_(owner)
{
    d->widget = new FormWidget(*this, owner ? owner->widget() : nullptr);
    // Closing only hides the window, so the form can be shown again.
    d->widget->setAttribute(Qt::WA_DeleteOnClose, false);
    // The hook is looked up when a message comes, so onMessage may be set or changed after
    // construction. Without one the answer is 0.
    d->target = std::make_unique<core::MessageTarget>([this](const core::Message& m) -> intptr_t {
        return onMessage ? onMessage(m) : 0;
    });
    liveForms().push_back(this);
}

// The order matters. The alive flag falls first, so that a showModal still on the stack knows not
// to touch the members. The widget is then cut off from the form, and the host goes before the
// scene it was built on.
Form::~Form()
{
    *alive_ = false;
    auto& forms = liveForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    d->target.reset();
    if (d->widget) {
        if (d->widget->modalLoop)
            d->widget->modalLoop->quit();
        d->widget->modalLoop = nullptr;
        d->widget->detached = true;
    }
    d->host.reset();
    scene_.reset();
    // A form may be freed from one of its own events (a close button's click).
    scene::retireWidget(d->widget);
}

QWidget* Form::widget() { return d->widget; }

Form* Form::fromWindow(QWindow* w)
{
    for (Form* f : liveForms())
        if (f->d->widget && f->d->widget->windowHandle() == w)
            return f;
    return nullptr;
}

Form* Form::fromWidget(QWidget* w)
{
    for (Form* f : liveForms())
        if (f->d->widget == w)
            return f;
    return nullptr;
}

void Form::setCaption(const std::string& c) { d->widget->setWindowTitle(QString::fromStdString(c)); }
std::string Form::caption() const { return d->widget->windowTitle().toStdString(); }

void Form::setFrameless(bool f)
{
    // Qt hides a window whose flags change, so its visibility is noted before and restored after.
    const bool shown = d->widget->isVisible();
    d->widget->setWindowFlag(Qt::FramelessWindowHint, f);
    if (shown)
        d->widget->show();
}

bool Form::frameless() const { return d->widget->windowFlags() & Qt::FramelessWindowHint; }

void Form::setStayOnTop(bool s)
{
    const bool shown = d->widget->isVisible();
    d->widget->setWindowFlag(Qt::WindowStaysOnTopHint, s);
    if (shown)
        d->widget->show();   // the flag takes effect on the next show
}

bool Form::stayOnTop() const { return d->widget->windowFlags() & Qt::WindowStaysOnTopHint; }

void Form::setColor(gfx::Color32 c)
{
    QPalette p = d->widget->palette();
    p.setColor(QPalette::Window, qcolor(c));
    d->widget->setPalette(p);
    d->widget->setAutoFillBackground(true);
}

ScreenRect Form::bounds() const
{
    const QRect g = d->widget->geometry();
    // Right and bottom lie one past the last pixel, so the width is added instead of using QRect's
    // right(): left 100 and width 200 give 300, not 299.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void Form::setBounds(int left, int top, int width, int height)
{
    d->widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void Form::setClientSize(int w, int h) { d->widget->resize(w, h); }
void Form::setMinimumSize(int w, int h) { d->widget->setMinimumSize(w, h); }

void Form::setPadding(const scene::Bounds& p)
{
    padding_ = p;
    layoutScene();
}

void Form::layoutScene()
{
    // Without a scene there is nothing to lay out; scene() calls this again once the host exists,
    // so padding set earlier is not lost.
    if (!d->host || !d->widget)
        return;
    const QRect r = d->widget->rect();
    // With padding 8 on the left and right, a window 800 wide gives a host at 8 that is 784 wide.
    // Padding larger than the window gives size 0 rather than a negative one.
    d->host->setGeometry(int(padding_.left), int(padding_.top), std::max(0, r.width() - int(padding_.left + padding_.right)),
                         std::max(0, r.height() - int(padding_.top + padding_.bottom)));
}

void Form::placeWithinOwnersScreen()
{
    // A window placed by its owner (centred on it, say) opens on the screen that holds the owner,
    // whole: one centred on an owner that sits low or half off the screen would open off it, and
    // a modal one would then block the program unseen.
    if (!owner_ || !d->widget || d->widget->isVisible() || windowState() != WindowState::Normal)
        return;
    const ScreenRect b = bounds();
    const ScreenRect fitted = core::placeOnMonitorOf(b, owner_->bounds());
    if (fitted != b)
        setBounds(fitted);
}

void Form::show()
{
    placeWithinOwnersScreen();
    d->widget->show();
}
void Form::hide() { d->widget->hide(); }
bool Form::visible() const { return d->widget && d->widget->isVisible(); }

void Form::bringToFront()
{
    d->widget->raise();
    d->widget->activateWindow();
}

void Form::raise() { d->widget->raise(); }

uint64_t Form::nativeWindow()
{
    // winId() would create a native window where there is none yet; asking must not do that, so
    // the answer is 0 until Qt has made one.
    if (!d->widget || !d->widget->testAttribute(Qt::WA_WState_Created))
        return 0;
    return uint64_t(d->widget->winId());
}

void Form::close()
{
    if (d->widget)
        d->widget->close();
}

WindowState Form::windowState() const
{
    const Qt::WindowStates s = d->widget->windowState();
    // Qt's states are flags that can be set together: a maximized window that was then minimized
    // counts as Minimized.
    if (s & Qt::WindowMinimized)
        return WindowState::Minimized;
    if (s & Qt::WindowMaximized)
        return WindowState::Maximized;
    return WindowState::Normal;
}

void Form::setWindowState(WindowState s)
{
    switch (s) {
    case WindowState::Normal: d->widget->setWindowState(Qt::WindowNoState); break;
    case WindowState::Minimized: d->widget->setWindowState(Qt::WindowMinimized); break;
    case WindowState::Maximized: d->widget->setWindowState(Qt::WindowMaximized); break;
    }
}

// Goes through the application's top-level windows: a form in its modal loop ends as cancelled, a
// visible QDialog is rejected. Nested loops are all asked to quit and then unwind from the
// innermost outwards.
void endModalLoops()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* f = dynamic_cast<FormWidget*>(top); f && f->modalLoop)
            f->endModal();
        else if (auto* dlg = qobject_cast<QDialog*>(top); dlg && dlg->isVisible())
            dlg->reject();
    }
}

int Form::showModal()
{
    // A second call while the form is modal leaves the running loop and its result alone.
    if (inModal_)
        return mrNone;
    if (Application* app = Application::instance(); app && app->terminated())
        return mrCancel;   // the program is ending: no new modal window
    modalResult_ = mrNone;
    inModal_ = true;
    QPointer<FormWidget> w = d->widget.data();
    w->setWindowModality(Qt::ApplicationModal);
    placeWithinOwnersScreen();
    w->show();
    QEventLoop loop;
    w->modalLoop = &loop;
    // The form may be destroyed inside the loop. This copy keeps the flag itself in existence, so
    // it can be read afterwards when no member can.
    const std::shared_ptr<bool> alive = alive_;
    // onShow runs inside show() above, before modalLoop was set, so a result chosen there could
    // not quit anything. Starting the loop then would leave it waiting for an end that has already
    // been given.
    if (modalResult_ == mrNone)
        loop.exec(QEventLoop::DialogExec);
    if (!*alive)
        return mrCancel;   // freed while shown
    if (w) {
        // The loop is a local variable, so the pointer to it is dropped first. The window is
        // hidden before its modality changes, as Qt does not apply that change to a visible
        // window.
        w->modalLoop = nullptr;
        w->hide();
        w->setWindowModality(Qt::NonModal);
    }
    inModal_ = false;
    return modalResult_;
}

void Form::setModalResult(int r)
{
    modalResult_ = r;
    // Setting mrNone only resets the result; any other value also ends a running showModal, which
    // returns it.
    if (r != mrNone && d->widget && d->widget->modalLoop)
        d->widget->modalLoop->quit();
}

scene::Scene& Form::scene()
{
    if (!scene_) {
        scene_ = std::make_unique<scene::Scene>();
        d->host = std::make_unique<scene::Host>(*scene_, d->widget);
        layoutScene();
        // Qt shows children together with their parent, but not one that joins a parent already on
        // show, so the host is then shown here.
        if (d->widget->isVisible())
            d->host->show();
    }
    return *scene_;
}

scene::Host& Form::sceneHost()
{
    // Makes the host as well when this is the first use, so the pointer below is not null.
    scene();
    return *d->host;
}

ScreenRect Form::clientRectOf(const scene::Object& o)
{
    scene();
    const scene::Rect r = o.absoluteRect();
    // The host's position brings in the padding. Position and size are rounded separately: in a
    // host at x 8, an object at 10.4 with width 20.3 gets left 10 + 8 = 18 and right 18 + 20 = 38.
    const QPoint at = d->host->widget()->pos();
    const int left = int(std::lround(r.left)) + at.x(), top = int(std::lround(r.top)) + at.y();
    return {left, top, left + int(std::lround(r.width())), top + int(std::lround(r.height()))};
}

void Form::setCursor(int cursorId) { scene::applyCursor(d->widget, cursorId); }

QPointF Form::pointerOnScreen() const
{
    // Where the press that starts the move was: the scene knows it exactly.
    if (scene_ && d->host) {
        const scene::Point p = d->host->mapToScreen(scene_->lastMousePos());
        return {p.x, p.y};
    }
    // Without a scene no press was recorded, so the pointer's present position has to do.
    return QCursor::pos();
}

void Form::startSystemMove()
{
    // The moves and the release that follow go to the window system or to the form's own drag, not
    // to the scene, so the scene's pointer handling is cancelled before either starts.
    if (scene_)
        scene_->cancelPointer();
    QWindow* w = d->widget->windowHandle();
    // True means that the window system has taken over the move. Without a native window, or when
    // it declines, the form follows the pointer itself; the edge passed then has no effect on a
    // move.
    if (w && w->startSystemMove())
        return;
    d->widget->beginOwnDrag(false, SizeEdge::BottomRight, pointerOnScreen());
}

void Form::startSystemResize(SizeEdge edge)
{
    if (scene_)
        scene_->cancelPointer();
    QWindow* w = d->widget->windowHandle();
    Qt::Edges qe;
    // The numbers are read as in followPointer; 7, for example, gives the left and bottom edges
    // together.
    const int e = static_cast<int>(edge);
    if (e == 1 || e == 4 || e == 7) qe |= Qt::LeftEdge;
    if (e == 2 || e == 5 || e == 8) qe |= Qt::RightEdge;
    if (e == 3 || e == 4 || e == 5) qe |= Qt::TopEdge;
    if (e == 6 || e == 7 || e == 8) qe |= Qt::BottomEdge;
    if (w && w->startSystemResize(qe))
        return;
    d->widget->beginOwnDrag(true, edge, pointerOnScreen());
}

bool Form::inOwnMoveOrResize() const { return d->widget && d->widget->drag.active; }

core::Handle Form::handle() const { return d->target->handle(); }

// --- panels ------------------------------------------------------------------------------------

namespace {
// The child widget behind a Panel. It knows its panel only through the onResize hook, which the
// panel clears when it ends.
class PanelWidget : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;
    bool detached = false;   // the panel ended; the widget waits for an event under way to end
protected:
    bool event(QEvent* e) override
    {
        if (detached && e->type() != QEvent::DeferredDelete)
            return false;
        scene::EventDelivery delivery(this);
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (onResize)
            onResize();
    }
};
} // namespace

struct Panel::Impl {
    QPointer<PanelWidget> widget;
    std::unique_ptr<scene::Host> host;
};

Panel::Panel(Form& form) : d(std::make_unique<Impl>())
{
    d->widget = new PanelWidget(form.widget());
    d->widget->setAttribute(Qt::WA_NativeWindow, false);
    d->widget->onResize = [this] {
        // Before the first call of scene() there is no host, and a resize is passed over; scene()
        // takes the current size itself.
        if (d->host)
            d->host->setGeometry(0, 0, d->widget->width(), d->widget->height());
    };
    d->widget->show();
}

Panel::~Panel()
{
    // The form's widget is the parent, so it may already have taken this one with it.
    if (d->widget) {
        d->widget->detached = true;
        // The hook captured the panel, so it must not run again once the panel is going.
        d->widget->onResize = nullptr;
    }
    d->host.reset();
    scene_.reset();
    // A panel may be freed from one of its own events (the player's close button).
    scene::retireWidget(d->widget);
}

QWidget* Panel::widget() { return d->widget; }
void Panel::setBounds(int left, int top, int width, int height) { d->widget->setGeometry(left, top, width, height); }

ScreenRect Panel::bounds() const
{
    // Relative to the form's widget, whereas Form::bounds is in screen coordinates.
    const QRect g = d->widget->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void Panel::setVisible(bool v) { d->widget->setVisible(v); }
bool Panel::visible() const { return d->widget && d->widget->isVisible(); }
void Panel::bringToFront() { d->widget->raise(); }

void Panel::setColor(gfx::Color32 c)
{
    QPalette p = d->widget->palette();
    p.setColor(QPalette::Window, qcolor(c));
    d->widget->setPalette(p);
    // A plain child widget lets its parent's background show through unless it fills its own, so
    // the palette alone would change nothing visible.
    d->widget->setAutoFillBackground(true);
}

scene::Scene& Panel::scene()
{
    if (!scene_) {
        scene_ = std::make_unique<scene::Scene>();
        d->host = std::make_unique<scene::Host>(*scene_, d->widget);
        d->host->setGeometry(0, 0, d->widget->width(), d->widget->height());
        // Needs no look at the panel's visibility: in a hidden panel the host stays unseen until
        // the panel is shown.
        d->host->show();
    }
    return *scene_;
}

} // namespace plat::ui
