// The tests of one folder are linked into one program; each source file's tests still run as a test
// of their own (ctest names them as before) by asking the program for that file's tests alone.
#pragma once

namespace test_support {

// Takes "--lumi_unit=NAME_test.cpp" out of the arguments (after the test framework read its own)
// and keeps only the tests defined in that file, within any filter given. Ends the program with
// an error when the file has no test in this program, so a unit that lost its tests is not green.
void selectUnit(int& argc, char** argv);

// True when a test defined in the file named (its __FILE__) is to run in this process: for
// set-up that belongs to one file's tests only.
bool unitRuns(const char* sourceFile);

}  // namespace test_support
