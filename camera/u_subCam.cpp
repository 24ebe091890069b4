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

void TsubCamera::BuildScene()
{
    SetupWindow(Language ? Language->PreviewSubMenu.SubView : std::string(), 563, 457);
    setStayOnTop(true);
    setMinimumSize(400, 340);
    scene::Object& root = scene().root();
    TvgObject* title = AddTitleRow(root, "RES_SUBCAMERA_TITLE", 85, [this](TvgObject& s) { TitleButtonClick(s); });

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

    TvgObject* buttons = AddButtonRow(root, "LayoutBottom", "LayoutControl", 60);
    auto control = [this](TvgObject& s) { ControlButtonClick(s); };
    AddButton(buttons, "btnRotate", 42, 42, 1, control, "RES_SUBCAMERA_Rotate");
    AddButton(buttons, "btnCapture", 42, 42, 2, control, "RES_SUBCAMERA_Capture");
    // Play until the picture runs: a camera that has not started is started by it.
    AddButton(buttons, "btnControl", 42, 42, 3, control, "RES_SUBCAMERA_Play");
    AddButton(buttons, "btnRecord", 42, 42, 5, control, "RES_SUBCAMERA_Record");

    auto* preview = Add<scene::Layout>(&root, "LayoutPreview");
    preview->setAlign(Align::Client);
}

void TsubCamera::SetHints()
{
    if (!Language)
        return;
    const TLanguage& L = *Language;
    Control("btnRotate")->setHint(L.PreviewSubMenu.popupMode.Rotate);
    Control("btnCapture")->setHint(L.Setting.CaptureAll);
    Control("btnControl")->setHint(L.PreviewSubMenu.Pause);
    Control("btnRecord")->setHint(L.PreviewSubMenu.Rec);
}

void TsubCamera::SetupButtons()
{
    FitButtonRow(Control("LayoutControl"));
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
    SetButtonPictures(Button("btnControl"), picture);
    Button("btnControl")->setTag(tag);
}

void TsubCamera::ShowRecordingState(bool recording)
{
    SetButtonPictures(Button("btnRecord"), recording ? "RES_SUBCAMERA_STOP" : "RES_SUBCAMERA_Record");
    for (const char* n : {"btnControl", "btnCapture", "btnRotate"})
        SetButtonEnabled(Control(n), !recording);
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

void TsubCamera::TitleButtonClick(TvgObject& Sender)
{
    switch (Sender.tag()) {
    case 1: TitleClose(); break;
    case 2: TitleToggleSize(); break;
    case 3: setWindowState(ui::WindowState::Minimized); break;
    default: break;
    }
}

void TsubCamera::ControlButtonClick(TvgObject& Sender)
{
    TCameraFailureNotice::Action pressed(FRefused);
    if (!FVideoCap)
        return;
    // Without a camera every button tells that, and only that.
    if (TellIfNoCamera())
        return;
    switch (Sender.tag()) {
    case 1: Rotate(); break;
    case 2: CaptureStill(); break;
    case 3:
        // A preview that does not come back keeps the play button and is told (OnError); a
        // camera that never started (it was busy) is started at the window's size.
        if (FVideoCap->PreviewPaused())
            FVideoCap->ResumePreview();
        else
            StartPicture();
        break;
    case 4: FVideoCap->PausePreview(); break;
    case 5:
        if (FVideoCap->Recording()) {
            FVideoCap->StopRecord();
            if (!FollowSettings())   // the camera chosen while it recorded, else its own again
                FVideoCap->StartPreview();
        } else {
            StartRecording();
        }
        break;
    default: break;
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
    if (TvgObject* b = Control("btnRecord"))
        ControlButtonClick(*b);
}

void TsubCamera::Rotate() { RotateVideo(Button("btnRotate")); }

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

void TsubCamera::LayoutVideo() { PlaceVideo(Control("LayoutPreview"), 0.5f); }

std::string TsubCamera::MakeSubCameraFileName() const
{
    return MakeRecordingFileName(Config ? Config->Common.WorkPath.PathRecord : std::string(), "Sub_",
                                 BusyRecordFile ? BusyRecordFile() : std::string());
}
