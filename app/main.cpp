// The entry of one edition of the main program; LUMI_EDITION_INDEX picks its row.
#include "app/u_Edition.h"
#include "app/u_program.h"
#include "platform/core/sanitizer_defaults.h"

int main(int argc, char** argv) { return ProgramMain(Editions()[LUMI_EDITION_INDEX], argc, argv); }
