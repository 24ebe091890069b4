/*
 * Answers the program's requests for messages, text, files, folders, colours and printing through
 * one replaceable service. dialogs() gives the service set by the latest living
 * ScopedDialogService, or else a shared one that opens Qt's modal dialogs. The scripted service
 * takes its answers from a queue and logs each request instead of showing a window. Both write to
 * the caller's variables only when the user, or the script, confirmed. Once the application is
 * terminated, the Qt service answers as cancelled without opening anything, unless
 * allowDialogsAfterTheEnd() was called.
 */
#include "platform/ui/dialogs.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/gfx/qimage_view.h"
#include "platform/ui/application.h"

namespace plat::ui {

// --- helpers -------------------------------------------------------------------------------------

namespace {

// Keeps empty fields, since toQtFilter pairs the parts by position. An empty string gives no parts
// at all.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        out.push_back(cur);
    // getline reports no field after a final separator, so it is added here: "a|b|" gives "a", "b"
    // and "".
    if (!s.empty() && s.back() == sep)
        out.emplace_back();
    return out;
}

} // namespace

// Turns label and pattern pairs into Qt's filter list: "Pictures|*.bmp;*.JPG" becomes "Pictures
// (*.bmp *.BMP *.JPG *.jpg)". Pairs are joined with ";;", and a last label without a pattern part
// is dropped.
std::string toQtFilter(const std::string& filter)
{
    const auto parts = split(filter, '|');
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string pats;
        for (const std::string& p : split(parts[i + 1], ';')) {
            if (p.empty())
                continue;
            QString q = QString::fromStdString(p);
            // Lower and upper case forms are added so that a case-sensitive match finds both; a
            // pattern without letters, such as "*.*", stays single.
            for (const QString& v : {q, q.toLower(), q.toUpper()}) {
                const std::string sv = v.toStdString();
                // The spaces around both strings make this compare whole patterns: "*.jp" is not
                // taken as present because "*.jpg" is.
                if ((" " + pats + " ").find(" " + sv + " ") == std::string::npos)
                    pats += (pats.empty() ? "" : " ") + sv;
            }
        }
        if (!out.empty())
            out += ";;";
        out += parts[i] + " (" + pats + ")";
    }
    return out;
}

// --- scripted ------------------------------------------------------------------------------------

ScriptedDialogs::Answer ScriptedDialogs::next()
{
    if (script.empty())
        return {};
    // The answer leaves the queue before its during callback runs, so a dialog opened by that
    // callback takes the following answer and not this one again.
    Answer a = std::move(script.front());
    script.pop_front();
    if (a.during)
        a.during();
    return a;
}

// The entry is logged after the callbacks, so messages they open stand before this one in the log.
// whileShown runs even when the script is empty, and an unconfirmed answer gives mrCancel whatever
// result it carries.
int ScriptedDialogs::message(const MessageRequest& r)
{
    Entry e;
    e.kind = "message";
    e.message = r;
    const Answer a = next();
    if (whileShown)
        whileShown();
    e.result = a.confirm ? a.result : mrCancel;
    e.confirmed = a.confirm;
    log_.push_back(e);
    return e.result;
}

bool ScriptedDialogs::inputQuery(const std::string& caption, const std::string& prompt, std::string& value, Form*)
{
    Entry e;
    e.kind = "input";
    e.caption = caption;
    e.prompt = prompt;
    const Answer a = next();
    e.confirmed = a.confirm;
    if (a.confirm)
        value = a.text;
    // Logs the value the caller ends up with: the scripted text when confirmed, the starting text
    // when cancelled.
    e.answerText = value;
    log_.push_back(e);
    return a.confirm;
}

bool ScriptedDialogs::openFile(const FileRequest& r, FileAnswer& out)
{
    Entry e;
    e.kind = "open";
    e.file = r;
    const Answer a = next();
    e.confirmed = a.confirm;
    if (a.confirm)
        out = {a.text, a.filterIndex};
    // Unlike inputQuery, this logs the scripted path even when the answer is a cancel; out then
    // stays as it was.
    e.answerText = a.text;
    log_.push_back(e);
    return a.confirm;
}

bool ScriptedDialogs::saveFile(const FileRequest& r, FileAnswer& out)
{
    // openFile logs its entry as its last step, after any nested dialog has logged its own, so
    // back() is this call's entry and can be renamed.
    const bool ok = openFile(r, out);
    log_.back().kind = "save";
    return ok;
}

bool ScriptedDialogs::chooseFolder(const std::string& title, std::string& path, Form*)
{
    Entry e;
    e.kind = "folder";
    e.caption = title;
    const Answer a = next();
    e.confirmed = a.confirm;
    if (a.confirm)
        path = a.text;
    // On a cancel this is the folder the caller passed in, not the scripted text.
    e.answerText = path;
    log_.push_back(e);
    return a.confirm;
}

bool ScriptedDialogs::chooseColor(gfx::Color32& color, Form*)
{
    Entry e;
    e.kind = "color";
    const Answer a = next();
    e.confirmed = a.confirm;
    if (a.confirm)
        color = gfx::opaque(a.color);
    log_.push_back(e);
    return a.confirm;
}

bool ScriptedDialogs::printPicture(const gfx::Bitmap& picture, const PrintRequest& r)
{
    Entry e;
    e.kind = "print";
    e.caption = r.documentName;
    const Answer a = next();
    e.confirmed = a.confirm;
    // Only confirmed prints are kept, so positions in printed_ need not match those of the "print"
    // entries in the log.
    if (a.confirm)
        printed_.push_back(picture);
    log_.push_back(e);
    return a.confirm;
}

// --- the window system's ------------------------------------------------------------------------

namespace {

QWidget* ownerWidget(Form* f) { return f ? f->widget() : nullptr; }

// Result codes outside this list give NoButton, for which message() adds no button.
QMessageBox::StandardButton standardFor(int result)
{
    switch (result) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrAbort: return QMessageBox::Abort;
    case mrRetry: return QMessageBox::Retry;
    case mrIgnore: return QMessageBox::Ignore;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// Set by allowDialogsAfterTheEnd() and not reset in this file; it lifts the block that ending()
// puts on new dialogs. Without an Application object there is no block either.
bool dialogsAfterTheEnd = false;

// True while the program ends: no stock dialog opens any more; each answers as cancelled.
bool ending()
{
    const Application* app = Application::instance();
    return app && app->terminated() && !dialogsAfterTheEnd;
}

class SystemDialogs : public DialogService {
public:
    int message(const MessageRequest& r) override
    {
        if (ending())
            return mrCancel;
        QMessageBox box(ownerWidget(r.owner));
        box.setWindowTitle(QString::fromStdString(r.caption));
        // Texts with CR LF show as plain line breaks.
        box.setText(QString::fromStdString(r.text).replace("\r\n", "\n"));
        switch (r.type) {
        case DialogType::Custom: box.setIcon(QMessageBox::NoIcon); break;
        case DialogType::Information: box.setIcon(QMessageBox::Information); break;
        case DialogType::Warning: box.setIcon(QMessageBox::Warning); break;
        case DialogType::Error: box.setIcon(QMessageBox::Critical); break;
        case DialogType::Confirmation: box.setIcon(QMessageBox::Question); break;
        }
        // Results are looked up by button object, because the label may be replaced and says
        // nothing certain about the code.
        std::map<QAbstractButton*, int> results;
        for (size_t i = 0; i < r.buttons.size(); ++i) {
            QPushButton* b = box.addButton(standardFor(r.buttons[i]));
            if (!b)
                continue;
            // The texts run parallel to the buttons and may be fewer; buttons beyond them keep the
            // toolkit's own label.
            if (i < r.buttonTexts.size())
                b->setText(QString::fromStdString(r.buttonTexts[i]));
            results[b] = r.buttons[i];
        }
        box.exec();
        auto it = results.find(box.clickedButton());
        // A box closed with no known button clicked counts as cancelled.
        return it != results.end() ? it->second : mrCancel;
    }

    bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value, Form* owner) override
    {
        if (ending())
            return false;
        bool ok = false;
        const QString v = QInputDialog::getText(ownerWidget(owner), QString::fromStdString(caption),
                                                QString::fromStdString(prompt), QLineEdit::Normal,
                                                QString::fromStdString(value), &ok);
        if (ok)
            value = v.toStdString();
        return ok;
    }

    // Shared by openFile and saveFile, which differ only in the save flag. On a cancel, out is
    // left untouched.
    bool file(const FileRequest& r, FileAnswer& out, bool save)
    {
        if (ending())
            return false;
        QFileDialog dlg(ownerWidget(r.owner), QString::fromStdString(r.title), QString::fromStdString(r.initialDir));
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
        // An empty filter string gives an empty list here, and the dialog then keeps its default
        // of showing all files.
        const QStringList filters = QString::fromStdString(toQtFilter(r.filter)).split(";;", Qt::SkipEmptyParts);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // filterIndex counts from 1, while the list counts from 0; an index out of range
            // leaves the dialog's own choice of filter.
            if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
                dlg.selectNameFilter(filters[r.filterIndex - 1]);
        }
        if (!r.defaultExt.empty())
            dlg.setDefaultSuffix(QString::fromStdString(r.defaultExt));
        if (!r.fileName.empty())
            dlg.selectFile(QString::fromStdString(r.fileName));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        out.path = dlg.selectedFiles().front().toStdString();
        // Back to counting from 1: the second filter gives 2. A filter not in the list gives -1 +
        // 1 = 0, which is raised to 1 below.
        out.filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
        if (out.filterIndex < 1)
            out.filterIndex = 1;
        return true;
    }

    bool openFile(const FileRequest& r, FileAnswer& out) override { return file(r, out, false); }
    bool saveFile(const FileRequest& r, FileAnswer& out) override { return file(r, out, true); }

    bool chooseFolder(const std::string& title, std::string& path, Form* owner) override
    {
        if (ending())
            return false;
        const QString d = QFileDialog::getExistingDirectory(ownerWidget(owner), QString::fromStdString(title),
                                                            QString::fromStdString(path));
        // A cancelled dialog returns an empty string, and path keeps its value.
        if (d.isEmpty())
            return false;
        path = d.toStdString();
        return true;
    }

    // Builds a folder tree whose OK button follows r.canConfirm and whose extra button creates
    // folders through r.newFolder. The selection is carried in current, and path is written only
    // after OK. A starting path that does not exist opens the dialog with no folder selected and
    // OK disabled.
    bool browseFolder(const FolderRequest& r, std::string& path) override
    {
        if (ending())
            return false;
        QDialog dlg(ownerWidget(r.owner));
        dlg.setWindowTitle(QString::fromStdString(r.title));
        dlg.resize(520, 460);
        auto* status = new QLabel(&dlg);
        status->setObjectName("status");
        status->setWordWrap(true);
        auto* model = new QFileSystemModel(&dlg);
        model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        model->setRootPath(QDir::rootPath());
        auto* tree = new QTreeView(&dlg);
        tree->setObjectName("folders");
        tree->setModel(model);
        tree->setHeaderHidden(true);
        // Column 0 holds the folder name; the model's other columns are hidden.
        for (int c = 1; c < model->columnCount(); ++c)
            tree->hideColumn(c);
        auto* newFolder = new QPushButton(QString::fromStdString(r.newFolderCaption), &dlg);
        newFolder->setObjectName("newFolder");
        // Otherwise Enter could press this button, as push buttons in a dialog are auto-default,
        // and create a folder instead of confirming.
        newFolder->setAutoDefault(false);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        auto* row = new QHBoxLayout;
        row->addWidget(newFolder);
        row->addStretch();
        row->addWidget(buttons);
        auto* layout = new QVBoxLayout(&dlg);
        layout->addWidget(status);
        layout->addWidget(tree, 1);
        layout->addLayout(row);

        std::string current;
        // Each selection shows its folder in the status text; OK only for a folder the rule accepts.
        auto select = [&](const QModelIndex& i) {
            current = i.isValid() ? model->filePath(i).toStdString() : std::string();
            status->setText(QString::fromStdString(current));
            // Without a canConfirm rule every selected folder is accepted; with no selection OK is
            // disabled before the rule is asked.
            ok->setEnabled(!current.empty() && (!r.canConfirm || r.canConfirm(current)));
        };
        // The folder shown is selected and scrolled into view. The model reads the folders along
        // its path in the background, and every folder read moves the rows below it: until the
        // user selects another, the shown folder is brought into view again as they come in, and
        // once the window stands.
        QPersistentModelIndex shown;
        auto reveal = [&] {
            if (shown.isValid() && tree->currentIndex() == shown)
                tree->scrollTo(shown, QAbstractItemView::PositionAtCenter);
        };
        // shown is set before the tree's current index, so that reveal() finds the two equal.
        // select() is called directly because currentChanged stays silent when the index does not
        // change, as with no folder at the start, and OK must still be updated.
        auto show = [&](const std::string& folder) {
            const QModelIndex i = folder.empty() ? QModelIndex() : model->index(QString::fromStdString(folder));
            shown = i;
            tree->setCurrentIndex(i);
            reveal();
            select(i);
        };
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &dlg, [&](const QString&) { reveal(); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &dlg, [&] { reveal(); });
        // Runs at the first turn of the dialog's event loop, started by exec() below.
        QTimer::singleShot(0, &dlg, [&] {
            tree->setFocus();
            reveal();
        });
        QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged,
                         [&](const QModelIndex& i, const QModelIndex&) { select(i); });
        QObject::connect(newFolder, &QPushButton::clicked, [&] {
            if (!r.newFolder || current.empty())
                return;
            // An empty result means no folder to show, and the present selection stays.
            const std::string made = r.newFolder(current);
            if (!made.empty())
                show(made);
            tree->setFocus();
        });
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        show(QDir(QString::fromStdString(path)).exists() ? path : std::string());
        const bool accepted = dlg.exec() == QDialog::Accepted;
        QObject::disconnect(model, nullptr, &dlg, nullptr);   // what they use ends before the dialog
        if (!accepted || current.empty())
            return false;
        path = current;
        return true;
    }

    bool chooseColor(gfx::Color32& color, Form* owner) override
    {
        if (ending())
            return false;
        const QColor c = QColorDialog::getColor(QColor::fromRgba(color), ownerWidget(owner));
        // getColor gives an invalid colour when the user cancels.
        if (!c.isValid())
            return false;
        color = gfx::opaque(c.rgb());
        return true;
    }

    bool printPicture(const gfx::Bitmap& picture, const PrintRequest& r) override
    {
        if (ending())
            return false;
        QPrinter printer;
        printer.setDocName(QString::fromStdString(r.documentName));
        printer.setPageOrientation(r.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPrintDialog dlg(&printer, ownerWidget(r.owner));
        if (dlg.exec() != QDialog::Accepted)
            return false;
        QPainter p;
        if (!p.begin(&printer))
            return false;
        // The page size is read after the dialog, where the user may have changed the paper or
        // orientation.
        const gfx::IntRect a = printArea(picture.width(), picture.height(), printer.width(), printer.height());
        // An empty area prints no picture, yet the call still answers true.
        if (!a.empty())
            p.drawImage(QRect(a.left, a.top, a.width(), a.height()), gfx::qimageView(picture));
        p.end();
        return true;
    }
};

SystemDialogs* g_system = nullptr;
// Null means the Qt service is in use. The pointer does not own what it points to.
DialogService* g_current = nullptr;

} // namespace

// Gives the largest centred area with the picture's proportions that fits the page, or an empty
// one when a size is not positive. A 1600 by 900 picture on a 1000 by 1000 page gets the full
// width and height (900000 + 800) / 1600 = 563, with top (1000 - 563) / 2 = 218.
gfx::IntRect printArea(int pictureW, int pictureH, int pageW, int pageH)
{
    if (pictureW <= 0 || pictureH <= 0 || pageW <= 0 || pageH <= 0)
        return {};
    int w = pageW, h = pageH;
    // Compares the two width to height ratios by cross-multiplying, in 64 bits because 50000 *
    // 50000 already exceeds int. The relatively wider picture fills the page's width, the other
    // its height. Half the divisor is added to round to nearest, and the minimum of 1 keeps a very
    // thin picture visible: 1000 by 1 on a 100 by 100 page would otherwise get height 0.
    if (int64_t(pictureW) * pageH >= int64_t(pictureH) * pageW)
        h = int(std::max<int64_t>(1, (int64_t(pictureH) * pageW + pictureW / 2) / pictureW));
    else
        w = int(std::max<int64_t>(1, (int64_t(pictureW) * pageH + pictureH / 2) / pictureH));
    const int left = (pageW - w) / 2, top = (pageH - h) / 2;
    return {left, top, left + w, top + h};
}

void allowDialogsAfterTheEnd()
{
    dialogsAfterTheEnd = true;
}

DialogService& systemDialogs()
{
    if (!g_system)
        g_system = new SystemDialogs();   // lives until the program ends
    return *g_system;
}

// The service is looked up at each call, so a replacement takes effect from the next request on.
DialogService& dialogs() { return g_current ? *g_current : systemDialogs(); }

// Scopes nest by each remembering the service before it, so they must end in reverse order of
// creation. Only the address of s is kept: it has to outlive the scope.
ScopedDialogService::ScopedDialogService(DialogService& s) : previous(g_current) { g_current = &s; }
ScopedDialogService::~ScopedDialogService() { g_current = previous; }

} // namespace plat::ui
