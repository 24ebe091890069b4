#pragma once
// The board's touch handler on a scene's window: it takes the window's touch contacts, asks the
// board for the object under each point, keeps one touch object per contact id (a second finger
// pressed on the board object of a first joins the first one's manipulation as a gesture) and
// relays their start, move, end and gesture to the board's callbacks. Points are screen pixels.
#include "board/u_KESTACanvas.h"
#include "board/u_Touch.h"

#include "platform/input/touch_input.h"

#include <memory>
#include <vector>

namespace lumi::board {

class TSceneTouchHandler : public TTouchHandler {
public:
    explicit TSceneTouchHandler(TvgScene* AScene);
    ~TSceneTouchHandler() override;

    bool RegisterTouchWindow() override;
    void UnregisterTouchWindow() override;
    TvgPoint ScreenToClient(TvgPoint p) const override;

    // When false, touch input is taken and has no effect.
    bool Process = true;

    // Handles the contacts of one touch event in order (what the window's touch input delivers).
    void HandleContacts(const std::vector<plat::input::TouchContact>& AContacts);

    const std::vector<std::unique_ptr<TTouchClass>>& TouchObjects() const { return FTouchIDList; }

private:
    void HandleContact(const plat::input::TouchContact& c);
    TvgObject* ObjectAt(TTouchPoint P) const;
    TTouchClass* FindByObject(const TvgObject* O) const;
    TTouchClass* FindByID(int ID) const;
    TTouchClass* NewTouchObject(int ID);
    // The handler's inertia switch and gesture radius, passed on to every touch object.
    void SyncSettings();

    TvgScene* FvgScene;
    std::unique_ptr<plat::input::TouchInput> FInput;
    std::vector<std::unique_ptr<TTouchClass>> FTouchIDList;
    bool FAppliedInertia = false;
    float FAppliedRadius = 0;
};

// The board's touch-handler maker: a handler on the scene's window where the system has a touch
// screen, nullptr elsewhere.
std::unique_ptr<TTouchHandler> MakeTouchHandler(TvgScene* AScene);

} // namespace lumi::board
