// A screenshot series of the running main window as a person sees it: the live test page, zoomed,
// greyed, turned, with a still in the capture list, with a recording running, beside a web page in
// the compare panel, the focus popup, and the toolbar of the smallest window. Under an X display
// (the test runs under a virtual one when xvfb-run is there) each picture is a copy of the whole
// screen, popups included; otherwise the window's own drawing. The pictures are written to
// LUMI_SCREENSHOT_DIR (the build's "screenshots" folder) and checked for what they must show.
#include "main_window_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/desktop/screen.h"
#include "platform/gfx/codec.h"
#include "platform/core/text.h"
#include "support/media/sample_clip.h"
#include "platform/scene/host.h"
#include "platform/scene/text_edit.h"
#include "platform/scene/viewers.h"

using plat::scene::testing::Driver;

namespace {

struct ScreenSeries : MainWindowFixture {
    std::unique_ptr<plat::desktop::ScreenSource> x11 = plat::desktop::openX11Screen();
    std::string outDir;
    plat::gfx::Bitmap last;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        const char* d = std::getenv("LUMI_SCREENSHOT_DIR");
        outDir = d && *d ? d : "screenshots";
        std::filesystem::create_directories(outDir);
    }

    // Copies the screen (or the window) into last.
    void grab()
    {
        last = plat::gfx::Bitmap();
        if (x11) {
            const auto mons = x11->monitors();
            if (mons.empty())
                return;
            const auto r = mons[0].bounds;
            std::vector<uint8_t> bgr(size_t(r.width()) * size_t(r.height()) * 3);
            if (!x11->copy(r, bgr.data(), r.width() * 3))
                return;
            last = plat::gfx::Bitmap(r.width(), r.height());
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x) {
                    const uint8_t* p = &bgr[(size_t(y) * r.width() + x) * 3];
                    last.setPixel(x, y, 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
                }
        } else {
            last = driver().screenshot();
        }
    }
    // Takes the picture once the screen shows what shows (the camera's frames arrive on their own
    // time), writes it as <name>.png and keeps it for the checks.
    template <class Shows>
    void shot(const std::string& name, Shows shows)
    {
        pumpUntil([&] {
            pumpUntil([] { return false; }, 100);
            grab();
            return !last.empty() && shows(middle());
        }, 8000);
        ASSERT_FALSE(last.empty());
        EXPECT_TRUE(plat::gfx::writePicture(last, outDir + "/" + name + ".png")) << name;
    }
    void shot(const std::string& name)
    {
        shot(name, [](const auto&) { return true; });
    }

    // The share of pixels of the picture's middle block whose red, green and blue differ by more
    // than a few steps (colour), and the number of distinct brightness levels seen there (detail).
    struct Middle {
        double coloured = 0;
        int levels = 0;
    };
    Middle middle() const
    {
        Middle m;
        bool seen[256] = {};
        int n = 0, col = 0;
        const int cx = last.width() / 2, cy = last.height() / 2;
        for (int y = cy - 100; y < cy + 100; y += 2)
            for (int x = cx - 100; x < cx + 100; x += 2) {
                const uint32_t p = last.pixel(x, y);
                const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
                col += std::max({std::abs(r - g), std::abs(g - b), std::abs(r - b)}) > 12;
                seen[(r + g + b) / 3] = true;
                ++n;
            }
        for (bool s : seen)
            m.levels += s;
        m.coloured = double(col) / n;
        return m;
    }
    // Where an object shows in the pictures: on the screen under X (popups too), else in the
    // main window's own drawing.
    plat::core::ScreenRect shownRect(TvgObject& o)
    {
        const auto r = o.absoluteRect();
        if (!x11)
            return form->clientRectOf(o);
        const plat::scene::Host* host = plat::scene::Host::of(*o.scene());
        const auto a = host->mapToScreen({r.left, r.top}), b = host->mapToScreen({r.right, r.bottom});
        return {int(std::lround(a.x)), int(std::lround(a.y)), int(std::lround(b.x)), int(std::lround(b.y))};
    }
    // Pixels of the pictogram ink (dark) in a rectangle of the last picture.
    int inkIn(const plat::core::ScreenRect& r) const
    {
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, last.height()); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, last.width()); ++x) {
                const uint32_t p = last.pixel(x, y);
                n += (p >> 16 & 255) < 90 && (p >> 8 & 255) < 90 && (p & 255) < 110;
            }
        return n;
    }
    void waitPreview()
    {
        ASSERT_TRUE(pumpUntil(
            [&] { return form->FVideoCap->Previewing() && !form->FBusy && !form->lblWaiting()->visible(); }));
    }
};

TEST_F(ScreenSeries, ZoomGreyRotationAStillAndARecording)
{
    TMainForm& f = create();
    const std::string captures = home.path() + "/captures", records = home.path() + "/recordings";
    std::filesystem::create_directories(captures);
    std::filesystem::create_directories(records);
    showAndWaitReady();
    Config->Common.WorkPath.PathCapture = captures;
    Config->Common.WorkPath.PathRecord = records;
    TCustomVideoCap& cap = *f.FVideoCap;
    Driver d = driver();
    auto text = [&](const char* name) { return dynamic_cast<plat::scene::Text*>(f.Control(name)); };

    auto colourPage = [](const Middle& m) { return m.coloured > 0.05; };
    auto greyPage = [](const Middle& m) { return m.coloured < 0.01 && m.levels > 8; };
    shot("01-live", colourPage);
    EXPECT_TRUE(colourPage(middle())) << "the coloured test page is shown";

    for (int i = 0; i < 5; ++i) {
        d.keyPress(0x26);   // Up arrow
        d.keyRelease(0x26);
    }
    shot("02-zoom-150");
    EXPECT_NEAR(cap.Zoom(), 1.5f, 1e-3);
    EXPECT_EQ(text("txtZoomValue")->text(), "150%");

    ASSERT_TRUE(d.click("btnMenuPreview_Filter")) << d.lastError();
    ASSERT_TRUE(d.click("btnMenuPreview_Filter_Grayscale")) << d.lastError();
    waitPreview();
    shot("03-grey", greyPage);
    EXPECT_TRUE(cap.Grayscale());
    EXPECT_TRUE(greyPage(middle())) << "no colour left, but the page's detail is there";

    d.keyPress('T');
    d.keyRelease('T');
    waitPreview();
    shot("04-turned-90", greyPage);
    EXPECT_EQ(cap.VideoRotate(), vrt90);

    auto* list = dynamic_cast<plat::scene::ImageListBox*>(f.Control("lbCaptureList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(d.click("btnMenuPreview_Capture")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return list->count() == 1; }, 5000));
    shot("05-still-in-capture-list");
    EXPECT_TRUE(f.IsCaptureListVisible());
    EXPECT_TRUE(std::filesystem::exists(list->item(0).tagString));
    EXPECT_FALSE(list->item(0).picture.empty());

    for (int i = 0; i < 3; ++i) {   // back upright: a turned picture is not recorded
        d.keyPress('T');
        d.keyRelease('T');
        waitPreview();
    }
    ASSERT_EQ(cap.VideoRotate(), vrtNone);
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
    ASSERT_TRUE(d.click("btnMenuPreview_Record_HD")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return text("txtRecordTime")->text() >= "00:00:03"; }));
    shot("06-recording-time", greyPage);
    EXPECT_TRUE(text("txtRecordTime")->visible());
    EXPECT_TRUE(cap.Recording());
    ASSERT_TRUE(d.click("btnMenuPreview_Record")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !cap.Recording() && cap.Previewing() && !f.lblWaiting()->visible(); }));
}

// The focus popup: autofocus, manual focus up, the focus track and manual focus down, from the top,
// each button showing its picture. Then the smallest window (640 x 480): the right side of the
// toolbar row shows as in a wide window, and the toolbar offers its arrows.
TEST_F(ScreenSeries, TheFocusPopupAndTheSmallestWindowsToolbar)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPreview_Focus")) << d.lastError();
    ASSERT_TRUE(f.PopupByName("PopupPreview_Focus")->isOpen());
    shot("08-focus-popup");
    if (x11) {   // the popup is a window of its own: only a copy of the screen holds it
        const auto af = shownRect(*f.Control("btnMenuPreview_Focus_af")),
                   up = shownRect(*f.Control("btnMenuPreview_Focus_mf_Up")),
                   track = shownRect(*f.Control("tbFocus")),
                   down = shownRect(*f.Control("btnMenuPreview_Focus_mf_Down"));
        EXPECT_LE(af.bottom, up.top);
        EXPECT_LE(up.bottom, track.top);
        EXPECT_LE(track.bottom, down.top);
        for (const auto& [name, r] : {std::pair{"af", af}, {"up", up}, {"down", down}}) {
            EXPECT_GE(r.height(), 28) << name;
            EXPECT_GT(inkIn(r), 20) << name << ": its picture shows";
        }
    }
    d.click("btnMenuPreview_Focus");   // closes it
    d.pump();

    // The toolbar row's right side, measured from the window's right edge, in a wide window.
    auto rightSide = [&] {
        const auto a = shownRect(*f.Control("Layout3")), b = shownRect(*f.Control("LayoutMenus"));
        plat::gfx::Bitmap part(b.right - a.left, b.bottom - a.top);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                part.setPixel(x, y, last.pixel(a.left + x, a.top + y));
        return part;
    };
    f.SetCustomWindowState(cwsNormal);
    f.setBounds(100, 100, 1336, 760);
    shot("09-wide-window-toolbar");
    const plat::gfx::Bitmap wide = rightSide();
    f.setBounds(100, 100, 640, 480);
    shot("10-smallest-window-toolbar");
    const plat::gfx::Bitmap small = rightSide();
    ASSERT_EQ(small.width(), wide.width());
    ASSERT_EQ(small.height(), wide.height());
    int same = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            same += small.pixel(x, y) == wide.pixel(x, y);
    EXPECT_GT(same, small.width() * small.height() * 97 / 100)
        << "the size badge, the zoom, the mode buttons and the toolbar arrows show uncovered";
    auto* strip = dynamic_cast<TToolbarStrip*>(f.Control("LayoutMenuPreview"));
    ASSERT_TRUE(strip && strip->Overflows());
    EXPECT_GT(inkIn(shownRect(*strip->ArrowRight())), 4) << "the arrow to the further buttons shows";
    for (int i = 0; i < 8 && strip->ArrowRight()->hitTest(); ++i)
        ASSERT_TRUE(d.click(strip->ArrowRight())) << d.lastError();
    shot("11-smallest-window-toolbar-scrolled");
    EXPECT_GT(inkIn(shownRect(*f.Control("btnMenuPreview_Setting"))), 10) << "a button that lay beyond shows";
}

// The compare panel with the real browser engine: a local page on the left, the camera on the right.
TEST_F(ScreenSeries, AWebPageBesideTheCamera)
{
    scopedWebPages.reset();
    const std::string page = home.path() + "/lesson.html";
    std::ofstream(page) << "<html><body style=\"margin:0;background:#2050c0;color:white;font-size:48px\">"
                           "<p>수업 자료</p></body></html>";
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_NE(f.WebBrowser(), nullptr);
    Config->Common.DefaultURL = "file://" + page;
    Driver d = driver();
    ASSERT_TRUE(d.clickTag(19)) << d.lastError();
    ASSERT_TRUE(d.clickTag(402)) << d.lastError();
    auto pageBlue = [](uint32_t p) {
        const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
        return std::abs(r - 0x20) < 24 && std::abs(g - 0x50) < 24 && std::abs(b - 0xC0) < 24;
    };
    // The page fills the left half below the panel's toolbar; the camera's test page, with its
    // detail, the right half.
    auto sideBySide = [&](const Middle&) {
        const int y = last.height() * 2 / 3;
        bool seen[256] = {};
        int levels = 0;
        for (int x = last.width() * 9 / 16; x < last.width() * 15 / 16; x += 2)
            for (int dy = -200; dy <= 200; dy += 8) {
                const uint32_t p = last.pixel(x, y + dy);
                const int v = ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
                levels += !seen[v];
                seen[v] = true;
            }
        return pageBlue(last.pixel(last.width() / 4, y)) && levels > 3;
    };
    const auto* box = dynamic_cast<const plat::scene::TextEditBase*>(f.Control("edtCompareMenuIE_Addr"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(pumpUntil([&] { return plat::core::utf16ToUtf8(box->text()) == "file://" + page; }, 180000))
        << "the page has loaded and its address is in the address box";
    shot("07-compare-web-page", sideBySide);
    EXPECT_TRUE(sideBySide(middle())) << "the page on the left and the camera on the right";
    // Only the page is composed through GL: the window around it is drawn as a plain picture, as
    // it is without a page (without a graphics device GL composition costs several cores).
    EXPECT_EQ(f.widget()->windowHandle()->surfaceType(), QSurface::RasterSurface);
    ASSERT_TRUE(d.clickTag(19)) << d.lastError();
}

// On a display without usable GL (QT_XCB_GL_INTEGRATION=none; the test is run so once) the window
// starts and works, and the web side says that no page can be shown here.
TEST_F(ScreenSeries, WithoutGLTheWindowWorksAndTheWebSideSaysItCannotOpen)
{
    const char* gl = std::getenv("QT_XCB_GL_INTEGRATION");
    if (!x11 || !gl || std::string(gl) != "none")
        GTEST_SKIP() << "runs on an X display without GL";
    scopedWebPages.reset();
    TMainForm& f = create();
    showAndWaitReady();
    ASSERT_NE(f.WebBrowser(), nullptr);
    Driver d = driver();
    ASSERT_TRUE(d.clickTag(19)) << d.lastError();
    ASSERT_TRUE(d.clickTag(402)) << d.lastError();
    EXPECT_FALSE(f.IsCompareWeb());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"이 컴퓨터에서는 웹 페이지를 열 수 없어 그림 보기로 돌아갑니다."});
    shot("12-compare-without-gl");
    EXPECT_TRUE(f.FVideoCap->Previewing());
    ASSERT_TRUE(d.clickTag(19)) << d.lastError();
}

// The player's full-screen view with its right-button menu open: a white panel with a frame and
// the three entries' texts, the one under the pointer highlighted (never a black box).
TEST_F(ScreenSeries, ThePlayersFullScreenMenu)
{
    const std::string clip = home.file("clip.mp4");
    ASSERT_TRUE(test_media::writeSampleClip(clip, 320, 240, 500, 25, [](int, uint8_t* bgra, int stride) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                uint8_t* p = bgra + y * stride + x * 4;
                p[0] = 40, p[1] = 140, p[2] = 60, p[3] = 255;
            }
    }));
    TMainForm& f = create();
    showAndWaitReady();
    playInFullScreen(clip);
    pumpUntil([] { return false; }, 500);
    QTest::mouseClick(f.widget()->windowHandle(), Qt::RightButton, {}, QPoint(600, 400));
    TvgPopup* menu = f.PlayerPopupMenu();
    ASSERT_TRUE(menu && menu->isOpen());
    plat::scene::Host* window = plat::scene::Host::of(menu->popupScene());
    ASSERT_TRUE(window);
    Driver m(*window);
    plat::scene::Object* stop = m.findByTag(206, &menu->content());
    ASSERT_TRUE(m.hover(stop)) << m.lastError();

    // White panel, dark text, one highlighted row, no black.
    auto looksLikeAMenu = [&](const Middle&) {
        plat::gfx::Bitmap pic = m.screenshot(stop);
        if (x11) {
            const QRect r = window->widget()->geometry();
            pic = plat::gfx::Bitmap(r.width(), r.height());
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x)
                    pic.setPixel(x, y, last.pixel(r.left() + x, r.top() + y));
        }
        int white = 0, dark = 0, highlight = 0, black = 0;
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) {
                const uint32_t p = pic.pixel(x, y);
                const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
                white += r > 245 && g > 245 && b > 245;
                dark += r < 100 && g < 100 && b < 100;
                black += r < 8 && g < 8 && b < 8;
                highlight += std::abs(r - 0xCC) < 8 && std::abs(g - 0xE4) < 8 && std::abs(b - 0xF7) < 8;
            }
        const double n = std::max(1, pic.width() * pic.height());
        return white / n > 0.4 && highlight / n > 0.15 && dark / n > 0.01 && black / n < 0.1;
    };
    shot("13-player-menu", looksLikeAMenu);
    EXPECT_TRUE(looksLikeAMenu(middle())) << "a white menu with its texts and the entry under the pointer lit";
    ASSERT_TRUE(m.click(m.findByTag(204, &menu->content()))) << m.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !f.IsPlayerFullScreen(); }));
}

}  // namespace
