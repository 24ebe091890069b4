#pragma once
// TCameraWindow: what the CCTV window and the second-camera window share. Both are borderless
// windows resizable by their left, right and bottom edges, built from scene objects, with a native
// panel laid over their video area that hosts the window of their own camera control, which runs
// the second camera of the settings. This base holds the controls by name, the video panel and the
// camera control, and the helpers both windows use the same way: picture buttons, the video
// placement, the edge resize, the 90-degree turn of the picture, the record frame rate, the
// record-time text, message boxes and the names of new recordings.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "camera/u_CameraEdition.h"
#include "camera/u_CameraFailureNotice.h"
#include "camera/u_CustomVideocap.h"
#include "platform/core/event.h"
#include "platform/scene/picture_button.h"
#include "platform/scene/shapes.h"
#include "platform/ui/form.h"

using TvgObject = plat::scene::Object;
using TvgButton = plat::scene::PictureButton;

// The window and scene colour of both camera windows (red 209, green 210, blue 212).
constexpr plat::gfx::Color32 kCameraWindowColor = 0xFFD1D2D4;

class TCameraWindow : public plat::ui::Form {
public:
    TCameraWindow(plat::ui::Form* owner, TEdition edition);
    ~TCameraWindow() override;

    // The camera control of the second camera (null before it is created and after it is freed).
    TCustomVideoCap* VideoCap() const { return FVideoCap.get(); }
    plat::ui::Panel* pnlVideo() const { return FPnlVideo.get(); }
    // Controls by name (null when there is none).
    TvgObject* Control(const std::string& name) const;
    TvgButton* Button(const std::string& name) const;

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
    T* Add(TvgObject* parent, const std::string& name)
    {
        T* o = new T(parent);
        o->setName(name);
        FControls[name] = o;
        return o;
    }
    // A picture button of size w x h docked to the left of its parent (or as align says), that
    // never takes the keyboard focus, with its tag, click handler, pictures and hint.
    TvgButton* AddButton(TvgObject* parent, const std::string& name, float w, float h, int tag,
                         std::function<void(TvgObject&)> handler, const std::string& picture,
                         const std::string& hint = {}, plat::scene::Align align = plat::scene::Align::Left);
    // The three pictures of button from the base name picture (kept in its tag string).
    static void SetButtonPictures(TvgButton* button, const std::string& picture);
    // The caption row: the title picture on the left, then the minimise, size and close buttons on
    // the right (tags 3, 2 and 1, to handler).
    TvgObject* AddTitleRow(TvgObject& root, const std::string& titlePicture, float titleWidth,
                           std::function<void(TvgObject&)> handler);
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
    std::map<std::string, TvgObject*> FControls;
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
