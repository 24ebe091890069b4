// The main window's camera roads: stills, recordings, the camera's events and the second camera.
#include "app/u_main_parts.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundation/u_Config.h"
#include "foundation/u_Resource.h"
#include "foundation/u_systeminfo.h"
#include "app/u_capturenames.h"
#include "camera/u_CameraWindow.h"
#include "camera/u_subCam.h"
#include "camera/u_Recognizer.h"
#include "app/u_screenrecording.h"
#include "platform/gfx/codec.h"
#include "platform/scene/viewers.h"
#include "platform/core/file_write.h"
#include "platform/core/paths.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// ---------------------------------------------------------------------------------------------
// Stills

bool TMainForm::CameraPictureOrTell()
{
    // Without a picture (no camera, or one that did not start) a still or a recording would wait
    // for a frame that never comes: the notice that the camera is not set says why nothing happens.
    if (FVideoCap && (FVideoCap->Previewing() || FVideoCap->PreviewPaused()))
        return true;
    FCameraFailure.TellNow();
    return false;
}

void TMainForm::CaptureClick()
{
    TCustomVideoCap* cap = FVideoCap.get();
    if (!cap || !CameraPictureOrTell())
        return;
    cap->OnCapturedEvent = [this](TCustomVideoCap*, TvgBitmap& b) { VideoCapCapturedFrame(b); };
    // A still the user asked for that does not come (the camera sends nothing) is told.
    cap->OnCaptureFailed = [this](TCustomVideoCap*) {
        if (!FClosing && !FDestroyed)
            FCameraFailure.TellLater();
    };
    switch (Config ? Config->Common.CaptureType : ocCapture) {
    case ocCaptureRect: SetSelectionMode(!IsSelectionMode()); break;
    case ocCaptureVideo: cap->CaptureVideo(); break;
    default:
        cap->OnCapturedEvent = [this](TCustomVideoCap*, TvgBitmap& b) { VideoCapCapturedView(b); };
        cap->CaptureVideo();
        break;
    }
}

void TMainForm::VideoCapSelectionRect(const TRect& r)
{
    if (FVideoCap)
        FVideoCap->CaptureRect(r);
}

void TMainForm::VideoCapCapturedView(TvgBitmap& Bitmap)
{
    if (auto composed = ComposeVisibleFrame(Bitmap))
        SaveCapture(*composed);
}

void TMainForm::VideoCapCapturedFrame(TvgBitmap& Bitmap) { SaveCapture(Bitmap); }

std::unique_ptr<TvgBitmap> TMainForm::ComposeVisibleFrame(const TvgBitmap& Frame)
{
    TCustomVideoCap* cap = FVideoCap.get();
    const core::ScreenRect panel = FPnlVideo->bounds();
    const int pw = panel.width(), ph = panel.height();
    if (!cap || pw <= 0 || ph <= 0 || Frame.empty())
        return nullptr;
    try {
        auto b = std::make_unique<TvgBitmap>(pw, ph, cap->BackgroundColor());
        const double zoom = cap->Zoom();
        const TPoint at = cap->Location();
        const gfx::RectF placed{float(at.X), float(at.Y), float(at.X + cap->VideoWidth() * zoom),
                                float(at.Y + cap->VideoHeight() * zoom)};
        const gfx::RectF dest{std::max(0.0f, placed.left), std::max(0.0f, placed.top),
                              std::min(float(pw), placed.right), std::min(float(ph), placed.bottom)};
        TvgRect src = cap->VideoRect2Rect(TvgRect{0, 0, float(pw), float(ph)});
        if (b->width() > roundToInt(cap->VideoWidth() * zoom)) {
            src.right += src.left;
            src.left = 0;
        }
        if (b->height() > roundToInt(cap->VideoHeight() * zoom)) {
            src.bottom += src.top;
            src.top = 0;
        }
        if (dest.width() <= 0 || dest.height() <= 0)
            return nullptr;
        b->canvas().drawBitmap(Frame, src, dest, 1.0f);
        return b;
    } catch (...) {
        return nullptr;
    }
}

const char* const StillNotWrittenText = "사진을 저장하지 못했습니다. 저장 폴더와 남은 공간, 같은 이름의 파일을 바꿀 수 있는지 확인해 주세요 :\r\n";
const char* const StillNotStraightenedText = "사진의 기울기를 보정하지 못해 보정하지 않고 저장했습니다 :\r\n";

void TMainForm::SaveCapture(const TvgBitmap& Bitmap)
{
    const std::string name = MakeCaptureFileName();
    std::optional<std::string> notStraightened;
    if (!SaveCapturePicture(&Bitmap, name, &notStraightened)) {
        // Nothing was written (a read-only folder, a full disk): told with the file's name, and no
        // capture list opens as if it had worked.
        ShowMessageBox(StillNotWrittenText + name);
        return;
    }
    SetCaptureListVisible(true);
    AddToCaptureList(name);
    // A straight still was asked for and a tilted one was saved: told once, with the reason.
    if (notStraightened)
        ShowMessageBox(StillNotStraightenedText + name + (notStraightened->empty() ? "" : "\r\n" + *notStraightened));
}

bool TMainForm::SaveCapturePicture(const TvgBitmap* Bitmap, const std::string& FileName,
                                   std::optional<std::string>* NotStraightened)
{
    if (!Bitmap || Bitmap->empty())
        return false;
    core::forceDirectories(FileName.substr(0, FileName.find_last_of('/')));
    std::optional<std::string> reason;
    if (Config && Config->Common.HorizontalSlope) {
        const std::string temp = MakeTempCaptureFileName();
        core::forceDirectories(temp.substr(0, temp.find_last_of('/')));
        std::string why;
        const bool madeTemp = gfx::writePicture(*Bitmap, temp);
        const bool straightened = madeTemp && DeskewImage(temp, FileName, &why) && core::fileExists(FileName);
        if (madeTemp)   // the temporary picture it made goes whatever the outcome; nothing else does
            (void)core::removeOwnFile(temp);
        if (straightened)
            return true;
        reason = why;
    }
    const bool written = gfx::writePicture(*Bitmap, FileName) && core::fileExists(FileName);
    if (written && NotStraightened)
        *NotStraightened = reason;
    return written;
}

bool TMainForm::DeskewImage(const std::string& Source, const std::string& Target, std::string* Reason)
{
    ShowWaitMessage(L().Msg.PleaseWait);
    bool ok = false;
    std::string why;
    try {
        TRecognizeImage recognizer;
        ok = recognizer.svTwist(Source, Target) == 0;
        why = TRecognizeImage::ErrorString(recognizer.ErrorNo());
    } catch (...) {
        ok = false;
    }
    HideWaitMessage();
    if (!ok && Reason)
        *Reason = why;
    return ok;
}

void TMainForm::AddToCaptureList(const std::string& FileName)
{
    if (auto* list = dynamic_cast<scene::ImageListBox*>(Control("lbCaptureList"))) {
        list->addFile(FileName);
        list->setSelectedIndex(int(list->count()) - 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Recordings

std::string FormatRecordTime(int64_t Microseconds) { return TCameraWindow::FormatRecordTime(Microseconds); }

void TMainForm::StartRecord(int Tag)
{
    if (auto* p = PopupByName("PopupPreview_Record"))
        p->close();
    TCustomVideoCap* cap = FVideoCap.get();
    if (cap && !cap->Recording() && CameraPictureOrTell()) {
        // A fixed file name must not meet the file that another recording writes now.
        std::string busy = ScreenRecordingFile(FScreenRecord);
        if (TsubCamera* sub = FindSubCamera(); busy.empty() && sub)
            busy = sub->RecordingFile();
        cap->SetRecordFilename(MakeRecordFileName(busy));
        static const int kFrames[2][3] = {{20, 23, 30}, {10, 15, 20}};   // HD, FHD by low, medium, high
        const bool hd = Tag == 21;
        const int frame = Config ? std::clamp(int(Config->Common.RecordFrame), 0, 2) : int(vrfMedium);
        cap->SetRecordFrame(kFrames[hd ? 0 : 1][frame]);
        TSystemInfo::TResSize size{0, 0};
        if (SystemInfo)
            size = (hd ? SystemInfo->Size_RecordHD() : SystemInfo->Size_RecordFHD()).Size;
        bool started = false;
        if (cap->setVideoSize(size.Width, size.Height, SystemInfo ? SystemInfo->Codec() : std::string())) {
            ShowWaitMessage(L().Msg.CameraOpening);
            cap->OnCapturedEvent = nullptr;
            cap->StopPreview();
            started = cap->StartRecord();
            for (const char* n : {"Book", "Resolution_HD", "Resolution_FHD", "Resolution_UHD", "Resolution_Custom"})
                SetButtonPressed(BtnPreview(n), false);
        }
        // Nothing records (the camera lacks the size, another program holds it, or it will not
        // stream): tell it, and bring the preview back where it stopped, instead of a dark window.
        if (!started && !cap->Recording()) {
            FCameraFailure.Told();   // before the wait panel lets the camera's own notice run
            HideWaitMessage();
            ShowMessageBox(RecordFailText(cap->RecordFilename(), cap->RecordError()));
            if (!cap->Previewing()) {
                const TCustomResolutionKind kind = FCustomResolutionKind;
                FCustomResolutionKind = crkNone;
                SetResolution(kind == crkNone ? crkFHD : kind);
            }
        }
    }
    if (FEdition.Edition == TEdition::UHD5M && cap) {
        cap->SetSupport180(false);
        SetButtonHighlighted(Button("btnMenuRotate180"), false);
    }
}

void TMainForm::StopRecord()
{
    if (!FVideoCap || !FVideoCap->Recording())
        return;
    ShowWaitMessage(L().Msg.CameraOpening);
    FVideoCap->StopRecord();
    SetResolution(FCustomResolutionKind);
}

namespace {
// The record button and the time beside the toolbar show what the recorder does now, whatever
// order its events and the user's clicks came in: the stop picture, pressed, and the time while
// a started recording writes its file; the record picture, up, and no time otherwise.
void ShowRecordState(const TCustomVideoCap* Cap, TvgButton* Button, scene::Object* Time)
{
    const bool on = Cap && Cap->RecordStarted();
    if (Button) {
        if (CustomResource)
            CustomResource->ButtonFromResource(Button, on ? "RES_MENU_PREVIEW_MainStop" : "RES_MENU_PREVIEW_MainRec");
        SetButtonPressed(Button, on);
    }
    if (!Time)
        return;
    if (auto* text = dynamic_cast<scene::Text*>(Time); text && on && !Time->visible())
        text->setText("00:00:00");
    Time->setVisible(on);
}
} // namespace

void TMainForm::VideoCapStartRecord()
{
    if (!FVideoCap || !FVideoCap->RecordStarted())
        return;
    FVideoCap->Centre();
    // The wait panel goes with the messages that wait, a stop among them: the state is shown
    // after them, as it is then.
    HideWaitMessage();
    UpdateControlButton();
    ShowRecordState(FVideoCap.get(), BtnPreview("Record"), Control("txtRecordTime"));
}

void TMainForm::VideoCapStopRecord()
{
    ShowRecordState(FVideoCap.get(), BtnPreview("Record"), Control("txtRecordTime"));
    ShowWaitMessage(L().Msg.CameraOpening);
}

void TMainForm::VideoCapRecording(int64_t TimeStamp)
{
    if (auto* t = dynamic_cast<scene::Text*>(Control("txtRecordTime")))
        t->setText(FormatRecordTime(TimeStamp));
}

void TMainForm::ToggleScreenRecord()
{
    if (FScreenRecord) {
        // A file that cannot be finished is told by the message its failure posted.
        const std::string file = ScreenRecordingFile(FScreenRecord);
        const std::string why = StopScreenRecording(std::exchange(FScreenRecord, nullptr));
        if (!why.empty())
            FScreenRecordFailure = RecordFailText(file, why);
    } else {
        const core::ScreenRect m = CurrentMonitor();
        static const int kFrames[3] = {10, 15, 20};
        const std::string file =
            MakeScreenRecordFileName(FVideoCap && FVideoCap->Recording() ? FVideoCap->RecordFilename() : std::string());
        std::string why;
        FScreenRecord = StartScreenRecording(
            {m.left, m.top, m.width(), m.height()}, file,
            kFrames[Config ? std::clamp(int(Config->Common.RecordFrame), 0, 2) : 1],
            Config && Config->MainVideo.AudioDevice != -1,
            [this] { core::postMessage(handle(), WM_SCREENRECORDFAILED); }, &why);
        if (!FScreenRecord)
            ShowMessageBox(RecordFailText(file, why));
    }
    SetButtonPressed(BtnPreview("SubRecord"), FScreenRecord != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Camera events

void TMainForm::VideoCapStartPreview()
{
    if (!FVideoCap)
        return;
    FVideoCap->Centre();
    if (HasNoStoredZoom())
        FVideoCap->SetZoom(1);
    else
        RestoreZoomAndLocation();
    HideWaitMessage();
    UpdateControlButton();
    // A preview that starts runs no recording (a stop whose end came before the start's, too).
    ShowRecordState(FVideoCap.get(), BtnPreview("Record"), Control("txtRecordTime"));
    if (auto* tb = dynamic_cast<scene::TrackBar*>(Control("tbTTS_CameraView_Zoom")))
        tb->setMax(FVideoCap->MaxZoom() * 100);
    FFIrstShow = true;
    LoadRecognizerInBackground();   // the picture is up: the start waited for nothing of it
}

void TMainForm::UpdateControlButton()
{
    // The pause button shows what the picture does now: the resume (tag 7) while the camera holds
    // it still, the pause (tag 6) otherwise. Every graph start makes the picture live again, with
    // or without a pause before. Only the tag changes, never the click handler: this runs inside
    // that button's own click.
    TvgButton* b = BtnPreview("Control");
    const bool paused = FVideoCap && FVideoCap->PreviewPaused();
    if (!b || b->tag() == (paused ? 7 : 6))
        return;
    SetButtonHint(b, paused ? L().PreviewSubMenu.Resume : L().PreviewSubMenu.Pause);
    if (CustomResource)
        CustomResource->ButtonFromResource(b, paused ? "RES_MENU_PREVIEW_RESUME" : "RES_MENU_PREVIEW_PAUSE");
    b->setTag(paused ? 7 : 6);
}

void TMainForm::VideoCapPausePreview() { UpdateControlButton(); }

void TMainForm::VideoCapResumePreview() { UpdateControlButton(); }

void TMainForm::VideoCapStopPreview()
{
    FCustomResolutionKind = crkNone;
    ShowWaitMessage(L().Msg.CameraOpening);
}

void TMainForm::VideoCapChangeFullScreen()
{
    // The camera shows its picture on the other display: the wait lasts until the first picture,
    // but only while a start is under way (a camera that did not start ends no wait, and a
    // picture that came during the switch ended it already).
    if (FVideoCap && FVideoCap->AwaitingFirstPicture())
        ShowWaitMessage(L().Msg.CameraOpening);
}

void TMainForm::VideoCapChangeZoom()
{
    if (auto* t = dynamic_cast<scene::Text*>(Control("txtZoomValue")); t && FVideoCap)
        t->setText(core::format("%d%%", roundToInt(double(FVideoCap->Zoom()) * 100)));
}

void TMainForm::VideoCapChangeFilter()
{
    if (!FVideoCap)
        return;
    TCustomVideoCap& c = *FVideoCap;
    SetButtonPressed(BtnPreview("Filter_InverColor"), c.InvertColor());
    SetButtonPressed(BtnPreview("Filter_Grayscale"), c.Grayscale());
    SetButtonPressed(BtnPreview("Filter_FlipVert"), c.Vertical());
    SetButtonPressed(BtnPreview("Filter_FlipHori"), c.Horizontal());
    if (Config && Config->Common.CaptureType == ocCaptureRect) {
        auto* capture = BtnPreview("Capture");
        if (CustomResource && capture)
            CustomResource->ButtonFromResource(capture, "RES_MENU_PREVIEW_CaptureRect");
        if (c.SelectionMode())
            SetButtonPressed(capture, true);
    }
    SetButtonPressed(BtnPreview("Filter_Rotate"), c.VideoRotate() != vrtNone);
    for (const char* n : {"Filter_Rotate", "Filter_FlipVert", "Filter_FlipHori"})
        SetControlEnabled(BtnPreview(n), !c.Support180());
    SetControlEnabled(Button("btnMenuRotate180"),
                      c.VideoRotate() == vrtNone && (FCustomMenuKind == cmkPreview || FCustomMenuKind == cmkRotate180));
    UpdateControlButton();   // a rebuilt graph runs, also after a pause
}

void TMainForm::VideoCapError()
{
    HideWaitMessage();
    // A recording whose file cannot be written (at its start, part-way or at its end) is told and
    // ended, never shown as running; the camera's own message handler is left first.
    if (FVideoCap && FVideoCap->Recording())
        core::postMessage(handle(), WM_RECORDFAILED);
    // Otherwise a start failed (a rebuilt picture, a resume, a recording): a camera that another
    // program holds or that has no room on its USB bus leaves the picture dark, and that is said.
    else if (!FClosing && !FDestroyed)
        FCameraFailure.TellLater();
}

void TMainForm::VideoCapAborted(int32_t hr) { ShowMessageBox(L().Msg.VideoAborted + core::format("(%x)", unsigned(hr))); }

void TMainForm::VideoCapDeviceLost()
{
    ShowMessageBox(L().Msg.VideoDeviceLost);
    ExitProgram(false);
}

// ---------------------------------------------------------------------------------------------
// The second camera

TsubCamera* TMainForm::FindSubCamera() const { return ::FindSubCamera(this); }

void TMainForm::ShowSubCamera()
{
    if (TsubCamera* sub = FindSubCamera()) {
        sub->bringToFront();
        return;
    }
    auto* sub = new TsubCamera(this, FEdition.Edition);
    sub->SetOnCaptured([this](TCustomVideoCap*, TvgBitmap& b) { VideoCapCapturedFrame(b); });
    sub->BusyRecordFile = [this] {
        return FVideoCap && FVideoCap->Recording() ? FVideoCap->RecordFilename() : ScreenRecordingFile(FScreenRecord);
    };
    sub->show();
}
