#include "camera/u_cctv.h"

#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_common.h"
#include "platform/core/paths.h"

namespace scene = plat::scene;
namespace ui = plat::ui;
using scene::Align;

namespace {
constexpr plat::gfx::Color32 kRecordingText = 0xFFFF0000, kIdleText = 0xFF000000, kStripFill = 0xFFF3F3F4;
} // namespace

int64_t CCTVDurationMs(TCCTVTimeType t)
{
    switch (t) {
    case cctvtt10M: return 600000;
    case cctvtt30M: return 1800000;
    case cctvtt60M: return 3600000;
    default: return 0;
    }
}

TCCTVForm::TCCTVForm(ui::Form* owner, TEdition edition) : TCameraWindow(owner, edition) { FormCreate(); }

TCCTVForm::~TCCTVForm() { FormDestroy(); }

void TCCTVForm::BuildScene()
{
    SetupWindow(Language ? Language->FunctionSubMenu.CCTV : std::string("CCTV"), 612, 491);
    scene::Object& root = scene().root();
    auto title = [this](TvgObject& s) { TitleButtonClick(s); };
    auto control = [this](TvgObject& s) { ControlButtonClick(s); };
    AddTitleRow(root, "RES_CCTV_TITLE", 86, title);

    // Bottom up: the button row, then the status strip above it; the video takes the rest.
    TvgObject* buttons = AddButtonRow(root, "LayoutBottom", "LayoutButtons", 54);
    AddButton(buttons, "btnRotate", 42, 42, 1, control, "RES_CCTV_ROTATE");
    AddButton(buttons, "btn10Min", 42, 42, 2, control, "RES_CCTV_10M");
    AddButton(buttons, "btn30Min", 42, 42, 3, control, "RES_CCTV_30M");
    AddButton(buttons, "btn60Min", 42, 42, 4, control, "RES_CCTV_60M");
    AddButton(buttons, "btnRecord", 42, 42, 5, control, "RES_CCTV_REC");
    AddButton(buttons, "btnStop", 42, 42, 6, control, "RES_CCTV_STOP");
    AddButton(buttons, "btnOpenFolder", 42, 42, 7, control, "RES_CCTV_OPEN");

    auto* strip = Add<scene::Rectangle>(&root, "Rectangle1");
    strip->setHeight(30);
    strip->setAlign(Align::Bottom);
    strip->setFill(kStripFill);
    strip->setStroke(plat::gfx::kTransparent);
    auto* status = Add<scene::Layout>(strip, "LayoutRec");
    status->setAlign(Align::Center);
    status->setSize(20 + 74 + 304 + 44 + 44, 20);
    auto* imgRec = Add<scene::Image>(status, "imgRec");
    imgRec->setAlign(Align::Left);
    imgRec->setWidth(20);
    imgRec->setWrapMode(scene::WrapMode::Fit);
    imgRec->setHitTest(false);
    FTxtRec = Add<scene::Text>(status, "txtRec");
    FTxtRec->setAlign(Align::Left);
    FTxtRec->setWidth(70);
    FTxtRec->setPadding({4, 0, 0, 0});
    plat::gfx::Font f;
    f.size = 15;
    FTxtRec->setFont(f);
    FTxtRec->setText("00:00:00");
    FTxtRec->setColor(kIdleText);
    FTxtRec->setHitTest(false);
    FPbRecTime = Add<scene::ProgressBar>(status, "pbRecTime");
    FPbRecTime->setAlign(Align::Left);
    FPbRecTime->setWidth(300);
    FPbRecTime->setPadding({2, 5, 2, 5});
    FPbRecTime->setRange(0, 100);
    AddButton(status, "btnSD", 40, 17, 8, control, "RES_CCTV_SD")->setPadding({2, 1.5f, 2, 1.5f});
    AddButton(status, "btnHD", 40, 17, 9, control, "RES_CCTV_HD")->setPadding({2, 1.5f, 2, 1.5f});

    auto* video = Add<scene::Rectangle>(&root, "rectVideo");
    video->setAlign(Align::Client);
    video->setPadding({0, 5, 0, 10});
    video->setFill(plat::gfx::kBlack);
    video->setStroke(plat::gfx::kTransparent);
}

void TCCTVForm::LoadPictures()
{
    // The buttons took theirs when they were made; the record badge beside the time is a picture.
    if (auto* img = dynamic_cast<scene::Image*>(Control("imgRec")); img && CustomResource)
        CustomResource->LoadFromResource(&img->bitmap(), "RES_CCTV_REC");
}

void TCCTVForm::SetHints()
{
    if (!Language)
        return;
    const TLanguage& L = *Language;
    Control("btnRotate")->setHint(L.PreviewSubMenu.popupMode.Rotate);
    for (const char* n : {"btn10Min", "btn30Min", "btn60Min"})
        Control(n)->setHint(L.FunctionSubMenu.CCTVTime);
    Control("btnRecord")->setHint(L.FunctionSubMenu.CCTVRec);
    Control("btnStop")->setHint(L.PlayerSubMenu.Stop);
    Control("btnOpenFolder")->setHint(L.PlayerSubMenu.Open);
}

void TCCTVForm::SetupButtons()
{
    // Colours, tags and handlers are set as the controls are made; the row fits its buttons.
    FitButtonRow(Control("LayoutButtons"));
    onShow = [this](ui::Form&) { FormShow(); };
    onResize = [this](ui::Form&) { FormResize(); };
    onClose = [this](ui::Form&) { FormClose(); };
}

void TCCTVForm::FormCreate()
{
    TCameraFailureNotice::Action opening(FRefused);
    BuildScene();
    LoadPictures();
    InitVideo();
    SetHints();
    SetupButtons();
    // The size offered first is preselected (SD unless the camera offers only HD).
    SelectResolution(Control("btnSD")->visible() || !Control("btnHD")->visible() ? cctvrtSD : cctvrtHD);
    SelectDuration(cctvtt10M);
    SetRecordingState(false);
}

void TCCTVForm::InitVideo()
{
    FTrayIcon = std::make_unique<ui::NotifyIcon>();
    FTrayIcon->onDblClick = [this] { ShowFromTray(); };
    FCCTVResolutionType = cctvrtNone;
    FCCTVTimeType = cctvttNone;

    TvgObject* sd = Control("btnSD");
    TvgObject* hd = Control("btnHD");
    if (!CreateVideoCap()) {
        sd->setVisible(false);
        hd->setVisible(false);
        return;
    }
    TCustomVideoCap& cap = *FVideoCap;
    Hook(cap.OnStartPreview, [this](TCustomVideoCap*) {
        SetRecordingState(false);
        LayoutVideo();
    });
    Hook(cap.OnStartRecord, [this](TCustomVideoCap*) {
        SetRecordingState(true);
        FTxtRec->setColor(kRecordingText);
        LayoutVideo();
    });
    Hook(cap.OnStopRecord, [this](TCustomVideoCap*) { FTxtRec->setColor(kIdleText); });
    Hook(cap.OnRecording, [this](TCustomVideoCap*, int64_t t) { VideoRecording(t); });
    WatchCameraLoss();

    // The sizes the camera lists stay offered for the whole session: a camera that another
    // program holds now is told so, and can be used once it is let go.
    const std::string codec = Codec();
    sd->setVisible(cap.OffersVideoSize(640, 480, codec));
    hd->setVisible(cap.OffersVideoSize(1280, 720, codec));
    if (!sd->visible() && !hd->visible()) {
        FRefused.TellNow();
        return;
    }
    if (SetCameraSize(sd->visible() ? cctvrtSD : cctvrtHD))
        cap.StartPreview();   // a camera that will not stream is told (OnError)
}

bool TCCTVForm::SetCameraSize(TCCTVResolutionType AType)
{
    const bool sd = AType == cctvrtSD;
    if (FVideoCap && FVideoCap->setVideoSize(sd ? 640 : 1280, sd ? 480 : 720, Codec()))
        return true;
    FRefused.TellNow();
    return false;
}

void TCCTVForm::FormShow() { LayoutVideo(); }

void TCCTVForm::FormResize()
{
    if (visible())
        LayoutVideo();
}

void TCCTVForm::FormClose()
{
    // The window is freed by whoever showed it, once its modal loop has returned.
    if (FTrayIcon)
        FTrayIcon->setVisible(false);
}

void TCCTVForm::FormDestroy()
{
    FreeVideoCap();
    FTrayIcon.reset();
}

void TCCTVForm::TitleButtonClick(TvgObject& Sender)
{
    switch (Sender.tag()) {
    case 1: TitleClose(); break;
    case 2: TitleToggleSize(); break;
    case 3:
        // Hidden only where the notification area can bring it back; minimised otherwise.
        if (ui::notifyArea().available()) {
            hide();
            FTrayIcon->setVisible(true);
        } else {
            setWindowState(ui::WindowState::Minimized);
        }
        break;
    default: break;
    }
}

void TCCTVForm::ShowFromTray()
{
    show();
    FTrayIcon->setVisible(false);
}

void TCCTVForm::ControlButtonClick(TvgObject& Sender)
{
    TCameraFailureNotice::Action pressed(FRefused);
    switch (Sender.tag()) {
    case 1: RotateVideo(Button("btnRotate")); break;
    case 2: SelectDuration(cctvtt10M); break;
    case 3: SelectDuration(cctvtt30M); break;
    case 4: SelectDuration(cctvtt60M); break;
    case 5: StartRecording(); break;
    case 6: StopRecording(); break;
    case 7:
        // The folder button opens a folder, never whatever else the settings file may name.
        if (Config && plat::core::directoryExists(Config->Common.WorkPath.PathCCTV))
            ShellOpen(Config->Common.WorkPath.PathCCTV);
        break;
    case 8: ChooseResolution(cctvrtSD); break;
    case 9: ChooseResolution(cctvrtHD); break;
    default: break;
    }
}

void TCCTVForm::SelectResolution(TCCTVResolutionType AType)
{
    if (AType == FCCTVResolutionType)
        return;
    if (CustomResource) {
        CustomResource->LoadFromResource(&Button("btnSD")->bitmap(), "RES_CCTV_SD_N");
        CustomResource->LoadFromResource(&Button("btnHD")->bitmap(), "RES_CCTV_HD_N");
        if (AType == cctvrtSD)
            CustomResource->LoadFromResource(&Button("btnSD")->bitmap(), "RES_CCTV_SD_O");
        else if (AType == cctvrtHD)
            CustomResource->LoadFromResource(&Button("btnHD")->bitmap(), "RES_CCTV_HD_O");
    }
    Button("btnSD")->picturesChanged();
    Button("btnHD")->picturesChanged();
    FCCTVResolutionType = AType;
}

void TCCTVForm::ChooseResolution(TCCTVResolutionType AType)
{
    // The picture shows the size chosen, so that a camera that cannot give it (or that another
    // program holds) is told when it is chosen, not only when a recording starts.
    const bool again = AType == FCCTVResolutionType;
    SelectResolution(AType);
    if (!FVideoCap || FVideoCap->Recording() || (again && FVideoCap->Previewing()))
        return;
    FVideoCap->StopPreview();
    SetCameraSize(AType);
    FVideoCap->StartPreview();   // at the size it had when the new one was refused
}

void TCCTVForm::SelectDuration(TCCTVTimeType AType)
{
    if (AType == FCCTVTimeType)
        return;
    static const struct { TCCTVTimeType type; const char* button; const char* picture; } kButtons[] = {
        {cctvtt10M, "btn10Min", "RES_CCTV_10M"},
        {cctvtt30M, "btn30Min", "RES_CCTV_30M"},
        {cctvtt60M, "btn60Min", "RES_CCTV_60M"},
    };
    for (const auto& b : kButtons) {
        if (CustomResource)
            CustomResource->LoadFromResource(&Button(b.button)->bitmap(),
                                             std::string(b.picture) + (b.type == AType ? "_D" : "_N"));
        Button(b.button)->picturesChanged();
    }
    FCCTVTimeType = AType;
}

void TCCTVForm::StartRecording()
{
    if (!FVideoCap || TellIfNoCamera() || RefuseTurnedRecording())
        return;
    TCustomVideoCap& cap = *FVideoCap;
    cap.StopPreview();
    cap.SetRecordFilename(MakeCCTVFileName());
    cap.SetRecordFrame(RecordFrameRate());
    int w = 0, h = 0;
    if (FCCTVResolutionType == cctvrtSD)
        w = 640, h = 480;
    else if (FCCTVResolutionType == cctvrtHD)
        w = 1280, h = 720;
    FPbRecTime->setRange(0, float(CCTVDurationMs(FCCTVTimeType)));
    FPbRecTime->setValue(0);
    if (!cap.setVideoSize(w, h, Codec())) {
        FRefused.TellNow();
        // The picture comes back at the size it had, rather than leaving the window dark.
        FPbRecTime->setRange(0, 100);
        cap.StartPreview();
        return;
    }
    if (!cap.StartRecord())
        cap.StartPreview();
}

void TCCTVForm::StopRecording()
{
    FTxtRec->setText("00:00:00");
    FPbRecTime->setRange(0, 100);
    FPbRecTime->setValue(0);
    if (!FVideoCap)
        return;
    FVideoCap->StopRecord();
    FVideoCap->StartPreview();
}

void TCCTVForm::CameraLost()
{
    FTxtRec->setText("00:00:00");
    FPbRecTime->setRange(0, 100);
    FPbRecTime->setValue(0);
    SetRecordingState(false);
}

void TCCTVForm::SetRecordingState(bool ARecording)
{
    for (const char* n : {"btnSD", "btnHD", "btnRotate", "btn10Min", "btn30Min", "btn60Min", "btnRecord"})
        SetButtonEnabled(Control(n), !ARecording);
    SetButtonEnabled(Control("btnStop"), ARecording);
}

void TCCTVForm::VideoRecording(int64_t ATimeStamp)
{
    TCameraFailureNotice::Action stopping(FRefused);
    FTxtRec->setText(FormatRecordTime(ATimeStamp));
    FPbRecTime->setValue(float(ATimeStamp / 1000));
    if (double(ATimeStamp / 1000) >= double(FPbRecTime->max()) && FVideoCap && FVideoCap->Recording())
        StopRecording();
}

void TCCTVForm::LayoutVideo() { PlaceVideo(rectVideo(), 0); }

std::string TCCTVForm::MakeCCTVFileName() const
{
    return MakeRecordingFileName(Config ? Config->Common.WorkPath.PathCCTV : std::string(), "CCTV_");
}
