/*
 * Counts open user actions in FDepth and lets a failure be shown once between the first Enter and
 * the last Leave. FPending asks for a telling at the end and FShown marks it done; both are
 * cleared when the depth is back at 0.
 */
#include "camera/u_CameraFailureNotice.h"

#include <utility>

#include "platform/core/dispatcher.h"

namespace core = plat::core;

TCameraFailureNotice::~TCameraFailureNotice() { core::Dispatcher::main().cancelOwner(this); }

TCameraFailureNotice::Action::Action(TCameraFailureNotice& notice) : FNotice(notice), FAlive(notice.FAlive)
{
    FNotice.Enter();
}

TCameraFailureNotice::Action::~Action()
{
    if (!FAlive.expired())
        FNotice.Leave();
}

void TCameraFailureNotice::Leave()
{
    if (FDepth == 1 && FPending && !FShown) {
        // Told while the action is still open, so that what runs inside the message box belongs
        // to it too.
        FShown = true;
        // The message box may run code that destroys this notice, so after FShow no member may be
        // touched until the weak pointer has been checked.
        const std::weak_ptr<char> alive = FAlive;
        if (FShow)
            FShow();
        if (alive.expired())
            return;
    }
    if (--FDepth == 0)
        FPending = FShown = false;
}

void TCameraFailureNotice::EnsureAction()
{
    // An open action, real or implicit, already has a Leave to come, so a second task would
    // unbalance the depth.
    if (FDepth > 0 || FImplicit)
        return;
    FImplicit = true;
    Enter();
    core::Dispatcher::main().post(
        [this] {
            FImplicit = false;
            Leave();
        },
        this);
}

void TCameraFailureNotice::TellLater()
{
    EnsureAction();
    FPending = true;
}

void TCameraFailureNotice::TellNow()
{
    EnsureAction();
    if (std::exchange(FShown, true))
        return;
    if (FShow)
        FShow();
}

void TCameraFailureNotice::Told() { FirstTelling(); }

bool TCameraFailureNotice::FirstTelling()
{
    EnsureAction();
    return !std::exchange(FShown, true);
}
