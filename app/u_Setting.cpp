/*
 * Shows the settings in a modal window and turns what the user leaves there into the stored
 * configuration. The constructor builds the controls by name, binds them to FUI and fills them
 * from Config; button clicks go through ButtonClick, which finds the handler in the Actions table
 * by tag. Device choices wait in the buttons' float tags, and Config changes only when Apply runs
 * SaveOrReport, which restores the old values if saving throws. PlanSettingsApply then works out
 * what the camera needs after a change, and ApplyMicVolumeTo sets the volume on a mixer.
 */
#include "app/u_Setting.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/u_main_actions.h"
#include "app/u_main_controls.h"
#include "app/u_selectdir.h"
#include "camera/u_CustomVideocap.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_vgTextProc.h"
#include "platform/core/ini.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/program_dir.h"
#include "platform/core/scoped_flag.h"
#include "platform/core/strings.h"
#include "platform/media/record/mixer.h"
#include "platform/scene/choice_controls.h"
#include "platform/scene/controls.h"
#include "platform/scene/picture_button.h"
#include "platform/scene/shapes.h"
#include "platform/scene/text_edit.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace scene = plat::scene;
namespace ui = plat::ui;
using TvgObject = scene::Object;

const char* const DefaultSupportURL = "https://support.lumivue.invalid/";
const char* const FileNameShortenedText =
    "파일 이름에 쓸 수 없는 글자를 빼고 저장했습니다 :\r\n";
const char* const FileNameKeptText =
    "파일 이름으로 쓸 수 없는 이름이어서 이전 이름을 그대로 사용합니다 :\r\n";
const char* const CaptureFolderKeptText =
    "캡처 폴더를 찾을 수 없어 저장하지 않았습니다. 이전 폴더를 그대로 사용합니다 :\r\n";

// Reads urls.ini anew at each call, so an edited address counts from the next click. A missing key
// and one holding only blanks both lead to the built-in address.
std::string SupportURL()
{
    plat::core::IniFile ini(plat::core::programFile("urls.ini"));
    const std::string url = plat::core::trim(ini.readString("COMMON", "Support", ""));
    return url.empty() ? DefaultSupportURL : url;
}

namespace {

constexpr int kFormWidth = 490;
constexpr int kFormHeight = 440;
constexpr plat::gfx::Color32 kTabChosen = 0xFF00A1E4u;
constexpr plat::gfx::Color32 kWhite = 0xFFFFFFFFu;
constexpr plat::gfx::Color32 kBlack = 0xFF000000u;
constexpr plat::gfx::Color32 kBack = 0xFFF4F4F4u;
// Set on all four sides of the popup's content in BuildForm; ShowDevicePopup adds these margins
// back when it works out the popup's size.
constexpr float kPopupMargin = 4;

// The captions of the settings window; the built-in ones while no caption table is loaded.
const TLanguage::TSetting& S()
{
    if (Language)
        return Language->Setting;
    static const TLanguage::TSetting none{};
    return none;
}

// A device index as the choice buttons keep it: -1 for none.
int DeviceIndexOrNone(int index, size_t count) { return index < 0 || size_t(index) >= count ? -1 : index; }

// The name given here is how the control is found again by Control(), by the FUI binding and by
// the Actions table, so renaming one means changing it there as well.
template <class T>
T* Add(TvgObject* parent, const std::string& name, float x, float y, float w, float h)
{
    auto* o = new T(parent);
    o->setName(name);
    o->setBounds(x, y, w, h);
    return o;
}

// Hit testing is off so that a press on a caption reaches the object beneath it: a tab still
// switches and the title bar still drags when its text is hit.
scene::Text* AddText(TvgObject* parent, const std::string& name, float x, float y, float w, float h, bool bold = false)
{
    auto* t = Add<scene::Text>(parent, name, x, y, w, h);
    plat::gfx::Font f = t->font();
    f.bold = bold;
    t->setFont(f);
    t->setAlignment(plat::gfx::TextAlign::Leading, plat::gfx::TextAlign::Center);
    t->setHitTest(false);
    return t;
}

// The group name is what makes the buttons exclude one another; the window has four groups, and
// they share parents, so the names must differ.
scene::RadioButton* AddRadio(TvgObject* parent, const std::string& name, const std::string& group, float x, float y,
                             float w)
{
    auto* r = Add<scene::RadioButton>(parent, name, x, y, w, 22);
    r->setGroupName(group);
    return r;
}

// The window's control of that name and kind. The window's code asks only for controls it made: a
// name it has none of (or none of that kind) is a fault of the program, not a choice left unset.
template <class T>
T* Named(const TSettingForm& f, const std::string& name)
{
    // A missing control gives a null pointer and the cast of a control of another kind gives null
    // too, so both faults reach the same report.
    auto* o = dynamic_cast<T*>(f.Control(name));
    if (!o)
        ReportControlNameFault("The settings window", name);
    return o;
}

// Expands the list of controls into BindSettingControls, which the constructor calls with FUI and
// a lookup by name.
CONTROL_HANDLES_BINDER(BindSettingControls, TSettingControls, SETTING_FORM_CONTROLS)

// The fixed file name is one file name: no folder part, no separators, nothing that climbs.
std::string SafeFileName(const std::string& name)
{
    // Separators are removed and not replaced: "a/b" becomes "ab" and "../x" becomes "..x", one
    // plain name. The test for "." and ".." comes after the removal, because "/.." turns into ".."
    // only then. Working byte by byte is fine for UTF-8, whose multi-byte characters contain none
    // of these values. An empty result tells SaveSettings to keep the previous name.
    std::string n = plat::core::trim(name);
    n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; }), n.end());
    if (n == "." || n == "..")
        n.clear();
    return n;
}

} // namespace

// The steps at the end depend on each other: the controls must exist before they are bound, and
// captions, tabs and settings all work through the bound pointers in FUI.
TSettingForm::TSettingForm(ui::Form* AOwner, const TEditionInfo& AEdition) : ui::Form(AOwner), FEdition(AEdition)
{
    UpdateServer = UpdateServerAddress();
    // Ending the program and opening a page are kept as replaceable functions, so the code that
    // uses them tests for an empty one first.
    Terminate = [] {
        if (auto* app = ui::Application::instance())
            app->terminate();
    };
    OpenURL = [](const std::string& url) { return plat::core::shellOpen(url); };

    setFrameless(true);
    setMinimumSize(kFormWidth, kFormHeight);
    // Centres the window on its owner: an owner 1280 wide at x = 100 gives 100 + (1280 - 490) / 2
    // = 495. An owner smaller than this window gives a negative offset, and without an owner the
    // window starts at 0, 0.
    int left = 0, top = 0;
    if (AOwner) {
        const auto b = AOwner->bounds();
        left = b.left + (b.width() - kFormWidth) / 2;
        top = b.top + (b.height() - kFormHeight) / 2;
    }
    setBounds(left, top, kFormWidth, kFormHeight);
    FVideoList.clear();
    FAudioList.clear();
    // Must not be cttDefault here, or SetTab(cttDefault) below would take the tab as already shown
    // and return before hiding the other pages.
    FTabType = cttNone;
    FBusy = false;
    BuildForm();
    // The rest of the class uses the FUI pointers without testing them, so an unbound control has
    // to be caught at this point.
    StopOnUnboundControls("The settings window", BindSettingControls(FUI, [this](const std::string& name) {
                              return Control(name);
                          }));
    FTextProc = std::make_unique<TKESTAvgTextProc>(uintptr_t(handle()), &scene());
    SetCaptions();
    SetTab(cttDefault);
    LoadSettings();
}

TSettingForm::~TSettingForm()
{
    // FTextProc was given the address of the scene, so it is released here, while the Form base
    // that provides the scene is still whole.
    if (FPopup)
        FPopup->close();
    FTextProc.reset();
}

TvgObject* TSettingForm::Control(const std::string& AName) const
{
    // The cast is needed because scene() cannot be called on a const form; the lookup itself
    // changes nothing. Without a scene the answer is null, the same as for an unknown name.
    auto* self = const_cast<TSettingForm*>(this);
    return self->hasScene() ? self->scene().root().findByName(AName) : nullptr;
}

// Creates the controls with fixed positions and without captions, which SetCaptions() adds later.
// The three pages lie on the same spot, as do the two button rows, and SetTab() decides which of
// them are visible.
void TSettingForm::BuildForm()
{
    TvgObject& root = scene().root();
    scene().setFill(kBack);
    auto click = [this](TvgObject& o) { ButtonClick(o); };
    if (CustomResource)
        CustomResource->Open();   // already open when the main window shows us

    // Title bar: title picture, caption, close button; dragging it moves the window.
    auto* title = Add<scene::Rectangle>(&root, "LayoutTitle", 0, 0, kFormWidth, 36);
    title->setFill(kWhite);
    title->setStroke(kWhite);
    title->onMouseDown = [this](TvgObject&, scene::MouseButton b, scene::ShiftState, float, float) {
        if (b == scene::MouseButton::Left)
            startSystemMove();
    };
    auto* imgTitle = Add<scene::Image>(title, "imgTitle", 10, 10, 86, 17);
    imgTitle->setHitTest(false);
    // The title logo depends on the edition; the logo of the information tab further down does
    // not.
    if (FEdition.ShowSettingsTitleLogo && CustomResource)
        CustomResource->LoadFromResource(&imgTitle->bitmap(), "RES_TITLE_UHD_LOGO");
    AddText(title, "txtTitle", 104, 0, 300, 36, true);
    auto* close = Add<scene::PictureButton>(title, "btnClose", kFormWidth - 30, 8, 20, 20);
    if (CustomResource)
        CustomResource->ButtonFromResource(close, "RES_SYSTEM_EXIT");

    // Tabs.
    const char* tabs[] = {"tabDefault", "tabEtc", "tabInfo"};
    // The tags 1 to 3 are cast straight to TCustomTabType, so the order of the names has to follow
    // that enum. The same numbers also occur in the Actions table, without conflict, because tabs
    // have their own click handler and do not pass through ButtonClick.
    for (int i = 0; i < 3; ++i) {
        auto* tab = Add<scene::Rectangle>(&root, tabs[i], 10 + i * 120.0f, 44, 118, 30);
        tab->setTag(i + 1);
        tab->setStroke(0xFFB0B0B0u);
        tab->onClick = [this](TvgObject& o) { SetTab(TCustomTabType(o.tag())); };
        AddText(tab, std::string(tabs[i]) + "_Text", 0, 0, 118, 30)->setAlignment(plat::gfx::TextAlign::Center,
                                                                                  plat::gfx::TextAlign::Center);
    }

    // Basic tab: cameras, microphone, capture, record frame.
    auto* def = Add<scene::Layout>(&root, "LayoutDefault", 10, 82, kFormWidth - 20, 300);
    AddText(def, "txtCamera_Title", 0, 0, 300, 20, true);
    // Layout3 is the row of the second camera, placed between the other two; setSubCamera() shows
    // or hides it by that name.
    struct Row { const char* layout; const char* label; const char* button; float y; };
    for (const Row& r : {Row{"Layout1", "txtCamera_Main", "btnCamera_Main", 22},
                         Row{"Layout3", "txtCamera_Sub", "btnCamera_Sub", 48},
                         Row{"Layout2", "txtCamera_Audio", "btnCamera_Audio", 74}}) {
        auto* row = Add<scene::Layout>(def, r.layout, 0, r.y, kFormWidth - 20, 24);
        AddText(row, r.label, 10, 0, 110, 24);
        auto* b = Add<scene::TextButton>(row, r.button, 120, 0, 340, 24);
        b->setTextAlign(plat::gfx::TextAlign::Leading);
        // The float tag holds the chosen device index, and -1 means none. Without this start
        // value, a button whose list is not shown would read as device 0.
        b->setTagFloat(-1);
    }
    AddText(def, "txtMicVolume", 10, 100, 110, 24);
    auto* mic = Add<scene::TrackBar>(def, "tbMicVolume", 120, 100, 290, 24);
    mic->setRange(0, 100);
    mic->onChange = [this](scene::TrackBar&) { ShowMicVolume(); };
    AddText(def, "lblMicVolume", 420, 100, 40, 24);

    AddText(def, "txtCapture_title", 0, 130, 300, 20, true);
    AddRadio(def, "rdoCapture_All", "Capture", 10, 152, 140);
    AddRadio(def, "rdoCapture_Rect", "Capture", 160, 152, 140);
    AddRadio(def, "rdoCapture_Video", "Capture", 310, 152, 150);
    AddText(def, "txtCapture_Path", 10, 178, 110, 24);
    auto* path = Add<scene::TextBox>(def, "edtCapture_Path", 120, 178, 300, 24);
    // The folder can be changed only through the browse button, although SaveSettings still checks
    // that it exists.
    path->setReadOnly(true);
    auto* browse = Add<scene::TextButton>(def, "btnCapture_Path", 426, 178, 34, 24);
    browse->setText("...");
    Add<scene::CheckBox>(def, "chkCapture_Name", 10, 206, 160, 24);
    auto* name = Add<scene::TextBox>(def, "edtCapture_Name", 180, 206, 280, 24);
    name->setMaxLength(200);

    AddText(def, "txtRecordFrame", 0, 240, 300, 20, true);
    AddRadio(def, "rdoRecordFrame_low", "RecordFrame", 10, 262, 140);
    AddRadio(def, "rdoRecordFrame_Medium", "RecordFrame", 160, 262, 140);
    AddRadio(def, "rdoRecordFrame_High", "RecordFrame", 310, 262, 150);

    // More tab: add-on, web address, slope correction.
    auto* etc = Add<scene::Layout>(&root, "LayoutEtc", 10, 82, kFormWidth - 20, 300);
    AddText(etc, "txtSubTool_Title", 0, 0, 300, 20, true);
    AddRadio(etc, "rdoSubTool_Spotlight", "SubTool", 10, 22, 160);
    AddRadio(etc, "rdoSubTool_Blind", "SubTool", 180, 22, 160);
    AddText(etc, "txtInternet_title", 0, 60, 300, 20, true);
    auto* url = Add<scene::TextBox>(etc, "edtInternet_Addr", 10, 82, 450, 24);
    url->setMaxLength(2047);
    AddText(etc, "txtHorizontalSlope", 0, 120, 300, 20, true);
    AddRadio(etc, "rdoHorizontalSlope_Yes", "HorizontalSlope", 10, 142, 160);
    AddRadio(etc, "rdoHorizontalSlope_No", "HorizontalSlope", 180, 142, 160);

    // Information tab: the product logo and the update text.
    auto* info = Add<scene::Layout>(&root, "LayoutInfo", 10, 82, kFormWidth - 20, 300);
    auto* logo = Add<scene::Image>(info, "imgLogo", 149, 70, 172, 34);
    logo->setWrapMode(scene::WrapMode::Fit);
    logo->setHitTest(false);
    if (CustomResource)
        CustomResource->LoadFromResource(&logo->bitmap(), "RES_TITLE_UHD_LOGO");
    auto* txt = AddText(info, "txtUpdate", 0, 160, kFormWidth - 20, 24);
    txt->setAlignment(plat::gfx::TextAlign::Center, plat::gfx::TextAlign::Center);

    // Buttons of the tabs.
    auto* defButtons = Add<scene::Layout>(&root, "LayoutDefaultButtons", 0, kFormHeight - 50, kFormWidth, 40);
    auto* infoButtons = Add<scene::Layout>(&root, "layoutInfoButtons", 0, kFormHeight - 50, kFormWidth, 40);
    struct Btn { TvgObject* parent; const char* name; float x; };
    for (const Btn& b : {Btn{defButtons, "btnApply", 270}, Btn{defButtons, "btnCancel", 380},
                         Btn{infoButtons, "btnUpdate", 160}, Btn{infoButtons, "btnSupport", 270},
                         Btn{infoButtons, "btnCancel2", 380}})
        Add<scene::TextButton>(b.parent, b.name, b.x, 4, 100, 30);

    // The device popup.
    FPopup = Add<scene::Popup>(&root, "PopupDevice", 0, 0, 100, 20);
    FPopup->content().setMargins({kPopupMargin, kPopupMargin, kPopupMargin, kPopupMargin});

    // Tags and handlers from the table; the check box reaches the handler through its change.
    for (const TAction& a : Actions()) {
        // Going through Named() means that a row of the table without a matching control is
        // reported as soon as the window is built, not at the first click.
        TvgObject* o = Named<TvgObject>(*this, a.Name);
        o->setTag(a.Tag);
        if (auto* c = dynamic_cast<scene::CheckBox*>(o))
            c->onChange = [this](scene::CheckBox& box) { ButtonClick(box); };
        else
            o->onClick = click;
    }
}

// Copies the captions of the current language table into the controls. It runs once, from the
// constructor, so an open window does not follow a later change of language.
void TSettingForm::SetCaptions()
{
    const auto& s = S();
    setCaption(s.Title);
    // Each control shows its caption.
    const auto show = [](auto* control, const std::string& text) { control->setText(text); };
    show(FUI.txtTitle, s.Title);
    show(FUI.tabDefault_Text, s.tabDefault);
    show(FUI.tabEtc_Text, s.tabEtc);
    show(FUI.tabInfo_Text, s.tabInfo);
    show(FUI.txtCamera_Title, s.gbCamera);
    show(FUI.txtCamera_Main, s.MainCamera);
    show(FUI.txtCamera_Sub, s.SubCamera);
    show(FUI.txtCamera_Audio, s.Audio);
    show(FUI.txtMicVolume, s.MicVolume);
    show(FUI.txtCapture_title, s.gbCapture);
    show(FUI.rdoCapture_All, s.CaptureAll);
    show(FUI.rdoCapture_Video, s.CaptureVideo);
    show(FUI.rdoCapture_Rect, s.CaptureRect);
    show(FUI.txtCapture_Path, s.txtSaveImagePath);
    show(FUI.chkCapture_Name, s.txtOverwrite);
    show(FUI.txtSubTool_Title, s.gbAddOn);
    show(FUI.rdoSubTool_Spotlight, s.Spotlight);
    show(FUI.rdoSubTool_Blind, s.Blind);
    show(FUI.txtInternet_title, s.gbURL);
    show(FUI.btnApply, s.btnApply);
    show(FUI.btnCancel, s.btnCancel);
    show(FUI.btnCancel2, s.btnCancel);
    show(FUI.btnSupport, s.btnSupport);
    show(FUI.btnUpdate, s.btnUpdate);
    show(FUI.txtRecordFrame, s.txtRecordFrame);
    show(FUI.rdoRecordFrame_low, s.rdoRecordFrameLow);
    show(FUI.rdoRecordFrame_Medium, s.rdoRecordFrameMedium);
    show(FUI.rdoRecordFrame_High, s.rdoRecordFrameHigh);
    show(FUI.txtHorizontalSlope, s.txtHorizontalSlope);
    show(FUI.rdoHorizontalSlope_Yes, s.rdoHorizontalSlopeYes);
    show(FUI.rdoHorizontalSlope_No, s.rdoHorizontalSlopeNo);
    // Starts blank because it shows a number and not a caption; LoadSettings() fills it, and
    // without a Config it stays blank until the slider moves.
    FUI.lblMicVolume->setText("");
}

// Asking for the current tab or for cttNone changes nothing. The first two tabs share the Apply
// and Cancel row, and Apply stores the controls of both, whichever is in front.
void TSettingForm::SetTab(TCustomTabType ATab)
{
    if (ATab == FTabType || ATab == cttNone)
        return;
    FTabType = ATab;
    const std::tuple<scene::Rectangle*, scene::Text*, TCustomTabType> tabs[] = {
        {FUI.tabDefault, FUI.tabDefault_Text, cttDefault},
        {FUI.tabEtc, FUI.tabEtc_Text, cttEtc},
        {FUI.tabInfo, FUI.tabInfo_Text, cttInfo}};
    for (const auto& [tab, text, type] : tabs) {
        tab->setFill(type == ATab ? kTabChosen : kWhite);
        text->setColor(type == ATab ? kWhite : kBlack);
    }
    FUI.LayoutDefault->setVisible(ATab == cttDefault);
    FUI.LayoutEtc->setVisible(ATab == cttEtc);
    FUI.LayoutInfo->setVisible(ATab == cttInfo);
    FUI.LayoutDefaultButtons->setVisible(ATab != cttInfo);
    FUI.layoutInfoButtons->setVisible(ATab == cttInfo);
}

void TSettingForm::setSubCamera(bool AValue)
{
    // Hides the row only: SaveSettings still reads the button in it and stores its index.
    FUI.Layout3->setVisible(AValue);
}

// Shows a stored index against the list of devices present now. With two devices, index 1 shows
// the second name, while 5 or -1 gives a blank button and the tag -1, which Apply would then
// store.
void TSettingForm::ShowDeviceChoice(scene::TextButton* AButton, const std::vector<std::string>& AList, int AIndex)
{
    const int index = DeviceIndexOrNone(AIndex, AList.size());
    AButton->setText(index < 0 ? std::string() : AList[size_t(index)]);
    AButton->setTagFloat(float(index));
}

// The tag is a float, so it is rounded back to a whole index; NaN and infinity, which lround
// cannot turn into a usable number, count as no device.
int TSettingForm::ChosenIndex(const scene::TextButton* AButton)
{
    const float t = AButton->tagFloat();
    return std::isfinite(t) ? int(std::lround(t)) : -1;
}

// The list is kept even without a Config, because the popup is filled from it. With one, both
// camera buttons go back to the stored devices, so a choice not yet applied is lost when a new
// list arrives.
void TSettingForm::setVideoList(std::vector<std::string> AList)
{
    FVideoList = std::move(AList);
    if (!Config)
        return;
    ShowDeviceChoice(FUI.btnCamera_Main, FVideoList,
                     Config->MainVideo.VideoDevice);
    ShowDeviceChoice(FUI.btnCamera_Sub, FVideoList,
                     Config->SubVideo.VideoDevice);
}

// With no microphone the button is disabled, which also keeps an empty popup from opening.
void TSettingForm::setAudioList(std::vector<std::string> AList)
{
    FAudioList = std::move(AList);
    auto* audio = FUI.btnCamera_Audio;
    audio->setEnabled(!FAudioList.empty());
    if (Config)
        ShowDeviceChoice(audio, FAudioList, Config->MainVideo.AudioDevice);
}

void TSettingForm::ShowMicVolume()
{
    auto* tb = FUI.tbMicVolume;
    FUI.lblMicVolume->setText(std::to_string(int(std::lround(tb->value()))));
}

// Fills the controls from Config and leaves them as built when there is none. Out-of-range numbers
// are clamped for display, and Config itself is not changed.
void TSettingForm::LoadSettings()
{
    if (!Config)
        return;
    const TConfig& c = *Config;
    // The setter takes its list by value, so the member is first moved into the parameter and then
    // moved back; the list survives and the buttons are refreshed.
    setVideoList(std::move(FVideoList));
    setAudioList(std::move(FAudioList));
    FUI.tbMicVolume->setValue(float(std::clamp(c.Common.MicVolume, 0, 100)));
    // Called directly so that the number is right even if setting the value raised no change
    // event.
    ShowMicVolume();
    // Values outside their lists tick nothing of the group.
    FUI.rdoCapture_All->setChecked(c.Common.CaptureType == ocCapture);
    FUI.rdoCapture_Rect->setChecked(c.Common.CaptureType == ocCaptureRect);
    FUI.rdoCapture_Video->setChecked(c.Common.CaptureType == ocCaptureVideo);
    FUI.edtCapture_Path->setTextUtf8(c.Common.WorkPath.PathCapture);
    FUI.chkCapture_Name->setChecked(c.Common.WorkPath.chkOverwrite);
    auto* name = FUI.edtCapture_Name;
    name->setTextUtf8(c.Common.WorkPath.Filename);
    // The name can be edited only while its check box is ticked; the handler of chkCapture_Name
    // keeps this up after loading.
    name->setEnabled(c.Common.WorkPath.chkOverwrite);
    FUI.rdoRecordFrame_low->setChecked(c.Common.RecordFrame == vrfLow);
    FUI.rdoRecordFrame_Medium->setChecked(c.Common.RecordFrame == vrfMedium);
    FUI.rdoRecordFrame_High->setChecked(c.Common.RecordFrame == vrfHigh);
    FUI.rdoSubTool_Spotlight->setChecked(c.Common.AddOn == oaSpotlight);
    FUI.rdoSubTool_Blind->setChecked(c.Common.AddOn == oaBlind);
    FUI.edtInternet_Addr->setTextUtf8(c.Common.DefaultURL);
    FUI.rdoHorizontalSlope_Yes->setChecked(c.Common.HorizontalSlope);
    FUI.rdoHorizontalSlope_No->setChecked(!c.Common.HorizontalSlope);
}

// Writes the controls into Config first and to the file after that, and lets an exception from
// Save() pass. Callers should therefore use SaveOrReport(), which can put Config back.
void TSettingForm::SaveSettings()
{
    if (!Config)
        return;
    TConfig& c = *Config;
    c.MainVideo.VideoDevice = ChosenIndex(FUI.btnCamera_Main);
    c.SubVideo.VideoDevice = ChosenIndex(FUI.btnCamera_Sub);
    c.MainVideo.AudioDevice = ChosenIndex(FUI.btnCamera_Audio);
    c.Common.MicVolume = std::clamp(int(std::lround(FUI.tbMicVolume->value())), 0, 100);
    // The last choice catches the rest: if no button of the group is ticked, because the stored
    // value was outside the list, video capture is stored. Record frame and add-on below work in
    // the same way, ending in high and blind.
    c.Common.CaptureType = FUI.rdoCapture_All->isChecked()    ? ocCapture
                           : FUI.rdoCapture_Rect->isChecked() ? ocCaptureRect
                                                               : ocCaptureVideo;
    // What is stored otherwise than the window shows it is told once the file is written.
    std::vector<std::string> notices;
    // Four cases: an existing folder is stored; a missing one that differs from the stored path is
    // refused with a notice; a missing one that is already stored stays without a word, for
    // example an unplugged drive; and an empty box changes nothing.
    const std::string path = FUI.edtCapture_Path->textUtf8();
    if (!path.empty() && plat::core::directoryExists(path))
        c.Common.WorkPath.PathCapture = path;
    else if (!path.empty() && path != c.Common.WorkPath.PathCapture)
        notices.push_back(CaptureFolderKeptText + path);
    c.Common.WorkPath.chkOverwrite = FUI.chkCapture_Name->isChecked();
    // Both sides are trimmed, so blanks at the ends raise no notice. Typing "a/b" stores "ab" and
    // says so; typing "//" leaves nothing usable, so the old name stays and is told; a name equal
    // to the stored one is not mentioned.
    const std::string typed = plat::core::trim(FUI.edtCapture_Name->textUtf8());
    const std::string name = SafeFileName(typed);
    if (typed != c.Common.WorkPath.Filename && name.empty())
        notices.push_back(FileNameKeptText + c.Common.WorkPath.Filename);
    else if (typed != c.Common.WorkPath.Filename && name != typed)
        notices.push_back(FileNameShortenedText + name);
    // A name that holds nothing usable keeps the previous one.
    if (!name.empty())
        c.Common.WorkPath.Filename = name;
    c.Common.RecordFrame = FUI.rdoRecordFrame_low->isChecked()      ? vrfLow
                           : FUI.rdoRecordFrame_Medium->isChecked() ? vrfMedium
                                                                     : vrfHigh;
    c.Common.AddOn = FUI.rdoSubTool_Spotlight->isChecked() ? oaSpotlight : oaBlind;
    c.Common.DefaultURL = FUI.edtInternet_Addr->textUtf8();
    c.Common.HorizontalSlope = FUI.rdoHorizontalSlope_Yes->isChecked();
    // Cleared before Save() and filled after it, so that a failed save leaves no notice about
    // values that were not stored.
    FSaveNotice.clear();
    c.Save();
    // Notices are parted by a blank line, since SaveOrReport shows them together in one message.
    for (const std::string& n : notices)
        FSaveNotice += (FSaveNotice.empty() ? "" : "\r\n\r\n") + n;
}

void TSettingForm::Tell(const std::string& AText, bool AnError)
{
    ui::MessageRequest r;
    r.text = AText;
    r.caption = FEdition.ProductName;
    r.type = AnError ? ui::DialogType::Error : ui::DialogType::Warning;
    r.owner = this;
    ui::dialogs().message(r);
}

// Returns false only when saving threw, which keeps the window open. Having no Config counts as
// success, so Apply can still close the window.
bool TSettingForm::SaveOrReport()
{
    if (!Config)
        return true;
    // Copies are taken before SaveSettings touches anything, and they cover the three parts of
    // Config that it writes. A setting added elsewhere in Config would need its own copy here to
    // be restored.
    const TConfig::TCommon common = Config->Common;
    const TVideoInfo main = Config->MainVideo, sub = Config->SubVideo;
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // Nothing was confirmed: the settings in memory stay as the file has them. Told with the
        // file and why.
        Config->Common = common;
        Config->MainVideo = main;
        Config->SubVideo = sub;
        // A write error brings its own text for the user; other exceptions are told by their plain
        // message.
        const auto* write = dynamic_cast<const plat::core::IniWriteError*>(&e);
        Tell(write ? write->told() : std::string(e.what()), true);
        return false;
    }
    // A notice does not make the save fail: the file is written and the user only learns what was
    // stored differently.
    if (!FSaveNotice.empty())
        Tell(FSaveNotice, false);
    return true;
}

// One popup serves the three device buttons, so its entries, size and anchor are set again at each
// opening. The entries keep the order of the list, and an entry's position becomes the device
// index.
void TSettingForm::ShowDevicePopup(scene::TextButton* AButton, const std::vector<std::string>& AList)
{
    FPopup->setPlacementTarget(AButton);
    const auto entries = scene::setListEntries(*FPopup, AList, 24);
    float widest = 0, height = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        scene::TextButton* item = entries[i];
        item->setName("PopupDevice_Item" + std::to_string(i));
        item->setTagFloat(float(i));
        // The entry remembers the button that opened the popup, which is how DevicePopupItemClick
        // knows where to put the choice.
        item->setTagObject(AButton);
        item->onClick = [this](TvgObject& o) { DevicePopupItemClick(o); };
        widest = std::max(widest, item->textWidth());
        height += std::round(item->height());
    }
    const scene::Bounds m = FPopup->content().margins();
    // The width leaves half as much again as the longest text. Three entries 24 high with a widest
    // text of 100 give 1.5 * 100 + 4 + 4 = 158 by 72 + 4 + 4 = 80.
    FPopup->setSize(1.5f * widest + m.left + m.right, height + m.top + m.bottom);
    FPopup->open();
}

// The choice goes no further than the button's text and tag; Config learns of it in SaveSettings,
// so Cancel drops it.
void TSettingForm::DevicePopupItemClick(TvgObject& AItem)
{
    auto* item = dynamic_cast<scene::TextButton*>(&AItem);
    auto* target = static_cast<scene::TextButton*>(AItem.tagObject());
    if (item && target) {
        target->setText(item->text());
        target->setTagFloat(AItem.tagFloat());
    }
    FPopup->close();
}

void TSettingForm::ChooseCaptureFolder()
{
    auto* path = FUI.edtCapture_Path;
    // The result goes straight into the box, whatever it is; SaveSettings decides whether the
    // folder is accepted.
    path->setTextUtf8(BrowseForFolder(path->textUtf8(), 0, this, S().Title, "New Folder", "Create Folder",
                                      "Folder Name"));
}

// Runs from ButtonClick, so FBusy is set throughout and clicks on the window's other buttons are
// ignored, even those that arrive while messages are processed below.
void TSettingForm::CheckUpdate()
{
    auto* txt = FUI.txtUpdate;
    txt->setText(Language ? Language->Msg.CheckingUpdate : std::string());
    // Gives the window a chance to paint the checking text before isUpdate() takes over the
    // thread.
    if (auto* app = ui::Application::instance())
        app->processMessages();
    const auto tell = [this](const std::string& m) {
        ui::MessageRequest r;
        r.text = m;
        r.caption = FEdition.ProductName;
        r.owner = this;
        ui::dialogs().message(r);
    };
    // The inner block ends the life of the update object, and of whatever it holds, before
    // StartUpdaterFor may end the program.
    TUpdateResult result = urError;
    {
        TCustomUpdate update(FEdition, UpdateServer, tell);
        result = update.isUpdate();
    }
    // An empty Terminate is replaced by a function that does nothing, so the call always gets
    // something it can run.
    StartUpdaterFor(result, Terminate ? Terminate : [] {}, tell);
    txt->setText("");
}

// Clicks that arrive while a handler is still running, for instance behind a message box or the
// folder dialog, are dropped. ScopedFlag resets FBusy on every way out, exceptions included.
void TSettingForm::ButtonClick(TvgObject& Sender)
{
    if (FBusy)
        return;
    plat::core::ScopedFlag busy(FBusy);
    // The first row with the sender's tag and a handler wins. btnCancel2 carries tag 4 and no
    // handler of its own, so it runs the one of btnCancel.
    for (const TAction& a : Actions())
        if (a.Tag == Sender.tag() && a.Handler) {
            a.Handler(*this, Sender);
            break;
        }
}

// One table for both ends of a click: BuildForm takes the names and tags from it, and ButtonClick
// the handlers. A new button needs a control of that name and a tag not used by another action.
std::span<const TSettingForm::TAction> TSettingForm::Actions()
{
    using F = TSettingForm;
    constexpr auto cancel = [](F& f, TvgObject&) {
        f.setModalResult(ui::mrCancel);
        f.close();
    };
    // Static so that the handlers in the table can call it without capturing anything, which lets
    // them stay plain functions.
    static constexpr auto devices = [](F& f, TvgObject& s, const std::vector<std::string>& list) {
        f.ShowDevicePopup(static_cast<scene::TextButton*>(&s), list);
    };
    static const TAction rows[] = {
        {"btnClose", 1, cancel},
        {"btnCapture_Path", 2, [](F& f, TvgObject&) { f.ChooseCaptureFolder(); }},
        {"btnApply", 3,
         [](F& f, TvgObject&) {
             if (!f.SaveOrReport())
                 return;   // the window stays open with the user's choices
             f.close();
             f.setModalResult(ui::mrOk);
             // Called after a successful save only, while the form still exists, so the receiver
             // can read both the new Config and the window.
             if (f.OnApplied)
                 f.OnApplied(f);
         }},
        {"btnCancel", 4, cancel},
        {"btnCancel2", 4, nullptr},   // as btnCancel
        {"btnUpdate", 5, [](F& f, TvgObject&) { f.CheckUpdate(); }},
        {"btnSupport", 6,
         [](F& f, TvgObject&) {
             if (f.OpenURL)
                 f.OpenURL(SupportURL());
             if (auto* app = ui::Application::instance())
                 app->minimize();
         }},
        {"btnCamera_Main", 7, [](F& f, TvgObject& s) { devices(f, s, f.FVideoList); }},
        {"btnCamera_Sub", 8, [](F& f, TvgObject& s) { devices(f, s, f.FVideoList); }},
        {"btnCamera_Audio", 9, [](F& f, TvgObject& s) { devices(f, s, f.FAudioList); }},
        {"chkCapture_Name", 10,
         [](F& f, TvgObject& s) {
             f.FUI.edtCapture_Name->setEnabled(static_cast<scene::CheckBox&>(s).isChecked());
         }},
    };
    return rows;
}

// Blocks until the window is closed and returns true for Apply alone. The hook runs after the
// lists are set, so it sees a filled window and can still change it before it is shown.
bool ShowSettingsDialog(ui::Form* AOwner, bool ASubCamera, std::vector<std::string> AVideoList,
                        std::vector<std::string> AAudioList, const std::function<void(TSettingForm&)>& AOnCreate)
{
    TSettingForm form(AOwner);
    form.setSubCamera(ASubCamera);
    form.setVideoList(std::move(AVideoList));
    form.setAudioList(std::move(AAudioList));
    if (AOnCreate)
        AOnCreate(form);
    return form.showModal() == ui::mrOk;
}

// Takes the names in the order of the capture object's lists, because the position in the list is
// what Config stores as the device.
bool ShowSettingsFor(ui::Form* AOwner, bool ASubCamera, const TCustomVideoCap& AVideoCap,
                     const std::function<void(TSettingForm&)>& AOnCreate)
{
    auto names = [](const TStringList& l) {
        std::vector<std::string> v;
        for (const TStringItem& i : l)
            v.push_back(i.Text);
        return v;
    };
    return ShowSettingsDialog(AOwner, ASubCamera, names(AVideoCap.VideoDeviceList()), names(AVideoCap.AudioDeviceList()),
                              AOnCreate);
}

// Decides without doing anything: the caller passes the present state and carries out the plan.
// The tool that is no longer the chosen add-on is hidden if it is on screen, and at startup the
// plan stops there.
TSettingsApplyPlan PlanSettingsApply(const TConfig& AConfig, bool AStartup, int ACameraVideoIndex,
                                     int ACameraAudioIndex, bool APreviewRunning, bool ASpotlightShown,
                                     bool ABlindShown)
{
    TSettingsApplyPlan p;
    p.HideSpotlight = AConfig.Common.AddOn == oaBlind && ASpotlightShown;
    p.HideBlind = AConfig.Common.AddOn == oaSpotlight && ABlindShown;
    if (AStartup)
        return p;
    const bool sameVideo = ACameraVideoIndex == AConfig.MainVideo.VideoDevice;
    const bool sameAudio = ACameraAudioIndex == AConfig.MainVideo.AudioDevice;
    // With the same devices and a running preview there is no need to interrupt the picture.
    if (sameVideo && sameAudio && APreviewRunning) {
        p.OnlyMicVolume = true;
        return p;
    }
    // With the preview running and only the microphone changed, the plan is SelectAudio and
    // Restart without StopPreview. A different camera adds StopPreview, and so does a preview that
    // is not running, even when both devices are unchanged.
    p.StopPreview = !sameVideo || !APreviewRunning;
    p.SelectAudio = !sameAudio;
    p.Restart = true;
    return p;
}

// Applies one volume to all entries of the mixer. Values are clamped, so 150 becomes 100, and 0
// also mutes; any higher value lifts the mute again.
void ApplyMicVolumeTo(plat::record::Mixer& AMixer, int AVolume)
{
    const int v = std::clamp(AVolume, 0, 100);
    for (int i = 0; i < AMixer.count(); ++i) {
        AMixer.setMasterMute(i, v == 0);
        AMixer.setMasterVolume(i, v);
    }
}
