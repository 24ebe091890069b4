// The main window's player mode: its toolbar, position and volume, and the full-screen view.
#include "app/u_main_parts.h"

#include <utility>

#include "foundation/u_Config.h"
#include "foundation/u_Resource.h"
#include "app/u_capturenames.h"
#include "app/u_CustomFFMpegPlayer.h"
#include "platform/gfx/codec.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/scene/choice_controls.h"
#include "platform/scene/host.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// Opens videos for the player, keeps the play button, position track and time text in step with
// what the player reports, and swaps the window in and out of a full-screen view. Toolbar clicks
// enter through ToolbarClick, while the full-screen close button and popup entries go to RunAction
// by their tags. A file chosen in the dialog is handed to the player, and PlayerFileOpened or
// PlayerFileNotOpened then settles the controls. While the user drags the track, position reports
// are held off by clearing OnPosition and by the track's tag. The full-screen menu lives in the
// close panel's scene, so the two are created and freed together.
void TMainForm::PlayerMenuClick(TvgObject& Sender) { ToolbarClick(TToolbar::Player, Sender); }

void TMainForm::PlayerPlayPause()
{
    TCustomFFMpegPlayer* p = FKESTAPlayer;
    // With nothing loaded the play button acts as an open button, so Pause and Resume are reached
    // only with a file name set.
    if (!p || p->Filename().empty())
        PlayerOpenFile();
    else if (p->Playing())
        p->Pause();
    else
        p->Resume();
}

// ---------------------------------------------------------------------------------------------
// Player mode

const char* const PlayerFileNotOpenedText =
    "동영상을 열지 못했습니다. 파일이 없거나 손상되었거나 재생할 수 없는 형식입니다 :\r\n";

// Cuts to whole seconds, then splits them: 3,725,999 ms gives 3725 s and so "01:02:05". Hours are
// padded to two digits but do not wrap at 24, so 100 hours shows as "100:00:00".
std::string FormatPlayTime(int64_t Milliseconds)
{
    const int64_t s = Milliseconds / 1000;
    return core::format("%.2lld:%.2lld:%.2lld", (long long)(s / 3600), (long long)((s % 3600) / 60), (long long)(s % 60));
}

void TMainForm::PlayerOpenFile()
{
    ui::FileRequest r;
    r.filter = "All|*.mpg;*.mpeg;*.vro;*.avi;*.wav;*.asf;*.wmv;*.vob;*.mp4;*.mkv";
    r.initialDir = Config ? Config->Common.WorkPath.PathRecord : std::string();
    r.owner = this;
    ui::FileAnswer answer;
    // The dialog is evaluated first, so FKESTAPlayer and FClosing are tested as they stand after
    // it returns; the window may have begun to close while it was open.
    if (ui::dialogs().openFile(r, answer) && FKESTAPlayer && !FClosing) {
        bringToFront();
        FKESTAPlayer->SetFilename(answer.path);
        if (auto* app = ui::Application::instance())
            app->processMessages();
    }
    // The file is opened in the background: its controls come with it (PlayerFileOpened). Until
    // then they are as the current file allows: without one, nothing acts as if there were.
    if (!FClosing)
        EnablePlayerControls(PlayerHasFile());
}

bool TMainForm::PlayerHasFile() const { return FKESTAPlayer && !FKESTAPlayer->Filename().empty(); }

void TMainForm::PlayerFileNotOpened(const std::string& AFileName)
{
    if (FClosing)
        return;
    ShowMessageBox(PlayerFileNotOpenedText + AFileName);
    // After a failed open the controls follow whatever file name the player still holds, so they
    // are not simply switched off.
    EnablePlayerControls(PlayerHasFile());
}

void TMainForm::PlayerCapture()
{
    if (!FKESTAPlayer)
        return;
    const gfx::Bitmap frame = FKESTAPlayer->Capture();
    if (frame.empty())
        return;
    const std::string name = MakePlayerCaptureFileName();
    // The folder is everything before the last slash, so the name must contain one: "a/b/c.png"
    // creates "a/b". It has to exist before writePicture runs.
    core::forceDirectories(name.substr(0, name.find_last_of('/')));
    // "Saved" only for a picture that is there; one that could not be written is told with its
    // file, as a camera still is.
    if (gfx::writePicture(frame, name) && core::fileExists(name))
        ShowMessageBox(L().Msg.Saved + name);
    else
        ShowMessageBox(StillNotWrittenText + name);
}

void TMainForm::PlayerStateChanged(int Value)
{
    TvgButton* b = FUI.btnMenuPlayer_PlayPause;
    // Values 0 and 2 count as playing; any other value shows the play picture. The button shows
    // what the next click does, not the current state.
    const bool playing = Value == 0 || Value == 2;
    if (CustomResource)
        CustomResource->ButtonFromResource(b, playing ? "RES_MENU_PLAYER_PAUSE" : "RES_MENU_PLAYER_PLAY");
    SetButtonHint(b, playing ? L().PlayerSubMenu.Pause : L().PlayerSubMenu.Play);
}

void TMainForm::PlayerPositionChanged(int64_t Value, int64_t max)
{
    auto* track = FUI.tbPlayer_Frameposition;
    // Scales the position to the track's own range: 30000 of 120000 on a track with maximum 400
    // gives 100. Tag 1 means the thumb is held, so the track is left alone, and a zero max is
    // skipped because it would be a division by zero.
    if (track && track->tag() == 0 && max != 0)
        track->setValue(float(double(Value) * track->max() / double(max)));
    // The times are read from the player rather than taken from the arguments, and both show as
    // zero without a player.
    const int64_t t = FKESTAPlayer ? FKESTAPlayer->PlayTime() : 0, m = FKESTAPlayer ? FKESTAPlayer->MaxTime() : 0;
    if (auto* text = FUI.txtPlayer_PlayTime)
        text->setText(FormatPlayTime(t) + " / " + FormatPlayTime(m));
}

void TMainForm::PlayerFileOpened(int64_t, int, int)
{
    if (auto* track = FUI.tbPlayer_Frameposition) {
        track->setMin(0);
        // The value returns to 0 before the maximum changes, so a position left from the last file
        // cannot lie beyond a smaller new maximum. The maximum is the track's width, which makes
        // one unit one pixel of it.
        track->setValue(0);
        track->setMax(track->width());
    }
    // It plays: its controls are usable (it opened in the background, after the dialog).
    if (!FBusy)
        EnablePlayerControls(true);
}

void TMainForm::PlayerVolumeChange(TvgObject& Sender)
{
    if (auto* t = dynamic_cast<scene::TrackBar*>(&Sender); t && FKESTAPlayer)
        FKESTAPlayer->SetVolume(roundToInt(t->value()));
}

void TMainForm::PlayerPositionThumbDown()
{
    // Without the handler, playback reports cannot pull the thumb away from the pointer.
    // PlayerPositionMouseUp installs it again.
    if (FKESTAPlayer)
        FKESTAPlayer->OnPosition = nullptr;
    FUI.tbPlayer_Frameposition->setTag(1);
}

void TMainForm::PlayerPositionThumbUp()
{
    // The seek comes first, while the tag is still 1, so a position report arriving in between
    // does not move the track. Clearing the tag afterwards lets reports drive it again.
    PlayerPositionMouseUp();
    FUI.tbPlayer_Frameposition->setTag(0);
}

void TMainForm::PlayerPositionMouseDown()
{
    if (FKESTAPlayer)
        FKESTAPlayer->OnPosition = nullptr;
}

void TMainForm::PlayerPositionMouseUp()
{
    auto* track = FUI.tbPlayer_Frameposition;
    if (!track || !FKESTAPlayer)
        return;
    EnablePlayerControls(false);
    // The value means something only against the track's maximum, so both are passed. The handler
    // goes back after the seek, and the controls stay disabled until that is done.
    FKESTAPlayer->seek(track->value(), track->max());
    FKESTAPlayer->OnPosition = [this](int64_t v, int64_t m) { PlayerPositionChanged(v, m); };
    EnablePlayerControls(PlayerHasFile());
}

void TMainForm::EnablePlayerControls(bool Value)
{
    for (TvgObject* c : std::initializer_list<TvgObject*>{
             FUI.btnMenuPlayer_PlayPause, FUI.btnMenuPlayer_Stop, FUI.btnMenuPlayer_Forward, FUI.btnMenuPlayer_Rewind,
             FUI.tbPlayer_Volume, FUI.tbPlayer_Frameposition, FUI.txtPlayer_PlayTime, FUI.imgPlayerSpeaker})
        SetControlEnabled(c, Value);
}

void TMainForm::SetPlayerFullScreen(bool Value)
{
    // A repeated request must stop here: entering twice would overwrite the saved bounds with the
    // full-screen ones and replace the pointer to the first close panel.
    if (Value == IsPlayerFullScreen())
        return;
    auto& host = sceneHost();
    if (Value) {
        FPlayerOldBounds = bounds();
        FPlayerOldState = windowState();
        host.hide();
        setStayOnTop(true);
        // A window that is already maximized passes through Normal, so that setting Maximized
        // below is a real change of state and not a repeat.
        if (FPlayerOldState == ui::WindowState::Maximized)
            setWindowState(ui::WindowState::Normal);
        setWindowState(ui::WindowState::Maximized);
        // The close button at the top right: a picture button with tag 204.
        FPlayerFullScreenClosePanel = new ui::Panel(*this);
        auto& root = FPlayerFullScreenClosePanel->scene().root();
        auto* back = new scene::Rectangle(&root);
        back->setAlign(Align::Client);
        back->setStrokeStyle(gfx::BrushStyle::None);
        auto* close = new TvgButton(back);
        close->setName("btnPlayerFullScreenClose");
        close->setAlign(Align::Client);
        close->setTag(204);
        close->setTagObject(FPlayerFullScreenClosePanel);
        close->setCanFocus(false);
        close->onClick = [this](TvgObject& o) { PlayerFullScreenMenuClick(o); };
        if (CustomResource)
            CustomResource->ButtonFromResource(close, "RES_EXIT");
        // The menu opens at the pointer: an empty anchor in the close panel's scene is moved there.
        auto* anchor = new scene::Layout(&root);
        anchor->setName("PlayerMenuAnchor");
        anchor->setHitTest(false);
        anchor->setSize(0, 0);
        // The close panel must exist by now, since the menu is built in its scene and
        // CreatePlayerPopupMenu returns null without it.
        FPlayerPopupMenu = CreatePlayerPopupMenu();
        FPlayerPopupMenu->setPlacementTarget(anchor);
    } else {
        if (FPlayerPopupMenu)
            FPlayerPopupMenu->close();
        FPlayerPopupMenu = nullptr;   // goes with the close panel's scene
        // The exchange sets the member to null before the delete runs, so code called during the
        // teardown finds no panel instead of a half-destroyed one.
        delete std::exchange(FPlayerFullScreenClosePanel, nullptr);
        setWindowState(FPlayerOldState);
        setStayOnTop(false);
        host.show();
    }
    // Set before messages are processed, so handlers run by processMessages see the new mode. The
    // short sleep and the message round give the window change time to arrive before sizes are
    // read below.
    FPlayerFullScreen = Value;
    core::sleepMs(10);
    if (auto* app = ui::Application::instance())
        app->processMessages();
    if (Value) {
        // The whole window, in its own client pixels.
        if (FKESTAPlayer)
            FKESTAPlayer->setBounds(0, 0, width(), height());
        if (FPlayerFullScreenClosePanel) {
            // A 42-pixel square flush with the right edge: in a window 1920 wide it starts at
            // 1878.
            FPlayerFullScreenClosePanel->setBounds(width() - 42, 0, 42, 42);
            FPlayerFullScreenClosePanel->setVisible(true);
            FPlayerFullScreenClosePanel->bringToFront();
        }
    } else {
        // A window that was maximized gets its place from its state alone; only otherwise are the
        // saved bounds put back, and only if they have a width.
        if (FPlayerOldState != ui::WindowState::Maximized && FPlayerOldBounds.width() > 0)
            setBounds(FPlayerOldBounds);
        if (FKESTAPlayer) {
            const core::ScreenRect r = clientRectOf(*FUI.LayoutPlayer_Screen);
            FKESTAPlayer->setBounds(r.left, r.top, r.right, r.bottom);
        }
    }
    if (FKESTAPlayer)
        FKESTAPlayer->UpdateScreen();
}

TvgPopup* TMainForm::CreatePlayerPopupMenu()
{
    if (!FPlayerFullScreenClosePanel)
        return nullptr;
    auto* menu = new TvgPopup(&FPlayerFullScreenClosePanel->scene().root());
    menu->setName("PopupPlayerMenu");
    const auto& pl = L().PlayerSubMenu;
    constexpr float kItemHeight = 28;
    const auto entries = scene::setListEntries(*menu, {pl.popPlayNPause, pl.popStop, pl.popExit}, kItemHeight);
    // Tags match the labels above by position, so both lists must change together. Exit shares 204
    // with the close button, and both therefore run the same action.
    const int tags[] = {205, 206, 204};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i]->setTag(tags[i]);
        entries[i]->onClick = [this](TvgObject& o) { PlayerFullScreenMenuClick(o); };
    }
    const scene::Bounds m = menu->content().margins();
    // The margins are added so that the content keeps its full size: three entries of 28 need 84
    // plus the top and bottom margins.
    menu->setSize(160 + m.left + m.right, kItemHeight * float(entries.size()) + m.top + m.bottom);
    menu->setPlacement(scene::Placement::Bottom);
    return menu;
}

void TMainForm::FormRightMouseDown(int X, int Y)
{
    if (!IsPlayerFullScreen() || !FPlayerPopupMenu || !FPlayerFullScreenClosePanel)
        return;
    // X, Y: client pixels of the window; the anchor lives in the close panel's scene.
    const core::ScreenRect panel = FPlayerFullScreenClosePanel->bounds();
    // Subtracting the panel's corner turns window pixels into scene positions. With the panel at
    // 1878, a click at X 500 gives -1378; negative values are normal, as the panel sits at the
    // right edge.
    if (TvgObject* anchor = FPlayerPopupMenu->placementTarget())
        anchor->setPosition({float(X - panel.left), float(Y - panel.top)});
    FPlayerPopupMenu->open();
}

void TMainForm::PlayerFullScreenMenuClick(TvgObject& Sender)
{
    // Leaving the view frees the close panel with the menu, which may hold the clicked object:
    // only its tag is read.
    const int tag = Sender.tag();
    RunAction(TToolbar::PlayerFullScreen, tag, Sender);
}
