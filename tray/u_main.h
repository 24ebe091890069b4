#pragma once
// The tray program's hidden main form: it lives in the notification area beside the 13-megapixel
// autofocus edition of the main program, starts it with F11, closes it when F11 is held for two
// seconds while it runs, and ends it when the camera is unplugged. It talks to the main program
// only by starting its file, asking its window to close and ending its process.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tray/u_systeminfo.h"

namespace plat::sys {
enum class HotKeyResult;
class GlobalKeys;
class ProcessTable;
class DesktopWindows;
class DeviceWatch;
class HardwareIds;
class ProgramWatch;
}
namespace plat::ui {
class TrayIcon;
class Timer;
}

namespace tray {

class TComponentUSB;

// The main program's file in the program folder (compared without regard to case).
extern const char* const MainProgramName;
extern const char* const TrayMutexName;
extern const char* const HotKeyName;
constexpr int HotKeyF11 = 122;
// What F11 does, for a desktop that asks the user to grant it.
extern const char* const HotKeyDescription;
extern const char* const TrayTitle;
extern const char* const TrayVersion;
extern const char* const HotKeyTakenMessage;
extern const char* const CameraRemovedMessage;
extern const char* const MainProgramMissingMessage;
extern const char* const MainProgramStartFailedMessage;
// Told beside the icon where the desktop gives no program a key (Wayland without X11).
extern const char* const HotKeyUnavailableMessage;
constexpr uint32_t PollingPeriodMs = 5;
constexpr uint32_t HoldTimeMs = 2000;
// After the termination request, how long the main program has to end before it is ended hard.
constexpr uint32_t KillGraceMs = 5000;

// The machine services the tray works with.
struct TTrayServices {
    plat::sys::GlobalKeys& Keys;
    plat::sys::ProcessTable& Processes;
    plat::sys::DesktopWindows& Windows;
    plat::sys::DeviceWatch& Devices;
    plat::sys::HardwareIds& Hardware;
    plat::ui::TrayIcon& TrayIcon;
    // Shows or hides the desktop's task bar; empty where the desktop's own panel stays as it is.
    std::function<void(bool Show)> ShowTaskbar;
    // The folder of the main program (the tray's own program folder).
    std::string ProgramDir;
    // False: the polling thread is made but not started (tests run its turns themselves).
    bool StartPolling = true;
};

// The processes of the main program: its file name (without regard to case) in ProgramDir.
// Processes of a program of the same name elsewhere are never touched.
std::vector<int> FindProcesses(plat::sys::ProcessTable& table, const std::string& programDir, const std::string& name);
std::vector<int> FindProcesses(const TTrayServices& s, const std::string& name);
bool IsProcessRunning(const TTrayServices& s, const std::string& name);
// The first top-level window without owner of the process; 0 when there is none.
uint64_t FindProcessWindow(const TTrayServices& s, int processId);
// Asks each main-program process to close its window (where it has one).
void CloseMainProgram(const TTrayServices& s);
void ShowTaskbar(const TTrayServices& s, bool Show);

// Starts the main program of programDir, detached.
enum class TStartResult { Started, Missing, Failed };
TStartResult StartMainProgram(const std::string& programDir);
// What the user is told about a start that failed; empty for a start.
std::string StartProblemText(TStartResult result, const std::string& programDir);

// The command "lumivue-tray --toggle", for desktops that give no program a global key (Wayland):
// the desktop's own key binding runs it. It starts the main program when it does not run, and
// otherwise asks it to close, like F11 held; a main program without a window it can ask (a native
// Wayland window) is asked to end, which ends it the same way. Problems go to err; exit code 0
// when the main program was started or asked to close, 1 otherwise.
extern const char* const ToggleOption;
int ToggleMainProgram(const std::string& programDir, plat::sys::ProcessTable& processes,
                      plat::sys::DesktopWindows& windows, std::string& err);

// The polling thread: reads F11 every PollingPeriodMs and runs OnProcess once F11 has been held
// for HoldTimeMs while the main program runs. It arms only after F11 was seen fully up while the
// main program runs, so the press that started the program does not close it.
// It polls only while it has something to follow: F11 held, or the main program running and the
// thread not armed yet (or F11 presses not announced to it). Otherwise it sleeps until Wake():
// the owner wakes it when the main program started or ended and at each F11 press.
class TTimerThread {
public:
    TTimerThread(plat::sys::GlobalKeys& keys, std::function<bool()> isMainProgramRunning);
    // Stops the thread and waits for it.
    ~TTimerThread();
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    void Start();
    void Terminate();
    void WaitFor();
    // Any thread: look at the key and the main program now (a start, an end, an F11 press).
    void Wake();

    // One polling turn (without the sleep); the thread runs it in its loop.
    void Poll();
    bool Armed() const { return FArmed; }
    // Whether the thread needs its next turn after PollingPeriodMs, rather than at a Wake().
    bool NeedsPolling() const;
    // The thread waits for a Wake() with nothing to follow (it reads no key until woken).
    bool Idle() const { return FIdle; }

    std::atomic<uint32_t> FDownTime{0};
    // Runs on the polling thread.
    std::function<void()> OnProcess;
    // F11 held at the latest poll; read by the main thread.
    std::atomic<bool> IsDown{false};
    // Every F11 press wakes the thread (the hot key is the tray's). Without it, the thread polls
    // all the while the main program runs. Set at any time (wake the thread after a change).
    std::atomic<bool> KeyPressesWake{false};

private:
    void Execute();

    plat::sys::GlobalKeys& FKeys;
    std::function<bool()> FIsMainProgramRunning;
    std::atomic<bool> FArmed{false};
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FIdle{false};
    std::mutex FWaitLock;
    std::condition_variable FWaitCondition;
    bool FWoken = false;
    std::thread FThread;
};

class TMainForm {
public:
    // Runs FormCreate.
    TMainForm(TTrayServices& services, const TSystemInfo& systemInfo);
    // Runs FormDestroy.
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    void FormCreate();
    void FormDestroy();
    // A hot key of the application.
    void ApplicationEvents1Message(int virtualKey);
    void RunMainProgram();
    void KillProcess(const std::string& name);
    void ShowBalloon(const std::string& text);
    void DoUSBArrival(const std::string& DeviceName);
    void DoUSBRemove(const std::string& DeviceName);

    TTimerThread* TimerThread() const { return FTimerThread.get(); }
    TComponentUSB* ComponentUSB() const { return FComponentUSB.get(); }
    bool HotKeyInstalled() const { return FHotKeyInstalled; }

private:
    void InstallHotKey();
    // The desktop's answer to the request for F11, at once or (asked of the user) later.
    void HotKeySettled(plat::sys::HotKeyResult result);
    void RemoveHotKey();
    void Initvariables();
    void ShowMessage(const std::string& text);
    void FinishKill();
    // Looks for the main program in the process table, after its watch told of a start or an end.
    void LookForMainProgram();

    TTrayServices& S;
    const TSystemInfo& FSystemInfo;
    std::unique_ptr<TTimerThread> FTimerThread;
    // Tells when the main program may have started or ended; null where the system cannot tell,
    // and the polling thread then looks at the process table at each turn.
    std::unique_ptr<plat::sys::ProgramWatch> FMainProgramWatch;
    std::atomic<bool> FMainProgramRunning{false};
    std::unique_ptr<TComponentUSB> FComponentUSB;
    bool FHotKeyInstalled = false;
    // Asked for and not given back yet (installed, or the desktop's answer awaited).
    bool FHotKeyAsked = false;
    bool FHotKeyUnavailable = false;
    // A refusal is told once, whatever later answers come.
    bool FHotKeyRefusalTold = false;
    bool FShowingMessage = false;
    bool FDestroyed = false;
    // The process asked to end by KillProcess, ended hard if it is still there after KillGraceMs.
    std::unique_ptr<plat::ui::Timer> FKillTimer;
    int FKillPid = 0;
    std::string FKillName;
};


} // namespace tray
