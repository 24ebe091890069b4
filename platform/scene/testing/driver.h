#pragma once
// Headless test driver for windows built from scenes. It finds objects by name or tag, and clicks,
// holds, hovers and types through the real input path of the window system (so application-wide
// event filters and keyboard hooks see the input as they would see a user's), then reads object
// state and takes screenshots. Works with the offscreen platform.
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/scene/host.h"

namespace plat::scene::testing {

struct ObjectState {
    std::string name;
    bool visible = false;     // own flag
    bool shown = false;       // visible with every ancestor
    bool enabled = false;
    bool hitTest = false;
    float opacity = 0;
    float absoluteOpacity = 0;
    int tag = 0;
    float tagFloat = 0;
    std::string tagString;
    std::string hint;
    bool pressed = false;
    bool mouseOver = false;
    // For picture buttons: 0 normal, 1 pressed, 2 hot; -1 for other objects.
    int shownPicture = -1;
};

class Driver {
public:
    explicit Driver(Host& main);

    // Searches the main scene and the contents of its popups.
    Object* find(const std::string& name);
    // The one shown object with this tag under root (the main scene's root when null). Fails
    // (nullptr, lastError) when there is none or more than one.
    Object* findByTag(int tag, Object* root = nullptr);
    const std::string& lastError() const { return error_; }

    // Each aims at the object's centre (or at local point p), in the window the object is shown in,
    // and fails (false, lastError) when the object is not shown, has no window, or when another
    // object would take the pointer there. The input itself goes through the window system.
    bool click(Object* o);
    bool click(const std::string& name) { return click(find(name)); }
    bool clickTag(int tag, Object* root = nullptr) { return click(findByTag(tag, root)); }
    bool doubleClick(Object* o);
    bool press(Object* o);
    bool release(Object* o);
    bool hover(Object* o);
    bool moveTo(Object* o, Point local);
    // Rests the pointer on the object's centre for up to waitMs, as a user would, and returns the
    // tool tip the window system shows then ("" when none shows).
    std::string restAndReadToolTip(Object* o, int waitMs = 3000);
    bool pressAt(Object* o, Point local);
    bool releaseAt(Object* o, Point local);

    // A key through the window that has the keyboard (the main window unless told otherwise).
    // vk is the program's virtual-key code; text what the key types.
    void keyPress(int vk, const std::u16string& text = {}, unsigned modifiers = 0, bool autoRepeat = false);
    void keyRelease(int vk, const std::u16string& text = {}, unsigned modifiers = 0, bool autoRepeat = false);
    void key(int vk, const std::u16string& text = {}, unsigned modifiers = 0);
    // Types each character as a key press and release.
    void typeText(const std::u16string& text);

    // Runs pending window events and posted work.
    void pump();

    static ObjectState state(const Object* o);
    // A picture of the main window (or of the window showing o) as it is drawn now.
    gfx::Bitmap screenshot();
    gfx::Bitmap screenshot(Object* o);

private:
    bool locate(Object* o, Point local, bool centre, void*& window, Point& at);
    bool mouse(Object* o, Point local, bool centre, int action, int button);
    Host& main_;
    std::string error_;
};

// A touch screen of the window system (one for the whole process, registered at first use) that
// touches a host's window through the window system's real touch path, as a finger would.
class TouchScreen {
public:
    // A touch screen touching the host's window; device numbers other than 0 are further touch
    // screens of their own.
    explicit TouchScreen(Host& host, int device = 0);
    // A touch screen that reports a pen as its pointer (a screen with a built-in pen).
    struct PenPointer {};
    TouchScreen(Host& host, PenPointer);
    ~TouchScreen();
    TouchScreen(const TouchScreen&) = delete;
    TouchScreen& operator=(const TouchScreen&) = delete;

    // Registers the device, so that the window system lists a touch screen from then on.
    static void install();

    // Changes of contacts at points of the host's scene, sent together as one touch event by
    // commit.
    TouchScreen& press(int id, Point p);
    TouchScreen& move(int id, Point p);
    TouchScreen& release(int id, Point p);
    // A held contact that stays where it is in this event (the window system lists every held
    // contact; a release of one of several must name the others).
    TouchScreen& stationary(int id);
    void commit();
    // The window system gives the touch sequence up: every held contact is cancelled.
    void cancel();
    // The device goes away (unplugged); nothing more can be sent through this screen.
    void unplug();
    // The mouse event that the window system makes from a touch (action 0 press, 1 move,
    // 2 release; left button).
    void systemMouse(int action, Point p);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A pen tablet's stylus over a host's window: each action goes to the window as a tablet event,
// and, when nobody takes that, as the mouse event that Qt makes of it (marked as made from the
// tablet's device), as a stylus reaches a program that does not read tablets itself.
class Stylus {
public:
    // throughTouchScreen: the pen of a touch screen, reported through the touch screen's own
    // device (a device of the touch-screen kind whose pointer is a pen).
    explicit Stylus(Host& host, bool throughTouchScreen = false);
    ~Stylus();
    Stylus(const Stylus&) = delete;
    Stylus& operator=(const Stylus&) = delete;

    // At points of the host's scene.
    void press(Point p);
    void move(Point p);
    void release(Point p);

private:
    void send(int action, Point p);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace plat::scene::testing
