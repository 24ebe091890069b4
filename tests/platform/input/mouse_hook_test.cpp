// Opening the mouse-hook module: a module that is missing, or a library without the hook's
// exports, gives no hook and nothing breaks.
#include <gtest/gtest.h>

#include "platform/core/program_dir.h"
#include "platform/input/mouse_hook.h"

TEST(MouseHookModule, MissingOrForeignModulesGiveNoHook) {
    EXPECT_EQ(plat::input::openMouseHook(plat::core::programFile("NoSuchHook.so")), nullptr);
    // A library of the program folder with other exports (the pen-tablet module).
    EXPECT_EQ(plat::input::openMouseHook(plat::core::programFile("Penbridge.so")), nullptr);
}
