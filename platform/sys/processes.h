#pragma once
// The running processes of this user as a list of (process id, executable file), and ending one
// of them. The executable is the file the process runs, read from the system (never its short
// command name, which is cut at 15 characters); a file replaced or removed since the start still
// gives its old path. Ending goes through a handle on the process, so a process id reused in the
// meantime never reaches another program.
// The real service reads the system's process table; tests use FakeProcessTable.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat::sys {

struct ProcessEntry {
    int pid = 0;
    std::string exePath;    // absolute path of the executable
};

// Tells when a program of one folder may have started or ended, without looking at the process
// table meanwhile: a start opens the program's file (the folder is watched for that), and each
// followed process is watched for its end. The owner looks at the table again when told.
class ProgramWatch {
public:
    virtual ~ProgramWatch() = default;
    // The processes whose end is told from now on (in place of the earlier ones).
    virtual void follow(const std::vector<int>& pids) = 0;
    // Main thread: look at the table again. After an open of the program's file it is told again a
    // few times within about two seconds: a starting process shows its new file only once the
    // start is done, a moment after the open.
    std::function<void()> onChange;
};

enum class EndMode {
    Request,    // the termination request (the program may end in order)
    Force,      // ended at once, no clean-up
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // The processes whose executable can be read (those of this user), in process-id order.
    virtual std::vector<ProcessEntry> snapshot() = 0;
    // Ends pid; false when it is gone or may not be signalled.
    virtual bool end(int pid, EndMode mode) = 0;
    // Watches for starts of the program fileName (compared without regard to case) in folder and
    // for the end of the followed processes. Null when the system offers no such watch (no event
    // loop, a folder that cannot be watched): the owner then looks at the table whenever it asks.
    virtual std::unique_ptr<ProgramWatch> watchProgram(const std::string& folder, const std::string& fileName) = 0;
};

std::unique_ptr<ProcessTable> makeSystemProcessTable();

// The system's table below another root (a folder laid out like /proc); for tests of the reader.
std::unique_ptr<ProcessTable> makeProcessTableAt(const std::string& procRoot);

// A scripted table. Thread-safe: workers may take snapshots while the test changes it.
class FakeProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> snapshot() override;
    bool end(int pid, EndMode mode) override;
    // Tells every watch of the table at each add, remove and end (on the calling thread), like a
    // start or an end would.
    std::unique_ptr<ProgramWatch> watchProgram(const std::string& folder, const std::string& fileName) override;

    void add(int pid, const std::string& exePath);
    void remove(int pid);
    struct EndCall {
        int pid;
        EndMode mode;
    };
    std::vector<EndCall> ends() const;
    size_t snapshotCount() const;
    // A process that is asked to end is removed from the table when this is set.
    bool endRemoves = true;

private:
    mutable std::mutex m;
    std::vector<ProcessEntry> entries;
    std::vector<EndCall> endCalls;
    size_t snapshots = 0;
    class Watch;
    std::vector<Watch*> watches;
    void tellWatches();
};

} // namespace plat::sys
