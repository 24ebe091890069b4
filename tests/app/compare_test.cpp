// The compare panel beside the camera picture: its picture side (open, quarter turns), its web side
// (home address, typed addresses, links, back and forward, a page process that ends, a refused
// download, a machine without a browser engine), the splitter, the panel across the modes, and the
// keys that belong to the address box and the page. The page here is scripted; the real engine is
// in compare_engine_test.cpp.
#include "main_window_fixture.h"

#include <algorithm>
#include <fstream>

#include <QWidget>

#include "board/u_KESTACanvas.h"
#include "platform/core/dispatcher.h"
#include "platform/core/text.h"
#include "platform/gfx/codec.h"
#include "platform/scene/shapes.h"
#include "platform/scene/text_edit.h"
#include "platform/ui/web/web_view.h"
#include "support/damaged_picture_files.h"

namespace {

constexpr int kVirtualReturnKey = 0x0D, kUp = 0x26, kDown = 0x28, kF10 = 0x79;
const char* const kAddressRefused = "이 주소는 열 수 없습니다.";

struct ComparePanel : MainWindowFixture {
    plat::ui::ScriptedWebViewService& pages = webPages;

    TMainForm& ready()
    {
        TMainForm& f = create();
        showAndWaitReady();
        return f;
    }
    plat::ui::ScriptedWebView& page() { return *pages.last; }
    plat::scene::TextEditBase& address()
    {
        return *dynamic_cast<plat::scene::TextEditBase*>(form->Control("edtCompareMenuIE_Addr"));
    }
    plat::scene::Image& viewer() { return *dynamic_cast<plat::scene::Image*>(form->Control("ivCompare")); }
    bool shown(const char* name) { return form->Control(name)->isShown(); }
    void settle() { pumpUntil([] { return plat::core::Dispatcher::main().processPending() == 0; }, 2000); }
    // Types into the address box and presses Enter there.
    void go(const std::u16string& text)
    {
        auto d = driver();
        address().setText(u"");
        ASSERT_TRUE(d.click(&address())) << d.lastError();
        d.typeText(text);
        d.key(kVirtualReturnKey, u"\r");
        settle();
    }
};

TEST_F(ComparePanel, TheCompareButtonOpensThePictureSideAtHalfTheWidthBesideTheCamera)
{
    TMainForm& f = ready();
    EXPECT_FALSE(f.IsCompareVisible()) << "closed after the first show";
    const auto videoBefore = f.pnlVideo()->bounds();
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19)) << d.lastError();
    ASSERT_TRUE(f.IsCompareVisible());
    EXPECT_TRUE(shown("SplitterCompare"));
    EXPECT_TRUE(shown("LayoutCompareMenuImage"));
    EXPECT_FALSE(shown("LayoutCompareMenuIE"));
    EXPECT_NEAR(f.Control("LayoutCompare")->width(), f.Control("LayoutCompare")->parent()->width() / 2, 1);
    const auto video = f.pnlVideo()->bounds();
    EXPECT_GT(video.left, videoBefore.left + 100) << "the camera picture moves to the right half";
    EXPECT_LT(video.width(), videoBefore.width());

    // Showing it again while it is shown changes nothing (the web side stays).
    ASSERT_TRUE(d.clickTag(402)) << d.lastError();
    const float width = f.Control("LayoutCompare")->width();
    f.SetCompare(true);
    EXPECT_TRUE(shown("LayoutCompareMenuIE"));
    EXPECT_EQ(f.Control("LayoutCompare")->width(), width);

    ASSERT_TRUE(d.clickTag(19)) << d.lastError();
    EXPECT_FALSE(f.IsCompareVisible());
    EXPECT_FALSE(f.pnlWB()->visible()) << "the page goes with the panel";
    EXPECT_EQ(f.pnlVideo()->bounds(), videoBefore);
    ASSERT_TRUE(d.clickTag(19)) << d.lastError();
    EXPECT_TRUE(shown("LayoutCompareMenuImage")) << "the panel always opens on the picture side";
    ASSERT_TRUE(d.clickTag(404)) << d.lastError();
    EXPECT_FALSE(f.IsCompareVisible());
}

TEST_F(ComparePanel, APictureOpensFromTheCaptureFolderAndFourQuarterTurnsBringItBack)
{
    ready();
    const std::string file = home.path() + "/page.png";
    plat::gfx::Bitmap picture(40, 20, 0xFF0000FFu);
    picture.setPixel(0, 0, 0xFFFF0000u);
    ASSERT_TRUE(plat::gfx::writePicture(picture, file));
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    dialogs.pushCancel();
    ASSERT_TRUE(d.clickTag(401));
    EXPECT_TRUE(viewer().bitmap().empty()) << "a cancelled dialog changes nothing";
    dialogs.pushText(file);
    ASSERT_TRUE(d.clickTag(401));
    ASSERT_EQ(dialogs.log().back().kind, "open");
    EXPECT_EQ(dialogs.log().back().file.initialDir, Config->Common.WorkPath.PathCapture);
    ASSERT_EQ(viewer().bitmap().width(), 40);
    const plat::gfx::Bitmap first = viewer().bitmap();

    ASSERT_TRUE(d.clickTag(403));
    EXPECT_EQ(viewer().bitmap().width(), 20);
    EXPECT_EQ(viewer().bitmap().height(), 40);
    EXPECT_EQ(viewer().bitmap().pixel(19, 0), first.pixel(0, 0)) << "a quarter turn clockwise";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(d.clickTag(403));
    EXPECT_TRUE(samePixels(viewer().bitmap(), first));

}

// A picture that cannot be read (not a picture, cut short in any format, its middle gone) is told
// with its file, and the picture side keeps the picture it shows.
TEST_F(ComparePanel, APictureThatCannotBeReadIsToldAndThePictureSideKeepsItsPicture)
{
    ready();
    const std::string good = home.path() + "/page.png";
    ASSERT_TRUE(plat::gfx::writePicture(plat::gfx::Bitmap(40, 20, 0xFF0000FFu), good));
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    dialogs.pushText(good);
    ASSERT_TRUE(d.clickTag(401));
    ASSERT_EQ(viewer().bitmap().width(), 40);
    const plat::gfx::Bitmap first = viewer().bitmap();

    std::vector<std::string> files = {home.path() + "/not-a-picture.png", home.path() + "/missing.jpg"};
    std::ofstream(files[0]) << "not a picture";
    for (const std::string& f : test_support::writeDamagedPictures(home.path(), {".jpg", ".png", ".bmp", ".tif", ".gif"}))
        files.push_back(f);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const size_t told = messageTexts().size();
        dialogs.pushText(file);
        ASSERT_TRUE(d.clickTag(401));
        ASSERT_EQ(messageTexts().size(), told + 1) << "not ignored without a word";
        EXPECT_EQ(messageTexts().back().rfind("그림을 열지 못했습니다.", 0), 0u) << messageTexts().back();
        EXPECT_EQ(messageTexts().back().substr(messageTexts().back().size() - file.size()), file);
        EXPECT_TRUE(samePixels(viewer().bitmap(), first));
        EXPECT_TRUE(shown("LayoutCompareMenuImage"));
        EXPECT_FALSE(form->FBusy);
    }
}

TEST_F(ComparePanel, TheWebSideStartsAtTheHomeAddressEachTimeAndOpensOnlyWebAddressesAndLocalFiles)
{
    TMainForm& f = ready();
    Config->Common.DefaultURL = "www.example.org";
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    ASSERT_TRUE(d.clickTag(402));
    settle();
    EXPECT_TRUE(f.pnlWB()->visible());
    EXPECT_EQ(page().loads, (std::vector<std::string>{"about:blank", "about:blank", "https://www.example.org"}))
        << "cleared when the panel opened on the picture side, then cleared and sent home";
    EXPECT_EQ(page().width, f.pnlWB()->bounds().width());
    EXPECT_GT(page().width, 100);
    EXPECT_EQ(plat::core::utf16ToUtf8(address().text()), "https://www.example.org") << "the address follows the page";

    ASSERT_TRUE(d.clickTag(408));
    EXPECT_TRUE(shown("LayoutCompareMenuImage"));
    EXPECT_FALSE(f.pnlWB()->visible());
    ASSERT_TRUE(d.clickTag(402));
    settle();
    EXPECT_EQ(page().loads.size(), 6u) << "every switch clears the page and starts at home again";
    EXPECT_EQ(page().loads.back(), "https://www.example.org");

    const std::string local = home.path() + "/lesson page.html";
    std::ofstream(local) << "<html><body>page</body></html>";
    struct Typed {
        std::u16string text;
        const char* loaded;   // nullptr: nothing is opened
    } typed[] = {
        {u"  http://example.com/a?b=1  ", "http://example.com/a?b=1"},
        {u"example.com:8080/x", "https://example.com:8080/x"},
        {u"", "about:blank"},
        {u"javascript:alert(1)", nullptr},
        {u"ftp://example.com/file", nullptr},
        {u"file:///etc/no-such-file", nullptr},
    };
    for (const auto& t : typed) {
        const size_t before = page().loads.size(), told = messageTexts().size();
        go(t.text);
        if (t.loaded) {
            ASSERT_EQ(page().loads.size(), before + 1) << plat::core::utf16ToUtf8(t.text);
            EXPECT_EQ(page().loads.back(), t.loaded);
            EXPECT_EQ(messageTexts().size(), told);
        } else {
            EXPECT_EQ(page().loads.size(), before) << plat::core::utf16ToUtf8(t.text);
            ASSERT_EQ(messageTexts().size(), told + 1) << "a refused address is told";
            EXPECT_EQ(messageTexts().back().rfind(kAddressRefused, 0), 0u) << messageTexts().back();
            EXPECT_NE(messageTexts().back().find(plat::core::utf16ToUtf8(t.text)), std::string::npos);
        }
    }
    const size_t told = messageTexts().size();
    go(plat::core::utf8ToUtf16(local));
    EXPECT_EQ(page().loads.back(), "file://" + home.path() + "/lesson%20page.html");
    EXPECT_EQ(plat::ui::webAddressFor("/no/such/file.html"), "");

    // Back and forward walk the pages and the address box follows; at the ends nothing happens.
    const std::string last = page().locationUrl();
    ASSERT_TRUE(d.clickTag(405));
    settle();
    EXPECT_NE(page().locationUrl(), last);
    EXPECT_EQ(plat::core::utf16ToUtf8(address().text()), page().locationUrl() == "about:blank" ? "" : page().locationUrl());
    ASSERT_TRUE(d.clickTag(406));
    settle();
    EXPECT_EQ(page().locationUrl(), last);
    ASSERT_TRUE(d.clickTag(406));
    settle();
    EXPECT_EQ(page().locationUrl(), last);
    EXPECT_EQ(messageTexts().size(), told);
}

TEST_F(ComparePanel, TheSplitterSharesTheWorkAreaAndKeepsBothSidesVisible)
{
    TMainForm& f = ready();
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    auto* splitter = f.Control("SplitterCompare");
    auto* picture = f.Control("ivCompare");
    const float width = f.Control("LayoutCompare")->width();
    const auto video = f.pnlVideo()->bounds();
    // A drag from the splitter to a point over the picture side, 100 pixels to the left.
    const float over = splitter->absoluteRect().left + 2 - 100 - picture->absoluteRect().left;
    ASSERT_TRUE(d.pressAt(splitter, {2, 100})) << d.lastError();
    ASSERT_TRUE(d.moveTo(picture, {over, 100})) << d.lastError();
    ASSERT_TRUE(d.releaseAt(splitter, {2, 100})) << d.lastError() << " (the splitter follows the pointer)";
    EXPECT_NEAR(f.Control("LayoutCompare")->width(), width - 100, 1);
    EXPECT_NEAR(f.pnlVideo()->bounds().left, video.left - 100, 2);
    EXPECT_GT(f.pnlVideo()->bounds().width(), video.width());

    ASSERT_TRUE(d.clickTag(402)) << d.lastError();
    settle();
    EXPECT_EQ(page().width, f.pnlWB()->bounds().width()) << "the page fills its panel";
    EXPECT_EQ(page().height, f.pnlWB()->bounds().height());
    ASSERT_TRUE(d.clickTag(408)) << d.lastError();

    ASSERT_TRUE(d.pressAt(splitter, {2, 100}));
    ASSERT_TRUE(d.moveTo(picture, {1, 100}));
    ASSERT_TRUE(d.releaseAt(splitter, {2, 100})) << d.lastError();
    EXPECT_EQ(f.Control("LayoutCompare")->width(), 20) << "never narrower than its minimum";
}

// No engine installed, or one whose window cannot be drawn here (no usable GL): the web side says
// so and the picture side stays; the camera goes on.
// The browser takes a while to start at the first opening: the web side is on the screen with
// its loading text before that begins, and the page's panel covers the text once it runs.
TEST_F(ComparePanel, TheWebSideShowsItsLoadingTextBeforeTheBrowserStarts)
{
    TMainForm& f = ready();
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    auto* loading = dynamic_cast<plat::scene::Text*>(f.Control("txtWebLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text(), "웹 페이지를 여는 중입니다...");
    EXPECT_FALSE(loading->isShown());
    bool textShown = false, webToolbarShown = false;
    page().onOpen = [&] {
        textShown = loading->isShown() && loading->absoluteRect().width() > 100;
        webToolbarShown = shown("LayoutCompareMenuIE") && !shown("LayoutCompareMenuImage");
    };
    ASSERT_TRUE(d.clickTag(402));
    settle();
    EXPECT_EQ(page().opens, 1);
    EXPECT_TRUE(textShown) << "the loading text is on the web side before the browser starts";
    EXPECT_TRUE(webToolbarShown);
    EXPECT_TRUE(f.pnlWB()->visible()) << "then the page's panel covers it";
    EXPECT_EQ(page().loads.back(), plat::ui::webAddressFor(Config->Common.DefaultURL));
}

TEST_F(ComparePanel, WithoutABrowserEngineTheUserIsToldAndThePictureSideStays)
{
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "an engine that cannot draw here" : "no engine installed");
        pages.refuse = !installed;
        pages.refuseOpen = installed;
        const size_t told = messageTexts().size();
        TMainForm& f = ready();
        EXPECT_EQ(f.WebBrowser() != nullptr, installed);
        auto d = driver();
        ASSERT_TRUE(d.clickTag(19));
        ASSERT_TRUE(d.clickTag(402));
        EXPECT_TRUE(shown("LayoutCompareMenuImage"));
        EXPECT_FALSE(f.pnlWB()->visible());
        ASSERT_EQ(messageTexts().size(), told + 1);
        EXPECT_EQ(messageTexts().back(), "이 컴퓨터에서는 웹 페이지를 열 수 없어 그림 보기로 돌아갑니다.");
        EXPECT_TRUE(f.FVideoCap->Previewing());
        ASSERT_TRUE(d.clickTag(19));
        EXPECT_FALSE(f.IsCompareVisible());
        form.reset();
    }
}

// The panel belongs to the preview area: the drawing board and the player have the whole work
// area (a stroke on its left half reaches the board), and the panel comes back as it was.
TEST_F(ComparePanel, OtherModesHaveTheWholeWorkAreaAndThePanelComesBackAsItWas)
{
    TMainForm& f = ready();
    Config->Common.DefaultURL = "www.example.org";
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    const auto body = f.Control("RectBody")->absoluteRect();
    auto fillsBody = [&](const char* name) {
        const auto r = f.Control(name)->absoluteRect();
        return r.left == body.left && r.width() == body.width();
    };
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "web side" : "picture side");
        if (web) {
            ASSERT_TRUE(d.clickTag(402));
            settle();
        }
        const auto video = f.pnlVideo()->bounds();
        const size_t loads = web ? page().loads.size() : 0;

        ASSERT_TRUE(d.click("btnMenuDraw")) << d.lastError();
        ASSERT_EQ(f.FCustomMenuKind, cmkDraw);
        EXPECT_FALSE(f.IsCompareVisible());
        EXPECT_FALSE(shown("SplitterCompare"));
        EXPECT_FALSE(f.pnlWB()->visible());
        EXPECT_TRUE(fillsBody("LayoutCanvas")) << "the board has the whole width";
        const size_t strokes = f.FKESTACanvas->Objects().size();
        TvgObject* area = f.Control("LayoutCanvas");
        const plat::scene::Point from{area->width() / 8, area->height() / 2};
        ASSERT_TRUE(d.pressAt(area, from)) << d.lastError();
        for (int i = 1; i <= 10; ++i)
            ASSERT_TRUE(d.moveTo(area, {from.x + 20.f * i, from.y})) << d.lastError();
        ASSERT_TRUE(d.releaseAt(area, {from.x + 200, from.y})) << d.lastError();
        EXPECT_TRUE(pumpUntil([&] { return f.FKESTACanvas->Objects().size() == strokes + 1; }, 5000))
            << "a stroke on the left half is drawn on the board";
        ASSERT_TRUE(d.click("btnMenuDraw_Exit")) << d.lastError();
        ASSERT_TRUE(waitPreviewStarted(previewStarts - 1));

        dialogs.pushCancel();   // the player's file dialog
        ASSERT_TRUE(d.click("btnMenuPlayer")) << d.lastError();
        ASSERT_EQ(f.FCustomMenuKind, cmkPlayer);
        settle();
        EXPECT_FALSE(f.IsCompareVisible());
        EXPECT_FALSE(f.pnlWB()->visible());
        EXPECT_TRUE(fillsBody("LayoutPlayer")) << "the player has the whole width";
        ASSERT_TRUE(d.click("btnMenuPlayer_Exit")) << d.lastError();
        settle();

        ASSERT_EQ(f.FCustomMenuKind, cmkPreview);
        EXPECT_TRUE(f.IsCompareVisible()) << "back with the preview";
        EXPECT_TRUE(shown("SplitterCompare"));
        EXPECT_EQ(f.IsCompareWeb(), web) << "on the side it was on";
        EXPECT_EQ(f.pnlWB()->visible(), web);
        EXPECT_EQ(f.pnlVideo()->bounds(), video) << "the camera picture beside it as before";
        if (web)
            EXPECT_EQ(page().loads.size(), loads) << "the page as it was, not loaded again";
    }
}

// While the keyboard focus is in the address box or in the page, every key is theirs: no hot key
// acts on it, whatever it is. Elsewhere the hot keys work as ever.
TEST_F(ComparePanel, KeysTypedIntoTheAddressBoxOrThePageAreNoHotKeys)
{
    TMainForm& f = ready();
    TCustomVideoCap& cap = *f.FVideoCap;
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    ASSERT_TRUE(d.clickTag(402));
    settle();
    auto press = [&](int vk, const std::u16string& text = {}) {
        d.keyPress(vk, text);
        d.keyRelease(vk, text);
        settle();
    };
    auto tryEveryKey = [&] {
        const float zoom = cap.Zoom();
        for (int vk : {kUp, kUp, kDown, kF10})
            press(vk);
        for (char16_t c : std::u16string(u"cadtp "))
            press(0, std::u16string(1, c));
        EXPECT_FLOAT_EQ(cap.Zoom(), zoom) << "the arrows zoomed";
        EXPECT_TRUE(cap.Previewing()) << "the space paused";
        EXPECT_EQ(cap.VideoRotate(), vrtNone);
        EXPECT_TRUE(halts.empty()) << "F10 or P ended the program";
    };

    ASSERT_TRUE(d.click(&address())) << d.lastError();
    tryEveryKey();
    EXPECT_NE(plat::core::utf16ToUtf8(address().text()).find("cadtp "), std::string::npos) << "typed into the box";

    page().takeFocus();
    settle();
    tryEveryKey();

    // Out of both (the keyboard back on the window's scene, no text box), the arrows zoom again.
    f.scene().setFocused(nullptr);
    f.sceneHost().widget()->setFocus();
    settle();
    const float zoom = cap.Zoom();
    press(kUp);
    EXPECT_NEAR(cap.Zoom(), zoom + 0.1f, 1e-4);
}

// A page process that ends (a crash, or the system ending it for memory) is opened again; only
// when it ends again at once is the user asked, and the web side stays on either way.
TEST_F(ComparePanel, APageProcessThatEndsIsOpenedAgainNotSwitchedOff)
{
    TMainForm& f = ready();
    Config->Common.DefaultURL = "www.example.org";
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    ASSERT_TRUE(d.clickTag(402));
    settle();
    plat::ui::WebView* view = f.WebBrowser();

    page().onPageProcessEnded(true);   // the view opens the page again by itself
    settle();
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_TRUE(f.IsCompareWeb());
    EXPECT_TRUE(f.pnlWB()->visible());

    const size_t loads = page().loads.size();
    for (const int answer : {plat::ui::mrNo, plat::ui::mrYes}) {
        dialogs.pushResult(answer);
        page().onPageProcessEnded(false);   // ended again at once: the user is asked
        settle();
        EXPECT_EQ(dialogs.log().back().message.text, "웹 페이지가 다시 멈췄습니다. 페이지를 다시 열까요?");
    }
    ASSERT_EQ(page().loads.size(), loads + 1) << "opened again on Yes only";
    EXPECT_EQ(page().loads.back(), "https://www.example.org");
    EXPECT_EQ(f.WebBrowser(), view);
    EXPECT_TRUE(f.IsCompareWeb());

    // The next switch to the web side works as ever.
    ASSERT_TRUE(d.clickTag(408));
    ASSERT_TRUE(d.clickTag(402));
    settle();
    EXPECT_TRUE(f.pnlWB()->visible());
    EXPECT_EQ(page().loads.back(), "https://www.example.org");
    EXPECT_TRUE(std::none_of(dialogs.log().begin(), dialogs.log().end(), [](const auto& e) {
        return e.message.text.find("열 수 없어") != std::string::npos;
    })) << "the web side was never switched off";
}

TEST_F(ComparePanel, ADownloadIsRefusedWithAWord)
{
    ready();
    auto d = driver();
    ASSERT_TRUE(d.clickTag(19));
    ASSERT_TRUE(d.clickTag(402));
    settle();
    page().onDownloadRefused("수업자료.zip");
    settle();
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_NE(messageTexts()[0].find("내려받을 수 없습니다"), std::string::npos) << messageTexts()[0];
    EXPECT_NE(messageTexts()[0].find("수업자료.zip"), std::string::npos);
}

// The address rule holds for the page itself; its frames may also show content the page made.
TEST(WebAddresses, PagesKeepToTheRuleAndTheirFramesMayShowTheirOwnContent)
{
    struct Case {
        const char* url;
        bool page, frame;
    } cases[] = {
        {"https://example.org/a", true, true},
        {"http://example.org/", true, true},
        {"file:///home/teacher/lesson.html", true, true},
        {"about:blank", true, true},
        {"data:text/html,<p>x</p>", true, true},
        {"blob:file:///0c7e-4a1b", false, true},
        {"about:srcdoc", false, true},
        {"javascript:alert(1)", false, false},
        {"ftp://example.org/f", false, false},
        {"chrome://settings", false, false},
        {"view-source:https://example.org", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::ui::webNavigationAllowed(c.url, true), c.page) << c.url;
        EXPECT_EQ(plat::ui::webNavigationAllowed(c.url, false), c.frame) << c.url;
    }
}

} // namespace
