#include "app/u_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_common.h"
#include "foundation/u_systeminfo.h"
#include "foundation/u_vgTextProc.h"
#include "app/u_Setting.h"
#include "app/u_capturenames.h"
#include "camera/u_CameraWindow.h"
#include "camera/u_cctv.h"
#include "app/u_CustomFFMpegPlayer.h"
#include "camera/u_subCam.h"
#include "camera/u_Recognizer.h"
#include "app/u_screenrecording.h"
#include "board/u_KESTACanvas.h"
#include "overlay/u_CustomBlind.h"
#include "overlay/u_CustomSpotlight.h"
#include "platform/gfx/codec.h"
#include "platform/scene/viewers.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/process.h"
#include "platform/core/program_dir.h"
#include "platform/core/monitors.h"
#include "platform/core/paths.h"
#include "platform/core/strings.h"
#include "platform/media/record/mixer.h"
#include "platform/media/record/wave_in.h"
#include "platform/scene/cursors.h"
#include "platform/scene/host.h"
#include "platform/sys/power.h"
#include "platform/ui/application.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;

const char* const ProgramVersion = "v9.5";
TMainForm* MainForm = nullptr;

namespace {
constexpr gfx::Color32 kFrameColour = gfx::argb(255, 0xD1, 0xD2, 0xD4);   // $D4D2D1 in blue-green-red
constexpr float kButton = 42;
constexpr float kPopupButton = 30;
// Virtual-key codes of the hot keys.
constexpr int kVirtualReturn = 0x0D;
constexpr int kVirtualSpace = 0x20;
constexpr int kVirtualUp = 0x26;
constexpr int kVirtualDown = 0x28;
constexpr int kVirtualF5 = 0x74;
constexpr int kVirtualF10 = 0x79;
const TPoint kNoLocation{-2147483647, -2147483647};

std::string SearchAppPath() { return GetProgramFilesPath() + "Teravo/Scanlo/Scanlo"; }
std::string EditorPath() { return GetProgramFilesPath() + "Velmar/Velmar Editor Professional/VelmarEditorPro"; }

const TLanguage& L() { return *Language; }

// Clears the busy flag when an action ends, however it ends.
struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

int Round(double v) { return int(core::roundHalfEven(v)); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Button helpers

void BindButton(TvgButton* button, int tag, std::function<void(TvgObject&)> handler)
{
    if (!button)
        return;
    button->setTag(tag);
    button->onClick = std::move(handler);
    button->setCanFocus(false);
}

void BindHoldButton(TvgButton* button, int tag,
                    std::function<void(TvgObject&, MouseButton, scene::ShiftState, float, float)> down,
                    std::function<void(TvgObject&, MouseButton, scene::ShiftState, float, float)> up)
{
    if (!button)
        return;
    button->setTag(tag);
    button->onMouseDown = std::move(down);
    button->onMouseUp = std::move(up);
    button->setCanFocus(false);
}

void SetButtonPressed(TvgButton* button, bool flag)
{
    if (!button)
        return;
    if (flag)
        button->bitmap() = button->bitmapDown();
    else if (CustomResource)
        CustomResource->LoadFromResource(&button->bitmap(), button->tagString() + "_N");
    button->picturesChanged();
}

void SetButtonHighlighted(TvgButton* button, bool flag)
{
    if (!button)
        return;
    if (flag)
        button->bitmap() = button->bitmapHot();
    else if (CustomResource)
        CustomResource->LoadFromResource(&button->bitmap(), button->tagString() + "_N");
    button->picturesChanged();
}

void SetControlEnabled(TvgObject* control, bool flag)
{
    if (!control)
        return;
    control->setHitTest(flag);
    control->setEnabled(flag);
    control->setOpacity(flag ? 1.0f : 0.5f);
}

void FitPopupWidth(TvgPopup* popup)
{
    if (!popup)
        return;
    float w = 0;
    for (TvgObject* c : popup->content().children())
        if (auto* b = dynamic_cast<TvgButton*>(c); b && b->visible())
            w += float(b->shownBitmap().width());
    popup->setWidth(w);
}

void SetButtonHint(TvgObject* button, const std::string& text)
{
    if (button)
        button->setHint(text);
}

int ShowButtonsDialog(const std::string& Msg, ui::DialogType DlgType, const std::vector<int>& Buttons,
                      const std::vector<std::string>& Captions, ui::Form* owner)
{
    ui::MessageRequest r;
    r.text = Msg;
    r.caption = CurrentEdition().ProductName;
    r.type = DlgType;
    r.buttons = Buttons;
    r.buttonTexts = Captions;
    r.owner = owner;
    return ui::dialogs().message(r);
}

bool AskYesNoCancel(const std::string& Text, ui::Form* owner)
{
    return ShowButtonsDialog(Text, ui::DialogType::Custom, {ui::mrYes, ui::mrNo},
                             {L().Common.btnYes, L().Common.btnNo, L().Common.btnCancel}, owner) == ui::mrYes;
}

void ShowNotSetDialog(ui::Form* owner)
{
    ShowButtonsDialog(L().Msg.NotSetting, ui::DialogType::Information, {ui::mrOk}, {L().PreviewSubMenu.Setting},
                      owner);
}

bool IsOnACPower() { return sys::powerSource().acLine() != sys::AcLine::Offline; }

// ---------------------------------------------------------------------------------------------
// Construction of the window's controls

template <class T>
T* TMainForm::Add(TvgObject* parent, const std::string& name)
{
    T* o = new T(parent);
    o->setName(name);
    Register(o);
    return o;
}

void TMainForm::Register(TvgObject* o)
{
    if (!o->name().empty())
        FControls[o->name()] = o;
}

TvgButton* TMainForm::AddButton(TvgObject* parent, const std::string& name, float width, float height)
{
    auto* b = Add<TvgButton>(parent, name);
    b->setSize(width, height);
    b->setAlign(Align::Left);
    b->setPadding({1, 1, 1, 1});
    b->setCanFocus(false);
    return b;
}

TvgPopup* TMainForm::AddPopup(TvgObject* parent, const std::string& name)
{
    auto* p = Add<TvgPopup>(parent, name);
    p->setSize(kPopupButton, kPopupButton);
    p->setVisible(false);
    return p;
}

TvgObject* TMainForm::Control(const std::string& name) const
{
    auto it = FControls.find(name);
    return it == FControls.end() ? nullptr : it->second;
}

TvgButton* TMainForm::Button(const std::string& name) const { return dynamic_cast<TvgButton*>(Control(name)); }
TvgPopup* TMainForm::PopupByName(const std::string& name) const { return dynamic_cast<TvgPopup*>(Control(name)); }
TvgButton* TMainForm::BtnPreview(const char* suffix) const { return Button(std::string("btnMenuPreview_") + suffix); }

void TMainForm::BuildTitleBar(TvgObject& root)
{
    auto* title = Add<scene::Layout>(&root, "LayoutTitle");
    title->setAlign(Align::Top);
    title->setHeight(20);
    title->setHitTest(true);
    title->onMouseDown = [this](TvgObject&, MouseButton b, scene::ShiftState, float x, float y) { LayoutTitleMouseDown(b, x, y); };
    title->onMouseMove = [this](TvgObject&, scene::ShiftState, float x, float y) { LayoutTitleMouseMove(x, y); };
    title->onMouseUp = [this](TvgObject&, MouseButton, scene::ShiftState, float, float) { LayoutTitleMouseUp(); };
    title->onDblClick = [this](TvgObject&) {
        Dispatch(777, false, [this] { SetCustomWindowState(FCustomWindowState == cwsMax ? cwsNormal : cwsMax); });
    };
    auto* logo = Add<scene::Image>(title, "imgTitle");
    logo->setAlign(Align::Left);
    logo->setWidth(86);
    logo->setHitTest(false);
    logo->setPadding({4, 1, 0, 1});
    auto* version = Add<scene::Text>(title, "txtVersion");
    version->setAlign(Align::Left);
    version->setWidth(48);
    version->setHitTest(false);
    version->setAlignment(gfx::TextAlign::Leading, gfx::TextAlign::Center);
    for (const char* n : {"btnExit", "btnFormSize", "btnMinimize"}) {
        auto* b = AddButton(title, n, 20, 20);
        b->setAlign(Align::Right);
        b->setPadding({1, 0, 1, 0});
    }
    auto* image1 = Add<scene::Image>(title, "Image1");
    image1->setAlign(Align::Right);
    image1->setWidth(4);
    image1->setHitTest(false);
    // The product name in the middle of the title bar: a borderless window shows its caption here.
    auto* caption = Add<scene::Text>(title, "txtCaption");
    caption->setAlign(Align::Client);
    caption->setHitTest(false);
    gfx::Font f;
    f.size = 12;
    f.bold = true;
    caption->setFont(f);
    caption->setColor(gfx::argb(255, 0x33, 0x3B, 0x47));
}

void TMainForm::BuildToolbars(TvgObject& root)
{
    auto* bar = Add<scene::Rectangle>(&root, "RectToolbar");
    bar->setAlign(Align::Top);
    bar->setHeight(44);
    bar->setFill(kFrameColour);
    bar->setStrokeStyle(gfx::BrushStyle::None);

    auto* menus = Add<scene::Layout>(bar, "LayoutMenus");
    menus->setAlign(Align::Right);
    menus->setWidth(4 * kButton + 22);
    menus->setPadding({4, 0, 0, 0});
    auto* align = Add<scene::Layout>(menus, "LayoutAlign");
    align->setAlign(Align::Right);
    align->setWidth(22);
    auto* up = AddButton(align, "btnToolbarUp", 20, 20);
    up->setAlign(Align::None);
    up->setBounds(1, 1, 20, 20);
    auto* down = AddButton(align, "btnToolbarDown", 20, 20);
    down->setAlign(Align::None);
    down->setBounds(1, 23, 20, 20);
    for (const char* n : {"btnMenuRotate180", "btnMenuDraw", "btnMenuPlayer", "btnMenuAdvanced"})
        AddButton(menus, n);

    auto* l3 = Add<scene::Layout>(bar, "Layout3");
    l3->setAlign(Align::Right);
    l3->setWidth(112);
    auto* res = Add<scene::Image>(l3, "imgResolution");
    res->setAlign(Align::Left);
    res->setWidth(42);
    res->setWrapMode(scene::WrapMode::Center);
    auto* img3 = Add<scene::Image>(l3, "Image3");
    img3->setAlign(Align::Left);
    img3->setWidth(4);
    img3->setHitTest(false);
    auto* zoom = Add<scene::Text>(l3, "txtZoomValue");
    zoom->setAlign(Align::Client);
    zoom->setText("100%");
    zoom->setHitTest(false);

    // The preview toolbar and its popups.
    auto* preview = Add<scene::Layout>(bar, "LayoutMenuPreview");
    preview->setAlign(Align::Client);
    for (const char* n : {"AF", "Focus", "Control", "Capture", "Fit", "Filter", "ZoomIn", "ZoomOut", "SubCam", "Compare",
                          "Record", "SubRecord", "TransPen", "SubTool", "Resolution", "Book", "Setting", "AI", "UTube",
                          "Editor", "Monitor"})
        AddButton(preview, std::string("btnMenuPreview_") + n);
    auto* recordTime = Add<scene::Text>(preview, "txtRecordTime");
    recordTime->setAlign(Align::Left);
    recordTime->setWidth(70);
    recordTime->setText("00:00:00");
    recordTime->setVisible(false);

    auto addPopupButtons = [this](TvgPopup* p, std::initializer_list<const char*> names) {
        for (const char* n : names)
            AddButton(&p->content(), n, kPopupButton, kPopupButton);
    };
    auto* focus = AddPopup(preview, "PopupPreview_Focus");
    {
        auto* af = AddButton(&focus->content(), "btnMenuPreview_Focus_af", kPopupButton, kPopupButton);
        af->setAlign(Align::Top);
        auto* upB = AddButton(&focus->content(), "btnMenuPreview_Focus_mf_Up", kPopupButton, kPopupButton);
        upB->setAlign(Align::Top);
        auto* downB = AddButton(&focus->content(), "btnMenuPreview_Focus_mf_Down", kPopupButton, kPopupButton);
        downB->setAlign(Align::Bottom);
        auto* rect = Add<scene::Rectangle>(&focus->content(), "RectMF");
        rect->setAlign(Align::Client);
        rect->setFill(gfx::kWhite);
        auto* track = Add<scene::TrackBar>(rect, "tbFocus");
        track->setOrientation(scene::Orientation::Vertical);
        track->setAlign(Align::Client);
        focus->setSize(kPopupButton, 200);
    }
    auto* filter = AddPopup(preview, "PopupPreview_Filter");
    addPopupButtons(filter, {"btnMenuPreview_Filter_InverColor", "btnMenuPreview_Filter_Grayscale",
                             "btnMenuPreview_Filter_FlipHori", "btnMenuPreview_Filter_FlipVert",
                             "btnMenuPreview_Filter_Rotate"});
    filter->setStaysOpen(true);
    auto* transpen = AddPopup(preview, "PopupPreview_Transpen");
    addPopupButtons(transpen, {"btnMenuPreview_Transpen_Camera", "btnMenuPreview_Transpen_windows"});
    auto* resolution = AddPopup(preview, "PopupPreview_Resolution");
    addPopupButtons(resolution, {"btnMenuPreview_Resolution_HD", "btnMenuPreview_Resolution_FHD",
                                 "btnMenuPreview_Resolution_UHD", "btnMenuPreview_Resolution_Custom"});
    auto* record = AddPopup(preview, "PopupPreview_Record");
    addPopupButtons(record, {"btnMenuPreview_Record_HD", "btnMenuPreview_Record_FHD", "btnMenuPreview_Record_Rotate"});

    // The drawing toolbar and its popups.
    auto* draw = Add<scene::Layout>(bar, "LayoutMenuDraw");
    draw->setAlign(Align::Client);
    for (const char* n : {"Open", "Save", "Undo", "Redo", "Cut", "Paste", "Print", "PenTool", "PenWidth", "PenColor",
                          "EraserTool", "ShapeTool", "InputText", "Exit"})
        AddButton(draw, std::string("btnMenuDraw_") + n);
    addPopupButtons(AddPopup(draw, "PopupDraw_PenTool"), {"btnMenuDraw_PenTool_Pen", "btnMenuDraw_PenTool_Marker"});
    addPopupButtons(AddPopup(draw, "PopupDraw_PenWidth"),
                    {"btnMenuDraw_PenWidth_1", "btnMenuDraw_PenWidth_2", "btnMenuDraw_PenWidth_3",
                     "btnMenuDraw_PenWidth_4", "btnMenuDraw_PenWidth_5"});
    addPopupButtons(AddPopup(draw, "PopupDraw_EraserTool"),
                    {"btnMenuDraw_EraserTool_Normal", "btnMenuDraw_EraserTool_Rect", "btnMenuDraw_EraserTool_All"});
    addPopupButtons(AddPopup(draw, "PopupDraw_ShapeTool"),
                    {"btnMenuDraw_ShapeTool_line", "btnMenuDraw_ShapeTool_Rect", "btnMenuDraw_ShapeTool_Ellipse",
                     "btnMenuDraw_ShapeTool_Triangle"});

    auto* player = Add<scene::Layout>(bar, "LayoutMenuPlayer");
    player->setAlign(Align::Client);
    for (const char* n : {"Open", "Capture", "FullScreen", "PlayPause", "Stop", "Rewind", "Forward", "Exit"})
        AddButton(player, std::string("btnMenuPlayer_") + n);

    auto* advanced = Add<scene::Layout>(bar, "LayoutMenuAdvanced");
    advanced->setAlign(Align::Client);
    for (const char* n : {"Focus", "CCTV", "Moxel", "TTS", "TTSBack", "Exit"})
        AddButton(advanced, std::string("btnMenuAdvanced_") + n);
}

void TMainForm::BuildBody(TvgObject& root)
{
    auto* body = Add<scene::Rectangle>(&root, "RectBody");
    body->setAlign(Align::Client);
    body->setFill(gfx::kWhite);
    body->setStrokeStyle(gfx::BrushStyle::None);

    auto* list = Add<scene::Layout>(body, "layoutCaptureList");
    list->setAlign(Align::Right);
    list->setWidth(180);
    auto* header = Add<scene::Rectangle>(list, "Rectangle10");
    header->setAlign(Align::Top);
    header->setHeight(24);
    header->setStrokeStyle(gfx::BrushStyle::None);
    auto* headerText = Add<scene::Text>(header, "txtCapturePreview");
    headerText->setAlign(Align::Client);
    auto* close = AddButton(header, "btnCaptureListClose", 20, 20);
    close->setAlign(Align::Right);
    close->onClick = [this](TvgObject&) { Dispatch(0, false, [this] { SetCaptureListVisible(false); }); };
    auto* thumbs = Add<scene::ImageListBox>(list, "lbCaptureList");
    thumbs->setAlign(Align::Client);
    thumbs->setItemHeight(100);
    thumbs->onDblClick = [this](TvgObject&) { lbCaptureListDblClick(); };

    auto* compare = Add<scene::Layout>(body, "LayoutCompare");
    compare->setAlign(Align::Left);
    compare->setWidth(400);
    compare->setClipChildren(true);
    compare->setVisible(false);
    auto* splitter = Add<scene::Rectangle>(body, "SplitterCompare");
    splitter->setAlign(Align::Left);
    splitter->setWidth(4);
    splitter->setVisible(false);
    auto* cmpImage = Add<scene::Layout>(compare, "LayoutCompareMenuImage");
    cmpImage->setAlign(Align::Client);
    auto* cmpImageMenu = Add<scene::Rectangle>(cmpImage, "RectCompareMenu");
    cmpImageMenu->setAlign(Align::Top);
    cmpImageMenu->setHeight(kButton + 2);
    for (const char* n : {"Open", "IE", "Rotate", "Close"})
        AddButton(cmpImageMenu, std::string("btnCompareMenuImage_") + n);
    Add<scene::Image>(cmpImage, "ivCompare")->setAlign(Align::Client);
    auto* cmpIE = Add<scene::Layout>(compare, "LayoutCompareMenuIE");
    cmpIE->setAlign(Align::Client);
    cmpIE->setVisible(false);
    auto* wbMenu = Add<scene::Rectangle>(cmpIE, "RectWbMenu");
    wbMenu->setAlign(Align::Top);
    wbMenu->setHeight(kButton + 2);
    for (const char* n : {"Back", "Forward", "Go", "Close"})
        AddButton(wbMenu, std::string("btnCompareMenuIE_") + n);
    Add<scene::Layout>(wbMenu, "NonVGLayout1")->setAlign(Align::Client);
    Add<scene::Layout>(cmpIE, "layoutWB")->setAlign(Align::Client);

    Add<scene::Layout>(body, "layoutPreview")->setAlign(Align::Client);
    Add<scene::Layout>(body, "LayoutCanvas")->setAlign(Align::Client);
    auto* player = Add<scene::Rectangle>(body, "LayoutPlayer");
    player->setAlign(Align::Client);
    player->setFill(gfx::kWhite);
    player->setStrokeStyle(gfx::BrushStyle::None);
    auto* controls = Add<scene::Layout>(player, "LayoutPlayer_Controls");
    controls->setAlign(Align::Bottom);
    controls->setHeight(30);
    auto* speaker = Add<scene::Image>(controls, "imgPlayerSpeaker");
    speaker->setAlign(Align::Right);
    speaker->setWidth(30);
    auto* volume = Add<scene::TrackBar>(controls, "tbPlayer_Volume");
    volume->setAlign(Align::Right);
    volume->setWidth(100);
    auto* playTime = Add<scene::Text>(controls, "txtPlayer_PlayTime");
    playTime->setText("00:00:00 / 00:00:00");
    playTime->setAlign(Align::Right);
    playTime->setWidth(140);
    Add<scene::TrackBar>(controls, "tbPlayer_Frameposition")->setAlign(Align::Client);
    Add<scene::Layout>(player, "LayoutPlayer_Screen")->setAlign(Align::Client);

    // The text-to-speech panel: hidden for good; only its names are kept.
    auto* tts = Add<scene::Layout>(body, "LayoutTTS");
    tts->setAlign(Align::Client);
    tts->setVisible(false);
    Add<scene::Image>(tts, "imgTTS_TextView_Title");
    for (const char* n : {"btnTTS_TextView_Close", "btnTTS_TextView_Play", "btnTTS_TextView_Pause", "btnTTS_TextView_Stop",
                          "btnTTS_TextView_Open", "btnTTS_TextView_Save", "btnTTS_TextView_Record", "btnTTS_TextView_Font",
                          "btnTTS_CameraView_Open", "btnTTS_CameraView_100", "btnTTS_CameraView_ToText"})
        AddButton(tts, n);
    for (const char* n : {"txtTTS_TextView_Voice", "txtTTS_TextView_Option", "chkTTS_TextView_Option_Parentheses",
                          "chkTTS_TextView_Option_Line", "txtTTS_TextView_Speed", "txtTTS_TextView_Repeat",
                          "txtTTS_TextView_Volume", "txtTTS_TextView_Repeat_max", "moTTS_TextView_Text"})
        Add<scene::Text>(tts, n);
    Add<scene::Image>(tts, "ivTTS_CameraView_Image");
    Add<scene::TrackBar>(tts, "tbTTS_CameraView_Zoom");
}

void TMainForm::BuildWaitPanel()
{
    FLblWaiting = std::make_unique<ui::Panel>(*this);
    FLblWaiting->setBounds(0, 0, 420, 64);
    auto& msgRoot = FLblWaiting->scene().root();
    auto* rect = new scene::Rectangle(&msgRoot);
    rect->setAlign(Align::Client);
    rect->setFill(gfx::argb(0xFF, 0x00, 0xA1, 0xE4));
    rect->setStrokeStyle(gfx::BrushStyle::None);
    FTxtMsg = new scene::Text(rect);
    FTxtMsg->setName("txtMsg");
    FTxtMsg->setAlign(Align::Client);
    FTxtMsg->setColor(gfx::kWhite);
    gfx::Font f;
    f.size = 15;
    f.bold = true;
    FTxtMsg->setFont(f);
    FLblWaiting->setVisible(false);
}

void TMainForm::BuildForm()
{
    setFrameless(true);
    setClientSize(1336, 760);
    setMinimumSize(640, 480);
    setPadding({6, 6, 6, 6});
    auto& root = scene().root();
    root.setName("Root1");
    BuildTitleBar(root);
    BuildToolbars(root);
    BuildBody(root);
    FPnlVideo = std::make_unique<ui::Panel>(*this);
    FPnlVideo->setColor(gfx::kBlack);
    FPnlWB = std::make_unique<ui::Panel>(*this);
    FPnlWB->setVisible(false);
    BuildWaitPanel();

    onShow = [this](ui::Form&) { FormShow(); };
    onResize = [this](ui::Form&) { FormResize(); };
    onMouseDown = [this](ui::Form&, MouseButton b, scene::ShiftState, int x, int y) {
        if (b == MouseButton::Left)
            FormMouseDown(x, y);
        else if (b == MouseButton::Right)
            FormRightMouseDown(x, y);
    };
    onMouseMove = [this](ui::Form&, scene::ShiftState, int x, int y) { FormMouseMove(x, y); };
    onMessage = [this](const core::Message& m) -> intptr_t {
        if (FClosing)
            return 0;
        switch (m.id) {
        case WM_AFTERSHOW: WMAfterShow(); break;
        case WM_FIRSTFOCUS: WMFirstFocus(); break;
        case WM_AUTOFOCUS: WMAutofocus(); break;
        case WM_CLOSECAPTURELIST: SetCaptureListVisible(false); break;
        case WM_OPENPLAYERFILE:
            // Posted on entering player mode; the mode may have changed meanwhile.
            if (!FBusy && FCustomMenuKind == cmkPlayer) {
                BusyGuard busy(FBusy);
                WMPlayerOpen();
            }
            break;
        case WM_STARTRECORD:
            if (!FBusy) {
                BusyGuard busy(FBusy);
                StartRecord(int(m.wParam));
            }
            break;
        case WM_RECORDFAILED:
            if (FVideoCap && FVideoCap->Recording()) {
                ShowMessageBox(L().Msg.RecordFail);
                StopRecord();
            }
            break;
        default: break;
        }
        return 0;
    };
}

// ---------------------------------------------------------------------------------------------
// Start and end

TMainForm::TMainForm(const TEditionInfo& edition) : FEdition(edition)
{
    MainForm = this;
    Halt = [](int code) {
        if (auto* app = ui::Application::instance())
            app->halt(code);
        std::_Exit(code);
    };
    BuildForm();
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::AdvanceSplash()
{
    ++FSplashSteps;
    if (FSplash)
        FSplash->Process();
}

void TMainForm::FormCreate()
{
    if (auto* af = BtnPreview("AF"))
        af->setVisible(false);
    ApplyMicVolume();
    if (!IsOnACPower())
        ShowMessageBox(L().Msg.BatteryWarning);
    FSplash = std::make_unique<TSplashForm>(this);
    FSplash->show();
    if (auto* app = ui::Application::instance())
        app->processMessages();
    auto& mons = core::monitors();
    const core::ScreenRect screen = mons.bounds(mons.primaryIndex());
    setBounds(screen.left + screen.width() / 2 - width() / 2, screen.top + screen.height() / 2 - height() / 2, width(),
              height());
    if (auto* app = ui::Application::instance())
        app->setTitle(FEdition.ProductName);
    setCaption(FEdition.ProductName);
    if (auto* t = dynamic_cast<scene::Text*>(Control("txtCaption")))
        t->setText(FEdition.ProductName);
    InitVariables();
    AdvanceSplash();
    LoadButtonBitmaps();
    AdvanceSplash();
    if (FVideoCap && FVideoCap->Init())
        FVideoCap->SetAspectRatio(true);
    AdvanceSplash();
    SetCaptions();
    AdvanceSplash();
    InitLayout();
    AdvanceSplash();
}

void TMainForm::InitVariables()
{
    FOldFit = 0;
    FEnableHotKey = false;
    ResetZoomAndLocation();
    FFIrstShow = false;
    FCustomMenuKind = cmkNone;
    FCustomResolutionKind = crkNone;
    FBusy = true;   // every dispatcher and hot key waits for the first autofocus
    FShapeObject = nullptr;
    FCopyFilename.clear();

    FKESTAvgTextProc = std::make_unique<TKESTAvgTextProc>(uintptr_t(handle()), &scene());
    FCreationLog.push_back("FKESTAvgTextProc");

    FPenToolList.clear();
    for (const char* n : {"btnMenuDraw_PenTool_Pen", "btnMenuDraw_PenTool_Marker", "btnMenuDraw_EraserTool_Normal",
                          "btnMenuDraw_EraserTool_Rect", "btnMenuDraw_ShapeTool_line", "btnMenuDraw_ShapeTool_Triangle",
                          "btnMenuDraw_ShapeTool_Ellipse", "btnMenuDraw_ShapeTool_Rect"})
        FPenToolList.push_back(Button(n));
    FCreationLog.push_back("FPenToolList");

    {
        // The board covers the primary screen; its navigation thumbnail is a tenth of that.
        const core::ScreenRect screen = core::monitors().bounds(core::monitors().primaryIndex());
        const int w = std::max(1, screen.width()), h = std::max(1, screen.height());
        // Its workers start when the drawing mode is first entered (StartBoardWorkers).
        lumi::board::TKESTACanvasSetup setup;
        setup.StartThreads = false;
        FKESTACanvas = new TKESTACanvas(&scene(), w, h, Round(w * 0.1), Round(h * 0.1), setup);
        FKESTACanvas->OnChangePenTool = [this](TKESTACanvas*) { CanvasChangePenTool(); };
        FKESTACanvas->OnChangePenWidth = [this](TKESTACanvas*) { CanvasChangePenWidth(); };
        FKESTACanvas->OnArea = [this](const gfx::RectF& r) { CanvasArea(r); };
        FKESTACanvas->OnCmdPattern = [this](TKESTACanvas*) { CanvasCmdPattern(); };
        FKESTACanvas->SetParent(Control("LayoutCanvas"));
        FKESTACanvas->SetPenColor(0x00FF0000);   // blue
        FKESTACanvas->SetBackgoundColor(0x00FFFFFF);
        FCreationLog.push_back("FKESTACanvas");
    }
    AdvanceSplash();
    // The transparent pen's host form joins here with its subsystem; its splash step is kept.
    AdvanceSplash();

    FKESTAPlayer = new TCustomFFMpegPlayer(this);
    FKESTAPlayer->InitPlayer(widget(), core::programDir() + "/libav");
    FKESTAPlayer->SetVisible(false);
    FKESTAPlayer->OnPlayState = [this](int v) { PlayerStateChanged(v); };
    FKESTAPlayer->OnPosition = [this](int64_t v, int64_t m) { PlayerPositionChanged(v, m); };
    FKESTAPlayer->OnOpenFile = [this](int64_t d, int w, int h) { PlayerFileOpened(d, w, h); };
    AdvanceSplash();
    // The web view joins with the compare panel; its splash step is kept.
    AdvanceSplash();

    FVideoCap = std::make_unique<TCustomVideoCap>(FEdition.CameraType, FEdition.Edition);
    setColor(gfx::kWhite);
    FVideoCap->SetParent(FPnlVideo->widget());
    FVideoCap->OnStartPreview = [this](TCustomVideoCap*) { VideoCapStartPreview(); };
    FVideoCap->OnPausePreview = [this](TCustomVideoCap*) { VideoCapPausePreview(); };
    FVideoCap->OnResumePreview = [this](TCustomVideoCap*) { VideoCapResumePreview(); };
    FVideoCap->OnStopPreview = [this](TCustomVideoCap*) { VideoCapStopPreview(); };
    FVideoCap->OnCapturedEvent = nullptr;
    FVideoCap->OnChangeFilter = [this](TCustomVideoCap*) { VideoCapChangeFilter(); };
    FVideoCap->OnChangeZoom = [this](TCustomVideoCap*) { VideoCapChangeZoom(); };
    FVideoCap->OnChangeFullScreen = [this](TCustomVideoCap*) { ShowWaitMessage(L().Msg.CameraOpening); };
    FVideoCap->OnError = [this](TCustomVideoCap*) { VideoCapError(); };
    FVideoCap->OnAborted = [this](TCustomVideoCap*, int32_t hr) { VideoCapAborted(hr); };
    FVideoCap->OnDeviceLost = [this](TCustomVideoCap*) { VideoCapDeviceLost(); };
    FVideoCap->OnCustomMouseWheel = [this](TCustomVideoCap*) { VideoCapMouseWheel(); };
    FVideoCap->OnSelectionRect = [this](TCustomVideoCap*, const TRect& r) { VideoCapSelectionRect(r); };
    FVideoCap->OnStartRecord = [this](TCustomVideoCap*) { VideoCapStartRecord(); };
    FVideoCap->OnStopRecord = [this](TCustomVideoCap*) { VideoCapStopRecord(); };
    FVideoCap->OnRecording = [this](TCustomVideoCap*, int64_t t) { VideoCapRecording(t); };
    FCreationLog.push_back("FVideoCap");
    AdvanceSplash();

    FSpotlight = new TCustomSpotlight();
    FSpotlight->SetParent(*FPnlVideo);   // fills the video panel
    FSpotlight->Callback_Close = [this] { CloseSpotlight(); };
    FSpotlight->SetVisible(false);
    AdvanceSplash();

    FTimerMFFocus = std::make_unique<ui::Timer>();
    FTimerMFFocus->onTimer = [this](ui::Timer&) { MFFocusTimer(); };
    FTimerMFFocus->setInterval(10);
    FTimerMFFocus->setEnabled(false);
    FCreationLog.push_back("FTimerMFFocus");
    FTimerCloseSumnail = std::make_unique<ui::Timer>();
    FTimerCloseSumnail->onTimer = [this](ui::Timer&) {
        if (IsCaptureListVisible())
            core::postMessage(handle(), WM_CLOSECAPTURELIST);
    };
    FTimerCloseSumnail->setInterval(2000);
    FTimerCloseSumnail->setEnabled(false);
    FCreationLog.push_back("FTimerCloseSumnail");

    FBlind = new TCustomBlind("#FFE0E0E0");
    FBlind->SetParent(*FPnlVideo);
    FBlind->OnClose = [this] { CloseBlind(); };
    FBlind->OnBackgroundUpdate = [this] {
        if (FVideoCap)
            FVideoCap->UpdateScreen();
    };
    {
        auto& mons = core::monitors();
        const core::ScreenRect screen = mons.bounds(mons.primaryIndex());
        const int w = 300, h = 300;
        FBlind->SetBounds(Round(screen.width() / 2.0 - w / 2.0), Round(screen.height() / 2.0 - h / 2.0), w, h);
    }
    FBlind->SetVisible(false);
    AdvanceSplash();

    FSupportVMR9 = FVideoCap->SupportVMR9();

    if (auto* app = ui::Application::instance())
        FHookId = app->addHook([this](const ui::InputMessage& m) { ApplicationEvents1Message(m); });
}

void TMainForm::ApplicationEvents1Message(const ui::InputMessage& m)
{
    if (FClosing || FBusy || !FEnableHotKey)
        return;
    BusyGuard busy(FBusy);
    const bool preview = FCustomMenuKind == cmkPreview || FCustomMenuKind == cmkRotate180;
    TCustomVideoCap* cap = FVideoCap.get();
    if (m.kind == ui::InputMessage::MouseUp) {
        if (m.button == MouseButton::Middle)
            RequestAutofocus();
        return;
    }
    if (!visible())
        return;
    if (m.kind == ui::InputMessage::KeyDown) {
        // The arrows act on every key-down, so holding one repeats the step.
        if (preview && cap && m.key == kVirtualUp)
            cap->SetZoom(cap->Zoom() + 0.1f);
        else if (preview && cap && m.key == kVirtualDown)
            cap->SetZoom(cap->Zoom() - 0.1f);
        return;
    }
    if (m.kind != ui::InputMessage::KeyUp && m.kind != ui::InputMessage::SysKeyUp)
        return;
    if (m.key == kVirtualF10) {
        ExitProgram(false);
        return;
    }
    if (preview && IsCompareVisible())
        return;
    switch (m.key) {
    case 'C': MoveToNextMonitor(); return;
    case 'A':
        if (TsubCamera* sub = FindSubCamera())
            sub->HotKeyRecord();
        return;
    case 'D':
        if (TsubCamera* sub = FindSubCamera())
            sub->HotkeyCapture();
        return;
    default: break;
    }
    if (FCustomMenuKind == cmkPlayer) {
        if (m.key == kVirtualReturn)
            SetPlayerFullScreen(!IsPlayerFullScreen());
        else if (m.key == kVirtualSpace && FEdition.Edition != TEdition::QX7 && FKESTAPlayer) {
            if (FKESTAPlayer->Playing())
                FKESTAPlayer->Pause();
            else
                FKESTAPlayer->Resume();
        }
        return;
    }
    if (!preview)
        return;
    switch (m.key) {
    case kVirtualReturn: SetCameraFullScreen(!IsCameraFullScreen()); break;
    case kVirtualSpace:
        if (FEdition.Edition == TEdition::QX7)
            RequestAutofocus();
        else if (cap && cap->Previewing())
            cap->PausePreview();
        else if (cap)
            cap->ResumePreview();
        break;
    case 'P': ExitProgram(false); break;
    case 'T': RotateVideo(); break;
    case kVirtualF5: RequestAutofocus(); break;
    default: break;
    }
}

void TMainForm::WMAutofocus()
{
    if (FBusy || !FVideoCap)
        return;
    TvgButton* af = BtnPreview("Focus_af");
    TvgObject* controls[] = {BtnPreview("Focus_mf_Down"), BtnPreview("Focus_mf_Up"), Control("tbFocus")};
    SetButtonPressed(af, true);
    for (TvgObject* c : controls)
        SetControlEnabled(c, false);
    {
        BusyGuard busy(FBusy);
        FVideoCap->Autofocus(5000);
    }
    if (!FVideoCap || FClosing)
        return;
    for (TvgObject* c : controls)
        SetControlEnabled(c, true);
    SetButtonPressed(af, false);
    if (auto* track = dynamic_cast<scene::TrackBar*>(Control("tbFocus"))) {
        auto change = std::move(track->onChange);   // the new value is not sent back to the camera
        track->onChange = nullptr;
        track->setValue(float(FVideoCap->MFFocus()));
        track->onChange = std::move(change);
    }
}

void TMainForm::FormShow()
{
    if (auto* ai = BtnPreview("AI"))
        SetControlEnabled(ai, core::fileExists(SearchAppPath()));
    if (!FSplash)
        return;
    if (!FSupportVMR9) {
        ShowMessageBox(L().Msg.VideoCardDriverUpdate);
        if (auto* app = ui::Application::instance())
            app->terminate();
        return;
    }
    core::sendMessage(handle(), WM_AFTERSHOW);
    FSplash->SetStepValue(FSplash->StepMax());
    FSplash->close();
    FSplash.reset();
    core::postMessage(handle(), WM_FIRSTFOCUS);
}

void TMainForm::WMAfterShow()
{
    SetCaptureListVisible(false);
    if (Config && Config->Common.CustomState != -1) {
        FCustomWindowState = Config->Common.CustomState == 1 ? cwsMax : cwsNormal;
        const core::ScreenRect m = CurrentMonitor();
        const core::ScreenRect b = bounds();
        if (m.width() > 0 && m.height() > 0)
            FOldBoundPercent = {float(b.left - m.left) / m.width(), float(b.top - m.top) / m.height(),
                                float(b.width()) / m.width(), float(b.height()) / m.height()};
        const core::ScreenRect r = Config->Common.CustomBoundRect;
        setBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    } else {
        SetCustomWindowState(cwsMax);
    }
    SetMenuKind(cmkPreview);
    SetToolbarPosition(0);
    if (FVideoCap && Config) {
        FVideoCap->SetVideoDeviceIndex(Config->MainVideo.VideoDevice);
        FVideoCap->SetAudioDeviceIndex(Config->MainVideo.AudioDevice);
    }
    SetResolution(crkFHD);
    if (FVideoCap && FVideoCap->Previewing()) {
        FVideoCap->DefaultRoll();
        UpdateFocusTrack();
        FVideoCap->Centre();
    } else {
        HideWaitMessage();
        FFIrstShow = true;
    }
}

void TMainForm::WMFirstFocus()
{
    if (!FVideoCap)
        return;
    if (FVideoCap->Previewing()) {
        ShowWaitMessage(L().Msg.CameraOpening);
        SetControlEnabled(Control("RectToolbar"), false);
        FVideoCap->Autofocus(5000);
        if (auto* track = dynamic_cast<scene::TrackBar*>(Control("tbFocus"))) {
            track->setValue(float(FVideoCap->MFFocus()));
            track->onChange = [this](scene::TrackBar& t) {
                if (FVideoCap)
                    FVideoCap->SetMFFocus(Round(t.value()));
            };
        }
        SetControlEnabled(Control("RectToolbar"), true);
        HideWaitMessage();
        FVideoCap->Invalidate();
    }
    FBusy = false;
    FEnableHotKey = true;
}

void TMainForm::ExitProgram(bool Confirm)
{
    FEnableHotKey = false;
    if (!Confirm) {
        Halt(1);
        return;
    }
    if (AskYesNoCancel(L().Msg.isExit, this)) {
        if (FVideoCap) {
            try {
                FVideoCap->StopRecord();
            } catch (...) {
            }
        }
        if (auto* app = ui::Application::instance())
            app->terminate();
    } else {
        FEnableHotKey = true;
    }
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    FreeVariables();
}

void TMainForm::FreeVariables()
{
    if (Config) {
        Config->Common.CustomState = int32_t(FCustomWindowState);
        Config->Common.CustomBoundRect = bounds();
    }
    FClosing = true;   // pumped messages during the stops below find a window that is going away
    for (const auto& [name, o] : FControls)
        if (auto* p = dynamic_cast<TvgPopup*>(o))
            p->close();
    if (FHookId)
        if (auto* app = ui::Application::instance())
            app->removeHook(FHookId);
    FHookId = 0;
    StopAll();
    core::Dispatcher::main().cancelOwner(this);
    SetPlayerFullScreen(false);
    FreeSubCameras(this);
    StopScreenRecording(std::exchange(FScreenRecord, nullptr));
    if (FVideoCap) {
        FVideoCap->OnCustomMouseDown = nullptr;
        FVideoCap->OnCustomMouseMove = nullptr;
        FVideoCap->OnCustomMouseUp = nullptr;
    }
    delete std::exchange(FBlind, nullptr);
    delete std::exchange(FSpotlight, nullptr);
    FTimerMFFocus.reset();
    FTimerCloseSumnail.reset();
    auto cap = std::move(FVideoCap);   // the field is clear before the control goes
    cap.reset();
    delete std::exchange(FKESTAPlayer, nullptr);   // stops, releases and unloads the player
    FPenToolList.clear();
    delete std::exchange(FKESTACanvas, nullptr);   // before the scene object that holds its layers
    FKESTAvgTextProc.reset();
    FSplash.reset();
}

void TMainForm::StopAll()
{
    if (FVideoCap)
        FVideoCap->StopPreview();
    if (FKESTAPlayer)
        FKESTAPlayer->Stop();
}

void TMainForm::ShowMessageBox(const std::string& Text)
{
    FEnableHotKey = false;
    ShowButtonsDialog(Text, ui::DialogType::Custom, {ui::mrOk}, {}, this);
    FEnableHotKey = true;
}

void TMainForm::ShowWaitMessage(const std::string& Text)
{
    FEnableHotKey = false;
    FTxtMsg->setText(Text);
    const core::ScreenRect p = FLblWaiting->bounds();
    FLblWaiting->setBounds(width() / 2 - p.width() / 2, height() / 2 - p.height() / 2, p.width(), p.height());
    FLblWaiting->bringToFront();
    FLblWaiting->setVisible(true);
    if (auto* app = ui::Application::instance())
        app->processMessages();
}

void TMainForm::HideWaitMessage()
{
    FLblWaiting->setVisible(false);
    if (auto* app = ui::Application::instance())
        app->processMessages();
    FEnableHotKey = true;
}

void TMainForm::ApplyMicVolume()
{
    try {
        if (record::waveInDeviceCount() <= 0 || !Config)
            return;
        auto& mixer = record::systemMixer();
        for (int i = 0; i < mixer.count(); ++i) {
            mixer.setMasterMute(i, Config->Common.MicVolume == 0);
            mixer.setMasterVolume(i, Config->Common.MicVolume);
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Modes and dispatch

void TMainForm::Dispatch(int tag, bool keepFilterPopup, const std::function<void()>& action)
{
    if (!keepFilterPopup)
        if (auto* p = PopupByName("PopupPreview_Filter"))
            p->close();
    if (FBusy || FClosing)
        return;
    BusyGuard busy(FBusy);
    action();
}

void TMainForm::TitleButtonClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    Dispatch(tag, false, [this, tag] {
        switch (tag) {
        case 999: ExitProgram(true); break;
        case 888:
            if (auto* app = ui::Application::instance())
                app->minimize();
            break;
        case 777: SetCustomWindowState(FCustomWindowState == cwsMax ? cwsNormal : cwsMax); break;
        case 666: SetToolbarPosition(0); break;
        case 555: SetToolbarPosition(1); break;
        default: break;
        }
    });
}

void TMainForm::MainMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    Dispatch(tag, false, [this, tag] { SetMenuKind(TCustomMenuKind(tag)); });
}

void TMainForm::PreviewMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    TvgObject* sender = &Sender;
    Dispatch(tag, tag >= 10 && tag <= 15, [this, tag, sender] {
        TCustomVideoCap* cap = FVideoCap.get();
        auto popup = [this](const char* name, TvgObject* target) {
            if (auto* p = PopupByName(name)) {
                p->setPlacementTarget(target);
                p->open();
            }
        };
        switch (tag) {
        case 2: ShowFocusPopup(sender); break;
        case 3: RequestAutofocus(); break;
        case 6:
            if (cap) cap->PausePreview();
            break;
        case 7:
            if (cap) cap->ResumePreview();
            break;
        case 8: CaptureClick(); break;
        case 9:
            if (!cap) break;
            if (FOldFit != 0) {
                cap->SetZoom(FOldFit);
                SetOldFit(0);
            } else {
                SetOldFit(cap->Zoom());
                cap->FitScreen();
            }
            break;
        case 10: popup("PopupPreview_Filter", sender); break;
        case 11:
            if (cap) SetInvertColor(!cap->InvertColor());
            break;
        case 12:
            if (cap) SetGrayscale(!cap->Grayscale());
            break;
        case 13:
            if (cap) SetFlipHorizontal(!cap->Horizontal());
            break;
        case 14:
            if (cap) SetFlipVertical(!cap->Vertical());
            break;
        case 15: RotateVideo(); break;
        case 16:
            if (cap) cap->SetZoom(cap->Zoom() + 0.1f);
            break;
        case 17:
            if (cap) cap->SetZoom(cap->Zoom() - 0.1f);
            break;
        case 18: ShowSubCamera(); break;
        case 20:
            if (cap && cap->Recording())
                StopRecord();
            else if (cap && (cap->VideoRotate() == vrt90 || cap->VideoRotate() == vrt270))
                ShowMessageBox(L().Msg.RecordFailRotate);
            else
                popup("PopupPreview_Record", sender);
            break;
        case 21:
        case 22: core::postMessage(handle(), WM_STARTRECORD, tag); break;
        case 24: ToggleScreenRecord(); break;
        case 23:
            if (cap) SetFlipBoth(!(cap->Horizontal() && cap->Vertical()));
            break;
        case 25: popup("PopupPreview_Transpen", sender); break;
        case 28: SetSpotlight(!IsSpotlightShown()); break;
        case 29: SetBlind(!IsBlindShown()); break;
        case 30:
            if (auto* custom = BtnPreview("Resolution_Custom"))
                custom->setVisible(false);
            FitPopupWidth(PopupByName("PopupPreview_Resolution"));
            popup("PopupPreview_Resolution", BtnPreview("Resolution"));
            break;
        case 31: SetResolution(crkHD); break;
        case 32: SetResolution(crkFHD); break;
        case 33: SetResolution(crkUHD); break;
        case 34: SetResolution(crkCustom); break;
        case 35: ShowSettings(); break;   // the transparent pen's mouse hook joins with the pen
        case 36: RunSearchApp(); break;
        case 38: RunEditorApp(); break;
        case 39: MoveToNextMonitor(); break;
        case 40: ExitProgram(true); break;
        default: break;
        }
    });
}

void TMainForm::AdvancedMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    TvgObject* sender = &Sender;
    Dispatch(tag, false, [this, tag, sender] {
        switch (tag) {
        case 301: UpdateAdvancedFocusButton(false); break;
        case 302: ShowFocusPopup(sender); break;
        case 303: RequestAutofocus(); break;
        case 305: ShowCCTV(); break;
        case 306: RunClassroomApp(); break;
        case 307: SetMenuKind(cmkPreview); break;
        default: break;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Outside programs: started from their own folder, from an argument vector, without waiting.

namespace {
bool StartOutsideProgram(const std::string& path)
{
    core::ProcessStart start;
    start.argv = {path};
    start.workingDir = std::filesystem::path(path).parent_path().string();
    return core::startProcess(start);
}
}  // namespace

std::string TMainForm::EditorAppPath() const { return EditorPath(); }

void TMainForm::RunEditorApp()
{
    const std::string path = EditorAppPath();
    if (!core::fileExists(path)) {
        ShowMessageBox(L().Msg.Editor);
        return;
    }
    if (auto* app = ui::Application::instance())
        app->minimize();
    StartOutsideProgram(path);
}

void TMainForm::RunSearchApp()
{
    if (core::fileExists(SearchAppPath()))
        StartOutsideProgram(SearchAppPath());
}

void TMainForm::RunClassroomApp()
{
    const std::string path = GetProgramFilesPath() + "Moxel/Moxel";
    if (core::fileExists(path))
        StartOutsideProgram(path);
    else
        ShowMessageBox(L().Msg.Moxel);
}

void TMainForm::UpdateAdvancedFocusButton(bool Hide)
{
    if (!SystemInfo || !SystemInfo->ShowFOCUS())
        return;
    auto* f = Button("btnMenuAdvanced_Focus");
    f->setVisible(false);
    f->sendToBack();   // first in its left-aligned row
    f->setVisible(!Hide);
}

void TMainForm::ShowCCTV()
{
    // The CCTV window takes over: the main window steps aside and the program ends after it.
    hide();
    {
        TCCTVForm cctv(this, FEdition.Edition);
        cctv.showModal();
    }
    ExitProgram(false);
}

namespace {

// The picture files the board opens and saves.
const char* const kCanvasPictureFilter =
    "All|*.JPG;*.TIF;*.PNG;*.JPEG;*.BMP;*.GIF;|TIF|*.TIF|PNG|*.PNG|JPG|*.JPG;*.JPEG|BITMAP|*.BMP|GIF|*.GIF";

// The stamps of the three shape buttons, as path text.
// The rectangle and ellipse stamps are the spotlight's shapes.
const char* const kStampRectangle = SpotlightRectanglePath;
const char* const kStampEllipse = SpotlightEllipsePath;
const char* const kStampTriangle = "M 351.860,328.926 L 281.046,328.926 L 316.451,294.551 Z";

std::string PathCaptureSetting() { return Config ? Config->Common.WorkPath.PathCapture : std::string(); }

} // namespace

void TMainForm::DrawMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    TvgObject* sender = &Sender;
    Dispatch(tag, false, [this, tag, sender] {
        auto popup = [this, sender](const char* name) {
            if (auto* p = PopupByName(name)) {
                p->setPlacementTarget(sender);
                p->open();
            }
        };
        // While the transparent pen is shown, the pen's tags would go to it; the pen is not part
        // of this build, so it is never shown and every click reaches the board.
        if (IsTransparentPenShown())
            return;
        TKESTACanvas* board = FKESTACanvas;
        if (!board)
            return;
        auto stamp = [this, board, sender](const char* data) {
            FShapeObject = sender;
            board->SetPenTool(lumi::board::cptVector);
            board->SetVectorData(data);
        };
        switch (tag) {
        case 101: {
            ui::FileRequest r;
            r.filter = kCanvasPictureFilter;
            r.initialDir = PathCaptureSetting();
            r.owner = this;
            ui::FileAnswer a;
            if (ui::dialogs().openFile(r, a))
                board->setBackground(a.path);
            break;
        }
        case 102: {
            ui::FileRequest r;
            r.filter = kCanvasPictureFilter;
            r.initialDir = PathCaptureSetting();
            r.defaultExt = ".JPG";
            r.owner = this;
            ui::FileAnswer a;
            if (ui::dialogs().saveFile(r, a))
                SaveCanvasPicture(a.path);
            break;
        }
        case 103: board->Undo(); break;
        case 104: board->Redo(); break;
        case 105: board->SetPenTool(lumi::board::cptArea); break;
        case 106:
            if (!FCopyFilename.empty())
                board->AddImage(FCopyFilename);
            break;
        case 107: PrintCanvas(); break;
        case 108: popup("PopupDraw_PenTool"); break;
        case 109: board->SetPenTool(lumi::board::cptPen); break;
        case 110: board->SetPenTool(lumi::board::cptMarker); break;
        case 111: popup("PopupDraw_PenWidth"); break;
        case 112: case 113: case 114: case 115: case 116: board->SetPenWidth(sender->tagFloat()); break;
        case 117: {
            gfx::Color32 c = gfx::opaque(gfx::fromClassColor(board->PenColor()));
            if (ui::dialogs().chooseColor(c, this))
                board->SetPenColor(gfx::toClassColor(c));
            break;
        }
        case 118: popup("PopupDraw_EraserTool"); break;
        case 119: board->SetPenTool(lumi::board::cptEraser); break;
        case 120: board->SetPenTool(lumi::board::cptEraserRect); break;
        case 121: board->EraserAll(); break;
        case 122: popup("PopupDraw_ShapeTool"); break;
        case 123: board->SetPenTool(lumi::board::cptLine); break;
        case 124: stamp(kStampRectangle); break;
        case 125: stamp(kStampEllipse); break;
        case 126: stamp(kStampTriangle); break;
        case 127: InputCanvasText(); break;
        case 128: SetMenuKind(cmkPreview); break;
        default: break;
        }
    });
}

void TMainForm::SetTransparentPen(bool) {}

void TMainForm::StartBoardWorkers()
{
    if (!FKESTACanvas || FBoardWorkersStarted)
        return;
    FBoardWorkersStarted = true;
    for (size_t i = 0; i < size_t(TKESTACanvas::kThreadPoolSize); ++i)
        if (auto* t = FKESTACanvas->PoolThread(i))
            t->Start();
    if (auto* t = FKESTACanvas->MainDrawThread())
        t->Start();
}

void TMainForm::CanvasChangePenTool()
{
    if (!FKESTACanvas)
        return;
    const int tool = int(FKESTACanvas->PenTool());
    for (TvgButton* b : FPenToolList) {
        bool selected = Round(b->tagFloat()) == tool;
        // The three stamps share one tool: only the one last clicked lights up.
        if (selected && tool == int(lumi::board::cptVector))
            selected = b == FShapeObject;
        SetButtonHighlighted(b, selected);
    }
}

void TMainForm::CanvasChangePenWidth()
{
    auto* popup = PopupByName("PopupDraw_PenWidth");
    if (!FKESTACanvas || !popup)
        return;
    const int width = Round(FKESTACanvas->PenWidth());
    for (TvgObject* c : popup->content().children())
        if (auto* b = dynamic_cast<TvgButton*>(c))
            SetButtonHighlighted(b, Round(b->tagFloat()) == width);
}

void TMainForm::CanvasCmdPattern()
{
    if (!FKESTACanvas)
        return;
    SetControlEnabled(Button("btnMenuDraw_Undo"), FKESTACanvas->UndoCount() > 0);
    SetControlEnabled(Button("btnMenuDraw_Redo"), FKESTACanvas->RedoCount() > 0);
}

void TMainForm::CanvasArea(const gfx::RectF& ARect)
{
    if (!FKESTACanvas)
        return;
    // Named by the tick count: two copies within one millisecond share the name.
    FCopyFilename = core::format("%s/%d.Bmp", DataPath.c_str(), int(int32_t(uint32_t(core::tickMs()))));
    {
        const TvgBitmap copy = FKESTACanvas->Snapshot(ARect);
        gfx::writePicture(copy, FCopyFilename);
    }
    FKESTACanvas->AddImage(FCopyFilename);
}

void TMainForm::SaveCanvasPicture(const std::string& FileName)
{
    if (!FKESTACanvas)
        return;
    if (core::fileExists(FileName) && !AskYesNoCancel(L().Msg.IsoverwriteFile, this))
        return;
    const TvgBitmap picture = FKESTACanvas->Snapshot();
    gfx::writePicture(picture, FileName);
}

void TMainForm::PrintCanvas()
{
    if (!FKESTACanvas)
        return;
    const TvgBitmap picture = FKESTACanvas->Snapshot();
    ui::PrintRequest r;
    r.landscape = true;   // stretched over the whole page, shape not kept
    r.documentName = FEdition.ProductName;
    r.owner = nullptr;
    ui::dialogs().printPicture(picture, r);
}

void TMainForm::InputCanvasText()
{
    if (!FKESTACanvas)
        return;
    std::string text;
    if (ui::dialogs().inputQuery(FEdition.ProductName, L().Msg.InputText, text, this))
        FKESTACanvas->AddText(text, 40, "tahoma");
}

void TMainForm::VideoCapCapturedToCanvas(TvgBitmap& Bitmap)
{
    if (!FKESTACanvas)
        return;
    auto composed = ComposeVisibleFrame(Bitmap);
    FKESTACanvas->SetPenTool(lumi::board::cptPen);
    FKESTACanvas->SetPenWidth(2);
    FKESTACanvas->New();
    if (composed)
        FKESTACanvas->setBackground(*composed);
}

void TMainForm::lbCaptureListDblClick()
{
    auto* list = dynamic_cast<scene::ImageListBox*>(Control("lbCaptureList"));
    const auto* item = list ? list->selected() : nullptr;
    if (!item)
        return;
    const std::string file = item->tagString;
    SetCaptureListVisible(false);
    FCustomMenuKind = cmkDraw;   // already drawing: the board is not renewed and no frame is taken
    SetMenuKind(cmkDraw);
    if (FKESTACanvas)
        FKESTACanvas->setBackground(file);
}

void TMainForm::PlayerMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    Dispatch(tag, false, [this, tag] {
        EnablePlayerControls(false);
        struct Enable {
            TMainForm* f;
            ~Enable() { f->EnablePlayerControls(true); }
        } enableAtEnd{this};
        TCustomFFMpegPlayer* p = FKESTAPlayer;
        switch (tag) {
        case 201: PlayerOpenFile(); break;
        case 202: PlayerCapture(); break;
        case 203: SetPlayerFullScreen(!IsPlayerFullScreen()); break;
        case 204: SetMenuKind(cmkPreview); break;
        case 205:
            if (!p || p->Filename().empty())
                PlayerOpenFile();
            else if (p->Playing())
                p->Pause();
            else
                p->Resume();
            break;
        case 206: if (p) p->Stop(); break;
        case 207: if (p) p->rewind(); break;
        case 208: if (p) p->forward(); break;
        default: break;
        }
    });
}

void TMainForm::CompareMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    Dispatch(tag, false, [this, tag] {
        if (tag == 404 || tag == 408) {
            Control("LayoutCompare")->setVisible(false);
            Control("SplitterCompare")->setVisible(false);
            PlaceVideoPanel();
        }
    });
}

void TMainForm::MFButtonMouseDown(TvgObject& Sender)
{
    if (FBusy)
        return;
    FBusy = true;
    FTimerMFFocus->setTag(Sender.tag());
    FTimerMFFocus->setEnabled(true);
}

void TMainForm::MFButtonMouseUp(TvgObject&)
{
    if (FTimerMFFocus->enabled()) {
        FTimerMFFocus->setEnabled(false);
        FBusy = false;
    }
}

void TMainForm::MFFocusTimer()
{
    if (!FVideoCap)
        return;
    FTimerMFFocus->setEnabled(false);
    if (FTimerMFFocus->tag() == 4)
        FVideoCap->SetMFFocus(FVideoCap->MFFocus() - 2);
    else if (FTimerMFFocus->tag() == 5)
        FVideoCap->SetMFFocus(FVideoCap->MFFocus() + 2);
    UpdateFocusTrack();
    FTimerMFFocus->setEnabled(true);
}

void TMainForm::SetMenuKind(TCustomMenuKind Kind)
{
    const TCustomMenuKind previous = FCustomMenuKind;
    const bool previewMode = Kind == cmkPreview || Kind == cmkRotate180;
    if (!(IsCaptureListVisible() && Kind == cmkPreview))
        SetCaptureListVisible(false);
    if (Kind != cmkPlayer) {
        SetPlayerFullScreen(false);
        if (FKESTAPlayer)
            FKESTAPlayer->Close();
    }
    for (TvgObject* c : Control("LayoutMenus")->children())
        if (auto* b = dynamic_cast<TvgButton*>(c))
            SetButtonHighlighted(b, int(Kind) == Round(b->tagFloat()));

    Control("LayoutMenuPreview")->setVisible(previewMode);
    Control("LayoutMenuDraw")->setVisible(Kind == cmkDraw);
    Control("LayoutMenuPlayer")->setVisible(Kind == cmkPlayer);
    Control("LayoutMenuAdvanced")->setVisible(Kind == cmkAdvanced);
    Control("layoutPreview")->setVisible(previewMode);
    Control("LayoutCanvas")->setVisible(Kind == cmkDraw);
    Control("LayoutPlayer")->setVisible(Kind == cmkPlayer);
    Control("LayoutTTS")->setVisible(false);
    if (FKESTAPlayer)
        FKESTAPlayer->SetVisible(Control("LayoutPlayer")->visible());
    if (FKESTACanvas)
        FKESTACanvas->SetEnableDrawing(Kind == cmkDraw);
    if (Kind == cmkDraw)
        StartBoardWorkers();

    TCustomVideoCap* cap = FVideoCap.get();
    if (cap) {
        cap->SetSelectionMode(cap->SelectionMode() && previewMode);
        cap->ResizeWindow();
    }
    switch (Kind) {
    case cmkPreview:
        if (cap)
            cap->Invalidate();
        if (previous != cmkPreview) {
            if (!HasNoStoredZoom())
                RestoreZoomAndLocation();
            UpdateAdvancedFocusButton(false);
        }
        break;
    case cmkAdvanced:
        if (cap)
            cap->Invalidate();
        if (previous != cmkAdvanced) {
            StoreZoomAndLocation();
            UpdateAdvancedFocusButton(false);
        }
        break;
    case cmkDraw:
        // From a preview mode the board starts anew on the camera's next frame; from any other
        // mode it keeps what it holds.
        if (FKESTACanvas && (previous == cmkPreview || previous == cmkRotate180)) {
            FKESTACanvas->New();
            if (cap) {
                FKESTACanvas->SetBackgoundColor(gfx::toClassColor(cap->BackgroundColor()));
                cap->OnCapturedEvent = [this](TCustomVideoCap*, TvgBitmap& b) { VideoCapCapturedToCanvas(b); };
                cap->CaptureVideo();
            }
        }
        break;
    case cmkPlayer:
        LayoutPlayer();
        EnablePlayerControls(false);
        core::postMessage(handle(), WM_OPENPLAYERFILE);
        break;
    case cmkRotate180:
        if (cap && cap->Previewing() && !cap->Recording()) {
            cap->SetSupport180(!cap->Support180());
            cap->Invalidate();
            PlaceVideoPanel();
        }
        break;
    default: break;
    }
    if (auto* r180 = Button("btnMenuRotate180")) {
        SetButtonHighlighted(r180, cap && cap->Support180());
        SetControlEnabled(r180, cap && cap->VideoRotate() == vrtNone && previewMode);
    }
    FPnlVideo->setVisible(Kind == cmkPreview || Kind == cmkAdvanced || Kind == cmkRotate180);
    if (Kind == cmkPreview && cap)
        cap->Invalidate();
    FCustomMenuKind = Kind;
    PlaceVideoPanel();
}

void TMainForm::ShowFocusPopup(TvgObject* Target)
{
    if (auto* p = PopupByName("PopupPreview_Focus")) {
        p->setPlacementTarget(Target);
        p->open();
    }
}

void TMainForm::RequestAutofocus() { core::postMessage(handle(), WM_AUTOFOCUS); }

void TMainForm::UpdateFocusTrack()
{
    auto* track = dynamic_cast<scene::TrackBar*>(Control("tbFocus"));
    if (!track || !FVideoCap)
        return;
    int32_t mn = 0, mx = 0, v = 0;
    FVideoCap->GetFocusRange(mn, mx, v);
    auto change = std::move(track->onChange);   // the track follows the camera; no write-back
    track->onChange = nullptr;
    track->setRange(float(mn), float(mx));
    track->setValue(float(v));
    track->onChange = std::move(change);
}

void TMainForm::SetCaptureListVisible(bool v)
{
    Control("layoutCaptureList")->setVisible(v);
    PlaceVideoPanel();
    LayoutPlayer();
    PlaceWebBrowser();
    if (FVideoCap)
        FVideoCap->Centre();
}

bool TMainForm::IsCaptureListVisible() const { return Control("layoutCaptureList")->visible(); }
bool TMainForm::IsCompareVisible() const { return Control("LayoutCompare")->visible(); }
bool TMainForm::IsSelectionMode() const { return FVideoCap && FVideoCap->SelectionMode(); }
bool TMainForm::IsCameraFullScreen() const { return FVideoCap && FVideoCap->FullScreen(); }

void TMainForm::StoreZoomAndLocation()
{
    if (!FVideoCap)
        return;
    FOldZoom = FVideoCap->Zoom();
    FOldLocation = FVideoCap->Location();
}

void TMainForm::RestoreZoomAndLocation()
{
    if (FVideoCap) {
        if (FOldZoom != -1)
            FVideoCap->SetZoom(FOldZoom);
        if (!(FOldLocation == kNoLocation))
            FVideoCap->SetLocation(FOldLocation);
        FVideoCap->ResizeWindow();
    }
    ResetZoomAndLocation();
}

void TMainForm::ResetZoomAndLocation()
{
    FOldZoom = -1;
    FOldLocation = kNoLocation;
}

void TMainForm::SetInvertColor(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetInvertColor(Value);
}

void TMainForm::SetGrayscale(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetGrayscale(Value);
}

void TMainForm::SetFlipHorizontal(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetHorizontal(Value);
    SetButtonPressed(BtnPreview("Record_Rotate"), FVideoCap->Horizontal() && FVideoCap->Vertical());
}

void TMainForm::SetFlipVertical(bool Value)
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FVideoCap->SetVertical(Value);
    SetButtonPressed(BtnPreview("Record_Rotate"), FVideoCap->Horizontal() && FVideoCap->Vertical());
}

void TMainForm::SetFlipBoth(bool Value)
{
    SetFlipHorizontal(Value);
    SetFlipVertical(Value);
    SetButtonPressed(BtnPreview("Record_Rotate"), Value);
}

void TMainForm::RotateVideo()
{
    if (!FVideoCap)
        return;
    StoreZoomAndLocation();
    FOldLocation = kNoLocation;   // the turned picture starts centred; the zoom stays
    ShowWaitMessage(L().Msg.CameraOpening);
    FVideoCap->SetVideoRotate(TVideoRotationType((int(FVideoCap->VideoRotate()) + 1) % 4));
}

void TMainForm::SetCameraFullScreen(bool Value)
{
    if (auto* p = PopupByName("PopupPreview_Filter"))
        p->close();
    if (!FVideoCap)
        return;
    ShowWaitMessage(L().Msg.CameraOpening);
    FVideoCap->SetFullScreen(Value);
}

void TMainForm::SetSelectionMode(bool Value)
{
    if (FVideoCap)
        FVideoCap->SetSelectionMode(Value);
}

void TMainForm::imgResolutionClick(TvgObject& Sender)
{
    Dispatch(0, false, [this, &Sender] {
        if (auto* custom = BtnPreview("Resolution_Custom"))
            custom->setVisible(SystemInfo && SystemInfo->Size_Custom().IsSet());
        auto* p = PopupByName("PopupPreview_Resolution");
        FitPopupWidth(p);
        p->setPlacementTarget(&Sender);
        p->open();
    });
}

bool TMainForm::IsSpotlightShown() const { return FSpotlight && FSpotlight->Visible(); }
bool TMainForm::IsBlindShown() const { return FBlind && FBlind->Visible(); }

void TMainForm::SetSpotlight(bool Value)
{
    if (Value) {
        StoreZoomAndLocation();
    } else {
        RestoreZoomAndLocation();
        if (FVideoCap)
            FVideoCap->ResizeWindow();
    }
    SetButtonPressed(BtnPreview("SubTool"), Value);
    if (FSpotlight)
        FSpotlight->SetVisible(Value);
    TCustomVideoCap* cap = FVideoCap.get();
    if (!cap)
        return;
    cap->SetEnableMouseEvent(!IsSpotlightShown());
    if (Value) {
        cap->OnCustomMouseDown = [this](TCustomVideoCap*, TMouseButton b, TShiftState s, int x, int y) {
            VideoCapMouseDown(b, s, x, y);
        };
        cap->OnCustomMouseMove = [this](TCustomVideoCap*, TShiftState s, int x, int y) { VideoCapMouseMove(s, x, y); };
        cap->OnCustomMouseUp = [this](TCustomVideoCap*, TMouseButton b, TShiftState s, int x, int y) {
            VideoCapMouseUp(b, s, x, y);
        };
    } else {
        cap->OnCustomMouseDown = nullptr;
        cap->OnCustomMouseMove = nullptr;
        cap->OnCustomMouseUp = nullptr;
    }
}

void TMainForm::SetBlind(bool Value)
{
    SetButtonPressed(BtnPreview("SubTool"), Value);
    if (FBlind) {
        // A blind left wholly outside the picture (dragged away, or placed for a larger screen)
        // comes back to the middle of the picture, where it can be reached again.
        if (Value && FPnlVideo) {
            const core::ScreenRect panel = FPnlVideo->bounds();
            const int l = FBlind->Left(), t = FBlind->Top(), w = FBlind->Width(), h = FBlind->Height();
            if (!panel.isEmpty() && (l >= panel.width() || t >= panel.height() || l + w <= 0 || t + h <= 0))
                FBlind->SetBounds(panel.width() / 2 - w / 2, panel.height() / 2 - h / 2, w, h);
        }
        FBlind->SetVisible(Value);
    }
    if (FVideoCap)
        FVideoCap->UpdateScreen();
}

namespace {
scene::MouseButton SceneButton(TMouseButton b)
{
    switch (b) {
    case TMouseButton::Right: return scene::MouseButton::Right;
    case TMouseButton::Middle: return scene::MouseButton::Middle;
    default: return scene::MouseButton::Left;
    }
}
} // namespace

void TMainForm::VideoCapMouseWheel()
{
    if (!IsSpotlightShown())
        SetOldFit(0);
}

void TMainForm::VideoCapMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (IsSpotlightShown())
        FSpotlight->CustomMouseDown(SceneButton(Button), scene::ShiftState(Shift), float(X), float(Y));
}

void TMainForm::VideoCapMouseMove(TShiftState Shift, int X, int Y)
{
    if (IsSpotlightShown())
        FSpotlight->CustomMouseMove(scene::ShiftState(Shift), float(X), float(Y), 0, 0);
}

void TMainForm::VideoCapMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (IsSpotlightShown())
        FSpotlight->CustomMouseUp(SceneButton(Button), scene::ShiftState(Shift), float(X), float(Y));
}

void TMainForm::SetOldFit(float v)
{
    if (v == FOldFit)
        return;
    FOldFit = v;
    SetButtonPressed(BtnPreview("Fit"), v != 0);
}

void TMainForm::LoadResolutionPicture(const std::string& name)
{
    auto* img = dynamic_cast<scene::Image*>(Control("imgResolution"));
    if (img && CustomResource && !name.empty()) {
        CustomResource->LoadFromResource(&img->bitmap(), name);
        img->bitmapChanged();
    }
}

void TMainForm::SetResolution(TCustomResolutionKind Kind)
{
    if (FCustomMenuKind != cmkPreview)
        SetMenuKind(cmkPreview);
    TCustomVideoCap* cap = FVideoCap.get();
    if (!cap)
        return;
    if (Kind == FCustomResolutionKind && cap->Previewing()) {
        if (Kind == crkCustom)
            ShowMessageBox(L().Msg.AlreadyBookMode);
        return;
    }
    ShowWaitMessage(L().Msg.CameraOpening);
    cap->StopPreview();
    FCustomResolutionKind = Kind;
    if (auto* p = PopupByName("PopupPreview_Resolution"))
        for (TvgObject* c : p->content().children())
            if (auto* b = dynamic_cast<TvgButton*>(c))
                SetButtonPressed(b, int(Kind) == Round(b->tagFloat()));
    SetButtonPressed(BtnPreview("Book"), Kind == crkCustom);

    TSystemInfo::TResSize size{0, 0};
    std::string picture;
    float maxZoom = cap->MaxZoom();
    if (SystemInfo) {
        switch (Kind) {
        case crkHD: size = SystemInfo->Size_HD().Size; picture = "RES_MENU_PREVIEW_CAMSIZE_HD"; maxZoom = 10; break;
        case crkFHD: size = SystemInfo->Size_FHD().Size; picture = "RES_MENU_PREVIEW_CAMSIZE_FHD"; maxZoom = 10; break;
        case crkUHD: size = SystemInfo->Size_UHD().Size; picture = FEdition.PictureUHDBadge; maxZoom = 8; break;
        case crkCustom: size = SystemInfo->Size_Custom().Size; picture = "RES_MENU_PREVIEW_CAMSIZE_BOOK"; maxZoom = 7; break;
        default: break;
        }
    }
    cap->SetMaxZoom(maxZoom);
    if (Config)
        cap->SetAudioDeviceIndex(Config->MainVideo.AudioDevice);
    if (cap->setVideoSize(size.Width, size.Height, SystemInfo ? SystemInfo->Codec() : std::string())) {
        LoadResolutionPicture(picture);
        if (!cap->StartPreview()) {
            if (FSplash)
                ShowButtonsDialog(L().Msg.NotSetting, ui::DialogType::Custom, {ui::mrOk}, {}, nullptr);
            else
                ShowMessageBox(L().Msg.NotSetting);
            // The settings window opens here once it is built.
        }
    } else {
        if (FSplash)
            ShowNotSetDialog(nullptr);
        else
            ShowMessageBox(L().Msg.NotSetting);
        HideWaitMessage();
    }
}

// ---------------------------------------------------------------------------------------------
// Stills

void TMainForm::CaptureClick()
{
    TCustomVideoCap* cap = FVideoCap.get();
    if (!cap)
        return;
    cap->OnCapturedEvent = [this](TCustomVideoCap*, TvgBitmap& b) { VideoCapCapturedFrame(b); };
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
        if (b->width() > Round(cap->VideoWidth() * zoom)) {
            src.right += src.left;
            src.left = 0;
        }
        if (b->height() > Round(cap->VideoHeight() * zoom)) {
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

void TMainForm::SaveCapture(const TvgBitmap& Bitmap)
{
    SetCaptureListVisible(true);
    const std::string name = MakeCaptureFileName();
    if (SaveCapturePicture(&Bitmap, name))
        AddToCaptureList(name);
}

bool TMainForm::SaveCapturePicture(const TvgBitmap* Bitmap, const std::string& FileName)
{
    if (!Bitmap || Bitmap->empty())
        return false;
    core::forceDirectories(FileName.substr(0, FileName.find_last_of('/')));
    if (Config && Config->Common.HorizontalSlope) {
        const std::string temp = MakeTempCaptureFileName();
        core::forceDirectories(temp.substr(0, temp.find_last_of('/')));
        const bool straightened =
            gfx::writePicture(*Bitmap, temp) && DeskewImage(temp, FileName) && core::fileExists(FileName);
        std::remove(temp.c_str());   // the temporary picture goes whatever the outcome
        if (straightened)
            return true;
    }
    return gfx::writePicture(*Bitmap, FileName) && core::fileExists(FileName);
}

bool TMainForm::DeskewImage(const std::string& Source, const std::string& Target)
{
    ShowWaitMessage(L().Msg.PleaseWait);
    bool ok = false;
    try {
        TRecognizeImage recognizer;
        ok = recognizer.svTwist(Source, Target) == 0;
    } catch (...) {
        ok = false;
    }
    HideWaitMessage();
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
    if (cap && !cap->Recording()) {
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
        if (cap->setVideoSize(size.Width, size.Height, SystemInfo ? SystemInfo->Codec() : std::string())) {
            ShowWaitMessage(L().Msg.CameraOpening);
            cap->OnCapturedEvent = nullptr;
            cap->StopPreview();
            const bool started = cap->StartRecord();
            for (const char* n : {"Book", "Resolution_HD", "Resolution_FHD", "Resolution_UHD", "Resolution_Custom"})
                SetButtonPressed(BtnPreview(n), false);
            if (!started && !cap->Recording()) {
                // Nothing records: tell it and bring the preview back instead of leaving the wait panel.
                HideWaitMessage();
                ShowMessageBox(L().Msg.RecordFail);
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

void TMainForm::VideoCapStartRecord()
{
    if (FVideoCap)
        FVideoCap->Centre();
    auto* b = BtnPreview("Record");
    if (CustomResource && b)
        CustomResource->ButtonFromResource(b, "RES_MENU_PREVIEW_MainStop");
    SetButtonPressed(b, true);
    HideWaitMessage();
    if (auto* t = dynamic_cast<scene::Text*>(Control("txtRecordTime"))) {
        t->setText("00:00:00");
        t->setVisible(true);
    }
}

void TMainForm::VideoCapStopRecord()
{
    auto* b = BtnPreview("Record");
    if (CustomResource && b)
        CustomResource->ButtonFromResource(b, "RES_MENU_PREVIEW_MainRec");
    if (auto* t = Control("txtRecordTime"))
        t->setVisible(false);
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
        StopScreenRecording(std::exchange(FScreenRecord, nullptr));
    } else {
        const core::ScreenRect m = CurrentMonitor();
        static const int kFrames[3] = {10, 15, 20};
        FScreenRecord = StartScreenRecording(
            {m.left, m.top, m.width(), m.height()},
            MakeScreenRecordFileName(FVideoCap && FVideoCap->Recording() ? FVideoCap->RecordFilename() : std::string()),
            kFrames[Config ? std::clamp(int(Config->Common.RecordFrame), 0, 2) : 1],
            Config && Config->MainVideo.AudioDevice != -1);
        if (!FScreenRecord)
            ShowMessageBox(L().Msg.RecordFail);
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
    if (auto* tb = dynamic_cast<scene::TrackBar*>(Control("tbTTS_CameraView_Zoom")))
        tb->setMax(FVideoCap->MaxZoom() * 100);
    FFIrstShow = true;
}

void TMainForm::VideoCapPausePreview()
{
    auto* b = BtnPreview("Control");
    SetButtonHint(b, L().PreviewSubMenu.Resume);
    if (CustomResource)
        CustomResource->ButtonFromResource(b, "RES_MENU_PREVIEW_RESUME");
    BindButton(b, 7, [this](TvgObject& o) { PreviewMenuClick(o); });
}

void TMainForm::VideoCapResumePreview()
{
    auto* b = BtnPreview("Control");
    SetButtonHint(b, L().PreviewSubMenu.Pause);
    if (CustomResource)
        CustomResource->ButtonFromResource(b, "RES_MENU_PREVIEW_PAUSE");
    BindButton(b, 6, [this](TvgObject& o) { PreviewMenuClick(o); });
}

void TMainForm::VideoCapStopPreview()
{
    FCustomResolutionKind = crkNone;
    ShowWaitMessage(L().Msg.CameraOpening);
}

void TMainForm::VideoCapChangeZoom()
{
    if (auto* t = dynamic_cast<scene::Text*>(Control("txtZoomValue")); t && FVideoCap)
        t->setText(core::format("%d%%", Round(double(FVideoCap->Zoom()) * 100)));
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
}

void TMainForm::VideoCapError()
{
    HideWaitMessage();
    // A recording whose file cannot be written is told and ended, never shown as running; the
    // camera's own message handler is left first.
    if (FVideoCap && FVideoCap->Recording())
        core::postMessage(handle(), WM_RECORDFAILED);
}

void TMainForm::VideoCapAborted(int32_t hr) { ShowMessageBox(L().Msg.VideoAborted + core::format("(%x)", unsigned(hr))); }

void TMainForm::VideoCapDeviceLost()
{
    ShowMessageBox(L().Msg.VideoDeviceLost);
    ExitProgram(false);
}

// ---------------------------------------------------------------------------------------------
// Frame, monitors and layout

core::ScreenRect TMainForm::CurrentMonitor(int* index) const
{
    auto& mons = core::monitors();
    const core::ScreenRect b = bounds();
    int best = -1;
    long bestArea = -1;
    for (int i = 0; i < mons.count(); ++i) {
        const core::ScreenRect r = core::intersectRect(b, mons.bounds(i));
        const long area = r.isEmpty() ? 0 : long(r.width()) * r.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best < 0 || bestArea == 0) {
        // Not on any monitor: the nearest one by its centre.
        best = mons.count() > 0 ? mons.primaryIndex() : -1;
        long bestDist = -1;
        for (int i = 0; i < mons.count(); ++i) {
            const core::ScreenRect m = mons.bounds(i);
            const long dx = (m.left + m.right) / 2 - (b.left + b.right) / 2;
            const long dy = (m.top + m.bottom) / 2 - (b.top + b.bottom) / 2;
            if (bestDist < 0 || dx * dx + dy * dy < bestDist) {
                bestDist = dx * dx + dy * dy;
                best = i;
            }
        }
    }
    if (index)
        *index = best;
    return best >= 0 ? mons.bounds(best) : core::ScreenRect{};
}

void TMainForm::SetCustomWindowState(TCustomWindowState State)
{
    if (State == FCustomWindowState)
        return;
    FCustomWindowState = State;
    const core::ScreenRect m = CurrentMonitor();
    if (State == cwsNormal) {
        setBounds(m.left + Round(m.width() * double(FOldBoundPercent.left)),
                  m.top + Round(m.height() * double(FOldBoundPercent.top)),
                  Round(m.width() * double(FOldBoundPercent.right)), Round(m.height() * double(FOldBoundPercent.bottom)));
    } else {
        const core::ScreenRect b = bounds();
        if (m.width() > 0 && m.height() > 0)
            FOldBoundPercent = {float(b.left - m.left) / m.width(), float(b.top - m.top) / m.height(),
                                float(b.width()) / m.width(), float(b.height()) / m.height()};
        setBounds(m);
    }
    PlaceVideoPanel();
    if (FVideoCap)
        FVideoCap->ResizeWindow();
}

void TMainForm::SetToolbarPosition(int Position)
{
    FToolbarPosition = Position == 1 ? 1 : 0;
    const bool top = FToolbarPosition == 0;
    Control("RectToolbar")->setAlign(top ? Align::Top : Align::Bottom);
    for (const auto& [name, o] : FControls)
        if (auto* p = dynamic_cast<TvgPopup*>(o)) {
            if (name == "PopupPreview_Focus")
                p->setPlacement(top ? scene::Placement::Bottom : scene::Placement::Top);
            else
                p->setPlacement(top ? scene::Placement::BottomCenter : scene::Placement::TopCenter);
        }
    SetControlEnabled(Button("btnToolbarUp"), !top);
    SetControlEnabled(Button("btnToolbarDown"), top);
    PlaceVideoPanel();
    LayoutPlayer();
}

void TMainForm::MoveToNextMonitor()
{
    int i = -1;
    const core::ScreenRect m = CurrentMonitor(&i);
    auto& mons = core::monitors();
    if (i < 0)
        return;
    const core::ScreenRect n = mons.bounds(i + 1 < mons.count() ? i + 1 : 0);
    if (FCustomWindowState == cwsNormal) {
        const core::ScreenRect b = bounds();
        const float fl = float(b.left - m.left) / m.width(), ft = float(b.top - m.top) / m.height();
        setBounds(n.left + Round(n.width() * double(fl)), n.top + Round(n.height() * double(ft)),
                  Round(n.width() * (double(b.width()) / m.width())), Round(n.height() * (double(b.height()) / m.height())));
    } else {
        setBounds(n);
    }
    PlaceVideoPanel();
    if (FVideoCap) {
        FVideoCap->ResizeWindow();
        FVideoCap->Invalidate();
    }
}

void TMainForm::PlaceVideoPanel()
{
    TvgObject* area = Control("layoutPreview");
    if (!area || !FPnlVideo)
        return;
    const scene::Rect r = area->absoluteRect();
    const scene::Bounds& pad = padding();
    FPnlVideo->setBounds(Round(r.left) + int(pad.left), Round(r.top) + int(pad.top), Round(r.width()), Round(r.height()));
}

void TMainForm::PlaceWebBrowser()
{
    // The web view joins with the compare panel; its panel follows layoutWB meanwhile.
    TvgObject* area = Control("LayoutCompareMenuIE");
    if (!area || !area->isShown() || !FPnlWB)
        return;
    const scene::Rect r = Control("layoutWB")->absoluteRect();
    const scene::Bounds& pad = padding();
    FPnlWB->setBounds(Round(r.left) + int(pad.left), Round(r.top) + int(pad.top), Round(r.width()), Round(r.height()));
}

void TMainForm::LayoutPlayer()
{
    if (!FKESTAPlayer)
        return;
    // In the full-screen view the video keeps the whole window.
    if (!FPlayerFullScreen) {
        const core::ScreenRect r = clientRectOf(*Control("LayoutPlayer_Screen"));
        FKESTAPlayer->setBounds(r.left, r.top, r.right, r.bottom);
    }
    if (auto* vol = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Volume"))) {
        FKESTAPlayer->SetVolume(Round(vol->max() * 0.8));
        vol->setValue(float(FKESTAPlayer->Volume()));
    }
    FKESTAPlayer->UpdateScreen();
}

// ---------------------------------------------------------------------------------------------
// Player mode

std::string FormatPlayTime(int64_t Milliseconds)
{
    const int64_t s = Milliseconds / 1000;
    return core::format("%.2lld:%.2lld:%.2lld", (long long)(s / 3600), (long long)((s % 3600) / 60), (long long)(s % 60));
}

void TMainForm::PlayerOpenFile()
{
    ui::FileRequest r;
    r.filter = "All|*.mpg;*.mpeg;*.vro;*.avi;*.wav;*.asf;*.wmv;*.vob;*.mp4;*.mkv";
    r.initialDir = Config ? Config->Common.WorkPath.PathRecord : std::string();
    r.owner = this;
    ui::FileAnswer answer;
    if (ui::dialogs().openFile(r, answer) && FKESTAPlayer && !FClosing) {
        bringToFront();
        FKESTAPlayer->SetFilename(answer.path);
        if (auto* app = ui::Application::instance())
            app->processMessages();
    }
    if (!FClosing)
        EnablePlayerControls(FKESTAPlayer && FKESTAPlayer->Playing());
}

void TMainForm::PlayerCapture()
{
    if (!FKESTAPlayer)
        return;
    const gfx::Bitmap frame = FKESTAPlayer->Capture();
    if (frame.empty())
        return;
    const std::string name = MakePlayerCaptureFileName();
    core::forceDirectories(name.substr(0, name.find_last_of('/')));
    // "Saved" only for a picture that is there; a failed write is logged and says nothing.
    if (gfx::writePicture(frame, name) && core::fileExists(name))
        ShowMessageBox(L().Msg.Saved + name);
    else
        core::debugLog("player frame not written: " + name);
}

void TMainForm::PlayerStateChanged(int Value)
{
    TvgButton* b = Button("btnMenuPlayer_PlayPause");
    const bool playing = Value == 0 || Value == 2;
    if (CustomResource)
        CustomResource->ButtonFromResource(b, playing ? "RES_MENU_PLAYER_PAUSE" : "RES_MENU_PLAYER_PLAY");
    SetButtonHint(b, playing ? L().PlayerSubMenu.Pause : L().PlayerSubMenu.Play);
}

void TMainForm::PlayerPositionChanged(int64_t Value, int64_t max)
{
    auto* track = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Frameposition"));
    if (track && track->tag() == 0 && max != 0)
        track->setValue(float(double(Value) * track->max() / double(max)));
    const int64_t t = FKESTAPlayer ? FKESTAPlayer->PlayTime() : 0, m = FKESTAPlayer ? FKESTAPlayer->MaxTime() : 0;
    if (auto* text = dynamic_cast<scene::Text*>(Control("txtPlayer_PlayTime")))
        text->setText(FormatPlayTime(t) + " / " + FormatPlayTime(m));
}

void TMainForm::PlayerFileOpened(int64_t, int, int)
{
    if (auto* track = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Frameposition"))) {
        track->setMin(0);
        track->setValue(0);
        track->setMax(track->width());
    }
}

void TMainForm::PlayerVolumeChange(TvgObject& Sender)
{
    if (auto* t = dynamic_cast<scene::TrackBar*>(&Sender); t && FKESTAPlayer)
        FKESTAPlayer->SetVolume(Round(t->value()));
}

void TMainForm::PlayerPositionThumbDown()
{
    if (FKESTAPlayer)
        FKESTAPlayer->OnPosition = nullptr;
    Control("tbPlayer_Frameposition")->setTag(1);
}

void TMainForm::PlayerPositionThumbUp()
{
    PlayerPositionMouseUp();
    Control("tbPlayer_Frameposition")->setTag(0);
}

void TMainForm::PlayerPositionMouseDown()
{
    if (FKESTAPlayer)
        FKESTAPlayer->OnPosition = nullptr;
}

void TMainForm::PlayerPositionMouseUp()
{
    auto* track = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Frameposition"));
    if (!track || !FKESTAPlayer)
        return;
    EnablePlayerControls(false);
    FKESTAPlayer->seek(track->value(), track->max());
    FKESTAPlayer->OnPosition = [this](int64_t v, int64_t m) { PlayerPositionChanged(v, m); };
    EnablePlayerControls(true);
}

void TMainForm::EnablePlayerControls(bool Value)
{
    for (const char* n : {"btnMenuPlayer_PlayPause", "btnMenuPlayer_Stop", "btnMenuPlayer_Forward",
                          "btnMenuPlayer_Rewind", "tbPlayer_Volume", "tbPlayer_Frameposition", "txtPlayer_PlayTime",
                          "imgPlayerSpeaker"})
        SetControlEnabled(Control(n), Value);
}

void TMainForm::SetPlayerFullScreen(bool Value)
{
    if (Value == IsPlayerFullScreen())
        return;
    auto& host = sceneHost();
    if (Value) {
        FPlayerOldBounds = bounds();
        FPlayerOldState = windowState();
        host.hide();
        setStayOnTop(true);
        if (FPlayerOldState == ui::WindowState::Maximized)
            setWindowState(ui::WindowState::Normal);
        setWindowState(ui::WindowState::Maximized);
        // The close button at the top right: a picture button with tag 204.
        FPlayerFullScreenClosePanel = new ui::Panel(*this);
        auto& root = FPlayerFullScreenClosePanel->scene().root();
        auto* back = new scene::Rectangle(&root);
        back->setAlign(Align::Client);
        back->setStrokeStyle(gfx::BrushStyle::None);
        auto* close = new TvgButton(back);
        close->setName("btnPlayerFullScreenClose");
        close->setAlign(Align::Client);
        close->setTag(204);
        close->setTagObject(FPlayerFullScreenClosePanel);
        close->setCanFocus(false);
        close->onClick = [this](TvgObject& o) { PlayerFullScreenMenuClick(o); };
        if (CustomResource)
            CustomResource->ButtonFromResource(close, "RES_EXIT");
        // The menu opens at the pointer: an empty anchor in the close panel's scene is moved there.
        auto* anchor = new scene::Layout(&root);
        anchor->setName("PlayerMenuAnchor");
        anchor->setHitTest(false);
        anchor->setSize(0, 0);
        FPlayerPopupMenu = CreatePlayerPopupMenu();
        FPlayerPopupMenu->setPlacementTarget(anchor);
    } else {
        if (FPlayerPopupMenu)
            FPlayerPopupMenu->close();
        FPlayerPopupMenu = nullptr;   // goes with the close panel's scene
        delete std::exchange(FPlayerFullScreenClosePanel, nullptr);
        setWindowState(FPlayerOldState);
        setStayOnTop(false);
        host.show();
    }
    FPlayerFullScreen = Value;
    core::sleepMs(10);
    if (auto* app = ui::Application::instance())
        app->processMessages();
    if (Value) {
        // The whole window, in its own client pixels.
        if (FKESTAPlayer)
            FKESTAPlayer->setBounds(0, 0, width(), height());
        if (FPlayerFullScreenClosePanel) {
            FPlayerFullScreenClosePanel->setBounds(width() - 42, 0, 42, 42);
            FPlayerFullScreenClosePanel->setVisible(true);
            FPlayerFullScreenClosePanel->bringToFront();
        }
    } else {
        if (FPlayerOldState != ui::WindowState::Maximized && FPlayerOldBounds.width() > 0)
            setBounds(FPlayerOldBounds);
        if (FKESTAPlayer) {
            const core::ScreenRect r = clientRectOf(*Control("LayoutPlayer_Screen"));
            FKESTAPlayer->setBounds(r.left, r.top, r.right, r.bottom);
        }
    }
    if (FKESTAPlayer)
        FKESTAPlayer->UpdateScreen();
}

TvgPopup* TMainForm::CreatePlayerPopupMenu()
{
    if (!FPlayerFullScreenClosePanel)
        return nullptr;
    auto* menu = new TvgPopup(&FPlayerFullScreenClosePanel->scene().root());
    menu->setName("PopupPlayerMenu");
    const auto& pl = L().PlayerSubMenu;
    float y = 0;
    for (auto [text, tag] : {std::pair{pl.popPlayNPause, 205}, {pl.popStop, 206}, {pl.popExit, 204}}) {
        auto* item = new scene::Text(&menu->content());
        item->setText(text);
        item->setTag(tag);
        item->setBounds(0, y, 160, 28);
        // The menu closes and acts once its own click has been delivered.
        item->onClick = [this](TvgObject& o) {
            core::Dispatcher::main().post(
                [this, tag = o.tag()] {
                    if (FPlayerPopupMenu)
                        FPlayerPopupMenu->close();
                    PlayerFullScreenAction(tag);
                },
                this);
        };
        y += 28;
    }
    menu->setSize(160, y);
    menu->setPlacement(scene::Placement::Bottom);
    return menu;
}

void TMainForm::FormRightMouseDown(int X, int Y)
{
    if (!IsPlayerFullScreen() || !FPlayerPopupMenu || !FPlayerFullScreenClosePanel)
        return;
    // X, Y: client pixels of the window; the anchor lives in the close panel's scene.
    const core::ScreenRect panel = FPlayerFullScreenClosePanel->bounds();
    if (TvgObject* anchor = FPlayerPopupMenu->placementTarget())
        anchor->setPosition({float(X - panel.left), float(Y - panel.top)});
    FPlayerPopupMenu->open();
}

void TMainForm::PlayerFullScreenMenuClick(TvgObject& Sender)
{
    if (Sender.tag() == 204)   // the close button goes with the view: leave once its click returned
        core::Dispatcher::main().post([this] { PlayerFullScreenAction(204); }, this);
    else
        PlayerFullScreenAction(Sender.tag());
}

void TMainForm::PlayerFullScreenAction(int Tag)
{
    TCustomFFMpegPlayer* p = FKESTAPlayer;
    switch (Tag) {
    case 204: SetPlayerFullScreen(false); break;
    case 205:
        if (p && p->Playing())
            p->Pause();
        else if (p)
            p->Play();
        break;
    case 206:
        if (p)
            p->Stop();
        break;
    default: break;
    }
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

void TMainForm::FormResize()
{
    if (!visible())
        return;
    PlaceVideoPanel();
    LayoutPlayer();
    PlaceWebBrowser();
}

int TMainForm::EdgeZoneAt(int X, int Y, int* cursor) const
{
    if (FCustomWindowState != cwsNormal)
        return 0;
    return ResizeEdgeAt(X, Y, width(), height(), padding(), cursor);
}

void TMainForm::FormMouseMove(int X, int Y)
{
    int cur = scene::cursor::Default;
    EdgeZoneAt(X, Y, &cur);
    setCursor(cur);
}

void TMainForm::FormMouseDown(int X, int Y)
{
    int cur = scene::cursor::Default;
    const int edge = EdgeZoneAt(X, Y, &cur);
    if (!edge)
        return;
    setCursor(cur);
    startSystemResize(ui::SizeEdge(edge));
}

void TMainForm::LayoutTitleMouseDown(MouseButton Button, float X, float Y)
{
    if (Button != MouseButton::Left)
        return;
    Control("LayoutTitle")->setTag(1);
    FHitTextPos = {X, Y};
}

void TMainForm::LayoutTitleMouseMove(float X, float Y)
{
    TvgObject* title = Control("LayoutTitle");
    if (title->tag() != 1 || (X == FHitTextPos.x && Y == FHitTextPos.y))
        return;
    if (FCustomWindowState == cwsMax) {
        const int cursorX = Round(double(X) + bounds().left + padding().left);
        SetCustomWindowState(cwsNormal);
        setBounds(cursorX - width() / 2, 0, width(), height());
    }
    scene().cancelPointer();
    title->setTag(0);
    startSystemMove();
}

void TMainForm::LayoutTitleMouseUp() { Control("LayoutTitle")->setTag(0); }

// ---------------------------------------------------------------------------------------------
// Pictures, captions and layout

namespace {
struct PictureSet {
    const char* name;
    const char* base;
    float tagFloat = -1;   // -1: no float tag
};

const PictureSet kPictureSets[] = {
    {"btnExit", "RES_SYSTEM_EXIT"}, {"btnFormSize", "RES_SYSTEM_SIZE"}, {"btnMinimize", "RES_SYSTEM_MIN"},
    {"btnToolbarUp", "RES_SYSTEM_TOOLBARUP"}, {"btnToolbarDown", "RES_SYSTEM_TOOLBARDOWN"},
    {"btnCaptureListClose", "RES_SYSTEM_EXIT"},
    {"btnMenuRotate180", "RES_MENU_PREVIEW", 5}, {"btnMenuDraw", "RES_MENU_draw", 2},
    {"btnMenuPlayer", "RES_MENU_player", 3}, {"btnMenuAdvanced", "RES_MENU_function", 4},
    {"btnMenuPreview_AF", "RES_MENU_PREVIEW_AF"}, {"btnMenuPreview_Focus", "RES_MENU_PREVIEW_FOCUS"},
    {"btnMenuPreview_Focus_af", "RES_MENU_PREVIEW_FOCUS_AF"},
    {"btnMenuPreview_Focus_mf_Down", "RES_MENU_PREVIEW_FOCUS_MF_DOWN"},
    {"btnMenuPreview_Focus_mf_Up", "RES_MENU_PREVIEW_FOCUS_MF_UP"},
    {"btnMenuPreview_Control", "RES_MENU_PREVIEW_PAUSE"}, {"btnMenuPreview_Fit", "RES_MENU_PREVIEW_resize"},
    {"btnMenuPreview_Filter", "RES_MENU_PREVIEW_Mode"}, {"btnMenuPreview_ZoomIn", "RES_MENU_PREVIEW_ZoomIn"},
    {"btnMenuPreview_ZoomOut", "RES_MENU_PREVIEW_ZoomOut"}, {"btnMenuPreview_SubCam", "RES_MENU_PREVIEW_SUBVIEW"},
    {"btnMenuPreview_Compare", "RES_MENU_PREVIEW_compare"}, {"btnMenuPreview_Record", "RES_MENU_PREVIEW_MainRec"},
    {"btnMenuPreview_Record_HD", "RES_MENU_PREVIEW_CAMRES_HD"},
    {"btnMenuPreview_Record_FHD", "RES_MENU_PREVIEW_CAMRES_FHD"},
    {"btnMenuPreview_Record_Rotate", "RES_MENU_PREVIEW_CAMRES_ROTATE"},
    {"btnMenuPreview_SubRecord", "RES_MENU_PREVIEW_SubRec"}, {"btnMenuPreview_TransPen", "RES_MENU_PREVIEW_TransDraw"},
    {"btnMenuPreview_Resolution", "RES_MENU_PREVIEW_camRes"}, {"btnMenuPreview_Setting", "RES_MENU_PREVIEW_setting"},
    {"btnMenuPreview_UTube", "RES_MENU_PREVIEW_UTUBE"}, {"btnMenuPreview_AI", "RES_MENU_PREVIEW_AI"},
    {"btnMenuPreview_Monitor", "RES_MENU_PREVIEW_MONITOR"},
    {"btnMenuPreview_Filter_InverColor", "RES_MENU_PREVIEW_MODE_REVERSE"},
    {"btnMenuPreview_Filter_Grayscale", "RES_MENU_PREVIEW_MODE_GRAYSCALE"},
    {"btnMenuPreview_Filter_FlipHori", "RES_MENU_PREVIEW_MODE_FLIPHORZ"},
    {"btnMenuPreview_Filter_FlipVert", "RES_MENU_PREVIEW_MODE_FLIPVERT"},
    {"btnMenuPreview_Filter_Rotate", "RES_MENU_PREVIEW_MODE_ROTATE"},
    {"btnMenuPreview_Transpen_Camera", "RES_MENU_PREVIEW_TRANSDRAW_CAMERA"},
    {"btnMenuPreview_Transpen_windows", "RES_MENU_PREVIEW_TRANSDRAW_WINDOW"},
    {"btnMenuPreview_Resolution_HD", "RES_MENU_PREVIEW_CAMRES_HD", 1},
    {"btnMenuPreview_Resolution_FHD", "RES_MENU_PREVIEW_CAMRES_FHD", 2},
    {"btnMenuPreview_Resolution_UHD", nullptr, 3},   // the edition's picture
    {"btnMenuPreview_Resolution_Custom", "RES_MENU_PREVIEW_CAMRES_BOOK", 4},
    {"btnMenuPreview_Book", "RES_MENU_PREVIEW_CAMRES_BOOK", 4},
    {"btnMenuDraw_Open", "RES_MENU_DRAW_OPEN"}, {"btnMenuDraw_Save", "RES_MENU_DRAW_SAVE"},
    {"btnMenuDraw_Undo", "RES_MENU_DRAW_UNDO"}, {"btnMenuDraw_Redo", "RES_MENU_DRAW_REDO"},
    {"btnMenuDraw_Cut", "RES_MENU_DRAW_CUT"}, {"btnMenuDraw_Paste", "RES_MENU_DRAW_COPY"},
    {"btnMenuDraw_Print", "RES_MENU_DRAW_PRINT"}, {"btnMenuDraw_PenTool", "RES_MENU_DRAW_PENTOOL"},
    {"btnMenuDraw_PenWidth", "RES_MENU_DRAW_THICKNESS"}, {"btnMenuDraw_PenColor", "RES_MENU_DRAW_COLOR"},
    {"btnMenuDraw_EraserTool", "RES_MENU_DRAW_ERASER"}, {"btnMenuDraw_ShapeTool", "RES_MENU_DRAW_SHAPE"},
    {"btnMenuDraw_InputText", "RES_MENU_DRAW_TEXT"}, {"btnMenuDraw_Exit", "RES_EXIT"},
    {"btnMenuDraw_PenTool_Pen", "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_PEN", 1},
    {"btnMenuDraw_PenTool_Marker", "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_MARKER", 3},
    {"btnMenuDraw_PenWidth_1", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_1", 2},
    {"btnMenuDraw_PenWidth_2", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_2", 5},
    {"btnMenuDraw_PenWidth_3", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_3", 10},
    {"btnMenuDraw_PenWidth_4", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_4", 15},
    {"btnMenuDraw_PenWidth_5", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_5", 19},
    {"btnMenuDraw_EraserTool_Normal", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASER", 8},
    {"btnMenuDraw_EraserTool_Rect", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERRECT", 9},
    {"btnMenuDraw_EraserTool_All", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERALL"},
    {"btnMenuDraw_ShapeTool_line", "RES_MENU_TRANSPARENT_DRAW_SHAPE_LINE", 4},
    {"btnMenuDraw_ShapeTool_Rect", "RES_MENU_TRANSPARENT_DRAW_SHAPE_RECTANGLE", 7},
    {"btnMenuDraw_ShapeTool_Ellipse", "RES_MENU_TRANSPARENT_DRAW_SHAPE_ELLIPSE", 7},
    {"btnMenuDraw_ShapeTool_Triangle", "RES_MENU_TRANSPARENT_DRAW_SHAPE_TRIANGLE", 7},
    {"btnMenuPlayer_Open", "RES_MENU_PLAYER_OPEN"}, {"btnMenuPlayer_Capture", "RES_MENU_PLAYER_CAPTURE"},
    {"btnMenuPlayer_FullScreen", "RES_MENU_PLAYER_FULLSCREEN"}, {"btnMenuPlayer_Exit", "RES_EXIT"},
    {"btnMenuPlayer_PlayPause", "RES_MENU_PLAYER_PLAY"}, {"btnMenuPlayer_Stop", "RES_MENU_PLAYER_STOP"},
    {"btnMenuPlayer_Rewind", "RES_MENU_PLAYER_REWIND"}, {"btnMenuPlayer_Forward", "RES_MENU_PLAYER_FORWARD"},
    {"btnMenuAdvanced_Focus", "RES_MENU_PREVIEW_FOCUS"}, {"btnMenuAdvanced_CCTV", "RES_MENU_FUNCTION_CCTV"},
    {"btnMenuAdvanced_Moxel", "RES_MENU_FUNCTION_LINK"}, {"btnMenuAdvanced_Exit", "RES_EXIT"},
    {"btnCompareMenuImage_Open", "RES_COMPARE_IMAGE_OPEN"}, {"btnCompareMenuImage_IE", "RES_COMPARE_IMAGE_IE"},
    {"btnCompareMenuImage_Rotate", "RES_COMPARE_IMAGE_ROTATE"}, {"btnCompareMenuImage_Close", "RES_COMPARE_IMAGE_CLOSE"},
    {"btnCompareMenuIE_Back", "RES_COMPARE_IE_BACK"}, {"btnCompareMenuIE_Forward", "RES_COMPARE_IE_FORWARD"},
    {"btnCompareMenuIE_Go", "RES_COMPARE_IE_GO"}, {"btnCompareMenuIE_Close", "RES_COMPARE_IE_CLOSE"},
    {"btnTTS_TextView_Close", "RES_TTS_CLOSE"}, {"btnTTS_TextView_Play", "RES_TTS_PLAY"},
    {"btnTTS_TextView_Pause", "RES_TTS_PAUSE"}, {"btnTTS_TextView_Stop", "RES_TTS_STOP"},
    {"btnTTS_TextView_Open", "RES_TTS_OPEN"}, {"btnTTS_TextView_Save", "RES_TTS_savetext"},
    {"btnTTS_TextView_Record", "RES_TTS_savevoice"}, {"btnTTS_TextView_Font", "RES_TTS_FONT"},
    {"btnTTS_CameraView_Open", "RES_TTS_OPEN"}, {"btnTTS_CameraView_100", "RES_TTS_SCALE100"},
    {"btnTTS_CameraView_ToText", "RES_TTS_TOTEXT"},
};

std::string SizeText(const TSystemInfo::TResInfo& r) { return core::format("(%dx%d)", r.Size.Width, r.Size.Height); }
} // namespace

void TMainForm::LoadButtonBitmaps()
{
    if (!CustomResource)
        return;
    if (!CustomResource->Open()) {
        ShowMessageBox(L().Msg.NotFoundResourceFile);
        if (auto* app = ui::Application::instance())
            app->terminate();
    }
    if (auto* logo = dynamic_cast<scene::Image*>(Control("imgTitle"))) {
        logo->setWidth(86);
        CustomResource->LoadFromResource(&logo->bitmap(), "RES_TITLE_UHD_LOGO");
        logo->bitmapChanged();
    }
    for (const auto& set : kPictureSets) {
        TvgButton* b = Button(set.name);
        const std::string base = set.base ? set.base : FEdition.PictureUHDButton;
        if (set.tagFloat >= 0)
            CustomResource->ButtonFromResourceTagFloat(b, base, set.tagFloat);
        else
            CustomResource->ButtonFromResource(b, base);
    }
    if (core::fileExists(EditorPath())) {
        CustomResource->ButtonFromResource(BtnPreview("Editor"), "RES_MENU_PREVIEW_EDITOR");
    } else {
        CustomResource->DisableButtonFromResource(BtnPreview("Editor"), "RES_MENU_PREVIEW_EDITOR");
        BtnPreview("Editor")->setHitTest(false);
    }
    if (auto* speaker = dynamic_cast<scene::Image*>(Control("imgPlayerSpeaker"))) {
        CustomResource->LoadFromResource(&speaker->bitmap(), "RES_MENU_PLAYER_SPEAKER");
        speaker->bitmapChanged();
    }
    if (auto* ttsTitle = dynamic_cast<scene::Image*>(Control("imgTTS_TextView_Title")))
        CustomResource->LoadFromResource(&ttsTitle->bitmap(), "RES_TTS_TITLE");
    // The overlays take copies of one picture loaded in turn.
    gfx::Bitmap overlay;
    const std::pair<const char*, std::function<void(const gfx::Bitmap&)>> overlayPictures[] = {
        {"RES_SPOTLIGHT_RESIZE", [this](const gfx::Bitmap& b) { if (FSpotlight) FSpotlight->SetSizeBitmap(b); }},
        {"RES_SPOTLIGHT_CLOSE", [this](const gfx::Bitmap& b) { if (FSpotlight) FSpotlight->SetCloseBitmap(b); }},
        {"RES_SPOTLIGHT_BACKGROUND", [this](const gfx::Bitmap& b) { if (FSpotlight) FSpotlight->SetMenuBitmap(b); }},
        {"RES_BLIND_COLOR", [this](const gfx::Bitmap& b) { if (FBlind) FBlind->SetColorBitmap(b); }},
    };
    for (const auto& [name, set] : overlayPictures) {
        CustomResource->LoadFromResource(&overlay, name);
        set(overlay);
    }
}

void TMainForm::SetCaptions()
{
    const TLanguage& l = L();
    const auto& p = l.PreviewSubMenu;
    const auto& d = l.DrawSubMenu;
    const auto& pl = l.PlayerSubMenu;
    const std::pair<const char*, std::string> hints[] = {
        {"btnMenuRotate180", l.MainMenu.Rotate180}, {"btnMenuDraw", l.MainMenu.Drawing},
        {"btnMenuPlayer", l.MainMenu.Player}, {"btnMenuAdvanced", l.MainMenu.HighFunction},
        {"btnMenuPreview_Focus", p.Focus.Title}, {"btnMenuPreview_Focus_af", p.Focus.AF},
        {"btnMenuPreview_Focus_mf_Down", p.Focus.MF_Down}, {"btnMenuPreview_Focus_mf_Up", p.Focus.MF_up},
        {"btnMenuPreview_Control", p.Pause}, {"btnMenuPreview_Capture", l.Setting.CaptureAll},
        {"btnMenuPreview_Fit", p.Resize}, {"btnMenuPreview_Filter", p.popupMode.Title},
        {"btnMenuPreview_Filter_InverColor", p.popupMode.Reverse}, {"btnMenuPreview_Filter_Rotate", p.popupMode.Rotate},
        {"btnMenuPreview_Filter_FlipVert", p.popupMode.FlipVert}, {"btnMenuPreview_Filter_FlipHori", p.popupMode.FlipHorz},
        {"btnMenuPreview_Filter_Grayscale", p.popupMode.Grayscale}, {"btnMenuPreview_ZoomIn", p.ZoomIn},
        {"btnMenuPreview_ZoomOut", p.ZoomOut}, {"btnMenuPreview_SubCam", p.SubView},
        {"btnMenuPreview_Compare", p.Compare}, {"btnMenuPreview_Record", p.Rec},
        {"btnMenuPreview_Record_HD", p.recHD}, {"btnMenuPreview_Record_FHD", p.recFHD},
        {"btnMenuPreview_Record_Rotate", p.RecRotate}, {"btnMenuPreview_SubRecord", p.Rec},
        {"btnMenuPreview_TransPen", p.popupTransDraw.Title}, {"btnMenuPreview_Transpen_Camera", p.popupTransDraw.Video},
        {"btnMenuPreview_Transpen_windows", p.popupTransDraw.WIndow},
        {"btnMenuPreview_Resolution", p.popupResolution.Title},
        {"btnMenuPreview_Resolution_Custom", p.BookMode}, {"btnMenuPreview_Book", p.BookMode},
        {"btnMenuPreview_Setting", p.Setting}, {"btnMenuPreview_AI", p.Ai}, {"btnMenuPreview_UTube", p.UTUBE},
        {"btnMenuPreview_Editor", p.Editor}, {"btnMenuPreview_Monitor", p.Monitor},
        {"btnMenuDraw_Open", d.Open}, {"btnMenuDraw_Save", d.Save}, {"btnMenuDraw_Undo", d.Undo},
        {"btnMenuDraw_Redo", d.Redo}, {"btnMenuDraw_Cut", d.Cut}, {"btnMenuDraw_Paste", d.Copy},
        {"btnMenuDraw_Print", d.Print}, {"btnMenuDraw_PenTool", d.PenTool.Title},
        {"btnMenuDraw_PenTool_Pen", d.PenTool.Pen}, {"btnMenuDraw_PenTool_Marker", d.PenTool.Marker},
        {"btnMenuDraw_PenWidth", d.PenWidth.Title}, {"btnMenuDraw_PenWidth_1", d.PenWidth.Thickness1},
        {"btnMenuDraw_PenWidth_2", d.PenWidth.Thickness2}, {"btnMenuDraw_PenWidth_3", d.PenWidth.Thickness3},
        {"btnMenuDraw_PenWidth_4", d.PenWidth.Thickness4}, {"btnMenuDraw_PenWidth_5", d.PenWidth.Thickness5},
        {"btnMenuDraw_PenColor", d.PenColor}, {"btnMenuDraw_EraserTool", d.Eraser.Title},
        {"btnMenuDraw_EraserTool_Normal", d.Eraser.eraser}, {"btnMenuDraw_EraserTool_Rect", d.Eraser.EraserRect},
        {"btnMenuDraw_EraserTool_All", d.Eraser.EraserAll}, {"btnMenuDraw_ShapeTool", d.Shape.Title},
        {"btnMenuDraw_ShapeTool_line", d.Shape.Line}, {"btnMenuDraw_ShapeTool_Rect", d.Shape.Rectangle},
        {"btnMenuDraw_ShapeTool_Triangle", d.Shape.Triangle}, {"btnMenuDraw_ShapeTool_Ellipse", d.Shape.Ellipse},
        {"btnMenuDraw_InputText", d.Text}, {"btnMenuDraw_Exit", p.Back},
        {"btnMenuPlayer_Open", pl.Open}, {"btnMenuPlayer_Capture", pl.Capture},
        {"btnMenuPlayer_FullScreen", pl.FullScreen}, {"btnMenuPlayer_Exit", p.Back},
        {"btnMenuPlayer_PlayPause", pl.Play}, {"btnMenuPlayer_Stop", pl.Stop},
        {"btnMenuPlayer_Rewind", pl.Previous}, {"btnMenuPlayer_Forward", pl.Next},
        {"btnMenuAdvanced_Focus", p.Focus.Title}, {"btnMenuAdvanced_CCTV", l.FunctionSubMenu.CCTV},
        {"btnMenuAdvanced_Moxel", l.FunctionSubMenu.Link}, {"btnMenuAdvanced_Exit", p.Back},
        {"btnTTS_CameraView_Open", l.TTS.btnOpen}, {"btnTTS_CameraView_100", l.TTS.BtnScale100},
        {"btnTTS_CameraView_ToText", l.TTS.btnText}, {"btnTTS_TextView_Play", l.TTS.BtnPlay},
        {"btnTTS_TextView_Pause", l.TTS.BtnPause}, {"btnTTS_TextView_Stop", l.TTS.BtnStop},
        {"btnTTS_TextView_Open", l.TTS.BtnLoadDoc}, {"btnTTS_TextView_Save", l.TTS.BtnSave},
        {"btnTTS_TextView_Record", l.TTS.btnRecord}, {"btnTTS_TextView_Font", l.TTS.btnFont},
    };
    for (const auto& [name, text] : hints)
        SetButtonHint(Control(name), text);
    if (SystemInfo) {
        SetButtonHint(BtnPreview("Resolution_HD"), p.popupResolution.ResHD + SizeText(SystemInfo->Size_HD()));
        SetButtonHint(BtnPreview("Resolution_FHD"), p.popupResolution.ResFHD + SizeText(SystemInfo->Size_FHD()));
        SetButtonHint(BtnPreview("Resolution_UHD"), p.popupResolution.ResUHD + SizeText(SystemInfo->Size_UHD()));
    }
    const std::pair<const char*, std::string> texts[] = {
        {"txtTTS_TextView_Voice", l.TTS.txtVoice}, {"txtTTS_TextView_Option", l.TTS.txtOptions},
        {"chkTTS_TextView_Option_Parentheses", l.TTS.txtOptions_Parentheses},
        {"chkTTS_TextView_Option_Line", l.TTS.txtOptions_Line}, {"txtTTS_TextView_Speed", l.TTS.txtSpeed},
        {"txtTTS_TextView_Repeat", l.TTS.txtRepeat}, {"txtTTS_TextView_Volume", l.TTS.txtVolume},
        {"txtTTS_TextView_Repeat_max", l.TTS.txtInfinity}, {"txtCapturePreview", p.ImgPreview},
    };
    for (const auto& [name, text] : texts)
        if (auto* t = dynamic_cast<scene::Text*>(Control(name)))
            t->setText(text);
    auto* monitor = BtnPreview("Monitor");
    monitor->setVisible(true);
    SetControlEnabled(monitor, core::monitors().count() > 1);
    BtnPreview("UTube")->setVisible(false);
    Button("btnMenuAdvanced_Moxel")->setVisible(false);
}

void TMainForm::ApplyCameraTableVisibility()
{
    if (!SystemInfo)
        return;
    const bool sub = SystemInfo->SubVideo().IsSet();
    BtnPreview("Focus")->setVisible(SystemInfo->ShowFOCUS());
    Button("btnMenuAdvanced_Focus")->setVisible(SystemInfo->ShowFOCUS());
    Button("btnMenuAdvanced_CCTV")->setVisible(sub);
    BtnPreview("SubCam")->setVisible(sub);
    BtnPreview("SubRecord")->setVisible(sub);
    Button("btnMenuAdvanced_TTS")->setVisible(false);
    BtnPreview("Resolution_HD")->setVisible(SystemInfo->Size_HD().IsSet());
    BtnPreview("Resolution_FHD")->setVisible(SystemInfo->Size_FHD().IsSet());
    BtnPreview("Resolution_UHD")->setVisible(SystemInfo->Size_UHD().IsSet());
    BtnPreview("Resolution_Custom")->setVisible(SystemInfo->Size_Custom().IsSet());
    BtnPreview("Book")->setVisible(SystemInfo->Size_Custom().IsSet());
}

void TMainForm::ApplySettings(bool AtStart)
{
    if (!Config || !CustomResource)
        return;
    auto* subTool = BtnPreview("SubTool");
    const bool blind = Config->Common.AddOn == oaBlind;
    CustomResource->ButtonFromResource(subTool, blind ? "RES_MENU_PREVIEW_BLIND" : "RES_MENU_PREVIEW_spotlight");
    SetButtonHint(subTool, blind ? L().PreviewSubMenu.Blind : L().PreviewSubMenu.Spotlight);
    BindButton(subTool, blind ? 29 : 28, [this](TvgObject& o) { PreviewMenuClick(o); });
    if (FVideoCap)
        FVideoCap->SetSelectionMode(false);
    auto* capture = BtnPreview("Capture");
    const bool rect = Config->Common.CaptureType == ocCaptureRect;
    const bool video = Config->Common.CaptureType == ocCaptureVideo;
    CustomResource->ButtonFromResource(capture, rect ? "RES_MENU_PREVIEW_CaptureRect" : "RES_MENU_PREVIEW_capture");
    SetButtonHint(capture, rect ? L().Setting.CaptureRect : video ? L().Setting.CaptureVideo : L().Setting.CaptureAll);
    if (FVideoCap) {
        const TSettingsApplyPlan plan =
            PlanSettingsApply(*Config, AtStart, FVideoCap->VideoDeviceIndex(), FVideoCap->AudioDeviceIndex(),
                              FVideoCap->Previewing(), IsSpotlightShown(), IsBlindShown());
        if (plan.HideSpotlight)
            CloseSpotlight();
        if (plan.HideBlind)
            CloseBlind();
        if (plan.StopPreview) {
            FVideoCap->StopPreview();
            FVideoCap->SetVideoDeviceIndex(Config->MainVideo.VideoDevice);
        }
        if (plan.SelectAudio)
            FVideoCap->SetAudioDeviceIndex(Config->MainVideo.AudioDevice);
        if (plan.Restart)
            SetResolution(crkFHD);
    }
    ApplyMicVolume();
}

void TMainForm::ShowSettings()
{
    if (FVideoCap && ShowSettingsFor(this, BtnPreview("SubCam")->visible(), *FVideoCap))
        ApplySettings(false);
}

void TMainForm::InitLayout()
{
    ApplyCameraTableVisibility();
    Button("btnMenuAdvanced_TTS")->setVisible(false);
    Button("btnMenuAdvanced_TTSBack")->setVisible(false);
    if (auto* v = dynamic_cast<scene::Text*>(Control("txtVersion")))
        v->setText(core::format("(%s)", ProgramVersion));

    const bool sub = SystemInfo && SystemInfo->SubVideo().IsSet();
    Button("btnMenuAdvanced")->setVisible(sub);
    TvgObject* menus = Control("LayoutMenus");
    TvgObject* align = Control("LayoutAlign");
    menus->setWidth(align->width() + menus->padding().left + menus->padding().right + (sub ? 168 : 126));

    setColor(kFrameColour);
    scene().setFill(kFrameColour);
    if (auto* r = dynamic_cast<scene::Rectangle*>(Control("Rectangle10")))
        r->setFill(kFrameColour);

    // Tags and handlers.
    auto title = [this](TvgObject& o) { TitleButtonClick(o); };
    for (auto [name, tag] : {std::pair{"btnExit", 999}, {"btnMinimize", 888}, {"btnFormSize", 777},
                             {"btnToolbarUp", 666}, {"btnToolbarDown", 555}})
        BindButton(Button(name), tag, title);
    auto mode = [this](TvgObject& o) { MainMenuClick(o); };
    for (auto [name, tag] : {std::pair{"btnMenuRotate180", 5}, {"btnMenuDraw", 2}, {"btnMenuPlayer", 3},
                             {"btnMenuAdvanced", 4}})
        BindButton(Button(name), tag, mode);
    auto preview = [this](TvgObject& o) { PreviewMenuClick(o); };
    const std::pair<const char*, int> previewTags[] = {
        {"Focus", 2}, {"Focus_af", 3}, {"Control", 6}, {"Capture", 8}, {"Fit", 9}, {"Filter", 10},
        {"Filter_InverColor", 11}, {"Filter_Grayscale", 12}, {"Filter_FlipHori", 13}, {"Filter_FlipVert", 14},
        {"Filter_Rotate", 15}, {"ZoomIn", 16}, {"ZoomOut", 17}, {"SubCam", 18}, {"Compare", 19}, {"Record", 20},
        {"Record_HD", 21}, {"Record_FHD", 22}, {"Record_Rotate", 23}, {"SubRecord", 24}, {"TransPen", 25},
        {"Transpen_Camera", 26}, {"Transpen_windows", 27}, {"Resolution", 30}, {"Resolution_HD", 31},
        {"Resolution_FHD", 32}, {"Resolution_UHD", 33}, {"Resolution_Custom", 34}, {"Book", 34}, {"Setting", 35},
        {"AI", 36}, {"UTube", 37}, {"Editor", 38}, {"Monitor", 39},
    };
    for (const auto& [suffix, tag] : previewTags)
        BindButton(BtnPreview(suffix), tag, preview);
    auto down = [this](TvgObject& o, MouseButton, scene::ShiftState, float, float) { MFButtonMouseDown(o); };
    auto up = [this](TvgObject& o, MouseButton, scene::ShiftState, float, float) { MFButtonMouseUp(o); };
    BindHoldButton(BtnPreview("Focus_mf_Up"), 4, down, up);
    BindHoldButton(BtnPreview("Focus_mf_Down"), 5, down, up);
    auto advanced = [this](TvgObject& o) { AdvancedMenuClick(o); };
    for (auto [name, tag] : {std::pair{"btnMenuAdvanced_Focus", 302}, {"btnMenuAdvanced_CCTV", 305},
                             {"btnMenuAdvanced_Moxel", 306}, {"btnMenuAdvanced_Exit", 307}})
        BindButton(Button(name), tag, advanced);
    auto draw = [this](TvgObject& o) { DrawMenuClick(o); };
    const char* drawNames[] = {"Open", "Save", "Undo", "Redo", "Cut", "Paste", "Print", "PenTool", "PenTool_Pen",
                               "PenTool_Marker", "PenWidth", "PenWidth_1", "PenWidth_2", "PenWidth_3", "PenWidth_4",
                               "PenWidth_5", "PenColor", "EraserTool", "EraserTool_Normal", "EraserTool_Rect",
                               "EraserTool_All", "ShapeTool", "ShapeTool_line", "ShapeTool_Rect",
                               "ShapeTool_Ellipse", "ShapeTool_Triangle", "InputText", "Exit"};
    for (int i = 0; i < 28; ++i)
        BindButton(Button(std::string("btnMenuDraw_") + drawNames[i]), 101 + i, draw);
    auto player = [this](TvgObject& o) { PlayerMenuClick(o); };
    const char* playerNames[] = {"Open", "Capture", "FullScreen", "Exit", "PlayPause", "Stop", "Rewind", "Forward"};
    for (int i = 0; i < 8; ++i)
        BindButton(Button(std::string("btnMenuPlayer_") + playerNames[i]), 201 + i, player);
    auto compare = [this](TvgObject& o) { CompareMenuClick(o); };
    const char* compareNames[] = {"btnCompareMenuImage_Open", "btnCompareMenuImage_IE", "btnCompareMenuImage_Rotate",
                                  "btnCompareMenuImage_Close", "btnCompareMenuIE_Back", "btnCompareMenuIE_Forward",
                                  "btnCompareMenuIE_Go", "btnCompareMenuIE_Close"};
    for (int i = 0; i < 8; ++i)
        BindButton(Button(compareNames[i]), 401 + i, compare);
    if (auto* res = Control("imgResolution"))
        res->onClick = [this](TvgObject& o) { imgResolutionClick(o); };

    // Popups: their buttons side by side.
    for (const auto& [name, o] : FControls)
        if (auto* p = dynamic_cast<TvgPopup*>(o); p && name != "PopupPreview_Focus") {
            float h = kPopupButton;
            for (TvgObject* c : p->content().children())
                h = std::max(h, c->height());
            p->setSize(kPopupButton * float(p->content().childCount()), h);
        }
    PopupByName("PopupPreview_Record")->setWidth(60);
    BtnPreview("Record_Rotate")->setVisible(false);
    if (auto* vol = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Volume"))) {
        vol->setRange(0, 128);
        vol->onChange = [this](scene::TrackBar& t) { PlayerVolumeChange(t); };
    }
    if (auto* pos = dynamic_cast<scene::TrackBar*>(Control("tbPlayer_Frameposition"))) {
        pos->onThumbDown = [this](scene::TrackBar&) { PlayerPositionThumbDown(); };
        pos->onThumbUp = [this](scene::TrackBar&) { PlayerPositionThumbUp(); };
        pos->onMouseDown = [this](TvgObject&, MouseButton b, scene::ShiftState, float, float) {
            if (b == MouseButton::Left)
                PlayerPositionMouseDown();
        };
        pos->onMouseUp = [this](TvgObject&, MouseButton b, scene::ShiftState, float, float) {
            if (b == MouseButton::Left)
                PlayerPositionMouseUp();
        };
    }

    BtnPreview("TransPen")->setVisible(false);
    BtnPreview("Resolution")->setVisible(false);
    BtnPreview("Editor")->setVisible(false);

    ApplySettings(true);
    Control("LayoutCompareMenuImage")->setVisible(true);
    Control("LayoutCompareMenuIE")->setVisible(false);
    UpdateAdvancedFocusButton(false);
    HideWaitMessage();
}
