// The entry of one edition of the main program; LUMI_EDITION_INDEX picks its row.
#include "app/u_Edition.h"
#include "app/u_program.h"

#if defined(__SANITIZE_ADDRESS__)
// Built with the address sanitizer: the browser engine of the compare panel frees some of its own
// objects through another type than it made them with, which the sanitizer would stop the program
// for at every end that follows a page (before the settings are written). That one check is off
// in the program; every other stays on. ASAN_OPTIONS still overrides it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

int main(int argc, char** argv) { return ProgramMain(Editions()[LUMI_EDITION_INDEX], argc, argv); }
