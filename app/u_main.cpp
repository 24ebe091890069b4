// The main window's start and end: construction, first show, the stops and the teardown, and the
// message boxes and wait panel it shows on the way.
#include "app/u_main_parts.h"

#include <algorithm>
#include <utility>

#include "foundation/u_Config.h"
#include "foundation/u_vgTextProc.h"
#include "app/u_CustomFFMpegPlayer.h"
#include "app/u_Setting.h"
#include "app/u_program.h"
#include "camera/u_Recognizer.h"
#include "camera/u_subCam.h"
#include "app/u_screenrecording.h"
#include "board/u_KESTACanvas.h"
#include "board/u_Touchhandler.h"
#include "overlay/u_CustomBlind.h"
#include "overlay/u_CustomSpotlight.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "overlay/u_transparent.h"
#include "overlay/u_transpenMenu.h"
#include "platform/core/program_dir.h"
#include "platform/core/monitors.h"
#include "platform/core/paths.h"
#include "platform/media/record/mixer.h"
#include "platform/media/record/wave_in.h"
#include "platform/sys/power.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

const char* const ProgramVersion = "v9.5";
TMainForm* MainForm = nullptr;

// The owner is passed on to the dialog service, and the caption comes from the current edition, so
// the boxes carry the product's name.
int ShowButtonsDialog(const std::string& Msg, ui::DialogType DlgType, const std::vector<int>& Buttons,
                      const std::vector<std::string>& Captions, ui::Form* owner)
{
    ui::MessageRequest r;
    r.text = Msg;
    r.caption = CurrentEdition().ProductName;
    r.type = DlgType;
    r.buttons = Buttons;
    r.buttonTexts = Captions;
    r.owner = owner;
    return ui::dialogs().message(r);
}

bool AskYesNoCancel(const std::string& Text, ui::Form* owner)
{
    return ShowButtonsDialog(Text, ui::DialogType::Custom, {ui::mrYes, ui::mrNo},
                             {L().Common.btnYes, L().Common.btnNo, L().Common.btnCancel}, owner) == ui::mrYes;
}

void ShowNotSetDialog(ui::Form* owner)
{
    ShowButtonsDialog(L().Msg.NotSetting, ui::DialogType::Information, {ui::mrOk}, {L().PreviewSubMenu.Setting},
                      owner);
}

bool IsOnACPower() { return sys::powerSource().acLine() != sys::AcLine::Offline; }

// ---------------------------------------------------------------------------------------------
// Start and end

TMainForm::TMainForm(const TEditionInfo& edition)
    : FCameraFailure([this] { ShowMessageBox(L().Msg.NotSetting); }), FEdition(edition)
{
    // Set before anything is built, so code that runs during the construction already finds the
    // window through the global.
    MainForm = this;
    // Without an application object, or if its halt returns, _Exit ends the process at once,
    // without destructors or exit handlers. It is set before FormCreate so that a halt is possible
    // from the first message box on.
    Halt = [](int code) {
        if (auto* app = ui::Application::instance())
            app->halt(code);
        std::_Exit(code);
    };
    BuildForm();
    // Fills FUI by looking names up in FControls, which BuildForm must have filled before; an
    // unknown name gives null. This has to come before FormCreate, which works through the FUI
    // pointers.
    StopOnUnboundControls("The main window", BindMainControls(FUI, [this](const std::string& name) -> TvgObject* {
                              auto it = FControls.find(name);
                              return it == FControls.end() ? nullptr : it->second;
                          }));
    FormCreate();
}

// The teardown runs here, while the members still exist. The global is cleared only if it still
// points to this window, so another window that has taken it over keeps it.
TMainForm::~TMainForm()
{
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
}

// The count goes up even without a splash window, so SplashSteps reflects the start's progress
// either way.
void TMainForm::AdvanceSplash()
{
    ++FSplashSteps;
    if (FSplash)
        FSplash->Process();
}

// The order matters: the splash must exist before InitVariables, which advances it, and
// InitVariables must have made FVideoCap before Init is called on it. The captions and the layout
// follow once the objects and button pictures are there.
void TMainForm::FormCreate()
{
    if (auto* af = FUI.btnMenuPreview_AF)
        af->setVisible(false);
    ApplyMicVolume();
    // Asked before the splash is made, so the modal warning does not compete with it.
    // ShowMessageBox leaves FEnableHotKey true; InitVariables sets it back to false.
    if (!IsOnACPower())
        ShowMessageBox(L().Msg.BatteryWarning);
    FSplash = std::make_unique<TSplashForm>(this);
    FSplash->show();
    // Pumps once so that the splash can be painted before the long creation work keeps the message
    // loop waiting.
    if (auto* app = ui::Application::instance())
        app->processMessages();
    auto& mons = core::monitors();
    const core::ScreenRect screen = mons.bounds(mons.primaryIndex());
    // Centres the window on the primary monitor, whose left and top need not be 0. With a monitor
    // 1920 wide at left 0 and a window 1280 wide, the left edge is 960 - 640 = 320.
    setBounds(screen.left + screen.width() / 2 - width() / 2, screen.top + screen.height() / 2 - height() / 2, width(),
              height());
    if (auto* app = ui::Application::instance())
        app->setTitle(FEdition.ProductName);
    setCaption(FEdition.ProductName);
    if (auto* t = FUI.txtCaption)
        t->setText(FEdition.ProductName);
    InitVariables();
    AdvanceSplash();
    LoadButtonBitmaps();
    AdvanceSplash();
    // A failed Init does not end the start; the aspect ratio is simply not set, and WMAfterShow
    // later copes with a camera that shows no preview.
    if (FVideoCap && FVideoCap->Init())
        FVideoCap->SetAspectRatio(true);
    AdvanceSplash();
    SetCaptions();
    AdvanceSplash();
    InitLayout();
    AdvanceSplash();
}

// Creates the long-lived objects hidden or stopped and connects their events to the window's
// methods. Several are raw pointers that the window owns; FreeVariables deletes them in an order
// of its own, so an object added here needs its place there too.
void TMainForm::InitVariables()
{
    FOldFit = 0;
    FEnableHotKey = false;
    ResetZoomAndLocation();
    FFIrstShow = false;
    FCustomMenuKind = cmkNone;
    FCustomResolutionKind = crkNone;
    FBusy = true;   // every dispatcher and hot key waits for the first autofocus
    FShapeObject = nullptr;
    FCopyFilename.clear();

    FKESTAvgTextProc = std::make_unique<TKESTAvgTextProc>(uintptr_t(handle()), &scene());
    FCreationLog.push_back("FKESTAvgTextProc");

    FPenToolList.clear();
    // The list borrows the buttons from the scene; FreeVariables clears it without deleting them.
    FPenToolList = {FUI.btnMenuDraw_PenTool_Pen,     FUI.btnMenuDraw_PenTool_Marker,
                    FUI.btnMenuDraw_EraserTool_Normal, FUI.btnMenuDraw_EraserTool_Rect,
                    FUI.btnMenuDraw_ShapeTool_line,  FUI.btnMenuDraw_ShapeTool_Triangle,
                    FUI.btnMenuDraw_ShapeTool_Ellipse, FUI.btnMenuDraw_ShapeTool_Rect};
    FCreationLog.push_back("FPenToolList");

    {
        // The board covers the primary screen; its navigation thumbnail is a tenth of that.
        const core::ScreenRect screen = core::monitors().bounds(core::monitors().primaryIndex());
        // A monitor that reports no size still gives a board of at least one pixel each way. A
        // screen of 1920 x 1080 gives a thumbnail of 192 x 108.
        const int w = std::max(1, screen.width()), h = std::max(1, screen.height());
        // Its workers start when the drawing mode is first entered (StartBoardWorkers).
        lumi::board::TKESTACanvasSetup setup;
        setup.StartThreads = false;
        setup.TouchHandler = lumi::board::MakeTouchHandler;   // where the system has a touch screen
        // The picture loader is installed before the board is constructed, so it is there from the
        // constructor on. FreeVariables clears it after the board is deleted.
        InstallBoardPictures();
        FKESTACanvas = new TKESTACanvas(&scene(), w, h, roundToInt(w * 0.1), roundToInt(h * 0.1), setup);
        UpdateBoardScreen();
        FKESTACanvas->OnChangePenTool = [this](TKESTACanvas*) { CanvasChangePenTool(); };
        FKESTACanvas->OnChangePenWidth = [this](TKESTACanvas*) { CanvasChangePenWidth(); };
        FKESTACanvas->OnArea = [this](const gfx::RectF& r) { CanvasArea(r); };
        FKESTACanvas->OnCmdPattern = [this](TKESTACanvas*) { CanvasCmdPattern(); };
        FKESTACanvas->SetParent(FUI.LayoutCanvas);
        FKESTACanvas->SetPenColor(0x00FF0000);   // blue
        FKESTACanvas->SetBackgoundColor(0x00FFFFFF);
        FCreationLog.push_back("FKESTACanvas");
    }
    AdvanceSplash();
    // The transparent pen's host; its canvas, hook and tiles are made when the pen is first shown.
    FTransparentForm = new TtransparentForm();
    FTransparentForm->OnChangePenTool = [this](lumi::overlay::TPenTool) { OverlayChangePenTool(); };
    FTransparentForm->OnChangePenWidth = [this](float) { OverlayChangePenWidth(); };
    FTransparentForm->OnPictureNotRead = [this](const std::string& FileName) { TellPictureNotRead(FileName); };
    FTransparentForm->OnSetPenColor(0xFF0000);   // blue
    FCreationLog.push_back("FTransparentForm");
    AdvanceSplash();

    FKESTAPlayer = new TCustomFFMpegPlayer(this);
    FKESTAPlayer->InitPlayer(widget(), core::programDir() + "/libav");
    FKESTAPlayer->SetVisible(false);
    FKESTAPlayer->OnPlayState = [this](int v) { PlayerStateChanged(v); };
    FKESTAPlayer->OnPosition = [this](int64_t v, int64_t m) { PlayerPositionChanged(v, m); };
    FKESTAPlayer->OnOpenFile = [this](int64_t d, int w, int h) { PlayerFileOpened(d, w, h); };
    // Told from the main loop: the library's own call is no place for a dialog.
    FKESTAPlayer->OnOpenFailed = [this](const std::string& name) {
        // The name is captured by value because the task runs after this callback has returned.
        // Passing this as the owner lets cancelOwner in FreeVariables drop a task that is still
        // queued when the window goes.
        core::Dispatcher::main().post([this, name] { PlayerFileNotOpened(name); }, this);
    };
    AdvanceSplash();
    std::string webFailure;
    // A web view that cannot be made leaves FWebBrowser null and the start goes on, so code that
    // uses the field has to test it first.
    FWebBrowser = ui::webViews().create(*FPnlWB, webFailure);
    if (FWebBrowser) {
        FWebBrowser->onDocumentComplete = [this](const std::string& url) { WebBrowserDocumentComplete(url); };
        // Told from the main loop: the engine's own call is no place for a dialog.
        FWebBrowser->onPageProcessEnded = [this](bool reloading) {
            core::Dispatcher::main().post([this, reloading] { WebBrowserPageProcessEnded(reloading); }, this);
        };
        FWebBrowser->onDownloadRefused = [this](const std::string& name) {
            core::Dispatcher::main().post([this, name] { WebBrowserDownloadRefused(name); }, this);
        };
        FWebBrowser->setBounds(0, 0, FPnlWB->bounds().width(), FPnlWB->bounds().height());
        FCreationLog.push_back("FWebBrowser");
    } else {
        core::debugLog("web page: " + webFailure);
    }
    AdvanceSplash();

    // The camera object is made and its events are connected here, but Init is called later by
    // FormCreate. Events raised from Init on therefore find their handlers in place.
    FVideoCap = std::make_unique<TCustomVideoCap>(FEdition.CameraType, FEdition.Edition);
    setColor(gfx::kWhite);
    FVideoCap->SetParent(FPnlVideo->widget());
    FVideoCap->OnStartPreview = [this](TCustomVideoCap*) { VideoCapStartPreview(); };
    FVideoCap->OnPausePreview = [this](TCustomVideoCap*) { VideoCapPausePreview(); };
    FVideoCap->OnResumePreview = [this](TCustomVideoCap*) { VideoCapResumePreview(); };
    FVideoCap->OnStopPreview = [this](TCustomVideoCap*) { VideoCapStopPreview(); };
    FVideoCap->OnCapturedEvent = nullptr;
    FVideoCap->OnChangeFilter = [this](TCustomVideoCap*) { VideoCapChangeFilter(); };
    FVideoCap->OnChangeZoom = [this](TCustomVideoCap*) { VideoCapChangeZoom(); };
    FVideoCap->OnChangeFullScreen = [this](TCustomVideoCap*) { VideoCapChangeFullScreen(); };
    FVideoCap->OnError = [this](TCustomVideoCap*) { VideoCapError(); };
    FVideoCap->OnAborted = [this](TCustomVideoCap*, int32_t hr) { VideoCapAborted(hr); };
    FVideoCap->OnDeviceLost = [this](TCustomVideoCap*) { VideoCapDeviceLost(); };
    FVideoCap->OnCustomMouseWheel = [this](TCustomVideoCap*) { VideoCapMouseWheel(); };
    FVideoCap->OnSelectionRect = [this](TCustomVideoCap*, const TRect& r) { VideoCapSelectionRect(r); };
    FVideoCap->OnStartRecord = [this](TCustomVideoCap*) { VideoCapStartRecord(); };
    FVideoCap->OnStopRecord = [this](TCustomVideoCap*) { VideoCapStopRecord(); };
    FVideoCap->OnRecording = [this](TCustomVideoCap*, int64_t t) { VideoCapRecording(t); };
    FCreationLog.push_back("FVideoCap");
    AdvanceSplash();

    FSpotlight = new TCustomSpotlight();
    FSpotlight->SetParent(*FPnlVideo);   // fills the video panel
    FSpotlight->Callback_Close = [this] { CloseSpotlight(); };
    FSpotlight->SetVisible(false);
    AdvanceSplash();

    FTimerMFFocus = std::make_unique<ui::Timer>();
    FTimerMFFocus->onTimer = [this](ui::Timer&) { MFFocusTimer(); };
    FTimerMFFocus->setInterval(10);
    FTimerMFFocus->setEnabled(false);
    FCreationLog.push_back("FTimerMFFocus");
    FTimerCloseSumnail = std::make_unique<ui::Timer>();
    FTimerCloseSumnail->onTimer = [this](ui::Timer&) {
        // The close is posted, not done here, so the list is closed from the message loop after
        // the timer's callback has returned.
        if (IsCaptureListVisible())
            core::postMessage(handle(), WM_CLOSECAPTURELIST);
    };
    FTimerCloseSumnail->setInterval(2000);
    FTimerCloseSumnail->setEnabled(false);
    FCreationLog.push_back("FTimerCloseSumnail");

    FBlind = new TCustomBlind("#FFE0E0E0");
    FBlind->SetParent(*FPnlVideo);
    FBlind->OnClose = [this] { CloseBlind(); };
    FBlind->OnBackgroundUpdate = [this] {
        if (FVideoCap)
            FVideoCap->UpdateScreen();
    };
    {
        auto& mons = core::monitors();
        const core::ScreenRect screen = mons.bounds(mons.primaryIndex());
        const int w = 300, h = 300;
        // Uses the primary screen's size alone, not its position. On 1920 x 1080 the 300 x 300
        // blind is placed at 810, 390.
        FBlind->SetBounds(roundToInt(screen.width() / 2.0 - w / 2.0), roundToInt(screen.height() / 2.0 - h / 2.0), w, h);
    }
    FBlind->SetVisible(false);
    AdvanceSplash();

    // Asked once and kept; FormShow reads the field to decide whether the program can go on.
    FSupportVMR9 = FVideoCap->SupportVMR9();

    if (auto* app = ui::Application::instance()) {
        // The hook goes in last, so input reaches its handler only when the objects above exist.
        // FreeVariables takes an id of 0 to mean that no hook is installed.
        FHookId = app->addHook([this](const ui::InputMessage& m) { ApplicationEvents1Message(m); });
        app->onRestore = [this] { ApplicationEvents1Restore(); };
    }
}

// The splash marks the first show: while it exists the start is completed here, and once it is
// gone a later show just refreshes the AI button.
void TMainForm::FormShow()
{
    if (auto* ai = FUI.btnMenuPreview_AI)
        SetControlEnabled(ai, core::fileExists(SearchAppPath()));
    if (!FSplash)
        return;
    // The return skips both WM_AFTERSHOW and WM_FIRSTFOCUS, so no camera is started and FBusy
    // stays true until the program ends. The splash is then released by FreeVariables.
    if (!FSupportVMR9) {
        ShowMessageBox(L().Msg.VideoCardDriverUpdate);
        if (auto* app = ui::Application::instance())
            app->terminate();
        return;
    }
    // Sent, not posted: the window's place and the camera start are dealt with before the splash
    // closes.
    core::sendMessage(handle(), WM_AFTERSHOW);
    // Jumps to the end of the bar however many steps were taken before.
    FSplash->SetStepValue(FSplash->StepMax());
    FSplash->close();
    FSplash.reset();
    // Posted, so the first autofocus, which can take a while, begins from the message loop after
    // this method has returned.
    core::postMessage(handle(), WM_FIRSTFOCUS);
}

// Puts the window where it was at the last end, enters the preview mode and tries to start the
// camera. The autofocus and the release of FBusy are left to WMFirstFocus.
void TMainForm::WMAfterShow()
{
    SetCaptureListVisible(false);
    // -1 stands for no stored state, and the window then starts maximised. Otherwise the number is
    // the one FreeVariables wrote from the enum: 0 for cwsNormal, 1 for cwsMax.
    if (Config && Config->Common.CustomState != -1) {
        FCustomWindowState = Config->Common.CustomState == 1 ? cwsMax : cwsNormal;
        const core::ScreenRect m = CurrentMonitor();
        const core::ScreenRect b = bounds();
        // The test keeps a monitor without a size from causing a division by zero. A window of 960
        // x 540 at 480, 270 on a 1920 x 1080 monitor gives 0.25, 0.25, 0.5, 0.5. The bounds used
        // are those from before the stored rectangle is applied.
        if (m.width() > 0 && m.height() > 0)
            FOldBoundPercent = {float(b.left - m.left) / m.width(), float(b.top - m.top) / m.height(),
                                float(b.width()) / m.width(), float(b.height()) / m.height()};
        // The stored rectangle may belong to a monitor that is no longer attached, so it is
        // checked against the present ones before use.
        const core::ScreenRect r = UsableWindowBounds(Config->Common.CustomBoundRect, core::monitors(), width(), height());
        setBounds(r.left, r.top, r.width(), r.height());
    } else {
        SetCustomWindowState(cwsMax);
    }
    SetMenuKind(cmkPreview);
    SetToolbarPosition(0);
    if (FVideoCap && Config) {
        // The devices are chosen before SetResolution, because a running preview is expected right
        // after that call.
        FVideoCap->SetVideoDeviceIndex(Config->MainVideo.VideoDevice);
        FVideoCap->SetAudioDeviceIndex(Config->MainVideo.AudioDevice);
    }
    // Lives until the method returns, so the resolution change and the steps after it fall within
    // one action of FCameraFailure, whose callback shows the notice.
    TCameraFailureNotice::Action starting(FCameraFailure);
    SetResolution(crkFHD);
    if (FVideoCap && FVideoCap->Previewing()) {
        FVideoCap->DefaultRoll();
        UpdateFocusTrack();
        SetCompare(false);
        FVideoCap->Centre();
    } else {
        // HideWaitMessage also turns the hot keys on, but FBusy still holds the toolbar clicks
        // back until WMFirstFocus.
        HideWaitMessage();
        FFIrstShow = true;
    }
}

// Last step of the start: focuses the camera if it shows a picture, then opens the window for
// input.
void TMainForm::WMFirstFocus()
{
    if (!FVideoCap)
        return;
    if (FVideoCap->Previewing()) {
        ShowWaitMessage(L().Msg.CameraOpening);
        SetControlEnabled(FUI.RectToolbar, false);
        FVideoCap->Autofocus(5000);
        if (auto* track = FUI.tbFocus) {
            // The value is set before onChange is attached, so showing the camera's present focus
            // does not send it back to the camera as a new setting.
            track->setValue(float(FVideoCap->MFFocus()));
            track->onChange = [this](scene::TrackBar& t) {
                if (FVideoCap)
                    FVideoCap->SetMFFocus(roundToInt(t.value()));
            };
        }
        SetControlEnabled(FUI.RectToolbar, true);
        HideWaitMessage();
        FVideoCap->Invalidate();
    }
    // Outside the preview test on purpose: without a running preview the rest of the window must
    // become usable too.
    FBusy = false;
    FEnableHotKey = true;
    LoadRecognizerInBackground();   // also when no camera showed a picture
}

// Without confirmation this halts with code 1, skipping the question and the orderly stops. With
// it, the hot keys and the pen's mouse hook rest while the question is open; a refusal turns both
// on again, a Yes leaves them off for the teardown.
void TMainForm::ExitProgram(bool Confirm)
{
    FEnableHotKey = false;
    SetTransparentPenHookPaused(true);
    if (!Confirm) {
        // The return is needed because a replaced Halt comes back to the caller.
        Halt(1);
        return;
    }
    if (AskYesNoCancel(L().Msg.isExit, this)) {
        // The window leaves the screen at once; the stops and the teardown follow out of sight.
        hide();
        if (auto* app = ui::Application::instance())
            app->processMessages();
        // A recording that cannot be finished is told with its file and why, once the window
        // has gone (the message it posts would never be read now).
        FExiting = true;
        // The stop ends the preview too, recording or not.
        if (FVideoCap) {
            // Both values are read before StopRecord, since they describe the recording that the
            // call ends.
            const bool recording = FVideoCap->Recording();
            const std::string file = FVideoCap->RecordFilename();
            std::string why;
            // An exception from the stop must not keep the program from ending, so its text
            // becomes the reason told at exit. RecordError is asked only if a recording was
            // running; an exception is told in either case.
            try {
                FVideoCap->StopRecord();
                if (recording)
                    why = FVideoCap->RecordError();
            } catch (const std::exception& e) {
                why = e.what();
            }
            if (!why.empty())
                TellAtExit(RecordFailText(file, why));
        }
        if (auto* app = ui::Application::instance())
            app->terminate();
    } else {
        SetTransparentPenHookPaused(false);
        FEnableHotKey = true;
    }
}

// The destructor calls this as well, so the flag turns a second call into a no-op after an earlier
// explicit one.
void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    FreeVariables();
}

// Takes the window down in a strict order: settings are stored, popups and input hook go, activity
// is stopped, recordings are finished, and only then are the objects deleted. Fields are cleared
// along the way, so a handler that still runs meets null, not a deleted object.
void TMainForm::FreeVariables()
{
    if (Config) {
        Config->Common.CustomState = int32_t(FCustomWindowState);
        Config->Common.CustomBoundRect = bounds();
    }
    FClosing = true;   // pumped messages during the stops below find a window that is going away
    for (const auto& [name, o] : FControls)
        if (auto* p = dynamic_cast<TvgPopup*>(o))
            p->close();
    if (auto* app = ui::Application::instance()) {
        // The hook and onRestore both call into this window, while the application object may
        // outlive it, so they are detached before anything is deleted.
        if (FHookId)
            app->removeHook(FHookId);
        app->onRestore = nullptr;
    }
    FHookId = 0;
    StopAll();
    // Comes after StopAll so that tasks the stops themselves have posted for this window are
    // dropped too.
    core::Dispatcher::main().cancelOwner(this);
    SetPlayerFullScreen(false);
    FreeSubCameras(this);
    // A recording still running (an end without the exit question) is finished here; one that
    // cannot be is told once the window has gone.
    FExiting = true;
    // After a confirmed ExitProgram the recording has been stopped already, and this part has
    // nothing left to do.
    if (FVideoCap && FVideoCap->Recording()) {
        const std::string file = FVideoCap->RecordFilename();
        FVideoCap->StopRecord();
        if (!FVideoCap->RecordError().empty())
            TellAtExit(RecordFailText(file, FVideoCap->RecordError()));
    }
    if (FScreenRecord) {
        const std::string file = ScreenRecordingFile(FScreenRecord);
        // The file name is fetched while the recorder is still valid. The field is cleared before
        // the stop, so code reached during it finds no recorder to stop a second time.
        TKESTAScreenRecord* recorder = std::exchange(FScreenRecord, nullptr);
        const std::string why = StopScreenRecording(recorder);
        if (!why.empty())
            TellAtExit(RecordFailText(file, why));
    }
    if (FVideoCap) {
        // While the spotlight is shown these handlers pass the camera's mouse on to it, so they
        // are detached before it is deleted.
        FVideoCap->OnCustomMouseDown = nullptr;
        FVideoCap->OnCustomMouseMove = nullptr;
        FVideoCap->OnCustomMouseUp = nullptr;
    }
    // The exchange clears the field first, so anything called during the deletion sees null.
    delete std::exchange(FBlind, nullptr);
    delete std::exchange(FSpotlight, nullptr);
    FTimerMFFocus.reset();
    FTimerCloseSumnail.reset();
    auto cap = std::move(FVideoCap);   // the field is clear before the control goes
    cap.reset();
    FWebBrowser.reset();
    delete std::exchange(FKESTAPlayer, nullptr);   // stops, releases and unloads the player
    FPenToolList.clear();
    FTranspenMenu.reset();
    delete std::exchange(FTransparentForm, nullptr);   // the hook ends before the tiles go
    delete std::exchange(FKESTACanvas, nullptr);   // before the scene object that holds its layers
    lumi::board::BoardPictureLoader() = nullptr;
    FKESTAvgTextProc.reset();
    // Still set if FormShow left early or the window was not shown; otherwise already empty.
    FSplash.reset();
}

// Stops what is running but deletes nothing, so the objects stay usable afterwards. Each pointer
// is tested because creation can leave one null, as with the web view.
void TMainForm::StopAll()
{
    // The pen lets the desktop's mouse go before anything else stops.
    if (FTransparentForm)
        FTransparentForm->Close();
    if (FVideoCap)
        FVideoCap->StopPreview();
    if (FWebBrowser)
        FWebBrowser->stop();
    if (FKESTAPlayer)
        FKESTAPlayer->Stop();
}

// Joins the message, the file and the reason on separate lines. File "a.mp4" with reason "disk
// full" gives three lines; if the reason already contains the file's name, as in "a.mp4: disk
// full", the file's own line is left out.
std::string TMainForm::RecordFailText(const std::string& File, const std::string& Why)
{
    // A camera that refused to run leaves no why of the file's: the word alone.
    std::string text = L().Msg.RecordFail;
    if (Why.empty())
        return text;
    if (!File.empty() && Why.find(File) == std::string::npos)
        text += "\r\n" + File;
    return text + "\r\n" + Why;
}

// The hot keys are off while the modal box is open and on afterwards, whatever they were before. A
// caller that needs them off must clear FEnableHotKey again itself.
void TMainForm::ShowMessageBox(const std::string& Text)
{
    FEnableHotKey = false;
    ShowButtonsDialog(Text, ui::DialogType::Custom, {ui::mrOk}, {}, this);
    FEnableHotKey = true;
}

// Needs a matching HideWaitMessage: the hot keys stay off until that call.
void TMainForm::ShowWaitMessage(const std::string& Text)
{
    FEnableHotKey = false;
    FTxtMsg->setText(Text);
    const core::ScreenRect p = FLblWaiting->bounds();
    // Centres the panel in the window and keeps its size. In a window of 1280 x 720 a panel of 400
    // x 100 goes to 440, 310.
    FLblWaiting->setBounds(width() / 2 - p.width() / 2, height() / 2 - p.height() / 2, p.width(), p.height());
    FLblWaiting->bringToFront();
    FLblWaiting->setVisible(true);
    // Lets the panel be painted now, as the caller usually goes on with work that keeps the
    // message loop waiting.
    if (auto* app = ui::Application::instance())
        app->processMessages();
}

void TMainForm::HideWaitMessage()
{
    FLblWaiting->setVisible(false);
    // Pumped while FEnableHotKey is still false, so keys pressed during the wait are taken from
    // the queue before hot keys count again.
    if (auto* app = ui::Application::instance())
        app->processMessages();
    FEnableHotKey = true;
}

// Does nothing without a recording device or settings. FormCreate calls this unguarded, so a
// failure of the audio system is swallowed here and cannot stop the start.
void TMainForm::ApplyMicVolume()
{
    try {
        if (record::waveInDeviceCount() <= 0 || !Config)
            return;
        ApplyMicVolumeTo(record::systemMixer(), Config->Common.MicVolume);
    } catch (...) {
    }
}
