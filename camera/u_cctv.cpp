/*
 * Runs the timed recording window: it builds the controls, connects a camera control to them and
 * moves between preview and recording. Construction goes through FormCreate, which needs the scene
 * built before the camera starts, because the camera's events write to the controls. Clicks reach
 * the operations through the table in Buttons, and the camera answers through hooked events, which
 * switch the buttons between idle and recording. While recording, the time stamps drive the clock
 * text and the progress bar, and the bar's maximum doubles as the time limit that ends the
 * recording.
 */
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

// A duration in milliseconds, the unit of the progress bar during a recording: 10 minutes are 10 x
// 60 x 1000 = 600000.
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

// The camera control is let go here, while the controls its hooked handlers write to still exist.
TCCTVForm::~TCCTVForm() { FormDestroy(); }

// One table gives each button its field, name, place, tag, action, picture, hint and size. Tags of
// the caption row run from 1 to 3 on their own; the button row and the status strip share one
// series from 1 to 9. A click is therefore looked up by the kind of row as well as the tag: tag 1
// means Close in the caption and Rotate below. The rows are static, so the returned span stays
// valid after the call.
std::span<const TCameraButton<TCCTVForm>> TCCTVForm::Buttons()
{
    using P = TCameraButtonPlace;
    using L = const TLanguage&;
    using W = TCCTVForm;
    // Rows of one place stand in the order the buttons show (the caption row's from the right).
    static constexpr TCameraButton<W> rows[] = {
        {&W::FBtnClose, "btnClose", P::Title, 1, [](W& w) { w.TitleClose(); }, "RES_SYSTEM_EXIT", nullptr, 20, 20},
        {&W::FBtnSize, "btnSize", P::Title, 2, [](W& w) { w.TitleToggleSize(); }, "RES_SYSTEM_SIZE", nullptr, 20, 20},
        // Hidden only where the notification area can bring it back; minimised otherwise.
        {&W::FBtnMin, "btnMin", P::Title, 3,
         [](W& w) {
             if (ui::notifyArea().available()) {
                 w.hide();
                 w.FTrayIcon->setVisible(true);
             } else {
                 w.setWindowState(ui::WindowState::Minimized);
             }
         },
         "RES_SYSTEM_MIN", nullptr, 20, 20},
        {&W::FBtnRotate, "btnRotate", P::Buttons, 1, [](W& w) { w.RotateVideo(w.FBtnRotate); }, "RES_CCTV_ROTATE",
         [](L l) -> const std::string& { return l.PreviewSubMenu.popupMode.Rotate; }},
        {&W::FBtn10Min, "btn10Min", P::Buttons, 2, [](W& w) { w.SelectDuration(cctvtt10M); }, "RES_CCTV_10M",
         [](L l) -> const std::string& { return l.FunctionSubMenu.CCTVTime; }},
        {&W::FBtn30Min, "btn30Min", P::Buttons, 3, [](W& w) { w.SelectDuration(cctvtt30M); }, "RES_CCTV_30M",
         [](L l) -> const std::string& { return l.FunctionSubMenu.CCTVTime; }},
        {&W::FBtn60Min, "btn60Min", P::Buttons, 4, [](W& w) { w.SelectDuration(cctvtt60M); }, "RES_CCTV_60M",
         [](L l) -> const std::string& { return l.FunctionSubMenu.CCTVTime; }},
        {&W::FBtnRecord, "btnRecord", P::Buttons, 5, [](W& w) { w.StartRecording(); }, "RES_CCTV_REC",
         [](L l) -> const std::string& { return l.FunctionSubMenu.CCTVRec; }},
        {&W::FBtnStop, "btnStop", P::Buttons, 6, [](W& w) { w.StopRecording(); }, "RES_CCTV_STOP",
         [](L l) -> const std::string& { return l.PlayerSubMenu.Stop; }},
        {&W::FBtnOpenFolder, "btnOpenFolder", P::Buttons, 7, [](W& w) { w.OpenFolder(); }, "RES_CCTV_OPEN",
         [](L l) -> const std::string& { return l.PlayerSubMenu.Open; }},
        {&W::FBtnSD, "btnSD", P::Status, 8, [](W& w) { w.ChooseResolution(cctvrtSD); }, "RES_CCTV_SD", nullptr, 40, 17},
        {&W::FBtnHD, "btnHD", P::Status, 9, [](W& w) { w.ChooseResolution(cctvrtHD); }, "RES_CCTV_HD", nullptr, 40, 17},
    };
    // A table that breaks the check stops the build, so a wrong row does not wait for a click to
    // show itself.
    static_assert(CameraButtonsRight(rows));
    return rows;
}

// Creates the controls the other methods use; nothing that touches a button, the time text or the
// bar may run before it.
void TCCTVForm::BuildScene()
{
    SetupWindow(Language ? Language->FunctionSubMenu.CCTV : std::string("CCTV"), 612, 491);
    scene::Object& root = scene().root();
    MakeButtons(*this, Buttons(), TCameraButtonPlace::Title, AddTitleRow(root, "RES_CCTV_TITLE", 86));

    // Bottom up: the button row, then the status strip above it; the video takes the rest.
    FLayoutButtons = AddButtonRow(root, "LayoutBottom", "LayoutButtons", 54);
    MakeButtons(*this, Buttons(), TCameraButtonPlace::Buttons, FLayoutButtons);

    auto* strip = Add<scene::Rectangle>(&root, "Rectangle1");
    strip->setHeight(30);
    strip->setAlign(Align::Bottom);
    strip->setFill(kStripFill);
    strip->setStroke(plat::gfx::kTransparent);
    auto* status = Add<scene::Layout>(strip, "LayoutRec");
    status->setAlign(Align::Center);
    // The width is the sum of the children with their side paddings: badge 20, time 70 + 4, bar
    // 300 + 2 + 2, and each size button 40 + 2 + 2, together 486. Change it along with any of
    // them. The height of 20 fits a size button of 17 with 1.5 above and below.
    status->setSize(20 + 74 + 304 + 44 + 44, 20);
    FImgRec = Add<scene::Image>(status, "imgRec");
    FImgRec->setAlign(Align::Left);
    FImgRec->setWidth(20);
    FImgRec->setWrapMode(scene::WrapMode::Fit);
    FImgRec->setHitTest(false);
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
    // The idle range. StartRecording replaces it with the chosen duration in milliseconds, and the
    // ends of a recording put it back.
    FPbRecTime->setRange(0, 100);
    MakeButtons(*this, Buttons(), TCameraButtonPlace::Status, status);
    for (TvgButton* b : {FBtnSD, FBtnHD})
        b->setPadding({2, 1.5f, 2, 1.5f});

    auto* video = Add<scene::Rectangle>(&root, "rectVideo");
    FRectVideo = video;
    video->setAlign(Align::Client);
    video->setPadding({0, 5, 0, 10});
    video->setFill(plat::gfx::kBlack);
    video->setStroke(plat::gfx::kTransparent);
}

void TCCTVForm::LoadPictures()
{
    // The buttons took theirs when they were made; the record badge beside the time is a picture.
    if (CustomResource)
        CustomResource->LoadFromResource(&FImgRec->bitmap(), "RES_CCTV_REC");
}

void TCCTVForm::SetHints() { SetButtonHints(*this, Buttons()); }

void TCCTVForm::SetupButtons()
{
    // Colours, tags and handlers are set as the controls are made; the row fits its buttons.
    FitButtonRow(FLayoutButtons);
    onShow = [this](ui::Form&) { FormShow(); };
    onResize = [this](ui::Form&) { FormResize(); };
    onClose = [this](ui::Form&) { FormClose(); };
}

// The order matters: InitVideo resets both selections to none, so the preselection has to come
// after it.
void TCCTVForm::FormCreate()
{
    // Declared first so that it spans every step of the opening, including the refusals InitVideo
    // tells.
    TCameraFailureNotice::Action opening(FRefused);
    BuildScene();
    LoadPictures();
    InitVideo();
    SetHints();
    SetupButtons();
    // The size offered first is preselected (SD unless the camera offers only HD).
    SelectResolution(FBtnSD->visible() || !FBtnHD->visible() ? cctvrtSD : cctvrtHD);
    SelectDuration(cctvtt10M);
    // Sets the idle buttons even when InitVideo returned early and no preview event has done so.
    SetRecordingState(false);
}

// Makes the tray icon and the camera control, hooks the camera's events and starts the first
// preview. It can return early, without a camera control or without an offered size; the window
// still opens then.
void TCCTVForm::InitVideo()
{
    FTrayIcon = std::make_unique<ui::NotifyIcon>();
    FTrayIcon->onDblClick = [this] { ShowFromTray(); };
    // Starting from none makes the first selection in FormCreate a real change; SelectResolution
    // and SelectDuration return at once when the value is the same, and their pictures would not
    // be loaded.
    FCCTVResolutionType = cctvrtNone;
    FCCTVTimeType = cctvttNone;

    TvgObject* sd = FBtnSD;
    TvgObject* hd = FBtnHD;
    if (!CreateVideoCap()) {
        sd->setVisible(false);
        hd->setVisible(false);
        return;
    }
    TCustomVideoCap& cap = *FVideoCap;
    // The way back to idle buttons: StartRecording and StopRecording restart the preview and leave
    // the buttons to this event.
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
    // The same preference as the preselection in FormCreate, so the picture and the marked button
    // agree: SD when it is offered, otherwise HD.
    if (SetCameraSize(sd->visible() ? cctvrtSD : cctvrtHD))
        cap.StartPreview();   // a camera that will not stream is told (OnError)
}

// Any value other than SD is taken as HD. A missing camera control counts as a refusal too.
bool TCCTVForm::SetCameraSize(TCCTVResolutionType AType)
{
    const bool sd = AType == cctvrtSD;
    if (FVideoCap && FVideoCap->setVideoSize(sd ? 640 : 1280, sd ? 480 : 720, Codec()))
        return true;
    FRefused.TellNow();
    return false;
}

void TCCTVForm::FormShow() { LayoutVideo(); }

// A hidden window is skipped; FormShow lays the video out when it appears.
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

// The true picks the caption row, whose tags overlap those of the other buttons.
void TCCTVForm::TitleButtonClick(TvgObject& Sender) { RunButton(*this, Buttons(), true, Sender.tag()); }

// The way back from the minimise button, reached by a double click on the tray icon.
void TCCTVForm::ShowFromTray()
{
    show();
    FTrayIcon->setVisible(false);
}

void TCCTVForm::ControlButtonClick(TvgObject& Sender)
{
    // Stays in place for the whole action, so refusals told during it fall within this one click.
    TCameraFailureNotice::Action pressed(FRefused);
    RunButton(*this, Buttons(), false, Sender.tag());
}

void TCCTVForm::OpenFolder()
{
    // The folder button opens a folder, never whatever else the settings file may name.
    if (Config && plat::core::directoryExists(Config->Common.WorkPath.PathCCTV))
        ShellOpen(Config->Common.WorkPath.PathCCTV);
}

// Marks the chosen size and stores it; the camera itself is not touched. ChooseResolution and
// StartRecording apply it.
void TCCTVForm::SelectResolution(TCCTVResolutionType AType)
{
    if (AType == FCCTVResolutionType)
        return;
    if (CustomResource) {
        // Both buttons get the normal picture first, then the chosen one is overwritten; the other
        // order would wipe the mark.
        CustomResource->LoadFromResource(&FBtnSD->bitmap(), "RES_CCTV_SD_N");
        CustomResource->LoadFromResource(&FBtnHD->bitmap(), "RES_CCTV_HD_N");
        if (AType == cctvrtSD)
            CustomResource->LoadFromResource(&FBtnSD->bitmap(), "RES_CCTV_SD_O");
        else if (AType == cctvrtHD)
            CustomResource->LoadFromResource(&FBtnHD->bitmap(), "RES_CCTV_HD_O");
    }
    FBtnSD->picturesChanged();
    FBtnHD->picturesChanged();
    FCCTVResolutionType = AType;
}

// Choosing the current size again does nothing while its preview runs, but with the preview down
// it serves as a retry. During a recording the choice is marked and the camera left alone.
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

// Stores the duration for the next StartRecording, which turns it into the bar's range; a
// recording already running keeps its limit.
void TCCTVForm::SelectDuration(TCCTVTimeType AType)
{
    if (AType == FCCTVTimeType)
        return;
    const struct { TCCTVTimeType type; TvgButton* button; const char* picture; } buttons[] = {
        {cctvtt10M, FBtn10Min, "RES_CCTV_10M"},
        {cctvtt30M, FBtn30Min, "RES_CCTV_30M"},
        {cctvtt60M, FBtn60Min, "RES_CCTV_60M"},
    };
    for (const auto& b : buttons) {
        // For 30 minutes this loads RES_CCTV_30M_D on its own button, and RES_CCTV_10M_N and
        // RES_CCTV_60M_N on the others.
        if (CustomResource)
            CustomResource->LoadFromResource(&b.button->bitmap(), std::string(b.picture) + (b.type == AType ? "_D" : "_N"));
        b.button->picturesChanged();
    }
    FCCTVTimeType = AType;
}

void TCCTVForm::StartRecording()
{
    // These checks come before the preview is stopped, so a refusal here leaves the picture
    // running.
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
    // The range is also the time limit read by VideoRecording. It goes in before StartRecord, so
    // the first stamp is measured against it. A float holds even 3600000 exactly.
    FPbRecTime->setRange(0, float(CCTVDurationMs(FCCTVTimeType)));
    FPbRecTime->setValue(0);
    if (!cap.setVideoSize(w, h, Codec())) {
        FRefused.TellNow();
        // The picture comes back at the size it had, rather than leaving the window dark.
        FPbRecTime->setRange(0, 100);
        cap.StartPreview();
        return;
    }
    // A recording that does not start falls back to the preview, whose start event sets the idle
    // buttons.
    if (!cap.StartRecord())
        cap.StartPreview();
}

// Serves the stop button and the end of the time alike. The display is reset even without a camera
// control; the buttons follow when the preview starts again.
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

// Clears the display as StopRecording does, but sets the buttons itself, since no preview is
// started here to do it.
void TCCTVForm::CameraLost()
{
    FTxtRec->setText("00:00:00");
    FPbRecTime->setRange(0, 100);
    FPbRecTime->setValue(0);
    SetRecordingState(false);
}

// Stop is enabled exactly when the others are not. The folder button is left out and stays usable
// during a recording.
void TCCTVForm::SetRecordingState(bool ARecording)
{
    for (TvgButton* b : {FBtnSD, FBtnHD, FBtnRotate, FBtn10Min, FBtn30Min, FBtn60Min, FBtnRecord})
        SetButtonEnabled(b, !ARecording);
    SetButtonEnabled(FBtnStop, ARecording);
}

// Stamps are in microseconds and the bar in milliseconds. With 10 minutes chosen, a stamp of
// 600000000 gives 600000, which reaches the maximum and stops the recording.
void TCCTVForm::VideoRecording(int64_t ATimeStamp)
{
    TCameraFailureNotice::Action stopping(FRefused);
    FTxtRec->setText(FormatRecordTime(ATimeStamp));
    FPbRecTime->setValue(float(ATimeStamp / 1000));
    // StopRecording sets the maximum back to 100, which a late stamp would pass at once; the
    // Recording check keeps it from stopping a second time.
    if (double(ATimeStamp / 1000) >= double(FPbRecTime->max()) && FVideoCap && FVideoCap->Recording())
        StopRecording();
}

void TCCTVForm::LayoutVideo() { PlaceVideo(rectVideo(), 0); }

// Without settings the folder is passed on empty.
std::string TCCTVForm::MakeCCTVFileName() const
{
    return MakeRecordingFileName(Config ? Config->Common.WorkPath.PathCCTV : std::string(), "CCTV_");
}
