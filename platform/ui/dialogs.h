#pragma once
// Dialogs that ask the user something: message boxes, the Yes/No question, one-line input, file
// open and save, folder choice, colour choice and the printer. Every one goes through the dialog
// service in force: the window system's, or in tests a ScriptedDialogs that answers from a script
// and logs each request. Texts (button captions included) come from the caller.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/color.h"
#include "platform/ui/form.h"

namespace plat::ui {

enum class DialogType { Custom, Information, Warning, Error, Confirmation };

struct MessageRequest {
    std::string text;
    std::string caption;
    DialogType type = DialogType::Custom;
    // The buttons in their order, as modal results (mrYes, mrNo, mrOk, ...).
    std::vector<int> buttons{mrOk};
    // New texts for the buttons, given one after the other in button order; a button beyond the
    // list keeps its usual text and a text beyond the buttons is not used.
    std::vector<std::string> buttonTexts;
    Form* owner = nullptr;
};

// A file filter as the class library writes it: "description|patterns|description|patterns",
// patterns separated by ';' (for example "PNG|*.PNG|All|*.JPG;*.PNG").
struct FileRequest {
    std::string title;
    std::string filter;
    int filterIndex = 1;          // 1-based
    std::string initialDir;
    std::string fileName;         // proposed name
    std::string defaultExt;       // added to a name typed without extension (save)
    bool confirmOverwrite = true; // save: the dialog asks before an existing file is chosen
    Form* owner = nullptr;
};

struct FileAnswer {
    std::string path;
    int filterIndex = 1;
};

// Printing one picture: landscape or not, as large as the page holds with its shape kept, centred
// (printArea).
struct PrintRequest {
    bool landscape = true;
    std::string documentName;
    Form* owner = nullptr;
};

// Where a picture of pictureW x pictureH is printed on a page of pageW x pageH: as large as fits
// with its shape kept, centred (empty for an empty picture or page).
gfx::IntRect printArea(int pictureW, int pictureH, int pageW, int pageH);

// The program's own folder browser: a tree of the folders, a status text with the selected folder,
// a new-folder button and OK / Cancel. canConfirm decides whether OK may confirm the selected
// folder (no rule: every folder); newFolder is the new-folder button's action: given the selected
// folder it returns the folder it made, or "" when it made none.
struct FolderRequest {
    std::string title;
    std::string newFolderCaption = "New Folder";
    std::function<bool(const std::string& folder)> canConfirm;
    std::function<std::string(const std::string& current)> newFolder;
    Form* owner = nullptr;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // The modal result of the button chosen; closing the box otherwise gives mrCancel.
    virtual int message(const MessageRequest& r) = 0;
    // One line of text; false when cancelled (value unchanged).
    virtual bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                            Form* owner) = 0;
    virtual bool openFile(const FileRequest& r, FileAnswer& out) = 0;
    virtual bool saveFile(const FileRequest& r, FileAnswer& out) = 0;
    // path: the start folder in, the chosen folder out.
    virtual bool chooseFolder(const std::string& title, std::string& path, Form* owner) = 0;
    // The folder browser of a FolderRequest; path: the folder selected first in, the choice out.
    // By default the plain folder choice (as scripted answers give it).
    virtual bool browseFolder(const FolderRequest& r, std::string& path) { return chooseFolder(r.title, path, r.owner); }
    // colour: the preset in, the choice (opaque) out.
    virtual bool chooseColor(gfx::Color32& color, Form* owner) = 0;
    // Shows the printer dialog; when confirmed, prints picture stretched over one page.
    virtual bool printPicture(const gfx::Bitmap& picture, const PrintRequest& r) = 0;
};

// The service in force: the window system's unless a test installed another.
DialogService& dialogs();
// The window system's service (for a test that needs the real boxes and dialogs).
DialogService& systemDialogs();

// Once the main loop has ended and the main window has gone: the stock dialogs open again (they
// answer as cancelled from the end's request on), so that the end can tell what it could not
// finish. A termination request still closes an open one.
void allowDialogsAfterTheEnd();

class ScopedDialogService {
public:
    explicit ScopedDialogService(DialogService& s);
    ~ScopedDialogService();
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;
private:
    DialogService* previous;
};

// Turns the class library's filter text into the window system's ("PNG (*.PNG *.png);;...");
// every pattern is offered in upper and lower case, since file names here are case-sensitive.
std::string toQtFilter(const std::string& filter);

// Answers from a script, in order, and logs every request. An empty script answers "cancel"
// (mrCancel for messages). Answer hooks run while the dialog would be shown, for tests that check
// what the program does meanwhile.
class ScriptedDialogs : public DialogService {
public:
    struct Answer {
        bool confirm = false;
        int result = mrCancel;        // message boxes
        std::string text;             // input, file or folder answers
        int filterIndex = 1;
        gfx::Color32 color = 0;
        std::function<void()> during;
    };
    struct Entry {
        std::string kind;             // "message", "input", "open", "save", "folder", "color", "print"
        MessageRequest message;
        std::string caption, prompt;
        FileRequest file;
        std::string answerText;
        int result = mrCancel;
        bool confirmed = false;
    };

    void push(Answer a) { script.push_back(std::move(a)); }
    void pushResult(int modalResult) { Answer a; a.confirm = true; a.result = modalResult; push(std::move(a)); }
    void pushText(std::string text) { Answer a; a.confirm = true; a.text = std::move(text); push(std::move(a)); }
    void pushColor(gfx::Color32 c) { Answer a; a.confirm = true; a.color = c; push(std::move(a)); }
    void pushCancel() { push({}); }
    // Runs while every message box is shown, after its answer's own hook: a real box runs the
    // event loop there, so posted work and timers get their turn before the box answers.
    std::function<void()> whileShown;

    const std::vector<Entry>& log() const { return log_; }
    size_t pending() const { return script.size(); }
    // Pictures handed to a confirmed printer dialog.
    const std::vector<gfx::Bitmap>& printed() const { return printed_; }

    int message(const MessageRequest& r) override;
    bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value, Form* owner) override;
    bool openFile(const FileRequest& r, FileAnswer& out) override;
    bool saveFile(const FileRequest& r, FileAnswer& out) override;
    bool chooseFolder(const std::string& title, std::string& path, Form* owner) override;
    bool chooseColor(gfx::Color32& color, Form* owner) override;
    bool printPicture(const gfx::Bitmap& picture, const PrintRequest& r) override;

private:
    Answer next();
    std::deque<Answer> script;
    std::vector<Entry> log_;
    std::vector<gfx::Bitmap> printed_;
};

} // namespace plat::ui
