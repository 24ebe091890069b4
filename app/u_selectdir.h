#pragma once
// The folder dialog: the program's own folder browser with a "New Folder" button and the selected
// folder in its status text. Its OK accepts only folders on fixed drives of this machine; a folder
// confirmed anyway that cannot be used (gone meanwhile, too long) is told and the initial folder
// stays.
#include <string>

namespace plat::ui {
class Form;
}

// The notice for a confirmed folder that cannot be used, followed by the folder.
extern const char* const FolderNotUsableText;
// The notice for a new folder that could not be made, followed by the folder.
extern const char* const NewFolderNotMadeText;

// The flag that limits the choice to file-system folders (always added to the caller's flags).
constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001;

// Shows the folder dialog owned by Owner with the title ATitle, preselecting InitialFolder when it
// exists. The three texts are the new-folder button's caption and the caption and prompt of the
// question for the new folder's name; they are kept for the dialog's new-folder action. Returns
// the chosen folder (at most 260 characters), or InitialFolder when the dialog was cancelled or
// the choice was not a folder on a fixed drive.
std::string BrowseForFolder(const std::string& InitialFolder, unsigned Flags, plat::ui::Form* Owner,
                            const std::string& ATitle, const std::string& NewFolderButtonCaption,
                            const std::string& NewFolderQuestionCaption, const std::string& NewFolderQuestionPrompt);

// The new-folder action of the dialog that is open now (its button 100): asks for a name (the
// kept caption and prompt, the name entered last as the proposal, "New Folder" at first) and
// creates that folder inside the dialog's current folder, which then becomes the current folder.
// A name that is not a single folder name (empty, "." or "..", or holding a "/" or "\") or a
// folder that cannot be created changes nothing and is told (NewFolderNotMadeText with the
// folder); a cancelled question changes nothing. True when the folder was created.
bool BrowseDialogNewFolder();

// The dialog's current folder while it is open ("" outside): the initial folder, then each folder
// created by the new-folder action.
const std::string& BrowseDialogCurrentFolder();

// Whether the dialog's OK may confirm Folder: it exists and lies on a fixed drive (or on a drive
// whose kind cannot be told).
bool BrowseDialogCanConfirm(const std::string& Folder);
