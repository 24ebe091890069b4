#include <cstring>
// A small form built from scene objects and picture buttons, shown in a host window (offscreen),
// driven through the window system: clicks by tag through real hit testing, the pressed and hot
// pictures on screen, repeatable screenshots, popups in their own windows, keys through the
// window that application-wide filters see, and the input method reaching the focused text box.
#include "platform/scene/choice_controls.h"
#include "platform/scene/controls.h"
#include "platform/core/monitors.h"
#include "platform/scene/host.h"
#include "platform/scene/picture_button.h"
#include "platform/scene/shapes.h"
#include "platform/scene/testing/driver.h"
#include "platform/scene/text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace plat;
using namespace plat::scene;
using plat::scene::testing::Driver;

namespace {

constexpr gfx::Color32 kNormal = 0xFFC00000u, kDown = 0xFF00A000u, kHot = 0xFF0000C0u;

gfx::Bitmap picture(gfx::Color32 c)
{
    gfx::Bitmap b(32, 32, c);
    for (int i = 0; i < 32; ++i)
        b.setPixel(i, i, gfx::kBlack);   // an asymmetric mark, so flips would show
    return b;
}

struct TestForm {
    Scene scene;
    std::unique_ptr<Host> host;
    std::vector<PictureButton*> buttons;
    std::vector<int> clicked;
    TextBox* edit = nullptr;
    Popup* popup = nullptr;
    PictureButton* popupButton = nullptr;

    TestForm()
    {
        scene.setSize(240, 120);
        scene.setFill(gfx::kWhite);
        auto* bar = new Rectangle(&scene.root());
        bar->setName("RectToolbar");
        bar->setBounds(0, 0, 240, 44);
        bar->setFill(0xFFD4D2D1u);
        bar->setStrokeStyle(gfx::BrushStyle::None);
        bar->setHitTest(false);
        for (int i = 0; i < 4; ++i) {
            auto* b = new PictureButton(bar);
            b->setName("btn" + std::to_string(i + 1));
            b->setBounds(4 + 44.0f * i, 4, 36, 36);
            b->setTag(i + 1);
            b->setTagFloat(float(i) + 0.5f);
            b->setTagString("RES_TEST_" + std::to_string(i + 1));
            b->bitmap() = picture(kNormal);
            b->bitmapDown() = picture(kDown);
            b->bitmapHot() = picture(kHot);
            b->onClick = [this](Object& o) { clicked.push_back(o.tag()); };
            buttons.push_back(b);
        }
        auto* caption = new Text(&scene.root());
        caption->setBounds(180, 4, 56, 36);
        caption->setText("(v9.5)");
        edit = new TextBox(&scene.root());
        edit->setName("edtText");
        edit->setBounds(4, 60, 150, 24);

        popup = new Popup(&scene.root());
        popup->setName("PopupTest");
        popup->setSize(80, 40);
        popup->setPlacementTarget(buttons[3]);
        popup->setPlacement(Placement::Bottom);
        popupButton = new PictureButton(&popup->content());
        popupButton->setName("btnInPopup");
        popupButton->setBounds(4, 4, 32, 32);
        popupButton->setTag(11);
        popupButton->bitmap() = picture(kNormal);
        popupButton->onClick = [this](Object& o) { clicked.push_back(o.tag()); };

        host = std::make_unique<Host>(scene);
        host->setGeometry(100, 100, 240, 120);
        host->show();
        QApplication::processEvents();
    }
    ~TestForm()
    {
        popup->close();
        host.reset();
    }
};

gfx::Color32 centrePixel(const gfx::Bitmap& shot, const Object& o)
{
    const Point c = o.localToAbsolute({o.width() / 2 + 6, o.height() / 2 - 6});   // off the diagonal mark
    return shot.pixel(int(c.x), int(c.y));
}

TEST(SceneHost, ClicksByTagGoThroughHitTesting)
{
    TestForm f;
    Driver d(*f.host);
    ASSERT_TRUE(d.clickTag(2)) << d.lastError();
    ASSERT_TRUE(d.clickTag(4)) << d.lastError();
    EXPECT_EQ(f.clicked, (std::vector<int>{2, 4}));
    const auto st = Driver::state(f.buttons[1]);
    EXPECT_EQ(st.tagString, "RES_TEST_2");
    EXPECT_FLOAT_EQ(st.tagFloat, 1.5f);

    // Disabled look: hit testing off and half opacity; the click does not reach it.
    setControlEnabled(*f.buttons[2], false);
    EXPECT_FALSE(d.clickTag(3));
    EXPECT_EQ(f.clicked.size(), 2u);
    const gfx::Bitmap shot = d.screenshot();
    const gfx::Color32 half = centrePixel(shot, *f.buttons[2]);
    EXPECT_NEAR(gfx::redOf(half), (0xC0 + 0xD4) / 2, 2);   // half of the picture over the toolbar
    EXPECT_NEAR(gfx::greenOf(half), 0xD2 / 2, 2);

    // A button covered by another object is not clicked through it.
    auto* cover = new Rectangle(&f.scene.root());
    cover->setBounds(0, 0, 48, 48);
    EXPECT_FALSE(d.clickTag(1));
    EXPECT_NE(d.lastError().find("does not take the pointer"), std::string::npos);
    delete cover;
    EXPECT_TRUE(d.clickTag(1)) << d.lastError();

    // A double click through the window: one click and one double click.
    f.clicked.clear();
    int dbl = 0;
    f.buttons[3]->onDblClick = [&](Object&) { ++dbl; };
    ASSERT_TRUE(d.doubleClick(f.buttons[3]));
    EXPECT_EQ(f.clicked, (std::vector<int>{4}));
    EXPECT_EQ(dbl, 1);

    // Two shown objects with one tag: the driver refuses to guess.
    f.buttons[3]->setTag(1);
    EXPECT_EQ(d.findByTag(1), nullptr);
    f.buttons[3]->setVisible(false);
    EXPECT_EQ(d.findByTag(1), f.buttons[0]);
}

TEST(SceneHost, HotAndPressedPicturesAreShown)
{
    TestForm f;
    Driver d(*f.host);
    PictureButton* b = f.buttons[0];
    EXPECT_EQ(centrePixel(d.screenshot(), *b), kNormal);

    ASSERT_TRUE(d.hover(b)) << d.lastError();
    EXPECT_EQ(Driver::state(b).shownPicture, 2);
    EXPECT_EQ(centrePixel(d.screenshot(), *b), kHot);

    ASSERT_TRUE(d.press(b));
    EXPECT_EQ(Driver::state(b).shownPicture, 1);
    EXPECT_TRUE(Driver::state(b).pressed);
    EXPECT_EQ(centrePixel(d.screenshot(), *b), kDown);

    // Held and dragged away: the pressed picture goes, the release elsewhere clicks nothing.
    ASSERT_TRUE(d.moveTo(f.edit, {5, 5}));
    EXPECT_EQ(Driver::state(b).shownPicture, 0);
    ASSERT_TRUE(d.releaseAt(f.edit, {5, 5}));
    EXPECT_TRUE(f.clicked.empty());
    EXPECT_FALSE(Driver::state(b).pressed);

    // Latched: the pressed picture shown as the normal one, on screen as soon as it is told.
    f.buttons[2]->bitmap() = f.buttons[2]->bitmapDown();
    f.buttons[2]->picturesChanged();
    EXPECT_EQ(centrePixel(d.screenshot(), *f.buttons[2]), kDown);

    // A button without a hot picture shows its normal one under the pointer.
    f.buttons[1]->bitmapHot().setSize(0, 0);
    ASSERT_TRUE(d.hover(f.buttons[1]));
    EXPECT_EQ(centrePixel(d.screenshot(), *f.buttons[1]), kNormal);
}

TEST(SceneHost, ScreenshotsRepeatPixelForPixel)
{
    gfx::Bitmap first;
    for (int run = 0; run < 3; ++run) {
        TestForm f;
        Driver d(*f.host);
        f.edit->setTextUtf8("가나다 abc");
        f.buttons[1]->setRotateAngle(30);
        const gfx::Bitmap shot = d.screenshot();
        ASSERT_EQ(shot.width(), 240);
        ASSERT_EQ(shot.height(), 120);
        if (run == 0) {
            first = shot;
            continue;
        }
        ASSERT_EQ(shot.byteCount(), first.byteCount());
        EXPECT_EQ(0, std::memcmp(shot.bits(), first.bits(), shot.byteCount())) << "run " << run;
    }
}

TEST(SceneHost, PopupOpensInItsOwnWindowAndIsClickable)
{
    TestForm f;
    Driver d(*f.host);
    EXPECT_FALSE(d.click(f.popupButton));   // closed: not shown anywhere
    f.popup->setStaysOpen(true);
    f.popup->open();
    d.pump();
    ASSERT_TRUE(d.click("btnInPopup")) << d.lastError();
    EXPECT_EQ(f.clicked, (std::vector<int>{11}));
    // Placed under its target, in screen coordinates.
    QWidget* pw = Host::of(f.popup->popupScene())->widget();
    const Point target = f.host->mapToScreen(f.buttons[3]->localToAbsolute({0, f.buttons[3]->height()}));
    EXPECT_EQ(pw->geometry().topLeft(), QPoint(int(target.x), int(target.y)));
    // Made wider while open (as a popup fitted to its buttons is): the window follows.
    f.popup->setWidth(150);
    EXPECT_EQ(pw->width(), 150);
    EXPECT_EQ(f.popup->popupScene().width(), 150);
    // Its target's window moved and made larger (maximised, say): the popup goes with its target.
    f.host->setGeometry(300, 220, 400, 200);
    d.pump();
    const Point moved = f.host->mapToScreen(f.buttons[3]->localToAbsolute({0, f.buttons[3]->height()}));
    EXPECT_EQ(pw->geometry().topLeft(), QPoint(int(moved.x), int(moved.y)));
    f.popup->close();
    EXPECT_EQ(Host::of(f.popup->popupScene()), nullptr);
}

// A popup whose target sits at the screen's corner opens within that screen, not off it.
TEST(SceneHost, PopupOpensWithinTheScreenOfItsTarget)
{
    core::FakeMonitors mons{{{0, 0, 1024, 768}}, 0};
    core::ScopedMonitors scoped{mons};
    TestForm f;
    Driver d(*f.host);
    f.host->setGeometry(900, 700, 240, 120);   // the target button ends past the right and bottom edges
    d.pump();
    f.popup->setStaysOpen(true);
    f.popup->open();
    d.pump();
    QWidget* pw = Host::of(f.popup->popupScene())->widget();
    EXPECT_EQ(pw->geometry(), QRect(1024 - 80, 768 - 40, 80, 40));
    f.popup->close();
}

TEST(SceneHost, WindowClosedWhilePopupOpenThenPopupFreed)
{
    // The form's window goes first while its popup is still open; freeing the popup afterwards
    // ends the last window and must not touch the popup machinery after that.
    auto scene = std::make_unique<Scene>();
    scene->setSize(100, 60);
    auto* popup = new Popup(&scene->root());
    popup->setSize(40, 20);
    popup->setStaysOpen(true);
    auto host = std::make_unique<Host>(*scene);
    host->show();
    popup->open();
    QApplication::processEvents();
    ASSERT_NE(Host::of(popup->popupScene()), nullptr);
    host.reset();
    scene.reset();   // frees the open popup with its window
    QApplication::processEvents();
    // A new window still gets popups in windows of their own.
    Scene again;
    again.setSize(100, 60);
    auto* p2 = new Popup(&again.root());
    p2->setSize(40, 20);
    Host h2(again);
    p2->open();
    EXPECT_NE(Host::of(p2->popupScene()), nullptr);
    p2->close();
}

TEST(SceneHost, PopupThatDoesNotStayOpenClosesAtAClickOutsideAndAtEscape)
{
    TestForm f;
    Driver d(*f.host);
    int closed = 0;
    f.popup->onClose = [&](Popup&) { ++closed; };
    f.popup->open();
    d.pump();
    ASSERT_TRUE(Host::of(f.popup->popupScene())->isVisible());
    QWindow* main = f.host->widget()->windowHandle();
    QTest::mouseClick(main, Qt::LeftButton, {}, QPoint(230, 110));
    d.pump();
    EXPECT_FALSE(f.popup->isOpen());
    EXPECT_EQ(closed, 1);
    // It opens again afterwards, and Escape closes it.
    f.popup->open();
    d.pump();
    EXPECT_TRUE(Host::of(f.popup->popupScene())->isVisible());
    d.key(key::Escape);
    EXPECT_FALSE(f.popup->isOpen());
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(Host::of(f.popup->popupScene()) && Host::of(f.popup->popupScene())->isVisible());
}

TEST(SceneHost, HintsShowAsToolTips)
{
    TestForm f;
    Driver d(*f.host);
    f.buttons[0]->setHint("캡처");
    ASSERT_TRUE(d.hover(f.buttons[0]));
    EXPECT_EQ(f.host->widget()->toolTip(), QString::fromUtf8("캡처"));
    ASSERT_TRUE(d.hover(f.buttons[1]));
    EXPECT_TRUE(f.host->widget()->toolTip().isEmpty());
}

// Counts key presses the way an application-wide keyboard hook sees them.
struct KeySpy : QObject {
    int presses = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && e->spontaneous() && qobject_cast<QWindow*>(o))
            ++presses;
        return false;
    }
};

TEST(SceneHost, KeysGoThroughTheWindowToTheFocusedTextBox)
{
    TestForm f;
    Driver d(*f.host);
    KeySpy spy;
    qApp->installEventFilter(&spy);
    ASSERT_TRUE(d.click(f.edit));
    EXPECT_TRUE(f.edit->isFocused());
    d.typeText(u"ab");
    d.key(key::Left);
    d.typeText(u"X");
    qApp->removeEventFilter(&spy);
    EXPECT_EQ(f.edit->textUtf8(), "aXb");
    EXPECT_EQ(spy.presses, 4);
}

TEST(SceneHost, InputMethodEventsBecomeCompositionMessages)
{
    TestForm f;
    Driver d(*f.host);
    ASSERT_TRUE(d.click(f.edit));
    std::vector<ImeMessage> seen;
    f.scene.setImeProc([&](const ImeMessage& m) {
        seen.push_back(m);
        return false;   // let the scene type the finished string
    });
    QWidget* w = f.host->widget();
    auto send = [&](const QString& pre, const QString& commit) {
        QInputMethodEvent e(pre, {});
        e.setCommitString(commit);
        QCoreApplication::sendEvent(w, &e);
    };
    send("ㅎ", "");
    send("하", "");
    send("한", "");
    send("", "한");
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].kind, ImeMessage::StartComposition);
    EXPECT_EQ(seen[2].composition, u"하");
    EXPECT_TRUE(seen[4].hasResult);
    EXPECT_EQ(seen[4].result, u"한");
    EXPECT_EQ(seen[5].kind, ImeMessage::EndComposition);
    EXPECT_EQ(f.edit->text(), u"한");
    EXPECT_TRUE(w->inputMethodQuery(Qt::ImEnabled).toBool());
}

} // namespace

namespace {

// A click whose handler ends the very window (or scene) that is delivering it: the popup that an
// entry closes, the popup that an entry frees with its scene, a whole scene and its window freed
// by one of its buttons. The rest of the event must leave everything alone (the address sanitizer
// watches), the window goes, and the next event loop turn ends its widget.
TEST(SceneHost, AClickMayEndTheWindowThatDeliversIt)
{
    struct Case {
        const char* name;
        std::function<void(TestForm&)> onEntry;   // what the entry's click does
        bool popupSurvives;
    };
    const Case cases[] = {
        {"closes its popup", [](TestForm& f) { f.popup->close(); }, true},
        {"frees its popup", [](TestForm& f) { delete std::exchange(f.popup, nullptr); }, false},
    };
    for (const Case& c : cases) {
        TestForm f;
        Driver d(*f.host);
        f.popup->setStaysOpen(true);   // only the entry's own handler ends it
        f.popupButton->onClick = [&](Object&) { c.onEntry(f); };
        f.popup->open();
        d.pump();
        QPointer<QWidget> window = Host::of(f.popup->popupScene())->widget();
        ASSERT_TRUE(d.click(f.popupButton)) << c.name << ": " << d.lastError();
        EXPECT_TRUE(window.isNull()) << c.name << ": the popup's window is gone after the event";
        if (c.popupSurvives) {
            EXPECT_FALSE(f.popup->isOpen()) << c.name;
            f.popup->open();   // and opens again in a new window
            d.pump();
            ASSERT_TRUE(d.click(f.popupButton)) << c.name << ": " << d.lastError();
        }
        if (!f.popup)
            f.popup = new Popup(&f.scene.root());   // for the form's own end
    }

    // The main scene itself, with its window, freed by one of its buttons.
    auto scene = std::make_unique<Scene>();
    scene->setSize(100, 60);
    auto* button = new PictureButton(&scene->root());
    button->setBounds(10, 10, 40, 40);
    button->bitmap() = picture(kNormal);
    auto host = std::make_unique<Host>(*scene);
    host->show();
    QPointer<QWidget> window = host->widget();
    bool clicked = false;
    button->onClick = [&](Object&) {
        clicked = true;
        host.reset();
        scene.reset();
    };
    {
        Driver d(*host);
        ASSERT_TRUE(d.click(button)) << d.lastError();
    }
    QApplication::processEvents();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(window.isNull());
}

// A popup that does not stay open closes at the click on one of its entries, before the entry
// acts; one that stays open, or that is a panel of controls, stays.
TEST(SceneHost, PopupsCloseAtTheirEntrysClick)
{
    struct Case {
        bool staysOpen;
        bool closesOnItemClick;
        bool closes;
    };
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        TestForm f;
        Driver d(*f.host);
        const std::string at = std::to_string(c.staysOpen) + std::to_string(c.closesOnItemClick);
        f.popup->setStaysOpen(c.staysOpen);
        f.popup->setClosesOnItemClick(c.closesOnItemClick);
        int closed = 0;
        bool openWhenActing = true;
        f.popup->onClose = [&](Popup&) { ++closed; };
        f.popupButton->onClick = [&](Object& o) {
            openWhenActing = f.popup->isOpen();
            f.clicked.push_back(o.tag());
        };
        f.popup->open();
        d.pump();
        ASSERT_TRUE(d.click(f.popupButton)) << at << d.lastError();
        EXPECT_EQ(f.clicked, std::vector<int>{11}) << at;
        EXPECT_EQ(f.popup->isOpen(), !c.closes) << at;
        EXPECT_EQ(openWhenActing, !c.closes) << at << ": closed before the entry acts";
        EXPECT_EQ(closed, c.closes ? 1 : 0) << at;
    }

}

// A window that goes away (a popup closed by its entry's click) or is hidden has no pointer over
// it: when it shows again, none of its buttons shows the picture of a pointer resting on it. (The
// drawing toolbar's popups showed the tool last clicked in them as the chosen one when they
// opened again, whatever the tool was by then.)
TEST(SceneHost, AWindowThatWentAwayShowsNoButtonUnderThePointer)
{
    TestForm f;
    Driver d(*f.host);
    f.popupButton->bitmapHot() = picture(kHot);
    f.popup->open();
    d.pump();
    ASSERT_TRUE(d.click(f.popupButton)) << d.lastError();
    ASSERT_FALSE(f.popup->isOpen());
    EXPECT_FALSE(Driver::state(f.popupButton).mouseOver);
    // Opened again where the pointer is not: the first picture of the new window.
    f.popup->open();
    EXPECT_EQ(Driver::state(f.popupButton).shownPicture, 0);
    EXPECT_EQ(centrePixel(d.screenshot(f.popupButton), *f.popupButton), kNormal);
    f.popup->close();

    ASSERT_TRUE(d.hover(f.buttons[0])) << d.lastError();
    ASSERT_EQ(Driver::state(f.buttons[0]).shownPicture, 2);
    f.host->hide();
    d.pump();
    f.host->show();
    d.pump();
    EXPECT_FALSE(Driver::state(f.buttons[0]).mouseOver);
    EXPECT_EQ(centrePixel(d.screenshot(), *f.buttons[0]), kNormal);
}

// A list popup: an opaque white panel with a frame, its entries stacked inside the margins, the
// one under the pointer highlighted (what a person sees, pixel by pixel).
TEST(SceneHost, ListPopupLooksLikeAMenu)
{
    TestForm f;
    Driver d(*f.host);
    f.popup->content().setMargins({2, 2, 2, 2});
    const auto entries = setListEntries(*f.popup, {"one", "two"}, 20);
    ASSERT_EQ(entries.size(), 2u);
    f.popup->setSize(100, 44);
    f.popup->open();
    d.pump();
    EXPECT_FLOAT_EQ(entries[1]->position().y, 22);
    EXPECT_FLOAT_EQ(entries[1]->width(), 96);
    ASSERT_TRUE(d.hover(entries[1]));
    const gfx::Bitmap shot = d.screenshot(entries[0]);
    ASSERT_EQ(shot.width(), 100);
    EXPECT_EQ(shot.pixel(0, 20), 0xFF808080u) << "the frame";
    EXPECT_EQ(shot.pixel(1, 1), gfx::kWhite) << "the margin is the panel, not black";
    EXPECT_EQ(shot.pixel(90, 10), gfx::kWhite) << "an entry";
    EXPECT_NE(shot.pixel(90, 32), gfx::kWhite) << "the entry under the pointer is highlighted";
    f.popup->close();
}

// Typing and editing in a text box through the window, as on any desktop: each row starts from
// "one two three" with the caret at the end, presses its keys and expects the text, the selection
// and the clipboard.
TEST(SceneHost, TextBoxEditingKeysAndTheSystemClipboard)
{
    constexpr unsigned Ctrl = ShiftCtrl, Shift = ShiftShift;
    struct Press {
        int vk;
        unsigned mods = 0;
    };
    struct Row {
        const char* name;
        std::vector<Press> keys;
        std::u16string text, selected, clipboard;
    };
    // A letter key types its letter also with Ctrl held (as some input methods report it).
    auto letterText = [](const Press& p) {
        return p.vk >= 'A' && p.vk <= 'Z' ? std::u16string(1, char16_t(p.vk - 'A' + 'a')) : std::u16string();
    };
    const std::u16string start = u"one two three";
    const Row rows[] = {
        {"select all", {{'A', Ctrl}}, start, start, u"(none)"},
        {"select all, copy", {{'A', Ctrl}, {'C', Ctrl}}, start, start, start},
        {"select all, cut", {{'A', Ctrl}, {'X', Ctrl}}, u"", u"", start},
        {"paste", {{'V', Ctrl}}, start + u"https://school.example/a?b=1", u"", u"https://school.example/a?b=1"},
        {"paste over all", {{'A', Ctrl}, {'V', Ctrl}}, u"https://school.example/a?b=1", u"", u"https://school.example/a?b=1"},
        {"shift+insert pastes", {{key::Insert, Shift}}, start + u"https://school.example/a?b=1", u"", u"https://school.example/a?b=1"},
        {"shift+left selects", {{key::Left, Shift}, {key::Left, Shift}}, start, u"ee", u"(none)"},
        {"shift+home selects", {{key::Left}, {key::Home, Shift}}, start, u"one two thre", u"(none)"},
        {"home, shift+end", {{key::Home}, {key::End, Shift}}, start, start, u"(none)"},
        {"ctrl+shift+left selects a word", {{key::Left, Ctrl | Shift}}, start, u"three", u"(none)"},
        {"ctrl+insert copies", {{key::Left, Ctrl | Shift}, {key::Insert, Ctrl}}, start, u"three", u"three"},
        {"shift+delete cuts", {{key::Left, Ctrl | Shift}, {key::Delete, Shift}}, u"one two ", u"", u"three"},
        {"home, delete", {{key::Home}, {key::Delete}}, u"ne two three", u"", u"(none)"},
        {"ctrl+backspace removes a word", {{key::Back, Ctrl}}, u"one two ", u"", u"(none)"},
        {"ctrl+home, ctrl+delete", {{key::Home, Ctrl}, {key::Delete, Ctrl}}, u" two three", u"", u"(none)"},
        {"other ctrl keys type nothing", {{'B', Ctrl}, {'Q', Ctrl}}, start, u"", u"(none)"},
    };
    TestForm f;
    Driver d(*f.host);
    ASSERT_TRUE(d.click(f.edit)) << d.lastError();
    QClipboard* clip = QGuiApplication::clipboard();
    for (const Row& r : rows) {
        f.edit->setText(start);
        f.edit->setSelStart(int(start.size()));
        clip->setText(r.clipboard == u"(none)" ? QString("(none)") : QString("https://school.example/a?b=1"));
        for (const Press& p : r.keys)
            d.key(p.vk, letterText(p), p.mods);
        EXPECT_EQ(f.edit->text(), r.text) << r.name;
        EXPECT_EQ(f.edit->selectedText(), r.selected) << r.name;
        EXPECT_EQ(clip->text().toStdU16String(), r.clipboard) << r.name;
    }

    // Pasted text keeps no line breaks or control characters in a one-line box.
    f.edit->setText(u"");
    clip->setText("https://a.example/\r\nx\ty\x01z");
    d.key('V', u"v", Ctrl);
    EXPECT_EQ(f.edit->text(), u"https://a.example/x yz");
    // A read-only box copies but neither cuts nor pastes.
    f.edit->setReadOnly(true);
    clip->setText("other");
    d.key('A', u"a", Ctrl);
    d.key('X', u"x", Ctrl);
    d.key('V', u"v", Ctrl);
    EXPECT_EQ(f.edit->text(), u"https://a.example/x yz");
    EXPECT_EQ(clip->text(), "other");
    d.key('C', u"c", Ctrl);
    EXPECT_EQ(clip->text(), "https://a.example/x yz");
    // Nor do the word deletes take a selection away.
    d.key(key::Back, u"", Ctrl);
    d.key(key::Delete, u"", Ctrl);
    EXPECT_EQ(f.edit->text(), u"https://a.example/x yz");
    f.edit->setReadOnly(false);

    // A double click selects the word under the pointer.
    f.edit->setText(u"alpha beta gamma");
    f.edit->setSelStart(0);
    const float x = f.edit->caretRect().left;
    f.edit->setSelStart(8);
    const float inBeta = f.edit->caretRect().left;
    f.edit->setSelStart(0);
    ASSERT_GT(inBeta, x);
    QWindow* w = f.host->widget()->windowHandle();
    const Point at = f.edit->localToAbsolute({inBeta, f.edit->height() / 2});
    QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(int(at.x), int(at.y)));
    d.pump();
    EXPECT_EQ(f.edit->selectedText(), u"beta");
}

// The caret shows only while the box has the focus and its window the keyboard.
TEST(SceneHost, TextBoxCaretHidesWhileTheFocusIsElsewhere)
{
    TestForm f;
    Driver d(*f.host);
    ASSERT_TRUE(d.click(f.edit)) << d.lastError();
    f.edit->setText(u"");
    // A dark pixel where the caret stands (the box is white, its text empty).
    auto caretShown = [&] {
        const gfx::Bitmap shot = d.screenshot();
        const Point c = f.edit->localToAbsolute({f.edit->caretRect().left, f.edit->height() / 2});
        for (int x = int(c.x) - 1; x <= int(c.x) + 1; ++x)
            if (gfx::redOf(shot.pixel(x, int(c.y))) < 160)
                return true;
        return false;
    };
    QApplication::setActiveWindow(f.host->widget()->window());
    f.host->widget()->setFocus();
    d.pump();
    EXPECT_TRUE(f.scene.hasKeyboard());
    EXPECT_TRUE(caretShown());
    // Another window takes the keyboard.
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    d.pump();
    EXPECT_FALSE(f.scene.hasKeyboard());
    EXPECT_FALSE(caretShown());
    // Another object of the scene takes the focus.
    QApplication::setActiveWindow(f.host->widget()->window());
    f.host->widget()->setFocus();
    d.pump();
    EXPECT_TRUE(caretShown());
    f.edit->setVisible(false);
    auto* second = new TextBox(&f.scene.root());
    second->setBounds(160, 60, 70, 24);
    second->setFocus();
    f.edit->setVisible(true);
    EXPECT_FALSE(caretShown());
}

} // namespace
