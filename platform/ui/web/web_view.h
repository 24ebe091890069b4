#pragma once
// An embedded web page in a panel of a form: navigation, stop, back and forward, the current
// address and a document-complete event. The real page is a browser engine in a program of its
// own; a test may install a scripted one. Where no engine can start, creating a view gives nullptr and the caller goes on
// without the page.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::ui {

class Panel;

class WebView {
public:
    virtual ~WebView() = default;
    // Gets the page ready to be shown: the browser engine starts at the first call, so that a
    // program that never shows a page never pays for it. False where it cannot start here (no
    // usable graphics); why says so in English for the log. Until it opened, the other calls do
    // nothing.
    virtual bool open(std::string& why) = 0;
    // Loads an address that webAddressFor accepted. Navigations the page itself starts (links,
    // scripts) are held to the same rule; its sub-frames may also show blob: and data: content.
    virtual void navigate(const std::string& url) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    // False when there is no page to go to.
    virtual bool goBack() = 0;
    virtual bool goForward() = 0;
    // The address of the page shown (after redirects and links).
    virtual std::string locationUrl() const = 0;
    // Pixels of the host panel.
    virtual void setBounds(int left, int top, int width, int height) = 0;
    // For tests: runs a script in the page and gives what it returned, as text (nothing where no
    // page runs); whether the browser engine runs for this view now.
    virtual void runScript(const std::string& script, std::function<void(const std::string&)> done) {}
    virtual bool engineRunning() const { return false; }

    // A page finished loading (also an error page): its address.
    std::function<void(const std::string& url)> onDocumentComplete;
    // The page's process ended (it crashed, or the system ended it for memory). reloading: the
    // view opens the page again by itself; false when it ended again soon after such a reload (the
    // view then stays empty until the page is asked for again).
    std::function<void(bool reloading)> onPageProcessEnded;
    // The page asked to save a file; the view saves nothing. The file's name as the page gave it.
    std::function<void(const std::string& fileName)> onDownloadRefused;
};

// The address to load for a typed text, or "" when it may not be opened: http and https
// addresses as they stand, a text without a scheme as https, "about:blank", and local files
// ("file:" addresses or absolute paths) that exist. Blanks around the text are removed; an empty
// text gives "about:blank".
std::string webAddressFor(const std::string& typed);
// Whether a page may go to this address by itself: http, https, file, about:blank and data in
// the page itself (topLevel); its sub-frames may also show blob: content and about:srcdoc.
bool webNavigationAllowed(const std::string& url, bool topLevel = true);

class WebViewService {
public:
    virtual ~WebViewService() = default;
    // A view filling nothing yet inside the panel, at "about:blank"; nullptr when no engine is
    // installed here (why says so in English for the log). The engine itself starts when the view
    // is first opened.
    virtual std::unique_ptr<WebView> create(Panel& host, std::string& why) = 0;
};

// The service in force: the browser engine's unless a test installed another.
WebViewService& webViews();
// How long the browser engine stays after its page was hidden (a minute unless a test or a
// benchmark says otherwise): shown again within that time, the page is there at once; after it,
// the engine ends and gives its memory back.
void setWebEngineLinger(std::chrono::milliseconds linger);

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
// each load at once (through the main-thread dispatcher, as an engine would, later). It fills its
// panel with a widget that takes the keyboard as a page does.
class ScriptedWebView : public WebView {
public:
    explicit ScriptedWebView(Panel& host);
    ~ScriptedWebView() override;
    bool open(std::string& why) override;
    void navigate(const std::string& url) override;
    void reload() override;
    void stop() override { ++stops; }
    bool goBack() override;
    bool goForward() override;
    std::string locationUrl() const override;
    void setBounds(int left, int top, int width, int height) override;
    // Gives the page the keyboard focus, as a click into it does.
    void takeFocus();

    std::vector<std::string> loads;   // every navigate and reload, in order
    std::vector<std::string> history;
    size_t current = 0;
    int stops = 0;
    int opens = 0;
    bool refuseOpen = false;          // act as a machine whose graphics cannot draw a page
    std::function<void()> onOpen;     // called as open begins (where an engine would start)
    int left = 0, top = 0, width = 0, height = 0;
private:
    void complete();
    struct Surface;
    std::unique_ptr<Surface> surface;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class ScriptedWebViewService : public WebViewService {
public:
    std::unique_ptr<WebView> create(Panel& host, std::string& why) override;
    bool refuse = false;              // act as a machine where no engine is installed
    bool refuseOpen = false;          // given to each view made
    ScriptedWebView* last = nullptr;  // the view made last (owned by the caller)
};

} // namespace plat::ui
