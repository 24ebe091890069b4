// The whole program: one copy per user, the exit question's normal end, the F10 halt, and the
// settings written at every end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "app/u_main.h"
#include "app/u_program.h"
#include "camera/u_CustomVideocap.h"
#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/file_write.h"
#include "platform/core/ini.h"
#include "platform/core/monitors.h"
#include "platform/core/paths.h"
#include "platform/core/program_dir.h"
#include "platform/core/temp_dir.h"
#include "platform/scene/testing/driver.h"
#include "platform/sys/instance_lock.h"
#include "platform/sys/power.h"
#include "platform/ui/dialogs.h"
#include "support/scoped_env.h"
#include "support/small_disk.h"

namespace {

// A folder shared with the death-test child, which runs this test body again: the first run
// makes it and names it in the environment; the child finds it there.
std::string sharedFolder(const char* var, std::unique_ptr<plat::core::TempDir>& keep)
{
    if (const char* v = std::getenv(var); v && *v)
        return v;
    keep = std::make_unique<plat::core::TempDir>("prog");
    setenv(var, keep->path().c_str(), 1);
    return keep->path();
}

// Runs action on the main loop once the main window accepts input.
void whenReady(std::function<void(TMainForm&)> action)
{
    plat::core::Dispatcher::main().post([action] {
        if (MainForm && !MainForm->FBusy) {
            action(*MainForm);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        whenReady(action);
    });
}

// Runs action on the main loop once ready() holds.
void whenTrue(std::function<bool()> ready, std::function<void()> action)
{
    plat::core::Dispatcher::main().post([ready, action] {
        if (ready()) {
            action();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        whenTrue(ready, action);
    });
}

std::string configFile(const std::string& home, const char* product)
{
    return home + "/Documents/" + product + "/config.ini";
}

int runProgram(const TEditionInfo& e)
{
    static char arg0[] = "lumivue";
    static char* argv[] = {arg0, nullptr};
    return ProgramMain(e, 1, argv);
}

TEST(Program, SecondStartOfAnyEditionEndsSilentlyWithZeroAndWritesItsSettings)
{
    plat::core::TempDir home("second-home"), runtime("second-rt");
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ASSERT_EQ(plat::sys::acquireInstanceLock(InstanceLockName), plat::sys::LockResult::Acquired);

    const std::string exe = plat::core::programFile("lumivue-uhd-5m");
    ASSERT_TRUE(plat::core::fileExists(exe));
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.path().c_str(), 1);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the second start kept running";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(plat::core::fileExists(configFile(home.path(), "Lumivue UHD 5M")));
    unsetenv("XDG_RUNTIME_DIR");
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer build of the program: the browser engine runs in a program of its own, so every
// check stays on in the main program, the new/delete type check among them.
TEST(Program, TheSanitizerBuildKeepsEveryCheckOn)
{
    plat::core::TempDir home("asan-home"), runtime("asan-rt");
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ASSERT_EQ(plat::sys::acquireInstanceLock(InstanceLockName), plat::sys::LockResult::Acquired);
    const std::string exe = plat::core::programFile("lumivue-uhd-13m-af");
    const std::string report = home.path() + "/flags.txt";
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.path().c_str(), 1);
        setenv("ASAN_OPTIONS", "help=1", 1);   // the sanitizer lists its flags with their values
        if (FILE* f = std::fopen(report.c_str(), "w"))
            dup2(fileno(f), STDERR_FILENO);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);   // a second start: it ends at once
    unsetenv("XDG_RUNTIME_DIR");
    std::ifstream in(report);
    const std::string flags{std::istreambuf_iterator<char>(in), {}};
    auto value = [&](const std::string& flag) {
        const size_t at = flags.find("\t" + flag + "\n");
        const size_t v = at == std::string::npos ? at : flags.find("(Current Value: ", at);
        return v == std::string::npos ? std::string("?") : flags.substr(v + 16, flags.find(')', v) - v - 16);
    };
    EXPECT_EQ(value("new_delete_type_mismatch"), "true");
    EXPECT_EQ(value("detect_leaks"), "true");
    EXPECT_EQ(value("alloc_dealloc_mismatch"), "true");
    EXPECT_EQ(value("detect_odr_violation"), "2");
}
#endif

// The whole program in this process: a home and runtime folder of its own, scripted dialogs, a
// fake power supply and one 1600 x 900 monitor.
struct InProcessProgram : ::testing::Test {
    plat::core::TempDir home{"prog-home"}, runtime{"prog-rt"};
    plat::ui::ScriptedDialogs dialogs;
    plat::ui::ScopedDialogService scoped{dialogs};
    plat::sys::FakePower power;
    plat::sys::ScopedPowerSource scopedPower{power};
    plat::core::FakeMonitors monitors{{{0, 0, 1600, 900}}, 0};
    plat::core::ScopedMonitors scopedMonitors{monitors};

    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    std::string config() const { return configFile(home.path(), "Lumivue UHD 13M AF"); }
};

// The lock's folder cannot be used (a file of that name stands there): the user is told and the
// end is a failure, not a silent 0.
TEST_F(InProcessProgram, ALockThatCannotBeTakenIsToldAndEndsWithOne)
{
    plat::core::TempDir tmp("lockless");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    { std::ofstream(tmp.path() + "/lumivue-" + std::to_string(::getuid())) << "not a folder"; }
    const int code = runProgram(EditionInfo(TEdition::AF13M));
    if (savedTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", savedTmp.c_str(), 1);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(dialogs.log().size(), 1u);
    EXPECT_EQ(dialogs.log()[0].kind, "message");
    EXPECT_EQ(dialogs.log()[0].message.caption, "Lumivue UHD 13M AF");
    EXPECT_FALSE(dialogs.log()[0].message.text.empty());
}

TEST_F(InProcessProgram, ExitQuestionYesEndsWithZeroAndTheSettingsWritten)
{
    dialogs.pushResult(plat::ui::mrYes);
    whenReady([](TMainForm& f) {
        plat::scene::testing::Driver d(f.sceneHost());
        EXPECT_TRUE(d.click("btnExit")) << d.lastError();
    });
    EXPECT_EQ(runProgram(EditionInfo(TEdition::AF13M)), 0);
    EXPECT_EQ(MainForm, nullptr);
    ASSERT_EQ(dialogs.log().size(), 1u);
    EXPECT_EQ(dialogs.log()[0].message.caption, "Lumivue UHD 13M AF");
    EXPECT_EQ(plat::core::IniFile(config()).readInteger("COMMON", "CustomState", -5), 1);
    EXPECT_EQ(plat::core::IniFile(config()).readInteger("COMMON", "BoundRect_Right", -5), 1600);
    EXPECT_NE(plat::core::IniFile(config()).readInteger("SUB_VIDEO", "AudioFormat", -5), -5) << "the file is whole";
}

// The settings file cannot be written at the end (a folder took its name during the run): the
// window state of the session is not lost without a word; the end tells the file and why.
TEST_F(InProcessProgram, ASettingsFileThatCannotBeWrittenAtTheEndIsToldWithTheFileAndWhy)
{
    dialogs.pushResult(plat::ui::mrYes);
    dialogs.pushResult(plat::ui::mrOk);
    const std::string file = config();
    whenReady([file](TMainForm& f) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        std::filesystem::create_directories(file);
        plat::scene::testing::Driver d(f.sceneHost());
        EXPECT_TRUE(d.click("btnExit")) << d.lastError();
    });
    EXPECT_EQ(runProgram(EditionInfo(TEdition::AF13M)), 0);
    ASSERT_EQ(dialogs.log().size(), 2u);
    const std::string told = dialogs.log()[1].message.text;
    EXPECT_EQ(told, "Unable to write to " + file + "\n" + plat::core::failureReason(EISDIR));
    EXPECT_EQ(dialogs.log()[1].message.caption, "Lumivue UHD 13M AF");
}

// A camera recording that cannot be finished when the program ends (its disk filled) is told,
// with its file and why, once the window has gone.
TEST_F(InProcessProgram, ARecordingThatCannotBeFinishedAtTheEndIsToldWithTheFileAndWhy)
{
    test_support::SmallDisk disk(home.path() + "/stick", 32 << 20);
    dialogs.pushResult(plat::ui::mrYes);
    dialogs.pushResult(plat::ui::mrOk);
    std::string file;
    whenReady([&](TMainForm& f) {
        Config->Common.WorkPath.PathRecord = disk.path().string();
        f.StartRecord(21);
        ASSERT_TRUE(f.FVideoCap);
        file = f.FVideoCap->RecordFilename();
        // once it records (a few frames: the disk holds the header only), the disk fills and the
        // program is ended through its exit question
        whenTrue([&f] { return f.FVideoCap->Recording() && !f.FBusy && !f.lblWaiting()->visible(); },
                 [&disk, &f] {
                     disk.fill();
                     plat::scene::testing::Driver d(f.sceneHost());
                     EXPECT_TRUE(d.click("btnExit")) << d.lastError();
                 });
    });
    EXPECT_EQ(runProgram(EditionInfo(TEdition::AF13M)), 0);
    disk.release();
    ASSERT_EQ(dialogs.log().size(), 2u);
    const std::string told = dialogs.log()[1].message.text;
    EXPECT_EQ(told.rfind(TLanguage().Msg.RecordFail + "\r\n", 0), 0u) << told;
    EXPECT_NE(told.find(file), std::string::npos) << told;
    EXPECT_NE(told.find(plat::core::failureReason(ENOSPC)), std::string::npos) << told;
}

TEST_F(InProcessProgram, ATerminationSignalEndsLikeAnyEndWithTheSettingsWritten)
{
    whenReady([](TMainForm&) { raise(SIGTERM); });   // as the tray asks when the camera goes
    EXPECT_EQ(runProgram(EditionInfo(TEdition::AF13M)), 0);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_TRUE(dialogs.log().empty()) << "no question asked";
    EXPECT_EQ(plat::core::IniFile(config()).readInteger("COMMON", "BoundRect_Right", -5), 1600);
}

TEST_F(InProcessProgram, APictureStoreThatIsAFolderIsToldAndTheProgramEnds)
{
    // a program folder like the real one, but its picture store is a folder
    plat::core::TempDir program("prog-dir");
    const std::string real = plat::core::programDir();
    for (const auto& e : std::filesystem::directory_iterator(real))
        std::filesystem::create_symlink(e.path(), program.file(e.path().filename().string()));
    std::filesystem::remove(program.file("Resource.pics"));
    ASSERT_TRUE(std::filesystem::create_directory(program.file("Resource.pics")));
    dialogs.pushResult(plat::ui::mrOk);
    const int code = [&] {
        test_support::ScopedEnv folder("LUMI_PROGRAM_DIR", program.path());
        return runProgram(EditionInfo(TEdition::AF13M));
    }();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(MainForm, nullptr);
    ASSERT_GE(dialogs.log().size(), 1u);
    EXPECT_EQ(dialogs.log()[0].message.text, TLanguage().Msg.NotFoundResourceFile);
}

TEST_F(InProcessProgram, ATerminationSignalWhileAStartUpMessageIsOpenEndsLikeAnyEnd)
{
    power.line = plat::sys::AcLine::Offline;   // the battery warning comes first at start
    plat::ui::ScriptedDialogs::Answer a;
    a.confirm = true;
    a.result = plat::ui::mrOk;
    std::string shown;
    a.during = [&] {
        shown = Language->Msg.BatteryWarning;
        raise(SIGTERM);
    };
    dialogs.push(a);
    EXPECT_EQ(runProgram(EditionInfo(TEdition::AF13M)), 0);
    EXPECT_EQ(MainForm, nullptr);
    ASSERT_FALSE(dialogs.log().empty());
    EXPECT_EQ(dialogs.log()[0].message.text, shown);
    EXPECT_EQ(plat::core::IniFile(config()).readInteger("COMMON", "BoundRect_Right", -5), 1600);
}

TEST(ProgramDeathTest, F10HaltsWithOneAndTheSettingsHoldTheWindowOfThatMoment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::unique_ptr<plat::core::TempDir> keepHome, keepRuntime;
    const std::string home = sharedFolder("LUMI_TEST_HALT_HOME", keepHome);
    const std::string runtime = sharedFolder("LUMI_TEST_HALT_RT", keepRuntime);
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            plat::sys::FakePower power;
            plat::sys::ScopedPowerSource scopedPower(power);
            plat::core::FakeMonitors monitors({{0, 0, 1280, 1024}}, 0);
            plat::core::ScopedMonitors scopedMonitors(monitors);
            whenReady([](TMainForm& f) {
                f.SetCustomWindowState(cwsNormal);
                f.setBounds(10, 20, 900, 700);
                plat::scene::testing::Driver d(f.sceneHost());
                d.keyPress(0x79);
                d.keyRelease(0x79);   // hot keys act on release
            });
            runProgram(EditionInfo(TEdition::UHD8M));
            std::_Exit(7);   // not reached: the halt ends the process
        },
        ::testing::ExitedWithCode(1), "");
    const std::string cfg = configFile(home, "Lumivue UHD 8M");
    EXPECT_EQ(plat::core::IniFile(cfg).readInteger("COMMON", "CustomState", -5), 0);
    EXPECT_EQ(plat::core::IniFile(cfg).readInteger("COMMON", "BoundRect_Left", -5), 10);
    EXPECT_EQ(plat::core::IniFile(cfg).readInteger("COMMON", "BoundRect_Bottom", -5), 720);
    unsetenv("LUMI_TEST_HALT_HOME");
    unsetenv("LUMI_TEST_HALT_RT");
}

// Dialogs that also print each message they show, so that a death test's child tells its parent.
struct PrintingDialogs : plat::ui::ScriptedDialogs {
    int message(const plat::ui::MessageRequest& r) override
    {
        std::fprintf(stderr, "[shown: %s]\n", r.text.c_str());
        return ScriptedDialogs::message(r);
    }
};

// F10 ends at once, but not in silence: settings that cannot be written at that end (a folder
// took the file's name during the run) are told with the file and why before the process ends.
TEST(ProgramDeathTest, F10TellsSettingsThatCannotBeWrittenWithTheFileAndWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::unique_ptr<plat::core::TempDir> keepHome, keepRuntime;
    const std::string home = sharedFolder("LUMI_TEST_HALT_HOME", keepHome);
    const std::string runtime = sharedFolder("LUMI_TEST_HALT_RT", keepRuntime);
    const std::string cfg = configFile(home, "Lumivue UHD 8M");
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            PrintingDialogs dialogs;
            plat::ui::ScopedDialogService scoped(dialogs);
            dialogs.pushResult(plat::ui::mrOk);
            plat::sys::FakePower power;
            plat::sys::ScopedPowerSource scopedPower(power);
            plat::core::FakeMonitors monitors({{0, 0, 1280, 1024}}, 0);
            plat::core::ScopedMonitors scopedMonitors(monitors);
            whenReady([cfg](TMainForm& f) {
                std::error_code ec;
                std::filesystem::remove(cfg, ec);
                std::filesystem::create_directories(cfg);
                plat::scene::testing::Driver d(f.sceneHost());
                d.keyPress(0x79);
                d.keyRelease(0x79);
            });
            runProgram(EditionInfo(TEdition::UHD8M));
            std::_Exit(7);   // not reached: the halt ends the process
        },
        ::testing::ExitedWithCode(1), "\\[shown: Unable to write to " + cfg + "\n" + plat::core::failureReason(EISDIR) + "\\]");
    std::error_code ec;
    std::filesystem::remove(cfg, ec);
    unsetenv("LUMI_TEST_HALT_HOME");
    unsetenv("LUMI_TEST_HALT_RT");
}

} // namespace
