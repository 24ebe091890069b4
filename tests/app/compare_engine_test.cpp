// The compare panel's web side with the real browser engine, which runs in a program of its own:
// it starts only when the web side is first opened, speaks Korean, follows a page's links (also
// those that ask for a new window) and the content its frames make, refuses downloads with a
// word, opens a page again whose process was ended, and ends a while after the web side was
// closed (opened within that while, the page is there at once).
#include "main_window_fixture.h"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <set>
#include <unistd.h>

#include "platform/core/text.h"
#include "platform/scene/text_edit.h"

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The processes below this one whose command line holds the text (its first word ends with it,
// for a text that starts with a slash), and whose parent's holds parentHas, each once.
std::set<pid_t> descendants(const std::string& commandHas, const std::string& parentHas = "")
{
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, std::string> command;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            int ppid = 0;
            if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) != 1)
                continue;
            parent[pid] = pid_t(ppid);
            std::string cmd = readAll("/proc/" + std::to_string(pid) + "/cmdline");
            std::replace(cmd.begin(), cmd.end(), '\0', ' ');
            command[pid] = cmd;
        }
        closedir(d);
    }
    std::set<pid_t> out;
    for (const auto& [pid, cmd] : command) {
        const std::string first = cmd.substr(0, cmd.find(' '));
        if (commandHas[0] == '/' ? !first.ends_with(commandHas) : cmd.find(commandHas) == std::string::npos)
            continue;
        if (!parentHas.empty() && command[parent[pid]].find(parentHas) == std::string::npos)
            continue;
        for (pid_t p = parent[pid]; p > 1; p = parent.count(p) ? parent[p] : 0)
            if (p == getpid()) {
                out.insert(pid);
                break;
            }
    }
    return out;
}

// The engine's page processes: forked by its zygote (they keep its command line, or name their
// own type in it, depending on the engine's start).
std::set<pid_t> pageProcesses() { return descendants("", "--type=zygote"); }

bool hasHangul(const std::string& utf8)
{
    const std::u16string s = plat::core::utf8ToUtf16(utf8);
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= 0xAC00 && c <= 0xD7A3; });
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
    // What a script gives in the page ("" after a long wait).
    std::string script(TMainForm& f, const std::string& text)
    {
        std::optional<std::string> result;
        f.WebBrowser()->runScript(text, [&](const std::string& r) { result = r; });
        pumpUntil([&] { return result.has_value(); }, 30000);
        return result.value_or("");
    }
    static plat::scene::TextEditBase* box(TMainForm& f)
    {
        return dynamic_cast<plat::scene::TextEditBase*>(f.Control("edtCompareMenuIE_Addr"));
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
    ASSERT_NE(f.WebBrowser(), nullptr) << "the browser engine is installed here";
    EXPECT_FALSE(f.WebBrowser()->engineRunning()) << "no engine before a page is shown";
    EXPECT_TRUE(descendants("/lumi-web").empty());
    form.reset();

    // A port where nothing answers: the engine's own error page.
    const std::string unreachable = "http://127.0.0.1:9/";
    TMainForm& g = openWebSide(unreachable);
    ASSERT_TRUE(g.IsCompareWeb());
    EXPECT_TRUE(g.WebBrowser()->engineRunning());
    EXPECT_EQ(descendants("/lumi-web").size(), 1u);
    ASSERT_TRUE(waitFor(unreachable));
    const std::string text = script(g, "document.body.innerText");
    EXPECT_TRUE(hasHangul(text)) << "the error page: " << text.substr(0, 300);
}

TEST_F(ComparePanelEngine, TheEngineEndsAWhileAfterTheWebSideClosedAndComesBackAtOnceBefore)
{
    plat::ui::setWebEngineLinger(std::chrono::milliseconds(1500));
    const std::string home = file("home.html", "<html><body>home</body></html>");
    TMainForm& f = openWebSide("file://" + home);
    ASSERT_TRUE(waitFor("file://" + home));
    const std::set<pid_t> engine = descendants("/lumi-web");
    ASSERT_EQ(engine.size(), 1u);

    // Closed and opened again within the while: the same engine, the home page at once.
    f.SetCompareWeb(false);
    completed.clear();
    f.SetCompareWeb(true);
    EXPECT_TRUE(waitFor("file://" + home));
    EXPECT_EQ(descendants("/lumi-web"), engine);

    // Closed for longer: the engine and every process of it end.
    f.SetCompareWeb(false);
    EXPECT_TRUE(pumpUntil([&] { return !f.WebBrowser()->engineRunning(); }, 30000));
    EXPECT_TRUE(pumpUntil([&] { return descendants("/QtWebEngineProcess").empty() && descendants("/lumi-web").empty(); }, 30000));

    // Opened again: a new engine at home.
    completed.clear();
    f.SetCompareWeb(true);
    EXPECT_TRUE(f.WebBrowser()->engineRunning());
    EXPECT_TRUE(waitFor("file://" + home));
    EXPECT_TRUE(messageTexts().empty()) << messageTexts().front();

    // Hidden with its panel (another mode) for longer than the while: shown again, the page
    // comes back where it was.
    const std::string other = file("other.html", "<html><body>other</body></html>");
    box(f)->setText(plat::core::utf8ToUtf16("file://" + other));
    f.CompareWebGo();
    ASSERT_TRUE(waitFor("file://" + other));
    f.SetCompare(false);
    EXPECT_TRUE(pumpUntil([&] { return !f.WebBrowser()->engineRunning(); }, 30000));
    completed.clear();
    f.SetCompare(true);
    f.SetCompareWeb(true);
    EXPECT_TRUE(waitFor("file://" + home)) << "the web side opens at home";
    plat::ui::setWebEngineLinger(std::chrono::milliseconds(60000));
}

TEST_F(ComparePanelEngine, LinksFramesAndDownloadsFollowTheRules)
{
    const std::string second = file("second.html", "<html><body>second</body></html>");
    // A frame made from a blob of the page's own tells the page, which shows it in its title; a
    // link asks for a new window; another saves a file.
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
    EXPECT_TRUE(pumpUntil([&] { return script(f, "document.title") == "blob frame"; }, 30000));

    // A download: refused, and said.
    script(f, "document.getElementById('dl').click()");
    EXPECT_TRUE(pumpUntil([&] {
        const auto m = messageTexts();
        return !m.empty() && m.back().find("lesson.zip") != std::string::npos;
    }, 30000)) << "the refused download is told";

    // The link that asks for a new window opens here.
    script(f, "document.getElementById('big').click()");
    EXPECT_TRUE(waitFor("file://" + second)) << "pages completed: " << completed.size();
    EXPECT_EQ(plat::core::utf16ToUtf8(box(f)->text()), "file://" + second);
    EXPECT_TRUE(f.WebBrowser()->goBack());
    EXPECT_TRUE(waitFor("file://" + first));
    f.SetCompare(false);
}

TEST_F(ComparePanelEngine, APageWhoseProcessWasEndedIsOpenedAgain)
{
    const std::string page = file("lesson.html", "<html><body>lesson</body></html>");
    TMainForm& f = openWebSide("file://" + page);
    ASSERT_TRUE(waitFor("file://" + page));
    const std::set<pid_t> pages = pageProcesses();
    ASSERT_EQ(pages.size(), 1u);
    completed.clear();
    ASSERT_EQ(kill(*pages.begin(), SIGKILL), 0);   // as the system does when memory runs out
    EXPECT_TRUE(waitFor("file://" + page)) << "the page is loaded again";
    EXPECT_NE(pageProcesses(), pages);
    EXPECT_TRUE(f.IsCompareWeb());
    EXPECT_TRUE(f.pnlWB()->visible());
    EXPECT_TRUE(messageTexts().empty()) << messageTexts().front();
}

TEST_F(ComparePanelEngine, AnEngineThatEndsByItselfIsStartedAgainAtItsPage)
{
    const std::string page = file("lesson.html", "<html><body>lesson</body></html>");
    TMainForm& f = openWebSide("file://" + page);
    ASSERT_TRUE(waitFor("file://" + page));
    const std::set<pid_t> engine = descendants("/lumi-web");
    ASSERT_EQ(engine.size(), 1u);
    completed.clear();
    ASSERT_EQ(kill(*engine.begin(), SIGKILL), 0);
    EXPECT_TRUE(waitFor("file://" + page)) << "the page is opened again in a new engine";
    EXPECT_TRUE(f.WebBrowser()->engineRunning());
    EXPECT_TRUE(messageTexts().empty()) << messageTexts().front();
}

} // namespace
