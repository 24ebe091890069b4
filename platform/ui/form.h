#pragma once
// Windows of the program: forms (top-level windows, frameless or framed, optionally above all
// others, shown normally or modally) and panels (native child areas of a form, for content that is
// not a scene: the camera picture, a web page, the wait panel). A form can hold a scene that fills
// its client area inside its padding. Forms receive window messages through their handle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/messages.h"
#include "platform/core/monitors.h"
#include "platform/gfx/color.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"

class QPointF;
class QWidget;
class QWindow;

namespace plat::scene {
class Host;
}

namespace plat::ui {

using core::ScreenRect;

enum class WindowState { Normal, Minimized, Maximized };

// Results of modal windows and message boxes (the class library's numbers).
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// The edges of a window that a resize can move, with the system's numbers.
enum class SizeEdge { Left = 1, Right = 2, Top = 3, TopLeft = 4, TopRight = 5, Bottom = 6, BottomLeft = 7, BottomRight = 8 };

class Panel;

// Ends the loops of the modal windows and stock dialogs open now (their callers see a cancel);
// the termination of the program runs it.
void endModalLoops();

class Form {
public:
    // owner: the form this one belongs to (kept above it); nullptr for a free window.
    explicit Form(Form* owner = nullptr);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    QWidget* widget();
    // The form of a window, when it is one of the program's.
    static Form* fromWindow(QWindow* w);
    static Form* fromWidget(QWidget* w);

    Form* owner() const { return owner_; }
    void setCaption(const std::string& c);
    std::string caption() const;
    void setFrameless(bool f);
    bool frameless() const;
    void setStayOnTop(bool s);
    bool stayOnTop() const;
    void setColor(gfx::Color32 c);

    // Outer bounds in screen pixels.
    ScreenRect bounds() const;
    void setBounds(int left, int top, int width, int height);
    void setBounds(const ScreenRect& r) { setBounds(r.left, r.top, r.width(), r.height()); }
    int width() const { return bounds().width(); }
    int height() const { return bounds().height(); }
    void setClientSize(int w, int h);
    void setMinimumSize(int w, int h);
    // Space between the window's edge and its scene.
    const scene::Bounds& padding() const { return padding_; }
    void setPadding(const scene::Bounds& p);

    // A form with an owner opens within the screen that holds its owner (moved there, and shrunk
    // where it is larger than that screen), at this call and at showModal.
    void show();
    void hide();
    bool visible() const;
    void bringToFront();
    // Raised above the other windows without taking the focus.
    void raise();
    // The window system's id of the form's window; 0 until the form was first shown (making the
    // window before its show, in a program whose main window holds a browser view, switched that
    // main window to a drawing path that fails without a GPU: it was no longer updated).
    uint64_t nativeWindow();
    void close();
    WindowState windowState() const;
    void setWindowState(WindowState s);

    // Shows the form modally and runs a nested loop until modalResult is set (or the form is
    // closed, which gives mrCancel). Returns the result.
    int showModal();
    int modalResult() const { return modalResult_; }
    void setModalResult(int r);

    // The scene that fills the client area inside the padding (created on first use).
    scene::Scene& scene();
    bool hasScene() const { return scene_ != nullptr; }
    // The widget that shows the scene (creates the scene when there is none).
    scene::Host& sceneHost();
    // Where a scene object lies in the form's client pixels (for placing a panel over it).
    ScreenRect clientRectOf(const scene::Object& o);

    // Pointer shape over the form outside its scene (scene objects choose their own).
    void setCursor(int cursorId);

    // Moves the window with the pointer from now until the button is released; the window system
    // does it where it can, the form itself otherwise.
    void startSystemMove();
    void startSystemResize(SizeEdge edge);
    // True while the form's own move or resize follows the pointer.
    bool inOwnMoveOrResize() const;

    // Window messages: the handle addresses this form; handler gets every message posted or sent.
    core::Handle handle() const;
    std::function<intptr_t(const core::Message&)> onMessage;

    // Events. onCloseQuery may refuse a close by returning false.
    std::function<void(Form&)> onShow;
    std::function<void(Form&)> onHide;
    std::function<bool(Form&)> onCloseQuery;
    std::function<void(Form&)> onClose;
    std::function<void(Form&)> onResize;
    // The window's place on the screen changed.
    std::function<void(Form&)> onMove;
    // Pointer on the form itself (its padding), in client pixels.
    std::function<void(Form&, scene::MouseButton, scene::ShiftState, int, int)> onMouseDown;
    std::function<void(Form&, scene::ShiftState, int, int)> onMouseMove;
    std::function<void(Form&, scene::MouseButton, scene::ShiftState, int, int)> onMouseUp;

private:
    friend class FormWidget;
    friend class Panel;
    void layoutScene();
    void placeWithinOwnersScreen();
    QPointF pointerOnScreen() const;
    struct Impl;
    std::unique_ptr<Impl> d;
    Form* owner_;
    scene::Bounds padding_;
    std::unique_ptr<scene::Scene> scene_;
    int modalResult_ = mrNone;
    bool inModal_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // a handler may free the form
};

// A native child area of a form; it may hold a scene of its own.
class Panel {
public:
    explicit Panel(Form& form);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    QWidget* widget();
    // Client pixels of the form.
    void setBounds(int left, int top, int width, int height);
    ScreenRect bounds() const;
    void setVisible(bool v);
    bool visible() const;
    void bringToFront();
    void setColor(gfx::Color32 c);
    // The scene that fills the panel (created on first use).
    scene::Scene& scene();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::unique_ptr<scene::Scene> scene_;
};

} // namespace plat::ui
