// Korean input in scene text controls: synthetic input-method messages through the scene's
// procedure chain, and once through a shown host window with the toolkit's input-method events.
#include "foundation/u_vgTextProc.h"

#include "platform/scene/host.h"
#include "platform/scene/input_context.h"
#include "platform/scene/shapes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace plat::scene;

namespace {

ImeMessage start() { return {ImeMessage::StartComposition}; }

ImeMessage comp(std::u16string c)
{
    ImeMessage m;
    m.kind = ImeMessage::Composition;
    m.hasComposition = true;
    m.composition = std::move(c);
    return m;
}

ImeMessage result(std::u16string r, std::u16string next = {})
{
    ImeMessage m = comp(std::move(next));
    m.hasResult = true;
    m.result = std::move(r);
    return m;
}

struct TextProcFixture : ::testing::Test {
    FakeInputContext ime;
    ScopedInputContext useIme{ime};
    Scene scene;
    TextBox* box = new TextBox(&scene.root());
    Memo* memo = new Memo(&scene.root());
    std::unique_ptr<TKESTAvgTextProc> proc = std::make_unique<TKESTAvgTextProc>(uintptr_t(1), &scene);

    TextProcFixture()
    {
        scene.setSize(300, 200);
        box->setBounds(0, 0, 200, 24);
        memo->setBounds(0, 40, 200, 100);
        box->setFocus();
    }
};

TEST_F(TextProcFixture, TypingAKoreanWordIntoAnEmptyTextBox)
{
    struct Step { ImeMessage msg; std::u16string text; int selStart; };
    const Step steps[] = {
        {start(), u"", 0},
        {comp(u"ㅎ"), u"ㅎ", 1},
        {comp(u"하"), u"하", 1},
        {comp(u"한"), u"한", 1},
        {comp(u"한ㄱ"), u"한ㄱ", 1},   // not one syllable any more: shown whole
        // The input method finishes "한" and composes "ㄱ" in the same message: the finished
        // syllable is written after the composition step, so "ㄱ" shows with the next message.
        {result(u"한", u"ㄱ"), u"한", 1},
        {comp(u"구"), u"한구", 2},
        {comp(u"국"), u"한국", 2},
        {result(u"국"), u"한국", 2},
    };
    for (const Step& s : steps) {
        scene.imeMessage(s.msg);
        EXPECT_EQ(box->text(), s.text);
        EXPECT_EQ(box->selStart(), s.selStart);
        EXPECT_EQ(box->selLength(), 0);
    }
}

TEST_F(TextProcFixture, SelectionIsReplacedAtTheFirstCompositionStep)
{
    box->setText(u"abcdef");
    box->setSelStart(1);
    box->setSelLength(3);   // "bcd"
    scene.imeMessage(start());
    EXPECT_EQ(box->text(), u"abcdef");   // unchanged until the first step
    scene.imeMessage(comp(u"가"));
    EXPECT_EQ(box->text(), u"a가ef");
    EXPECT_EQ(box->selStart(), 2);
    // Deleting the syllable being composed: the text without it, the caret at the insertion point.
    scene.imeMessage(comp(u""));
    EXPECT_EQ(box->text(), u"aef");
    EXPECT_EQ(box->selStart(), 1);
}

TEST_F(TextProcFixture, OtherLayoutsInsertOnlyFinishedStrings)
{
    ime.isKorean = false;
    box->setText(u"xy");
    box->setSelStart(1);
    scene.imeMessage(start());
    scene.imeMessage(comp(u"n"));
    EXPECT_EQ(box->text(), u"xy");
    // A finished string of several characters: the next input goes behind all of it.
    scene.imeMessage(result(u"你好"));
    EXPECT_EQ(box->text(), u"x你好y");
    EXPECT_EQ(box->selStart(), 3);
    scene.imeMessage(result(u"!"));
    EXPECT_EQ(box->text(), u"x你好!y");
    EXPECT_EQ(box->selStart(), 4);
}

TEST_F(TextProcFixture, MemoCaretFollowsLineAndColumn)
{
    memo->setText(u"first\nsecond line");
    memo->setCaretPosition({1, 6});
    memo->setFocus();
    scene.imeMessage(start());
    scene.imeMessage(comp(u"ㄷ"));
    EXPECT_EQ(memo->text(), u"first\nsecondㄷ line");
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{1, 7}));
    scene.imeMessage(result(u"다"));
    EXPECT_EQ(memo->text(), u"first\nsecond다 line");
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{1, 7}));
    scene.imeMessage(comp(u"ㄹ"));
    EXPECT_EQ(memo->text(), u"first\nsecond다ㄹ line");
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{1, 8}));

    // A forward selection across the line break: the syllable and the caret go where it began.
    memo->setText(u"ab\ncd");
    memo->setSelStart(1);
    memo->setSelLength(3);   // "b\nc", caret at its end
    scene.imeMessage(start());
    scene.imeMessage(comp(u"가"));
    EXPECT_EQ(memo->text(), u"a가d");
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{0, 2}));
}

TEST_F(TextProcFixture, NoContextNoTextControlAndOtherMessages)
{
    box->setText(u"ab");
    box->setSelStart(2);
    scene.imeMessage(start());
    ime.isAvailable = false;
    scene.imeMessage(result(u"가"));   // consumed without change
    EXPECT_EQ(box->text(), u"ab");
    ime.isAvailable = true;

    // A focused object that is neither memo nor text box is left alone, and nothing is typed.
    auto* other = new Rectangle(&scene.root());
    other->setCanFocus(true);
    other->setFocus();
    scene.imeMessage(start());
    scene.imeMessage(result(u"가"));
    EXPECT_EQ(box->text(), u"ab");

    // Other messages go on to the procedure that was there before; destroying the instance puts
    // it back.
    proc.reset();
    int before = 0;
    scene.setImeProc([&](const ImeMessage&) { ++before; return true; });
    proc = std::make_unique<TKESTAvgTextProc>(uintptr_t(1), &scene);
    scene.imeMessage({ImeMessage::EndComposition});
    scene.imeMessage(start());
    EXPECT_EQ(before, 1);
    proc.reset();
    scene.imeMessage(start());
    EXPECT_EQ(before, 2);
}

TEST(TextProcWindow, KoreanSyllablesTypedIntoATextBoxOfAShownWindow)
{
    FakeInputContext ime;
    ScopedInputContext useIme(ime);
    Scene scene;
    scene.setSize(200, 40);
    auto* box = new TextBox(&scene.root());
    box->setBounds(0, 0, 200, 40);
    Host host(scene);
    host.show();
    QApplication::processEvents();
    TKESTAvgTextProc proc(uintptr_t(host.widget()->winId()), &scene);
    box->setFocus();

    auto send = [&](const QString& pre, const QString& commit) {
        QInputMethodEvent e(pre, {});
        e.setCommitString(commit);
        QCoreApplication::sendEvent(host.widget(), &e);
    };
    send("ㅎ", "");
    EXPECT_EQ(box->text(), u"ㅎ");
    send("한", "");
    send("ㄱ", "한");   // "한" finished and "ㄱ" begun by one key: both show at once
    EXPECT_EQ(box->text(), u"한ㄱ");
    EXPECT_EQ(box->selStart(), 2);
    send("국", "");
    send("", "국");
    EXPECT_EQ(box->text(), u"한국");
    EXPECT_EQ(box->selStart(), 2);
}

} // namespace
