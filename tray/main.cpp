// The tray program.
#include "tray/u_program.h"
#include "platform/core/sanitizer_defaults.h"

int main(int argc, char** argv) { return tray::ProgramMain(argc, argv); }
