/*
 * Turns the touch contacts of a scene's window into touch objects and relays their events to
 * callbacks. RegisterTouchWindow starts the input, whose batches pass through HandleContacts to
 * HandleContact; there each contact finds or makes its TTouchClass in FTouchIDList and gives it a
 * down, a move or an up. AllowInertia and GestureRadius are plain fields, so a change reaches the
 * existing touch objects with the next processed batch. The input's callbacks capture this, so the
 * input has to end before the handler does.
 */
#include "board/u_Touchhandler.h"

#include "platform/core/log.h"
#include "platform/core/rounding.h"
#include "platform/scene/host.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace lumi::board {

using plat::input::TouchContact;

TSceneTouchHandler::TSceneTouchHandler(TvgScene* AScene) : FvgScene(AScene)
{
    AllowInertia = false;
    AllowGesture = false;
    GestureRadius = 0;
}

TSceneTouchHandler::~TSceneTouchHandler()
{
    UnregisterTouchWindow();
}

bool TSceneTouchHandler::RegisterTouchWindow()
{
    plat::scene::Host* host = FvgScene ? plat::scene::Host::of(*FvgScene) : nullptr;
    if (!host)
        return false;
    FInput = std::make_unique<plat::input::TouchInput>(*host);
    FInput->onContacts = [this](const std::vector<TouchContact>& c) { HandleContacts(c); };
    // Without a Callback_TakesTouch every point is claimed; with one, its answer decides point by
    // point.
    FInput->claims = [this](float x, float y) { return !Callback_TakesTouch || Callback_TakesTouch(x, y); };
    if (!FInput->start()) {
        // Dropping the input after a failed start keeps the rule that a non-null FInput is one
        // that started.
        FInput.reset();
        return false;
    }
    return true;
}

void TSceneTouchHandler::UnregisterTouchWindow()
{
    if (!FInput)
        return;
    FInput->onContacts = nullptr;   // the contacts it still holds end with it, told to nobody
    FInput.reset();
}

TvgPoint TSceneTouchHandler::ScreenToClient(TvgPoint p) const
{
    plat::scene::Host* host = FvgScene ? plat::scene::Host::of(*FvgScene) : nullptr;
    if (!host)
        return p;
    const TvgPoint c = host->mapFromScreen(p);
    // Rounds each coordinate to the nearest whole pixel, so 10.6 becomes 11, while HandleContact
    // floors its points and would give 10.
    return {float(plat::core::roundToInt(c.x)), float(plat::core::roundToInt(c.y))};
}

void TSceneTouchHandler::SyncSettings()
{
    if (FAppliedInertia != AllowInertia) {
        FAppliedInertia = AllowInertia;
        for (auto& t : FTouchIDList)
            t->SetAllowInertia(AllowInertia);
    }
    if (FAppliedRadius != GestureRadius) {
        FAppliedRadius = GestureRadius;
        for (auto& t : FTouchIDList)
            t->SetGestureRadius(GestureRadius);
    }
}

void TSceneTouchHandler::HandleContacts(const std::vector<TouchContact>& AContacts)
{
    if (!Process)
        return;   // taken, without effect
    SyncSettings();
    // A new contact first clears away the touch objects whose contacts have all ended (the window
    // system gives every touch a new id, so they would pile up).
    if (std::any_of(AContacts.begin(), AContacts.end(), [](const TouchContact& c) { return c.state == TouchContact::Pressed; }))
        std::erase_if(FTouchIDList, [](const std::unique_ptr<TTouchClass>& t) { return t->Idle(); });
    for (const TouchContact& c : AContacts) {
        // The try stands inside the loop so that a throw from one contact does not cost the rest
        // of the batch, which may hold another finger's release.
        try {
            HandleContact(c);
        } catch (const std::exception& e) {
            plat::core::debugLog(std::string("Touch input: ") + e.what());
        }
    }
}

TvgObject* TSceneTouchHandler::ObjectAt(TTouchPoint P) const
{
    return Callback_ObjectByPoint ? Callback_ObjectByPoint(float(P.x), float(P.y)) : nullptr;
}

// Callers pass a non-null O: a touch object whose contact was released has a null tag, and a null
// O would match it.
TTouchClass* TSceneTouchHandler::FindByObject(const TvgObject* O) const
{
    for (const auto& t : FTouchIDList)
        if (t->TagObject() == O)
            return t.get();
    return nullptr;
}

TTouchClass* TSceneTouchHandler::FindByID(int ID) const
{
    for (const auto& t : FTouchIDList)
        if (t->TouchID() == ID)
            return t.get();
    return nullptr;
}

TTouchClass* TSceneTouchHandler::NewTouchObject(int ID)
{
    float w = 0, h = 0;
    if (FvgScene) {
        w = FvgScene->width();
        h = FvgScene->height();
    }
    auto t = std::make_unique<TTouchClass>(w, h);
    t->SetGestureRadius(GestureRadius);
    t->SetTouchID(ID);
    // These relays read the handler's callback when the event comes, so one set or cleared after
    // the touch object was made still takes effect.
    t->Callback_InertiaDown = [this](TTouchClass* s, float x, float y) {
        if (Callback_InhertiaDown)
            Callback_InhertiaDown(s->TouchID(), x, y);
    };
    t->Callback_InertiaMove = [this](TTouchClass* s, float x, float y) {
        if (Callback_InhertiaMove)
            Callback_InhertiaMove(s->TouchID(), x, y);
    };
    t->Callback_InertiaUp = [this](TTouchClass* s, float x, float y) {
        if (Callback_InhertiaUp)
            Callback_InhertiaUp(s->TouchID(), x, y);
    };
    t->CallBack_Gesture = [this](TTouchClass* s, float x, float y, float scale, float radius) {
        if (Callback_Gesture)
            Callback_Gesture(s->TagObject(), x, y, scale, radius);
    };
    // The vector holds pointers, so the returned address stays good when the list grows; it ends
    // when HandleContacts erases the idle objects.
    FTouchIDList.push_back(std::move(t));
    return FTouchIDList.back().get();
}

void TSceneTouchHandler::HandleContact(const TouchContact& c)
{
    // whole logical pixels of the screen
    const TTouchPoint P{int(std::floor(c.x)), int(std::floor(c.y))};
    TvgObject* O = ObjectAt(P);
    TTouchClass* T = nullptr;
    if (O && c.state == TouchContact::Pressed) {
        T = FindByObject(O);
        if (T)
            T->SetIsGesture(true);   // a second finger on the same object joins the first one
    }
    // Moves and releases are matched by contact id alone, as is a press that hit no object or one
    // nobody else holds. An unknown id gets a fresh touch object.
    if (!T) {
        T = FindByID(c.id);
        if (!T)
            T = NewTouchObject(c.id);
    }
    switch (c.state) {
    case TouchContact::Pressed:
        // Inertia needs both the switch and an object under the finger, so a press on the empty
        // board gets none.
        T->SetAllowInertia(AllowInertia && O);
        T->SetTagObject(O);
        T->Touch(P, c.id, tmDown, c.timeMs);
        break;
    case TouchContact::Moved:
        T->Touch(P, c.id, tmMove, c.timeMs);
        break;
    case TouchContact::Released:
        // The gesture ends before the up is passed on. The tag is cleared only afterwards, because
        // the gesture relay reads TagObject and whatever Touch raises must still find it.
        T->SetIsGesture(false);
        T->Touch(P, c.id, tmUp, c.timeMs);
        T->SetTagObject(nullptr);
        break;
    }
}

std::unique_ptr<TTouchHandler> MakeTouchHandler(TvgScene* AScene)
{
    if (!plat::input::hasTouchScreen())
        return nullptr;
    // The handler comes back idle; no contacts arrive until RegisterTouchWindow succeeds.
    return std::make_unique<TSceneTouchHandler>(AScene);
}

} // namespace lumi::board
