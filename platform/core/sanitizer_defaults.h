#pragma once
// Sanitizer defaults of a program built with the address sanitizer (included once, by the file
// that holds the program's main). Options given in ASAN_OPTIONS or LSAN_OPTIONS still override
// them.
#if defined(__SANITIZE_ADDRESS__)
#if defined(LUMI_PROGRAM_LOADS_WEB_ENGINE)
// The browser engine (in its own program, lumi-web) frees some of its own objects through another
// type than it made them with, which the sanitizer would stop the program for at every end that
// follows a page. That one check is off there; every other stays on. Its leaks are told apart by
// the frame that made them (platform/ui/web/engine_leaks.h).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

// Leaks of the system's libraries, which the program does not own (the message bus, fonts), each
// named by the library that made the block: left out of the leak report at the end, so that it
// shows the program's own. Only libraries that never call our code are named: no toolkit,
// event-loop or browser-engine library, whose frames are below our handlers. The same list as
// the tests'.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif
