// The settings window and the folder dialog, over the program's units in a temporary home with
// scripted dialogs; "config.ini" is read back with the profile functions.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/core/process.h"
#include "platform/core/temp_dir.h"

#include "app/u_Setting.h"
#include "app/u_selectdir.h"
#include "local_http_server.h"
#include "program_folder.h"
#include "main_window_fixture.h"
#include "platform/core/dispatcher.h"
#include "platform/core/ini.h"
#include "platform/media/capture/devices.h"
#include "platform/core/paths.h"
#include "platform/scene/choice_controls.h"
#include "platform/scene/controls.h"
#include "platform/scene/shapes.h"
#include "platform/scene/text_edit.h"
#include "platform/sys/registry.h"
#include "platform/ui/drive_kind.h"
#include "support/unprivileged.h"
#include "support/stand_ins/mixer.h"

namespace scene = plat::scene;
namespace ui = plat::ui;
using plat::core::IniFile;

namespace {

// Reads the file in binary, so two results can be compared byte for byte. A file that cannot be
// opened gives the same empty string as an empty one, so callers that compare before and after
// must first make sure there is a file.
std::string readAll(const std::string& file)
{
    std::string s;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buf[4096];
        // Only the n bytes just read are appended, so the last, shorter block adds no leftovers
        // from the block before it.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// Gives each test its own home folder, registry file and drive kinds, plus a settings window whose
// effects outside the program are only recorded: addresses land in "opened", requests to end the
// program are counted in "terminated".
struct SettingFixture : MainWindowFixture {
    // Declared before "scopedDrives", which refers to it: members are built in this order and
    // destroyed in reverse, so the fake outlives its registration. Folders without a kind of their
    // own count as fixed drives.
    plat::ui::FakeDriveKinds drives{plat::ui::DriveKind::Fixed};
    plat::ui::ScopedDriveKinds scopedDrives{drives};
    std::unique_ptr<TSettingForm> settings;
    std::vector<std::string> opened;
    int terminated = 0;

    void SetUp() override
    {
        // The base class comes first because the registry path below lies in its "home", and the
        // variable is set before startUnits() so that the units already find it when they start.
        MainWindowFixture::SetUp();
        setenv("LUMI_REGISTRY_FILE", home.file("registry.ini").c_str(), 1);
        startUnits();
    }
    void TearDown() override
    {
        // The window goes before the base class takes its environment down. Left to the fixture's
        // destructor, it would outlive the units it was opened over.
        settings.reset();
        unsetenv("LUMI_REGISTRY_FILE");
        MainWindowFixture::TearDown();
    }
    // Replaces the window of an earlier call, so a reference or control pointer taken from the old
    // one is no longer valid. Tests that need certain stored settings write them to Config before
    // calling this. The default lists have three cameras and two microphones, which makes indexes
    // up to 2 and 1 valid.
    TSettingForm& open(std::vector<std::string> video = {"Cam A", "Cam B", "Cam C"},
                       std::vector<std::string> audio = {"Mic A", "Mic B"})
    {
        settings = std::make_unique<TSettingForm>(nullptr, EditionInfo(TEdition::AF13M));
        // Both hooks capture the fixture, which is sound because TearDown() destroys the window
        // first. Returning true reports the page as opened.
        settings->OpenURL = [this](const std::string& u) { opened.push_back(u); return true; };
        settings->Terminate = [this] { ++terminated; };
        settings->setVideoList(std::move(video));
        settings->setAudioList(std::move(audio));
        return *settings;
    }
    // Looks in the window of the latest open(). The helpers below cast the result, and callers use
    // it at once, so the name must belong to a control of the type asked for.
    scene::Object* c(const std::string& name) { return settings->Control(name); }
    scene::TextButton* button(const std::string& name) { return dynamic_cast<scene::TextButton*>(c(name)); }
    scene::TextBox* box(const std::string& name) { return dynamic_cast<scene::TextBox*>(c(name)); }
    bool checked(const std::string& name) { return dynamic_cast<scene::RadioButton*>(c(name))->isChecked(); }
    // Opens the device popup of a choice button and clicks entry i, through the window as a
    // person does (the entry's click closes the popup that delivers it).
    void pick(const std::string& choice, size_t i)
    {
        // The driver clicks through the window's scene host, so the window has to be shown first.
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on and
        // fails at its own checks.
        settings->show();
        plat::scene::testing::Driver d(settings->sceneHost());
        ASSERT_TRUE(d.click(choice)) << d.lastError();
        ASSERT_TRUE(settings->DevicePopup()->isOpen());
        // Entries are named by their zero-based position: pick("btnCamera_Main", 2) clicks
        // "PopupDevice_Item2", which is "Cam C" in the default list.
        ASSERT_TRUE(d.click("PopupDevice_Item" + std::to_string(i))) << d.lastError();
        EXPECT_FALSE(settings->DevicePopup()->isOpen());
    }
    std::string configFile() const { return Config->FileName(); }
};

// ---- confirm and cancel ------------------------------------------------------------------------

TEST_F(SettingFixture, ConfirmWritesEveryChoiceToConfigIni)
{
    auto& f = open();
    const std::string folder = home.file("shots");
    ASSERT_TRUE(plat::core::forceDirectories(folder));
    // Queued now and used up by the click on "btnCapture_Path" further down; nothing in between
    // opens a dialog. The folder must exist by then, because a missing one is refused.
    dialogs.pushText(folder);

    pick("btnCamera_Main", 2);
    pick("btnCamera_Sub", 0);
    pick("btnCamera_Audio", 1);
    EXPECT_EQ(button("btnCamera_Main")->text(), "Cam C");
    // A fractional position shows that the value is rounded, not cut off: 42.6 gives 43 in the
    // label, and the same 43 is expected in the file.
    dynamic_cast<scene::TrackBar*>(c("tbMicVolume"))->setValue(42.6f);
    EXPECT_EQ(dynamic_cast<scene::Text*>(c("lblMicVolume"))->text(), "43");
    c("rdoCapture_Rect")->click();
    c("btnCapture_Path")->click();
    EXPECT_EQ(box("edtCapture_Path")->textUtf8(), folder);
    // The name can be edited only after this box is ticked; the tick itself is stored as
    // "Overwrite".
    c("chkCapture_Name")->click();
    EXPECT_TRUE(c("edtCapture_Name")->enabled());
    box("edtCapture_Name")->setTextUtf8("Lesson");
    c("rdoRecordFrame_High")->click();
    c("rdoSubTool_Blind")->click();
    box("edtInternet_Addr")->setTextUtf8("https://school.example/");
    c("rdoHorizontalSlope_Yes")->click();
    EXPECT_FALSE(checked("rdoHorizontalSlope_No"));

    c("btnApply")->click();
    EXPECT_EQ(f.modalResult(), ui::mrOk);

    // A fresh reader on the file, not Config, so the checks prove what reached the disk.
    IniFile ini(configFile());
    ASSERT_TRUE(ini.loaded());
    // The default -9 matches no expected value, so a missing key fails the check. With 0 as
    // default, a lost "SUB_VIDEO" entry would go unnoticed, since 0 is the index expected there.
    EXPECT_EQ(ini.readInteger("MAIN_VIDEO", "VideoDevice", -9), 2);
    EXPECT_EQ(ini.readInteger("SUB_VIDEO", "VideoDevice", -9), 0);
    EXPECT_EQ(ini.readInteger("MAIN_VIDEO", "AudioDevice", -9), 1);
    EXPECT_EQ(ini.readInteger("COMMON", "MicVolume", -9), 43);
    EXPECT_EQ(ini.readInteger("COMMON", "CaptureType", -9), ocCaptureRect);
    EXPECT_EQ(ini.readString("COMMON", "PathCapture", ""), folder);
    EXPECT_TRUE(ini.readBool("COMMON", "Overwrite", false));
    EXPECT_EQ(ini.readString("COMMON", "Filename", ""), "Lesson");
    EXPECT_EQ(ini.readInteger("COMMON", "RecordFrame", -9), vrfHigh);
    EXPECT_EQ(ini.readInteger("COMMON", "AddOn", -9), oaBlind);
    EXPECT_EQ(ini.readString("COMMON", "URL", ""), "https://school.example/");
    EXPECT_TRUE(ini.readBool("COMMON", "HorizontalSlope", false));
}

TEST_F(SettingFixture, CloseAndCancelLeaveConfigIniAndSettingsUntouched)
{
    // Saved first so that there is a file to compare with; without it both reads could be empty
    // and agree for the wrong reason.
    Config->Save();
    const std::string before = readAll(configFile());
    // Copies, not references: they must keep the old values if the window changes Config.
    const TConfig::TCommon common = Config->Common;
    const TVideoInfo main = Config->MainVideo;
    for (const char* way : {"btnClose", "btnCancel", "btnCancel2"}) {
        // A new window for each way of leaving, so that every round starts with no modal result
        // and makes its changes afresh.
        open();
        pick("btnCamera_Main", 1);
        c("rdoSubTool_Blind")->click();
        c("rdoCapture_Video")->click();
        box("edtInternet_Addr")->setTextUtf8("https://other.example/");
        c(way)->click();
        EXPECT_EQ(settings->modalResult(), ui::mrCancel) << way;
        EXPECT_EQ(readAll(configFile()), before) << way;
        EXPECT_TRUE(Config->Common == common) << way;
        EXPECT_TRUE(Config->MainVideo == main) << way;
    }
}

// ---- devices -------------------------------------------------------------------------------------

TEST_F(SettingFixture, DeviceChoicesFromListsAndStoredIndexes)
{
    // An index outside its list shows an empty text and is stored as -1. In the third row 2 is one
    // past the end of two cameras, -3 is negative and 5 is far beyond the single microphone, so
    // all three become -1. In the last row the single camera keeps index 0, while the second
    // camera's index 1 has no entry.
    struct Case {
        std::vector<std::string> video, audio;
        int mainIdx, subIdx, audioIdx;
        std::string mainText, subText, audioText;
        bool audioEnabled;
        int storedMain, storedSub, storedAudio;
    } cases[] = {
        {{}, {}, 0, 1, 0, "", "", "", false, -1, -1, -1},
        {{"Cam A", "Cam B"}, {"Mic A"}, 1, 0, 0, "Cam B", "Cam A", "Mic A", true, 1, 0, 0},
        {{"Cam A", "Cam B"}, {"Mic A"}, 2, -3, 5, "", "", "", true, -1, -1, -1},
        {{"Cam A"}, {}, 0, 1, -1, "Cam A", "", "", false, 0, -1, -1},
    };
    for (const auto& k : cases) {
        // Set before open(), because the window takes its choices from these indexes. All three
        // are written again in every round, so the -1 values saved by one case do not reach the
        // next.
        Config->MainVideo.VideoDevice = k.mainIdx;
        Config->SubVideo.VideoDevice = k.subIdx;
        Config->MainVideo.AudioDevice = k.audioIdx;
        open(k.video, k.audio);
        const std::string at = "case main " + std::to_string(k.mainIdx) + " of " + std::to_string(k.video.size());
        EXPECT_EQ(button("btnCamera_Main")->text(), k.mainText) << at;
        EXPECT_EQ(button("btnCamera_Sub")->text(), k.subText) << at;
        EXPECT_EQ(button("btnCamera_Audio")->text(), k.audioText) << at;
        // Whether the microphone button is enabled depends on the list having entries, not on the
        // stored index: in the third row index 5 shows no text, yet the button stays usable so
        // that a valid microphone can be picked.
        EXPECT_EQ(c("btnCamera_Audio")->enabled(), k.audioEnabled) << at;
        settings->SaveSettings();
        EXPECT_EQ(Config->MainVideo.VideoDevice, k.storedMain) << at;
        EXPECT_EQ(Config->SubVideo.VideoDevice, k.storedSub) << at;
        EXPECT_EQ(Config->MainVideo.AudioDevice, k.storedAudio) << at;
    }
}

TEST_F(SettingFixture, DevicePopupListsEveryEntryAndAnEmptyListOpensEmpty)
{
    open({"Short", "A much longer camera name"}, {});
    c("btnCamera_Main")->click();
    auto* popup = settings->DevicePopup();
    ASSERT_TRUE(popup->isOpen());
    ASSERT_EQ(popup->content().childCount(), 2u);
    auto* longest = dynamic_cast<scene::TextButton*>(popup->content().child(1));
    EXPECT_EQ(longest->text(), "A much longer camera name");
    // The popup is as wide as its longest entry needs: one and a half times the text width plus 8,
    // so a text 160 wide gives 248. The height is 24 for each entry plus 8, here 56.
    EXPECT_NEAR(popup->width(), 1.5f * longest->textWidth() + 8, 0.5f);
    EXPECT_NEAR(popup->height(), 2 * 24 + 8, 0.5f);
    EXPECT_EQ(popup->placementTarget(), c("btnCamera_Main"));
    popup->content().child(0)->click();
    // The chosen index is kept in the button's tagFloat; 0 stands for the first entry.
    EXPECT_EQ(button("btnCamera_Main")->tagFloat(), 0.0f);

    // Opening it again for another list replaces the entries.
    settings->ShowDevicePopup(button("btnCamera_Audio"), settings->AudioList());
    // The microphone list is empty here, so going from two children to none shows that the camera
    // entries were removed and not merely added to. The popup opens all the same.
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->content().childCount(), 0u);
}

TEST_F(SettingFixture, SecondCameraRowFollowsTheMainWindow)
{
    open();
    // Hidden first and then shown, so the test does not depend on how the row starts out.
    settings->setSubCamera(false);
    EXPECT_FALSE(c("Layout3")->visible());
    settings->setSubCamera(true);
    EXPECT_TRUE(c("Layout3")->visible());
}

// ---- values read from config.ini ------------------------------------------------------------

TEST_F(SettingFixture, OutOfRangeSettingsShowNothingWrongAndSaveValidValues)
{
    // Numbers beyond the known choices are put straight into Config, as a damaged file could
    // supply them.
    Config->Common.CaptureType = TKESTACaptureType(7);
    Config->Common.RecordFrame = TVideoRecordFrame(200);
    Config->Common.AddOn = TKESTAAddOn(9);
    Config->Common.MicVolume = 250;
    open();
    for (const char* r : {"rdoCapture_All", "rdoCapture_Rect", "rdoCapture_Video", "rdoRecordFrame_low",
                          "rdoRecordFrame_Medium", "rdoRecordFrame_High", "rdoSubTool_Spotlight", "rdoSubTool_Blind"})
        EXPECT_FALSE(checked(r)) << r;
    // The track bar limits 250 to its upper end, 100, and that is also the volume saved below.
    EXPECT_EQ(dynamic_cast<scene::TrackBar*>(c("tbMicVolume"))->value(), 100.0f);
    settings->SaveSettings();
    // Saving with no button ticked still gives a valid value: 7, 200 and 9 each become the last
    // choice of their group, video, high and blind.
    EXPECT_EQ(Config->Common.CaptureType, ocCaptureVideo);
    EXPECT_EQ(Config->Common.RecordFrame, vrfHigh);
    EXPECT_EQ(Config->Common.AddOn, oaBlind);
    EXPECT_EQ(Config->Common.MicVolume, 100);
}

TEST_F(SettingFixture, FixedFileNameIsOnlyAFileNameAndAChangedOneIsTold)
{
    // "told" is the message expected, empty for none. Outer spaces go without a word, but dropping
    // a slash or backslash is reported: "../../etc/passwd" loses its three slashes and becomes
    // "....etcpasswd". Where nothing usable remains, as with "..", "  /  " or an empty text, the
    // previous name stays and the message names it.
    struct Case { const char* typed; const char* stored; std::string told; } cases[] = {
        {"Lesson 3", "Lesson 3", ""},
        {" Image ", "Image", ""},
        {"../../etc/passwd", "....etcpasswd", FileNameShortenedText + std::string("....etcpasswd")},
        {"a\\b", "ab", FileNameShortenedText + std::string("ab")},
        {"..", "Image", FileNameKeptText + std::string("Image")},
        {"  /  ", "Image", FileNameKeptText + std::string("Image")},
        {"", "Image", FileNameKeptText + std::string("Image")},
    };
    for (const auto& k : cases) {
        // Put back in every round, because the case before has stored its own name and the last
        // three rows expect "Image" as the one to fall back on.
        Config->Common.WorkPath.Filename = "Image";
        open();
        c("chkCapture_Name")->click();
        box("edtCapture_Name")->setTextUtf8(k.typed);
        // Messages of earlier rounds stay in the list, so each case is judged by how many it adds.
        const size_t before = messageTexts().size();
        c("btnApply")->click();
        EXPECT_EQ(settings->modalResult(), ui::mrOk) << k.typed;
        EXPECT_EQ(Config->Common.WorkPath.Filename, k.stored) << k.typed;
        EXPECT_EQ(IniFile(configFile()).readString("COMMON", "Filename", ""), k.stored) << k.typed;
        const auto told = messageTexts();
        // An ASSERT, because the check below takes the last message: with a wrong count it could
        // be one from an earlier case.
        ASSERT_EQ(told.size(), before + (k.told.empty() ? 0 : 1)) << k.typed;
        if (!k.told.empty())
            EXPECT_EQ(told.back(), k.told) << k.typed;
    }
}

// ---- capture folder and the folder dialog -------------------------------------------------------

TEST_F(SettingFixture, CaptureFolderKeepsThePreviousOneUnlessAUsableFolderIsChosen)
{
    const std::string previous = Config->Common.WorkPath.PathCapture;
    const std::string usb = home.file("usb");
    const std::string share = home.file("share");
    ASSERT_TRUE(plat::core::forceDirectories(usb) && plat::core::forceDirectories(share));
    // The kind is set for "usb", while the case below chooses "usb/sub": the refusal has to reach
    // folders beneath the marked one.
    drives.set(usb, ui::DriveKind::Removable);
    drives.set(share, ui::DriveKind::Network);
    std::string deep = home.path();
    // Each step adds 61 characters until the path is longer than 260; a home path of 20 characters
    // grows to 264 in four steps. Names of 60 characters stay well within what file systems allow
    // for one folder, so the folder can really be created and only its total length is at issue.
    while (deep.size() <= 260)
        deep += "/" + std::string(60, 'd');
    ASSERT_TRUE(plat::core::forceDirectories(deep));
    // Each script queues one answer for the folder dialog and runs just before the click that uses
    // it. The folder "gone" is never created, and "shots" is refused for being relative.
    struct Case { const char* what; std::function<void()> script; } cases[] = {
        {"cancelled", [&] { dialogs.pushCancel(); }},
        {"removable drive", [&] { dialogs.pushText(usb + "/sub"); }},
        {"network drive", [&] { dialogs.pushText(share); }},
        {"missing folder", [&] { dialogs.pushText(home.file("gone")); }},
        {"relative folder", [&] { dialogs.pushText("shots"); }},
        {"longer than 260 characters", [&] { dialogs.pushText(deep); }},
    };
    (void)plat::core::forceDirectories(usb + "/sub");
    for (const auto& k : cases) {
        open();
        k.script();
        const size_t before = dialogs.log().size();
        c("btnCapture_Path")->click();
        EXPECT_EQ(box("edtCapture_Path")->textUtf8(), previous) << k.what;
        // A confirmed folder that cannot be used is told, never dropped silently.
        const bool confirmed = std::string(k.what) != "cancelled";
        // A refused folder adds two entries, the dialog and then the message; a cancelled dialog
        // adds just its own.
        ASSERT_EQ(dialogs.log().size(), before + (confirmed ? 2 : 1)) << k.what;
        if (confirmed) {
            EXPECT_EQ(dialogs.log().back().kind, "message") << k.what;
            // rfind with start position 0 tests whether the text begins with FolderNotUsableText;
            // what follows it is left open.
            EXPECT_EQ(dialogs.log().back().message.text.rfind(FolderNotUsableText, 0), 0u) << k.what;
        }
        // The edit box showing the old folder is not enough: saving must leave the stored one
        // unchanged as well.
        settings->SaveSettings();
        EXPECT_EQ(Config->Common.WorkPath.PathCapture, previous) << k.what;
    }
    // The first entry comes from the "cancelled" round, so it is the folder dialog itself and not
    // a message.
    const auto& entry = dialogs.log().front();
    EXPECT_EQ(entry.kind, "folder");
    EXPECT_EQ(entry.caption, Language->Setting.Title);
}

TEST_F(SettingFixture, FolderRemovedBeforeConfirmIsNotStored)
{
    const std::string previous = Config->Common.WorkPath.PathCapture;
    const std::string folder = home.file("soon-gone");
    ASSERT_TRUE(plat::core::forceDirectories(folder));
    open();
    dialogs.pushText(folder);
    c("btnCapture_Path")->click();
    // The folder is accepted while it exists. The refusal after its removal can therefore come
    // only from a second check when the settings are confirmed.
    ASSERT_EQ(box("edtCapture_Path")->textUtf8(), folder);
    ::rmdir(folder.c_str());
    c("btnApply")->click();
    EXPECT_EQ(Config->Common.WorkPath.PathCapture, previous);
    // The message names the folder that was given up, and it is the only one: choosing the folder
    // earlier raised no complaint.
    EXPECT_EQ(messageTexts(), std::vector<std::string>{CaptureFolderKeptText + folder});
}

TEST_F(SettingFixture, NewFolderActionCreatesOneFolderInTheCurrentOne)
{
    const std::string base = home.file("pick");
    ASSERT_TRUE(plat::core::forceDirectories(base));
    // The order matters: the last row fails only because the first has already made "Class 1". The
    // others are names that would lead out of the folder or deeper than one level, or no name at
    // all.
    struct Case { const char* name; bool created; } cases[] = {
        {"Class 1", true}, {"../escape", false}, {"a/b", false}, {"..", false}, {"", false}, {"Class 1", false},
    };
    // The log also holds folder dialogs and questions, so the messages are picked out before they
    // are counted.
    auto messages = [&] {
        std::vector<std::string> texts;
        for (const auto& e : dialogs.log())
            if (e.kind == "message")
                texts.push_back(e.message.text);
        return texts;
    };
    for (const auto& k : cases) {
        bool made = false;
        std::string current;
        ui::ScriptedDialogs::Answer a;
        a.confirm = true;
        a.text = base;
        // Runs while the folder dialog is open, the only time the new folder action works. The
        // name is queued in here because the outer dialog has already taken its own answer by
        // then, so the next one goes to the question for the name.
        a.during = [&] {
            dialogs.pushText(k.name);
            made = BrowseDialogNewFolder();
            current = BrowseDialogCurrentFolder();
        };
        dialogs.push(a);
        const size_t told = messages().size();
        // The scripted answer confirms "base", and that is what comes back, even in the round
        // where the new folder became the current one.
        EXPECT_EQ(BrowseForFolder(base, 0, nullptr, "Title", "New Folder", "Create Folder", "Folder Name"), base);
        EXPECT_EQ(made, k.created) << k.name;
        // A folder just made becomes the dialog's current folder, such as "pick/Class 1"; after a
        // refusal the current folder stays "base".
        EXPECT_EQ(current, k.created ? base + "/" + k.name : base) << k.name;
        // A folder not made is told, with the folder it would have been.
        ASSERT_EQ(messages().size(), told + (k.created ? 0 : 1)) << k.name;
        if (!k.created)
            EXPECT_EQ(messages().back(), NewFolderNotMadeText + plat::core::joinPath(base, k.name)) << k.name;
    }
    // A folder in which nothing can be made (whoever runs the program): told as well.
    {
        // Starts as true, so the false expected below must have been set by the callback; if it
        // never ran, the test would fail.
        bool made = true;
        ui::ScriptedDialogs::Answer a;
        a.during = [&] {
            dialogs.pushText("Class 2");
            made = BrowseDialogNewFolder();
        };
        dialogs.push(a);
        const size_t told = messages().size();
        // The proc file system takes no new folders even from root, whom permission bits would not
        // stop.
        BrowseForFolder("/proc", 0, nullptr, "Title", "New Folder", "Create Folder", "Folder Name");
        EXPECT_FALSE(made);
        ASSERT_EQ(messages().size(), told + 1);
        EXPECT_EQ(messages().back(), std::string(NewFolderNotMadeText) + "/proc/Class 2");
    }
    EXPECT_TRUE(plat::core::directoryExists(base + "/Class 1"));
    // "../escape" seen from "pick" would have ended up beside it, directly in the home folder.
    EXPECT_FALSE(plat::core::directoryExists(home.file("escape")));
    // The question's texts, and the name entered last offered again.
    std::vector<const ui::ScriptedDialogs::Entry*> inputs;
    // The entries are kept by address, so no further dialog may run before the checks on them are
    // done.
    for (const auto& e : dialogs.log())
        if (e.kind == "input")
            inputs.push_back(&e);
    // Six cases and the one in "/proc": the question is asked each time, and a bad name is refused
    // only after it was entered.
    ASSERT_EQ(inputs.size(), 7u);
    EXPECT_EQ(inputs[0]->caption, "Create Folder");
    EXPECT_EQ(inputs[0]->prompt, "Folder Name");
    // With no dialog open there is no current folder, so nothing is left over from the last one.
    EXPECT_EQ(BrowseDialogCurrentFolder(), "");
}

TEST_F(SettingFixture, NewFolderQuestionProposesTheNameEnteredLast)
{
    const std::string base = home.file("pick2");
    ASSERT_TRUE(plat::core::forceDirectories(base));
    // The first round enters a name and creates the folder, the second cancels; what the cancelled
    // question offered can then only come from the first.
    for (bool create : {true, false}) {
        ui::ScriptedDialogs::Answer a;
        a.during = [&, create] {
            if (create)
                dialogs.pushText("First");
            else
                dialogs.pushCancel();
            EXPECT_EQ(BrowseDialogNewFolder(), create);
        };
        dialogs.push(a);
        // The answer names no folder, and the call is expected to return the one it was started
        // with, although "First" was made in between.
        EXPECT_EQ(BrowseForFolder(base, 0, nullptr, "T", "New Folder", "Create Folder", "Folder Name"), base);
    }
    EXPECT_TRUE(plat::core::directoryExists(base + "/First"));
    // Two rounds of two dialogs each. The question is logged before the folder dialog around it,
    // because that one ends later; so entry 2 is the question of the second round.
    ASSERT_EQ(dialogs.log().size(), 4u);
    EXPECT_EQ(dialogs.log()[2].kind, "input");
    EXPECT_FALSE(dialogs.log()[2].confirmed);
    // The question was cancelled, so this text is the proposal it stood at and not something
    // entered.
    EXPECT_EQ(dialogs.log()[2].answerText, "First");
    // Outside an open dialog the action does nothing.
    EXPECT_FALSE(BrowseDialogNewFolder());
}

TEST(DriveKinds, MountTableDecidesByTheLongestMountPoint)
{
    // Lines in the form of Linux's mountinfo: the mount point is the fifth field and the file
    // system type follows the lone dash. "\040" is the octal escape for a space. The last proper
    // line has an extra field before the dash, so the type cannot be found by counting fields from
    // the start, and "bad line" must be passed over.
    const char* table =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /home/t/net rw - nfs4 server:/export rw\n"
        "31 22 0:41 / /home/t/win\\040share rw - cifs //host/share rw\n"
        "32 22 8:17 / /media/t/STICK rw - vfat /dev/sdb1 rw\n"
        "33 22 8:33 / /mnt/card rw - exfat /dev/sdc1 rw\n"
        "34 22 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
        "35 22 0:50 / /home/t/net/local rw shared:5 - ext4 /dev/sda2 rw\n"
        "bad line\n";
    // Answers yes for "sdc1" alone, so "/mnt/card" depends on it. The stick and the CD are
    // expected to be removable although it says no to their devices; their table lines have to be
    // enough. The plus sign turns the lambda into a plain function pointer.
    auto removable = +[](const std::string& dev) { return dev == "sdc1"; };
    // "/home/t/network" begins with the letters of "/home/t/net" but does not lie in it, so a
    // match must end at a path separator. "/home/t/net/local/a" lies under "/", "/home/t/net" and
    // "/home/t/net/local"; the last is the longest, and its ext4 makes the folder fixed in spite
    // of the network mount above it.
    struct Case { const char* path; ui::DriveKind kind; } cases[] = {
        {"/home/t/docs", ui::DriveKind::Fixed},       {"/home/t/net/x", ui::DriveKind::Network},
        {"/home/t/network", ui::DriveKind::Fixed},    {"/home/t/win share/a", ui::DriveKind::Network},
        {"/media/t/STICK", ui::DriveKind::Removable}, {"/mnt/card/DCIM", ui::DriveKind::Removable},
        {"/mnt/cd", ui::DriveKind::Removable},        {"/home/t/net/local/a", ui::DriveKind::Fixed},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ui::driveKindFromMountInfo(table, k.path, removable), k.kind) << k.path;
    // Without a line that covers the path the answer is Unknown, not Fixed.
    EXPECT_EQ(ui::driveKindFromMountInfo("", "/x"), ui::DriveKind::Unknown);
}

// ---- tabs, guard, support, update ----------------------------------------------------------------

TEST_F(SettingFixture, TabsShowTheirLayoutAndButtons)
{
    open();
    EXPECT_EQ(settings->TabType(), cttDefault);
    // The default tab comes last, so that going back to it is tested and not just its state at the
    // start.
    struct Case { const char* tab; TCustomTabType type; const char* layout; bool defaultButtons; } cases[] = {
        {"tabEtc", cttEtc, "LayoutEtc", true}, {"tabInfo", cttInfo, "LayoutInfo", false},
        {"tabDefault", cttDefault, "LayoutDefault", true},
    };
    for (const auto& k : cases) {
        c(k.tab)->click();
        EXPECT_EQ(settings->TabType(), k.type);
        // All three layouts are checked after every click, which also catches an old one left
        // visible under the new.
        for (const char* l : {"LayoutDefault", "LayoutEtc", "LayoutInfo"})
            EXPECT_EQ(c(l)->visible(), std::string(l) == k.layout) << k.tab << " " << l;
        EXPECT_EQ(c("LayoutDefaultButtons")->visible(), k.defaultButtons) << k.tab;
        EXPECT_EQ(c("layoutInfoButtons")->visible(), !k.defaultButtons) << k.tab;
        for (const char* t : {"tabDefault", "tabEtc", "tabInfo"}) {
            const bool chosen = std::string(t) == k.tab;
            EXPECT_EQ(dynamic_cast<scene::Rectangle*>(c(t))->style().fill, chosen ? 0xFF00A1E4u : 0xFFFFFFFFu);
            EXPECT_EQ(dynamic_cast<scene::Text*>(c(std::string(t) + "_Text"))->color(),
                      chosen ? 0xFFFFFFFFu : 0xFF000000u);
        }
    }
    EXPECT_EQ(dynamic_cast<scene::Text*>(c("tabInfo_Text"))->text(), Language->Setting.tabInfo);
}

TEST_F(SettingFixture, ClicksWhileBusyAreDroppedAndSupportOpensItsPage)
{
    open();
    // Set by hand to stand for a click still being handled. No file has been written before this
    // point, so its absence below shows that the click did nothing.
    settings->FBusy = true;
    c("btnApply")->click();
    EXPECT_EQ(settings->modalResult(), ui::mrNone);
    EXPECT_FALSE(plat::core::fileExists(configFile()));
    settings->FBusy = false;
    c("btnSupport")->click();
    EXPECT_EQ(opened, std::vector<std::string>{SupportURL()});
    // The flag must be released once the support page was opened; otherwise every later click
    // would be dropped.
    EXPECT_FALSE(settings->FBusy);
}

TEST_F(SettingFixture, UpdateButtonRunsTheCheckAgainstTheServer)
{
    // The installation the check compares with.
    plat::core::TempDir install{"set-install"};
    // The key belongs to the same edition that open() gives the window, so the check finds this
    // installation. Registry and "version.ini" both say 1.0, and the server's 1.1 is therefore
    // newer.
    auto key = plat::sys::RegistryKey::openWrite(EditionInfo(TEdition::AF13M).RegistryKey());
    ASSERT_TRUE(key.writeString("PATH", install.path()));
    ASSERT_TRUE(key.writeString("Setup.exe", "1.0"));
    ASSERT_TRUE(plat::core::writeFile(install.file("version.ini"), "[SETUP]\nSetup.exe=1.0\n"));

    open();
    c("tabInfo")->click();
    // the updater, in a program folder of the test's own (the window has its pictures already)
    ScopedProgramFolder program("set-program");
    const std::string updater = program.dir.file("Lumivue UHD Updater");
    // The file only has to be there: the recording launcher notes what would be started and runs
    // nothing.
    ASSERT_TRUE(plat::core::writeFile(updater, "#!/bin/sh\n"));
    plat::core::RecordingLauncher launcher;
    plat::core::ScopedLauncher scopedLauncher(launcher);
    const std::string newer = "[SETUP]\nSetup.exe=1.1|http://x/s|<INSTDIR>/s\n[FILES]\n";
    {
        // The server lives only as long as this block, so the check must be finished by the time
        // the click returns. The results are read afterwards without waiting.
        LocalHttpsServer server(LocalHttpServer::Mode::Reply, newer);
        settings->UpdateServer = server.base();
        c("btnUpdate")->click();
    }
    EXPECT_EQ(terminated, 1);
    ASSERT_EQ(launcher.starts().size(), 1u);
    // The updater is started with its own path and no arguments, and the program is asked to end
    // once.
    EXPECT_EQ(launcher.starts()[0].argv, std::vector<std::string>{updater});
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_EQ(dynamic_cast<scene::Text*>(c("txtUpdate"))->text(), "");
    {
        // The server now answers with status 500: a message appears, and the count of requests to
        // end stays at 1.
        LocalHttpsServer server(LocalHttpServer::Mode::Reply, "", 500);
        settings->UpdateServer = server.base();
        c("btnUpdate")->click();
    }
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{UpdateMsgNoReply});
    // without the updater the program is not ended, and the user is told
    std::filesystem::remove(updater);
    {
        LocalHttpsServer server(LocalHttpServer::Mode::Reply, newer);
        settings->UpdateServer = server.base();
        c("btnUpdate")->click();
    }
    // The newer version was offered again, but with the updater gone neither count moves. The
    // messages add up over the test, so both are expected here.
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{UpdateMsgNoReply, UpdateMsgNoUpdater}));
}

// ---- what the main window does afterwards ------------------------------------------------------

TEST_F(SettingFixture, ApplyPlanRestartsTheCameraOnlyWhenNeeded)
{
    // Config holds the confirmed choice, camera 1 and microphone 0. The rows vary the devices it
    // is compared with: 0 and 0 mean another camera, 1 and 1 another microphone only.
    Config->MainVideo.VideoDevice = 1;
    Config->MainVideo.AudioDevice = 0;
    struct Case {
        bool startup; int video, audio; bool running;
        bool onlyMic, stop, selectAudio, restart;
    } cases[] = {
        {false, 1, 0, true, true, false, false, false},    // unchanged devices, preview runs: no restart
        {false, 0, 0, true, false, true, false, true},     // other camera
        {false, 1, 1, true, false, false, true, true},     // other microphone only
        {false, 1, 0, false, false, true, false, true},    // no preview: start it
        {true, 0, 1, false, false, false, false, false},   // at start the camera is left alone
    };
    for (const auto& k : cases) {
        // The last two arguments say whether the spotlight and the blind are showing; both are
        // false here, so the rows deal with the camera alone.
        const auto p = PlanSettingsApply(*Config, k.startup, k.video, k.audio, k.running, false, false);
        EXPECT_EQ(p.OnlyMicVolume, k.onlyMic);
        EXPECT_EQ(p.StopPreview, k.stop);
        EXPECT_EQ(p.SelectAudio, k.selectAudio);
        EXPECT_EQ(p.Restart, k.restart);
    }
    // An overlay is hidden only when it is showing and the other kind is now chosen; the one that
    // matches the chosen add-on stays.
    Config->Common.AddOn = oaBlind;
    EXPECT_TRUE(PlanSettingsApply(*Config, false, 1, 0, true, true, false).HideSpotlight);
    EXPECT_FALSE(PlanSettingsApply(*Config, false, 1, 0, true, false, true).HideBlind);
    Config->Common.AddOn = oaSpotlight;
    EXPECT_TRUE(PlanSettingsApply(*Config, false, 1, 0, true, false, true).HideBlind);
    EXPECT_FALSE(PlanSettingsApply(*Config, false, 1, 0, true, true, false).HideSpotlight);
}

TEST(SettingMixer, VolumeReachesEveryMixerAndZeroMutes)
{
    plat::record::FakeMixer m(2);
    // Values outside 0 to 100 are brought to the nearer end: 150 gives 100, and -5 gives 0 and
    // mutes. As 150 follows the muted 0, raising the volume must also lift the mute. The first row
    // names the tuple type, and the others take theirs from it.
    for (auto [set, volume, muted] : {std::tuple{42, 42, false}, {0, 0, true}, {150, 100, false}, {-5, 0, true}}) {
        ApplyMicVolumeTo(m, set);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(m.masterVolume(i), volume) << set;
            EXPECT_EQ(m.masterMuted(i), muted) << set;
        }
    }
}

TEST(SettingRadio, TickingOneUnticksOnlyItsGroup)
{
    scene::Layout root;
    auto* a = new scene::RadioButton(&root);
    // This button sits in a nested layout while the other two hang directly on the root, so the
    // group must be found by its name and not by a shared parent.
    auto* b = new scene::RadioButton(new scene::Layout(&root));
    auto* other = new scene::RadioButton(&root);
    a->setGroupName("g");
    b->setGroupName("g");
    other->setGroupName("h");
    int changes = 0;
    a->onChange = [&](scene::RadioButton&) { ++changes; };
    a->click();
    other->click();
    b->click();
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(other->isChecked());
    // One change when "a" is ticked by its own click and one when "b" unticks it; the click on
    // "other" adds none.
    EXPECT_EQ(changes, 2);
    // A second click on a ticked radio button leaves it ticked, unlike a check box.
    b->click();
    EXPECT_TRUE(b->isChecked());
}

} // namespace

namespace {

TEST_F(SettingFixture, ModalWindowReturnsOkOnlyAfterConfirm)
{
    struct Case { const char* button; int result; bool written; } cases[] = {
        {"btnApply", ui::mrOk, true}, {"btnClose", ui::mrCancel, false}, {"btnCancel", ui::mrCancel, false},
    };
    for (const auto& k : cases) {
        // The first round writes the file, and the later ones expect none, so it is removed each
        // time.
        std::remove(configFile().c_str());
        open();
        // Posted before showModal(), which does not return until the window is closed; the click
        // runs from inside the modal loop. The references it captures stay valid because the loop
        // ends within this round.
        plat::core::Dispatcher::main().post([&] { c(k.button)->click(); });
        EXPECT_EQ(settings->showModal(), k.result) << k.button;
        EXPECT_EQ(plat::core::fileExists(configFile()), k.written) << k.button;
        EXPECT_FALSE(settings->visible());
    }
}

TEST_F(SettingFixture, TitlePictureFollowsTheEdition)
{
    for (auto [edition, shown] : {std::pair{TEdition::AF13M, true}, {TEdition::UHD13M, false}}) {
        // Built here and not through open(), which is tied to one edition.
        TSettingForm f(nullptr, EditionInfo(edition));
        auto* img = dynamic_cast<scene::Image*>(f.Control("imgTitle"));
        // The picture keeps its width in both editions, so only its content differs.
        EXPECT_EQ(img->width(), 86.0f);
        EXPECT_EQ(!img->bitmap().empty(), shown) << EditionInfo(edition).ProductName;
    }
}

} // namespace

namespace {

// The window as drawn: the chosen tab in its colour; pictures of the three tabs go to
// LUMI_SCREENSHOT_DIR when it is set.
TEST_F(SettingFixture, DrawnTabsShowTheChosenColour)
{
    open();
    settings->show();
    scene::testing::Driver d(settings->sceneHost());
    for (const char* tab : {"tabDefault", "tabEtc", "tabInfo"}) {
        ASSERT_TRUE(d.click(tab)) << d.lastError();
        // Lets the window take in the click and draw itself before the picture is taken.
        d.pump();
        const auto shot = d.screenshot();
        ASSERT_FALSE(shot.empty());
        const auto r = c(tab)->absoluteRect();
        // A point 4 pixels in from the tab's upper left corner, which is meant to hit the fill and
        // not the caption.
        EXPECT_EQ(shot.pixel(int(r.left) + 4, int(r.top) + 4), 0xFF00A1E4u) << tab;
        if (const char* dir = std::getenv("LUMI_SCREENSHOT_DIR"))
            shot.saveToFile(std::string(dir) + "/settings-" + tab + ".png");
    }
}

} // namespace

namespace {

// A "config.ini" that cannot be replaced: the failure is shown, the window stays open without the
// OK result, and the settings in memory stay as they were.
TEST_F(SettingFixture, UnwritableConfigIsReportedAndNothingIsConfirmed)
{
    // A folder under that name stops the write even for root, whom a read-only mode would not hold
    // back.
    ASSERT_TRUE(plat::core::forceDirectories(configFile()));   // a folder where the file belongs
    const TConfig::TCommon common = Config->Common;
    open();
    c("rdoSubTool_Blind")->click();
    c("btnApply")->click();
    EXPECT_EQ(settings->modalResult(), ui::mrNone);
    EXPECT_TRUE(Config->Common == common);
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_NE(messageTexts()[0].find("Unable to write to"), std::string::npos);
    // The choice stays ticked in the open window, so the user can try again without making it
    // anew.
    EXPECT_TRUE(checked("rdoSubTool_Blind"));
    ::rmdir(configFile().c_str());
}

// A "config.ini" an administrator made read only, in a data folder the user may write: as that
// user, confirming is refused and told, the window stays open, and the file keeps every byte.
TEST_F(SettingFixture, ReadOnlyConfigIsReportedAndLeftByteForByte)
{
    // Root passes over file modes, so the read-only file has an effect only after a change of
    // user, and that change itself needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to become another user";
    Config->Save();
    const std::string file = configFile(), before = readAll(file);
    std::string folder = file.substr(0, file.rfind('/'));
    // Anyone may create and replace files in this folder, which leaves the mode of the file as the
    // one obstacle.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // Climbs from the data folder up to and including the home folder, so that the other user can
    // get through. With home "/tmp/h" and the file in "/tmp/h/a/b", the folders "/tmp/h/a" and
    // "/tmp/h" are opened; "/tmp" is shorter than the home path and ends the loop.
    while ((folder = folder.substr(0, folder.rfind('/'))).size() >= home.path().size())
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    open();
    c("rdoSubTool_Blind")->click();
    // The window's result and the messages are judged inside the callback, where the click took
    // place, and folded into one number as its return value.
    EXPECT_EQ(test_support::RunUnprivileged([&] {
                  c("btnApply")->click();
                  const auto told = messageTexts();
                  return settings->modalResult() == ui::mrNone && told.size() == 1 &&
                                 told[0].find("Unable to write to " + file) != std::string::npos
                             ? 1
                             : 0;
              }),
              1);
    EXPECT_EQ(readAll(file), before);
}

} // namespace

namespace {

// From the main window: the camera control's devices (the virtual camera and microphone) are
// offered, and confirming reports OK.
TEST_F(SettingFixture, ShownForTheMainWindowsCameraControl)
{
    auto& main = create();
    ASSERT_TRUE(main.FVideoCap);
    std::vector<std::string> video, audio;
    // The callback gets the window before it runs modally. It copies the lists out, since the
    // window belongs to the call, and posts the click on Apply, which ends the modal loop. The
    // false passed here is what hides the second camera's row.
    const bool ok = ShowSettingsFor(&main, false, *main.FVideoCap, [&](TSettingForm& f) {
        video = f.VideoList();
        audio = f.AudioList();
        EXPECT_FALSE(f.Control("Layout3")->visible());
        plat::core::Dispatcher::main().post([&f] { f.Control("btnApply")->click(); });
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(int(video.size()), main.FVideoCap->VideoDeviceCount());
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video[0], main.FVideoCap->VideoDeviceList()[0].Text);
    EXPECT_EQ(audio.size(), main.FVideoCap->AudioDeviceList().size());
    EXPECT_TRUE(plat::core::fileExists(configFile()));
}

} // namespace

namespace {

// The whole road through the windows: the settings button, the main camera's list, the second
// camera, Apply. The main window switches its preview to that camera and "config.ini" keeps it.
TEST_F(SettingFixture, ACameraChosenFromTheListIsSwitchedToAndSaved)
{
    const std::string devices = home.file("devices.ini");
    // No real cameras and two virtual ones, so the list is the same on every machine and its
    // second entry has a known name.
    std::ofstream(devices) << "[Devices]\nRealCameras=0\nCameras=2\n[Camera2]\nName=Second Camera\n";
    // Set before the devices are reloaded, and both before create(), so that the main window is
    // built with these two cameras.
    setenv("LUMI_VIRTUAL_DEVICES", devices.c_str(), 1);
    plat::capture::reloadVirtualDevices();
    auto& main = create();
    showAndWaitReady();
    // Starting from camera 0 makes the 1 expected at the end a real switch.
    ASSERT_EQ(main.FVideoCap->VideoDeviceIndex(), 0);
    bool chosen = false;
    main.OnSettingsCreate = [&](TSettingForm& s) {
        // Posted, because the window is only being created at this moment; the clicks run once its
        // modal loop is going. A failed ASSERT in here leaves just the lambda, and "chosen" then
        // stays false and fails the test further down.
        plat::core::Dispatcher::main().post([&] {
            plat::scene::testing::Driver d(s.sceneHost());
            ASSERT_TRUE(d.click("btnCamera_Main")) << d.lastError();
            ASSERT_TRUE(d.click("PopupDevice_Item1")) << d.lastError();
            EXPECT_EQ(dynamic_cast<scene::TextButton*>(s.Control("btnCamera_Main"))->text(), "Second Camera");
            ASSERT_TRUE(d.click("btnApply")) << d.lastError();
            chosen = true;
        });
    };
    // Taken before the click, so that the wait below is met by a new start of the preview and not
    // by the one already running.
    const int before = previewStarts;
    auto d = driver();
    // Returns only after the settings window has closed, which is why "chosen" can be checked on
    // the next line.
    ASSERT_TRUE(d.click("btnMenuPreview_Setting")) << d.lastError();
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(waitPreviewStarted(before));
    EXPECT_EQ(main.FVideoCap->VideoDeviceIndex(), 1);
    EXPECT_EQ(IniFile(configFile()).readInteger("MAIN_VIDEO", "VideoDevice", -9), 1);
}

// The main window after the settings were confirmed: the add-on and capture buttons follow them,
// the overlay of the other kind goes, and unchanged devices leave the running preview alone.
TEST_F(SettingFixture, MainWindowAppliesConfirmedSettings)
{
    auto& main = create();
    showAndWaitReady();
    main.SetSpotlight(true);
    ASSERT_TRUE(main.IsSpotlightShown());
    // Written straight into Config, standing for a confirmed window. The device indexes are those
    // already in use, so there is no reason to restart the camera.
    Config->Common.AddOn = oaBlind;
    Config->Common.CaptureType = ocCaptureVideo;
    Config->MainVideo.VideoDevice = main.FVideoCap->VideoDeviceIndex();
    Config->MainVideo.AudioDevice = main.FVideoCap->AudioDeviceIndex();
    main.ApplySettings(false);
    EXPECT_FALSE(main.IsSpotlightShown()) << "the spotlight is not the chosen add-on any more";
    EXPECT_EQ(main.Button("btnMenuPreview_SubTool")->tag(), 29);
    EXPECT_EQ(main.Button("btnMenuPreview_Capture")->hint(), Language->Setting.CaptureVideo);
    EXPECT_TRUE(main.FVideoCap->Previewing()) << "same devices: the preview runs on";
}

} // namespace
