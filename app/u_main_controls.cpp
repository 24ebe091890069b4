// Binding of the windows' control handles, and the stop for a handle left unbound.
#include "app/u_main_controls.h"

#include <cstdio>
#include <cstdlib>

#include "app/u_main.h"
#include "platform/core/log.h"
#include "platform/scene/text_edit.h"
#include "platform/scene/viewers.h"

// The macro writes the body of BindMainControls here, where the includes above can supply the full
// control classes that its casts need.
CONTROL_HANDLES_BINDER(BindMainControls, TMainControls, MAIN_FORM_CONTROLS)

void StopOnUnboundControls(const std::string& Window, const std::vector<std::string>& Unbound)
{
    if (Unbound.empty())
        return;
    std::vector<std::string> lines{Window + " has " + std::to_string(Unbound.size()) + " control handle(s) left unbound:"};
    for (const std::string& u : Unbound)
        lines.push_back("  " + u);
    for (const std::string& l : lines) {
        plat::core::debugLog(l);
        std::fprintf(stderr, "%s\n", l.c_str());
    }
    // Unlike an assert, this also ends release builds; destructors do not run, so the lines are
    // written out first.
    std::abort();
}
