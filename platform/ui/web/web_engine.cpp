// The browser engine's module: the page over the toolkit's engine, in a window of its own.
//
// The engine's view is drawn through GL composition, and a window that holds one is composed
// through GL as a whole, which without a graphics device runs in software on every frame of the
// camera picture beside it. So the view lives in a window of its own, a child window of its
// panel: only the page is composed that way, and only while it is shown.
#include "platform/ui/web/engine_module.h"
#include "platform/ui/web/web_view.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstring>
#include <map>
#include <string_view>
#include <optional>

namespace plat::ui {

namespace {

std::string text(const QString& s) { return s.toStdString(); }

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
// sites are asked for. Its error pages follow the language switch the program gives it.
void prepareEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static QTranslator texts;
    if (texts.load(QLocale(QLocale::Korean, QLocale::SouthKorea), "qtwebengine", "_",
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&texts);
    static MenuTexts menu;
    QCoreApplication::installTranslator(&menu);
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage("ko-KR,ko;q=0.9,en;q=0.5");
}

class Page : public QWebEnginePage {
public:
    Page(const WebEngineSupport& s, QObject* parent) : QWebEnginePage(parent), support(s) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return support.navigationAllowed(text(url.toString()), isMainFrame);
    }

private:
    const WebEngineSupport support;
};

// A page process that ends again this soon after the view reloaded it is not reloaded again.
constexpr std::chrono::seconds kReloadQuiet{30};

class EngineWebView : public WebView, public QObject {
public:
    EngineWebView(QWidget* host, const WebEngineSupport& s) : support(s), panel(host)
    {
        prepareEngine();
        // The page's own window. The view goes in first: the window is made anew when a view
        // that needs GL composition joins it, and only then is it placed into the panel's.
        window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setProperty(kTakesEveryKeyProperty, true);   // its keys belong to the page
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        view = new QWebEngineView(window);
        page = new Page(support, view);
        view->setPage(page);
        view->setFocusPolicy(Qt::StrongFocus);
        view->setUrl(QUrl("about:blank"));   // makes the view's drawing part now, not after embedding
        panel->winId();
        window->installEventFilter(this);
        embed();

        // A window inside another counts as part of the outer one for the toolkit's widgets, whose
        // focused widget would then take the page's keys: while the page's window has the
        // keyboard, it is the active one.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, view, [this](QWindow* focus) {
            if (window && focus && focus == window->windowHandle() && QApplication::activeWindow() != window)
                QApplication::setActiveWindow(window);
        });
        QObject::connect(view, &QWebEngineView::loadFinished, view, [this](bool) {
            if (onDocumentComplete)
                onDocumentComplete(locationUrl());
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                             pageProcessEnded(status, code);
                         });
        // A link or a script that asks for a new window is shown here, by the same rule.
        QObject::connect(page, &QWebEnginePage::newWindowRequested, view, [this](QWebEngineNewWindowRequest& r) {
            const QUrl url = r.requestedUrl();
            if (support.navigationAllowed(text(url.toString()), true))
                page->setUrl(url);
        });
        QObject::connect(page->profile(), &QWebEngineProfile::downloadRequested, view,
                         [this](QWebEngineDownloadRequest* d) {
                             if (d->page() != page)
                                 return;
                             const std::string name = text(d->downloadFileName());
                             d->cancel();
                             support.log("web page: a download was refused (" + name + ")");
                             if (onDownloadRefused)
                                 onDownloadRefused(name);
                         });
        panel->installEventFilter(this);
        place();
    }
    ~EngineWebView() override
    {
        if (panel)
            panel->removeEventFilter(this);
        view->stop();
        delete window.data();   // the view and its page are inside
        delete frame.data();
    }

    bool open(std::string&) override { return true; }
    void navigate(const std::string& url) override
    {
        if (support.navigationAllowed(url, true))
            view->setUrl(QUrl(QString::fromStdString(url)));
    }
    void reload() override { view->reload(); }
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
    std::string locationUrl() const override { return text(view->url().toString()); }
    void setBounds(int l, int t, int w, int h) override
    {
        bounds = QRect(l, t, std::max(1, w), std::max(1, h));
        place();
    }

protected:
    // The page's window is shown and hidden with its panel (a hidden page draws nothing).
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == panel && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            place();
        else if (o == window && e->type() == QEvent::WinIdChange)
            embed();   // the window was made anew: into the panel again
        else if (window && o == window->windowHandle() && e->type() == QEvent::MouseButtonPress)
            window->windowHandle()->requestActivate();   // a click into the page gives it the keyboard
        return false;
    }

private:
    // The window becomes a child window of the panel's, through a plain window between them: a
    // widget's window right inside another widget's counts as part of the outer one, which would
    // then take the page's clicks' focus and its keys.
    void embed()
    {
        if (!window || !panel)
            return;
        if (!frame) {
            frame = new QWindow();
            frame->setParent(panel->windowHandle());
        }
        window->winId();
        QWindow* inside = window->windowHandle();
        if (!inside || inside->parent() == frame)
            return;
        inside->setParent(frame);
        inside->installEventFilter(this);
    }

    void place()
    {
        if (!window || !frame)
            return;
        const QRect inside(0, 0, bounds.width(), bounds.height());
        frame->setGeometry(bounds);
        window->setGeometry(inside);
        view->setGeometry(inside);
        const bool shown = panel && panel->isVisible();
        frame->setVisible(shown);
        if (shown != window->isVisible())
            window->setVisible(shown);
    }

    void pageProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int code)
    {
        if (status == QWebEnginePage::NormalTerminationStatus)
            return;
        const auto now = std::chrono::steady_clock::now();
        const bool reloading = !reloadedAt || now - *reloadedAt > kReloadQuiet;
        support.log("web page: the page process ended (status " + std::to_string(int(status)) + ", code "
                    + std::to_string(code) + ")" + (reloading ? "; the page is opened again" : ""));
        if (reloading) {
            reloadedAt = now;
            view->reload();
        }
        if (onPageProcessEnded)
            onPageProcessEnded(reloading);
    }

    const WebEngineSupport support;
    QPointer<QWidget> panel;
    QPointer<QWidget> window;
    QPointer<QWindow> frame;
    QWebEngineView* view = nullptr;
    Page* page = nullptr;
    QRect bounds{0, 0, 1, 1};
    std::optional<std::chrono::steady_clock::time_point> reloadedAt;
};

} // namespace

} // namespace plat::ui

extern "C" __attribute__((visibility("default"))) plat::ui::WebView*
lumiWebEngineCreate(QWidget* panel, const plat::ui::WebEngineSupport& support)
{
    return new plat::ui::EngineWebView(panel, support);
}
