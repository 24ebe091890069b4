// The application object: terminate before the loop, pending work, the input hook (each key once,
// auto-repeat releases dropped, the form it is for and the form it belongs to), and halt through exit procedures and the unit
// end list.
#include "platform/ui/application.h"

#include "platform/core/dispatcher.h"
#include "platform/core/units.h"
#include "platform/scene/testing/driver.h"
#include "platform/scene/text_edit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace plat;
using namespace plat::ui;

namespace {

int argc0 = 1;
char arg0[] = "test";
char* argv0[] = {arg0, nullptr};

TEST(Application, TerminateBeforeTheLoopEndsItAtItsFirstTurn)
{
    Application app(argc0, argv0);
    EXPECT_EQ(Application::instance(), &app);
    bool ran = false;
    core::Dispatcher::main().post([&] { ran = true; });
    app.terminate();
    app.run();   // would block for good if the early quit were lost
    EXPECT_TRUE(app.terminated());
    EXPECT_TRUE(ran);   // pending work still ran at that turn
}

TEST(Application, EveryPointerMotionReachesTheProgramEvenWhileItIsBusy)
{
    // the window system's plugin turns the merging of queued motions on while the toolkit starts
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    Application app(argc0, argv0);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
}

TEST(Application, TerminateFromInsideTheLoop)
{
    Application app(argc0, argv0);
    QTimer::singleShot(0, [&] { app.terminate(); });
    app.run();
    EXPECT_TRUE(app.terminated());
}

TEST(Application, ATerminationSignalEndsTheModalLoopsOpenBeforeTheMainLoopAndLaterOnesAtOnce)
{
    Application app(argc0, argv0);
    app.setTerminateRequestHandler([&] { app.terminate(); });
    bool rescued = false;   // only when the signal did not end the box: the test fails, not hangs
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    QTimer::singleShot(8000, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            rescued = true;
            w->close();
        }
    });
    MessageRequest r;
    r.text = "battery";
    r.buttons = {mrOk};
    EXPECT_EQ(dialogs().message(r), mrCancel);   // a start-up message box, no main loop yet
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(app.terminated());

    Form form;   // a modal window opened afterwards does not wait
    EXPECT_EQ(form.showModal(), mrCancel);
    EXPECT_EQ(dialogs().message(r), mrCancel);
    app.run();   // and the main loop returns at its first turn
    app.setTerminateRequestHandler(nullptr);
}

TEST(Application, ATerminationEndsAModalWindowShownNow)
{
    Application app(argc0, argv0);
    Form form;
    QTimer::singleShot(50, [&] { app.terminate(); });
    bool rescued = false;
    QTimer::singleShot(8000, [&] {
        rescued = true;
        form.setModalResult(mrOk);
    });
    EXPECT_EQ(form.showModal(), mrCancel);
    EXPECT_FALSE(rescued);
}

TEST(Application, StockDialogsSpeakKorean)
{
    Application app(argc0, argv0);
    QStringList texts;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            for (QAbstractButton* b : box->buttons())
                texts << b->text().remove('&');
            box->close();
        }
    });
    MessageRequest r;
    r.text = "q";
    r.buttons = {mrOk, mrCancel};   // the toolkit's own button texts
    dialogs().message(r);
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("취소"), QString::fromUtf8("확인")}));
}

TEST(Application, HookSeesEachKeyOnceAndNoAutoRepeatRelease)
{
    Application app(argc0, argv0);
    Form form;
    form.setBounds(50, 50, 200, 100);
    auto* edit = new scene::TextBox(&form.scene().root());
    edit->setBounds(0, 0, 200, 30);
    form.show();
    app.processMessages();
    std::vector<InputMessage> seen;
    const int id = app.addHook([&](const InputMessage& m) { seen.push_back(m); });

    scene::testing::Driver d(form.sceneHost());
    ASSERT_TRUE(d.click(edit));
    seen.clear();
    d.keyPress(scene::key::Return);
    d.keyPress(scene::key::Return, {}, 0, true);    // held: repeated key-down
    d.keyRelease(scene::key::Return, {}, 0, true);   // the repeat's release is dropped
    d.keyRelease(scene::key::Return);
    d.key(0x79);   // F10
    d.key('C', u"c", scene::ShiftAlt);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].kind, InputMessage::KeyDown);
    EXPECT_EQ(seen[0].key, 0x0D);
    EXPECT_FALSE(seen[0].autoRepeat);
    EXPECT_EQ(seen[0].form, &form);
    EXPECT_TRUE(seen[1].autoRepeat);
    EXPECT_EQ(seen[2].kind, InputMessage::KeyUp);
    EXPECT_EQ(seen[4].kind, InputMessage::KeyUp);
    EXPECT_EQ(seen[4].key, 0x79);
    EXPECT_EQ(seen[6].kind, InputMessage::SysKeyUp);
    EXPECT_EQ(seen[6].key, 'C');

    // Mouse buttons: the middle button's release among them.
    seen.clear();
    QWindow* w = form.widget()->windowHandle();
    QTest::mouseClick(w, Qt::MiddleButton, {}, QPoint(100, 70));
    app.processMessages();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, InputMessage::MouseUp);
    EXPECT_EQ(seen[1].button, scene::MouseButton::Middle);

    app.removeHook(id);
    d.key(scene::key::Space);
    EXPECT_EQ(seen.size(), 2u);
}

// A key belongs to the form that took its press while it was the active one: its repeats and its
// release belong to that form only where they reach it too. Pressed in one window (a box that
// closed on the press) and repeated or let go in another, it belongs to none; so does a key
// pressed in a window that is no form (a message box) or a page's window that takes every key.
TEST(Application, AKeyBelongsToTheFormThatTookItsPress)
{
    Application app(argc0, argv0);
    Form main;
    main.setFrameless(true);
    main.setBounds(0, 0, 300, 200);
    main.show();
    Form other(&main);
    other.setFrameless(true);
    other.setBounds(400, 0, 200, 100);
    other.show();
    QWidget box(main.widget(), Qt::Window | Qt::FramelessWindowHint);   // no form, as a message box
    box.setGeometry(100, 300, 100, 50);
    QWidget page(nullptr, Qt::Window | Qt::FramelessWindowHint);      // a page's own window
    page.setProperty(kTakesEveryKeyProperty, true);
    page.setGeometry(100, 400, 100, 50);
    app.processMessages();
    std::vector<InputMessage> seen;
    const int id = app.addHook([&](const InputMessage& m) { seen.push_back(m); });
    auto focus = [&](QWidget* w) {
        w->show();
        w->activateWindow();
        for (int i = 0; i < 500 && QGuiApplication::focusWindow() != w->windowHandle(); ++i) {
            app.processMessages();
            QTest::qWait(2);
        }
        ASSERT_EQ(QGuiApplication::focusWindow(), w->windowHandle());
    };
    auto key = [&](QWidget* w, bool press, bool repeat = false) {
        QTest::simulateEvent(w->windowHandle(), press, Qt::Key_Return, Qt::NoModifier, "\r", repeat);
        app.processMessages();
    };
    struct Step {
        QWidget* window;
        bool press, repeat;
        Form* owner;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"pressed and let go in the main window",
         {{main.widget(), true, false, &main}, {main.widget(), true, true, &main}, {main.widget(), false, false, &main}}},
        {"pressed in the other form, repeated and let go in the main window",
         {{other.widget(), true, false, &other}, {main.widget(), true, true, nullptr}, {main.widget(), false, false, nullptr}}},
        {"pressed in a box, let go in the main window", {{&box, true, false, nullptr}, {main.widget(), false, false, nullptr}}},
        {"pressed and let go in a page", {{&page, true, false, nullptr}, {&page, false, false, nullptr}}},
        {"let go without a press", {{main.widget(), false, false, nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        for (const Step& s : c.steps) {
            focus(s.window);
            key(s.window, s.press, s.repeat);
        }
        ASSERT_EQ(seen.size(), c.steps.size());
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].keyForm, c.steps[i].owner) << "step " << i;
    }
    app.removeHook(id);
}

TEST(Application, RestoreFromMinimisedIsReported)
{
    Application app(argc0, argv0);
    Form form;
    form.setBounds(0, 0, 100, 100);
    form.show();
    int restored = 0;
    app.onRestore = [&] { ++restored; };
    form.setWindowState(WindowState::Minimized);
    app.processMessages();
    EXPECT_EQ(restored, 0);
    form.setWindowState(WindowState::Normal);
    app.processMessages();
    EXPECT_EQ(restored, 1);
}

TEST(ApplicationDeathTest, HaltRunsTheTeardownAndExitsWithItsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string mark = ::testing::TempDir() + "halt_order.txt";
    std::remove(mark.c_str());
    EXPECT_EXIT(
        {
            Application app(argc0, argv0);
            core::UnitList units;
            auto note = [mark](const char* s) { std::ofstream(mark, std::ios::app) << s << '\n'; };
            units.add("first", nullptr, [note] { note("unit first"); });
            units.add("second", nullptr, [note] { note("unit second"); });
            units.startAll();
            app.setUnitList(&units);
            app.addExitProc([note] { note("form"); });
            app.halt(1);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(mark);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "form\nunit second\nunit first\n");
}

// On a Wayland desktop the windows go to X11 when XWayland is there, and stay native otherwise;
// a window system the user named, and an X11 desktop, are left to the toolkit.
TEST(WindowSystem, XWaylandWhenPresentNativeWaylandOtherwiseAndTheUsersChoiceHolds)
{
    struct Case {
        const char* qpa;
        const char* wayland;
        const char* x11;
        const char* expected;
    };
    for (const Case c : {Case{nullptr, "wayland-0", ":0", "xcb"}, Case{nullptr, "wayland-0", nullptr, "wayland"},
                         Case{"", "wayland-0", "", "wayland"}, Case{nullptr, nullptr, ":0", ""},
                         Case{nullptr, "", ":0", ""}, Case{nullptr, nullptr, nullptr, ""},
                         Case{"wayland", "wayland-0", ":0", ""}, Case{"offscreen", "wayland-0", nullptr, ""}})
        EXPECT_EQ(windowSystemFor(c.qpa, c.wayland, c.x11), c.expected)
            << (c.qpa ? c.qpa : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.x11 ? c.x11 : "-");
}

} // namespace
