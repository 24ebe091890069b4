// Keys belong to the window that has them: a key pressed in a message box, a stock dialog, the
// settings or folder window or the second-camera window acts there alone. Return, Space and
// Escape that close each of them, and the main window's hot keys pressed while it is up, do
// nothing in the main window, also when the closing key is let go over the main window. The boxes
// and dialogs are the window system's own (on the offscreen display), driven by key events as
// the window system sends them.
#include "main_window_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "app/u_selectdir.h"
#include "camera/u_subCam.h"

namespace {

struct Key {
    int qt;
    const char* text;
    const char* name;
};
// The hot keys of the main window (letters without text, so that no edit box of a dialog types
// them and no dialog acts on them).
const Key kHotKeys[] = {{Qt::Key_T, "", "T"},     {Qt::Key_P, "", "P"},   {Qt::Key_F5, "", "F5"},
                        {Qt::Key_F10, "", "F10"}, {Qt::Key_C, "", "C"},   {Qt::Key_A, "", "A"},
                        {Qt::Key_D, "", "D"},     {Qt::Key_Up, "", "Up"}, {Qt::Key_Down, "", "Down"}};
const Key kClosers[] = {{Qt::Key_Return, "\r", "Return"}, {Qt::Key_Space, " ", "Space"}, {Qt::Key_Escape, "\x1b", "Escape"}};

void send(QWindow* w, bool press, const Key& k)
{
    QTest::simulateEvent(w, press, k.qt, Qt::NoModifier, QString::fromLatin1(k.text), false);
}

struct ModalKeys : MainWindowFixture {
    TsubCamera* sub = nullptr;
    int stills = 0;
    float zoom = 0;
    plat::core::ScreenRect bounds;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Two cameras (the second one for the second-camera window) and two monitors (so that
        // C would move the window).
        const std::string ini = home.path() + "/two-cameras.ini";
        plat::core::writeFile(ini, "[Devices]\nRealCameras=0\nCameras=2\n"
                                   "[Camera1]\nFormats=1920x1080 MJPG,1280x720 MJPG,640x480 MJPG\n"
                                   "[Camera2]\nFormats=1920x1080 MJPG,1280x720 MJPG,640x480 MJPG\n");
        setenv("LUMI_VIRTUAL_DEVICES", ini.c_str(), 1);
        plat::capture::reloadVirtualDevices();
        monitors.set({{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}, 0);
    }

    bool focusOn(QWidget* w)
    {
        QWindow* h = w->window()->windowHandle();
        if (QGuiApplication::focusWindow() != h)
            w->window()->activateWindow();
        return pumpUntil([&] { return QGuiApplication::focusWindow() == h; }, 5000);
    }
    void settle() { pumpUntil([] { return false; }, 60); }
    // True when an autofocus ran since the last call: it writes to the camera's focus control.
    bool autofocusRan()
    {
        settle();
        auto cam = plat::capture::virtualCameraState(0);
        const bool ran = cam && !cam->writes().empty();
        if (cam)
            cam->clearWrites();
        return ran;
    }

    TMainForm& ready()
    {
        TMainForm& f = create();
        f.OnSettingsCreate = nullptr;   // the settings window stays until a key or the test closes it
        showAndWaitReady();
        f.ShowSubCamera();
        sub = f.FindSubCamera();
        EXPECT_TRUE(sub);
        EXPECT_TRUE(pumpUntil([&] { return sub && sub->VideoCap() && sub->VideoCap()->Previewing(); }));
        sub->SetOnCaptured([this](TCustomVideoCap*, TvgBitmap&) { ++stills; });
        autofocusRan();
        zoom = f.FVideoCap->Zoom();
        bounds = f.bounds();
        return f;
    }

    void expectNothingActed(const std::string& where)
    {
        SCOPED_TRACE(where);
        TMainForm& f = *form;
        ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
        EXPECT_FALSE(autofocusRan()) << "F5";
        EXPECT_FALSE(f.IsCameraFullScreen()) << "Return";
        EXPECT_TRUE(f.FVideoCap->Previewing()) << "Space";
        EXPECT_EQ(f.FVideoCap->VideoRotate(), vrtNone) << "T";
        EXPECT_FLOAT_EQ(f.FVideoCap->Zoom(), zoom) << "Up or Down";
        EXPECT_TRUE(halts.empty()) << "P or F10";
        EXPECT_EQ(f.bounds(), bounds) << "C";
        EXPECT_FALSE(sub->VideoCap()->Recording()) << "A";
        EXPECT_EQ(stills, 0) << "D";
    }

    // Runs open, which shows a modal window or dialog and returns once it is closed. While it is
    // up, the hot keys are pressed and let go in it, then closer is pressed in it. When that
    // closes it, its release goes to the window that takes the keyboard back (the modal's owner),
    // as the window system sends it; otherwise it is let go in the modal too, and the test closes
    // the modal.
    void pressInModal(const std::function<void()>& open, const Key& closer, bool* closedByKey)
    {
        bool done = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (done || !modal || !modal->isVisible() || !modal->windowHandle())
                return;
            QWindow* w = modal->windowHandle();
            if (QGuiApplication::focusWindow() != w) {
                w->requestActivate();
                return;
            }
            done = true;
            poll.stop();
            QWidget* owner = modal->parentWidget() ? modal->parentWidget()->window() : form->widget();
            for (const Key& k : kHotKeys) {
                send(w, true, k);
                send(w, false, k);
            }
            send(w, true, closer);
            QCoreApplication::processEvents();
            *closedByKey = !modal || !modal->isVisible();
            if (*closedByKey) {
                ASSERT_TRUE(focusOn(owner));
                send(owner->windowHandle(), false, closer);
                return;
            }
            send(w, false, closer);
            if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
                dialog->reject();
            else if (plat::ui::Form* f = plat::ui::Form::fromWidget(modal))
                f->close();
        });
        poll.start();
        {
            plat::ui::ScopedDialogService real{plat::ui::systemDialogs()};
            open();
        }
        EXPECT_TRUE(done) << "no modal window came up";
    }
};

TEST_F(ModalKeys, KeysPressedInAModalWindowActThereAlone)
{
    TMainForm& f = ready();
    ASSERT_TRUE(sub);
    const std::string folder = home.path();
    struct Path {
        const char* name;
        std::function<void()> open;
    };
    const Path paths[] = {
        {"the main window's message box", [&] { f.ShowMessageBox("main"); }},
        {"the second-camera window's message box", [&] { sub->ShowMessage("second camera"); }},
        {"the settings window", [&] { f.ShowSettings(); }},
        {"the folder window",
         [&] { BrowseForFolder(folder, 0, &f, "folder", "New Folder", "Create Folder", "Folder Name"); }},
        {"the file dialog",
         [&] {
             plat::ui::FileRequest r;
             r.initialDir = folder;
             r.owner = &f;
             plat::ui::FileAnswer a;
             plat::ui::dialogs().openFile(r, a);
         }},
        {"the colour dialog",
         [&] {
             plat::gfx::Color32 c = 0xFF000000;
             plat::ui::dialogs().chooseColor(c, &f);
         }},
        {"the one-line input",
         [&] {
             std::string v;
             plat::ui::dialogs().inputQuery("input", "text", v, &f);
         }},
    };
    for (const Path& p : paths)
        for (const Key& closer : kClosers) {
            const std::string where = std::string(p.name) + ", closed with " + closer.name;
            ASSERT_TRUE(focusOn(f.widget())) << where;
            bool closedByKey = false;
            pressInModal(p.open, closer, &closedByKey);
            if (::testing::Test::HasFatalFailure())
                return;
            expectNothingActed(where);
        }

    // The second-camera window itself has the keyboard: its keys are not the main window's.
    ASSERT_TRUE(focusOn(sub->widget()));
    QWindow* w = sub->widget()->windowHandle();
    for (const Key& k : kHotKeys) {
        send(w, true, k);
        send(w, false, k);
    }
    for (const Key& k : kClosers) {
        send(w, true, k);
        send(w, false, k);
    }
    expectNothingActed("the second-camera window");

    // The main window's own keys still act.
    ASSERT_TRUE(focusOn(f.widget()));
    QWindow* mw = f.widget()->windowHandle();
    send(mw, true, kHotKeys[0]);
    send(mw, false, kHotKeys[0]);
    ASSERT_TRUE(pumpUntil([&] {
        return f.FVideoCap->VideoRotate() == vrt90 && !f.FBusy && !f.lblWaiting()->visible();
    }));
    send(mw, true, kClosers[0]);
    send(mw, false, kClosers[0]);
    EXPECT_TRUE(pumpUntil([&] { return f.IsCameraFullScreen(); }));
}

// Return held down in a box: its first press closes the box, its repeats and its release reach
// the main window, and none of them acts there.
TEST_F(ModalKeys, AHeldKeyWhoseFirstPressClosedABoxDoesNothingInTheMainWindow)
{
    TMainForm& f = ready();
    ASSERT_TRUE(sub);
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (done || !modal || !modal->isVisible() || QGuiApplication::focusWindow() != modal->windowHandle())
            return;
        done = true;
        poll.stop();
        const Key enter = kClosers[0];
        send(modal->windowHandle(), true, enter);
        QCoreApplication::processEvents();
        ASSERT_TRUE(!modal || !modal->isVisible());
        ASSERT_TRUE(focusOn(f.widget()));
        QWindow* mw = f.widget()->windowHandle();
        for (int i = 0; i < 3; ++i)
            QTest::simulateEvent(mw, true, enter.qt, Qt::NoModifier, QString::fromLatin1(enter.text), true);
        send(mw, false, enter);
    });
    poll.start();
    {
        plat::ui::ScopedDialogService real{plat::ui::systemDialogs()};
        sub->ShowMessage("second camera");
    }
    ASSERT_TRUE(done);
    expectNothingActed("Return held");
}

} // namespace
