#include "platform/ui/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QSocketNotifier>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindowStateChangeEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/units.h"
#include "platform/scene/host.h"
#include "platform/ui/form.h"

namespace plat::ui {

namespace {
Application* g_app = nullptr;

// The write end of the pipe that carries termination signals to the event loop.
volatile sig_atomic_t g_signalPipe = -1;

extern "C" void onTerminateSignal(int sig)
{
    const int fd = g_signalPipe;
    if (fd >= 0) {
        const unsigned char b = static_cast<unsigned char>(sig);
        [[maybe_unused]] ssize_t n = write(fd, &b, 1);
    }
}

// Whether the keyboard focus is in a text box or in a widget that takes every key.
bool keysGoToText()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (w->property(kTakesEveryKeyProperty).toBool())
            return true;
    return focus->testAttribute(Qt::WA_InputMethodEnabled) && focus->inputMethodQuery(Qt::ImEnabled).toBool();
}

// Whether window is the window of a widget that takes every key (the web page's own window).
bool windowTakesEveryKey(QWindow* window)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top->property(kTakesEveryKeyProperty).toBool();
    return false;
}

// The program's form of a window (a window inside a form counts as the form's, unless it is a
// page's that takes every key), or nullptr.
Form* formOf(QWindow* window)
{
    for (QWindow* w = window; w; w = w->parent()) {
        if (Form* f = Form::fromWindow(w))
            return f;
        if (windowTakesEveryKey(w))
            return nullptr;
    }
    return nullptr;
}

// The form the user works in through window: the window is the active one and belongs to a form
// that no modal window blocks (a modal form itself is not blocked).
Form* workingForm(QWindow* window)
{
    Form* f = formOf(window);
    if (!f || !window)
        return nullptr;
    // Another window of ours has the keyboard: not this one. With none (a desktop without a
    // window manager tells no window that it has the keyboard), the window the key came to is it.
    if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus != window)
        return nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != f->widget())
        return nullptr;
    if (QApplication::activePopupWidget())
        return nullptr;   // a popup has the keyboard
    return f;
}
} // namespace

// Sees every event once where it enters the program: at its window, from the window system.
class HookFilter : public QObject {
public:
    std::map<int, Application::Hook> hooks;
    int nextId = 1;
    Application* app = nullptr;
    // The keys held now, each with the window that took its first press while the user worked
    // there (null: the press went to a dialog, a popup or was blocked).
    std::map<int, QPointer<QWindow>> held;

    // The form a key message belongs to (InputMessage::keyForm).
    Form* keyForm(QWindow* window, int key, bool press, bool repeat)
    {
        Form* here = workingForm(window);
        if (press && !repeat) {
            held[key] = here ? window : nullptr;
            return here;
        }
        const auto it = held.find(key);
        const bool sameWindow = it != held.end() && it->second && it->second == window;
        if (!press && it != held.end())
            held.erase(it);
        return sameWindow ? here : nullptr;
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t == QEvent::WindowStateChange) {
            auto* w = qobject_cast<QWidget*>(o);
            auto* ch = static_cast<QWindowStateChangeEvent*>(e);
            if (w && w->isWindow() && (ch->oldState() & Qt::WindowMinimized) && !(w->windowState() & Qt::WindowMinimized) &&
                app && app->onRestore)
                app->onRestore();
            return false;
        }
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::MouseButtonPress &&
            t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
            return false;
        auto* window = qobject_cast<QWindow*>(o);
        if (!window || !e->spontaneous() || hooks.empty())
            return false;
        InputMessage m;
        m.form = Form::fromWindow(window);
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (t == QEvent::KeyRelease && k->isAutoRepeat())
                return false;   // a held key repeats its key-down only
            const bool alt = k->modifiers() & Qt::AltModifier;
            m.kind = t == QEvent::KeyPress ? (alt ? InputMessage::SysKeyDown : InputMessage::KeyDown)
                                           : (alt ? InputMessage::SysKeyUp : InputMessage::KeyUp);
            m.key = scene::virtualKeyFromQt(k->key());
            m.autoRepeat = k->isAutoRepeat();
            m.shift = scene::shiftFromQt(k->modifiers().toInt(), 0);
            m.typed = keysGoToText();
            m.keyForm = keyForm(window, m.key, t == QEvent::KeyPress, k->isAutoRepeat());
        } else {
            auto* me = static_cast<QMouseEvent*>(e);
            m.kind = t == QEvent::MouseButtonRelease ? InputMessage::MouseUp : InputMessage::MouseDown;
            if (!scene::buttonFromQt(me->button(), m.button))
                return false;
            m.shift = scene::shiftFromQt(me->modifiers().toInt(), 0);
        }
        const auto copy = hooks;   // a hook may remove itself
        for (const auto& [id, h] : copy)
            if (h)
                h(m);
        return false;
    }
};

struct Application::Impl {
    std::unique_ptr<QApplication> ownApp;
    HookFilter filter;
    std::vector<std::function<void()>> exitProcs;
    bool running = false;
    // Termination signals: a pipe whose read end the event loop watches.
    int signalPipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> signalNotifier;
    std::function<void()> terminateRequest;
    // The toolkit's own texts (stock dialogs and their buttons) in Korean.
    std::unique_ptr<QTranslator> koreanTexts;
    // Gives memory that was freed back to the system (see giveBackFreedMemory).
    QTimer giveBack;

    void stopSignals()
    {
        if (signalPipe[0] < 0)
            return;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
        g_signalPipe = -1;
        signalNotifier.reset();
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
};

std::string windowSystemFor(const char* qpaPlatform, const char* waylandDisplay, const char* x11Display)
{
    auto set = [](const char* v) { return v && *v; };
    if (set(qpaPlatform) || !set(waylandDisplay))
        return {};
    return set(x11Display) ? "xcb" : "wayland";
}

namespace {

// The allocator keeps memory that was freed in its pools: frames, pictures and the buffers of a
// recording, a player or an effect, freed by many threads, leave pages behind that it hands back
// only at the top of each pool. After a day of lessons that came to hundreds of megabytes that the
// program no longer used. So what is free is given back while the program works: every few seconds
// while there was something to give back, less and less often while there was none (an idle
// program is woken at most once a minute for it).
constexpr int kGiveBackFirstMs = 5000, kGiveBackMostMs = 60000;

void giveBackFreedMemory(QTimer& timer)
{
#if defined(__GLIBC__)
    const bool gaveBack = malloc_trim(0) != 0;
#else
    const bool gaveBack = false;
#endif
    timer.start(gaveBack ? kGiveBackFirstMs : std::min(kGiveBackMostMs, timer.interval() * 2));
}

} // namespace

Application::Application(int& argc, char** argv) : d(new Impl)
{
    if (!QCoreApplication::instance()) {
        // Chosen for this program alone: the programs it starts make their own choice.
        const std::string windowSystem = windowSystemFor(std::getenv("QT_QPA_PLATFORM"),
                                                         std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
        if (!windowSystem.empty())
            qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(windowSystem));
        d->ownApp = std::make_unique<QApplication>(argc, argv);
        if (!windowSystem.empty())
            qunsetenv("QT_QPA_PLATFORM");
    }
    // Every pointer motion reaches the program, also while it is busy: the toolkit would otherwise
    // merge motions that queue up into the last one, and a stroke written fast would lose its
    // corners (the drawing board and the pen draw through every point the hand went). Set after
    // the application object: its window-system plugin sets its own default while it starts.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    core::Dispatcher::main().bindToCurrentThread();
    d->filter.app = this;
    QCoreApplication::instance()->installEventFilter(&d->filter);
    g_app = this;
    // The program speaks Korean: the stock dialogs (colour, file, print, input, message boxes)
    // take the toolkit's Korean texts. Without the translation files they keep the toolkit's own.
    auto texts = std::make_unique<QTranslator>();
    if (texts->load(QLocale(QLocale::Korean, QLocale::SouthKorea), "qtbase", "_",
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(texts.get()))
        d->koreanTexts = std::move(texts);
    d->giveBack.setSingleShot(true);
    QObject::connect(&d->giveBack, &QTimer::timeout, [t = &d->giveBack] { giveBackFreedMemory(*t); });
    d->giveBack.start(kGiveBackFirstMs);
}

Application::~Application()
{
    d->stopSignals();
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(&d->filter);
        if (d->koreanTexts)
            QCoreApplication::removeTranslator(d->koreanTexts.get());
    }
    if (g_app == this)
        g_app = nullptr;
    delete d;
}

Application* Application::instance() { return g_app; }

void Application::setTitle(const std::string& t)
{
    title_ = t;
    QApplication::setApplicationDisplayName(QString::fromStdString(t));
}

void Application::run()
{
    processMessages();
    if (terminated_)
        return;
    d->running = true;
    QApplication::exec();
    d->running = false;
}

void Application::terminate()
{
    terminated_ = true;
    // Quitting before the loop runs is lost by the toolkit; run() checks the flag instead. The
    // modal windows and dialogs open now end as cancelled (a message box at start-up, before the
    // main loop runs), and no new one opens. The loop is left at once: the toolkit's quit first
    // tries to close every window and stays in the loop when one does not close (the page
    // window of the compare panel now and then), so an end that was asked for and confirmed
    // left the program running with its camera stopped. Only while the main loop runs: outside
    // it the toolkit would keep ending every later loop of the thread at once.
    if (d->running)
        QCoreApplication::exit(0);
    endModalLoops();
}

void Application::setTerminateRequestHandler(std::function<void()> handler)
{
    d->terminateRequest = std::move(handler);
    if (!d->terminateRequest) {
        d->stopSignals();
        return;
    }
    if (d->signalPipe[0] >= 0)
        return;
    if (pipe2(d->signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        core::debugLog("No pipe for termination signals");
        d->signalPipe[0] = d->signalPipe[1] = -1;
        return;
    }
    d->signalNotifier = std::make_unique<QSocketNotifier>(d->signalPipe[0], QSocketNotifier::Read);
    QObject::connect(d->signalNotifier.get(), &QSocketNotifier::activated, [this] {
        unsigned char buf[16];
        while (read(d->signalPipe[0], buf, sizeof buf) > 0) {
        }
        if (d->terminateRequest)
            d->terminateRequest();
    });
    g_signalPipe = d->signalPipe[1];
    struct sigaction sa = {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void Application::processMessages()
{
    QApplication::processEvents();
    core::Dispatcher::main().processPending();
}

void Application::minimize()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->showMinimized();
}

void Application::addExitProc(std::function<void()> proc) { d->exitProcs.push_back(std::move(proc)); }

void Application::runExitProcs()
{
    auto procs = std::move(d->exitProcs);
    d->exitProcs.clear();
    for (auto it = procs.rbegin(); it != procs.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception& e) {
            core::debugLog(std::string("Exit procedure failed: ") + e.what());
        } catch (...) {
            core::debugLog("Exit procedure failed");
        }
    }
}

void Application::halt(int code)
{
    runExitProcs();
    if (units_)
        units_->finishAll();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // The process ends without the run time's exit, where the leak check of a sanitizer build
    // runs: it runs here instead, so that a halt is checked as every other end is (a leak ends
    // the process with the sanitizer's exit code).
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}

int Application::addHook(Hook hook)
{
    const int id = d->filter.nextId++;
    d->filter.hooks[id] = std::move(hook);
    return id;
}

void Application::removeHook(int id) { d->filter.hooks.erase(id); }

} // namespace plat::ui
