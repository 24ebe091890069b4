#include "app/u_selectdir.h"

#include <sys/stat.h>


#include "platform/core/paths.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/drive_kind.h"

namespace {

constexpr size_t kMaxFolderLength = 260;

// The texts and state the dialog's callbacks share; process-wide, like the dialog itself.
struct TBrowseState {
    std::string QuestionCaption;
    std::string QuestionPrompt;
    std::string LastNewFolderName = "New Folder";
    std::string CurrentFolder;
    plat::ui::Form* Owner = nullptr;
    bool Open = false;
};

TBrowseState& State()
{
    static TBrowseState s;
    return s;
}

bool IsSingleFolderName(const std::string& n)
{
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
           n.find('\\') == std::string::npos && n.find('\0') == std::string::npos;
}

// What the dialog's OK may confirm and what the choice must still be afterwards.
bool IsUsableFolder(const std::string& folder)
{
    return folder.size() <= kMaxFolderLength && BrowseDialogCanConfirm(folder);
}

// A warning with one OK button, owned by the dialog's owner.
void Warn(const std::string& text, const std::string& caption, plat::ui::Form* owner)
{
    plat::ui::MessageRequest m;
    m.text = text;
    m.caption = caption;
    m.type = plat::ui::DialogType::Warning;
    m.buttons = {plat::ui::mrOk};
    m.owner = owner;
    plat::ui::dialogs().message(m);
}

} // namespace

const char* const FolderNotUsableText =
    "이 폴더는 사용할 수 없습니다. 이 컴퓨터의 디스크에 있는 폴더를 골라 주세요 :\r\n";
const char* const NewFolderNotMadeText =
    "새 폴더를 만들지 못했습니다. 폴더 이름과 이 폴더에 쓸 수 있는지 확인해 주세요 :\r\n";

bool BrowseDialogCanConfirm(const std::string& Folder)
{
    if (Folder.empty() || Folder[0] != '/' || !plat::core::directoryExists(Folder))
        return false;
    const plat::ui::DriveKind k = plat::ui::driveKinds().kindOf(Folder);
    return k == plat::ui::DriveKind::Fixed || k == plat::ui::DriveKind::Unknown;
}

const std::string& BrowseDialogCurrentFolder()
{
    static const std::string none;
    return State().Open ? State().CurrentFolder : none;
}

bool BrowseDialogNewFolder()
{
    TBrowseState& s = State();
    if (!s.Open)
        return false;
    std::string name = s.LastNewFolderName;
    if (!plat::ui::dialogs().inputQuery(s.QuestionCaption, s.QuestionPrompt, name, s.Owner))
        return false;
    s.LastNewFolderName = name;
    const std::string folder = plat::core::joinPath(s.CurrentFolder, name);
    // A name that is no single folder name, a folder that cannot be written (or one that is there
    // already): told with the folder, and the choice stays where it was.
    if (!IsSingleFolderName(name) || s.CurrentFolder.empty() || ::mkdir(folder.c_str(), 0777) != 0) {
        Warn(NewFolderNotMadeText + folder, s.QuestionCaption, s.Owner);
        return false;
    }
    s.CurrentFolder = folder;
    return true;
}

std::string BrowseForFolder(const std::string& InitialFolder, unsigned Flags, plat::ui::Form* Owner,
                            const std::string& ATitle, const std::string& NewFolderButtonCaption,
                            const std::string& NewFolderQuestionCaption, const std::string& NewFolderQuestionPrompt)
{
    (void)(Flags | BIF_RETURNONLYFSDIRS);   // the service returns file-system folders only
    TBrowseState& s = State();
    if (s.Open)
        return InitialFolder;   // one folder dialog at a time
    s.QuestionCaption = NewFolderQuestionCaption;
    s.QuestionPrompt = NewFolderQuestionPrompt;
    s.Owner = Owner;
    s.CurrentFolder = plat::core::directoryExists(InitialFolder) ? InitialFolder : std::string();
    s.Open = true;

    plat::ui::FolderRequest r;
    r.title = ATitle;
    r.newFolderCaption = NewFolderButtonCaption;
    r.owner = Owner;
    r.canConfirm = IsUsableFolder;
    r.newFolder = [](const std::string& current) {
        State().CurrentFolder = current;
        return BrowseDialogNewFolder() ? State().CurrentFolder : std::string();
    };
    std::string chosen = s.CurrentFolder;
    bool confirmed = false;
    try {
        confirmed = plat::ui::dialogs().browseFolder(r, chosen);
    } catch (...) {
        confirmed = false;
    }
    s.Open = false;
    s.Owner = nullptr;

    if (!confirmed)
        return InitialFolder;
    if (!IsUsableFolder(chosen)) {
        // Confirmed but not usable here (gone, on a network share or a removable medium): told,
        // and the folder before stays.
        Warn(FolderNotUsableText + chosen, ATitle, Owner);
        return InitialFolder;
    }
    return chosen;
}
