#pragma once
// The settings window of the main program: three tabs (basic, more, information) over the user
// settings (Config). It edits cameras and microphone, microphone volume, capture kind, capture
// folder and fixed file name, recording frame rate, the add-on tool, the home web address and the
// horizontal-slope correction; the information tab offers the update check and the support page.
// Confirming copies the choices into Config and writes "config.ini"; closing or cancelling changes
// nothing. The main window applies the settings afterwards (see PlanSettingsApply).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/u_Edition.h"
#include "app/u_main_controls.h"
#include "app/u_update.h"
#include "foundation/u_Config.h"
#include "platform/ui/form.h"

namespace plat::scene {
class CheckBox;
class Image;
class Layout;
class Popup;
class RadioButton;
class Rectangle;
class Text;
class TextBox;
class TextButton;
class TrackBar;
} // namespace plat::scene

// X(kind, name): the controls of the settings window its code reaches (see app/u_main_controls.h).
#define SETTING_FORM_CONTROLS(X)                                                                                       \
    X(plat::scene::Text, txtTitle)                                                                                     \
    X(plat::scene::Rectangle, tabDefault)                                                                              \
    X(plat::scene::Rectangle, tabEtc)                                                                                  \
    X(plat::scene::Rectangle, tabInfo)                                                                                 \
    X(plat::scene::Text, tabDefault_Text)                                                                              \
    X(plat::scene::Text, tabEtc_Text)                                                                                  \
    X(plat::scene::Text, tabInfo_Text)                                                                                 \
    X(plat::scene::Layout, LayoutDefault)                                                                              \
    X(plat::scene::Layout, LayoutEtc)                                                                                  \
    X(plat::scene::Layout, LayoutInfo)                                                                                 \
    X(plat::scene::Layout, LayoutDefaultButtons)                                                                       \
    X(plat::scene::Layout, layoutInfoButtons)                                                                          \
    X(plat::scene::Text, txtCamera_Title)                                                                              \
    X(plat::scene::Text, txtCamera_Main)                                                                               \
    X(plat::scene::TextButton, btnCamera_Main)                                                                         \
    X(plat::scene::Layout, Layout3)                                                                                    \
    X(plat::scene::Text, txtCamera_Sub)                                                                                \
    X(plat::scene::TextButton, btnCamera_Sub)                                                                          \
    X(plat::scene::Text, txtCamera_Audio)                                                                              \
    X(plat::scene::TextButton, btnCamera_Audio)                                                                        \
    X(plat::scene::Text, txtMicVolume)                                                                                 \
    X(plat::scene::TrackBar, tbMicVolume)                                                                              \
    X(plat::scene::Text, lblMicVolume)                                                                                 \
    X(plat::scene::Text, txtCapture_title)                                                                             \
    X(plat::scene::RadioButton, rdoCapture_All)                                                                        \
    X(plat::scene::RadioButton, rdoCapture_Rect)                                                                       \
    X(plat::scene::RadioButton, rdoCapture_Video)                                                                      \
    X(plat::scene::Text, txtCapture_Path)                                                                              \
    X(plat::scene::TextBox, edtCapture_Path)                                                                           \
    X(plat::scene::CheckBox, chkCapture_Name)                                                                          \
    X(plat::scene::TextBox, edtCapture_Name)                                                                           \
    X(plat::scene::Text, txtRecordFrame)                                                                               \
    X(plat::scene::RadioButton, rdoRecordFrame_low)                                                                    \
    X(plat::scene::RadioButton, rdoRecordFrame_Medium)                                                                 \
    X(plat::scene::RadioButton, rdoRecordFrame_High)                                                                   \
    X(plat::scene::Text, txtSubTool_Title)                                                                             \
    X(plat::scene::RadioButton, rdoSubTool_Spotlight)                                                                  \
    X(plat::scene::RadioButton, rdoSubTool_Blind)                                                                      \
    X(plat::scene::Text, txtInternet_title)                                                                            \
    X(plat::scene::TextBox, edtInternet_Addr)                                                                          \
    X(plat::scene::Text, txtHorizontalSlope)                                                                           \
    X(plat::scene::RadioButton, rdoHorizontalSlope_Yes)                                                                \
    X(plat::scene::RadioButton, rdoHorizontalSlope_No)                                                                 \
    X(plat::scene::Text, txtUpdate)                                                                                    \
    X(plat::scene::TextButton, btnApply)                                                                               \
    X(plat::scene::TextButton, btnCancel)                                                                              \
    X(plat::scene::TextButton, btnCancel2)                                                                             \
    X(plat::scene::TextButton, btnUpdate)                                                                              \
    X(plat::scene::TextButton, btnSupport)

struct TSettingControls {
    SETTING_FORM_CONTROLS(CONTROL_HANDLE_MEMBER)
};
class TCustomVideoCap;
class TKESTAvgTextProc;
namespace plat::record {
class Mixer;
}

enum TCustomTabType { cttNone, cttDefault, cttEtc, cttInfo };

// The support page's address when "urls.ini" of the program folder names none (key "Support" of
// section "COMMON").
extern const char* const DefaultSupportURL;
// What confirming the window tells when it stored something other than what the window showed,
// each followed by what was stored or kept: characters a file name cannot hold were left out of the
// fixed file name; nothing usable as a file name was left, so the previous name stays; the capture
// folder shown is no folder (any more), so the previous one stays.
extern const char* const FileNameShortenedText;
extern const char* const FileNameKeptText;
extern const char* const CaptureFolderKeptText;
// The support page's address: "urls.ini", else DefaultSupportURL.
std::string SupportURL();

class TSettingForm : public plat::ui::Form {
public:
    // FormCreate: 490 by 440, centred on AOwner, captions and pictures, tab 1, LoadSettings.
    TSettingForm(plat::ui::Form* AOwner, const TEditionInfo& AEdition = CurrentEdition());
    ~TSettingForm() override;

    // Take the device names (index = device index) and show the current choices.
    void setVideoList(std::vector<std::string> AList);
    void setAudioList(std::vector<std::string> AList);
    const std::vector<std::string>& VideoList() const { return FVideoList; }
    const std::vector<std::string>& AudioList() const { return FAudioList; }
    // Shows or hides the second-camera row.
    void setSubCamera(bool AValue);

    void LoadSettings();
    // Copies the choices into Config and writes "config.ini" (an IniWriteError passes on). What
    // was stored otherwise than shown (see FileNameShortenedText) is told after the save.
    void SaveSettings();
    void SetTab(TCustomTabType ATab);
    TCustomTabType TabType() const { return FTabType; }
    // Opens the device popup under AButton with one entry per name of AList.
    void ShowDevicePopup(plat::scene::TextButton* AButton, const std::vector<std::string>& AList);
    void DevicePopupItemClick(plat::scene::Object& AItem);
    void ButtonClick(plat::scene::Object& Sender);
    void CheckUpdate();

    // The controls the window's code reaches, bound once after the window is built.
    const TSettingControls& UI() const { return FUI; }
    // Controls by name (nullptr when there is none), for tests and tools that inspect the window.
    plat::scene::Object* Control(const std::string& AName) const;
    plat::scene::Popup* DevicePopup() const { return FPopup; }

    // The ways out of the window; tests replace them. UpdateServer: the update server's address
    // (UpdateServerAddress() unless set); Terminate: ends the program after an update was found;
    // OpenURL: opens the support page (shellOpen).
    std::string UpdateServer;
    std::function<void()> Terminate;
    std::function<bool(const std::string&)> OpenURL;
    // Called after a confirmed close, when the window is shown without a modal loop.
    std::function<void(TSettingForm&)> OnApplied;

    // Fields.
    std::vector<std::string> FVideoList;
    std::vector<std::string> FAudioList;
    TCustomTabType FTabType = cttNone;
    bool FBusy = false;

private:
    // The window's buttons by tag (ButtonClick): the control that carries the tag and what it does;
    // a tag's second control has no handler of its own.
    struct TAction {
        const char* Name;
        int Tag;
        void (*Handler)(TSettingForm& Form, plat::scene::Object& Sender);
    };
    static std::span<const TAction> Actions();
    void BuildForm();
    void SetCaptions();
    void ShowDeviceChoice(plat::scene::TextButton* AButton, const std::vector<std::string>& AList, int AIndex);
    static int ChosenIndex(const plat::scene::TextButton* AButton);
    void ChooseCaptureFolder();
    // SaveSettings; a file that cannot be written is reported in a message box, Config is put
    // back as it was and false is returned. Otherwise the save's notice, if any, is told.
    bool SaveOrReport();
    void Tell(const std::string& AText, bool AnError);
    void ShowMicVolume();

    const TEditionInfo& FEdition;
    TSettingControls FUI;
    plat::scene::Popup* FPopup = nullptr;
    std::string FSaveNotice;
    // Shows Korean syllables in the text boxes while they are composed, as the main window does.
    std::unique_ptr<TKESTAvgTextProc> FTextProc;
};

// Shows the settings window modally over AOwner with the given device names; the second-camera
// row follows ASubCamera. AOnCreate (when set) sees the window before it is shown. True when the
// user confirmed (Config written).
bool ShowSettingsDialog(plat::ui::Form* AOwner, bool ASubCamera, std::vector<std::string> AVideoList,
                        std::vector<std::string> AAudioList,
                        const std::function<void(TSettingForm&)>& AOnCreate = {});
// The same with the video and audio device lists of a camera control (the main window's
// ShowSettings).
bool ShowSettingsFor(plat::ui::Form* AOwner, bool ASubCamera, const TCustomVideoCap& AVideoCap,
                     const std::function<void(TSettingForm&)>& AOnCreate = {});

// What the main window does with the camera after the settings were confirmed.
struct TSettingsApplyPlan {
    bool OnlyMicVolume = false;   // devices unchanged and preview running: nothing else
    bool StopPreview = false;     // stop the preview and select the configured video device
    bool SelectAudio = false;     // select the configured audio device
    bool Restart = false;         // restart at FHD resolution
    bool HideSpotlight = false;   // the blind was chosen and a spotlight is shown
    bool HideBlind = false;       // the spotlight was chosen and a blind is shown
};
TSettingsApplyPlan PlanSettingsApply(const TConfig& AConfig, bool AStartup, int ACameraVideoIndex,
                                     int ACameraAudioIndex, bool APreviewRunning, bool ASpotlightShown,
                                     bool ABlindShown);

// Gives every mixer's master line the volume (clamped to 0..100); 0 mutes it.
void ApplyMicVolumeTo(plat::record::Mixer& AMixer, int AVolume);
