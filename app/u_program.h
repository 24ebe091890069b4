#pragma once
// The program's entry after the edition is known: the unit start list, the single-instance test,
// the main window with its message loop, and the end (normal: exit code 0; a halt, or a
// single-instance lock that cannot be taken at all: 1).
#include "app/u_Edition.h"

#include <string>

namespace plat::core {
class UnitList;
}

// Adds the program's units in their start order: foundation, camera, web addresses.
void AddProgramUnits(plat::core::UnitList& units, const TEditionInfo& edition);

int ProgramMain(const TEditionInfo& edition, int argc, char** argv);

// Keeps a failure of the program's end (a recording or the settings file that could not be
// finished, with the file and why) to be told once the main window has gone.
void TellAtExit(const std::string& Text);
