// The browser engine's own program (web_host_protocol.h): one page in a window of its own, which
// the program that started it takes into its panel, driven by lines on its standard input.
#include "platform/ui/web/web_host_protocol.h"
#include "platform/ui/web/web_view.h"

// The engine frees some of its objects through another type than it made them with; its leaks are
// told by the frame that made them.
#define LUMI_PROGRAM_LOADS_WEB_ENGINE
#include "platform/core/sanitizer_defaults.h"
#include "platform/ui/web/engine_leaks.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <glob.h>
#include <link.h>
#include <map>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>

// The toolkit's context that every GL context of the program shares with (exported by the
// toolkit's GUI library; the engine needs it before its first page).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

namespace webhost = plat::ui::webhost;

std::string text(const QString& s) { return s.toStdString(); }

void tell(std::string_view word, std::string_view argument = {})
{
    const std::string l = webhost::line(word, argument);
    for (size_t done = 0; done < l.size();) {
        const ssize_t n = ::write(1, l.data() + done, l.size() - done);
        if (n <= 0)
            return;   // the program is gone; its end of our input ends us
        done += size_t(n);
    }
}

std::string readFirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The engine's page sandbox needs user namespaces (it is not installed set-user-id); the superuser
// may not use it at all.
bool sandboxCanWork()
{
    if (geteuid() == 0)
        return false;
    if (readFirstLine("/proc/sys/kernel/unprivileged_userns_clone") == "0")
        return false;
    if (readFirstLine("/proc/sys/user/max_user_namespaces") == "0")
        return false;
    return true;
}

bool gpuDeviceExists()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform).rfind("offscreen", 0) == 0)
        return false;
    glob_t g {};
    const bool found = ::glob("/dev/dri/renderD*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
}

void addEngineSwitch(std::string& flags, const std::string& name, const std::string& value = {})
{
    if (flags.find(name) != std::string::npos)
        return;   // the user's own choice stays
    if (!flags.empty())
        flags += ' ';
    flags += value.empty() ? name : name + "=" + value;
}

// The engine reads its switches once, when it starts: the sandbox goes only where it cannot work,
// drawing is done in software where there is no graphics device, and its own texts (error pages)
// are Korean. Switches the user set are kept.
void setEngineSwitches()
{
    if (!sandboxCanWork() && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        tell("log", "running without the engine's sandbox (superuser or no user namespaces)");
    }
    std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    if (!gpuDeviceExists())
        addEngineSwitch(flags, "--disable-gpu");
    addEngineSwitch(flags, "--lang", "ko");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// Where the engine's page process is; "" when it is missing (the engine would end at once).
bool pageProcessInstalled()
{
    if (const char* p = std::getenv("QTWEBENGINEPROCESS_PATH"))
        return QFileInfo(QString::fromLocal8Bit(p)).isExecutable();
    return QFileInfo(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess").isExecutable();
}

// The graphics driver that the first GL context loaded stays loaded to the end of the process: what
// the driver keeps to the end is then still named by the address sanitizer of a test build (a
// driver unloaded with the last context left allocations of an unknown module behind).
void keepGraphicsDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Whether a page's window can be drawn here: its composition needs an OpenGL context (the toolkit
// would end the program where none can be made), and the engine one that all GL contexts share.
// On the offscreen platform, which draws nothing on a screen, the engine goes on without GL.
bool canDraw(std::string& why)
{
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    // The application made the shared context at its start (it is asked to share contexts), but
    // keeps it also when it could not be created: only a valid one can draw.
    if (QOpenGLContext* shared = QOpenGLContext::globalShareContext()) {
        if (!shared->isValid() && !offscreen) {
            why = "no OpenGL context can draw on this display";
            return false;
        }
        keepGraphicsDriversLoaded();
        return true;
    }
    auto context = std::make_unique<QOpenGLContext>();
    bool usable = context->create();
    if (usable) {
        keepGraphicsDriversLoaded();
        QOffscreenSurface surface;
        surface.setFormat(context->format());
        surface.create();
        usable = surface.isValid() && context->makeCurrent(&surface);
        if (usable)
            context->doneCurrent();
    }
    if (!usable && !offscreen) {
        why = "no OpenGL context can draw on this display";
        return false;
    }
    qt_gl_set_global_share_context(context.release());
    qAddPostRoutine([] {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
    return true;
}

// The items of the page's right-button menu in Korean: the toolkit's translation files have none
// of them (they name the menu's items as they were in an older version).
class MenuTexts : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (std::strcmp(context, "RenderViewContextMenuQt") != 0 && std::strcmp(context, "QWebEnginePage") != 0)
            return {};
        static const std::map<std::string_view, const char*> korean = {
            {"Back", "뒤로"}, {"Forward", "앞으로"}, {"Reload", "새로고침"}, {"Stop", "중지"},
            {"Reload and Bypass Cache", "캐시 없이 새로고침"}, {"Cut", "잘라내기"}, {"Copy", "복사"},
            {"Paste", "붙여넣기"}, {"Paste and match style", "서식 없이 붙여넣기"}, {"Undo", "실행 취소"},
            {"Redo", "다시 실행"}, {"Select all", "모두 선택"}, {"Unselect", "선택 해제"},
            {"Open link in new window", "새 창에서 링크 열기"}, {"Open link in new tab", "새 탭에서 링크 열기"},
            {"Open link in this window", "이 창에서 링크 열기"},
            {"Open link in new background tab", "백그라운드 탭에서 링크 열기"}, {"Copy link address", "링크 주소 복사"},
            {"Save link", "링크 저장"}, {"Copy image", "이미지 복사"}, {"Copy image address", "이미지 주소 복사"},
            {"Save image", "이미지 저장"}, {"Copy media address", "미디어 주소 복사"}, {"Show controls", "컨트롤 표시"},
            {"Loop", "반복 재생"}, {"Save media", "미디어 저장"}, {"Toggle Play/Pause", "재생/일시중지"},
            {"Toggle Mute", "음소거/음소거 해제"}, {"Inspect", "검사"}, {"Exit full screen", "전체 화면 종료"},
            {"Save page", "페이지 저장"}, {"View page source", "페이지 소스 보기"}, {"Close Page", "페이지 닫기"},
        };
        const auto it = korean.find(source ? std::string_view(source) : std::string_view());
        return it == korean.end() ? QString() : QString::fromUtf8(it->second);
    }
    bool isEmpty() const override { return false; }
};

// The engine's own texts (the page's menu, its dialogs) in Korean, and Korean first in what web
// sites are asked for.
void prepareEngine(QTranslator& texts, MenuTexts& menu)
{
    if (texts.load(QLocale(QLocale::Korean, QLocale::SouthKorea), "qtwebengine", "_",
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&texts);
    QCoreApplication::installTranslator(&menu);
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage("ko-KR,ko;q=0.9,en;q=0.5");
}

class Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return plat::ui::webNavigationAllowed(text(url.toString()), isMainFrame);
    }
};

// A page process that ends again this soon after it was reloaded is not reloaded again.
constexpr std::chrono::seconds kReloadQuiet{30};

class Host : public QObject {
public:
    Host()
    {
        window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        // The view goes in first: the window is made anew when a view that needs GL composition
        // joins it, and only then is it told.
        view = new QWebEngineView(window);
        page = new Page(view);
        view->setPage(page);
        view->setFocusPolicy(Qt::StrongFocus);
        view->setUrl(QUrl("about:blank"));   // makes the view's drawing part now
        window->resize(1, 1);
        window->installEventFilter(this);
        tellWindow();

        QObject::connect(view, &QWebEngineView::loadStarted, this, [this] { loading = true; });
        QObject::connect(view, &QWebEngineView::loadFinished, this, [this](bool) {
            loading = false;
            tellHistory();
            tell("complete", location());
            if (pendingUrl) {
                const QUrl next = *std::exchange(pendingUrl, std::nullopt);
                go(next);
            }
        });
        QObject::connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl&) {
            tell("url", location());
            tellHistory();
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, this,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                             pageProcessEnded(status, code);
                         });
        // A link or a script that asks for a new window is shown here, by the same rule.
        QObject::connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& r) {
            const QUrl url = r.requestedUrl();
            if (plat::ui::webNavigationAllowed(text(url.toString()), true))
                page->setUrl(url);
        });
        QObject::connect(page->profile(), &QWebEngineProfile::downloadRequested, this,
                         [this](QWebEngineDownloadRequest* d) {
                             if (d->page() != page)
                                 return;
                             const std::string name = text(d->downloadFileName());
                             d->cancel();
                             tell("log", "a download was refused (" + name + ")");
                             tell("download", name);
                         });

        input = new QSocketNotifier(0, QSocketNotifier::Read, this);
        QObject::connect(input, &QSocketNotifier::activated, this, [this] { readInput(); });
    }
    ~Host() override { delete window.data(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == window && e->type() == QEvent::WinIdChange)
            tellWindow();
        else if (window && o == window->windowHandle() && e->type() == QEvent::MouseButtonPress)
            takeKeyboard();
        return false;
    }

private:
    std::string location() const { return text(view->url().toString()); }

    void tellWindow()
    {
        const WId id = window->winId();
        if (id == told || !id)
            return;
        told = id;
        if (QWindow* w = window->windowHandle())
            w->installEventFilter(this);
        tell("window", std::to_string(id));
    }

    void tellHistory()
    {
        tell("history", std::string(view->history()->canGoBack() ? "1" : "0") + " "
                            + (view->history()->canGoForward() ? "1" : "0"));
    }

    // A click into the page gives it the keyboard: its window is inside another program's, whose
    // window manager gives the keyboard to the outer window only.
    void takeKeyboard()
    {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            XSetInputFocus(x11->display(), Window(window->winId()), RevertToParent, CurrentTime);
            XFlush(x11->display());
        }
        QApplication::setActiveWindow(window);
        tell("focus");
    }

    void pageProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int code)
    {
        if (status == QWebEnginePage::NormalTerminationStatus)
            return;
        const auto now = std::chrono::steady_clock::now();
        const bool reloading = !reloadedAt || now - *reloadedAt > kReloadQuiet;
        tell("log", "the page process ended (status " + std::to_string(int(status)) + ", code "
                        + std::to_string(code) + ")" + (reloading ? "; the page is opened again" : ""));
        if (reloading) {
            reloadedAt = now;
            view->reload();
        }
        tell("ended", reloading ? "1" : "0");
    }

    // A page asked for while another loads opens once that one has finished (the program clears
    // the page and then opens another at once; the engine, given both in a row, may never tell the
    // end of the second). Only the last one asked for meanwhile opens.
    void go(const QUrl& url)
    {
        if (loading) {
            pendingUrl = url;
            return;
        }
        loading = true;
        view->setUrl(url);
    }

    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            QCoreApplication::quit();   // the program closed our input: it ended us, or it ended
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string l = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::string word, argument;
            webhost::split(l, word, argument);
            command(word, argument);
        }
    }

    void command(const std::string& word, const std::string& argument)
    {
        if (word == "go") {
            if (plat::ui::webNavigationAllowed(argument, true))
                go(QUrl(QString::fromStdString(argument)));
        } else if (word == "reload") {
            view->reload();
        } else if (word == "stop") {
            // A load stopped before it started may never tell its end: nothing loads after a stop,
            // so the next page asked for opens at once instead of waiting for that end for ever.
            pendingUrl.reset();
            view->stop();
            loading = false;
        } else if (word == "back") {
            view->back();
        } else if (word == "forward") {
            view->forward();
        } else if (word == "size") {
            int w = 1, h = 1;
            if (std::sscanf(argument.c_str(), "%d %d", &w, &h) == 2)
                window->setGeometry(0, 0, std::max(1, w), std::max(1, h));
            view->setGeometry(0, 0, window->width(), window->height());
        } else if (word == "show") {
            window->show();
        } else if (word == "hide") {
            window->hide();   // a hidden page draws nothing
        } else if (word == "script") {
            page->runJavaScript(QString::fromStdString(argument),
                                [](const QVariant& v) { tell("result", text(v.toString())); });
        }
    }

    QPointer<QWidget> window;
    QWebEngineView* view = nullptr;
    Page* page = nullptr;
    QSocketNotifier* input = nullptr;
    std::string pending;
    bool loading = false;
    std::optional<QUrl> pendingUrl;
    WId told = 0;
    std::optional<std::chrono::steady_clock::time_point> reloadedAt;
};

} // namespace

int main(int argc, char** argv)
{
    // The end of the program's side must not end us by a signal while we write to it.
    signal(SIGPIPE, SIG_IGN);
    setEngineSwitches();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::string why;
    if (!pageProcessInstalled()) {
        tell("refused", "the browser engine's page process is not installed");
        return 0;
    }
    if (!canDraw(why)) {
        tell("refused", why);
        return 0;
    }
    QTranslator texts;
    MenuTexts menu;
    prepareEngine(texts, menu);
    int rc = 0;
    {
        Host host;
        rc = app.exec();
        keepGraphicsDriversLoaded();   // also those the page's drawing loaded since the start
    }
    return rc;
}
