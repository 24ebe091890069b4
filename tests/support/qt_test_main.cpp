// main() for tests that need the Qt application object: it is created first, on the main thread,
// with the offscreen platform unless the environment chose another.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>

#include "support/unit_filter.h"

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    test_support::selectUnit(argc, argv);
    return RUN_ALL_TESTS();
}
