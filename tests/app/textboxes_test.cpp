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
#include "platform/core/paths.h"
#include "platform/gfx/recording_canvas.h"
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

    // The main window shown with the compare panel's web side open, where its address box is.
    TMainForm& createWithAddressBox()
    {
        TMainForm& f = create();
        showAndWaitReady();
        Driver main = driver();
        EXPECT_TRUE(main.clickTag(19)) << main.lastError();    // the compare panel
        EXPECT_TRUE(main.clickTag(402)) << main.lastError();   // its web side
        return f;
    }
};

TEST_F(TextBoxes, EditingKeysTheClipboardAndKoreanInputInEveryBox)
{
    TMainForm& f = createWithAddressBox();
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

// A web address three times as long as its box: after the paste the caret and the address's end
// show, Home shows its start and End its end again, a syllable composed at the end shows, and the
// settings window's folder box shows the end of a long folder chosen for it.
TEST_F(TextBoxes, ALongAddressScrollsSoThatTheCaretAndWhatIsTypedShow)
{
    TMainForm& f = createWithAddressBox();
    TSettingForm settings(&f);

    QClipboard* clip = QGuiApplication::clipboard();
    for (const char* name : {"edtCompareMenuIE_Addr", "edtInternet_Addr"}) {
        SCOPED_TRACE(name);
        const bool inSettings = settings.Control(name) != nullptr;
        if (inSettings) {
            settings.show();
            Driver s(settings.sceneHost());
            ASSERT_TRUE(s.click("tabEtc")) << s.lastError();
        }
        Driver d(inSettings ? settings.sceneHost() : f.sceneHost());
        auto* box = dynamic_cast<plat::scene::TextEditBase*>(inSettings ? settings.Control(name) : f.Control(name));
        ASSERT_TRUE(box);
        plat::gfx::RecordingCanvas measure(0, 0, false);
        measure.setFont(box->font());
        std::u16string link = u"https://school.example/";
        while (measure.textWidth(std::u16string_view(link)) < 3 * box->width())
            link += u"lesson/week-3/";
        link += u"end.html";
        const int n = int(link.size());
        const float mid = box->height() / 2;
        // The caret's line lies inside the box, and the character a click there reaches is the caret's.
        auto caretShows = [&] {
            const auto c = box->caretRect();
            return c.left > 0 && c.left < box->width() && box->indexAt({c.left, mid}) == box->caret();
        };

        ASSERT_TRUE(d.click(box)) << d.lastError();
        clip->setText(QString::fromStdU16String(link));
        d.key('A', u"a", kCtrl);
        d.key('V', u"v", kCtrl);
        ASSERT_EQ(box->text(), link);
        EXPECT_EQ(box->caret(), n);
        EXPECT_TRUE(caretShows());
        EXPECT_EQ(box->indexAt({box->width() - 6, mid}), n) << "the end shows at the right";
        d.key(kHome);
        EXPECT_EQ(box->scrollX(), 0);
        EXPECT_TRUE(caretShows());
        EXPECT_EQ(box->indexAt({5, mid}), 0);
        d.key(kEnd);
        EXPECT_TRUE(caretShows());
        EXPECT_EQ(box->indexAt({box->width() - 6, mid}), n);

        // Korean composed behind the address shows while it is composed.
        QWidget* w = (inSettings ? settings.sceneHost() : f.sceneHost()).widget();
        for (const char* syllable : {"ㅎ", "하", "한"}) {
            QInputMethodEvent e(QString::fromUtf8(syllable), {});
            QCoreApplication::sendEvent(w, &e);
            EXPECT_TRUE(caretShows()) << syllable;
            EXPECT_GE(box->indexAt({box->width() - 6, mid}), n + 1) << syllable;
        }
        QInputMethodEvent done(QString(), {});
        done.setCommitString(QString::fromUtf8("한"));
        QCoreApplication::sendEvent(w, &done);
        EXPECT_EQ(box->text(), link + u"한");
        EXPECT_TRUE(caretShows());
    }

    // A long folder chosen for the captures: the read-only box shows its end, the folder's name.
    std::string folder = home.path();
    for (const char* part : {"/2026학년도_1학기_과학_수업자료", "/실험_관찰_사진_모음_3학년_2반", "/물의_상태_변화"})
        folder += part;
    ASSERT_TRUE(plat::core::forceDirectories(folder));
    settings.show();
    Driver s(settings.sceneHost());
    ASSERT_TRUE(s.click("tabDefault")) << s.lastError();
    dialogs.pushText(folder);
    ASSERT_TRUE(s.click("btnCapture_Path")) << s.lastError();
    auto* path = dynamic_cast<plat::scene::TextEditBase*>(settings.Control("edtCapture_Path"));
    ASSERT_EQ(path->textUtf8(), folder);
    const int n = int(path->text().size());
    EXPECT_GT(path->scrollX(), 0);
    EXPECT_EQ(path->indexAt({path->width() - 6, path->height() / 2}), n);
    settings.hide();
}

} // namespace
