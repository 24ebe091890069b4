#include "foundation/u_vgTextProc.h"

#include <algorithm>

#include "platform/scene/input_context.h"

using plat::scene::ImeMessage;
using plat::scene::Memo;
using plat::scene::TextBox;

TKESTAvgTextProc::TKESTAvgTextProc(uintptr_t AHandle, plat::scene::Scene* AvgScene)
    : FHandle(AHandle), FvgScene(AvgScene)
{
    if (FvgScene)
        FSceneOrgProc = FvgScene->setImeProc([this](const ImeMessage& m) { return SceneWndProc(m); });
}

TKESTAvgTextProc::~TKESTAvgTextProc()
{
    if (FvgScene)
        FvgScene->setImeProc(std::move(FSceneOrgProc));
}

std::u16string TKESTAvgTextProc::Inserted(const std::u16string& s) const
{
    // The control's text may have been changed by the program since the composition started.
    const size_t at = std::min(size_t(std::max(0, Fcurpos)), FimeORG.size());
    return FimeORG.substr(0, at) + s + FimeORG.substr(at);
}

bool TKESTAvgTextProc::SceneWndProc(const ImeMessage& Message)
{
    plat::scene::Object* focused = FvgScene ? FvgScene->focused() : nullptr;
    auto* memo = dynamic_cast<Memo*>(focused);
    auto* box = dynamic_cast<TextBox*>(focused);
    plat::scene::InputContext& ime = plat::scene::inputContext();

    switch (Message.kind) {
    case ImeMessage::StartComposition: {
        plat::scene::TextEditBase* edit = memo ? static_cast<plat::scene::TextEditBase*>(memo) : box;
        if (!edit)
            return true;
        const std::u16string T = edit->text();
        Fcurpos = edit->selStart();
        const int L = edit->selLength();
        edit->setSelLength(0);
        // The memo's caret where the syllable goes: at the start of the removed selection, also
        // when the selection was made forwards (its caret then stood at the end).
        if (memo)
            FaCRP = memo->caretPosition();
        FimeORG = T.substr(0, size_t(Fcurpos)) + T.substr(size_t(Fcurpos + L));
        return true;
    }
    case ImeMessage::Composition: {
        // The syllable being composed, shown in place (Korean layouts only).
        if (ime.koreanLayout() && ime.available(FHandle)) {
            const std::u16string& C = Message.composition;
            const std::u16string S = Inserted(C);
            if (memo) {
                memo->setText(S);
                memo->setCaretPosition({FaCRP.line, FaCRP.pos + (C.empty() ? 0 : 1)});
            } else if (box) {
                box->setText(S);
                box->setSelStart(Fcurpos + (C.empty() ? 0 : 1));
            }
        }
        // The finished string stays; the insertion point moves behind it. (It moves by the
        // string's length, so that a finished string of several characters is followed, not
        // split, by the next input.)
        if (Message.hasResult && ime.available(FHandle)) {
            const std::u16string& R = Message.result;
            const std::u16string S = Inserted(R);
            const int n = int(R.size());
            if (memo) {
                memo->setText(S);
                FimeORG = S;
                Fcurpos += n;
                FaCRP.pos += n;
                memo->setCaretPosition(FaCRP);
            } else if (box) {
                box->setText(S);
                FimeORG = S;
                Fcurpos += n;
                box->setSelStart(Fcurpos);
            }
        }
        return true;
    }
    default:
        return FSceneOrgProc ? FSceneOrgProc(Message) : false;
    }
}
