// The web page over the browser engine of the toolkit.
#include "platform/ui/web/web_view.h"

#include "platform/core/log.h"
#include "platform/ui/form.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <fstream>
#include <glob.h>
#include <unistd.h>

namespace plat::ui {

namespace {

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

// The engine reads its switches once, when its first page is made: the sandbox goes only where it
// cannot work, and drawing is done in software where there is no graphics device. Switches the
// user set are kept.
void prepareEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!sandboxCanWork() && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        core::debugLog("web page: running without the engine's sandbox (superuser or no user namespaces)");
    }
    std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    if (!gpuDeviceExists() && flags.find("--disable-gpu") == std::string::npos) {
        flags += flags.empty() ? "--disable-gpu" : " --disable-gpu";
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
}

// Where the engine's page process is; "" when it is missing (the engine would end the program).
std::string pageProcessPath()
{
    if (const char* p = std::getenv("QTWEBENGINEPROCESS_PATH"))
        return QFileInfo(QString::fromLocal8Bit(p)).isExecutable() ? std::string(p) : std::string();
    const QString path = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    return QFileInfo(path).isExecutable() ? path.toStdString() : std::string();
}

class Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        return webNavigationAllowed(url.toString().toStdString());
    }
};

class EngineWebView : public WebView {
public:
    explicit EngineWebView(Panel& host)
        : view(new QWebEngineView(host.widget()))
    {
        page = new Page(view);
        view->setPage(page);
        view->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(view, &QWebEngineView::loadFinished, view, [this](bool) {
            if (onDocumentComplete)
                onDocumentComplete(locationUrl());
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                             if (status == QWebEnginePage::NormalTerminationStatus)
                                 return;
                             core::debugLog("web page: the page process ended (status " + std::to_string(int(status))
                                            + ", code " + std::to_string(code) + ")");
                             if (onEngineFailed)
                                 onEngineFailed();
                         });
        view->setUrl(QUrl("about:blank"));
        view->show();
    }
    ~EngineWebView() override
    {
        view->stop();
        delete view;   // the page is its child
    }

    void navigate(const std::string& url) override
    {
        if (!webNavigationAllowed(url))
            return;
        view->setUrl(QUrl(QString::fromStdString(url)));
    }
    void stop() override { view->stop(); }
    bool goBack() override
    {
        if (!view->history()->canGoBack())
            return false;
        view->back();
        return true;
    }
    bool goForward() override
    {
        if (!view->history()->canGoForward())
            return false;
        view->forward();
        return true;
    }
    std::string locationUrl() const override { return view->url().toString().toStdString(); }
    void setBounds(int left, int top, int width, int height) override
    {
        view->setGeometry(left, top, std::max(0, width), std::max(0, height));
    }
    void setVisible(bool v) override { view->setVisible(v); }

private:
    QWebEngineView* view;
    Page* page = nullptr;
};

class EngineService : public WebViewService {
public:
    std::unique_ptr<WebView> create(Panel& host, std::string& why) override
    {
        if (pageProcessPath().empty()) {
            why = "the browser engine's page process is not installed";
            return nullptr;
        }
        prepareEngine();
        return std::make_unique<EngineWebView>(host);
    }
};

} // namespace

WebViewService& defaultWebViewService()
{
    static EngineService service;
    return service;
}

} // namespace plat::ui
