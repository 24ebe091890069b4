#pragma once
// TsubCamera: a stay-on-top window that shows the second camera beside the main window. It turns
// the picture in 90-degree steps, captures stills (handed on through OnCaptured), pauses and
// resumes the preview, and records the second camera (with the main camera's microphone) into the
// recording folder. The main window opens it, calls HotkeyCapture and HotKeyRecord from its hot
// keys, and keeps at most one per owner (FindSubCamera).
//
// Lifetime: create it with new; closing the window frees it (after the close has returned), and
// FreeSubCameras frees those of an owner that goes first.
#include <string>

#include "camera/u_CameraWindow.h"
#include "platform/scene/shapes.h"

class TsubCamera : public TCameraWindow {
public:
    // Runs FormCreate: the window, its camera control and the preview of the second camera.
    explicit TsubCamera(plat::ui::Form* owner, TEdition edition = TEdition::UHD13M);
    ~TsubCamera() override;   // FormDestroy

    // ---- fields, in their declared order ----
    // (FVideoCap: the base's camera control.)
    TOnCapturedEvent FOnPreviewCapturedProp;

    // Receives each captured still; the picture belongs to the camera control, so copy it.
    const TOnCapturedEvent& OnCaptured() const { return FOnPreviewCapturedProp; }
    void SetOnCaptured(TOnCapturedEvent e) { FOnPreviewCapturedProp = std::move(e); }

    // What the capture button does (also while recording, when that button is disabled).
    void HotkeyCapture();
    // What the record button does: starts or stops a recording.
    void HotKeyRecord();
    // Takes the second camera the settings name now, when it is another than the window's: the
    // picture starts on it (or the window tells that there is none). A recording under way keeps
    // its camera; the window takes the new one when the recording ends. True when it took one.
    bool FollowSettings();

    // The file being recorded now, or "" (for a recording elsewhere that must not meet it).
    std::string RecordingFile() const;
    // The file another recording of the program writes now (its fixed name is then not reused).
    std::function<std::string()> BusyRecordFile;

    // ---- controls ----
    plat::scene::Text* txtRec() const { return FTxtRec; }
    plat::scene::Text* txtResolution() const { return FTxtResolution; }
    TvgButton* btnRotate() const { return FBtnRotate; }
    TvgButton* btnCapture() const { return FBtnCapture; }
    TvgButton* btnControl() const { return FBtnControl; }
    TvgButton* btnRecord() const { return FBtnRecord; }
    TvgObject* LayoutControl() const { return FLayoutControl; }
    TvgObject* LayoutPreview() const { return FLayoutPreview; }
    // The window's buttons: one row each (and the pause tag its play button takes while running).
    static std::span<const TCameraButton<TsubCamera>> Buttons();

    // ---- form events ----
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormDestroy();

    void TitleButtonClick(TvgObject& Sender);
    void ControlButtonClick(TvgObject& Sender);
    void LayoutVideo() override;
    std::string MakeSubCameraFileName() const;

private:
    void InitVideo();
    void StartPicture();
    void SetupButtons();
    void SetHints();
    void BuildScene();
    void Rotate();
    void CaptureStill();
    void StartRecording();
    void SetControlButton(const char* picture, int tag);
    // The record button's picture, the buttons locked while recording and the time text.
    void ShowRecordingState(bool recording);
    intptr_t WndProc(const plat::core::Message& m);

    // A recording that runs stops (and the picture comes back); otherwise one starts.
    void RecordOrStop();
    // The play button: a paused picture runs again, a camera that never started starts.
    void Play();

    plat::scene::Text* FTxtRec = nullptr;
    plat::scene::Text* FTxtResolution = nullptr;
    TvgButton* FBtnRotate = nullptr;
    TvgButton* FBtnCapture = nullptr;
    TvgButton* FBtnControl = nullptr;
    TvgButton* FBtnRecord = nullptr;
    TvgObject* FLayoutControl = nullptr;
    TvgObject* FLayoutPreview = nullptr;
    int FWidth = -1, FHeight = -1;   // the second camera's size from the camera table
};

// The second-camera window of owner that is still open, or nullptr.
TsubCamera* FindSubCamera(const plat::ui::Form* owner);
// Frees every second-camera window of owner (before the owner itself goes).
void FreeSubCameras(const plat::ui::Form* owner);
