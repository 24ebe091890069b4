#include "camera/u_CameraFailureNotice.h"

#include <utility>

#include "platform/core/dispatcher.h"

namespace core = plat::core;

TCameraFailureNotice::~TCameraFailureNotice() { core::Dispatcher::main().cancelOwner(this); }

void TCameraFailureNotice::TellLater()
{
    if (FPending)
        return;
    FPending = true;
    core::Dispatcher::main().post([this] { Close(); }, this);
}

void TCameraFailureNotice::TellNow()
{
    const bool shown = std::exchange(FShown, true);
    TellLater();   // closes this action's notice
    if (!shown && FShow)
        FShow();
}

void TCameraFailureNotice::Told()
{
    FShown = true;
    TellLater();
}

void TCameraFailureNotice::Close()
{
    FPending = false;
    if (!std::exchange(FShown, false) && FShow)
        FShow();
}
