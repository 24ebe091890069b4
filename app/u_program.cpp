#include "app/u_program.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/u_main.h"
#include "camera/u_MJPEGFilter.h"
#include "camera/u_RotateFilter.h"
#include "foundation/foundation_units.h"
#include "foundation/u_Config.h"
#include "foundation/u_common.h"
#include "overlay/u_ECanvasDefine.h"
#include "platform/core/ini.h"
#include "platform/core/log.h"
#include "platform/core/program_dir.h"
#include "platform/core/units.h"
#include "platform/sys/instance_lock.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#if __has_include("camera/u_Recognizer.h")
#include "camera/u_Recognizer.h"
#define LUMI_HAS_RECOGNIZER 1
#endif

void AddProgramUnits(plat::core::UnitList& units, const TEditionInfo& edition)
{
    AddFoundationUnits(units, edition.ProductName);
    units.add(
        "u_MJPEGFilter", [] { LoadMJPEGFilterLibrary(plat::core::programDir()); }, [] { UnloadMJPEGFilterLibrary(); });
    units.add(
        "u_RotateFilter", [] { LoadRotateFilterLibrary(plat::core::programDir()); },
        [] { UnloadRotateFilterLibrary(); });
#ifdef LUMI_HAS_RECOGNIZER
    // Its library (and the picture libraries below it) loads once the window shows its first
    // picture, so that the start does not wait for it.
    units.add("u_Recognizer", [] { InitRecognizer(true); }, [] { FinalizeRecognizer(); });
#endif
    AddUrlsUnit(units);
    // The transparent pen's shared unit: the pen tablet probe and the resampler.
    lumi::overlay::AddECanvasDefineUnit(units);
}

namespace {

// Tells the user that the single-instance lock could not be taken (a message box).
void TellInstanceLockFailed(const TEditionInfo& edition)
{
    const std::string file = plat::sys::instanceLockFile(InstanceLockName);
    plat::ui::MessageRequest r;
    r.text = "프로그램을 시작할 수 없습니다. 실행 확인 파일을 만들 수 없습니다." +
             (file.empty() ? std::string() : "\n" + file);
    r.caption = edition.ProductName;
    r.type = plat::ui::DialogType::Error;
    plat::ui::dialogs().message(r);
}

std::vector<std::string>& ExitNotices()
{
    static std::vector<std::string> notices;
    return notices;
}

// The settings as the end leaves them (the main window stored its state at its teardown) are
// written now, while a failure can still be told; the unit's end writes them once more.
void SaveSettingsAtExit()
{
    if (!Config)
        return;
    try {
        Config->Save();
    } catch (const plat::core::IniWriteError& e) {
        TellAtExit(e.told());
    } catch (const std::exception& e) {
        TellAtExit(e.what());
    }
}

// Tells what the end could not finish, one message each (the main window has gone; the dialogs
// open again for this).
void TellExitNotices(const TEditionInfo& edition)
{
    if (!ExitNotices().empty())
        plat::ui::allowDialogsAfterTheEnd();
    for (const std::string& text : std::exchange(ExitNotices(), {})) {
        // Also on the error output, which the desktop session keeps: an end asked for from
        // outside (a signal at logout) may not leave the dialog time to be read.
        std::fprintf(stderr, "%s: %s\n", edition.ProductName, text.c_str());
        plat::core::debugLog(text);
        plat::ui::MessageRequest r;
        r.text = text;
        r.caption = edition.ProductName;
        r.type = plat::ui::DialogType::Error;
        plat::ui::dialogs().message(r);
    }
}

} // namespace

void TellAtExit(const std::string& Text)
{
    ExitNotices().push_back(Text);
}

int ProgramMain(const TEditionInfo& edition, int argc, char** argv)
{
    SetCurrentEdition(edition);
    plat::ui::Application app(argc, argv);   // the toolkit's application object comes first
    plat::core::UnitList units;
    AddProgramUnits(units, edition);
    units.startAll();
    app.setUnitList(&units);

    // One copy per user and machine, whichever edition: a second start ends silently, after its
    // units have started and ended (the settings are still written by their unit). A lock that
    // cannot be taken at all (its folder belongs to someone else) is told, and the end is a failure.
    int exitCode = 0;
    const plat::sys::LockResult lock = plat::sys::acquireInstanceLock(InstanceLockName);
    if (lock == plat::sys::LockResult::Failed) {
        TellInstanceLockFailed(edition);
        exitCode = 1;
    }
    if (lock == plat::sys::LockResult::Acquired) {
        // Asked to end from outside (the tray when the camera goes, the session), also while a
        // start-up message is open: the loops end and the main window and the units are taken
        // down as at every end (settings written, an open recording's file finished).
        app.setTerminateRequestHandler([&app] { app.terminate(); });
        std::unique_ptr<TMainForm> form;
        // At every end, also at a halt (F10): the main window goes first, then the settings are
        // written and what the end could not finish is told (the procedures run last-added first).
        app.addExitProc([&edition] {
            SaveSettingsAtExit();
            TellExitNotices(edition);
        });
        app.addExitProc([&form] { form.reset(); });
        form = std::make_unique<TMainForm>(edition);
        form->show();
        app.run();
        app.runExitProcs();
    }
    units.finishAll();
    return exitCode;
}
