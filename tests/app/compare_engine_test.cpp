// The compare panel's web side with the real browser engine: it starts only when the web side is
// first opened, speaks Korean, follows a page's links (also those that ask for a new window) and
// the content its frames make, refuses downloads with a word, opens a page again whose process was
// ended, and keeps the keys typed into it.
#include "main_window_fixture.h"

#include <csignal>
#include <fstream>

#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include "platform/core/text.h"
#include "platform/scene/text_edit.h"

namespace {

// The program's engine module (this test links the engine's library itself, to reach the view).
bool engineInProcess()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("LumiWeb.so") != std::string::npos)
            return true;
    return false;
}

bool hasHangul(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

struct ComparePanelEngine : MainWindowFixture {
    std::vector<std::string> completed;

    // The window with the real engine, the web side open at home.
    TMainForm& openWebSide(const std::string& home)
    {
        scopedWebPages.reset();
        TMainForm& f = create();
        showAndWaitReady();
        EXPECT_NE(f.WebBrowser(), nullptr) << "the browser engine is installed here";
        Config->Common.DefaultURL = home;
        f.SetCompare(true);
        if (f.WebBrowser())
            watchPages(f);
        f.SetCompareWeb(true);
        return f;
    }
    void watchPages(TMainForm& f)
    {
        f.WebBrowser()->onDocumentComplete = [this, &f](const std::string& url) {
            completed.push_back(url);
            f.WebBrowserDocumentComplete(url);
        };
    }
    bool waitFor(const std::string& url, int ms = 60000)
    {
        return pumpUntil([&] { return std::find(completed.begin(), completed.end(), url) != completed.end(); }, ms);
    }
    static QWebEngineView* view()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* v = qobject_cast<QWebEngineView*>(w))
                return v;
        return nullptr;
    }
    std::string file(const std::string& name, const std::string& html)
    {
        const std::string path = home.path() + "/" + name;
        std::ofstream(path) << html;
        return path;
    }
};

TEST_F(ComparePanelEngine, TheEngineStartsWithTheWebSideAndSpeaksKorean)
{
    scopedWebPages.reset();
    TMainForm& f = create();
    showAndWaitReady();
    f.SetCompare(true);
    EXPECT_FALSE(engineInProcess()) << "no engine before a page is shown";
    form.reset();

    // A port where nothing answers: the engine's own error page.
    const std::string unreachable = "http://127.0.0.1:9/";
    TMainForm& g = openWebSide(unreachable);
    ASSERT_TRUE(g.IsCompareWeb());
    EXPECT_TRUE(engineInProcess());
    ASSERT_TRUE(waitFor(unreachable));
    QWebEngineView* v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(hasHangul(v->pageAction(QWebEnginePage::Back)->text())) << v->pageAction(QWebEnginePage::Back)->text().toStdString();
    QString text;
    v->page()->toPlainText([&](const QString& t) { text = t.isEmpty() ? QString(" ") : t; });
    ASSERT_TRUE(pumpUntil([&] { return !text.isEmpty(); }, 20000));
    EXPECT_TRUE(hasHangul(text)) << "the error page: " << text.left(300).toStdString();
}

TEST_F(ComparePanelEngine, LinksFramesAndDownloadsFollowTheRulesAndKeysStayInThePage)
{
    const std::string second = file("second.html", "<html><body>second</body></html>");
    // A frame made from a blob of the page's own tells the page, which shows it in its title; a
    // link over the top of the page asks for a new window; another saves a file.
    const std::string first = file("first.html", R"(<html><head><title>start</title><script>
        addEventListener('message', e => { document.title = e.data; });
        onload = () => {
            const b = new Blob(['<script>parent.postMessage("blob frame", "*")<\/script>'], {type: 'text/html'});
            document.getElementById('f').src = URL.createObjectURL(b);
        };
        </script></head><body style="margin:0">
        <a id="big" href="second.html" target="_blank" style="display:block;height:300px;background:#2050c0">open</a>
        <a id="dl" href="data:application/octet-stream;base64,AAAA" download="lesson.zip">save</a>
        <input id="box"><iframe id="f"></iframe></body></html>)");
    TMainForm& f = openWebSide("file://" + first);
    ASSERT_TRUE(waitFor("file://" + first));
    QWebEngineView* v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return v->title() == "blob frame"; }, 30000)) << "title " << v->title().toStdString();

    // Keys typed into the page are the page's: the arrows do not zoom the camera.
    v->page()->runJavaScript("document.getElementById('box').focus()");
    // Clicks go where the window system puts them: to the page's own window.
    QWindow* pageWindow = v->window()->windowHandle();
    ASSERT_NE(pageWindow, nullptr);
    QTest::mouseClick(pageWindow, Qt::LeftButton, {}, QPoint(40, 320));
    pumpUntil([] { return false; }, 300);
    const float zoom = f.FVideoCap->Zoom();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(pageWindow, Qt::Key_Up);   // where the window system sends them now
    pumpUntil([] { return false; }, 200);
    EXPECT_FLOAT_EQ(f.FVideoCap->Zoom(), zoom);

    // A download: refused, and said.
    v->page()->runJavaScript("document.getElementById('dl').click()");
    EXPECT_TRUE(pumpUntil([&] {
        const auto m = messageTexts();
        return !m.empty() && m.back().find("lesson.zip") != std::string::npos;
    }, 30000)) << "the refused download is told";

    // The link that asks for a new window opens here.
    QTest::mouseClick(pageWindow, Qt::LeftButton, {}, QPoint(40, 150));
    EXPECT_TRUE(waitFor("file://" + second)) << "pages completed: " << completed.size();
    auto* box = dynamic_cast<plat::scene::TextEditBase*>(f.Control("edtCompareMenuIE_Addr"));
    EXPECT_EQ(plat::core::utf16ToUtf8(box->text()), "file://" + second);
    f.SetCompare(false);
}

TEST_F(ComparePanelEngine, APageWhoseProcessWasEndedIsOpenedAgain)
{
    const std::string page = file("lesson.html", "<html><body>lesson</body></html>");
    TMainForm& f = openWebSide("file://" + page);
    ASSERT_TRUE(waitFor("file://" + page));
    QWebEngineView* v = view();
    ASSERT_NE(v, nullptr);
    const qint64 pid = v->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    completed.clear();
    ASSERT_EQ(kill(pid_t(pid), SIGKILL), 0);   // as the system does when memory runs out
    EXPECT_TRUE(waitFor("file://" + page)) << "the page is loaded again";
    EXPECT_NE(v->page()->renderProcessPid(), pid);
    EXPECT_TRUE(f.IsCompareWeb());
    EXPECT_TRUE(f.pnlWB()->visible());
    EXPECT_TRUE(messageTexts().empty()) << messageTexts().front();
}

} // namespace
