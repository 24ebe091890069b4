// Forms: the scene inside the padding, modal runs, close queries, window messages, the form's own
// move and resize where the window system offers none, timers on a manual clock, panels.
#include "platform/ui/form.h"

#include "platform/core/messages.h"
#include "platform/core/monitors.h"
#include "platform/scene/cursors.h"
#include "platform/scene/host.h"
#include "platform/scene/picture_button.h"
#include "platform/scene/testing/driver.h"
#include "platform/ui/timer.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace plat;
using namespace plat::ui;

namespace {

TEST(Form, SceneFillsTheClientAreaInsideThePadding)
{
    Form f;
    f.setFrameless(true);
    f.setBounds(10, 20, 300, 200);
    f.setPadding({6, 6, 6, 6});
    scene::Scene& s = f.scene();
    f.show();
    QApplication::processEvents();
    // The padding comes off both sides: 300 - 12 = 288 and 200 - 12 = 188. After the resize 400 -
    // 12 = 388 shows that the scene follows the window.
    EXPECT_EQ(s.width(), 288);
    EXPECT_EQ(s.height(), 188);
    f.setBounds(10, 20, 400, 300);
    QApplication::processEvents();
    EXPECT_EQ(s.width(), 388);
    EXPECT_TRUE(f.frameless());
    f.setStayOnTop(true);
    EXPECT_TRUE(f.stayOnTop());
    EXPECT_TRUE(f.visible());
}

TEST(Form, ModalRunEndsWithTheResultOrAtClose)
{
    Form f;
    f.setBounds(0, 0, 100, 100);
    // showModal blocks, so whatever ends the run is queued first and fires inside its nested loop.
    QTimer::singleShot(0, [&] { f.setModalResult(mrOk); });
    EXPECT_EQ(f.showModal(), mrOk);
    EXPECT_FALSE(f.visible());

    // The same form runs again after ending with mrOk. Getting mrCancel here shows that the
    // earlier result does not carry over into a new run.
    QTimer::singleShot(0, [&] { f.close(); });
    EXPECT_EQ(f.showModal(), mrCancel);

    // A close query that refuses keeps the form; a button then ends the run.
    int asked = 0;
    // The first query returns 1 > 1, which is false, so the close is refused and the form stays
    // visible. The modal result then ends the run without a further query, which is why asked
    // remains 1.
    f.onCloseQuery = [&](Form&) { return ++asked > 1; };
    QTimer::singleShot(0, [&] {
        f.close();
        EXPECT_TRUE(f.visible());
        f.setModalResult(mrYes);
    });
    EXPECT_EQ(f.showModal(), mrYes);
    EXPECT_EQ(asked, 1);
}

TEST(Form, FreedWhileShownModallyEndsTheRun)
{
    // The form is on the heap because the callback deletes it while its own showModal is still on
    // the stack. After the nested loop ends, showModal must notice this and return without
    // touching its members.
    auto* f = new Form();
    f->setBounds(0, 0, 100, 100);
    QTimer::singleShot(0, [&] { delete f; });
    EXPECT_EQ(f->showModal(), mrCancel);
}

// A form placed by its owner (centred on it, say) opens within the screen that holds the owner:
// moved in, and shrunk where it is larger than that screen; at a plain show and at a modal run.
TEST(Form, AnOwnedFormOpensWithinTheScreenOfItsOwner)
{
    // Two screens side by side, the second starting at x 1920 and a little lower in height. The
    // fake stands in for the real monitors, so the expected positions hold on any machine.
    core::FakeMonitors mons{{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, 0};
    core::ScopedMonitors scoped{mons};
    struct Case {
        const char* name;
        core::ScreenRect owner, placed, opened;
    };
    // The child is 490x440 in all cases but the oversized one. In the first its bottom at 1270
    // passes 1080 by 190, so it moves up from 830 to 640; on the second screen its right edge at
    // 3545 passes 3200 by 345, so the left goes from 3055 to 2710. The size is cut only when it
    // cannot fit.
    const Case cases[] = {
        {"owner low on its screen", {100, 700, 1100, 1400}, {355, 830, 845, 1270}, {355, 640, 845, 1080}},
        {"owner half off the left edge", {-600, 100, 400, 700}, {-345, 180, 145, 620}, {0, 180, 490, 620}},
        {"owner on the second screen past its right edge", {2800, 100, 3800, 900}, {3055, 230, 3545, 670},
         {2710, 230, 3200, 670}},
        {"larger than the screen", {0, 0, 1920, 1080}, {-100, -100, 2100, 1300}, {0, 0, 1920, 1080}},
        {"inside already", {100, 100, 1100, 900}, {355, 230, 845, 670}, {355, 230, 845, 670}},
    };
    for (bool modal : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (modal ? ", modal" : ""));
            Form owner;
            owner.setFrameless(true);
            owner.setBounds(c.owner);
            Form child(&owner);
            child.setFrameless(true);
            child.setBounds(c.placed);
            core::ScreenRect opened;
            if (modal) {
                // The bounds are read inside the run, while the form is open, because showModal
                // returns only after it has closed.
                QTimer::singleShot(0, [&] {
                    opened = child.bounds();
                    child.setModalResult(mrOk);
                });
                child.showModal();
            } else {
                child.show();
                QApplication::processEvents();
                opened = child.bounds();
            }
            EXPECT_EQ(opened, c.opened);
        }
}

TEST(Form, WindowMessagesReachTheHandler)
{
    Form f;
    std::vector<uint32_t> ids;
    f.onMessage = [&](const core::Message& m) -> intptr_t {
        ids.push_back(m.id);
        return m.wParam * 2;
    };
    // A sent message runs the handler before the call returns and hands back its result, 21 * 2 =
    // 42. A posted one only waits in the queue, so the events and the dispatcher are run before
    // the ids are checked.
    EXPECT_EQ(core::sendMessage(f.handle(), core::WM_USER + 1, 21), 42);
    ASSERT_TRUE(core::postMessage(f.handle(), core::WM_USER + 4));
    QApplication::processEvents();
    core::Dispatcher::main().processPending();
    EXPECT_EQ(ids, (std::vector<uint32_t>{core::WM_USER + 1, core::WM_USER + 4}));
    const core::Handle h = f.handle();
    {
        // Both forms are alive at this point, so their handles must differ; a handle is what picks
        // the form a message goes to.
        Form gone;
        EXPECT_NE(gone.handle(), h);
    }
}

TEST(Form, OwnMoveAndResizeFollowThePointerWithoutAWindowManager)
{
    Form f;
    f.setFrameless(true);
    f.setBounds(100, 100, 300, 200);
    f.setMinimumSize(120, 80);
    auto* title = new scene::Object(&f.scene().root());
    title->setBounds(0, 0, 300, 20);
    title->onMouseDown = [&](scene::Object&, scene::MouseButton, scene::ShiftState, float, float) { f.startSystemMove(); };
    f.show();
    QApplication::processEvents();
    QWindow* w = f.widget()->windowHandle();

    int moves = 0;
    f.onMove = [&](Form&) { ++moves; };
    // The press at (50,10) is at (150,110) on the screen. Moving to (80,50) puts the pointer at
    // (180,150), a shift of (30,40), so the form goes from (100,100) to (130,140). In the moved
    // window that same pointer position is (50,10) again, which is why the release uses it.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_TRUE(f.inOwnMoveOrResize());
    EXPECT_EQ(f.scene().captured(), nullptr);   // the scene lets the press go
    QTest::mouseMove(w, QPoint(80, 50));
    // Positions are the window's own: the window has moved under the pointer by now.
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(50, 10));
    QApplication::processEvents();
    EXPECT_FALSE(f.inOwnMoveOrResize());
    EXPECT_EQ(f.bounds().left, 130);
    EXPECT_EQ(f.bounds().top, 140);
    EXPECT_GE(moves, 1);   // the form was told

    // Resize at the bottom-left corner, down to the minimum size and no further.
    f.setBounds(100, 100, 300, 200);
    QApplication::processEvents();
    auto* grip = new scene::Object(&f.scene().root());
    grip->setBounds(0, 180, 20, 20);
    grip->onMouseDown = [&](scene::Object&, scene::MouseButton, scene::ShiftState, float, float) {
        f.startSystemResize(SizeEdge::BottomLeft);
    };
    // The pointer goes from (110,290) to (350,250) on the screen, which is +240 and -40. The left
    // edge would land at 340 and leave a width of 60, so it stops at 280 for the minimum of 120,
    // while the height becomes 200 - 40 = 160. The release at (70,150) is the same screen point
    // seen from the new left edge.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 190));
    QTest::mouseMove(w, QPoint(250, 150));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(70, 150));
    QApplication::processEvents();
    const ScreenRect b = f.bounds();
    EXPECT_EQ(b.right, 400);   // the right edge stays
    EXPECT_EQ(b.width(), 120);
    EXPECT_EQ(b.top, 100);
    EXPECT_EQ(b.height(), 160);
}

TEST(Timer, FiresOnTheManualClockAndStops)
{
    ManualTimers timers;
    // The manual service is in place before the timer exists and, by order of declaration, goes
    // away after it, so the timer starts and stops on the same clock throughout.
    ScopedTimerService use(timers);
    Timer t;
    t.setInterval(10);
    t.setTag(4);
    int fired = 0;
    t.onTimer = [&](Timer& me) {
        EXPECT_EQ(me.tag(), 4);
        if (++fired == 3)
            me.setEnabled(false);   // a timer may stop itself
    };
    timers.advance(100);
    EXPECT_EQ(fired, 0);   // not enabled yet
    // The interval counts from this moment: the 100 passed while disabled count for nothing, 9
    // more are too few, and the tenth fires.
    t.setEnabled(true);
    timers.advance(9);
    EXPECT_EQ(fired, 0);
    timers.advance(1);
    EXPECT_EQ(fired, 1);
    // One long step delivers each due tick in turn, and would have room for ten. The handler
    // switches the timer off on the third, so the rest of the step must not fire it again.
    timers.advance(100);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(timers.running(), 0u);
    {
        // Destroying an enabled timer must take it out of the service, or the clock would call
        // into an object that is gone.
        Timer gone;
        gone.setEnabled(true);
        EXPECT_EQ(timers.running(), 1u);
    }
    EXPECT_EQ(timers.running(), 0u);
}

TEST(Form, PanelsHoldTheirOwnSceneAboveTheFormScene)
{
    Form f;
    f.setBounds(0, 0, 200, 200);
    f.scene().setFill(gfx::kWhite);
    f.setPadding({6, 6, 6, 6});
    auto* area = new scene::Object(&f.scene().root());
    area->setBounds(44, 44, 100, 40);
    Panel wait(f);
    // Objects are placed in scene coordinates but panels in those of the form's client area, so
    // the padding is added: 44 + 6 = 50, giving 50 to 150 across and 50 to 90 down.
    const ScreenRect over = f.clientRectOf(*area);   // the panel goes over a scene area
    EXPECT_EQ(over, (ScreenRect{50, 50, 150, 90}));
    wait.setBounds(over.left, over.top, over.width(), over.height());
    wait.scene().setFill(0xFF00A1E4u);
    wait.bringToFront();
    f.show();
    scene::testing::Driver d(f.sceneHost());
    const gfx::Bitmap shot = d.screenshot();
    // The point (100,70) is the middle of the panel, while (10,10) is past the padding of 6 and
    // outside the panel, so it shows the form's own scene. Hiding the panel brings that scene back
    // at the first point.
    EXPECT_EQ(shot.pixel(100, 70), 0xFF00A1E4u);
    EXPECT_EQ(shot.pixel(10, 10), gfx::kWhite);
    wait.setVisible(false);
    EXPECT_EQ(d.screenshot().pixel(100, 70), gfx::kWhite);
}

// A form or a panel freed by a button of its own scene (a window's close button): the rest of the
// click leaves everything alone, and the windows are gone once the event loop turned.
TEST(Form, FormsAndPanelsMayBeFreedByTheirOwnButtons)
{
    auto* form = new Form();
    form->setBounds(0, 0, 200, 200);
    auto* panel = new Panel(*form);
    panel->setBounds(100, 0, 60, 60);
    auto addButton = [](scene::Scene& s, std::function<void()> action) {
        auto* b = new scene::PictureButton(&s.root());
        b->setName("btnClose");
        b->setBounds(0, 0, 40, 40);
        b->bitmap() = gfx::Bitmap(40, 40, 0xFFC00000u);
        b->onClick = [action](scene::Object&) { action(); };
        return b;
    };
    // The exchange clears the local pointer before the delete starts, so the checks below can tell
    // that the button's action ran. The panel goes first, as its button must still work while the
    // form exists.
    addButton(panel->scene(), [&] { delete std::exchange(panel, nullptr); });
    addButton(form->scene(), [&] { delete std::exchange(form, nullptr); });
    panel->bringToFront();
    form->show();
    QApplication::processEvents();
    // A QPointer turns null by itself when its widget is destroyed. This shows that the window is
    // really gone, which the cleared pointers alone would not prove.
    QPointer<QWidget> panelWidget = panel->widget(), formWidget = form->widget();
    {
        scene::testing::Driver d(*scene::Host::of(panel->scene()));
        ASSERT_TRUE(d.click("btnClose")) << d.lastError();
    }
    EXPECT_EQ(panel, nullptr);
    EXPECT_TRUE(panelWidget.isNull());
    {
        scene::testing::Driver d(form->sceneHost());
        ASSERT_TRUE(d.click("btnClose")) << d.lastError();
    }
    QApplication::processEvents();
    EXPECT_EQ(form, nullptr);
    EXPECT_TRUE(formWidget.isNull());
}

TEST(Cursors, PictureCursorsKeepTheirHotSpotInsideThePicture)
{
    gfx::Bitmap pic(16, 16, gfx::kBlack);
    // The hot spot is pulled to the last row of the picture: y 40 in a height of 16 becomes 15,
    // while x 3 already fits. The form's widget must get the corrected value too.
    scene::registerCursor(scene::kFirstCustomCursor + 1, pic, 3, 40);
    int hx = 0, hy = 0;
    ASSERT_TRUE(scene::cursorHotSpot(scene::kFirstCustomCursor + 1, hx, hy));
    EXPECT_EQ(hx, 3);
    EXPECT_EQ(hy, 15);
    Form f;
    f.setCursor(scene::kFirstCustomCursor + 1);
    EXPECT_EQ(f.widget()->cursor().hotSpot(), QPoint(3, 15));
    // Registering an empty picture under a known number removes that cursor, so hasCursor must
    // then deny it.
    scene::registerCursor(scene::kFirstCustomCursor + 1, gfx::Bitmap(), 0, 0);
    EXPECT_FALSE(scene::hasCursor(scene::kFirstCustomCursor + 1));
}

} // namespace
