// The leak check itself: a block lost inside an event handler of our own (called from the
// toolkit's event loop, so the toolkit's frames are on its stack) is reported at the end of the
// process, with the leak suppressions of the tests and of the programs in force. A suppression
// that names a whole toolkit library would hide it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/sanitizer_defaults.h"
#include "platform/core/temp_dir.h"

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

TEST(LeakCheck, ALeakInsideAnEventHandlerIsReported)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "built without the address sanitizer";
#else
    plat::core::TempDir dir("leak-check");
    const std::string out = dir.file("child.txt");
    std::string self(4096, '\0');
    self.resize(size_t(std::max<ssize_t>(0, readlink("/proc/self/exe", self.data(), self.size()))));
    std::string filter = "--gtest_filter=LeakCheck.ChildLeaksInsideAnEventHandler";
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
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &files, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(out);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("LeakSanitizer: detected memory leaks"), std::string::npos) << text;
    EXPECT_NE(text.find("LeakFromAnEventHandler"), std::string::npos) << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << text;
#endif
}

} // namespace
