#pragma once
// Starting programs and opening documents or web addresses with the desktop's opener.
// Programs start from an argument vector, never through a shell: a path with blanks names exactly
// that program. Children started without waiting are reaped by the system (no zombies remain).
// The launcher is a replaceable service: tests install a RecordingLauncher.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat::core {

struct ProcessStart {
    std::vector<std::string> argv;    // argv[0] is the program file (a path; no search is made)
    std::string workingDir;           // empty: the caller's current folder
    bool wait = false;                // block until the program has ended
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // True when the program was started (and, with wait, has ended).
    virtual bool start(const ProcessStart& request) = 0;
    // Hands target, as one argument, to the desktop's opener. Called only with checked targets.
    virtual bool openWithDesktop(const std::string& target) = 0;
};

// The launcher in force (the real one unless a test installed another).
Launcher& launcher();

class ScopedLauncher {
public:
    explicit ScopedLauncher(Launcher& l);
    ~ScopedLauncher();
    ScopedLauncher(const ScopedLauncher&) = delete;
    ScopedLauncher& operator=(const ScopedLauncher&) = delete;
private:
    Launcher* previous;
};

// Records every call and answers with the configured results.
class RecordingLauncher : public Launcher {
public:
    bool start(const ProcessStart& request) override;
    bool openWithDesktop(const std::string& target) override;
    std::vector<ProcessStart> starts() const;
    std::vector<std::string> opened() const;
    bool startResult = true;
    bool openResult = true;
private:
    mutable std::mutex m;
    std::vector<ProcessStart> startCalls;
    std::vector<std::string> openCalls;
};


bool startProcess(const ProcessStart& request);

// Opens an http or https address, or an existing local file or folder (handed over as an absolute
// path), with the desktop's opener. Anything else is refused and false is returned; the opener
// never sees it. No shell is involved, so blanks and shell characters reach the opener unchanged.
bool shellOpen(const std::string& target);

// The form in which shellOpen would hand target over, or "" when it refuses it.
std::string shellOpenTarget(const std::string& target);

} // namespace plat::core
