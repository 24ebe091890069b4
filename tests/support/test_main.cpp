// main() for tests that need no Qt application object.
#include <gtest/gtest.h>

#include "support/unit_filter.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    test_support::selectUnit(argc, argv);
    return RUN_ALL_TESTS();
}
