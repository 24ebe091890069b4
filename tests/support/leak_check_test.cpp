// The leak check itself: a block lost inside an event handler of our own (called from the
// toolkit's event loop, so the toolkit's frames are on its stack) is reported at the end of the
// process, with the leak suppressions of the tests and of the programs in force. A suppression
// that names a whole toolkit library would hide it. So is one lost in a handler of a browser
// engine's signal (the engine's frames on its stack), in a program that leaves the engine's own
// blocks out of the report as the engine's program does; and the engine's own blocks alone make no
// report there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define LUMI_PROGRAM_LOADS_WEB_ENGINE
#include "platform/core/sanitizer_defaults.h"
#include "platform/core/temp_dir.h"
#include "platform/ui/web/engine_leaks.h"

extern char** environ;

namespace {

void* volatile gLost = nullptr;

__attribute__((noinline)) void LeakFromAnEventHandler()
{
    gLost = new int[64];
    gLost = nullptr;   // the only pointer to it is gone
}

class LeakingHandler : public QObject {
protected:
    void timerEvent(QTimerEvent*) override
    {
        LeakFromAnEventHandler();
        QCoreApplication::exit(0);
    }
};

// Run only as the child of the test below.
TEST(LeakCheck, ChildLeaksInsideAnEventHandler)
{
    if (!std::getenv("LUMI_LEAK_CHECK_CHILD"))
        GTEST_SKIP() << "the child of LeakCheck.ALeakInsideAnEventHandlerIsReported";
    LeakingHandler handler;
    handler.startTimer(0);
    QCoreApplication::exec();
}

__attribute__((noinline)) void LeakFromAnEngineHandler()
{
    gLost = new int[32];
    gLost = nullptr;
}

// A page of the browser engine, loaded; with leak set, the handler of its load-finished signal
// loses a block.
void loadAPage(bool leak)
{
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 1);
    auto* page = new QWebEnginePage;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [leak](bool) {
        if (leak)
            LeakFromAnEngineHandler();
        QCoreApplication::exit(0);
    });
    page->setUrl(QUrl("data:text/html,<p>lesson</p>"));
    QCoreApplication::exec();
    delete page;
}

// Run only as children of the tests below.
TEST(LeakCheck, ChildLeaksInsideAnEngineHandler)
{
    if (!std::getenv("LUMI_LEAK_CHECK_CHILD"))
        GTEST_SKIP() << "the child of LeakCheck.ALeakInsideAnEngineHandlerIsReported";
    loadAPage(true);
}

TEST(LeakCheck, ChildLoadsAPage)
{
    if (!std::getenv("LUMI_LEAK_CHECK_CHILD"))
        GTEST_SKIP() << "the child of LeakCheck.TheEnginesOwnBlocksMakeNoReport";
    loadAPage(false);
}

struct Child {
    std::string text;
    int status = 0;
};

// This program again, running one test, with the environment of this one.
Child runChild(const std::string& test)
{
    Child c;
    plat::core::TempDir dir("leak-check");
    const std::string out = dir.file("child.txt");
    std::string self(4096, '\0');
    self.resize(size_t(std::max<ssize_t>(0, readlink("/proc/self/exe", self.data(), self.size()))));
    std::string filter = "--gtest_filter=LeakCheck." + test;
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env{"LUMI_LEAK_CHECK_CHILD=1"};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0 || waitpid(pid, &c.status, 0) != pid) {
        c.text = "the child did not run";
        c.status = -1;
        return c;
    }
    std::ifstream in(out);
    c.text.assign(std::istreambuf_iterator<char>(in), {});
    return c;
}

#if defined(__SANITIZE_ADDRESS__)
#define LUMI_NEEDS_ASAN()
#else
#define LUMI_NEEDS_ASAN() GTEST_SKIP() << "built without the address sanitizer"
#endif

TEST(LeakCheck, ALeakInsideAnEventHandlerIsReported)
{
    LUMI_NEEDS_ASAN();
    const Child c = runChild("ChildLeaksInsideAnEventHandler");
    EXPECT_NE(c.text.find("LeakSanitizer: detected memory leaks"), std::string::npos) << c.text;
    EXPECT_NE(c.text.find("LeakFromAnEventHandler"), std::string::npos) << c.text;
    EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) != 0) << c.text;
}

TEST(LeakCheck, ALeakInsideAnEngineHandlerIsReported)
{
    LUMI_NEEDS_ASAN();
    const Child c = runChild("ChildLeaksInsideAnEngineHandler");
    EXPECT_NE(c.text.find("LeakSanitizer: detected memory leaks"), std::string::npos) << c.text;
    EXPECT_NE(c.text.find("LeakFromAnEngineHandler"), std::string::npos) << c.text;
    // That block alone: the engine's own are left out.
    EXPECT_NE(c.text.find("SUMMARY: AddressSanitizer: 128 byte(s) leaked in 1 allocation(s)."), std::string::npos)
        << c.text;
    EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) != 0) << c.text;
}

TEST(LeakCheck, TheEnginesOwnBlocksMakeNoReport)
{
    LUMI_NEEDS_ASAN();
    const Child c = runChild("ChildLoadsAPage");
    EXPECT_EQ(c.text.find("LeakSanitizer"), std::string::npos) << c.text;
    EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0) << c.text;
}

} // namespace
