// The browser engine seen from the program: the engine's switches, the check that its window can
// be drawn here, and its module, loaded when a page is first opened (engine_module.h says why).
#include "platform/ui/web/engine_module.h"
#include "platform/ui/web/web_view.h"

#include "platform/core/dynlib.h"
#include "platform/core/log.h"
#include "platform/core/program_dir.h"
#include "platform/core/paths.h"
#include "platform/ui/form.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <glob.h>
#include <link.h>
#include <unistd.h>

// The toolkit's context that every GL context of the program shares with (exported by the
// toolkit's GUI library; the engine needs it before its first page).
void qt_gl_set_global_share_context(QOpenGLContext* context);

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

bool offscreenPlatform()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform && std::string(platform).rfind("offscreen", 0) == 0;
}

bool gpuDeviceExists()
{
    if (offscreenPlatform())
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
        core::debugLog("web page: running without the engine's sandbox (superuser or no user namespaces)");
    }
    std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    if (!gpuDeviceExists())
        addEngineSwitch(flags, "--disable-gpu");
    addEngineSwitch(flags, "--lang", "ko");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// Where the engine's page process is; "" when it is missing (the engine would end the program).
std::string pageProcessPath()
{
    if (const char* p = std::getenv("QTWEBENGINEPROCESS_PATH"))
        return QFileInfo(QString::fromLocal8Bit(p)).isExecutable() ? std::string(p) : std::string();
    const QString path = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    return QFileInfo(path).isExecutable() ? path.toStdString() : std::string();
}

// The engine's module: loaded once and kept to the end of the process (the engine cannot be
// taken out of a running program).
core::DynamicLibrary& engineModule()
{
    static auto* module = new core::DynamicLibrary;
    return *module;
}

WebEngineCreate loadEngine(std::string& why)
{
    core::DynamicLibrary& module = engineModule();
    if (!module.isOpen()) {
        setEngineSwitches();
        if (!module.open(core::programFile(kWebEngineModuleFile))) {
            why = "the browser engine's module cannot be loaded: " + module.lastError();
            return nullptr;
        }
    }
    auto create = module.function<WebEngineCreate>(kWebEngineCreateName);
    if (!create)
        why = "the browser engine's module has no " + std::string(kWebEngineCreateName);
    return create;
}

// The graphics driver that the first GL context loaded stays loaded to the end of the process,
// like the engine: the page's window brings it back each time it is shown, and what the driver
// keeps to the end is then still named by the address sanitizer of a test build (a driver
// unloaded with the last context left allocations of an unknown module behind).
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

// Whether the page's window can be drawn here: its composition needs an OpenGL context (the
// toolkit would end the program where none can be made), and the engine one that all GL contexts
// share, which the toolkit makes only when the engine is there at its start. It is made here
// otherwise; on the offscreen platform, which draws nothing on a screen, the engine goes on
// without GL as it does with the toolkit's own context there.
bool canDraw(std::string& why)
{
    if (QOpenGLContext::globalShareContext())
        return true;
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
    if (!usable && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        why = "no OpenGL context can draw on this display";
        return false;
    }
    qt_gl_set_global_share_context(context.release());
    // Freed when the application object goes, after the engine (whose own end comes later).
    qAddPostRoutine([] {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
    return true;
}

void logLine(const std::string& line) { core::debugLog(line); }

const WebEngineSupport kSupport{&webNavigationAllowed, &logLine};

// Until it is opened, nothing: the program's windows are drawn as ever. Then the module's view,
// to which everything is passed on.
class EngineWebView : public WebView {
public:
    explicit EngineWebView(Panel& host) : panel(host) {}

    bool open(std::string& why) override
    {
        if (page)
            return true;
        if (failure.empty() && canDraw(failure)) {
            if (WebEngineCreate create = loadEngine(failure)) {
                page.reset(create(panel.widget(), kSupport));
                page->onDocumentComplete = [this](const std::string& url) {
                    if (onDocumentComplete)
                        onDocumentComplete(url);
                };
                page->onPageProcessEnded = [this](bool reloading) {
                    if (onPageProcessEnded)
                        onPageProcessEnded(reloading);
                };
                page->onDownloadRefused = [this](const std::string& name) {
                    if (onDownloadRefused)
                        onDownloadRefused(name);
                };
                page->setBounds(left, top, width, height);
                return true;
            }
        }
        why = failure;
        return false;
    }
    void navigate(const std::string& url) override
    {
        if (page)
            page->navigate(url);
    }
    void reload() override
    {
        if (page)
            page->reload();
    }
    void stop() override
    {
        if (page)
            page->stop();
    }
    bool goBack() override { return page && page->goBack(); }
    bool goForward() override { return page && page->goForward(); }
    std::string locationUrl() const override { return page ? page->locationUrl() : "about:blank"; }
    void setBounds(int l, int t, int w, int h) override
    {
        left = l, top = t, width = w, height = h;
        if (page)
            page->setBounds(l, t, w, h);
    }

private:
    Panel& panel;
    std::unique_ptr<WebView> page;
    std::string failure;
    int left = 0, top = 0, width = 0, height = 0;
};

class EngineService : public WebViewService {
public:
    std::unique_ptr<WebView> create(Panel& host, std::string& why) override
    {
        if (pageProcessPath().empty()) {
            why = "the browser engine's page process is not installed";
            return nullptr;
        }
        if (!core::fileExists(core::programFile(kWebEngineModuleFile))) {
            why = std::string("the browser engine's module ") + kWebEngineModuleFile + " is not in the program folder";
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

void prepareWebViews()
{
    // With a graphics device the engine starts with the application object, as the toolkit
    // expects of it (it then draws its pages with that device); it costs little there.
    if (!gpuDeviceExists() || !core::fileExists(core::programFile(kWebEngineModuleFile)))
        return;
    std::string why;
    if (!loadEngine(why))
        core::debugLog("web page: " + why);
}

} // namespace plat::ui
