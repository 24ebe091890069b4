// The dialog service: the Yes/No question with the caller's button texts, scripted answers and
// their log, the file filter conversion, and one real message box run through its nested loop.
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "platform/core/paths.h"
#include "platform/core/temp_dir.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace plat::ui;

namespace {

// A Yes/No question with renamed buttons, as the program asks it; true only on Yes.
bool askYesNo(const std::string& text)
{
    // The texts pair with the buttons by position. The third text has no button to go to, and the
    // real box below shows just two.
    MessageRequest r;
    r.text = text;
    r.caption = "Lumivue";
    r.type = DialogType::Custom;
    r.buttons = {mrYes, mrNo};
    r.buttonTexts = {"예", "아니오", "취소"};
    return dialogs().message(r) == mrYes;
}

TEST(Dialogs, ScriptedAnswersChangeValuesOnlyWhenConfirmed)
{
    // The scope puts the script behind dialogs(), and each call then takes the next pushed answer.
    // The script is declared first so that it outlives the scope that refers to it.
    ScriptedDialogs script;
    ScopedDialogService use(script);
    std::string value = "old";
    script.pushCancel();
    EXPECT_FALSE(dialogs().inputQuery("Lumivue", "텍스트", value, nullptr));
    EXPECT_EQ(value, "old");
    script.pushText("");
    EXPECT_TRUE(dialogs().inputQuery("Lumivue", "텍스트", value, nullptr));
    EXPECT_EQ(value, "");   // an empty confirmed value is passed on

    // A cancelled call must leave the caller's variable as it was. The colour pushed next has
    // alpha 0, so the 0xFF in the result can only come from the service.
    gfx::Color32 c = 0xFF112233u;
    script.pushCancel();
    EXPECT_FALSE(dialogs().chooseColor(c, nullptr));
    EXPECT_EQ(c, 0xFF112233u);
    script.pushColor(0x00FF0000u);
    EXPECT_TRUE(dialogs().chooseColor(c, nullptr));
    EXPECT_EQ(c, 0xFFFF0000u);   // made opaque

    FileRequest fr;
    fr.filter = "PNG|*.PNG";
    FileAnswer fa;
    script.pushText("/tmp/a.png");
    EXPECT_TRUE(dialogs().saveFile(fr, fa));
    EXPECT_EQ(fa.path, "/tmp/a.png");
    EXPECT_EQ(script.log().back().kind, "save");
    EXPECT_EQ(script.log().back().file.filter, "PNG|*.PNG");

    // The during callback stands for what happens while a dialog is open. It lets a test act or
    // look around in the middle of a call that returns at once.
    bool during = false;
    ScriptedDialogs::Answer a;
    a.confirm = true;
    a.during = [&] { during = true; };
    script.push(a);
    EXPECT_TRUE(dialogs().printPicture(gfx::Bitmap(4, 3), {}));
    EXPECT_TRUE(during);
    ASSERT_EQ(script.printed().size(), 1u);
    EXPECT_EQ(script.printed()[0].width(), 4);

    // Nothing scripted: every dialog is cancelled.
    EXPECT_EQ(dialogs().message({}), mrCancel);
    // With the queue empty, the call must report a cancel and keep the caller's folder, so a test
    // that forgets an answer cannot hang on a real dialog.
    std::string folder = "/x";
    EXPECT_FALSE(dialogs().chooseFolder("t", folder, nullptr));
    EXPECT_EQ(folder, "/x");
}

// A printed picture keeps its shape: as large as the page holds, centred (a circle prints round).
TEST(Dialogs, APrintedPictureKeepsItsShapeCentredOnThePage)
{
    struct Case {
        int w, h, pageW, pageH;
        gfx::IntRect area;
    };
    // The smaller of the two scales wins and the rest is split evenly. For 1920x1080 the width
    // decides: 3300/1920 = 1.71875, the height becomes 1856, and (2550 - 1856) / 2 = 347 is the
    // top. A picture without width gives an empty area.
    const Case cases[] = {
        {1920, 1080, 3300, 2550, {0, 347, 3300, 2203}},   // a wide board on a landscape page
        {400, 400, 3300, 2550, {375, 0, 2925, 2550}},     // a square stays square
        {1000, 3000, 3300, 2550, {1225, 0, 2075, 2550}},
        {3300, 2550, 3300, 2550, {0, 0, 3300, 2550}},
        {0, 10, 3300, 2550, {}},
    };
    for (const Case& c : cases) {
        const gfx::IntRect a = printArea(c.w, c.h, c.pageW, c.pageH);
        EXPECT_EQ(a, c.area) << c.w << "x" << c.h;
        if (!a.empty()) {
            // Whole pixels bend the ratio a little, 3300/1856 = 1.7780 against 1920/1080 = 1.7778,
            // hence the tolerance. Empty areas are left out because their height would be the
            // divisor.
            EXPECT_NEAR(double(a.width()) / a.height(), double(c.w) / c.h, 0.002);
        }
    }
}

TEST(Dialogs, FileFiltersInBothCases)
{
    // Each pattern appears as given and in lower case, so both spellings match where file names
    // are case-sensitive. The semicolon at the end of the first list adds no empty pattern, and
    // text without a bar gives no filter at all.
    EXPECT_EQ(toQtFilter("All|*.JPG;*.TIF;*.PNG;*.JPEG;*.BMP;*.GIF;|JPG|*.JPG;*.JPEG"),
              "All (*.JPG *.jpg *.TIF *.tif *.PNG *.png *.JPEG *.jpeg *.BMP *.bmp *.GIF *.gif);;"
              "JPG (*.JPG *.jpg *.JPEG *.jpeg)");
    EXPECT_EQ(toQtFilter(""), "");
    EXPECT_EQ(toQtFilter("odd"), "");
}

TEST(Dialogs, RealMessageBoxRunsItsLoopWithRenamedButtons)
{
    QStringList texts;
    // The call that opens the box blocks until it is closed, so the answer is queued beforehand.
    // The zero timer fires inside the box's nested loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // All texts are read before the click, since the click ends the box.
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8("예"))
                b->click();
    });
    EXPECT_TRUE(askYesNo("종료?"));
    // The order of the buttons is up to the platform's style, so the texts are sorted before they
    // are compared.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("아니오"), QString::fromUtf8("예")}));

    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    EXPECT_FALSE(askYesNo("종료?"));
}

TEST(Dialogs, OwnFolderBrowserShowsTheFolderAllowsOkByTheRuleAndMakesNewFolders)
{
    plat::core::TempDir home("browse");
    const std::string start = home.path() + "/start", blocked = home.path() + "/blocked";
    ASSERT_TRUE(plat::core::forceDirectories(start) && plat::core::forceDirectories(blocked));
    FolderRequest r;
    r.title = "설정";
    r.newFolderCaption = "New Folder";
    // The two callbacks hold the caller's rules: canConfirm decides whether OK is enabled for a
    // folder, and newFolder creates one below the current folder and returns its path, or an empty
    // string when mkdir fails.
    r.canConfirm = [&](const std::string& f) { return f != blocked; };
    r.newFolder = [](const std::string& current) {
        const std::string made = current + "/Class 1";
        return ::mkdir(made.c_str(), 0777) == 0 ? made : std::string();
    };
    // Both flags start at the value that fails the test, so a callback that never ran cannot pass
    // as a good result.
    struct Seen {
        QString title, status, statusAfterNew, newCaption;
        bool okAtStart = false, okOnBlocked = true;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // The widgets are found by object name, so "status" and "newFolder" here, and "folders" in
        // the next test, must stay in step with the dialog.
        auto* status = dlg->findChild<QLabel*>("status");
        auto* newFolder = dlg->findChild<QPushButton*>("newFolder");
        QPushButton* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(status && newFolder && ok);
        seen.title = dlg->windowTitle();
        seen.status = status->text();
        seen.newCaption = newFolder->text();
        seen.okAtStart = ok->isEnabled();
        // The click runs newFolder on the start folder, and the browser then moves to the folder
        // made. The OK after it therefore confirms start/Class 1, not start.
        newFolder->click();
        seen.statusAfterNew = status->text();
        ok->click();
    });
    std::string path = start;
    ASSERT_TRUE(dialogs().browseFolder(r, path));
    EXPECT_EQ(seen.title, QString::fromUtf8("설정"));
    EXPECT_EQ(seen.status.toStdString(), start);
    EXPECT_EQ(seen.newCaption, "New Folder");
    EXPECT_TRUE(seen.okAtStart);
    EXPECT_EQ(seen.statusAfterNew.toStdString(), start + "/Class 1");
    EXPECT_EQ(path, start + "/Class 1");

    // A folder the rule refuses cannot be confirmed: OK stays disabled.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seen.okOnBlocked = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        dlg->reject();
    });
    path = blocked;
    EXPECT_FALSE(dialogs().browseFolder(r, path));
    EXPECT_FALSE(seen.okOnBlocked);
    EXPECT_EQ(path, blocked);
}

// Opened on a folder far down a long list of folders, the browser shows it selected and in view
// once the folders along its path have been read.
TEST(Dialogs, OwnFolderBrowserOpensScrolledToTheFolderSelected)
{
    plat::core::TempDir home("browse");
    for (int i = 0; i < 80; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "f%02d", i);
        ASSERT_TRUE(plat::core::forceDirectories(home.path() + "/" + name));
    }
    // Entry f77 is the 78th of 80, far enough down that the tree has to scroll, and the target
    // lies one level deeper, so its parent must be expanded as well.
    const std::string target = home.path() + "/f77/class";
    ASSERT_TRUE(plat::core::forceDirectories(target));
    FolderRequest r;
    r.title = "설정";
    struct Seen {
        bool inView = false, selected = false;
        QString status;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* tree = dlg->findChild<QTreeView*>("folders");
        ASSERT_NE(tree, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        ASSERT_NE(model, nullptr);
        const QModelIndex wanted = model->index(QString::fromStdString(target));
        // A row that is not laid out, such as one under a collapsed parent, has an empty
        // rectangle, so that is tested before asking whether the viewport holds it.
        auto state = [&] {
            const QRect row = tree->visualRect(wanted);
            seen.inView = !row.isEmpty() && tree->viewport()->rect().contains(row);
            seen.selected = tree->selectionModel()->isSelected(wanted) && tree->currentIndex() == wanted;
            return seen.inView && seen.selected;
        };
        // The folders along the path are read in the background, each read moving the rows below
        // it: once every one of them is read, the folder is where the dialog put it.
        std::set<QString> read;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, dlg, [&](const QString& d) { read.insert(d); });
        auto allRead = [&] {
            // Walks from the target's parent, f77, up to the root and asks for a finished read of
            // each. The target itself is not needed, because its row comes from reading f77.
            for (QDir d = QFileInfo(QString::fromStdString(target)).dir();; d.cdUp()) {
                if (!read.count(d.absolutePath()))
                    return false;
                if (d.isRoot())
                    return true;
            }
        };
        QTest::qWaitFor(allRead, 10000);
        QTest::qWaitFor(state, 10000);
        // The set of read folders is local to this callback while the dialog lives on after it, so
        // a later directoryLoaded would write to a set that is gone.
        QObject::disconnect(model, nullptr, dlg, nullptr);
        seen.status = dlg->findChild<QLabel*>("status")->text();
        dlg->reject();
    });
    std::string path = target;
    EXPECT_FALSE(dialogs().browseFolder(r, path));
    EXPECT_TRUE(seen.inView);
    EXPECT_TRUE(seen.selected);
    EXPECT_EQ(seen.status.toStdString(), target);
}

} // namespace

