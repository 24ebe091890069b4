// The tray program.
#include "tray/u_program.h"

int main(int argc, char** argv) { return tray::ProgramMain(argc, argv); }
