// Start with F11, close with a held F11, and the messages of the start.
#include "tray_fixture.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace tray;
using tray::testing::TrayFixture;

namespace {

class TrayLauncher : public TrayFixture {
protected:
    void SetUp() override { create(); }
};

TEST_F(TrayLauncher, FormShowsItsIconWithHintAndTakesF11)
{
    EXPECT_TRUE(icon.visible);
    EXPECT_EQ(icon.hint, "LumivueTray(v1.5)");
    EXPECT_FALSE(icon.picture.empty());
    EXPECT_TRUE(keys.isRegistered(HotKeyF11));
    EXPECT_TRUE(devices.started);
    form.reset();
    EXPECT_FALSE(keys.isRegistered(HotKeyF11));
    EXPECT_FALSE(icon.visible);
}

TEST_F(TrayLauncher, F11StartsTheMainProgramOnceFromTheProgramFolder)
{
    keys.press(HotKeyF11);
    ASSERT_EQ(starts(), 1u);
    const auto start = launcher.starts()[0];
    EXPECT_EQ(start.argv, std::vector<std::string>{mainProgram()});
    EXPECT_EQ(start.workingDir, dir.path());
    EXPECT_FALSE(start.wait);
    EXPECT_TRUE(dialogs.log().empty());

    // It runs now: neither the held key's polls nor its repeats start or close anything.
    mainRuns();
    poll(5000);
    keys.fireHotKey(HotKeyF11);
    EXPECT_EQ(starts(), 1u);
    EXPECT_EQ(closes(), 0u);
}

TEST_F(TrayLauncher, OtherKeysAndRunningMainProgramStartNothing)
{
    form->ApplicationEvents1Message(0x79);   // F10
    EXPECT_EQ(starts(), 0u);
    mainRuns();
    keys.press(HotKeyF11);
    EXPECT_EQ(starts(), 0u);
}

TEST_F(TrayLauncher, HotKeyHandledAfterThePollSawF11HeldStartsNothing)
{
    keys.setDown(HotKeyF11, true);
    poll(5);
    EXPECT_TRUE(form->TimerThread()->IsDown);
    keys.fireHotKey(HotKeyF11);
    EXPECT_EQ(starts(), 0u);
}

TEST_F(TrayLauncher, AProgramOfTheSameNameElsewhereIsNotTheMainProgram)
{
    processes.add(77, "/opt/other/" + std::string(MainProgramName));
    keys.press(HotKeyF11);
    EXPECT_EQ(starts(), 1u);
}

// Holding F11 while the main program runs, from the moment it is let go.
struct HoldCase {
    const char* name;
    uint32_t holdMs;
    size_t closes;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class HoldToClose : public TrayLauncher, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldToClose, ClosesOnlyAtTwoSecondsAndOnlyOnce)
{
    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    poll(20);   // armed while F11 is up
    ASSERT_TRUE(form->TimerThread()->Armed());
    keys.setDown(HotKeyF11, true);
    poll(GetParam().holdMs);
    EXPECT_EQ(closes(), GetParam().closes);
    if (GetParam().closes) {
        EXPECT_EQ(windows.closeRequests()[0], 0x500001u);
    }
}

INSTANTIATE_TEST_SUITE_P(Tray, HoldToClose,
                         ::testing::Values(HoldCase{"short", 1900, 0}, HoldCase{"justShort", 1995, 0},
                                           HoldCase{"twoSeconds", 2010, 1}, HoldCase{"muchLonger", 9000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayLauncher, ClosingAgainNeedsTheKeyLetGoFirst)
{
    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    poll(20);
    keys.setDown(HotKeyF11, true);
    poll(2010);
    ASSERT_EQ(closes(), 1u);
    // The program stays (its user kept it); the key is held on and nothing more happens.
    poll(6000);
    EXPECT_EQ(closes(), 1u);
    keys.release(HotKeyF11);
    poll(10);
    keys.setDown(HotKeyF11, true);
    poll(2010);
    EXPECT_EQ(closes(), 2u);
}

TEST_F(TrayLauncher, AHoldAcrossTheTickWrapStillClosesAtTwoSeconds)
{
    clock.setTick(0xFFFFFFFFull - 700);
    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    poll(20);
    keys.setDown(HotKeyF11, true);
    poll(1900);
    EXPECT_EQ(closes(), 0u);
    poll(110);
    EXPECT_EQ(closes(), 1u);
}

TEST_F(TrayLauncher, StartByF11ThenHeldKeyNeverClosesUntilLetGo)
{
    keys.press(HotKeyF11);
    ASSERT_EQ(starts(), 1u);
    poll(100);   // the program is still coming up
    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    poll(4000);
    EXPECT_FALSE(form->TimerThread()->Armed());
    EXPECT_EQ(closes(), 0u);
}

TEST_F(TrayLauncher, AnEndedMainProgramDisarmsSoItsRestartIsNotClosed)
{
    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    poll(20);
    ASSERT_TRUE(form->TimerThread()->Armed());
    processes.remove(4242);   // its user closed it
    poll(3000);               // a long while later F11 starts it again and is held on
    keys.press(HotKeyF11);
    mainRuns(4343);
    windows.addWindow(0x500002, 4343);
    poll(3000);
    EXPECT_EQ(closes(), 0u);
}

TEST_F(TrayLauncher, PollingTurnsDoNotReadTheProcessTable)
{
    mainRuns(4242);
    poll(20);
    ASSERT_TRUE(form->TimerThread()->Armed());
    const size_t looks = processes.snapshotCount();
    poll(1000);
    EXPECT_EQ(processes.snapshotCount(), looks);
    processes.remove(4242);   // told by the table's watch, not found by polling
    poll(5);
    EXPECT_FALSE(form->TimerThread()->Armed());
}

// The polling thread itself: it sleeps while nothing changes and is woken by a start, an end and
// an F11 press.
class TrayPollingThread : public TrayFixture {
protected:
    void start()
    {
        clock.advanceOnlyFromThisThread();   // the thread's polls take real time
        services.StartPolling = true;
        form = std::make_unique<TMainForm>(services, info);
    }
    // At most about ten seconds.
    static bool waitUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
    TTimerThread& thread() { return *form->TimerThread(); }
};

TEST_F(TrayPollingThread, AMainProgramStartedAndEndedByOthersIsNoticed)
{
    start();
    EXPECT_FALSE(thread().Armed());
    mainRuns(4242);
    EXPECT_TRUE(waitUntil([&] { return thread().Armed(); }));
    processes.remove(4242);
    EXPECT_TRUE(waitUntil([&] { return !thread().Armed(); }));
}

TEST_F(TrayPollingThread, AHoldAfterALongQuietTimeStillNeedsTwoSeconds)
{
    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    start();
    ASSERT_TRUE(waitUntil([&] { return thread().Armed() && !thread().NeedsPolling(); }));
    clock.advance(60000);   // a quiet minute: the thread slept through it
    keys.press(HotKeyF11);
    ASSERT_TRUE(waitUntil([&] { return bool(thread().IsDown); }));
    EXPECT_EQ(closes(), 0u);
    clock.advance(HoldTimeMs);
    EXPECT_TRUE(waitUntil([&] { return closes() == 1; }));
    EXPECT_EQ(starts(), 0u);
}

TEST_F(TrayLauncher, CloseGoesToTheWindowOfEveryMainProgramProcessThatHasOne)
{
    mainRuns(10);
    mainRuns(11);   // no window: nothing is posted for it
    mainRuns(12);
    processes.add(13, "/opt/other/" + std::string(MainProgramName));
    windows.addWindow(0xA, 10);
    windows.addWindow(0xC, 12);
    windows.addWindow(0xD, 13);
    CloseMainProgram(services);
    EXPECT_EQ(windows.closeRequests(), (std::vector<plat::sys::WindowId>{0xA, 0xC}));
}

TEST_F(TrayLauncher, ProcessNamesCompareWithoutCase)
{
    processes.add(5, dir.file("LUMIVUE-UHD-13M-AF"));
    EXPECT_TRUE(IsProcessRunning(services, MainProgramName));
}

// ---- messages -----------------------------------------------------------------------------

TEST_F(TrayLauncher, MissingMainProgramGivesAClearMessageOnce)
{
    std::remove(mainProgram().c_str());
    plat::ui::ScriptedDialogs::Answer a;
    a.confirm = true;
    a.result = plat::ui::mrOk;
    a.during = [this] { keys.press(HotKeyF11); };   // pressed again while the message is shown
    dialogs.push(a);
    keys.press(HotKeyF11);
    EXPECT_EQ(starts(), 0u);
    ASSERT_EQ(dialogs.log().size(), 1u);
    const auto& m = dialogs.log()[0].message;
    EXPECT_EQ(m.caption, "LumivueTray");
    EXPECT_NE(m.text.find(MainProgramMissingMessage), std::string::npos);
    EXPECT_NE(m.text.find(mainProgram()), std::string::npos);
}

TEST_F(TrayLauncher, AStartThatFailsIsReported)
{
    launcher.startResult = false;
    keys.press(HotKeyF11);
    ASSERT_EQ(dialogs.log().size(), 1u);
    EXPECT_NE(dialogs.log()[0].message.text.find(MainProgramStartFailedMessage), std::string::npos);
}

class TrayHotKeyRefused : public TrayFixture {};

TEST_F(TrayHotKeyRefused, TakenKeyGivesTheMessageAndHoldToCloseStillWorks)
{
    keys.registerResult = plat::sys::HotKeyResult::Taken;
    create();
    ASSERT_EQ(dialogs.log().size(), 1u);
    EXPECT_EQ(dialogs.log()[0].message.text, "해당 키가 다른쪽에서 사용하고 있습니다.");
    EXPECT_EQ(dialogs.log()[0].message.caption, "LumivueTray");
    EXPECT_FALSE(form->HotKeyInstalled());
    EXPECT_TRUE(icon.balloons.empty());

    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    poll(20);
    keys.setDown(HotKeyF11, true);
    poll(2010);
    EXPECT_EQ(closes(), 1u);
}

TEST_F(TrayHotKeyRefused, NoDesktopKeysIsToldOnceBesideTheIconWithoutAQuestion)
{
    keys.registerResult = plat::sys::HotKeyResult::Unavailable;
    create();
    EXPECT_TRUE(dialogs.log().empty());
    ASSERT_EQ(icon.balloons.size(), 1u);
    EXPECT_NE(icon.balloons[0].text.find("lumivue-tray --toggle"), std::string::npos);
}

// A desktop that asks the user before it gives the key (the global shortcuts portal): the answer
// comes later, and the tray acts on it then.
TEST_F(TrayHotKeyRefused, AKeyGrantedLaterStartsTheMainProgramFromThenOn)
{
    keys.registerResult = plat::sys::HotKeyResult::Pending;
    create();
    EXPECT_EQ(keys.description(HotKeyName), HotKeyDescription);
    EXPECT_FALSE(form->HotKeyInstalled());
    EXPECT_FALSE(form->TimerThread()->KeyPressesWake);
    EXPECT_TRUE(dialogs.log().empty());
    EXPECT_TRUE(icon.balloons.empty());

    keys.settle(HotKeyName, plat::sys::HotKeyResult::Registered);
    EXPECT_TRUE(form->HotKeyInstalled());
    EXPECT_TRUE(form->TimerThread()->KeyPressesWake);
    keys.press(HotKeyF11);
    EXPECT_EQ(starts(), 1u);
    EXPECT_TRUE(dialogs.log().empty());
    EXPECT_TRUE(icon.balloons.empty());
}

TEST_F(TrayHotKeyRefused, AKeyRefusedLaterIsToldOnceAsAtStart)
{
    struct Case {
        plat::sys::HotKeyResult answer;
        size_t messages, balloons;
    };
    for (const Case c : {Case{plat::sys::HotKeyResult::Unavailable, 0, 1}, Case{plat::sys::HotKeyResult::Taken, 1, 0}}) {
        form.reset();
        const size_t messages = dialogs.log().size(), balloons = icon.balloons.size(), closed = closes();
        keys.registerResult = plat::sys::HotKeyResult::Pending;
        create();
        keys.settle(HotKeyName, c.answer);
        // The desktop takes back a key it gave, and the fallback answers the same again.
        keys.settle(HotKeyName, plat::sys::HotKeyResult::Registered);
        keys.settle(HotKeyName, c.answer);
        EXPECT_EQ(dialogs.log().size() - messages, c.messages) << int(c.answer);
        EXPECT_EQ(icon.balloons.size() - balloons, c.balloons) << int(c.answer);
        EXPECT_FALSE(form->HotKeyInstalled());
        EXPECT_FALSE(form->TimerThread()->KeyPressesWake);

        // Hold-to-close still works, with the thread polling while the main program runs.
        mainRuns(4242);
        if (closed == 0)
            windows.addWindow(0x500001, 4242);
        poll(20);
        keys.setDown(HotKeyF11, true);
        poll(2010);
        EXPECT_EQ(closes() - closed, 1u);
        keys.setDown(HotKeyF11, false);
        processes.remove(4242);
    }
}

} // namespace
