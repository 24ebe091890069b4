#pragma once
// TMainForm: the main window. A borderless window whose title bar, toolbar row and work area are
// scene objects; native panels lie over the scene for the camera picture, the web page and the
// wait panel. One mode at a time decides which toolbar and work area show. Every toolbar button
// carries an integer tag; one click handler per toolbar dispatches on it, guarded by FBusy.
#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/u_Edition.h"
#include "app/u_Splash.h"
#include "app/u_main_actions.h"
#include "app/u_main_controls.h"
#include "camera/u_CameraFailureNotice.h"
#include "camera/u_CustomVideocap.h"
#include "platform/scene/controls.h"
#include "platform/scene/picture_button.h"
#include "platform/scene/shapes.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/ui/web/web_view.h"

class TKESTAvgTextProc;
namespace lumi::board { class TKESTACanvas; }
using lumi::board::TKESTACanvas;
class TCustomFFMpegPlayer;
class TCustomSpotlight;
class TCustomBlind;
namespace lumi::overlay {
class TtransparentForm;
class TTranspenMenuForm;
}
using lumi::overlay::TtransparentForm;
using lumi::overlay::TTranspenMenuForm;
class TKESTAScreenRecord;
class TsubCamera;
class TSettingForm;

enum TCustomMenuKind { cmkNone, cmkPreview, cmkDraw, cmkPlayer, cmkAdvanced, cmkRotate180 };
enum TCustomResolutionKind { crkNone, crkHD, crkFHD, crkUHD, crkCustom };
enum TCustomWindowState { cwsNormal, cwsMax };

using TvgPoint = plat::gfx::PointF;
using TvgButton = plat::scene::PictureButton;
using TvgObject = plat::scene::Object;
using TvgPopup = plat::scene::Popup;
// The compare panel's web page.
using TWebBrowser = plat::ui::WebView;

// The main window's own messages.
constexpr uint32_t WM_AFTERSHOW = plat::core::WM_USER + 1;
constexpr uint32_t WM_AUTOFOCUS = plat::core::WM_USER + 2;
constexpr uint32_t WM_FIRSTFOCUS = plat::core::WM_USER + 4;
constexpr uint32_t WM_CLOSECAPTURELIST = plat::core::WM_USER + 5;
constexpr uint32_t WM_OPENPLAYERFILE = plat::core::WM_USER + 6;
// Posted when the camera could not start writing a recording it was asked for.
constexpr uint32_t WM_RECORDFAILED = plat::core::WM_USER + 8;
// Posted when the desktop recording's file could not be written (a disk that fills).
constexpr uint32_t WM_SCREENRECORDFAILED = plat::core::WM_USER + 9;

// The version shown in the title bar.
extern const char* const ProgramVersion;

// Button helpers of the window.
void BindButton(TvgButton* button, int tag, std::function<void(TvgObject&)> handler);
void BindHoldButton(TvgButton* button, int tag,
                    std::function<void(TvgObject&, plat::scene::MouseButton, plat::scene::ShiftState, float, float)> down,
                    std::function<void(TvgObject&, plat::scene::MouseButton, plat::scene::ShiftState, float, float)> up);
void SetButtonPressed(TvgButton* button, bool flag);
void SetButtonHighlighted(TvgButton* button, bool flag);
void SetControlEnabled(TvgObject* control, bool flag);
void FitPopupWidth(TvgPopup* popup);
void SetButtonHint(TvgObject* button, const std::string& text);

// Modal result of a message dialog whose buttons carry the given captions, one after the other.
int ShowButtonsDialog(const std::string& Msg, plat::ui::DialogType DlgType, const std::vector<int>& Buttons,
                      const std::vector<std::string>& Captions, plat::ui::Form* owner = nullptr);
// The Yes/No question; true only on Yes.
bool AskYesNoCancel(const std::string& Text, plat::ui::Form* owner = nullptr);
// The notice that the camera is not set, with one button named like the settings button.
void ShowNotSetDialog(plat::ui::Form* owner = nullptr);
// False only when the power supply reports mains power off; unknown counts as on.
bool IsOnACPower();

// A toolbar whose buttons may need more room than it has (a narrow window): it clips them, shifts
// them by its scroll offset and, while some lie beyond its ends, shows an arrow at each end that
// scrolls them into view.
class TToolbarStrip : public plat::scene::Layout {
public:
    static constexpr float kArrowWidth = 20;
    explicit TToolbarStrip(TvgObject* parent);
    TvgButton* ArrowLeft() const { return FArrowLeft; }
    TvgButton* ArrowRight() const { return FArrowRight; }
    // The width its docked buttons take side by side.
    float ContentWidth() const;
    bool Overflows() const { return FArrowLeft->visible(); }
    float Offset() const { return FOffset; }
    // Positive: towards the buttons on the right; kept within the buttons.
    void ScrollBy(float dx);

protected:
    void childrenAligned() override;

private:
    TvgButton* FArrowLeft;
    TvgButton* FArrowRight;
    float FOffset = 0;
};

class TMainForm : public plat::ui::Form {
public:
    // Runs FormCreate. exitCode receives the code of a halt (ExitProgram without confirmation)
    // when halt is replaced (tests); otherwise the process ends there.
    explicit TMainForm(const TEditionInfo& edition);
    ~TMainForm() override;   // FormDestroy

    // ---- fields, in their declared order ----
    bool FSupportVMR9 = false;
    bool FFIrstShow = false;
    std::unique_ptr<TSplashForm> FSplash;
    TCustomMenuKind FCustomMenuKind = cmkNone;
    plat::gfx::RectF FOldBoundPercent;        // left, top, width, height as fractions of the monitor
    TvgPoint FHitTextPos;
    bool FBusy = true;                        // busy until the first autofocus is done
    float FOldZoom = -1;
    TPoint FOldLocation{-2147483647, -2147483647};
    std::string FCopyFilename;
    std::unique_ptr<TWebBrowser> FWebBrowser;
    TtransparentForm* FTransparentForm = nullptr;
    std::unique_ptr<TTranspenMenuForm> FTranspenMenu;   // the pen's tool bar while the pen is shown
    bool FPenNoticeShown = false;   // the pen's one notice (no X11 desktop, buttons held) was given
    std::vector<TvgButton*> FPenToolList;
    TvgObject* FShapeObject = nullptr;
    TKESTACanvas* FKESTACanvas = nullptr;
    TCustomFFMpegPlayer* FKESTAPlayer = nullptr;
    TCustomSpotlight* FSpotlight = nullptr;
    TCustomBlind* FBlind = nullptr;
    std::unique_ptr<TCustomVideoCap> FVideoCap;
    // A camera that would not start (busy, or no room on its USB bus): Msg.NotSetting, once.
    TCameraFailureNotice FCameraFailure;
    std::unique_ptr<plat::ui::Timer> FTimerMFFocus;
    TCustomWindowState FCustomWindowState = cwsNormal;
    TCustomResolutionKind FCustomResolutionKind = crkNone;
    std::unique_ptr<TKESTAvgTextProc> FKESTAvgTextProc;
    TKESTAScreenRecord* FScreenRecord = nullptr;
    plat::ui::Panel* FPlayerFullScreenClosePanel = nullptr;
    float FOldFit = 0;
    bool FEnableHotKey = false;
    uint32_t FCloseSumnailTime = 0;
    std::unique_ptr<plat::ui::Timer> FTimerCloseSumnail;

    // ---- controls (by name) ----
    // The window's buttons, where they stand, their pictures, hints, tags and actions.
    static std::span<const TMainAction> ActionTable();
    // The hot keys, each acting through a row of the table.
    static std::span<const TMainKey> KeyTable();
    // The controls the window's code reaches, bound once after the window is built.
    const TMainControls& UI() const { return FUI; }
    // The button a row of the table made, or null for a row without a button of its own.
    TvgButton* ActionButton(const TMainAction& Row) const;
    // By name, for tests and tools that inspect the window (the window's own code uses UI()). A
    // name the window has no control of is a fault of the program: it is logged and, in a build
    // with assertions (the test build), stops the program there.
    TvgObject* Control(const std::string& name) const;
    TvgButton* Button(const std::string& name) const;
    TvgPopup* PopupByName(const std::string& name) const;
    plat::ui::Panel* pnlVideo() const { return FPnlVideo.get(); }
    plat::ui::Panel* pnlWB() const { return FPnlWB.get(); }
    plat::ui::Panel* lblWaiting() const { return FLblWaiting.get(); }
    plat::scene::Text* txtMsg() const { return FTxtMsg; }

    const TEditionInfo& Edition() const { return FEdition; }

    // ---- start, first show and end ----
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void InitVariables();
    void FreeVariables();
    void StopAll();
    void WMAfterShow();
    void WMFirstFocus();
    void ExitProgram(bool Confirm);
    void ShowMessageBox(const std::string& Text);
    // The failed-recording message with the recording's file and why it failed.
    static std::string RecordFailText(const std::string& File, const std::string& Why);
    void ShowWaitMessage(const std::string& Text);
    void HideWaitMessage();
    void ApplyMicVolume();
    // True after FormDestroy began: handlers that run from pumped messages do nothing then.
    bool Closing() const { return FClosing; }

    // ---- modes, toolbars, dispatch ----
    void TitleButtonClick(TvgObject& Sender);
    void MainMenuClick(TvgObject& Sender);
    void PreviewMenuClick(TvgObject& Sender);
    void AdvancedMenuClick(TvgObject& Sender);
    void DrawMenuClick(TvgObject& Sender);
    void PlayerMenuClick(TvgObject& Sender);
    void CompareMenuClick(TvgObject& Sender);
    void MFButtonMouseDown(TvgObject& Sender);
    void MFButtonMouseUp(TvgObject& Sender);
    void EndMFHold();   // the manual-focus hold ends: lens stops, the window takes input again
    void ResumeCameraPreview();   // the resume of a paused preview; one that fails is told
    void MFFocusTimer();
    void SetMenuKind(TCustomMenuKind Kind);
    void ShowFocusPopup(TvgObject* Target);
    void RequestAutofocus();
    void WMAutofocus();
    // The application-wide input hook: hot keys by mode and the middle-button autofocus.
    void ApplicationEvents1Message(const plat::ui::InputMessage& m);
    void UpdateFocusTrack();
    void SetCaptureListVisible(bool v);
    bool IsCaptureListVisible() const;
    bool IsCompareVisible() const;
    // ---- the compare panel ----
    void SetCompare(bool Value);
    void SetCompareWeb(bool Value);
    bool IsCompareWeb() const;
    // Shows the panel where it is open and Kind is a preview mode; hides it elsewhere.
    void ShowComparePanel(TCustomMenuKind Kind);
    void CompareWebGo();
    void WebBrowserDocumentComplete(const std::string& Url);
    // The address box shows the page's address once it has loaded, unless the user has typed
    // into it since: from here on its text is the one the next page may replace.
    void AddressFollowsPage();
    // The page's process ended; reloading: the view opens the page again by itself, else the user
    // is asked whether to.
    void WebBrowserPageProcessEnded(bool Reloading);
    // The page asked to save a file, which the view does not: the user is told.
    void WebBrowserDownloadRefused(const std::string& FileName);
    // X: the pointer in the work area's coordinates.
    void SplitterCompareMouseDown(float X);
    void SplitterCompareMouseMove(float X);
    void SplitterCompareMouseUp();
    TWebBrowser* WebBrowser() const { return FWebBrowser.get(); }
    bool IsTransparentPenShown() const;
    bool IsSelectionMode() const;
    bool IsCameraFullScreen() const;
    void SetResolution(TCustomResolutionKind Kind);
    void imgResolutionClick(TvgObject& Sender);
    // View commands on the camera picture. Filters, flips and rotation rebuild the camera's graph,
    // so the zoom and pan are stored first and come back when the new preview starts.
    void SetInvertColor(bool Value);
    void SetGrayscale(bool Value);
    void SetFlipHorizontal(bool Value);
    void SetFlipVertical(bool Value);
    void SetFlipBoth(bool Value);
    void RotateVideo();
    void SetCameraFullScreen(bool Value);
    void SetSelectionMode(bool Value);
    void SetOldFit(float v);
    void StoreZoomAndLocation();
    void RestoreZoomAndLocation();
    void ResetZoomAndLocation();
    bool HasNoStoredZoom() const { return FOldZoom == -1; }

    // ---- stills ----
    // True while the camera shows a picture (live or held still); otherwise the notice that the
    // camera is not set is given and false returned.
    bool CameraPictureOrTell();
    void CaptureClick();
    void VideoCapSelectionRect(const TRect& r);
    void VideoCapCapturedView(TvgBitmap& Bitmap);
    void VideoCapCapturedFrame(TvgBitmap& Bitmap);
    // The frame as the camera panel shows it (zoom, pan, background), or null.
    std::unique_ptr<TvgBitmap> ComposeVisibleFrame(const TvgBitmap& Frame);
    void SaveCapture(const TvgBitmap& Bitmap);
    // Writes the still (straightened when the settings ask and that works); true when the file is there.
    // When straightening was asked for and failed, the still is written as it is and *NotStraightened
    // (when given) tells why, or is left empty when nothing more is known.
    bool SaveCapturePicture(const TvgBitmap* Bitmap, const std::string& FileName,
                            std::optional<std::string>* NotStraightened = nullptr);
    // True when the straightened picture was written; otherwise *Reason (when given) is the
    // recognition binding's text for what went wrong.
    bool DeskewImage(const std::string& Source, const std::string& Target, std::string* Reason = nullptr);
    void AddToCaptureList(const std::string& FileName);

    // ---- recordings ----
    void StartRecord(int Tag);   // 21: HD, 22: FHD
    void StopRecord();
    void ToggleScreenRecord();
    void VideoCapStartRecord();
    void VideoCapStopRecord();
    void VideoCapRecording(int64_t TimeStamp);

    // ---- camera events ----
    void VideoCapStartPreview();
    void VideoCapPausePreview();
    void VideoCapResumePreview();
    // The pause button follows the camera: resume while the picture is held still, else pause.
    void UpdateControlButton();
    void VideoCapStopPreview();
    void VideoCapChangeZoom();
    void VideoCapChangeFullScreen();
    void VideoCapChangeFilter();
    void VideoCapError();
    void VideoCapAborted(int32_t hr);
    void VideoCapDeviceLost();
    // The wheel over the picture releases the fit, unless the spotlight is shown.
    void VideoCapMouseWheel();
    // Attached while the spotlight is shown: the camera window's mouse (inside the spotlight's
    // hole) goes on to the spotlight.
    void VideoCapMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void VideoCapMouseMove(TShiftState Shift, int X, int Y);
    void VideoCapMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

    // ---- spotlight and blind over the camera picture (the add-on button, tags 28 and 29) ----
    void SetSpotlight(bool Value);
    void SetBlind(bool Value);
    void CloseSpotlight() { SetSpotlight(false); }
    void CloseBlind() { SetBlind(false); }
    bool IsSpotlightShown() const;
    bool IsBlindShown() const;

    // ---- drawing mode over the drawing board (tags 101 to 128) ----
    // Shows or hides the transparent pen over the desktop with its floating tool bar.
    void SetTransparentPen(bool Value);
    // Pauses or resumes the transparent pen's mouse hook while the pen is shown (around the main
    // window's dialogs).
    void SetTransparentPenHookPaused(bool Paused);
    // The pen's tool bar is closing: the pen goes with it.
    void TranspenMenuClose(TTranspenMenuForm& Sender);
    void OverlayChangePenTool();
    void OverlayChangePenWidth();
    void HighlightPenTool(int Tool, bool StampRule);
    void HighlightPenWidth(float Width);
    // The drawing toolbar's and the tool bar's clicks while the pen is shown (tags 108 to 121).
    void OverlayMenuClick(int Tag, TvgObject& Sender);
    // The board's draw workers run from the first entry into the drawing mode on.
    void StartBoardWorkers();
    // The board's pictures (cursors, frame buttons) from the picture store.
    static void InstallBoardPictures();
    // The board learns the size of the monitor the window is on (at creation and after each move).
    void UpdateBoardScreen();
    void CanvasChangePenTool();
    void CanvasChangePenWidth();
    void CanvasCmdPattern();
    void CanvasArea(const plat::gfx::RectF& ARect);
    void SaveCanvasPicture(const std::string& FileName);
    // The picture file as the board's new background; one that cannot be read is told (false).
    bool OpenBoardPicture(const std::string& FileName);
    // The picture file as a new object on the board (the area copy, pasted); one that cannot be
    // read is told (false).
    bool AddBoardPicture(const std::string& FileName);
    // Tells that a picture file (missing, damaged or not a picture) could not be opened.
    void TellPictureNotRead(const std::string& FileName);
    void PrintCanvas();
    void InputCanvasText();
    // The camera's next frame, as the camera panel shows it, becomes the board's background.
    void VideoCapCapturedToCanvas(TvgBitmap& Bitmap);
    // A double click on a capture-list item: draw mode with that picture, no camera frame.
    void lbCaptureListDblClick();

    // ---- player mode (tags 201 to 208) ----
    void PlayerOpenFile();
    void WMPlayerOpen() { PlayerOpenFile(); }
    void PlayerCapture();
    void PlayerStateChanged(int Value);
    void PlayerPositionChanged(int64_t Value, int64_t max);
    void PlayerFileOpened(int64_t ADuration, int AFrameWidth, int AFrameHeight);
    // A chosen file that the player cannot play: told with its file; the file before stays.
    void PlayerFileNotOpened(const std::string& AFileName);
    void PlayerVolumeChange(TvgObject& Sender);
    void PlayerPositionThumbDown();
    void PlayerPositionThumbUp();
    void PlayerPositionMouseDown();
    void PlayerPositionMouseUp();
    void EnablePlayerControls(bool Value);
    // The controls are usable while the player has a file (playing, paused or stopped).
    bool PlayerHasFile() const;
    // The player's full-screen view: the window fills its monitor with only the video, a close
    // button at the top right and a right-button menu (play/pause, stop, exit).
    void SetPlayerFullScreen(bool Value);
    bool IsPlayerFullScreen() const { return FPlayerFullScreen; }
    TvgPopup* CreatePlayerPopupMenu();
    TvgPopup* PlayerPopupMenu() const { return FPlayerPopupMenu; }
    // The full-screen view's menu entries and close button, by tag (204 leave, 205 play/pause, 206 stop).
    void PlayerFullScreenMenuClick(TvgObject& Sender);

    // ---- the second camera's window ----
    void ShowSubCamera();
    TsubCamera* FindSubCamera() const;

    // ---- frame and layout ----
    void SetCustomWindowState(TCustomWindowState State);
    void SetToolbarPosition(int Position);
    int ToolbarPosition() const { return FToolbarPosition; }
    void MoveToNextMonitor();
    void PlaceVideoPanel();
    void PlaceWebBrowser();
    void LayoutPlayer();
    void FormResize();
    void FormRightMouseDown(int X, int Y);
    void FormMouseDown(int X, int Y);
    void FormMouseMove(int X, int Y);
    void LayoutTitleMouseDown(plat::scene::MouseButton Button, float X, float Y);
    void LayoutTitleMouseMove(float X, float Y);
    void LayoutTitleMouseUp();
    // The resize zone at a client point in the normal state: the system command's edge, or 0.
    int EdgeZoneAt(int X, int Y, int* cursor = nullptr) const;

    // ---- pictures, captions, layout ----
    void LoadButtonBitmaps();
    void SetCaptions();
    void InitLayout();
    void ApplyCameraTableVisibility();
    void ShowSettings();
    void ShowCCTV();
    // The outside programs of the toolbars and the place of the advanced focus button.
    std::string EditorAppPath() const;
    void RunEditorApp();
    void RunSearchApp();
    void RunClassroomApp();
    void UpdateAdvancedFocusButton(bool Hide);
    void ApplySettings(bool AStartup);
    // Runs when the settings window has been made, before it shows (tests answer it here).
    std::function<void(TSettingForm&)> OnSettingsCreate;
    // The application was restored from minimised: the camera panel is placed and drawn again.
    void ApplicationEvents1Restore();

    // The halt of ExitProgram(false); tests replace it (default: the application's halt).
    std::function<void(int)> Halt;
    // Number of splash steps taken (for tests of the start order).
    int SplashSteps() const { return FSplashSteps; }
    // The order in which InitVariables created its objects.
    const std::vector<std::string>& CreationLog() const { return FCreationLog; }

private:
    // A click that carries Tag: its row's action runs with FBusy set, unless a click is already
    // being handled. An open filter popup closes, unless the click is its own or in it.
    void Dispatch(TToolbar Toolbar, int Tag, TvgObject& Sender);
    // The row that acts for a tag of a toolbar (its pen action with Pen), or null.
    static const TMainAction* FindAction(TToolbar Toolbar, int Tag, bool Pen = false);
    // Runs the action of the tag; a tag without one is logged. The drawing toolbar's tags act on
    // the transparent pen while it is shown (a tag it has no action for does nothing), else on
    // the board; the player's controls are disabled while a player action runs.
    void RunAction(TToolbar Toolbar, int Tag, TvgObject& Sender);
    // A click of a toolbar's button: its tag's action, with FBusy set (see Dispatch).
    void ToolbarClick(TToolbar Toolbar, TvgObject& Sender);
    // Makes the table's buttons of a place in parent, in the table's order; returns them.
    std::vector<TvgButton*> AddActionButtons(TActionPlace Place, TvgObject* parent);
    // The table's check against the picture store and the caption table, at start.
    void CheckActions() const;
    // Actions of the table longer than a line.
    void ToggleFit();
    void RecordClick(TvgObject& Sender);
    void OpenResolutionPopup(TvgObject& Target, bool WithCustom);
    void ShowSettingsOverPen();
    void OpenYoutube();
    void OpenBoardPictureAsked();
    void SaveCanvasPictureAsked();
    void ChooseCanvasPenColor();
    void ChooseOverlayPenColor();
    void StampShape(TvgObject& Sender, const char* VectorData);
    void PlayerPlayPause();
    void OpenComparePictureAsked();
    void RotateComparePicture();
    // A dispatcher received a tag it has no action for (a bound button that reaches nothing): logged.
    void TagReachedNothing(int tag);
    void BuildForm();
    void BuildTitleBar(TvgObject& root);
    void BuildToolbars(TvgObject& root);
    void BuildBody(TvgObject& root);
    void BuildWaitPanel();
    TvgButton* AddButton(TvgObject* parent, const std::string& name, float width = 42, float height = 42,
                         plat::scene::Align align = plat::scene::Align::Left);
    TvgPopup* AddPopup(TvgObject* parent, const std::string& name);
    template <class T>
    T* Add(TvgObject* parent, const std::string& name);
    void Register(TvgObject* o);
    void AdvanceSplash();
    plat::core::ScreenRect CurrentMonitor(int* index = nullptr) const;
    void LoadResolutionPicture(const std::string& name);
    // Opens the named popup at target.
    void OpenPopup(TvgPopup* popup, TvgObject* target);

    const TEditionInfo& FEdition;
    std::map<std::string, TvgObject*> FControls;
    TMainControls FUI;
    std::vector<TvgButton*> FActionButtons;   // by row of ActionTable()
    std::unique_ptr<plat::ui::Panel> FPnlVideo, FPnlWB, FLblWaiting;
    plat::scene::Text* FTxtMsg = nullptr;
    int FToolbarPosition = 0;
    int FSplashSteps = 0;
    int FHookId = 0;
    std::bitset<256> FKeysPressed;   // keys whose press the hot-key hook took, until their release
    bool FClosing = false;
    bool FExiting = false;   // the end stops the recordings and tells their failures itself
    std::string FScreenRecordFailure;   // a stopped screen recording's failure, for its message
    bool FDestroyed = false;
    bool FBoardWorkersStarted = false;
    std::vector<std::string> FCreationLog;
    // The player's full-screen view and the window's place before it.
    bool FPlayerFullScreen = false;
    plat::core::ScreenRect FPlayerOldBounds{-1, -1, -1, -1};
    plat::ui::WindowState FPlayerOldState = plat::ui::WindowState::Normal;
    TvgPopup* FPlayerPopupMenu = nullptr;
    // The compare panel: open in the preview area (shown whenever a preview mode is), and the
    // splitter drag (the pointer's place minus the panel's width when it began).
    bool FCompareOpen = false;
    std::string FAddressShown;   // what the address box was last given (a page's address)
    bool FSplitterDragging = false;
    float FSplitterGrab = 0;
};

// The stored window rectangle as the window can take it: sizes from wide arithmetic (a damaged
// file may hold any integers), a missing size replaced by fallbackSize, at most the primary
// monitor's size when the title area would be lost, and a window whose title area (the top-left
// 200 x 100 pixels, less for a smaller window) lies on no monitor centred on the primary monitor.
plat::core::ScreenRect UsableWindowBounds(const plat::core::ScreenRect& stored, const plat::core::Monitors& monitors,
                                          int fallbackWidth, int fallbackHeight);

// The notice for a still that could not be written, followed by the file's path. The caption
// table has no text for it.
extern const char* const StillNotWrittenText;
extern const char* const PlayerFileNotOpenedText;
// The notice for a still saved without the straightening the settings ask for, followed by the
// file's path and, on a line of its own, the reason. The caption table has no text for it.
extern const char* const StillNotStraightenedText;

// A play time in milliseconds as "hh:nn:ss" (hours beyond 99 keep all their digits).
std::string FormatPlayTime(int64_t Milliseconds);

// A recording time in microseconds as "hh:nn:ss" (hours beyond 99 keep all their digits).
std::string FormatRecordTime(int64_t Microseconds);

// The global main window while it exists.
extern TMainForm* MainForm;
