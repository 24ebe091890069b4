/*
 * Starts the main program on an F11 press, asks it to close when F11 is held, and ends it when a
 * configured camera identifier is missing after a device removal. Key presses, process changes and
 * removals arrive through callbacks set on the services, while TTimerThread::Poll times the hold
 * on its own thread. The two sides share atomics such as IsDown and FMainProgramRunning, and
 * Wake() makes a sleeping thread look at them again. FormCreate asks for the key before the thread
 * exists, and FormDestroy joins the thread before giving the key back.
 */
#include "tray/u_main.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/strings.h"
#include "platform/gfx/bitmap.h"
#include "platform/sys/desktop_windows.h"
#include "platform/sys/device_watch.h"
#include "platform/sys/global_keys.h"
#include "platform/sys/processes.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/timer.h"
#include "platform/ui/tray_icon.h"
#include "tray/U_usb.h"
#include "tray/u_common.h"

namespace tray {

const char* const MainProgramName = "lumivue-uhd-13m-af";
const char* const TrayMutexName = "LumivueLumivueTray(2015-03-10)";
const char* const HotKeyName = "LumivueKey";
const char* const HotKeyDescription = "Lumivue UHD 13M AF 시작 (켜져 있을 때 2초 동안 누르고 있으면 닫기)";
const char* const TrayTitle = "LumivueTray";
const char* const TrayVersion = "v1.5";
const char* const HotKeyTakenMessage = "해당 키가 다른쪽에서 사용하고 있습니다.";
const char* const CameraRemovedMessage = "카메라 오류가 발생하여 프로그램을 종료합니다.";
const char* const MainProgramMissingMessage = "프로그램 파일을 찾을 수 없습니다:";
const char* const MainProgramStartFailedMessage = "프로그램을 시작할 수 없습니다:";
const char* const ToggleOption = "--toggle";
const char* const HotKeyUnavailableMessage =
    "이 데스크톱에서는 F11 키를 받을 수 없습니다. 데스크톱의 단축키 설정에서 F11에 "
    "'lumivue-tray --toggle' 명령을 지정해 주세요.";

namespace {

// Resolves links and dot parts even when the end of the path does not exist, and falls back to the
// given text on an error. Without links, "/opt/app/../tray/" becomes "/opt/tray", the form without
// a trailing slash that FindProcesses compares.
std::string canonicalFolder(const std::string& dir)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(dir), ec);
    return plat::core::excludeTrailingSlash(ec ? dir : p.string());
}

// A small camera, white on the blue ground of the program's buttons.
plat::gfx::Bitmap TrayPicture()
{
    constexpr int n = 32;
    plat::gfx::Bitmap bmp(n, n, 0);
    const plat::gfx::Color32 ground = 0xFF00A1E4, white = 0xFFFFFFFF;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool inBody = x >= 5 && x <= 26 && y >= 10 && y <= 24;
            bool inTop = x >= 11 && x <= 18 && y >= 7 && y < 10;
            // r2 is the squared distance from the lens centre (16, 17). Up to 9 is the white
            // middle, 10 to 36 the ring in the ground colour: (16, 15) gives 4 and is white, (16,
            // 12) gives 25 and is ground.
            int dx = x - 16, dy = y - 17, r2 = dx * dx + dy * dy;
            bool white_ = (inBody || inTop) && (r2 > 36 || r2 <= 9);
            bmp.setPixel(x, y, white_ ? white : ground);
        }
    return bmp;
}

} // namespace

std::vector<int> FindProcesses(plat::sys::ProcessTable& table, const std::string& programDir, const std::string& name)
{
    std::string folder = canonicalFolder(programDir);
    std::vector<int> pids;
    // The file name is compared without regard to case, but the folder must match exactly. Only
    // programDir was made canonical; exePath is compared as the table gives it.
    for (const plat::sys::ProcessEntry& p : table.snapshot())
        if (plat::core::sameText(plat::core::extractFileName(p.exePath), name) &&
            plat::core::excludeTrailingSlash(plat::core::extractFilePath(p.exePath)) == folder)
            pids.push_back(p.pid);
    return pids;
}

std::vector<int> FindProcesses(const TTrayServices& s, const std::string& name)
{
    return FindProcesses(s.Processes, s.ProgramDir, name);
}

bool IsProcessRunning(const TTrayServices& s, const std::string& name) { return !FindProcesses(s, name).empty(); }

uint64_t FindProcessWindow(const TTrayServices& s, int processId) { return s.Windows.topWindowOfProcess(processId); }

void CloseMainProgram(const TTrayServices& s)
{
    // Runs on the polling thread when F11 was held. A process without a window is passed over
    // here, whereas ToggleMainProgram asks it to end.
    for (int pid : FindProcesses(s, MainProgramName))
        if (uint64_t w = FindProcessWindow(s, pid))
            s.Windows.postClose(w);
}

void ShowTaskbar(const TTrayServices& s, bool Show)
{
    // Calling an empty std::function would throw.
    if (s.ShowTaskbar)
        s.ShowTaskbar(Show);
}

TStartResult StartMainProgram(const std::string& programDir)
{
    std::string file = plat::core::joinPath(programDir, MainProgramName);
    // Checked before the start so that the user can be told a missing file from a failed start.
    if (!plat::core::fileExists(file)) {
        plat::core::debugLog("Main program missing: " + file);
        return TStartResult::Missing;
    }
    if (!plat::core::startProcess(plat::core::ProcessStart{{file}, programDir, false})) {
        plat::core::debugLog("Main program did not start: " + file);
        return TStartResult::Failed;
    }
    return TStartResult::Started;
}

std::string StartProblemText(TStartResult result, const std::string& programDir)
{
    const std::string file = plat::core::joinPath(programDir, MainProgramName);
    switch (result) {
    case TStartResult::Started:
        break;
    case TStartResult::Missing:
        return std::string(MainProgramMissingMessage) + "\n" + file;
    case TStartResult::Failed:
        return std::string(MainProgramStartFailedMessage) + "\n" + file;
    }
    return {};
}

int ToggleMainProgram(const std::string& programDir, plat::sys::ProcessTable& processes,
                      plat::sys::DesktopWindows& windows, std::string& err)
{
    const std::vector<int> pids = FindProcesses(processes, programDir, MainProgramName);
    if (pids.empty()) {
        err = StartProblemText(StartMainProgram(programDir), programDir);
        return err.empty() ? 0 : 1;
    }
    bool asked = false;
    for (int pid : pids) {
        const uint64_t w = windows.topWindowOfProcess(pid);
        // The request stands left of "|| asked", so it is made for each process even after one has
        // accepted. With a window for pid 10 and none for 11, 10 gets postClose and 11 an end
        // request; one success is enough for exit code 0.
        asked = (w ? windows.postClose(w) : processes.end(pid, plat::sys::EndMode::Request)) || asked;
    }
    return asked ? 0 : 1;
}

// ---- TTimerThread -------------------------------------------------------------------------

TTimerThread::TTimerThread(plat::sys::GlobalKeys& keys, std::function<bool()> isMainProgramRunning)
    : FKeys(keys), FIsMainProgramRunning(std::move(isMainProgramRunning))
{
}

TTimerThread::~TTimerThread()
{
    Terminate();
    WaitFor();
}

void TTimerThread::Start()
{
    // Assigning to a std::thread that is still joinable would terminate the program, so a repeated
    // Start does nothing.
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void TTimerThread::Terminate()
{
    // Set before Wake, so that the woken loop sees it and leaves.
    FTerminated = true;
    Wake();
}

void TTimerThread::Wake()
{
    {
        // Under the lock, a wake cannot fall between the thread's check of FWoken and its sleep.
        // One that comes during a poll stays in FWoken and makes the next wait return at once.
        std::lock_guard lk(FWaitLock);
        FWoken = true;
    }
    FWaitCondition.notify_all();
}

void TTimerThread::WaitFor()
{
    // A thread cannot join itself.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TTimerThread::NeedsPolling() const
{
    // While F11 is down the turns go on even without the main program, so that IsDown is cleared
    // on release. With the program running, the thread armed, F11 up and presses announced, this
    // is false and the thread sleeps.
    return IsDown || (FRunning && (!FArmed || !KeyPressesWake));
}

void TTimerThread::Execute()
{
    while (!FTerminated) {
        try {
            Poll();
        } catch (const std::exception& e) {
            plat::core::debugLog(std::string("Polling failed: ") + e.what());
        }
        if (NeedsPolling()) {
            plat::core::sleepMs(PollingPeriodMs);
            continue;
        }
        {
            std::unique_lock lk(FWaitLock);
            FIdle = !FWoken;
            FWaitCondition.wait(lk, [this] { return FWoken || FTerminated; });
            FIdle = false;
            FWoken = false;
        }
        // F11 was up all the while: a hold counts from the press that woke the thread.
        FDownTime = uint32_t(plat::core::tickMs());
    }
}

void TTimerThread::Poll()
{
    uint16_t state = FKeys.asyncKeyState(HotKeyF11);
    bool down = (state & plat::sys::kKeyStateDown) != 0;
    IsDown = down;
    FRunning = FIsMainProgramRunning();
    if (!FRunning) {
        // Arming starts anew once the main program runs.
        FArmed = false;
        return;
    }
    uint32_t now = uint32_t(plat::core::tickMs());
    // Zero is asked for, not just a clear down bit. The arming turn goes on to the else branch
    // below, so FDownTime is fresh before a hold can count.
    if (!FArmed && state == 0)
        FArmed = true;
    if (!FArmed)
        return;
    if (down) {
        // Unsigned subtraction stays right when the 32-bit tick count wraps: now 500 and FDownTime
        // 4294966796 give 1000 ms.
        if (uint32_t(now - FDownTime) >= HoldTimeMs) {
            // Disarmed before the call, so one hold closes once; F11 must be up again before the
            // next hold counts.
            FArmed = false;
            if (OnProcess)
                OnProcess();
        }
    } else {
        FDownTime = now;
    }
}

// ---- TMainForm ----------------------------------------------------------------------------

TMainForm::TMainForm(TTrayServices& services, const TSystemInfo& systemInfo) : S(services), FSystemInfo(systemInfo)
{
    FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::FormCreate()
{
    S.TrayIcon.setPicture(TrayPicture());
    InstallHotKey();
    Initvariables();
    // A desktop without X11 (Wayland alone) gives no program a key: its own key binding must run
    // the toggle command instead. Told once, beside the icon.
    if (FHotKeyUnavailable)
        ShowBalloon(HotKeyUnavailableMessage);
}

void TMainForm::InstallHotKey()
{
    // If the thread were woken first, its poll could set IsDown, and ApplicationEvents1Message
    // would take this new press for a held key and start nothing.
    S.Keys.onHotKey = [this](int key) {
        ApplicationEvents1Message(key);
        // After the start decision: the press is F11 going down, which the thread follows now.
        if (key == HotKeyF11 && FTimerThread)
            FTimerThread->Wake();
    };
    S.Keys.onHotKeySettled = [this](const std::string& name, plat::sys::HotKeyResult result) {
        if (name == HotKeyName && FHotKeyAsked)
            HotKeySettled(result);
    };
    // Set before the request, so that an answer given from inside registerHotKey is not dropped by
    // the check above.
    FHotKeyAsked = true;
    HotKeySettled(S.Keys.registerHotKey(HotKeyName, HotKeyF11, HotKeyDescription));
}

void TMainForm::HotKeySettled(plat::sys::HotKeyResult result)
{
    FHotKeyInstalled = result == plat::sys::HotKeyResult::Registered;
    // Null for an answer that comes during FormCreate; Initvariables then copies FHotKeyInstalled
    // to the new thread.
    if (FTimerThread) {
        FTimerThread->KeyPressesWake = FHotKeyInstalled;
        FTimerThread->Wake();
    }
    switch (result) {
    case plat::sys::HotKeyResult::Registered:
    case plat::sys::HotKeyResult::Pending:
        break;
    case plat::sys::HotKeyResult::Taken:
        if (!FHotKeyRefusalTold) {
            FHotKeyRefusalTold = true;
            ShowMessage(HotKeyTakenMessage);
        }
        break;
    case plat::sys::HotKeyResult::Unavailable:
        plat::core::debugLog("F11 cannot be taken on this desktop");
        if (!FHotKeyRefusalTold) {
            FHotKeyRefusalTold = true;
            FHotKeyUnavailable = true;
            // Told beside the icon once it shows (FormCreate), or at once when the answer came later.
            if (FTimerThread)
                ShowBalloon(HotKeyUnavailableMessage);
        }
        break;
    }
}

void TMainForm::RemoveHotKey()
{
    // The callbacks hold this, so they go first. The key is given back even when the desktop's
    // answer is still pending.
    S.Keys.onHotKey = nullptr;
    S.Keys.onHotKeySettled = nullptr;
    if (FHotKeyAsked)
        S.Keys.unregisterHotKey(HotKeyName);
    FHotKeyAsked = false;
    FHotKeyInstalled = false;
}

void TMainForm::Initvariables()
{
    S.TrayIcon.setHint(plat::core::format("%s(%s)", TrayTitle, TrayVersion));
    S.TrayIcon.setVisible(true);
    FComponentUSB = std::make_unique<TComponentUSB>(S.Devices);
    FComponentUSB->OnUSBArrival = [this](const std::string& name) { DoUSBArrival(name); };
    FComponentUSB->OnUSBRemove = [this](const std::string& name) { DoUSBRemove(name); };
    if (!FComponentUSB->Listening())
        plat::core::debugLog("No device notifications: the camera's unplugging is not seen");
    FMainProgramWatch = S.Processes.watchProgram(canonicalFolder(S.ProgramDir), MainProgramName);
    const bool watched = FMainProgramWatch != nullptr;
    if (!watched)
        plat::core::debugLog("The main program's start and end are not told: the process table is read at each poll");
    // Called on the polling thread, hence the atomic flag. Without a watch, each turn searches the
    // process table instead.
    FTimerThread = std::make_unique<TTimerThread>(S.Keys, [this, watched] {
        return watched ? FMainProgramRunning.load() : IsProcessRunning(S, MainProgramName);
    });
    FTimerThread->OnProcess = [this] { CloseMainProgram(S); };
    FTimerThread->KeyPressesWake = FHotKeyInstalled;
    if (watched) {
        FMainProgramWatch->onChange = [this] { LookForMainProgram(); };
        // Needs the thread object, which it wakes, and finds a main program that was already
        // running before the tray.
        LookForMainProgram();
    }
    // Started last, when OnProcess, KeyPressesWake and the first running state are in place.
    if (S.StartPolling)
        FTimerThread->Start();
}

void TMainForm::LookForMainProgram()
{
    const std::vector<int> pids = FindProcesses(S, MainProgramName);
    FMainProgramWatch->follow(pids);
    // Stored before Wake, so that the woken poll reads the new state.
    FMainProgramRunning = !pids.empty();
    FTimerThread->Wake();
}

void TMainForm::FormDestroy()
{
    // An explicit call followed by the destructor does the work once.
    if (FDestroyed)
        return;
    FDestroyed = true;
    // A hard end still waiting for its grace time is dropped with the timer.
    FKillTimer.reset();
    FComponentUSB.reset();
    FTimerThread.reset();   // stops and joins the polling thread
    FMainProgramWatch.reset();
    RemoveHotKey();
    S.TrayIcon.setVisible(false);
}

void TMainForm::ApplicationEvents1Message(int virtualKey)
{
    if (virtualKey != HotKeyF11 || FShowingMessage)
        return;
    // A key still held after it closed the program must not start it again through repeated hot
    // key messages.
    if (FTimerThread && FTimerThread->IsDown)
        return;
    if (IsProcessRunning(S, MainProgramName))
        return;
    RunMainProgram();
}

void TMainForm::RunMainProgram()
{
    const std::string problem = StartProblemText(StartMainProgram(S.ProgramDir), S.ProgramDir);
    if (!problem.empty())
        ShowMessage(problem);
}

void TMainForm::ShowMessage(const std::string& text)
{
    FShowingMessage = true;
    plat::ui::MessageRequest r;
    r.text = text;
    r.caption = TrayTitle;
    r.type = plat::ui::DialogType::Custom;
    try {
        plat::ui::dialogs().message(r);
    } catch (...) {
        // Left set, this flag would make ApplicationEvents1Message ignore F11 from then on.
        FShowingMessage = false;
        throw;
    }
    FShowingMessage = false;
}

void TMainForm::KillProcess(const std::string& name)
{
    std::vector<int> pids = FindProcesses(S, name);
    if (pids.empty())
        return;
    int pid = pids.front();
    if (!S.Processes.end(pid, plat::sys::EndMode::Request))
        return;
    FKillPid = pid;
    FKillName = name;
    // A further call within the grace time replaces the timer and the remembered process.
    FKillTimer = std::make_unique<plat::ui::Timer>();
    FKillTimer->setInterval(KillGraceMs);
    FKillTimer->onTimer = [this](plat::ui::Timer&) { FinishKill(); };
    FKillTimer->setEnabled(true);
}

void TMainForm::FinishKill()
{
    FKillTimer->setEnabled(false);
    // Searched anew by name and folder, so that a pid since reused by another program is not
    // ended.
    std::vector<int> pids = FindProcesses(S, FKillName);
    if (std::find(pids.begin(), pids.end(), FKillPid) != pids.end())
        S.Processes.end(FKillPid, plat::sys::EndMode::Force);
    FKillPid = 0;
}

void TMainForm::ShowBalloon(const std::string& text) { S.TrayIcon.showBalloon("", text); }

void TMainForm::DoUSBArrival(const std::string&) {}

void TMainForm::DoUSBRemove(const std::string&)
{
    if (FSystemInfo.pID1.empty() && FSystemInfo.pID2.empty())
        return;
    std::vector<std::string> list = GetHardwareIdList(S.Hardware);
    list.emplace_back();   // an empty identifier counts as present
    auto has = [&](const std::string& id) {
        return std::find(list.begin(), list.end(), plat::core::upperCase(id)) != list.end();
    };
    // Both must be present for the program to stay: one configured identifier missing is enough to
    // go on.
    if (has(FSystemInfo.pID1) && has(FSystemInfo.pID2))
        return;
    if (!IsProcessRunning(S, MainProgramName))
        return;
    ShowBalloon(CameraRemovedMessage);
    // Returns after the request without waiting out the grace time, so the task bar comes back at
    // once.
    KillProcess(MainProgramName);
    ShowTaskbar(S, true);
}

} // namespace tray
