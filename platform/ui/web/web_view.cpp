/*
 * Picks the web view service in force and implements a page that only simulates browsing. A plain
 * pointer holds an installed service, and null means the engine's own. The scripted page keeps its
 * addresses in a list with an index: navigating, going back and going forward move the index, and
 * these and a reload then queue a completion report for the address it points to.
 */
#include "platform/ui/web/web_view.h"

#include "platform/core/dispatcher.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

#include <QPointer>
#include <QWidget>

namespace plat::ui {

namespace {

WebViewService* installed = nullptr;

} // namespace

WebViewService& defaultWebViewService();   // the engine's (web_engine_host.cpp)

WebViewService& webViews()
{
    return installed ? *installed : defaultWebViewService();
}

ScopedWebViewService::ScopedWebViewService(WebViewService& s) : previous(installed)
{
    // Scopes may nest but must end in reverse order, since each puts back the pointer it found;
    // the service is not owned and must outlive its scope.
    installed = &s;
}

ScopedWebViewService::~ScopedWebViewService()
{
    installed = previous;
}

// ---- the scripted page ----

// A plain widget over the whole panel that takes the keyboard focus, as a page does.
struct ScriptedWebView::Surface {
    // Becomes null when the host's widget deletes this child first, so the destructor then deletes
    // nothing.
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
    // Refused attempts count too, and onOpen runs before the refusal.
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
    // Drops the forward entries: with A, B, C and current 0, going to D leaves A, D and current 1.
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
    // Adding to current, not subtracting from size(), keeps an empty history from wrapping round.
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
    // The queued call may outlive the view: the expired guard stops it before it touches any
    // member. The address is copied now, so a later navigation does not alter this report.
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
