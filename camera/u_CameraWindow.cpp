/*
 * Supplies the shared parts of a camera window: the frameless form with its resize edges, title
 * and button rows, the video panel, and the camera control with its failure messages. SetupWindow
 * makes the panel that CreateVideoCap needs as parent, and WatchCameraLoss needs the control that
 * CreateVideoCap makes. Failed starts go through FRefused, so that one action tells them once.
 * FreeVideoCap undoes the links and ends the control, and the panel goes after it.
 */
#include "camera/u_CameraWindow.h"

#include <algorithm>

#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_systeminfo.h"
#include "foundation/work_file_names.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/rounding.h"
#include "platform/core/strings.h"
#include "platform/scene/cursors.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace core = plat::core;
namespace scene = plat::scene;
namespace ui = plat::ui;
using scene::Align;

namespace {

constexpr float kPadding = 6;

} // namespace

std::string MakeRecordingFileName(const std::string& folder, const std::string& prefix, const std::string& busy)
{
    return MakeWorkFileName(folder, prefix, ".mp4", busy);
}

// ---------------------------------------------------------------------------------------------

TCameraWindow::TCameraWindow(ui::Form* owner, TEdition edition)
    : ui::Form(owner), FEdition(edition), FRefused([this] {
          if (Language)
              ShowMessage(Language->Msg.NotSupportResolution);
      })
{
}

TCameraWindow::~TCameraWindow()
{
    // The camera control ends its preview and recording before its panel goes.
    FreeVideoCap();
    FPnlVideo.reset();
}

void TCameraWindow::FreeVideoCap()
{
    if (FFreed)
        return;
    // Set first, so that a second call, such as the destructor's, returns at once. Then the posted
    // tasks, form handlers and camera links go before the control, so that nothing reaches this
    // window while the control ends.
    FFreed = true;
    core::Dispatcher::main().cancelOwner(this);
    onShow = nullptr;
    onResize = nullptr;
    onClose = nullptr;
    onMessage = nullptr;
    onMouseDown = nullptr;
    onMouseMove = nullptr;
    FCameraLinks.clear();
    FVideoCap.reset();
}

std::string TCameraWindow::FormatRecordTime(int64_t Microseconds)
{
    // Negative times count as 0. For 3725900000 microseconds this gives 3725 s, shown as 01:02:05;
    // the fraction is cut off.
    const int64_t s = std::max<int64_t>(0, Microseconds) / 1000000;
    return core::format("%.2lld:%.2lld:%.2lld", (long long)(s / 3600), (long long)(s % 3600 / 60), (long long)(s % 60));
}

void TCameraWindow::SetButtonEnabled(TvgObject* Button, bool Enabled)
{
    if (Button)
        scene::setControlEnabled(*Button, Enabled);
}

std::string TCameraWindow::Codec() { return SystemInfo ? SystemInfo->Codec() : std::string("MJPG"); }

int TCameraWindow::RecordFrameRate()
{
    // Without a Config the medium setting applies, which gives 25 by way of the default case.
    switch (Config ? Config->Common.RecordFrame : vrfMedium) {
    case vrfLow: return 20;
    case vrfHigh: return 30;
    default: return 25;
    }
}

TVideoRotationType TCameraWindow::NextRotation(TVideoRotationType current)
{
    // Steps by adding one, so the enumerators must stay consecutive from vrtNone to vrt270; after
    // the last it starts over.
    return current < vrt270 ? TVideoRotationType(int(current) + 1) : vrtNone;
}

int ResizeEdgeAt(int X, int Y, int w, int h, const scene::Bounds& p, int* cursor)
{
    // The first hit wins, so the corners must stand before the sides. In an 800 by 600 window with
    // padding 6, the point (3, 597) lies in both the left and the bottom strip and gives 7, not 1
    // or 6. The top has no zone.
    const struct { bool hit; int cur; int edge; } zones[] = {
        {X < p.left && Y > h - p.bottom, scene::cursor::SizeNESW, 7},
        {X > w - p.right && Y > h - p.bottom, scene::cursor::SizeNWSE, 8},
        {X > w - p.right, scene::cursor::SizeWE, 2},
        {X < p.left, scene::cursor::SizeWE, 1},
        {Y > h - p.bottom, scene::cursor::SizeNS, 6},
    };
    for (const auto& z : zones)
        if (z.hit) {
            if (cursor)
                *cursor = z.cur;
            return z.edge;
        }
    return 0;
}

int TCameraWindow::EdgeAt(int X, int Y, int* cursor) const
{
    // A maximised or minimised window has no edges to drag.
    if (windowState() != ui::WindowState::Normal)
        return 0;
    return ResizeEdgeAt(X, Y, width(), height(), padding(), cursor);
}

void TCameraWindow::FormMouseMove(int X, int Y)
{
    if (windowState() != ui::WindowState::Normal)
        return;
    // Reset first, so that the resize cursor goes away once the mouse leaves the edge.
    setCursor(scene::cursor::Default);
    int cur = scene::cursor::Default;
    if (EdgeAt(X, Y, &cur))
        setCursor(cur);
}

void TCameraWindow::FormMouseDown(int X, int Y)
{
    int cur = scene::cursor::Default;
    const int edge = EdgeAt(X, Y, &cur);
    if (!edge)
        return;
    setCursor(cur);
    // EdgeAt's numbers are cast straight to SizeEdge, so the two must agree. The video is laid out
    // again after the call returns.
    startSystemResize(ui::SizeEdge(edge));
    LayoutVideo();
}

void TCameraWindow::ShowMessage(const std::string& Text)
{
    ui::MessageRequest r;
    r.text = Text;
    r.caption = ui::Application::instance() ? ui::Application::instance()->title() : std::string();
    r.buttons = {ui::mrOk};
    r.owner = this;
    ui::dialogs().message(r);
}

TvgButton* TCameraWindow::AddButton(TvgObject* parent, const std::string& name, float w, float h, int tag,
                                    std::function<void(TvgObject&)> handler, const std::string& picture,
                                    const std::string& hint, Align align)
{
    auto* b = Add<TvgButton>(parent, name);
    b->setSize(w, h);
    b->setAlign(align);
    b->setTag(tag);
    b->setCanFocus(false);
    b->onClick = std::move(handler);
    b->setHint(hint);
    SetButtonPictures(b, picture);
    return b;
}

void TCameraWindow::SetButtonPictures(TvgButton* button, const std::string& picture)
{
    if (!button)
        return;
    // Without CustomResource the button only keeps the picture's name in its tag string.
    if (CustomResource)
        CustomResource->ButtonFromResource(button, picture);
    else
        button->setTagString(picture);
    button->picturesChanged();
}

TvgObject* TCameraWindow::AddTitleRow(TvgObject& root, const std::string& titlePicture, float titleWidth)
{
    auto* row = Add<scene::Layout>(&root, "LayoutTitle");
    row->setHeight(20);
    row->setAlign(Align::Top);
    auto* title = Add<scene::Image>(row, "imgTitle");
    title->setAlign(Align::Left);
    title->setWidth(titleWidth);
    title->setPadding({0, 1.5f, 0, 1.5f});
    title->setWrapMode(scene::WrapMode::Center);
    title->setHitTest(false);
    if (CustomResource)
        CustomResource->LoadFromResource(&title->bitmap(), titlePicture);
    return row;
}

TvgObject* TCameraWindow::AddButtonRow(TvgObject& root, const std::string& rowName, const std::string& layoutName,
                                       float height)
{
    auto* row = Add<scene::Layout>(&root, rowName);
    row->setHeight(height);
    row->setAlign(Align::Bottom);
    auto* layout = Add<scene::Layout>(row, layoutName);
    layout->setSize(42, 42);
    layout->setAlign(Align::Center);
    return layout;
}

void TCameraWindow::FitButtonRow(TvgObject* layout)
{
    // Each child counts 42 wide, so five buttons make 210. Call this after the last button was
    // added, as the width does not follow later ones.
    layout->setWidth(42.0f * float(layout->childCount()));
}

void TCameraWindow::SetupWindow(const std::string& caption, int clientWidth, int clientHeight)
{
    setCaption(caption);
    setFrameless(true);
    setColor(kCameraWindowColor);
    setPadding({kPadding, kPadding, kPadding, kPadding});
    setClientSize(clientWidth, clientHeight);
    scene().setFill(kCameraWindowColor);
    sceneHost();
    // The panel has to exist before CreateVideoCap, which dereferences it.
    FPnlVideo = std::make_unique<ui::Panel>(*this);
    FPnlVideo->setColor(plat::gfx::kBlack);
    onMouseDown = [this](ui::Form&, scene::MouseButton b, scene::ShiftState, int x, int y) {
        if (b == scene::MouseButton::Left)
            FormMouseDown(x, y);
    };
    onMouseMove = [this](ui::Form&, scene::ShiftState, int x, int y) { FormMouseMove(x, y); };
    // Comes after setClientSize, because centring uses the window's final bounds.
    CentreOnOwner();
}

void TCameraWindow::CentreOnOwner()
{
    Form* o = owner();
    if (!o)
        return;
    const core::ScreenRect ob = o->bounds(), b = bounds();
    // An owner at left 100 and 1000 wide puts a 400 wide window at 100 + (1000 - 400) / 2 = 400. A
    // window wider than its owner sticks out evenly on both sides.
    setBounds(ob.left + (ob.width() - b.width()) / 2, ob.top + (ob.height() - b.height()) / 2, b.width(), b.height());
}

bool TCameraWindow::CreateVideoCap()
{
    FVideoCap = std::make_unique<TCustomVideoCap>(TCustomCameraType::cct8M, FEdition);
    FVideoCap->SetParent(*FPnlVideo);
    FVideoCap->Init();
    FVideoCap->SetAspectRatio(false);
    FVideoCap->SetStretchMode(true);
    FVideoCap->SetEnableMouseEvent(false);
    // On false the control is kept, so BindSettingsCamera can be tried again, for instance with
    // another device chosen.
    if (BindSettingsCamera())
        return true;
    // A second camera that is not chosen or not plugged in: said plainly rather than as an
    // unsupported size.
    TellIfNoCamera();
    return false;
}

bool TCameraWindow::BindSettingsCamera()
{
    if (!FVideoCap)
        return false;
    // Without a Config the device is 1, the second one, as indices count from 0.
    const int device = Config ? Config->SubVideo.VideoDevice : 1;
    FVideoCap->SetVideoDeviceIndex(device);
    FVideoCap->SetAudioDeviceIndex(Config ? Config->SubVideo.AudioDevice : 1);
    if (HasCamera())
        return true;
    core::debugLog("Second camera not found: device " + std::to_string(device) + " of " +
                   std::to_string(FVideoCap->VideoDeviceCount()));
    return false;
}

// Compares the chosen index with the number of devices: index 1 needs a count of at least 2, and a
// negative index means no camera.
bool TCameraWindow::HasCamera() const
{
    if (!FVideoCap)
        return false;
    const int device = FVideoCap->VideoDeviceIndex();
    return device >= 0 && device < FVideoCap->VideoDeviceCount();
}

bool TCameraWindow::TellIfNoCamera()
{
    if (HasCamera())
        return false;
    // FirstTelling marks the action as told, so a start failure raised later in the same action
    // adds no second message. The result is true for a missing camera whether or not a message was
    // shown.
    if (FRefused.FirstTelling() && Language)
        ShowMessage(Language->Msg.NotFoundCamera);
    return true;
}

// Call only after CreateVideoCap, since the control is used here without a check.
void TCameraWindow::WatchCameraLoss()
{
    Hook(FVideoCap->OnAborted, [this](TCustomVideoCap*, int32_t hr) {
        // Runs before the message box, so that the window has already dealt with the loss while
        // the box is open. The cast to unsigned prints a negative code as plain hex: -1 becomes
        // (ffffffff).
        CameraLost();
        if (Language)
            ShowMessage(Language->Msg.VideoAborted + core::format("(%x)", unsigned(hr)));
    });
    // A still that does not come (the camera is held by another program, or sends nothing). A
    // control without a camera fails for that alone, which the action that asked has told.
    Hook(FVideoCap->OnCaptureFailed, [this](TCustomVideoCap*) {
        if (HasCamera())
            FRefused.TellLater();
    });
    Hook(FVideoCap->OnDeviceLost, [this](TCustomVideoCap*) {
        CameraLost();
        if (Language)
            ShowMessage(Language->Msg.VideoDeviceLost);
    });
    // An error outside a recording is a start that failed (the preview, a resume or a recording
    // the camera would not run): told once for the action. An error during a recording is a file
    // that cannot be written (its folder gone, the disk full, at the start, part-way or at its
    // end): told, ended, and the preview back, once the camera's own message handler is left.
    Hook(FVideoCap->OnError, [this](TCustomVideoCap* cap) {
        if (!cap->Recording()) {
            if (HasCamera())
                FRefused.TellLater();
            return;
        }
        // Posted with this as owner, so that FreeVideoCap can cancel it before the captured
        // pointer goes stale.
        core::Dispatcher::main().post(
            [this] {
                if (!FVideoCap)
                    return;
                // Checked again because the state may have changed between the post and this run.
                // The failure message below is shown in both cases.
                if (FVideoCap->Recording()) {   // else a stop already ended it
                    CameraLost();
                    FVideoCap->StopRecord();
                    FVideoCap->StartPreview();
                }
                if (Language)
                    ShowMessage(Language->Msg.RecordFail);
            },
            this);
    });
}

void TCameraWindow::PlaceVideo(TvgObject* area, float shift)
{
    if (!area || !FPnlVideo)
        return;
    const scene::Rect r = area->absoluteRect();
    const scene::Bounds& pad = padding();
    // Position is rounded and then moved in by the padding: a left of 10.4 with no shift and
    // padding 6 gives 16. Width and height are cut to whole pixels, so 300.7 becomes 300.
    const int left = core::roundToInt(r.left + shift) + int(pad.left);
    const int top = core::roundToInt(r.top + shift) + int(pad.top);
    FPnlVideo->setBounds(left, top, int(r.width()), int(r.height()));
    if (FVideoCap)
        FVideoCap->ResizeWindow();
}

void TCameraWindow::RotateVideo(TvgButton* button)
{
    if (!FVideoCap)
        return;
    const TVideoRotationType next = NextRotation(FVideoCap->VideoRotate());
    if (button) {
        // Back at no rotation the button gets its normal picture again, loaded by its tag string
        // with "_N" added. While the video is turned it shows its pressed picture.
        if (next == vrtNone) {
            if (CustomResource)
                CustomResource->LoadFromResource(&button->bitmap(), button->tagString() + "_N");
        } else {
            button->bitmap() = button->bitmapDown();
        }
        button->picturesChanged();
    }
    FVideoCap->SetVideoRotate(next);
}

// True means the caller must not start recording, and the user has been told if a Language is set.
// Any rotation other than these two, or no camera control, lets the recording go on.
bool TCameraWindow::RefuseTurnedRecording()
{
    const TVideoRotationType r = FVideoCap ? FVideoCap->VideoRotate() : vrtNone;
    if (r != vrt90 && r != vrt270)
        return false;
    if (Language)
        ShowMessage(Language->Msg.RecordFailRotate);
    return true;
}

void TCameraWindow::TitleClose() { close(); }

void TCameraWindow::TitleToggleSize()
{
    // Any state but maximised becomes maximised, so only a maximised window goes back to normal.
    setWindowState(windowState() == ui::WindowState::Maximized ? ui::WindowState::Normal : ui::WindowState::Maximized);
}
