// The browser engine seen from the program: the engine's own program (web_host_protocol.h says
// why it is one), started when a page is first opened and ended a while after its panel was last
// hidden; its page's window is taken into the panel.
#include "platform/ui/web/web_host_protocol.h"
#include "platform/ui/web/web_view.h"

#include "platform/core/log.h"
#include "platform/core/program_dir.h"
#include "platform/core/paths.h"
#include "platform/ui/form.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

#include <chrono>
#include <optional>

namespace plat::ui {

namespace {

std::chrono::milliseconds gLinger{60000};

// The time the engine's program may take to show its page's window.
constexpr int kStartMs = 60000;
// The time it may take to end once its input was closed.
constexpr int kEndMs = 10000;
// An engine's program that ends by itself this soon after it was started again is not started
// again by itself.
constexpr std::chrono::seconds kRestartQuiet{30};

class EngineWebView : public WebView, public QObject {
public:
    explicit EngineWebView(Panel& host) : panel(host.widget())
    {
        linger.setSingleShot(true);
        QObject::connect(&linger, &QTimer::timeout, this, [this] { end(); });
        panel->installEventFilter(this);
        qApp->installEventFilter(this);
    }
    ~EngineWebView() override
    {
        qApp->removeEventFilter(this);
        if (panel)
            panel->removeEventFilter(this);
        end(true);
        delete frame.data();
    }

    bool open(std::string& why) override
    {
        opened = true;
        return running() || start(why);
    }
    void navigate(const std::string& url) override
    {
        if (!webNavigationAllowed(url, true))
            return;
        if (!running()) {
            location = url;   // where the page opens when the engine starts again
            return;
        }
        send("go", url);
    }
    void reload() override { send("reload"); }
    void stop() override { send("stop"); }
    bool goBack() override
    {
        if (!running() || !canGoBack)
            return false;
        send("back");
        return true;
    }
    bool goForward() override
    {
        if (!running() || !canGoForward)
            return false;
        send("forward");
        return true;
    }
    std::string locationUrl() const override { return location; }
    void setBounds(int l, int t, int w, int h) override
    {
        bounds = QRect(l, t, std::max(1, w), std::max(1, h));
        place();
    }
    void runScript(const std::string& script, std::function<void(const std::string&)> done) override
    {
        if (!running())
            return;
        scriptResults.push_back(std::move(done));
        send("script", script);
    }
    bool engineRunning() const override { return running(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == panel && (e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
            shownChanged();
        } else if (e->type() == QEvent::MouseButtonPress && pageHasKeyboard && o->isWindowType()
                   && o != frame.data()) {
            // A click into the program's own windows takes the keyboard back from the page.
            giveKeyboardBack(static_cast<QWindow*>(o));
        }
        return false;
    }

private:
    bool running() const { return process && process->state() != QProcess::NotRunning; }
    bool shown() const { return panel && panel->isVisible(); }

    bool start(std::string& why)
    {
        const std::string program = core::programFile(webhost::kProgramFile);
        if (!core::fileExists(program)) {
            why = std::string("the browser engine's program ") + webhost::kProgramFile + " is not in the program folder";
            return false;
        }
        delete process.data();
        process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QGuiApplication::platformName());   // on the program's screen
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setProgram(QString::fromStdString(program));
        QPointer<QProcess> p = process;
        QObject::connect(process, &QProcess::readyReadStandardOutput, this, [this, p] {
            if (p == process)
                readAnswers();
        });
        QObject::connect(process, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
            if (p == process)
                ended(code, status);
        });
        ending = false;
        windowId = 0;
        toldSize = {};
        toldShown.reset();
        starting = true;
        process->start();
        if (!process->waitForStarted(kStartMs)) {
            why = "the browser engine's program did not start: " + process->errorString().toStdString();
            delete process.data();
            return false;
        }
        // Its page's window, or why there is none, before the page is shown.
        QElapsedTimer waited;
        waited.start();
        while (!windowId && refusal.empty() && running() && waited.elapsed() < kStartMs) {
            process->waitForReadyRead(100);
            readAnswers();
        }
        starting = false;
        if (!windowId) {
            why = !refusal.empty() ? refusal
                  : running()      ? std::string("the browser engine's program showed no page in time")
                                   : "the browser engine's program ended as it started (exit code "
                                       + std::to_string(lastExitCode) + ")";
            refusal.clear();
            end(true);
            return false;
        }
        core::debugLog("web page: the browser engine started");
        if (location != "about:blank")
            send("go", location);
        place();
        return true;
    }

    // Ends the engine's program: its input closed, it ends by itself. wait: until it has ended.
    void end(bool wait = false)
    {
        linger.stop();
        if (!process)
            return;
        if (running()) {
            ending = true;
            if (pageHasKeyboard && panel && panel->window()->windowHandle())
                giveKeyboardBack(panel->window()->windowHandle());
            process->closeWriteChannel();
            if (wait) {
                if (!process->waitForFinished(kEndMs)) {
                    process->kill();
                    process->waitForFinished(kEndMs);
                }
            } else {
                QPointer<QProcess> p = process;
                QTimer::singleShot(kEndMs, this, [p] {
                    if (p && p->state() != QProcess::NotRunning)
                        p->kill();
                });
                return;   // the rest when it has ended
            }
        }
        forget();
    }

    // What the ended program had: its window, its history, its answers to come.
    void forget()
    {
        delete embedded.data();
        if (frame)
            frame->setVisible(false);
        windowId = 0;
        canGoBack = canGoForward = false;
        pageHasKeyboard = false;
        scriptResults.clear();
        if (process)
            process->deleteLater();
        process = nullptr;
    }

    void ended(int code, QProcess::ExitStatus status)
    {
        const bool asked = ending;
        lastExitCode = status == QProcess::NormalExit ? code : -1;
        if (status != QProcess::NormalExit || code != 0)
            core::debugLog("web page: the browser engine's program ended " + std::string(asked ? "" : "by itself ")
                           + (status == QProcess::NormalExit ? "with code " + std::to_string(code) : "by a signal"));
        else
            core::debugLog("web page: the browser engine ended");
        forget();
        if (asked || starting || !shown())
            return;
        // It ended by itself while its page was shown: started again, once in a while.
        const auto now = std::chrono::steady_clock::now();
        const bool again = !restartedAt || now - *restartedAt > kRestartQuiet;
        std::string why;
        if (again) {
            restartedAt = now;
            if (!start(why))
                core::debugLog("web page: " + why);
        }
        if (onPageProcessEnded)
            onPageProcessEnded(again && running());
    }

    void send(std::string_view word, std::string_view argument = {})
    {
        if (running() && !ending)
            process->write(webhost::line(word, argument).c_str());
    }

    void readAnswers()
    {
        if (!process)
            return;
        QPointer<QProcess> p = process;
        while (p && p->canReadLine()) {
            std::string l = p->readLine().toStdString();
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            std::string word, argument;
            webhost::split(l, word, argument);
            answer(word, argument);
        }
    }

    void answer(const std::string& word, const std::string& argument)
    {
        if (word == "window") {
            windowId = WId(std::stoull(argument.empty() ? std::string("0") : argument));
            embed();
        } else if (word == "refused") {
            refusal = argument.empty() ? std::string("the browser engine cannot draw a page here") : argument;
        } else if (word == "url") {
            location = argument;
        } else if (word == "history") {
            canGoBack = argument.size() >= 1 && argument[0] == '1';
            canGoForward = argument.size() >= 3 && argument[2] == '1';
        } else if (word == "complete") {
            location = argument;
            if (onDocumentComplete)
                onDocumentComplete(argument);
        } else if (word == "ended") {
            if (onPageProcessEnded)
                onPageProcessEnded(argument == "1");
        } else if (word == "download") {
            if (onDownloadRefused)
                onDownloadRefused(argument);
        } else if (word == "focus") {
            pageHasKeyboard = true;
        } else if (word == "result") {
            if (!scriptResults.empty()) {
                auto done = std::move(scriptResults.front());
                scriptResults.erase(scriptResults.begin());
                if (done)
                    done(argument);
            }
        } else if (word == "log") {
            core::debugLog("web page: " + argument);
        }
    }

    // The page's window becomes a child window of the panel's, through a plain window of ours
    // between them, which is placed and shown with the panel. Only on a window system that can
    // take in another program's windows; elsewhere (offscreen) the page is drawn unseen.
    void embed()
    {
        if (!panel || !windowId || QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        panel->winId();
        if (!frame) {
            frame = new QWindow();
            frame->setParent(panel->windowHandle());
        }
        delete embedded.data();
        embedded = QWindow::fromWinId(windowId);
        if (embedded)
            embedded->setParent(frame);
        place();
    }

    void place()
    {
        if (frame) {
            frame->setGeometry(bounds);
            frame->setVisible(shown() && embedded);
        }
        if (!running())
            return;
        if (toldSize != bounds.size()) {
            toldSize = bounds.size();
            send("size", std::to_string(bounds.width()) + " " + std::to_string(bounds.height()));
        }
        if (!toldShown || *toldShown != shown()) {
            toldShown = shown();
            send(shown() ? "show" : "hide");
        }
    }

    // The panel was shown or hidden: the page with it. The engine's program stays for a while
    // after the page was hidden, so that the page opens again at once, and then ends; shown again
    // after that, the page starts it again at the place it was.
    void shownChanged()
    {
        if (shown()) {
            linger.stop();
            std::string why;
            if (opened && !running() && !start(why))
                core::debugLog("web page: " + why);
        } else if (running()) {
            if (pageHasKeyboard && panel && panel->window()->windowHandle())
                giveKeyboardBack(panel->window()->windowHandle());
            linger.start(int(gLinger.count()));
        }
        place();
    }

    // The window system's keyboard to the program's window again (the page took it by a click).
    void giveKeyboardBack(QWindow* clicked)
    {
        pageHasKeyboard = false;
        QWindow* top = clicked;
        while (top->parent())
            top = top->parent();
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            XSetInputFocus(x11->display(), Window(top->winId()), RevertToParent, CurrentTime);
            XFlush(x11->display());
        }
    }

    QPointer<QWidget> panel;
    QPointer<QProcess> process;
    QPointer<QWindow> frame;
    QPointer<QWindow> embedded;
    QTimer linger;
    WId windowId = 0;
    std::string refusal;
    std::string location = "about:blank";
    QRect bounds{0, 0, 1, 1};
    QSize toldSize;                  // what the engine's program was told last
    std::optional<bool> toldShown;
    int lastExitCode = 0;
    bool opened = false;
    bool starting = false;
    bool ending = false;
    bool canGoBack = false, canGoForward = false;
    bool pageHasKeyboard = false;
    std::vector<std::function<void(const std::string&)>> scriptResults;
    std::optional<std::chrono::steady_clock::time_point> restartedAt;
};

class EngineService : public WebViewService {
public:
    std::unique_ptr<WebView> create(Panel& host, std::string& why) override
    {
        if (!core::fileExists(core::programFile(webhost::kProgramFile))) {
            why = std::string("the browser engine's program ") + webhost::kProgramFile + " is not in the program folder";
            return nullptr;
        }
        return std::make_unique<EngineWebView>(host);
    }
};

} // namespace

WebViewService& defaultWebViewService()
{
    static EngineService service;
    return service;
}

void setWebEngineLinger(std::chrono::milliseconds linger) { gLinger = linger; }

} // namespace plat::ui
