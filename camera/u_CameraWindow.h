#pragma once
// TCameraWindow: what the CCTV window and the second-camera window share. Both are borderless
// windows resizable by their left, right and bottom edges, built from scene objects, with a native
// panel laid over their video area that hosts the window of their own camera control, which runs
// the second camera of the settings. This base holds the video panel and the camera control, the
// making and dispatch of each window's button table, and the helpers both windows use the same
// way: picture buttons, the video
// placement, the edge resize, the 90-degree turn of the picture, the record frame rate, the
// record-time text, message boxes and the names of new recordings.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "camera/u_CameraEdition.h"
#include "camera/u_CameraFailureNotice.h"
#include "camera/u_CustomVideocap.h"
#include "foundation/u_Language.h"
#include "platform/core/event.h"
#include "platform/scene/action_rows.h"
#include "platform/scene/picture_button.h"
#include "platform/scene/shapes.h"
#include "platform/ui/form.h"

using TvgObject = plat::scene::Object;
using TvgButton = plat::scene::PictureButton;

// The window and scene colour of both camera windows (red 209, green 210, blue 212).
constexpr plat::gfx::Color32 kCameraWindowColor = 0xFFD1D2D4;

// Where a button of a camera window stands: the caption row (from the right), the bottom row of
// buttons, or the status strip (the CCTV window's sizes). The caption row's buttons are bound to
// the window's TitleButtonClick, the others to its ControlButtonClick; tags are unique within each.
enum class TCameraButtonPlace { Title, Buttons, Status };
constexpr int CameraButtonGroup(TCameraButtonPlace Place) { return Place == TCameraButtonPlace::Title ? 0 : 1; }

// One row of a camera window's button table: adding a button is one row (and its handle). The
// window makes its buttons from the rows, in their order, keeps each in the handle the row names,
// and runs a clicked button's tag through the row that says what the tag does.
template <class W>
struct TCameraButton {
    TvgButton* W::*Handle;                            // the window's handle; nullptr: a tag without a button of its own
    const char* Name;                                 // the button's name; nullptr with Handle
    TCameraButtonPlace Place;
    int Tag;
    void (*Action)(W&);                               // what the tag does; nullptr: another row of the tag says it
    const char* Picture;                              // base name of its picture set
    const std::string& (*Hint)(const TLanguage&);     // its hint; nullptr: none
    float Width = 42, Height = 42;
};

// Whether a camera window's table keeps the rules of every button table (names once, one action
// per tag) and its own: every button has a handle of its own, a tag without a button has none.
// The tables are checked by static_assert, so a wrong row fails the build.
template <class W, size_t N>
constexpr bool CameraButtonsRight(const TCameraButton<W> (&Rows)[N])
{
    std::array<plat::scene::ActionRowFacts, N> facts{};
    for (size_t i = 0; i < N; ++i) {
        const TCameraButton<W>& r = Rows[i];
        facts[i] = {r.Name ? std::string_view(r.Name) : std::string_view(), CameraButtonGroup(r.Place), r.Tag,
                    r.Action != nullptr};
        if ((r.Name == nullptr) != (r.Handle == nullptr) || (!r.Name && (r.Picture || r.Hint)))
            return false;
        for (size_t j = 0; j < i; ++j)
            if (r.Handle && Rows[j].Handle == r.Handle)
                return false;
    }
    return plat::scene::actionRowsRight(facts);
}

class TCameraWindow : public plat::ui::Form {
public:
    TCameraWindow(plat::ui::Form* owner, TEdition edition);
    ~TCameraWindow() override;

    // The camera control of the second camera (null before it is created and after it is freed).
    TCustomVideoCap* VideoCap() const { return FVideoCap.get(); }
    plat::ui::Panel* pnlVideo() const { return FPnlVideo.get(); }
    // The caption row's buttons.
    TvgButton* btnClose() const { return FBtnClose; }
    TvgButton* btnSize() const { return FBtnSize; }
    TvgButton* btnMin() const { return FBtnMin; }

    // Whole hours, minutes and seconds of a time in microseconds: "hh:nn:ss" (hours beyond 99
    // keep all their digits; a negative time counts as 0).
    static std::string FormatRecordTime(int64_t Microseconds);
    // Enabled: hit testing on, opacity 1; disabled: hit testing off, opacity 0.5.
    static void SetButtonEnabled(TvgObject* Button, bool Enabled);
    // The capture format of the camera table ("MJPG" without one).
    static std::string Codec();
    // The frames per second of a recording for the settings' record frame (20, 25 or 30).
    static int RecordFrameRate();
    // The turn after current: 90 degrees on, from 270 back to none.
    static TVideoRotationType NextRotation(TVideoRotationType current);

    // The resize edge under a client point in the normal window state (ResizeEdgeAt), or 0.
    int EdgeAt(int X, int Y, int* cursor = nullptr) const;
    void FormMouseDown(int X, int Y);
    void FormMouseMove(int X, int Y);

    // The message boxes shown, for windows without an owner that could show them: OK only,
    // titled with the program's name.
    void ShowMessage(const std::string& Text);

    // Places the video panel over its area of the scene and lets the camera size its picture.
    virtual void LayoutVideo() = 0;

protected:
    template <class T>
    static T* Add(TvgObject* parent, const std::string& name)
    {
        T* o = new T(parent);
        o->setName(name);
        return o;
    }
    // Makes the buttons of a place from the window's table into its handles, docked in parent
    // (the caption row's from the right), each bound to the click handler of its place.
    template <class W>
    void MakeButtons(W& Window, std::span<const TCameraButton<W>> Rows, TCameraButtonPlace Place, TvgObject* Parent)
    {
        const bool title = Place == TCameraButtonPlace::Title;
        for (const TCameraButton<W>& r : Rows) {
            if (!r.Handle || r.Place != Place)
                continue;
            std::function<void(TvgObject&)> click;
            if (title)
                click = [&Window](TvgObject& s) { Window.TitleButtonClick(s); };
            else
                click = [&Window](TvgObject& s) { Window.ControlButtonClick(s); };
            Window.*r.Handle = AddButton(Parent, r.Name, r.Width, r.Height, r.Tag, std::move(click), r.Picture, {},
                                         title ? plat::scene::Align::Right : plat::scene::Align::Left);
        }
    }
    // Runs what the tag of a button of group's place does (its row's action); false for none.
    template <class W>
    static bool RunButton(W& Window, std::span<const TCameraButton<W>> Rows, bool Title, int Tag)
    {
        for (const TCameraButton<W>& r : Rows)
            if (r.Action && (r.Place == TCameraButtonPlace::Title) == Title && r.Tag == Tag) {
                r.Action(Window);
                return true;
            }
        return false;
    }
    // The hints of the table's buttons from the caption table.
    template <class W>
    static void SetButtonHints(W& Window, std::span<const TCameraButton<W>> Rows)
    {
        if (!Language)
            return;
        for (const TCameraButton<W>& r : Rows)
            if (r.Handle && r.Hint && Window.*r.Handle)
                (Window.*r.Handle)->setHint(r.Hint(*Language));
    }
    // A picture button of size w x h docked to the left of its parent (or as align says), that
    // never takes the keyboard focus, with its tag, click handler, pictures and hint.
    TvgButton* AddButton(TvgObject* parent, const std::string& name, float w, float h, int tag,
                         std::function<void(TvgObject&)> handler, const std::string& picture,
                         const std::string& hint = {}, plat::scene::Align align = plat::scene::Align::Left);
    // The three pictures of button from the base name picture (kept in its tag string).
    static void SetButtonPictures(TvgButton* button, const std::string& picture);
    // The caption row, with the title picture on the left (the buttons come from the table).
    TvgObject* AddTitleRow(TvgObject& root, const std::string& titlePicture, float titleWidth);
    // A bottom row height high that centres a layout of buttons 42 x 42 (as wide as they are).
    TvgObject* AddButtonRow(TvgObject& root, const std::string& rowName, const std::string& layoutName,
                            float height);
    void FitButtonRow(TvgObject* layout);
    // Window frame, colours, size and padding, the scene and the video panel; centred on the owner.
    void SetupWindow(const std::string& caption, int clientWidth, int clientHeight);
    void CentreOnOwner();

    // Creates the camera control (type 8M) on the video panel, fills its device lists and binds
    // the second camera and its microphone from the settings. False (and a message) when the
    // settings name no camera, or one that is not there; the control is made all the same.
    bool CreateVideoCap();
    // Binds the control to the second camera and its microphone the settings name now; false
    // when that camera is not there.
    bool BindSettingsCamera();
    // Whether the control is bound to a camera that is there.
    bool HasCamera() const;
    // True when the control has no camera: the action that asks is told so (Msg.NotFoundCamera),
    // once, as its one failure.
    bool TellIfNoCamera();
    // Hooks handler to an event of the camera control until FreeVideoCap.
    template <class E, class F>
    void Hook(E& event, F&& handler)
    {
        FCameraLinks += event.connect(std::forward<F>(handler));
    }
    // The end of every camera window (its FormDestroy; the base's destructor runs it too, and a
    // second run does nothing): its queued calls are dropped, the window's own events and its
    // handlers on the camera control unhooked, then the control is freed, which ends its preview
    // and any recording (finishing the file) without calling back into a window that is going.
    void FreeVideoCap();
    // A camera that fails or goes while in use: the control has ended its recording (the file is
    // finished) and its preview; the user is told, and CameraLost puts the window at rest. A
    // start that fails (the camera busy, or no room on its USB bus) is told too.
    void WatchCameraLoss();
    virtual void CameraLost() {}
    // LayoutVideo for area; shift is added to its left and top before they are rounded.
    void PlaceVideo(TvgObject* area, float shift);
    // Turns the picture on by 90 degrees; the button shows its pressed picture while turned.
    void RotateVideo(TvgButton* button);
    // True (after the message) when the turn forbids recording (90 or 270 degrees).
    bool RefuseTurnedRecording();
    // The title buttons: 1 closes, 2 toggles normal and maximised.
    void TitleClose();
    void TitleToggleSize();

    TEdition FEdition;
    // The camera refuses its size or its stream: Msg.NotSupportResolution, once per user action
    // (each entry point holds a TCameraFailureNotice::Action on it).
    TCameraFailureNotice FRefused;
    std::unique_ptr<TCustomVideoCap> FVideoCap;
    plat::core::Connections FCameraLinks;
    bool FFreed = false;
    std::unique_ptr<plat::ui::Panel> FPnlVideo;
    TvgButton* FBtnClose = nullptr;
    TvgButton* FBtnSize = nullptr;
    TvgButton* FBtnMin = nullptr;
};

// The resize edge of a borderless window of width w and height h with the given padding, under the
// client point (X, Y), as the system's sizing number (left 1, right 2, bottom 6, bottom-left 7,
// bottom-right 8), or 0; cursor receives the pointer shape of that edge. Corners win over sides,
// and the top is never a resize edge.
int ResizeEdgeAt(int X, int Y, int w, int h, const plat::scene::Bounds& padding, int* cursor = nullptr);

// The name of a new recording in folder: prefix + local time "yymmdd_hhnnss" + ".mp4", or, with
// the settings' fixed-name option, the fixed name + ".mp4". The file always lies in folder (the
// fixed name is reduced to its last path component; a name left empty falls back to the time
// stamp), and a time-stamped name that is already taken gets a numbered suffix
// ("CCTV_141215_093000_1.mp4"), so that two recordings of one second never meet. A fixed name is
// overwritten, as the option says, unless busy (a file being recorded now) names it.
std::string MakeRecordingFileName(const std::string& folder, const std::string& prefix, const std::string& busy = {});
