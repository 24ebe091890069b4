#pragma once
// Sanitizer defaults of a program built with the address sanitizer (included once, by the file
// that holds the program's main). Options given in ASAN_OPTIONS or LSAN_OPTIONS still override
// them.
#if defined(__SANITIZE_ADDRESS__)
#if defined(LUMI_PROGRAM_LOADS_WEB_ENGINE)
// The browser engine of the compare panel frees some of its own objects through another type
// than it made them with, which the sanitizer would stop the program for at every end that
// follows a page (before the settings are written). That one check is off; every other stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

// Leaks inside the system's libraries, which the program does not own (the message bus, fonts,
// the window system, sound): left out of the leak report at the end, so that it shows the
// program's own. The same list as the tests'.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libX11\nleak:libxcb\n"
           "leak:libEGL\nleak:libGLX\nleak:libasound\nleak:libSDL2\nleak:libpulse\nleak:libicu\n";
}
#endif
