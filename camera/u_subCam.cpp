#include "camera/u_subCam.h"

#include <algorithm>
#include <vector>

#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_systeminfo.h"
#include "platform/core/dispatcher.h"
#include "platform/core/strings.h"

namespace core = plat::core;
namespace scene = plat::scene;
namespace ui = plat::ui;
using scene::Align;

namespace {

constexpr uint32_t WM_LAYOUTVIDEO = core::WM_USER + 1;

// The open second-camera windows (main thread only).
std::vector<TsubCamera*>& OpenWindows()
{
    static std::vector<TsubCamera*> w;   // function-local: built on first use, depends on nothing
    return w;
}

} // namespace

TsubCamera* FindSubCamera(const ui::Form* owner)
{
    for (TsubCamera* w : OpenWindows())
        if (w->owner() == owner)
            return w;
    return nullptr;
}

void FreeSubCameras(const ui::Form* owner)
{
    while (TsubCamera* w = FindSubCamera(owner))
        delete w;
}

TsubCamera::TsubCamera(ui::Form* owner, TEdition edition) : TCameraWindow(owner, edition)
{
    OpenWindows().push_back(this);
    FormCreate();
}

TsubCamera::~TsubCamera() { FormDestroy(); }

std::span<const TCameraButton<TsubCamera>> TsubCamera::Buttons()
{
    using P = TCameraButtonPlace;
    using L = const TLanguage&;
    using W = TsubCamera;
    // Rows of one place stand in the order the buttons show (the caption row's from the right).
    static constexpr TCameraButton<W> rows[] = {
        {&W::FBtnClose, "btnClose", P::Title, 1, [](W& w) { w.TitleClose(); }, "RES_SYSTEM_EXIT", nullptr, 20, 20},
        {&W::FBtnSize, "btnSize", P::Title, 2, [](W& w) { w.TitleToggleSize(); }, "RES_SYSTEM_SIZE", nullptr, 20, 20},
        {&W::FBtnMin, "btnMin", P::Title, 3, [](W& w) { w.setWindowState(ui::WindowState::Minimized); },
         "RES_SYSTEM_MIN", nullptr, 20, 20},
        {&W::FBtnRotate, "btnRotate", P::Buttons, 1, [](W& w) { w.Rotate(); }, "RES_SUBCAMERA_Rotate",
         [](L l) -> const std::string& { return l.PreviewSubMenu.popupMode.Rotate; }},
        {&W::FBtnCapture, "btnCapture", P::Buttons, 2, [](W& w) { w.CaptureStill(); }, "RES_SUBCAMERA_Capture",
         [](L l) -> const std::string& { return l.Setting.CaptureAll; }},
        // Play until the picture runs (tag 3), pause while it runs (tag 4).
        {&W::FBtnControl, "btnControl", P::Buttons, 3, [](W& w) { w.Play(); }, "RES_SUBCAMERA_Play",
         [](L l) -> const std::string& { return l.PreviewSubMenu.Pause; }},
        {nullptr, nullptr, P::Buttons, 4, [](W& w) { w.FVideoCap->PausePreview(); }, nullptr, nullptr},
        {&W::FBtnRecord, "btnRecord", P::Buttons, 5, [](W& w) { w.RecordOrStop(); }, "RES_SUBCAMERA_Record",
         [](L l) -> const std::string& { return l.PreviewSubMenu.Rec; }},
    };
    static_assert(CameraButtonsRight(rows));
    return rows;
}

void TsubCamera::BuildScene()
{
    SetupWindow(Language ? Language->PreviewSubMenu.SubView : std::string(), 563, 457);
    setStayOnTop(true);
    setMinimumSize(400, 340);
    scene::Object& root = scene().root();
    TvgObject* title = AddTitleRow(root, "RES_SUBCAMERA_TITLE", 85);
    MakeButtons(*this, Buttons(), TCameraButtonPlace::Title, title);

    plat::gfx::Font f;
    f.size = 14;
    FTxtResolution = Add<scene::Text>(title, "txtResolution");
    FTxtResolution->setAlign(Align::Right);
    FTxtResolution->setWidth(90);
    FTxtResolution->setFont(f);
    FTxtResolution->setAlignment(plat::gfx::TextAlign::Trailing, plat::gfx::TextAlign::Center);
    FTxtResolution->setPadding({0, 0, 6, 0});
    FTxtResolution->setHitTest(false);
    f.bold = true;
    FTxtRec = Add<scene::Text>(title, "txtRec");
    FTxtRec->setAlign(Align::Right);
    FTxtRec->setWidth(80);
    FTxtRec->setFont(f);
    FTxtRec->setColor(0xFFFF0000);
    FTxtRec->setText("00:00:00");
    FTxtRec->setVisible(false);
    FTxtRec->setHitTest(false);

    FLayoutControl = AddButtonRow(root, "LayoutBottom", "LayoutControl", 60);
    MakeButtons(*this, Buttons(), TCameraButtonPlace::Buttons, FLayoutControl);

    FLayoutPreview = Add<scene::Layout>(&root, "LayoutPreview");
    FLayoutPreview->setAlign(Align::Client);
}

void TsubCamera::SetHints() { SetButtonHints(*this, Buttons()); }

void TsubCamera::SetupButtons()
{
    FitButtonRow(FLayoutControl);
    onShow = [this](ui::Form&) { FormShow(); };
    onResize = [this](ui::Form&) { FormResize(); };
    onClose = [this](ui::Form&) { FormClose(); };
    onMessage = [this](const core::Message& m) { return WndProc(m); };
}

void TsubCamera::FormCreate()
{
    TCameraFailureNotice::Action opening(FRefused);
    BuildScene();
    InitVideo();
    SetHints();
    SetupButtons();
}

void TsubCamera::SetControlButton(const char* picture, int tag)
{
    SetButtonPictures(FBtnControl, picture);
    FBtnControl->setTag(tag);
}

void TsubCamera::ShowRecordingState(bool recording)
{
    SetButtonPictures(FBtnRecord, recording ? "RES_SUBCAMERA_STOP" : "RES_SUBCAMERA_Record");
    for (TvgButton* b : {FBtnControl, FBtnCapture, FBtnRotate})
        SetButtonEnabled(b, !recording);
    if (recording)
        FTxtRec->setText("00:00:00");
    FTxtRec->setVisible(recording);
}

void TsubCamera::InitVideo()
{
    if (SystemInfo) {
        FWidth = SystemInfo->SubVideo().Size.Width;
        FHeight = SystemInfo->SubVideo().Size.Height;
    }
    FTxtResolution->setText(core::format("%dx%d", FWidth, FHeight));
    // The control and its handlers are made also without a camera: the window takes the camera
    // once it is chosen in the settings (FollowSettings).
    const bool camera = CreateVideoCap();
    TCustomVideoCap& cap = *FVideoCap;
    auto running = [this](TCustomVideoCap*) {
        SetControlButton("RES_SUBCAMERA_Pause", 4);
        LayoutVideo();
    };
    Hook(cap.OnStartPreview, running);
    Hook(cap.OnResumePreview, running);
    auto halted = [this](TCustomVideoCap*) { SetControlButton("RES_SUBCAMERA_Play", 3); };
    Hook(cap.OnPausePreview, halted);
    Hook(cap.OnStopPreview, halted);
    Hook(cap.OnCapturedEvent, [this](TCustomVideoCap* sender, TvgBitmap& image) {
        if (FOnPreviewCapturedProp)
            FOnPreviewCapturedProp(sender, image);
    });
    Hook(cap.OnStartRecord, [this](TCustomVideoCap*) {
        ShowRecordingState(true);
        LayoutVideo();
    });
    Hook(cap.OnStopRecord, [this](TCustomVideoCap*) { ShowRecordingState(false); });
    Hook(cap.OnRecording, [this](TCustomVideoCap*, int64_t t) { FTxtRec->setText(FormatRecordTime(t)); });
    WatchCameraLoss();
    if (camera)
        StartPicture();
}

bool TsubCamera::FollowSettings()
{
    // A recording goes on with its camera; the window follows once it has ended.
    if (!FVideoCap || !Config || FVideoCap->Recording() || Config->SubVideo.VideoDevice == FVideoCap->VideoDeviceIndex())
        return false;
    TCameraFailureNotice::Action following(FRefused);
    FVideoCap->StopPreview();
    if (BindSettingsCamera())
        StartPicture();
    else
        TellIfNoCamera();
    return true;
}

void TsubCamera::StartPicture()
{
    if (FVideoCap->setVideoSize(FWidth, FHeight, Codec()))
        FVideoCap->StartPreview();   // a camera that will not stream is told (OnError)
    else
        FRefused.TellNow();
}

void TsubCamera::FormShow() { core::postMessage(handle(), WM_LAYOUTVIDEO); }

void TsubCamera::FormResize()
{
    if (visible())
        LayoutVideo();
}

intptr_t TsubCamera::WndProc(const core::Message& m)
{
    if (m.id == WM_LAYOUTVIDEO)
        LayoutVideo();
    return 0;
}

void TsubCamera::FormClose()
{
    // Freed once the close has returned and no wait of its camera control handles messages:
    // nothing of the window runs after it goes.
    PostAfterMessageWaits([this] { delete this; }, this);
}

void TsubCamera::FormDestroy()
{
    auto& open = OpenWindows();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    FreeVideoCap();
}

void TsubCamera::TitleButtonClick(TvgObject& Sender) { RunButton(*this, Buttons(), true, Sender.tag()); }

void TsubCamera::ControlButtonClick(TvgObject& Sender)
{
    TCameraFailureNotice::Action pressed(FRefused);
    if (!FVideoCap)
        return;
    // Without a camera every button tells that, and only that.
    if (TellIfNoCamera())
        return;
    RunButton(*this, Buttons(), false, Sender.tag());
}

void TsubCamera::Play()
{
    // A preview that does not come back keeps the play button and is told (OnError); a camera
    // that never started (it was busy) is started at the window's size.
    if (FVideoCap->PreviewPaused())
        FVideoCap->ResumePreview();
    else
        StartPicture();
}

void TsubCamera::RecordOrStop()
{
    if (FVideoCap->Recording()) {
        FVideoCap->StopRecord();
        if (!FollowSettings())   // the camera chosen while it recorded, else its own again
            FVideoCap->StartPreview();
    } else {
        StartRecording();
    }
}

void TsubCamera::HotkeyCapture()
{
    TCameraFailureNotice::Action pressed(FRefused);
    if (!TellIfNoCamera())
        CaptureStill();
}

void TsubCamera::HotKeyRecord()
{
    if (FBtnRecord)
        ControlButtonClick(*FBtnRecord);
}

void TsubCamera::Rotate() { RotateVideo(FBtnRotate); }

void TsubCamera::CaptureStill()
{
    // The still arrives later through the control's OnCapturedEvent.
    if (FVideoCap)
        FVideoCap->CaptureVideo();
}

void TsubCamera::StartRecording()
{
    if (RefuseTurnedRecording())
        return;
    TCustomVideoCap& cap = *FVideoCap;
    cap.StopPreview();
    cap.SetRecordFilename(MakeSubCameraFileName());
    // The sound comes from the main camera's microphone. Choosing it binds the camera anew, which
    // forgets its capture format: the camera table's size is chosen again.
    cap.SetAudioDeviceIndex(Config ? Config->MainVideo.AudioDevice : 0);
    if (!cap.setVideoSize(FWidth, FHeight, Codec())) {
        // The camera lacks the size or another program holds it: no recording; the picture comes
        // back if it can.
        FRefused.TellNow();
        cap.StartPreview();
        return;
    }
    cap.SetRecordFrame(RecordFrameRate());
    if (!cap.StartRecord())
        cap.StartPreview();
}

std::string TsubCamera::RecordingFile() const
{
    return FVideoCap && FVideoCap->Recording() ? FVideoCap->RecordFilename() : std::string();
}

void TsubCamera::LayoutVideo() { PlaceVideo(FLayoutPreview, 0.5f); }

std::string TsubCamera::MakeSubCameraFileName() const
{
    return MakeRecordingFileName(Config ? Config->Common.WorkPath.PathRecord : std::string(), "Sub_",
                                 BusyRecordFile ? BusyRecordFile() : std::string());
}
