#include "platform/ui/web/web_view.h"

#include "platform/core/dispatcher.h"
#include "platform/core/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

#include <QPointer>
#include <QWidget>

#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace plat::ui {

namespace {

// The scheme of an address ("http", "file", ...) in lower case; "" when the text has none. A
// drive-less text such as "example.org:8080/x" counts as having no scheme when a digit follows
// the colon (a port).
std::string schemeOf(const std::string& s)
{
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
            return {};
    }
    if (colon + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[colon + 1])))
        return {};
    return core::lowerCase(s.substr(0, colon));
}

bool isExistingFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The local path of a "file:" address ("file:///a/b" or "file:/a/b"), percent escapes decoded.
std::string filePathOf(const std::string& url)
{
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return {};
        const std::string host = core::lowerCase(rest.substr(0, slash));
        if (!host.empty() && host != "localhost")
            return {};   // another machine's file
        rest = rest.substr(slash);
    }
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            out.push_back(char(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            out.push_back(rest[i]);
        }
    }
    return out;
}

std::string fileUrlOf(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

WebViewService* installed = nullptr;

} // namespace

std::string webAddressFor(const std::string& typed)
{
    const std::string t = core::trim(typed);
    if (t.empty() || core::sameText(t, "about:blank"))
        return "about:blank";
    if (t[0] == '/')
        return isExistingFile(t) ? fileUrlOf(t) : std::string();
    const std::string scheme = schemeOf(t);
    if (scheme == "http" || scheme == "https")
        return t;
    if (scheme == "file")
        return isExistingFile(filePathOf(t)) ? t : std::string();
    if (!scheme.empty())
        return {};
    if (t.find_first_of(" \t") != std::string::npos)
        return {};   // not an address
    return "https://" + t;
}

bool webNavigationAllowed(const std::string& url, bool topLevel)
{
    const std::string scheme = schemeOf(url);
    if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "data" || core::sameText(url, "about:blank"))
        return true;
    // Content a page made itself (a blob of its own, an inline frame's text) shows in its frames.
    return !topLevel && (scheme == "blob" || core::sameText(url, "about:srcdoc"));
}

WebViewService& defaultWebViewService();   // the engine's (web_engine.cpp)

WebViewService& webViews()
{
    return installed ? *installed : defaultWebViewService();
}

ScopedWebViewService::ScopedWebViewService(WebViewService& s) : previous(installed)
{
    installed = &s;
}

ScopedWebViewService::~ScopedWebViewService()
{
    installed = previous;
}

// ---- the scripted page ----

// A plain widget over the whole panel that takes the keyboard focus, as a page does.
struct ScriptedWebView::Surface {
    QPointer<QWidget> widget;
};

ScriptedWebView::ScriptedWebView(Panel& host) : surface(std::make_unique<Surface>())
{
    surface->widget = new QWidget(host.widget());
    surface->widget->setProperty(kTakesEveryKeyProperty, true);
    surface->widget->setFocusPolicy(Qt::StrongFocus);
    surface->widget->hide();
}

ScriptedWebView::~ScriptedWebView() { delete surface->widget.data(); }

bool ScriptedWebView::open(std::string& why)
{
    ++opens;
    if (onOpen)
        onOpen();
    if (refuseOpen) {
        why = "no graphics to draw a page";
        return false;
    }
    if (surface->widget)
        surface->widget->show();
    return true;
}

void ScriptedWebView::takeFocus()
{
    if (surface->widget)
        surface->widget->setFocus(Qt::MouseFocusReason);
}

void ScriptedWebView::navigate(const std::string& url)
{
    loads.push_back(url);
    if (!history.empty())
        history.resize(current + 1);
    history.push_back(url);
    current = history.size() - 1;
    complete();
}

void ScriptedWebView::reload()
{
    loads.push_back(locationUrl());
    complete();
}

bool ScriptedWebView::goBack()
{
    if (history.empty() || current == 0)
        return false;
    --current;
    complete();
    return true;
}

bool ScriptedWebView::goForward()
{
    if (current + 1 >= history.size())
        return false;
    ++current;
    complete();
    return true;
}

std::string ScriptedWebView::locationUrl() const
{
    return history.empty() ? std::string("about:blank") : history[current];
}

void ScriptedWebView::setBounds(int l, int t, int w, int h)
{
    left = l;
    top = t;
    width = w;
    height = h;
    if (surface->widget)
        surface->widget->setGeometry(l, t, w, h);
}

void ScriptedWebView::complete()
{
    std::weak_ptr<bool> guard = alive;
    const std::string url = locationUrl();
    core::Dispatcher::main().post([this, guard, url] {
        if (!guard.expired() && onDocumentComplete)
            onDocumentComplete(url);
    });
}

std::unique_ptr<WebView> ScriptedWebViewService::create(Panel& host, std::string& why)
{
    if (refuse) {
        why = "no browser engine";
        last = nullptr;
        return nullptr;
    }
    auto v = std::make_unique<ScriptedWebView>(host);
    v->refuseOpen = refuseOpen;
    last = v.get();
    return v;
}

} // namespace plat::ui
