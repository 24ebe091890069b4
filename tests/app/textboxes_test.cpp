// The program's text boxes as a teacher meets them, each clicked and typed into through its window:
// the compare panel's address box and the settings window's file-name and web-address boxes take
// the desktop's editing keys with the system clipboard (a pasted link is opened), and Korean
// syllables show while they are composed and stay once finished.
#include "main_window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QWidget>

#include "platform/core/dispatcher.h"
#include "platform/scene/choice_controls.h"
#include "platform/scene/controls.h"
#include "platform/scene/host.h"
#include "platform/scene/input_context.h"
#include "platform/scene/text_edit.h"
#include "platform/ui/web/web_view.h"

using plat::scene::testing::Driver;

namespace {

constexpr unsigned kCtrl = plat::scene::ShiftCtrl, kShift = plat::scene::ShiftShift;
constexpr int kReturn = 0x0D, kHome = 0x24, kEnd = 0x23;

struct TextBoxes : MainWindowFixture {
    plat::scene::FakeInputContext ime;   // a Korean keyboard layout
    plat::scene::ScopedInputContext scopedIme{ime};
};

TEST_F(TextBoxes, EditingKeysTheClipboardAndKoreanInputInEveryBox)
{
    TMainForm& f = create();
    showAndWaitReady();
    Driver main = driver();
    ASSERT_TRUE(main.clickTag(19)) << main.lastError();    // the compare panel
    ASSERT_TRUE(main.clickTag(402)) << main.lastError();   // its web side
    TSettingForm settings(&f);
    ASSERT_TRUE(settings.Control("chkCapture_Name"));
    dynamic_cast<plat::scene::CheckBox*>(settings.Control("chkCapture_Name"))->setChecked(true);

    struct Box {
        const char* name;
        bool inSettings;
        const char* tab;   // the settings tab that shows it
    };
    const Box boxes[] = {
        {"edtCompareMenuIE_Addr", false, nullptr},
        {"edtCapture_Name", true, "tabDefault"},
        {"edtInternet_Addr", true, "tabEtc"},
    };
    QClipboard* clip = QGuiApplication::clipboard();
    const QString link = "https://school.example/lesson?week=3";
    for (const Box& b : boxes) {
        if (b.inSettings) {
            settings.show();
            Driver s(settings.sceneHost());
            ASSERT_TRUE(s.click(b.tab)) << s.lastError();
        } else {
            settings.hide();
        }
        Driver d(b.inSettings ? settings.sceneHost() : f.sceneHost());
        auto* box = dynamic_cast<plat::scene::TextEditBase*>(b.inSettings ? settings.Control(b.name) : f.Control(b.name));
        ASSERT_TRUE(box) << b.name;
        box->setTextUtf8("old text");
        ASSERT_TRUE(d.click(box)) << b.name << ": " << d.lastError();
        d.pump();

        // Select all and paste a link over it.
        clip->setText(link);
        d.key('A', u"a", kCtrl);
        EXPECT_EQ(box->selectedText(), u"old text") << b.name;
        d.key('V', u"v", kCtrl);
        EXPECT_EQ(box->textUtf8(), link.toStdString()) << b.name;
        // Shift+Home and Shift+End select, copy and cut go to the clipboard.
        d.key(kHome, {}, kShift);
        EXPECT_EQ(box->selectedText(), link.toStdU16String()) << b.name;
        d.key(kEnd);
        d.key(kHome, {}, kShift);
        clip->setText("");
        d.key('C', u"c", kCtrl);
        EXPECT_EQ(clip->text(), link) << b.name;
        d.key('X', u"x", kCtrl);
        EXPECT_TRUE(box->text().empty()) << b.name;
        d.key('V', u"v", kCtrl);
        EXPECT_EQ(box->textUtf8(), link.toStdString()) << b.name;
        if (!b.inSettings) {
            // Enter opens the pasted link.
            d.key(kReturn, u"\r");
            ASSERT_TRUE(webPages.last);
            EXPECT_EQ(webPages.last->loads.back(), link.toStdString());
        }

        // Korean: each syllable shows while it is composed and stays once finished.
        box->setText(u"");
        QWidget* w = (b.inSettings ? settings.sceneHost() : f.sceneHost()).widget();
        std::vector<std::u16string> shown;
        auto compose = [&](const QString& pre, const QString& commit) {
            QInputMethodEvent e(pre, {});
            e.setCommitString(commit);
            QCoreApplication::sendEvent(w, &e);
            shown.push_back(box->text());
        };
        compose("ㅎ", "");
        compose("하", "");
        compose("한", "");
        compose("ㄱ", "한");
        compose("그", "");
        compose("글", "");
        compose("", "글");
        EXPECT_EQ(shown, (std::vector<std::u16string>{u"ㅎ", u"하", u"한", u"한ㄱ", u"한그", u"한글", u"한글"})) << b.name;
        EXPECT_EQ(box->selStart(), 2) << b.name;
    }
    settings.hide();
}

} // namespace
