#pragma once
// An embedded web page in a panel of a form: navigation, stop, back and forward, the current
// address and a document-complete event. The real page is a browser engine; a test may install a
// scripted one. Where no engine can start, creating a view gives nullptr and the caller goes on
// without the page.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::ui {

class Panel;

class WebView {
public:
    virtual ~WebView() = default;
    // Loads an address that webAddressFor accepted. Navigations the page itself starts (links,
    // scripts) are held to the same rule.
    virtual void navigate(const std::string& url) = 0;
    virtual void stop() = 0;
    // False when there is no page to go to.
    virtual bool goBack() = 0;
    virtual bool goForward() = 0;
    // The address of the page shown (after redirects and links).
    virtual std::string locationUrl() const = 0;
    // Pixels of the host panel.
    virtual void setBounds(int left, int top, int width, int height) = 0;
    virtual void setVisible(bool v) = 0;

    // A page finished loading (also an error page): its address.
    std::function<void(const std::string& url)> onDocumentComplete;
    // The engine stopped working (its page process ended, or it refused to start); the view shows
    // nothing from now on.
    std::function<void()> onEngineFailed;
};

// The address to load for a typed text, or "" when it may not be opened: http and https
// addresses as they stand, a text without a scheme as https, "about:blank", and local files
// ("file:" addresses or absolute paths) that exist. Blanks around the text are removed; an empty
// text gives "about:blank".
std::string webAddressFor(const std::string& typed);
// Whether a page may go to this address by itself (http, https, file, about:blank, data).
bool webNavigationAllowed(const std::string& url);

class WebViewService {
public:
    virtual ~WebViewService() = default;
    // A view filling nothing yet inside the panel, at "about:blank"; nullptr when no engine can
    // start here (why says so in words for the user's message, in English for the log).
    virtual std::unique_ptr<WebView> create(Panel& host, std::string& why) = 0;
};

// The service in force: the browser engine's unless a test installed another.
WebViewService& webViews();

class ScopedWebViewService {
public:
    explicit ScopedWebViewService(WebViewService& s);
    ~ScopedWebViewService();
    ScopedWebViewService(const ScopedWebViewService&) = delete;
    ScopedWebViewService& operator=(const ScopedWebViewService&) = delete;
private:
    WebViewService* previous;
};

// A page that loads nothing: it keeps a history of the addresses it was sent to and completes
// each load at once (through the main-thread dispatcher, as an engine would, later).
class ScriptedWebView : public WebView {
public:
    void navigate(const std::string& url) override;
    void stop() override { ++stops; }
    bool goBack() override;
    bool goForward() override;
    std::string locationUrl() const override;
    void setBounds(int left, int top, int width, int height) override;
    void setVisible(bool v) override { visible = v; }

    std::vector<std::string> loads;   // every navigate, in order
    std::vector<std::string> history;
    size_t current = 0;
    int stops = 0;
    bool visible = true;
    int left = 0, top = 0, width = 0, height = 0;
private:
    void complete();
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class ScriptedWebViewService : public WebViewService {
public:
    std::unique_ptr<WebView> create(Panel& host, std::string& why) override;
    bool refuse = false;              // act as a machine where no engine starts
    ScriptedWebView* last = nullptr;  // the view made last (owned by the caller)
};

} // namespace plat::ui
