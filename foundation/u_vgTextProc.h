#pragma once
// Korean input in the text controls of a scene. While the input method composes a syllable, the
// syllable is written straight into the focused memo or text box at the insertion point, replaced
// at every change, and kept when it is finished; the next syllable is composed behind it.
//
// One instance per scene: it puts its own input-method procedure in front of the scene's and puts
// the previous one back when it is destroyed. The scene must outlive it.
#include <cstdint>
#include <string>

#include "platform/scene/scene.h"
#include "platform/scene/text_edit.h"

class TKESTAvgTextProc {
public:
    // AHandle: the window whose input-method context is read; AvgScene: the scene served.
    TKESTAvgTextProc(uintptr_t AHandle, plat::scene::Scene* AvgScene);
    virtual ~TKESTAvgTextProc();
    TKESTAvgTextProc(const TKESTAvgTextProc&) = delete;
    TKESTAvgTextProc& operator=(const TKESTAvgTextProc&) = delete;

    // The replacement procedure: takes the composition start and the composition messages (true:
    // consumed) and hands every other message to the previous procedure.
    bool SceneWndProc(const plat::scene::ImeMessage& Message);

private:
    // The text with s put in at the insertion point.
    std::u16string Inserted(const std::u16string& s) const;

    uintptr_t FHandle;
    plat::scene::Scene* FvgScene;
    int32_t Fcurpos = 0;
    plat::scene::CaretPosition FaCRP;
    std::u16string FimeORG;
    plat::scene::Scene::ImeProc FSceneOrgProc;
};
