#pragma once
// TCCTVForm: the timed surveillance recording window of the second camera. It shows the camera's
// live picture, records SD (640 x 480) or HD (1280 x 720) for 10, 30 or 60 minutes into the CCTV
// folder, shows the elapsed time with a progress bar, stops by itself when the time is up, and can
// hide to the notification area. The main window shows it modally and ends when it returns.
//
// The recording time comes from the camera control's OnRecording stamps (the injectable clock),
// so the window needs no timer of its own.
#include <memory>

#include "camera/u_CameraWindow.h"
#include "platform/scene/controls.h"
#include "platform/ui/notify_icon.h"

enum TCCTVResolutionType { cctvrtNone, cctvrtSD, cctvrtHD };
enum TCCTVTimeType { cctvttNone, cctvtt10M, cctvtt30M, cctvtt60M };

// Milliseconds of a duration (0 for none).
int64_t CCTVDurationMs(TCCTVTimeType t);

class TCCTVForm : public TCameraWindow {
public:
    // Runs FormCreate: the window, its camera control and the preview of the second camera.
    explicit TCCTVForm(plat::ui::Form* owner, TEdition edition = TEdition::UHD13M);
    ~TCCTVForm() override;   // FormDestroy

    // ---- fields, in their declared order ----
    TCCTVResolutionType FCCTVResolutionType = cctvrtNone;
    TCCTVTimeType FCCTVTimeType = cctvttNone;
    // (FVideoCap: the base's camera control.)
    std::unique_ptr<plat::ui::NotifyIcon> FTrayIcon;

    // ---- controls ----
    plat::scene::Text* txtRec() const { return FTxtRec; }
    plat::scene::ProgressBar* pbRecTime() const { return FPbRecTime; }
    TvgObject* rectVideo() const { return FRectVideo; }
    TvgButton* btnRotate() const { return FBtnRotate; }
    TvgButton* btn10Min() const { return FBtn10Min; }
    TvgButton* btn30Min() const { return FBtn30Min; }
    TvgButton* btn60Min() const { return FBtn60Min; }
    TvgButton* btnRecord() const { return FBtnRecord; }
    TvgButton* btnStop() const { return FBtnStop; }
    TvgButton* btnOpenFolder() const { return FBtnOpenFolder; }
    TvgButton* btnSD() const { return FBtnSD; }
    TvgButton* btnHD() const { return FBtnHD; }
    TvgObject* LayoutButtons() const { return FLayoutButtons; }
    // The window's buttons: one row each.
    static std::span<const TCameraButton<TCCTVForm>> Buttons();

    // ---- form events ----
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormDestroy();

    // ---- operations ----
    void TitleButtonClick(TvgObject& Sender);
    void ControlButtonClick(TvgObject& Sender);
    void SelectResolution(TCCTVResolutionType AType);
    // The size button: selects the size and shows the picture at it.
    void ChooseResolution(TCCTVResolutionType AType);
    void SelectDuration(TCCTVTimeType AType);
    void StartRecording();
    void StopRecording();
    void SetRecordingState(bool ARecording);
    void VideoRecording(int64_t ATimeStamp);
    void LayoutVideo() override;
    void CameraLost() override;
    void ShowFromTray();
    std::string MakeCCTVFileName() const;

private:
    void InitVideo();
    // The camera to the size of AType; false (told) when it is refused.
    bool SetCameraSize(TCCTVResolutionType AType);
    void SetupButtons();
    void LoadPictures();
    void SetHints();
    void BuildScene();

    // The folder button: opens the CCTV folder of the settings.
    void OpenFolder();

    plat::scene::Text* FTxtRec = nullptr;
    plat::scene::ProgressBar* FPbRecTime = nullptr;
    plat::scene::Image* FImgRec = nullptr;
    TvgObject* FRectVideo = nullptr;
    TvgObject* FLayoutButtons = nullptr;
    TvgButton* FBtnRotate = nullptr;
    TvgButton* FBtn10Min = nullptr;
    TvgButton* FBtn30Min = nullptr;
    TvgButton* FBtn60Min = nullptr;
    TvgButton* FBtnRecord = nullptr;
    TvgButton* FBtnStop = nullptr;
    TvgButton* FBtnOpenFolder = nullptr;
    TvgButton* FBtnSD = nullptr;
    TvgButton* FBtnHD = nullptr;
};
